/*
 * Checks the single-instance guard on real lock files: one holder at a time, release on
 * destruction, takeover from a process that has ended, and the place of the lock and socket files.
 * The first two tests take a fresh random guard name, so neither a running program nor a parallel
 * test disturbs them. The last compares paths and takes no lock.
 */
#include "SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Tests of one binary may run side by side: each uses a guard of its own.
QString uniqueName()
{
    return QStringLiteral("ZkTestGuard_") + QUuid::createUuid().toString(QUuid::Id128);
}

// Starts a real process and waits for its end, so the pid returned belonged to a process that no
// longer runs.
qint64 deadPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    EXPECT_TRUE(p.waitForStarted());
    const qint64 pid = p.processId();
    EXPECT_TRUE(p.waitForFinished());
    return pid;
}

TEST(SingleInstance, OneHolderAtATimeAndReleasedOnDestruction)
{
    const QString name = uniqueName();
    EXPECT_FALSE(IsInstanceRunning(name));
    {
        TSingleInstanceLock first(name);
        ASSERT_TRUE(first.TryAcquire());
        EXPECT_TRUE(IsInstanceRunning(name));
        // The refusal must hold between two objects of one process too, and must leave the first
        // holder's lock untouched.
        TSingleInstanceLock second(name);
        EXPECT_FALSE(second.TryAcquire());
        EXPECT_FALSE(second.Held());
        EXPECT_TRUE(first.Held());
    }
    EXPECT_FALSE(IsInstanceRunning(name));
    TSingleInstanceLock later(name);
    EXPECT_TRUE(later.TryAcquire());
}

TEST(SingleInstance, TheLockOfADeadProcessIsTakenOver)
{
    const QString name = uniqueName();
    const qint64 pid = deadPid();
    {
        QFile f(SingleInstanceLockPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(pid) + "\nZumikakun5\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    EXPECT_FALSE(IsInstanceRunning(name));
    TSingleInstanceLock lock(name);
    EXPECT_TRUE(lock.TryAcquire());
    EXPECT_TRUE(IsInstanceRunning(name));
}

TEST(SingleInstance, LockAndSocketLieInTheUsersRuntimeFolder)
{
    EXPECT_TRUE(SingleInstanceLockPath().endsWith(QStringLiteral("/Zumikakun5_EX_Mutex.lock")));
    EXPECT_TRUE(SingleInstanceSocketPath().endsWith(QStringLiteral("/Zumikakun5_EX_Mutex.sock")));
    EXPECT_TRUE(SingleInstanceLockPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
}

}  // namespace
