// A provider killed while it applies 1,000 modified rows in one transaction:
// after every kill the book validates and holds all of a round or none.
#include "ClientDataSet.h"
#include "CrashHarness.h"
#include "Provider.h"
#include "Query.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <gtest/gtest.h>

namespace {

constexpr int kRows = 1000;

zk::db::ConnectionParams bookAt(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

// Each round gives every row the next round number and a note naming it,
// and applies the 1,000 modified rows in one provider transaction.
ZK_CRASH_WRITER(ApplyThousandModifiedRows)
{
    zk::db::Connection db(bookAt(args.value(0)));
    db.open();
    zk::ds::TDataSetProvider provider(db);
    provider.SetSQL(QStringLiteral("SELECT * FROM SIWAKE ORDER BY DATANO"));
    zk::ds::TClientDataSet ds;
    ds.SetProvider(&provider);
    ds.Open();
    zk::test::CrashWriterReady();
    for (;;) {
        ds.First();
        const int round = ds.FieldByName(QStringLiteral("ROUNDNO")).AsInteger() + 1;
        for (; !ds.Eof(); ds.Next()) {
            ds.Edit();
            ds.FieldByName(QStringLiteral("ROUNDNO")).SetAsInteger(round);
            ds.FieldByName(QStringLiteral("BIKOU")).SetAsString(QStringLiteral("第%1回").arg(round));
            ds.Post();
        }
        ds.ApplyUpdates(0);
        zk::test::CrashUnitDone();
    }
}

TEST(ProviderKill, AThousandRowApplyIsWholeOrAbsentAfterAKill)
{
    zk::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("book.fdb"));
    ASSERT_TRUE(zk::test::CopyEmptyDatabase(file));
    {
        zk::db::Connection db(bookAt(file));
        db.open();
        zk::db::Query q(db);
        q.setSql(QStringLiteral("CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY, ROUNDNO INTEGER, "
                                "BIKOU VARCHAR(40))"));
        q.execute();
        zk::db::Transaction t(db);
        t.start();
        zk::db::Query insert(db, &t);
        insert.setSql(QStringLiteral("INSERT INTO SIWAKE VALUES (:NO, 0, '第0回')"));
        for (int i = 1; i <= kRows; ++i) {
            insert.param(QStringLiteral("NO")).setInt(i);
            insert.execute();
        }
        t.commit();
    }

    ASSERT_TRUE(zk::test::ValidateBook(file));

    int round = 0;  // of the last check
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("ApplyThousandModifiedRows"), {file}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial& trial) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            zk::db::Connection db(bookAt(file));
            db.open();
            zk::db::Query q(db);
            q.setSql(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT ROUNDNO), MIN(ROUNDNO), "
                                    "COUNT(DISTINCT BIKOU), MIN(BIKOU) FROM SIWAKE"));
            q.open();
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.field(0).asInt64(), kRows);
            EXPECT_EQ(q.field(1).asInt64(), 1) << "rows of two rounds";
            EXPECT_EQ(q.field(3).asInt64(), 1) << "notes of two rounds";
            const int now = int(q.field(2).asInt64());
            EXPECT_EQ(q.field(4).asString(), QStringLiteral("第%1回").arg(now));
            // Every reported round is kept; the kill may have come after a
            // commit and before its report.
            EXPECT_GE(now, round + trial.unitsDone);
            EXPECT_LE(now, round + trial.unitsDone + 1);
            round = now;
        });
}

}  // namespace
