// The balance adjustment: what it books, read back on another connection,
// what it refuses, the dialog, and a kill during the save.
#include "FormZandaka.h"
#include "KouzaBookFixture.h"
#include "ZandakaTyousei.h"

#include "CrashHarness.h"
#include "EditMod.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <gmock/gmock.h>

using namespace zk::kouzatest;

namespace {

// All tests book on this day unless they pass another one, so repeated adjustments of one account
// and category meet on the same line.
const QDate kDay(2024, 1, 31);

// Helpers for booking one adjustment from start to end and for reading back the lines it left in
// the book.
class Zandaka : public KouzaBookFixture {
protected:
    // The account with its balance, a target, a category and the booking day.
    TZandakaTyousei::TExecuteResult Adjust(TZandakaTyousei& z, int account, qint64 now, qint64 target, int aite,
                                           const QDate& day = kDay)
    {
        // The account, its present balance and its date are set before Show, and the target comes
        // last through Recalc. The amount booked follows from the two balances: now 5000 and
        // target 6000 make a difference of 1000.
        z.SetTyouSeiMotoCode(account);
        z.SetTyouSeiMotoGaku(yen(now));
        z.SetTyouSeiMotoDate(day);
        z.Show();
        z.Recalc(yen(target), HimokuDic.value(aite), day);
        return z.Execute();
    }
    TZandakaTyousei::TExecuteResult Adjust(int account, qint64 now, qint64 target, int aite, const QDate& day = kDay)
    {
        // A new object for each adjustment, so a second call can know of the first only through
        // what the book holds.
        TZandakaTyousei z(dm);
        return Adjust(z, account, now, target, aite, day);
    }
    // The adjustment lines, as committed: "ORIGIN KARI KASI KINGAKU".
    QStringList Lines()
    {
        // HINMEICODE 5 picks out the adjustment lines, and the DATANO order makes lists of several
        // lines comparable. The cast drops the decimals, so that an amount reads as plain "1000".
        QStringList out;
        for (const QVariant& v :
             column(QStringLiteral("SELECT ORIGIN || ' ' || KARICODE || ' ' || KASICODE || ' ' || CAST(KINGAKU AS "
                                   "INTEGER) FROM SIWAKE WHERE HINMEICODE = 5 ORDER BY DATANO")))
            out << v.toString();
        return out;
    }
};

TEST_F(Zandaka, BooksTheDifferenceOnTheRightSides)
{
    // The expected line has the format of Lines(): origin, debit code, credit code, amount.
    struct Case {
        const char* name;
        int account;
        qint64 now, target;
        int aite;
        QString line;
    };
    // An income category stands on the credit side with origin 1, an expense category on the debit
    // side with origin 2, and the account takes the other side. The sign then follows from the
    // account: cash raised by 1000 against clothes is credited, so the amount must be -1000, while
    // the card raised by 1000 on that same credit side gives +1000.
    const Case cases[] = {
        {"asset raised against income", kCash, 5000, 6000, kWages, "1 100 118 1000"},
        {"asset raised against expense", kCash, 5000, 6000, kClothes, "2 103 100 -1000"},
        {"liability lowered against income", kCard, 5000, 4000, kWages, "1 126 118 1000"},
        {"liability raised against expense", kCard, 5000, 6000, kClothes, "2 103 126 1000"},
    };
    for (const Case& c : cases) {
        // Emptying the table leaves only the current case's line to compare. It also means that
        // after the loop the table holds just the last case, on which the single-row checks below
        // rely.
        sql(QStringLiteral("DELETE FROM SIWAKE"));
        EXPECT_EQ(Adjust(c.account, c.now, c.target, c.aite), TZandakaTyousei::erClose) << c.name;
        EXPECT_EQ(Lines(), QStringList{c.line}) << c.name;
    }
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    // The new line's own values.
    const QVariantList row = column(QStringLiteral("SELECT DATANO FROM SIWAKE"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_GT(row[0].toInt(), 0);
    // COALESCE turns a missing tax rate into -1. Without it one NULL would make the whole joined
    // string NULL and hide the other values.
    EXPECT_EQ(value(QStringLiteral("SELECT ZEIATUKAI || '/' || CAST(COALESCE(ZEIRITU, -1) AS INTEGER) || '/' || CAST(QUANTITY AS "
                                   "INTEGER) || '/' || RECDATE || '/' || UPDATEUSER || '/' || DELETED FROM SIWAKE"))
                  .toString(),
              QStringLiteral("0/-1/1/2024-01-31/tester/FALSE"));
    EXPECT_FALSE(dm.InTransaction());
}

TEST_F(Zandaka, ASecondAdjustmentOfTheDayAddsToTheFirstLine)
{
    // The three bookings share day, account and category, so they sum up on one line: +1000, then
    // -1000 makes 0, then -500 makes -500.
    ASSERT_EQ(Adjust(kCash, 5000, 6000, kWages), TZandakaTyousei::erClose);
    ASSERT_EQ(Adjust(kCash, 6000, 5000, kWages), TZandakaTyousei::erClose);
    EXPECT_EQ(Lines(), QStringList{"1 100 118 0"}) << "a sum of 0 keeps its line";
    ASSERT_EQ(Adjust(kCash, 5000, 4500, kWages), TZandakaTyousei::erClose);
    EXPECT_EQ(Lines(), QStringList{"1 100 118 -500"});
    // Another day, or another category, is a line of its own.
    ASSERT_EQ(Adjust(kCash, 4500, 4600, kWages, kDay.addDays(1)), TZandakaTyousei::erClose);
    // This goes back to the first day with an expense category. Raising cash by 100 against an
    // expense gives -100, as in the table of cases above.
    ASSERT_EQ(Adjust(kCash, 4600, 4700, kClothes), TZandakaTyousei::erClose);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(Lines(), (QStringList{"1 100 118 -500", "1 100 118 100", "2 103 100 -100"}));
}

TEST_F(Zandaka, RefusalsWriteNothingAndKeepTheDialogOpen)
{
    // Nothing to adjust.
    EXPECT_EQ(Adjust(kCash, 5000, 5000, kWages), TZandakaTyousei::erStay);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("調整されていません。")});
    // No category chosen: there is nothing to book either.
    prompt.asked.clear();
    {
        TZandakaTyousei z(dm);
        z.SetTyouSeiMotoCode(kCash);
        z.Show();
        // With a null category the refusal carries the same message as an adjustment without a
        // difference, so a caller can't tell the two apart by the text.
        z.Recalc(yen(100), nullptr, kDay);
        EXPECT_EQ(z.Execute(), TZandakaTyousei::erStay);
    }
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("調整されていません。")});
    prompt.asked.clear();
    // A locked day.
    CommonState().SetMainLockDate(kDay);
    EXPECT_EQ(Adjust(kCash, 5000, 6000, kWages), TZandakaTyousei::erStay);
    // The lock is taken off again before the next steps, which must be able to book on this very
    // day.
    CommonState().SetMainLockDate(QDate());
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("ロックされた日付のデータは入力できません。")});
    EXPECT_TRUE(Lines().isEmpty());
    // A locked line of that day.
    prompt.asked.clear();
    // First a line that can be booked, then locked by hand. The next adjustment would have to add
    // its 1000 to that line, and it is refused rather than put on a second line.
    ASSERT_EQ(Adjust(kCash, 5000, 6000, kWages), TZandakaTyousei::erClose);
    sql(QStringLiteral("UPDATE SIWAKE SET FIXED = True"));
    EXPECT_EQ(Adjust(kCash, 6000, 7000, kWages), TZandakaTyousei::erStay);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("編集ロックされたデータは変更できません。")});
    EXPECT_EQ(Lines(), QStringList{"1 100 118 1000"});
    EXPECT_FALSE(dm.InTransaction());
}

