#include "DeadOwnerMutex.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/futex.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

namespace {

// The process the thread `tid` belongs to; 0 when it cannot be read.
std::int32_t processOf(std::int32_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(tid));
    FILE* f = std::fopen(path, "re");
    if (!f) return 0;
    char line[256];
    int tgid = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Tgid: %d", &tgid) == 1) break;
    std::fclose(f);
    return tgid;
}

// Whether the process `pid` maps the file open as `fd` (by its device and
// inode, or by its path where a layered file system shows others); true
// when that cannot be told.
bool processMaps(std::int32_t pid, int fd)
{
    struct stat st;
    char self[64], target[PATH_MAX];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(self, target, sizeof target - 1);
    if (::fstat(fd, &st) != 0 || n <= 0) return true;
    target[n] = 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/maps", int(pid));
    FILE* f = std::fopen(path, "re");
    if (!f) return true;
    char line[PATH_MAX + 128];
    bool maps = false;
    while (!maps && std::fgets(line, sizeof line, f)) {
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%*x-%*x %*s %*x %x:%x %lu %n", &major, &minor, &inode, &pathAt) < 3) continue;
        char* end = std::strchr(line, '\n');
        if (end) *end = 0;
        maps = (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino) ||
               (pathAt > 0 && std::strcmp(line + pathAt, target) == 0);
    }
    std::fclose(f);
    return maps;
}

}  // namespace

bool heldByTheDead(const MutexWords& seen, int fd, std::int32_t* owner)
{
    if (!processShared(seen) || (seen.kind & kRobustFlag) || seen.lock == 0 || seen.owner <= 0) return false;
    if (threadAlive(seen.owner)) {
        const std::int32_t process = processOf(seen.owner);
        if (process <= 0 || processMaps(process, fd)) return false;
    }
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
