// The posting of due lines killed at any moment: every due line is still
// scheduled, or none is.
#include "ScheduleBookFixture.h"

#include "BookList.h"
#include "ConnectionString.h"
#include "CrashHarness.h"
#include "ReserveDue.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace zk::scheduletest;

namespace {

constexpr int kDueLines = 1000;

// Posts every due line with one save; then schedules them all again in one
// transaction of its own, so the next unit has the same work.
ZK_CRASH_WRITER(PostDueLines)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) {
        std::fprintf(stderr, "no book: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(2);
    }
    zk::test::CrashWriterReady();
    for (;;) {
        QElapsedTimer took;
        took.start();
        {
            TMeisaiDatMod mod(dm);
            mod.SetDataStyle(dsAutoRegister);
            if (SetReserveData(mod, kToday) != kDueLines) {
                std::fprintf(stderr, "due lines missing\n");
                std::exit(3);
            }
            if (!mod.ApplyUpdatesExecute(nullptr)) {
                std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
                std::exit(4);
            }
        }
        zk::test::CrashUnitDone();
        // The posted state stands about as long as the posting took, so
        // kills find the book in either state.
        QThread::msleep(quint64(took.elapsed()));
        dm.StartTransaction();
        dm.UniDirectionSql().setSql(QStringLiteral("UPDATE SIWAKE SET RESERVED = True WHERE DELETED = False"));
        dm.UniDirectionSql().execute();
        dm.Commit();
        zk::test::CrashUnitDone();
    }
}

class ReserveDueKill : public ScheduleBookFixture {};

TEST_F(ReserveDueKill, EveryDueLineIsStillScheduledOrNoneIs)
{
    StoredMany(10001, kDueLines, kToday);
    dm.LogOut(false, true);  // the book is the writer's alone
    int posted = 0;
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("PostDueLines"), {file}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            const int scheduled = int(StillScheduled().size());
            EXPECT_TRUE(scheduled == 0 || scheduled == kDueLines) << scheduled << " of " << kDueLines;
            EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).value(0).toInt(), kDueLines);
            if (scheduled == 0) {
                ++posted;
                // Put the book back to all due for the next trial.
                sql(QStringLiteral("UPDATE SIWAKE SET RESERVED = True"));
            }
        });
    std::printf("kills after a posting: %d of %d\n", posted, zk::test::kDefaultKillTrials);
}

}  // namespace
