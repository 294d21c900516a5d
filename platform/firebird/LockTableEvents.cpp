#include "LockTableEvents.h"

#include "DeadOwnerMutex.h"

#include <cstddef>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::db::lockfolder {
namespace locktable {

// The engine's lock table as this engine version lays it out (64-bit):
// offsets inside the file; a queue link is a pair of offsets (forward,
// backward) to the next and previous links, a queue's head links to itself
// when it is empty.
constexpr std::uint16_t kKind = 0xFF;         // the area's kind: a lock table
constexpr std::uint16_t kHeaderVersion = 1;   // of the areas' common header
constexpr std::uint16_t kTableVersion = 146;  // the lock table's layout (64-bit)
constexpr std::size_t kBlockTypeAt = 80;      // the table header's own block type
constexpr std::uint16_t kHeaderBlock = 1;
constexpr std::size_t kOwnersAt = 92;      // queue of the owner blocks
constexpr std::size_t kProcessesAt = 100;  // queue of the process blocks
constexpr std::size_t kLengthAt = 140;     // the table's size in bytes
constexpr std::size_t kHeaderEnd = 152;    // what is read of the header

constexpr std::uint8_t kProcessBlock = 7;
constexpr std::size_t kProcessIdAt = 4;
constexpr std::size_t kProcessLinkAt = 8;  // its link in the queue of processes
constexpr std::size_t kProcessEventAt = 24;

constexpr std::uint8_t kOwnerBlock = 6;
constexpr std::size_t kOwnerLinkAt = 16;  // its link in the queue of owners
constexpr std::size_t kOwnerProcessAt = 56;  // the offset of its process block
constexpr std::size_t kOwnerEventAt = 80;

// An event: a count, the process it wakes, the mutex, the condition.
constexpr std::size_t kEventCountAt = 0;
constexpr std::size_t kEventProcessAt = 4;
constexpr std::size_t kEventMutexAt = 8;
constexpr std::size_t kEventConditionAt = 48;
constexpr std::size_t kEventSize = 96;
static_assert(kEventMutexAt + sizeof(pthread_mutex_t) == kEventConditionAt);
static_assert(kEventConditionAt + sizeof(pthread_cond_t) == kEventSize);
// The C library's condition keeps its own short lock in the two lowest bits
// of the word at this place (taken while it is signalled).
constexpr std::size_t kConditionLockWordAt = 32;

constexpr std::size_t kProcessBlockSize = kProcessEventAt + kEventSize;
constexpr std::size_t kOwnerBlockSize = kOwnerEventAt + kEventSize;
constexpr std::size_t kAlignment = 8;  // every block starts so

// The table read through its file: every read is checked against the table's
// size. It is mapped only when a mutex must be freed: the watch looks at
// every lock table of the folder twice a second, and a map and unmap of a
// table costs far more than the few reads a look takes.
class Table {
public:
    Table(int fd, bool writable) : fd_(fd), writable_(writable)
    {
        unsigned char head[kHeaderEnd];
        if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)) return;
        std::uint16_t kind, headerVersion, version, blockType;
        std::uint32_t length;
        std::memcpy(&kind, head, 2);
        std::memcpy(&headerVersion, head + 2, 2);
        std::memcpy(&version, head + 4, 2);
        std::memcpy(&blockType, head + kBlockTypeAt, 2);
        std::memcpy(&length, head + kLengthAt, 4);
        struct stat st;
        if (kind != kKind || headerVersion != kHeaderVersion || version != kTableVersion || blockType != kHeaderBlock ||
            length < kHeaderEnd || ::fstat(fd, &st) != 0 || std::uint64_t(st.st_size) < length)
            return;
        length_ = length;
    }
    ~Table()
    {
        if (base_) ::munmap(base_, length_);
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    bool valid() const { return length_ != 0; }
    std::size_t length() const { return length_; }

    template <class T>
    bool read(std::size_t at, T* value) const
    {
        if (at > length_ || sizeof(T) > length_ - at) return false;
        return ::pread(fd_, value, sizeof(T), off_t(at)) == ssize_t(sizeof(T));
    }
    // A block of `size` bytes at `at` that starts as the engine places blocks.
    bool holdsBlock(std::int64_t at, std::size_t size) const
    {
        return at >= std::int64_t(kHeaderEnd) && at % kAlignment == 0 && std::uint64_t(at) <= length_ &&
               size <= length_ - std::size_t(at);
    }
    // The table as the engine's processes share it, for a write at `offset`;
    // null when it cannot be mapped.
    unsigned char* at(std::size_t offset) const
    {
        if (!base_ && writable_ && length_ != 0) {
            void* p = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            if (p != MAP_FAILED) base_ = static_cast<unsigned char*>(p);
        }
        return base_ ? base_ + offset : nullptr;
    }

private:
    int fd_;
    bool writable_;
    mutable unsigned char* base_ = nullptr;
    std::size_t length_ = 0;
};

