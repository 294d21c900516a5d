/*
 * Gives each test its own database file with a SIWAKE table of three rows, so tests write without
 * disturbing one another. SetUp opens the main connection, which value reads through, while exec
 * takes whichever connection it is given. otherProgram opens a second connection to the same file
 * on its first call, and TearDown closes both.
 */
#pragma once
// A fresh book in a temporary folder with one journal-like table, and a
// second attachment that plays another program on the same book.
#include "ClientDataSet.h"
#include "Connection.h"
#include "Provider.h"
#include "Query.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <gtest/gtest.h>

#include <memory>

class DataSetBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        params.database = folder.file(QStringLiteral("book.fdb"));
        // A failed copy ends SetUp with db still null; the test body is then skipped.
        ASSERT_TRUE(zk::test::CopyEmptyDatabase(params.database));
        db = std::make_unique<zk::db::Connection>(params);
        db->open();
        exec(db.get(), "CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY, GYONO SMALLINT, "
                       "KINGAKU DOUBLE PRECISION, BIKOU VARCHAR(40), UPDATEUSER VARCHAR(20), "
                       "UPDATETIME TIMESTAMP, DELETED BOOLEAN)");
        // Row 2 becomes 2, 2, 2000, 'line2': the first arg fills every %1, the second fills %2.
        for (int i = 1; i <= 3; ++i)
            exec(db.get(), QStringLiteral("INSERT INTO SIWAKE VALUES (%1, %1, %2, 'line%1', 'hanako', "
                                          "TIMESTAMP '2024-05-01 12:00:00', FALSE)")
                               .arg(i)
                               .arg(i * 1000));
    }
    void TearDown() override
    {
        other.reset();
        db.reset();
    }
    static void exec(zk::db::Connection* c, const QString& sql)
    {
        zk::db::Query q(*c);
        q.setSql(sql);
        q.execute();
    }
    static void exec(zk::db::Connection* c, const char* sql) { exec(c, QString::fromUtf8(sql)); }
    QVariant value(const QString& sql)
    {
        zk::db::Query q(*db);
        q.setSql(sql);
        q.open();
        // Only the first column of the first row counts; no row gives an invalid QVariant.
        const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
        q.close();
        return v;
    }
    // Another program's attachment to the same book.
    zk::db::Connection& otherProgram()
    {
        if (!other) {
            other = std::make_unique<zk::db::Connection>(params);
            other->open();
        }
        return *other;
    }

    zk::test::TempFolder folder;
    zk::db::ConnectionParams params;
    std::unique_ptr<zk::db::Connection> db;
    std::unique_ptr<zk::db::Connection> other;
};