TEST_F(Zandaka, AChangeByAnotherProgramMeanwhileIsShownAndRolledBack)
{
    ASSERT_EQ(Adjust(kCash, 5000, 6000, kWages), TZandakaTyousei::erClose);
    TZandakaTyousei z(dm);
    // Between reading the line and saving it, another program changes it.
    z.SimpleCDS().AfterPost = [this](zk::ds::TClientDataSet&) {
        sql(QStringLiteral("UPDATE SIWAKE SET KINGAKU = 7, UPDATETIME = '2030-01-01 00:00:00'"));
    };
    // The result is erClose even though nothing was saved. A caller that must know whether the
    // booking went through has to ask HasUpdateError as well.
    EXPECT_EQ(Adjust(z, kCash, 6000, 7000, kWages), TZandakaTyousei::erClose);
    EXPECT_TRUE(z.HasUpdateError());
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_THAT(prompt.asked[0].toStdString(), ::testing::HasSubstr("ほかのユーザーによって変更されました"));
    // The other program's 7 stands. A save that overwrote it would have left 2000, the first 1000
    // plus this one.
    EXPECT_EQ(Lines(), QStringList{"1 100 118 7"});
    EXPECT_FALSE(dm.InTransaction());
}

TEST_F(Zandaka, TheDialogShowsComputesAndSaves)
{
    TFormZandaka form(dm);
    // The dialog gets account, name, date and balance before it is shown, since the texts and the
    // preselection are checked right after show.
    form.SetTyouSeiMotoCode(kCash);
    form.SetTyouSeiMotoName(QStringLiteral("現金"));
    form.SetTyouSeiMotoDate(kDay);
    form.SetTyouSeiMotoGaku(yen(5000));
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("口座残高調整"));
    EXPECT_EQ(form.LbMotoDate()->text(), QStringLiteral("24/1/31 時点の残高"));
    EXPECT_EQ(form.FltEditNow()->Value(), yen(5000));
    EXPECT_EQ(form.DTPDate()->date(), kDay);
    // The first expense category is preselected, and the default written.
    ASSERT_NE(form.CmbTyouSei()->Selected(), nullptr);
    // Each entry of the category list carries its code under Qt::UserRole.
    const int preselected = form.CmbTyouSei()->Selected()->data(0, Qt::UserRole).toInt();
    EXPECT_EQ(HimokuDic.value(preselected)->Bunrui1, bu1Deru);
    // The setting is already in the book at this point, before Execute was pressed: showing the
    // dialog is enough to write it.
    EXPECT_EQ(value(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'Kouza' AND IDENT = "
                                   "'ZandakaTyouseiCODE'")).toInt(),
              preselected);
    // Neither a group nor the account itself can be chosen.
    EXPECT_FALSE(form.SelectAite(kFood));
    EXPECT_FALSE(form.SelectAite(kCash));
    // A refused choice leaves the former selection in place rather than clearing it.
    EXPECT_EQ(form.CmbTyouSei()->Selected()->data(0, Qt::UserRole).toInt(), preselected);

    ASSERT_TRUE(form.SelectAite(kWages));
    // The value is set in code and its handler then called directly, after which the difference
    // must read 5400 - 5000 = 400.
    form.FltEditAfter()->SetValue(yen(5400));
    form.FltEditAfterxValueSet();
    EXPECT_EQ(form.FltEditTyousei()->Value(), yen(400));
    form.grab().save(zk::test::outputFolder() + QStringLiteral("/zandaka-dialog.png"));
    form.BtnExecute()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Lines(), QStringList{"1 100 118 400"});
}

