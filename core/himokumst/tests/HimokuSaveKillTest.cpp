// The settings window's save killed at any moment: the book validates and
// holds every save whole or not at all.
#include "FormHimokuSettei.h"

#include "AppRegistry.h"
#include "BookList.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "CrashHarness.h"
#include "DatMod.h"
#include "FrameHimokuTree.h"
#include "Prompt.h"
#include "Query.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

zk::db::ConnectionParams bookAt(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

}  // namespace

// Each round renames the expense categories 101 to 110 to "費目<code>-<round>"
// and adds the category "追加<round>", then saves the page through the window.
ZK_CRASH_WRITER(HimokuSettingsSave)
{
    const QString file = args.value(0);
    UpdateUserName = QStringLiteral("tester");
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, file, false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) return;
    int round = 0;
    {
        zk::db::Query q(dm.MainConnection());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE NAME STARTING WITH '追加'"));
        q.open();
        if (q.next()) round = q.field(0).asInt();
    }
    TFormHimokuSettei form(dm, ssDeru);
    QString next;
    form.AskName = [&](const QString&, const QString&, const QString&) { return std::optional<QString>(next); };
    form.show();
    QCoreApplication::processEvents();
    zk::test::CrashWriterReady();
    for (;;) {
        ++round;
        zk::ds::TClientDataSet& clt = form.Mod().HimokuClt;
        for (int code = 101; code <= 110; ++code) {
            if (!clt.Locate(QStringLiteral("CODE"), code)) return;
            clt.Edit();
            clt.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("費目%1-%2").arg(code).arg(round));
            clt.Post();
        }
        next = QStringLiteral("追加%1").arg(round);
        if (!form.NewHimoku(false) || !form.Save()) return;
        zk::test::CrashUnitDone();
    }
}

namespace {

TEST(HimokuSaveKill, ASaveIsWholeOrAbsentAfterAKill)
{
    zk::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("家計簿.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(file));
    int round = 0;  // of the last check
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("HimokuSettingsSave"), {file}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial& trial) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            zk::db::Connection db(bookAt(file));
            db.open();
            zk::db::Query q(db);
            q.setSql(QStringLiteral("SELECT COUNT(*), MAX(CAST(SUBSTRING(NAME FROM 3) AS INTEGER)) FROM HIMOKU "
                                    "WHERE NAME STARTING WITH '追加' AND NOT DELETED"));
            q.open();
            ASSERT_TRUE(q.next());
            const int now = q.field(0).asInt();
            if (now > 0) EXPECT_EQ(q.field(1).asInt(), now) << "every round added its own category once";
            q.close();
            // The ten renamed categories carry the names of that one round.
            q.setSql(QStringLiteral("SELECT CODE, NAME FROM HIMOKU WHERE CODE BETWEEN 101 AND 110 ORDER BY CODE"));
            q.open();
            int rows = 0;
            while (q.next()) {
                ++rows;
                const int code = q.field(0).asInt();
                if (now > 0) EXPECT_EQ(q.field(1).asString(), QStringLiteral("費目%1-%2").arg(code).arg(now));
                else EXPECT_FALSE(q.field(1).asString().startsWith(QStringLiteral("費目1")));
            }
            EXPECT_EQ(rows, 10);
            q.close();
            // Every reported save is kept; the kill may have come between a
            // commit and its report.
            EXPECT_GE(now, round + trial.unitsDone);
            EXPECT_LE(now, round + trial.unitsDone + 1);
            round = now;
            db.close();
        });
    EXPECT_GT(round, 0) << "no save was ever completed";
}

}  // namespace