// Walks the queue whose head is at `headAt`, each block's link `linkAt` bytes
// into it; gives the blocks' offsets, or nothing when the queue does not hold
// together (a link outside the table, a block of another type, a backward
// link that does not point back, more blocks than fit in the table).
std::optional<std::vector<std::size_t>> walk(const Table& t, std::size_t headAt, std::size_t linkAt,
                                             std::size_t blockSize, std::uint8_t type)
{
    std::vector<std::size_t> blocks;
    std::int32_t next = 0;
    if (!t.read(headAt, &next)) return std::nullopt;
    std::int64_t previous = std::int64_t(headAt);
    const std::size_t most = t.length() / blockSize;
    while (next != std::int32_t(headAt)) {
        const std::int64_t block = std::int64_t(next) - std::int64_t(linkAt);
        if (blocks.size() >= most || !t.holdsBlock(block, blockSize)) return std::nullopt;
        std::uint8_t blockType = 0;
        std::int32_t back = 0;
        if (!t.read(std::size_t(block), &blockType) || blockType != type) return std::nullopt;
        if (!t.read(std::size_t(next) + 4, &back) || back != previous) return std::nullopt;
        blocks.push_back(std::size_t(block));
        previous = next;
        if (!t.read(std::size_t(next), &next)) return std::nullopt;
    }
    std::int32_t last = 0;
    if (!t.read(headAt + 4, &last) || last != previous) return std::nullopt;
    return blocks;
}

// The event at `at` when it wakes `process`.
bool eventOf(const Table& t, std::size_t at, std::int32_t process, LockTableEvent* event, bool ofAProcess)
{
    std::int32_t woken = 0;
    if (process <= 0 || !t.read(at + kEventProcessAt, &woken) || woken != process) return false;
    *event = LockTableEvent{ofAProcess, process, std::uint32_t(at + kEventMutexAt)};
    return true;
}

std::optional<std::vector<LockTableEvent>> events(const Table& t)
{
    if (!t.valid()) return std::nullopt;
    const auto processes = walk(t, kProcessesAt, kProcessLinkAt, kProcessBlockSize, kProcessBlock);
    const auto owners = walk(t, kOwnersAt, kOwnerLinkAt, kOwnerBlockSize, kOwnerBlock);
    if (!processes || !owners) return std::nullopt;
    std::vector<LockTableEvent> found;
    std::unordered_map<std::size_t, std::int32_t> processAt;
    for (const std::size_t block : *processes) {
        std::int32_t id = 0;
        LockTableEvent e;
        if (!t.read(block + kProcessIdAt, &id) || !eventOf(t, block + kProcessEventAt, id, &e, true))
            return std::nullopt;
        processAt[block] = id;
        found.push_back(e);
    }
    // An owner belongs to one of the processes in the queue, and its event
    // wakes that process.
    for (const std::size_t block : *owners) {
        std::int32_t processBlock = 0;
        LockTableEvent e;
        if (!t.read(block + kOwnerProcessAt, &processBlock)) return std::nullopt;
        const auto p = processAt.find(std::size_t(std::uint32_t(processBlock)));
        if (p == processAt.end() || !eventOf(t, block + kOwnerEventAt, p->second, &e, false)) return std::nullopt;
        found.push_back(e);
    }
    return found;
}

// Does what the killed thread had taken the event's mutex for: it wakes the
// process (a count up, the condition broadcast), since the engine marks the
// process as told before it takes the mutex and tells it no more until it
// has answered. A wake-up with nothing to do is harmless to the engine: it
// looks again and waits again. Never waits long: the watch must not hang.
bool completeTheWakeUp(const Table& t, std::size_t eventAt)
{
    unsigned char* event = t.at(eventAt);
    if (!event) return false;
    std::uint32_t conditionLock = 0;
    std::memcpy(&conditionLock, event + kEventConditionAt + kConditionLockWordAt, sizeof conditionLock);
    if (conditionLock & 3) return false;  // the dead one was inside the broadcast: left alone
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(event + kEventMutexAt);
    timespec until;
    ::clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 200 * 1000 * 1000;
    if (until.tv_nsec >= 1000 * 1000 * 1000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000 * 1000 * 1000;
    }
    if (::pthread_mutex_timedlock(mutex, &until) != 0) return false;
    auto* count = reinterpret_cast<std::int32_t*>(event + kEventCountAt);
    ++*count;
    ::pthread_cond_broadcast(reinterpret_cast<pthread_cond_t*>(event + kEventConditionAt));
    ::pthread_mutex_unlock(mutex);
    return true;
}

}  // namespace locktable

std::optional<std::vector<LockTableEvent>> lockTableEvents(int fd)
{
    const locktable::Table t(fd, false);
    return locktable::events(t);
}

int freeEventMutexesOfTheDead(int fd)
{
    const locktable::Table t(fd, true);
    const auto found = locktable::events(t);
    if (!found) return 0;
    int freed = 0;
    for (const LockTableEvent& e : *found) {
        detail::MutexWords seen;
        std::int32_t dead = 0;
        if (!t.read(e.mutexAt, &seen) || !detail::heldByTheDead(seen, fd, &dead)) continue;
        unsigned char* mutex = t.at(e.mutexAt);
        if (mutex && detail::freeHeldBy(reinterpret_cast<detail::MutexWords*>(mutex), dead)) {
            ++freed;
            locktable::completeTheWakeUp(t, e.mutexAt - locktable::kEventMutexAt);
        }
    }
    return freed;
}

}  // namespace zk::db::lockfolder
