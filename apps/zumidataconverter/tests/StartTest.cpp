// Starts of the real converter in a home of its own: a second start finds
// the first, asks it to come forward and ends without a word.
#include "ProgramHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(converter_start, ASecondConverterEndsSilentlyWhileTheFirstRuns)
{
    zk::test::TempFolder home;
    const QProcessEnvironment env = zk::test::ProgramEnvironment(home);
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProgram(QStringLiteral(ZK_CONVERTER_EXE));
    first.start();
    ASSERT_TRUE(first.waitForStarted());
    // The first listens once its window is up.
    const QString socket = home.file(QStringLiteral("run/TZumiDataConverterMainForm.sock"));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(socket) && t.elapsed() < 20000) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(socket));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProgram(QStringLiteral(ZK_CONVERTER_EXE));
    second.start();
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(first.waitForFinished(300));  // the first goes on
    first.kill();
    first.waitForFinished();
}

}  // namespace
