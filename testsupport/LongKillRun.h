#pragma once
// The long kill runs (scripts/kill-run.sh; minutes each, so never part of the
// suite): a writer killed again and again while another program keeps the
// same book open in the same lock folder, and the book judged only at the
// end, as a user's book is after months of use.
//
// The other program is isql-fb. ZK_KILL_HOLDER_READS=1 makes it read the
// book's lines after every kill, as a second program of ours reading the book
// would; ZK_KILL_HOLDER_WRITES=1 makes it write too (rows of a table of its
// own, and the newest lines updated in place, which leaves old versions for
// the garbage collection); ZK_KILL_HOLDER_LOCK=<dir> gives it a lock folder of
// its own. ZK_KILL_FORCED_WRITES=1 makes the book wait for the disk on every
// write, as the books the programs make do; ZK_KILL_SWEEP_INTERVAL=N sets the
// book's sweep interval (the engine sweeps when that many transactions are
// left behind). ZK_KILL_TRIALS (100 here) and ZK_KILL_SEED work as for
// KillDuring.
//
// At the end the other program quits (a hang there is a failure, and where it
// waits is printed), the book is copied to the test output folder as
// "kill-run-<pid>.fdb", the engine's validation counts its errors (a failure)
// and warnings, and a line "[ kill run ] N kills; E errors, W warnings; the
// book: <file>" sums it up.
#include <QString>
#include <QStringList>

namespace zk::test {

// `writerArgs` as WriterArgs gives them, run from this test binary; `file`
// is the book the writer writes.
void KillManyTimesBesideAnotherProgram(const QString& file, const QStringList& writerArgs);

}  // namespace zk::test
