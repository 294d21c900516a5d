// The calendar's rules saved while the program is killed at any moment: a
// save that deletes one rule and adds another leaves both changes or none.
#include "ScheduleBookFixture.h"

#include "BookList.h"
#include "CalenderMod.h"
#include "ConnectionString.h"
#include "CrashHarness.h"

#include <cstdio>
#include <cstdlib>

using namespace zk::scheduletest;

namespace {

// Each save deletes the "記念日" rule there is and adds "記念日<n>" (a fixed
// day), as the rule list's "削除" and "追加" followed by "保存" do.
ZK_CRASH_WRITER(SaveCalendarRules)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) {
        std::fprintf(stderr, "no book: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(2);
    }
    TCalenderMod cal(dm);
    cal.OpenRules();
    zk::ds::TClientDataSet& rules = cal.DayMastClt;
    zk::test::CrashWriterReady();
    for (int n = 1;; ++n) {
        // Whatever an earlier, killed writer left is the rule this save replaces.
        for (rules.First(); !rules.Eof();) {
            if (rules.FieldByName(QStringLiteral("NAME")).AsString().startsWith(QStringLiteral("記念日")))
                rules.Delete();
            else
                rules.Next();
        }
        rules.Append();
        rules.FieldByName(QStringLiteral("NAME")).SetValue(QStringLiteral("記念日%1").arg(n));
        rules.FieldByName(QStringLiteral("AMONTH")).SetValue(6);
        rules.FieldByName(QStringLiteral("ADAY")).SetValue(1 + n % 28);
        rules.Post();
        if (!cal.Save(true)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

class CalenderSaveKill : public ScheduleBookFixture {};

TEST_F(CalenderSaveKill, OneSaveDeletesAndAddsTogether)
{
    const int builtIn = value(QStringLiteral("SELECT COUNT(*) FROM DATEMST WHERE DELETED = False")).toInt();
    dm.LogOut(false, true);  // the book is the writer's alone
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("SaveCalendarRules"), {file}), 10,
        [&](const zk::test::KillTrial&) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            const QVariantList added = column(QStringLiteral(
                "SELECT NAME FROM DATEMST WHERE NAME STARTING WITH '記念日' AND DELETED = False"));
            EXPECT_LE(added.size(), 1) << "a rule deleted with the next one's adding";
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATEMST WHERE DELETED = False")).toInt(),
                      builtIn + int(added.size()));
        });
}

}  // namespace

