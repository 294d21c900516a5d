/*
 * Checks the low-level services of TDatMod on a small database: numbers from sequences, resetting
 * a sequence to the largest key, the rules of the one main transaction, and the server time used
 * for stamps. The fixture opens the connection directly instead of logging in, so no settings or
 * model are loaded. Helper queries are given no transaction, so they work apart from the main
 * transaction that the tests start.
 */
#include "DatMod.h"
#include "Exceptions.h"
#include "FbError.h"
#include "TestDatabases.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

class DatModTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zk::db::ConnectionParams p;
        p.database = folder.file(QStringLiteral("book.fdb"));
        ASSERT_TRUE(zk::test::CopyEmptyDatabase(p.database));
        dm.MainConnection().setParams(p);
        dm.MainConnection().open();
        run("CREATE SEQUENCE SIWAKE_HEADER");
        run("CREATE SEQUENCE SIWAKE");
        run("CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY)");
    }
    void run(const char* sql)
    {
        zk::db::Query q(dm.MainConnection());
        q.setSql(QString::fromLatin1(sql));
        q.execute();
    }
    int count()
    {
        zk::db::Query q(dm.MainConnection());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
        q.open();
        q.next();
        return q.field(0).asInt();
    }
    zk::test::TempFolder folder;
    TDatMod dm;
};

TEST_F(DatModTest, NumbersComeFromTheTablesGenerator)
{
    run("ALTER SEQUENCE SIWAKE RESTART WITH 500");
    EXPECT_EQ(dm.GetAutoIncNo(TTableNo(1)), 1);    // SIWAKE_HEADER
    // Continues from the 1 just handed out, so receipts and headers cannot get the same number.
    EXPECT_EQ(dm.GetAutoIncNo(giReceiptNo), 2);    // the same generator
    EXPECT_EQ(dm.GetAutoIncNo(TTableNo(2)), 501);  // SIWAKE
    // The added 0x80 bit does not change which sequence is used: 501 is followed by 502.
    EXPECT_EQ(dm.GetAutoIncNo(TTableNo(2 | 0x80)), 502);
    try {
        dm.GetAutoIncNo(TTableNo(17));  // NUMBER has no generator
        FAIL();
    } catch (const zk::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("データ番号を取得できません"));
    }
}

TEST_F(DatModTest, SetSequenceFollowsTheLargestKey)
{
    dm.SetSequence(QStringLiteral("SIWAKE"), QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), false);
    EXPECT_EQ(dm.GetAutoIncNo(TTableNo(2)), 1);  // empty table
    run("INSERT INTO SIWAKE VALUES (41)");
    dm.SetSequence(QStringLiteral("SIWAKE"), QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), true);
    // The largest key is 41, so the next number is 42 and cannot collide with a stored row.
    EXPECT_EQ(dm.GetAutoIncNo(TTableNo(2)), 42);
    // Text that is more than a plain name is refused with an exception.
    EXPECT_THROW(dm.SetSequence(QStringLiteral("SIWAKE; DROP TABLE SIWAKE"), QStringLiteral("SIWAKE"),
                                QStringLiteral("DATANO"), false),
                 zk::Exception);
}

TEST_F(DatModTest, AnOpenTransactionIsNeverDiscardedByAStart)
{
    dm.StartTransaction();
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    q.setSql(QStringLiteral("INSERT INTO SIWAKE VALUES (1)"));
    q.execute();
    // Starting again throws instead of dropping the pending INSERT, which can still be committed
    // below.
    EXPECT_THROW(dm.StartTransactionSnapShot(), zk::Exception);
    EXPECT_TRUE(dm.InTransaction());
    dm.Commit();
    EXPECT_FALSE(dm.InTransaction());
    EXPECT_EQ(count(), 1);

    dm.StartTransaction();
    // q still holds the INSERT of key 1, which is now stored, so running it again breaks the
    // primary key.
    EXPECT_THROW(q.execute(), zk::db::DatabaseError);  // the same key again; the caller rolls back
    EXPECT_EQ(count(), 1);
    dm.RollBack();
    EXPECT_EQ(count(), 1);
}

TEST_F(DatModTest, ServerTimeStampsRows)
{
    // There is no time to stamp with until SetServerTime has fetched one.
    EXPECT_FALSE(dm.UpdateTime().isValid());
    dm.SetServerTime();
    const QDateTime t = dm.UpdateTime();
    ASSERT_TRUE(t.isValid());
    EXPECT_LT(qAbs(t.secsTo(QDateTime::currentDateTime())), 120);
}
