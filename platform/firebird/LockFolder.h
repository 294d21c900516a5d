#pragma once
// The engine's lock folder: the programs of one user that share books
// coordinate through shared files there, one lock table, event area and
// monitoring area per book, and one user-mapping and one trace area for all.
//
// Each area opens with a process-shared mutex of the C library that is not
// robust: a process that dies while it holds one (a crash, a kill -9) leaves
// it locked, and every other process that needs it then waits for ever (the
// next query on the book, the next attach, the next new database, the exit).
// The engine repairs the area itself once it gets the mutex again (it keeps
// the step it was in for that), so freeing the mutex of a dead owner is
// enough.
//
// A killed process also leaves its areas behind (an area's last user removes
// it on a clean end), and a trace store file each time the trace area is made
// anew.
#include <QString>
#include <QStringList>

namespace zk::db::lockfolder {

// Frees the area mutex of every shared file in `folder` whose owner thread
// no longer exists, and in each book's lock table the wake-up events' mutexes
// of the dead (LockTableEvents.h); gives the names of the files where one
// was freed.
QStringList freeMutexesOfTheDead(const QString& folder);

// Removes the areas no process uses any more and the trace store files no
// area names; gives the names removed. An area in use is never touched: the
// engine's users hold a shared file lock on it, and the engine's own start
// lock ("fb_init") is held meanwhile, so no process opens one as it goes.
QStringList removeLeftovers(const QString& folder);

// Starts, once per process, a thread that frees the mutexes of the dead in
// `folder` every `periodMs`: a process that waits on such a mutex goes on.
void startWatch(const QString& folder, int periodMs = 500);

}  // namespace zk::db::lockfolder
