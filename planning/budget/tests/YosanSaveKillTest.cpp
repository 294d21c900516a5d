// A budget save killed at any moment: the month of the side holds every
// category's new budget or the budgets it had before.
#include "YosanBookFixture.h"

#include "BookList.h"
#include "ConnectionString.h"
#include "CrashHarness.h"

#include <cstdio>
#include <cstdlib>

using namespace zk::yosantest;

namespace {

// Sets every expense category of (2025, 5) to 1000, then to 2000, and so on,
// one save each.
ZK_CRASH_WRITER(SaveExpenseBudgets)
{
    // Nobody can answer a box in the writer process; the questions and messages collect in
    // prompt.asked and are printed when a step fails.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    UpdateUserName = QStringLiteral("tester");
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) {
        std::fprintf(stderr, "no book: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(2);
    }
    TDatModYosan yosan(dm);
    // Signalled once the book is open and the budget module exists, so what follows the signal is
    // the save loop.
    zk::test::CrashWriterReady();
    // The value alternates, so two saves in a row differ in each listed category. The loop has no
    // end of its own: the process is killed, or exits when a save fails.
    for (qint64 v = 1000;; v = v == 1000 ? 2000 : 1000) {
        yosan.CalcExec(2025, 4, 2025, 5);
        for (const TYosanJissekiRec& r : *yosan.GetData(ssDeru))
            yosan.SetNowYosanGaku(ssDeru, r.Node, zk::Currency::fromInt(v));
        if (!yosan.SaveToDB(ssDeru)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

class YosanSaveKill : public YosanBookFixture {};

TEST_F(YosanSaveKill, TheMonthHoldsTheOldBudgetsOrAllTheNewOnes)
{
    // The budget module was built on dm, so it goes before dm logs out.
    yosan.reset();
    dm.LogOut(false, true);  // the book is the writer's alone
    const QVariantList before = column(
        QStringLiteral("SELECT KINGAKU FROM YOSAN WHERE RECDATE = :D AND BUNRUI = 2 AND DELETED = False ORDER BY HIMOKUCODE"),
        {{"D", kDeruNow}});
    // Food, drinks, clothes and hobby in code order. Hidden and special categories count here
    // because their rows are stored undeleted; the 4000 of kSocial is marked deleted and stays
    // out.
    ASSERT_EQ(before, (QVariantList{30000.0, 8000.0, 5000.0, 6000.0}));
    int saved = 0;
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("SaveExpenseBudgets"), {file}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            const QVariantList now = column(
                QStringLiteral("SELECT KINGAKU FROM YOSAN WHERE RECDATE = :D AND BUNRUI = 2 AND DELETED = False"
                               " ORDER BY HIMOKUCODE"),
                {{"D", kDeruNow}});
            // A kill before the first commit leaves the starting budgets, which is a valid outcome
            // with nothing more to check.
            if (now == before) return;
            ++saved;
            // The book began with four rows, while a save writes one for each listed expense
            // category. A count above ten shows that the new rows arrived too.
            ASSERT_GT(now.size(), 10);
            // One save writes one amount, so a mix of 1000 and 2000, or an old 30000 among them,
            // would mean that a save was split.
            for (const QVariant& k : now) EXPECT_EQ(k, now.first());
            EXPECT_TRUE(now.first() == QVariant(1000.0) || now.first() == QVariant(2000.0)) << now.first().toString().toStdString();
            // The unlisted categories were marked in the same save.
            EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM YOSAN WHERE RECDATE = :D AND BUNRUI = 2 AND DELETED = True"
                                            " AND HIMOKUCODE IN (103, 104)"),
                             {{"D", kDeruNow}})
                          .value(0)
                          .toInt(),
                      2);
        });
    // Printed and not asserted, since timing decides how many kills come after a save.
    std::printf("kills after a save: %d of %d\n", saved, zk::test::kDefaultKillTrials);
}

}  // namespace
