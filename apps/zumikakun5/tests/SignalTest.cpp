// The account book asked to end by a signal (a desktop logout, a service
// stop, Ctrl+C) with its book open: it ends by itself within seconds with
// status 0, keeps its window place, lets go of its guard and of the book, and
// leaves the book sound. Caught in the middle of a save, it commits nothing
// of it.
#include "AppRegistry.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "CrashHarness.h"
#include "MyRegistryIniFile.h"
#include "ProgramHome.h"
#include "Query.h"
#include "TestBook.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kBookName = QStringLiteral("わが家");

struct SignalCase {
    const char* name;
    int number;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalledClose : public ::testing::Test {
protected:
    void SetUp() override
    {
        book = home.file(kBookName + QStringLiteral(".fdb"));
        ASSERT_TRUE(zk::test::CopyNewBook(book));
        env = zk::test::ProgramEnvironment(home);
        // The program's settings file, as it finds it under its own config folder.
        const QString ours = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        settingsFile = home.file(QStringLiteral("config")) +
                       TMyRegistryIniFile::FileNameForKey(ZumikaRegistryKey).mid(ours.size());
        settings = std::make_unique<TMyRegistryIniFile>(TIniFileName{settingsFile});
        settings->WriteString(RegKeys::DataBaseList, kBookName,
                              MakeConnectionString(false, {}, {}, {}, {}, book, false));
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }
    void launch(const QString& exe)
    {
        program.setProcessEnvironment(env);
        program.setProgram(exe);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start();
        ASSERT_TRUE(program.waitForStarted());
    }
    // The login has written the book as the one opened last.
    bool waitUntilBookOpen(int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && program.state() == QProcess::Running) {
            if (settings->ReadString(RegKeys::CurrentData, RegKeys::Current, {}) == kBookName) return true;
            QThread::msleep(50);
        }
        return false;
    }
    bool waitForLine(const QByteArray& start, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (program.canReadLine()) {
                const QByteArray line = program.readLine();
                output += line;
                if (line.startsWith(start)) return true;
            }
            if (!program.waitForReadyRead(100) && program.state() != QProcess::Running) return false;
        }
        return false;
    }
    void signal(int number) { ::kill(pid_t(program.processId()), number); }
    // The program ended by itself within 10 s with status 0.
    void expectCleanEnd()
    {
        ASSERT_TRUE(program.waitForFinished(10000)) << "still running after 10 s";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        output += program.readAllStandardOutput();
    }
    // Nothing holds the book any more, none of the lines 9001 to 9050 is in
    // it, and it validates.
    void expectBookLeftSound()
    {
        zk::db::ConnectionParams p;
        p.database = book;
        zk::db::Connection c(p);
        c.open();
        EXPECT_EQ(c.otherAttachmentCount(), 0);
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DATANO BETWEEN 9001 AND 9050"));
        q.open();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field(0).asInt(), 0);
        q.close();
        c.close();
        EXPECT_TRUE(zk::test::ValidateBook(book));
    }

    zk::test::TempFolder home;
    QString book, settingsFile;
    std::unique_ptr<TMyRegistryIniFile> settings;
    QProcessEnvironment env;
    QProcess program;
    QByteArray output;
};

class SignalledProgram : public SignalledClose, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalledProgram, EndsWithStatusZeroAndLeavesTheBookSound)
{
    launch(QStringLiteral(ZK_APP_EXE));
    ASSERT_TRUE(waitUntilBookOpen());
    ASSERT_FALSE(settings->ValueExists(RegKeys::MainForm, RegKeys::Top));
    signal(GetParam().number);
    expectCleanEnd();
    EXPECT_TRUE(settings->ValueExists(RegKeys::MainForm, RegKeys::Top));
    EXPECT_TRUE(settings->ValueExists(RegKeys::MainForm, RegKeys::Width));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("run/Zumikakun5_EX_Mutex.lock"))));
    expectBookLeftSound();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledProgram,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignalledClose, ASaveInTheMiddleOfItsTransactionIsRolledBack)
{
    launch(QStringLiteral(ZK_SAVE_IN_PROGRESS_EXE));
    ASSERT_TRUE(waitForLine("pending")) << output.constData();
    signal(SIGTERM);
    expectCleanEnd();
    EXPECT_FALSE(output.contains("committed"));
    EXPECT_TRUE(settings->ValueExists(RegKeys::MainForm, RegKeys::Top));
    expectBookLeftSound();
}

}  // namespace
