// The account book asked to end by a signal in the middle of a save, with
// the save's question open: the question is answered as a close without a
// user answers it, the save goes on to its commit, and only then does the
// window's close run; the program ends with status 0 and leaves the book
// sound. (The three programs' ends with an edit pending: apps/tests.)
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
    // Nothing holds the book any more, `lines` of the lines 9001 to 9050 are
    // in it, and it validates.
    void expectBookLeftSound(int lines)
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
        EXPECT_EQ(q.field(0).asInt(), lines);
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

TEST_F(SignalledClose, ASaveInTheMiddleOfItsTransactionGoesOnToItsEndBeforeTheClose)
{
    launch(QStringLiteral(ZK_SAVE_IN_PROGRESS_EXE));
    ASSERT_TRUE(waitForLine("pending")) << output.constData();
    signal(SIGTERM);
    expectCleanEnd();
    // The save's question answered by its default, its commit, then the close.
    const qsizetype committed = output.indexOf("committed"), closed = output.indexOf("closed");
    EXPECT_GE(committed, 0) << output.constData();
    EXPECT_GT(closed, committed) << output.constData();
    EXPECT_TRUE(settings->ValueExists(RegKeys::MainForm, RegKeys::Top));
    expectBookLeftSound(50);
}

}  // namespace
