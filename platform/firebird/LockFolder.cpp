#include "LockFolder.h"

#include "DeadOwnerMutex.h"
#include "LockTableEvents.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::db::lockfolder {
namespace {

using detail::MutexWords;

// An area starts with the engine's header: its kind (0xFA user mapping, 0xFB
// trace log, 0xFC trace configuration, 0xFD events, 0xFE monitoring, 0xFF
// lock table), the header's version 1, the area's version and a time stamp;
// its mutex follows at byte 16, in the C library's layout.
struct AreaStart {
    std::uint16_t kind;
    std::uint16_t headerVersion;
    std::uint8_t rest[12];
    MutexWords mutex;
};
static_assert(sizeof(AreaStart) == 36);
constexpr std::uint16_t kLockTable = 0xFF;

bool isArea(const AreaStart& a)
{
    return a.kind >= 0xFA && a.kind <= 0xFF && a.headerVersion == 1 && detail::processShared(a.mutex);
}

std::vector<std::string> fileNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strncmp(e->d_name, "fb", 2) == 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Frees the mutex of one area when a dead thread holds it, and in a lock
// table the wake-up events' mutexes of the dead; true when one was freed.
bool freeIfDeadOwner(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    AreaStart a;
    bool freed = false;
    std::int32_t dead = 0;
    // A plain read sees what the processes mapping the file see; only a
    // mutex that must be freed is mapped.
    const bool area = ::pread(fd, &a, sizeof a, 0) == ssize_t(sizeof a) && isArea(a);
    if (area && detail::heldByTheDead(a.mutex, fd, &dead)) {
        void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (page != MAP_FAILED) {
            freed = detail::freeHeldBy(&reinterpret_cast<AreaStart*>(page)->mutex, dead);
            ::munmap(page, 4096);
        }
    }
    if (area && a.kind == kLockTable && freeEventMutexesOfTheDead(fd) > 0) freed = true;
    ::close(fd);
    return freed;
}

std::vector<std::string> freeInFolder(const std::string& folder)
{
    std::vector<std::string> freed;
    for (const std::string& name : fileNames(folder))
        if (freeIfDeadOwner(folder + '/' + name)) freed.push_back(name);
    return freed;
}

QStringList toList(const std::vector<std::string>& names)
{
    QStringList list;
    for (const std::string& n : names) list << QString::fromStdString(n);
    return list;
}

}  // namespace

QStringList freeMutexesOfTheDead(const QString& folder)
{
    return toList(freeInFolder(QFile::encodeName(folder).toStdString()));
}

QStringList removeLeftovers(const QString& folder)
{
    const std::string dir = QFile::encodeName(folder).toStdString();
    QStringList removed;
    const int init = ::open((dir + "/fb_init").c_str(), O_RDWR | O_CLOEXEC);
    if (init < 0) return removed;  // no engine ran here yet
    // Try for a moment only: a program starting now takes it briefly.
    bool locked = false;
    for (int i = 0; i < 50 && !(locked = ::flock(init, LOCK_EX | LOCK_NB) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!locked) {
        ::close(init);
        return removed;
    }
    std::string traceArea;  // what the trace area holds: it names its store file
    const std::vector<std::string> names = fileNames(dir);
    std::vector<std::string> stores;
    for (const std::string& name : names) {
        if (name == "fb_init" || name == "fb_rename_guard") continue;
        const std::string path = dir + '/' + name;
        if (name.rfind("fb_trace_", 0) == 0) {
            stores.push_back(name);
            continue;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        AreaStart a;
        const bool area = ::pread(fd, &a, sizeof a, 0) == ssize_t(sizeof a) && isArea(a);
        // Every process that maps an area holds a shared lock on its file.
        const bool unused = area && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (area && !unused && a.kind == 0xFC) {
            char buf[4096];
            const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
            if (n > 0) traceArea.assign(buf, size_t(n));
        }
        if (unused && ::unlink(path.c_str()) == 0) removed << QString::fromStdString(name);
        ::close(fd);
    }
    // A store file is in use while the trace area in use names it.
    for (const std::string& name : stores) {
        if (!traceArea.empty() && traceArea.find(name) != std::string::npos) continue;
        if (::unlink((dir + '/' + name).c_str()) == 0) removed << QString::fromStdString(name);
    }
    ::flock(init, LOCK_UN);
    ::close(init);
    return removed;
}

void startWatch(const QString& folder, int periodMs)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        // Kept for the life of the process: the thread may still run while
        // the process ends, after the static objects are gone.
        const auto* dir = new std::string(QFile::encodeName(folder).toStdString());
        std::thread([dir, periodMs] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
                freeInFolder(*dir);
            }
        }).detach();
    });
}

}  // namespace zk::db::lockfolder
