#pragma once
// The wake-up events inside a book's lock table (fb_lock_<book>).
//
// Every process on a book has a process block there with an event that tells
// it to give up a lock another one wants, and every attachment an owner
// block with an event that tells it a lock it waits for is granted. An event
// is a count, the process it wakes, a mutex and a condition. A program that
// wakes another takes the other's event mutex while it holds the table's
// own; killed meanwhile, it leaves the event mutex locked, and the program it
// woke hangs at its next wait or at its end, and with it every program that
// wakes that one later (holding the table's mutex, so the whole book stops).
// Freeing the mutex is not enough: the engine marks a process as told before
// it takes the mutex and tells it nothing more until it has answered, so the
// wake-up the dead one owed must still be given.
//
// The events are found the way the engine finds them: from the table's
// header along its queue of processes and its queue of owners. Nothing is
// written unless the header and every block on the way match the engine's
// layout exactly and every offset lies inside the table.
#include <cstdint>
#include <optional>
#include <vector>

namespace zk::db::lockfolder {

struct LockTableEvent {
    bool ofAProcess = false;  // a process block's event; else an owner block's
    std::int32_t process = 0;  // the process the event wakes
    std::uint32_t mutexAt = 0;  // the event mutex's place in the file
};

// The events of the lock table open as `fd`, in the order of the table's
// queues; nothing when the file is not a lock table of the layout known here
// or a queue does not hold together (a table being changed at that moment:
// the next look may do).
std::optional<std::vector<LockTableEvent>> lockTableEvents(int fd);

// Frees the event mutexes of the lock table open as `fd` (read and write)
// whose holder thread no longer exists, and wakes the process each is for,
// as the dead thread was about to; gives how many were freed.
int freeEventMutexesOfTheDead(int fd);

}  // namespace zk::db::lockfolder
