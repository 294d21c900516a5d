#pragma once
// Crash tests: a write is killed with SIGKILL at random moments, and after
// every kill the book must validate and hold each unit of work whole or not
// at all.
//
// A writer is a routine of a test binary that sets up, says it is ready and
// then repeats one unit of work until it is killed. Any test file registers
// one at namespace scope:
//
//   ZK_CRASH_WRITER(ApplyRows)
//   {
//       zk::db::Connection db(...args[0]...);   // set-up: not killed during
//       zk::test::CrashWriterReady();
//       for (;;) {
//           ...one unit of work...
//           zk::test::CrashUnitDone();
//       }
//   }
//
// and a test of the same binary kills it:
//
//   zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs("ApplyRows", {file}), 20, [&] {
//       EXPECT_TRUE(zk::test::ValidateBook(file));
//       EXPECT_THAT(count(), AnyOf(0, 1000));
//   });
//
// The test binary runs itself with the writer's name (TestMain picks it out
// before any test runs), so the child has the same engine folder and lock
// folder as the test and its own settings folder.
//
// KillDuring and the writers come with zk_testsupport (every test binary);
// ValidateBook needs the engine and comes with zk_testsupport_engine.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

namespace zk::test {

// ---- the child's side ----

using CrashWriter = void (*)(const QStringList& args);

struct CrashWriterRegistration {
    CrashWriterRegistration(const char* name, CrashWriter writer);
};

#define ZK_CRASH_WRITER(name)                                                        \
    static void zkCrashWriter_##name(const QStringList& args);                       \
    static const ::zk::test::CrashWriterRegistration zkCrashWriterRegistration_##name( \
        #name, &zkCrashWriter_##name);                                               \
    static void zkCrashWriter_##name([[maybe_unused]] const QStringList& args)

// The set-up is done: from now on the writer may be killed.
void CrashWriterReady();
// One unit of work is complete (committed); tells the harness how long it took.
void CrashUnitDone();

// Used by TestMain: when the arguments name a writer, runs it (it does not
// return before the kill) and gives the exit code; otherwise -1.
int RunCrashWriterIfAsked(int argc, char** argv);
// Whether the arguments name a writer.
bool IsCrashWriterCall(int argc, char** argv);

// ---- the test's side ----

// This test binary.
QString SelfProgram();
// The arguments that make a test binary run the writer `name` with `args`.
QStringList WriterArgs(const QString& name, const QStringList& args = {});

// What a check learns about the kill it follows.
struct KillTrial {
    int index = 0;        // 0-based
    int delayMs = 0;      // after the writer was ready
    int unitsDone = 0;    // units the writer reported complete before the kill
};

// Runs `program args` `trials` times: waits until it is ready, kills it
// with SIGKILL after a random delay (over about two units of work, learnt
// from the first trial) and then runs `check`, which uses EXPECT/ASSERT (an
// exception out of it is a failure too).
// The first failing check stops the trials and adds the trial, the delay
// and the seed to the failure. A writer that ends or fails by itself fails
// the test with its output.
//
// ZK_KILL_TRIALS replaces the count (a long run); ZK_KILL_SEED repeats a
// failed run's random draws (the delays scale with the unit time measured).
void KillDuring(const QString& program, const QStringList& args, int trials,
                const std::function<void(const KillTrial&)>& check);
constexpr int kDefaultKillTrials = 20;

// The engine's full read-only validation of a book file (pages and records,
// nothing repaired). It needs the file to itself: no other attachment. A
// kill leaves warnings (orphan pages, some index and pointer pages): they
// are printed and pass; errors fail, and the failure adds the lines of the
// engine's online validation. One kind of error is a kill's too: data pages
// of a dead transaction's back versions that no pointer page lists yet.
// When those are the only errors, every row is read once (which backs the
// dead versions out, as the next program to read them would) and the book
// is judged by a second validation.
::testing::AssertionResult ValidateBook(const QString& file);

}  // namespace zk::test
