// The pick-list writes killed at any moment: the book validates, a
// registration is whole (the item and its list row) or absent, and a bulk
// move leaves every choice under exactly one of the two categories.
#include "AssistBookFixture.h"

#include "AppRegistry.h"
#include "CrashHarness.h"
#include "SelecterUpkeep.h"

#include <gtest/gtest.h>

using namespace zk::assisttest;

namespace {

zk::db::ConnectionParams bookAt(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

int liveRows(zk::db::Connection& db, int himoku)
{
    zk::db::Query q(db);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM HINMEILIST WHERE HIMOKUCODE = :H AND DELETED = False"));
    q.param(QStringLiteral("H")).setInt(himoku);
    q.open();
    return q.next() ? q.field(0).asInt() : -1;
}

}  // namespace

// Set-up moves every choice of お茶 to 精肉. Then each round registers the
// item "試品<n>" with the category that holds the choices (one unit) and moves
// them all to the other category (a second unit).
ZK_CRASH_WRITER(PickListUpkeep)
{
    const QString file = args.value(0);
    UpdateUserName = QStringLiteral("tester");
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, file, false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) return;
    TDatModSelecter sel(dm);
    auto move = [&](int from, int to) {
        sel.GridSelecterSet(siHinmei, from, ssDeru, dsNormal, true, false);
        prompt.answers = {zk::MsgButton::YesToAll, zk::MsgButton::Yes};
        SelectBulkExecute(dm, bkMove, siHinmei, from, to, sel.HinmeiClt);
    };
    zk::db::Connection probe(bookAt(file));
    probe.open();
    int from = liveRows(probe, kTea) > 0 && liveRows(probe, kMeat) > 0 ? -1 : (liveRows(probe, kMeat) > 0 ? kMeat : kTea);
    if (from < 0) {
        move(kTea, kMeat);
        from = kMeat;
    }
    int round = 0;
    {
        zk::db::Query q(probe);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM HINMEI WHERE NAME STARTING WITH '試品'"));
        q.open();
        if (q.next()) round = q.field(0).asInt();
    }
    probe.close();
    zk::test::CrashWriterReady();
    for (;;) {
        ++round;
        TChoiceEntry e;
        e.Item = siHinmei;
        e.HimokuCode = from;
        e.DataStyle = dsNormal;
        e.Name = QStringLiteral("試品%1").arg(round);
        e.Gaku = QStringLiteral("100");
        if (RegisterChoice(dm, e) != TRegisterResult::Registered) return;
        zk::test::CrashUnitDone();
        const int to = from == kMeat ? kTea : kMeat;
        move(from, to);
        from = to;
        zk::test::CrashUnitDone();
    }
}

namespace {

TEST(SelecterKill, RegistrationsAndMovesAreWholeAfterAKill)
{
    zk::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("家計簿.fdb"));
    ASSERT_TRUE(zk::test::CopyTemplateFile(
        QStringLiteral("assist-kill-book.fdb"),
        [](const QString& path) {
            if (!zk::test::CopyNewBook(path)) throw zk::Exception(QStringLiteral("no new book"));
            AddAssistRows(path);
        },
        file));
    int items = 0;
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("PickListUpkeep"), {file}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            zk::db::Connection db(bookAt(file));
            db.open();
            zk::db::Query q(db);
            // Every registered item has its one list row.
            q.setSql(QStringLiteral(
                "SELECT COUNT(*), SUM((SELECT COUNT(*) FROM HINMEILIST L WHERE L.OYACODE = H.CODE AND L.KOCODE = 0 "
                "AND L.DELETED = False AND L.HIMOKUCODE IN (141, 142))) FROM HINMEI H WHERE H.NAME STARTING WITH '試品'"));
            q.open();
            ASSERT_TRUE(q.next());
            const int now = q.field(0).asInt();
            if (now > 0) EXPECT_EQ(q.field(1).asInt(), now);
            q.close();
            EXPECT_GE(now, items);
            items = now;
            const int meat = liveRows(db, kMeat), tea = liveRows(db, kTea);
            EXPECT_TRUE(meat == 0 || tea == 0) << meat << " " << tea;
            EXPECT_EQ(meat + tea, 6 + now) << "no choice lost or doubled";
            db.close();
        });
    EXPECT_GT(items, 0) << "no registration was ever completed";
}

}  // namespace
