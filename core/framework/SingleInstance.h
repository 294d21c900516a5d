#pragma once
// Only one copy of the account book runs per user. The guard is a lock file
// named after "Zumikakun5_EX_Mutex" in the user's runtime folder; beside it
// the running copy listens on a local socket through which a second start
// asks it to come to the front. The companion programs use the same names to
// see whether the account book runs.
//
// A lock left by a copy that died (a crash, a kill) is recognised by its
// process id and taken over. Taking the lock is atomic, so of two copies
// started at the same moment exactly one gets it.
#include <QString>

#include <memory>

class QLockFile;

// The name of the account book's guard.
inline const QString AccountBookMutexName = QStringLiteral("Zumikakun5_EX_Mutex");

// The folder holding the guard and its socket: the user's runtime folder
// ($XDG_RUNTIME_DIR), or the temporary folder when there is none.
QString SingleInstanceFolder();
// "<folder>/Zumikakun5_EX_Mutex.lock" and "<folder>/Zumikakun5_EX_Mutex.sock".
QString SingleInstanceLockPath(const QString& name = AccountBookMutexName);
QString SingleInstanceSocketPath(const QString& name = AccountBookMutexName);

// True while a living process holds the guard of `name`. Only looks: the
// guard is never taken, so a copy starting at that moment is not disturbed.
bool IsInstanceRunning(const QString& name = AccountBookMutexName);
inline bool IsAccountBookRunning() { return IsInstanceRunning(AccountBookMutexName); }

// The guard of one program: held from a successful TryAcquire until the
// object dies (or Release).
class TSingleInstanceLock {
public:
    explicit TSingleInstanceLock(const QString& name = AccountBookMutexName);
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    // Takes the guard unless a living process holds it; a stale lock is
    // removed and taken. False: another copy runs (or is starting).
    bool TryAcquire();
    bool Held() const { return m_held; }
    void Release();

    const QString& Name() const { return m_name; }

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};
