#include "DeadOwnerMutex.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zk::db::lockfolder::detail {

namespace {
constexpr std::int32_t kSharedFlag = 128;  // the C library's flags in `kind`
constexpr std::int32_t kRobustFlag = 16;
}  // namespace

bool processShared(const MutexWords& m)
{
    return (m.kind & kSharedFlag) != 0;
}

bool threadAlive(std::int32_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(tid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT && errno != ESRCH;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    // "tid (name) S ...": the state follows the last ')'.
    const char* close = std::strrchr(buf, ')');
    if (!close || close[1] != ' ') return true;
    const char state = close[2];
    return state != 'Z' && state != 'X' && state != 'x';
}

bool heldByTheDead(const MutexWords& seen, std::int32_t* owner)
{
    if (!processShared(seen) || (seen.kind & kRobustFlag) || seen.lock == 0 || seen.owner <= 0) return false;
    if (threadAlive(seen.owner)) return false;
    *owner = seen.owner;
    return true;
}

bool freeHeldBy(MutexWords* m, std::int32_t deadOwner)
{
    if (!processShared(*m) || (m->kind & kRobustFlag) || m->lock == 0) return false;
    // Only the thread seen dead: a process that took the mutex since (after
    // another one freed it) is left alone.
    if (!__sync_bool_compare_and_swap(&m->owner, deadOwner, 0)) return false;
    if (m->users > 0) __sync_fetch_and_sub(&m->users, 1);
    m->count = 0;
    __atomic_store_n(&m->lock, 0, __ATOMIC_RELEASE);
    ::syscall(SYS_futex, &m->lock, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    return true;
}

}  // namespace zk::db::lockfolder::detail
