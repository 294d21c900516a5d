// The expense screen killed while it saves: its start writes the page's
// missing book settings, then day after day gets a line with a new item name
// and is saved through the screen. After any kill the book validates, every
// saved line names an item the book has, and the settings are whole.
#include "EntryBookFixture.h"
#include "FrameDeru.h"

#include "BookList.h"
#include "ConnectionString.h"
#include "CrashHarness.h"
#include "FrameMonthHyou.h"
#include "HimokuTree.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

using namespace zk::entrytest;

namespace {

ZK_CRASH_WRITER(SaveThroughTheExpenseScreen)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) {
        std::fprintf(stderr, "no book: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(2);
    }
    CommonState().SetMainDate(QDate(2024, 5, 1));
    std::unique_ptr<TFrameDeru> s(MakeCommonForm<TFrameDeru>(dm, nullptr, false));
    s->resize(1000, 600);
    s->FirstShowInit();
    s->show();
    const QString run = QString::number(QCoreApplication::applicationPid());
    zk::test::CrashWriterReady();
    s->Reload();  // writes the page's missing book settings
    zk::test::Spin(5);
    TNode* node = FindNodeByCode(s->Mod().SyuSiIdoHimokuTree(), kClothes);
    for (int n = 0;; ++n) {
        TFrameMonthHyou& h = *s->Hyou();
        const QDate day(2024, 5, 1 + n % 28);
        const int col = h.DayCol(day), row = h.RowOfNode(node);
        if (h.HyouCheckSelect(col, row)) h.HyouSelectCell(col, row);
        s->ApplicationIdle();
        TMeisaiDatMod& m = s->Mod();
        m.MeisaiClt.Append();
        m.MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).SetValue(QVariant::fromValue(zk::Currency::fromInt(n + 1)));
        m.MeisaiClt.FieldByName(QStringLiteral("HinmeiName")).SetText(QStringLiteral("品%1-%2").arg(run).arg(n));
        m.MeisaiClt.Post();
        if (!s->SaveToDB()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

class FrameDeruKill : public EntryBookFixture {};

TEST_F(FrameDeruKill, EverySavedLineAndSettingIsWholeAfterAKill)
{
    sql(QStringLiteral("DELETE FROM SETTING WHERE SECTION = 'Deru'"));
    dm.LogOut(false, true);  // the book is the writer's alone
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("SaveThroughTheExpenseScreen"), {file}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE M WHERE NOT EXISTS (SELECT 1 FROM HINMEI I "
                                           "WHERE I.CODE = M.HINMEICODE)"))
                          .toInt(),
                      0)
                << "a line naming an item the book does not have";
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SETTING WHERE SECTION = 'Deru' AND SETVALUE IS NULL"))
                          .toInt(),
                      0);
        });
}

}  // namespace
