// Starts of the real program, each in a home of its own: one copy per user,
// even when started at the same moment, and a crashed copy's lock taken over.
#include "ProgramHome.h"
#include "SingleInstance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace {

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override { env = zk::test::ProgramEnvironment(home); }
    void TearDown() override
    {
        for (auto& p : copies)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
    }
    QProcess& launch()
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProgram(QStringLiteral(ZK_APP_EXE));
        p->start();
        copies.push_back(std::move(p));
        return *copies.back();
    }
    // A process's end is noticed only when it is waited for.
    int running() const
    {
        int n = 0;
        for (const auto& p : copies) n += !p->waitForFinished(100) && p->state() != QProcess::NotRunning;
        return n;
    }
    // Waits until the copy listens for a second start (its socket exists).
    bool listening(int ms = 20000) const
    {
        const QString socket = home.file(QStringLiteral("run/Zumikakun5_EX_Mutex.sock"));
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(socket) && t.elapsed() < ms) QThread::msleep(50);
        return QFile::exists(socket);
    }

    // Waits until `copy` holds the guard (its process number is in the lock file).
    bool holdsLock(const QProcess& copy, int ms = 20000) const
    {
        const QString lock = home.file(QStringLiteral("run/Zumikakun5_EX_Mutex.lock"));
        const QByteArray pid = QByteArray::number(copy.processId());
        QElapsedTimer t;
        t.start();
        do {
            QFile f(lock);
            if (f.open(QIODevice::ReadOnly) && f.readLine().trimmed() == pid) return true;
            QThread::msleep(50);
        } while (t.elapsed() < ms);
        return false;
    }

    zk::test::TempFolder home;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> copies;
};

TEST_F(ProgramStart, OnlyOneCopyRunsAndASecondStartEnds)
{
    // Four starts at the same moment.
    for (int i = 0; i < 4; ++i) launch();
    for (auto& p : copies) ASSERT_TRUE(p->waitForStarted());
    ASSERT_TRUE(listening());
    // The other three find the first and end; a second copy that kept
    // running would hold the count above one until the deadline.
    QElapsedTimer t;
    t.start();
    while (running() > 1 && t.elapsed() < 20000) continue;  // running() waits 100 ms a copy
    EXPECT_EQ(running(), 1);
    for (auto& p : copies)
        if (p->state() == QProcess::NotRunning) EXPECT_EQ(p->exitCode(), 0);

    // A later start finds the running copy, asks it to the front and ends.
    QProcess& later = launch();
    ASSERT_TRUE(later.waitForFinished(15000));
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(running(), 1);
}

TEST_F(ProgramStart, TheLockOfACrashedCopyIsTakenOver)
{
    QProcess& first = launch();
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(listening());
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished());

    QProcess& next = launch();
    ASSERT_TRUE(next.waitForStarted());
    ASSERT_TRUE(holdsLock(next));
    // It stays and takes the lock: the guard of the dead copy did not stop
    // it, and a third start finds it running and ends.
    // The second copy may still be starting: the third waits up to 30 s for
    // it to listen before it gives up on it.
    QProcess& third = launch();
    ASSERT_TRUE(third.waitForFinished(40000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(next.state(), QProcess::Running);
}

TEST_F(ProgramStart, ASecondStartSaysSoWhenTheRunningCopyDoesNotAnswer)
{
    QProcess& first = launch();
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(listening());
    // A copy that hangs: it holds the guard and its socket, and reads nothing.
    ::kill(pid_t(first.processId()), SIGSTOP);

    QProcess& later = launch();
    QElapsedTimer t;
    t.start();
    QByteArray said;
    while (!said.contains("応答がありません") && t.elapsed() < 30000 && later.state() != QProcess::NotRunning) {
        later.waitForReadyRead(200);
        said += later.readAllStandardError();
    }
    ::kill(pid_t(first.processId()), SIGCONT);
    const QString text = QString::fromUtf8(said);
    EXPECT_TRUE(text.contains(QStringLiteral("応答がありません"))) << said.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("プロセス番号 %1").arg(first.processId()))) << said.toStdString();
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_EQ(later.state(), QProcess::Running) << "it ended before the user read the message";
}

}  // namespace