TEST_F(Zandaka, CancelAndAMissingCategoryWriteNothing)
{
    {
        TFormZandaka form(dm);
        form.SetTyouSeiMotoCode(kCash);
        form.SetTyouSeiMotoGaku(yen(5000));
        form.show();
        // A difference of 4000 is computed and waiting when Cancel is pressed, so the empty book
        // at the end shows that computing alone books nothing.
        form.FltEditAfter()->SetValue(yen(9000));
        form.FltEditAfterxValueSet();
        form.BtnCancel()->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    {
        TFormZandaka form(dm);
        form.SetTyouSeiMotoCode(kCash);
        form.SetTyouSeiMotoGaku(yen(5000));
        form.show();
        // Without a selected category the dialog stays open and asks nothing, unlike Execute on
        // the bare object with a null category, which shows a message.
        form.CmbTyouSei()->SetSelected(nullptr);
        form.FltEditAfter()->SetValue(yen(9000));
        form.BtnExecute()->click();
        EXPECT_TRUE(form.isVisible()) << "the dialog stays open";
    }
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(prompt.asked.isEmpty());
}

}  // namespace

// Each round books 1,000 more on cash against wages: odd rounds on a new
// day (an insert), even rounds on the same day again (an update).
ZK_CRASH_WRITER(ZandakaAdjust)
{
    const QString file = args.value(0);
    UpdateUserName = QStringLiteral("tester");
    // The book must be registered under its name with this file's connection before OpenKakeibo is
    // called.
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, file, false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) return;
    // The writer is started anew after a kill, so the round count is taken from the book: a sum of
    // 3000 means three finished rounds, and the work goes on with the fourth.
    int round = 0;
    {
        zk::db::Query q(dm.MainConnection());
        q.setSql(QStringLiteral("SELECT CAST(COALESCE(SUM(KINGAKU), 0) AS INTEGER) FROM SIWAKE WHERE HINMEICODE = 5"));
        q.open();
        if (q.next()) round = q.field(0).asInt() / 1000;
        q.close();
    }
    zk::test::CrashWriterReady();
    for (;;) {
        TZandakaTyousei z(dm);
        z.SetTyouSeiMotoCode(100);
        // The present balance is given as 0 and the target as 1000 in each round, so the
        // difference is 1000 whatever the account really holds.
        z.SetTyouSeiMotoGaku(zk::Currency());
        z.Show();
        // Integer division gives two rounds to a day: rounds 0 and 1 fall on January 1, rounds 2
        // and 3 on January 2.
        z.Recalc(zk::Currency::fromInt(1000), HimokuDic.value(118), QDate(2024, 1, 1).addDays(round / 2));
        // Both tests are needed, since a save that met a conflict also returns erClose. Going on
        // after a failure would report units that were never booked.
        if (z.Execute() != TZandakaTyousei::erClose || z.HasUpdateError()) return;
        ++round;
        // The unit is reported only after Execute has returned. A kill between the two leaves one
        // committed round unreported, for which the test allows.
        zk::test::CrashUnitDone();
    }
}

