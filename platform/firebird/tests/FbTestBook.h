/*
 * Gives each test a fresh database: SetUp copies the empty one into the fixture's folder and opens
 * db on it, then exec and scalar each run one statement through a Query of their own.
 */
#pragma once
#include "Connection.h"
#include "Query.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <gtest/gtest.h>

// A new empty database in a temporary folder (a copy of the run's empty
// database), attached.
class FbBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        params.database = folder.file(QStringLiteral("book.fdb"));
        ASSERT_TRUE(zk::test::CopyEmptyDatabase(params.database));
        db = std::make_unique<zk::db::Connection>(params);
        db->open();
    }
    void exec(const QString& sql)
    {
        zk::db::Query q(*db);
        q.setSql(sql);
        q.execute();
    }
    int64_t scalar(const QString& sql, zk::db::Transaction* t = nullptr)
    {
        zk::db::Query q(*db, t);
        q.setSql(sql);
        q.open();
        EXPECT_TRUE(q.next());
        return q.field(0).asInt64();
    }

    // Members are destroyed in reverse order, so db goes before the folder that holds its file.
    zk::test::TempFolder folder;
    zk::db::ConnectionParams params;
    std::unique_ptr<zk::db::Connection> db;
};
