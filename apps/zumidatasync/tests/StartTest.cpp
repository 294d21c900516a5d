// Starts of the real sync program in a home of its own: a second start asks
// the first to come forward and ends; the first goes on.
#include "ProgramHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(sync_start, ASecondStartEndsWhileTheFirstGoesOn)
{
    zk::test::TempFolder home;
    const QProcessEnvironment env = zk::test::ProgramEnvironment(home);
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProgram(QStringLiteral(ZK_SYNC_EXE));
    first.start();
    ASSERT_TRUE(first.waitForStarted());
    // The first listens once its window is made.
    const QString socket = home.file(QStringLiteral("run/TFoSyncMain.sock"));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(socket) && t.elapsed() < 20000) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(socket));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProgram(QStringLiteral(ZK_SYNC_EXE));
    second.start();
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(first.waitForFinished(300));
    first.kill();
    first.waitForFinished();
}

}  // namespace