namespace {

TEST(ZandakaKill, AnAdjustmentIsWholeOrAbsentAfterAKill)
{
    zk::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("家計簿.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(file));
    // The trials share one book that isn't copied anew, so this carries the rounds found after the
    // last kill over to the next trial.
    int rounds = 0;
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("ZandakaAdjust"), {file}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial& trial) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            zk::db::ConnectionParams p;
            p.database = file;
            zk::db::Connection db(p);
            db.open();
            zk::db::Query q(db);
            q.setSql(QStringLiteral("SELECT CAST(COALESCE(SUM(KINGAKU), 0) AS INTEGER), COUNT(*), "
                                    "COUNT(DISTINCT RECDATE) FROM SIWAKE WHERE HINMEICODE = 5 AND NOT DELETED"));
            q.open();
            ASSERT_TRUE(q.next());
            const int sum = q.field(0).asInt(), lines = q.field(1).asInt(), days = q.field(2).asInt();
            ASSERT_EQ(sum % 1000, 0) << "an adjustment is never half booked";
            const int now = sum / 1000;
            // Two rounds share a line, and an odd last round has one to itself: 5 rounds make (5 +
            // 1) / 2 = 3 lines.
            EXPECT_EQ(lines, (now + 1) / 2) << "one line per day";
            EXPECT_EQ(days, lines);
            // Every reported round must have survived the kill. At most one more may be there, the
            // one committed but not yet reported.
            EXPECT_GE(now, rounds + trial.unitsDone);
            EXPECT_LE(now, rounds + trial.unitsDone + 1);
            rounds = now;
            q.close();
            db.close();
        });
    // Without this the test would also pass if each writer were killed before it had booked
    // anything.
    EXPECT_GT(rounds, 0) << "no adjustment was ever completed";
}

}  // namespace
