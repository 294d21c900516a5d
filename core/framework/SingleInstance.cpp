#include "SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

namespace {

bool processAlive(qint64 pid)
{
    if (pid <= 0) return false;
    if (::kill(pid_t(pid), 0) == 0) return true;
    return errno == EPERM;  // alive, but another user's
}

}  // namespace

QString SingleInstanceFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

QString SingleInstanceLockPath(const QString& name)
{
    return SingleInstanceFolder() + u'/' + name + QStringLiteral(".lock");
}

QString SingleInstanceSocketPath(const QString& name)
{
    return SingleInstanceFolder() + u'/' + name + QStringLiteral(".sock");
}

bool IsInstanceRunning(const QString& name)
{
    const QString path = SingleInstanceLockPath(name);
    if (!QFileInfo::exists(path)) return false;
    QLockFile probe(path);
    qint64 pid = 0;
    QString host, app;
    // A lock whose contents cannot be read yet belongs to a copy that is
    // just taking it.
    if (!probe.getLockInfo(&pid, &host, &app)) return true;
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) return true;
    return processAlive(pid);
}

TSingleInstanceLock::TSingleInstanceLock(const QString& name)
    : m_name(name), m_lock(std::make_unique<QLockFile>(SingleInstanceLockPath(name)))
{
    // Never stale by age: the guard is held for the whole run. A lock is
    // stale only when the process named in it is gone.
    m_lock->setStaleLockTime(0);
}

TSingleInstanceLock::~TSingleInstanceLock()
{
    Release();
}

bool TSingleInstanceLock::TryAcquire()
{
    if (m_held) return true;
    m_held = m_lock->tryLock(0);
    if (!m_held && m_lock->error() == QLockFile::LockFailedError) {
        // tryLock removes a lock whose process died; a lock file that names
        // no process at all (cut short by a crash while being written) is
        // taken over here once it is older than a few seconds.
        const QString path = SingleInstanceLockPath(m_name);
        auto unreadableAndOld = [&] {
            qint64 pid = 0;
            QString host, app;
            if (m_lock->getLockInfo(&pid, &host, &app)) return false;
            const QFileInfo info(path);
            return info.exists() && info.lastModified().secsTo(QDateTime::currentDateTime()) > 5;
        };
        if (unreadableAndOld()) {
            // Two starts must not both remove it: the second, holding the
            // removal lock after the first, finds a readable lock again.
            QLockFile removal(path + QStringLiteral(".rmlock"));
            if (removal.tryLock(0) && unreadableAndOld()) {
                m_lock->removeStaleLockFile();
                m_held = m_lock->tryLock(0);
            }
        }
    }
    return m_held;
}

void TSingleInstanceLock::Release()
{
    if (m_held) m_lock->unlock();
    m_held = false;
}
