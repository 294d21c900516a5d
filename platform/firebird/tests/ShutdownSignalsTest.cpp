// A program that listens for the shutdown signals, run with an attachment
// open: each signal is one request, the engine leaves the attachment usable
// for the program's own close, and a second signal during that close ends
// the process at once.
#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

struct SignalCase {
    const char* name;
    int number;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ShutdownSignalsTest : public ::testing::TestWithParam<SignalCase> {
protected:
    void TearDown() override
    {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished();
        }
    }
    // Starts the probe in a mode and waits for its line "ready".
    void start(const QString& mode)
    {
        probe.setProgram(QStringLiteral(ZK_SIGNAL_PROBE));
        probe.setArguments({folder.file(QStringLiteral("probe.fdb")), mode});
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start();
        ASSERT_TRUE(waitForLine("ready"));
    }
    bool waitForLine(const QByteArray& start, int ms = 20000)
    {
        for (;;) {
            while (probe.canReadLine()) {
                if (probe.readLine().startsWith(start)) return true;
            }
            if (!probe.waitForReadyRead(ms)) return false;
        }
    }
    void signal(int number) { ::kill(pid_t(probe.processId()), number); }

    zk::test::TempFolder folder;
    QProcess probe;
};

TEST_P(ShutdownSignalsTest, OneRequestAndTheAttachmentStaysForTheClose)
{
    start(QStringLiteral("close"));
    signal(GetParam().number);
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.readAllStandardOutput().toStdString(),
              "request " + std::to_string(GetParam().number) + "\nalive\n");
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
}

TEST_P(ShutdownSignalsTest, ASecondSignalDuringTheCloseEndsAtOnce)
{
    start(QStringLiteral("hang"));
    signal(GetParam().number);
    ASSERT_TRUE(waitForLine("request"));
    signal(GetParam().number);
    ASSERT_TRUE(probe.waitForFinished(3000));
    EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
}

INSTANTIATE_TEST_SUITE_P(Signals, ShutdownSignalsTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
