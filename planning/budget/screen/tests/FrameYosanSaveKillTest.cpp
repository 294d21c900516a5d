// The budget screen's "保存" killed at any moment: the month holds every
// budget typed before it or none of them.
#include "FrameYosan.h"
#include "YosanBookFixture.h"

#include "BookList.h"
#include "ComMod.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CrashHarness.h"

#include <QAction>

#include <cstdio>
#include <cstdlib>

using namespace zk::yosantest;

namespace {

// The screen on (2025, 5), expense: food and drinks set to 1007 and 1008,
// then 2007 and 2008, ..., each pair written by "保存" (never the food budget
// the book starts with, 30,000).
ZK_CRASH_WRITER(SaveBudgetScreen)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) {
        std::fprintf(stderr, "no book: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(2);
    }
    TComMod com(TCommonForm::FormSettings());
    CommonState().SetMainNendo(2025);
    CommonState().SetMainGetudo(5);
    TDatModYosan yosan(dm);
    TFrameYosan frame(dm, yosan, nullptr, false);
    frame.CreateForm();
    frame.FirstShowInit();
    frame.show();
    frame.Reload();
    frame.AfterFirstShow();
    QAction* save = frame.Act(QStringLiteral("ActSaveTest"));
    zk::test::CrashWriterReady();
    for (qint64 v = 1007;; v += 1000) {
        frame.SetYosanText(frame.RowOfCode(kFood), QString::number(v));
        frame.SetYosanText(frame.RowOfCode(kDrinks), QString::number(v + 1));
        save->trigger();
        if (frame.IsModified() || !prompt.asked.isEmpty()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

class FrameYosanSaveKill : public YosanBookFixture {};

TEST_F(FrameYosanSaveKill, BothTypedBudgetsOrNeither)
{
    yosan.reset();
    dm.LogOut(false, true);  // the book is the writer's alone
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("SaveBudgetScreen"), {file}), 10,
        [&](const zk::test::KillTrial&) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            const double food = row(kDeruNow, kFood, 2).value(0).toDouble();
            const double drinks = row(kDeruNow, kDrinks, 2).value(0).toDouble();
            if (food == 30000.0) EXPECT_EQ(drinks, 8000.0) << "nothing saved yet";
            else EXPECT_EQ(drinks, food + 1) << "both of one save";
        });
}

}  // namespace
