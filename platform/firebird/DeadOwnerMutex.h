#pragma once
// A mutex of the C library inside a shared file of the lock folder, left
// locked by a thread that no longer exists (its process was killed while it
// held it). The engine's mutexes there are process-shared but not robust, so
// the C library never gives them back by itself.
#include <cstdint>

namespace zk::db::lockfolder::detail {

// The first words of the C library's pthread_mutex_t (x86-64 and the other
// 64-bit Linux targets share this layout).
struct MutexWords {
    std::int32_t lock;
    std::uint32_t count;
    std::int32_t owner;  // the thread that holds it
    std::uint32_t users;
    std::int32_t kind;
};
static_assert(sizeof(MutexWords) == 20);

// Whether it is a mutex shared between processes, as the engine's are.
bool processShared(const MutexWords& m);

// Whether the thread `tid` still runs; a thread of a process that was killed
// but not yet reaped by its parent no longer does.
bool threadAlive(std::int32_t tid);

// Whether `seen` (a copy read from the shared file open as `fd`) is a plain
// process-shared mutex that is locked by a thread that is gone; gives that
// thread. Gone: no thread has that number any more, or the number came round
// again to a thread of a process that does not map the file (thread numbers
// wrap after 32768 on a default system, within minutes on a busy machine).
bool heldByTheDead(const MutexWords& seen, int fd, std::int32_t* owner);

// Frees the mutex in the shared mapping when `deadOwner` still holds it;
// true when freed. A process that took it since is left alone.
bool freeHeldBy(MutexWords* mapped, std::int32_t deadOwner);

}  // namespace zk::db::lockfolder::detail
