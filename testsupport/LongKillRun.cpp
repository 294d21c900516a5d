#include "LongKillRun.h"

#include "BookRepair.h"
#include "CrashHarness.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

namespace zk::test {

namespace {

// Where a program that does not end waits, for the one who looks into it.
void printWhereItWaits(qint64 pid)
{
    QProcess gdb;
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt 12")});
    gdb.waitForFinished(60000);
    std::printf("[ kill run ] the other program waits:\n%s\n", gdb.readAllStandardOutput().constData());
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (maps.open(QIODevice::ReadOnly))
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (line.contains("/fb_")) std::printf("[ kill run ] maps %s\n", line.constData());
}

}  // namespace

void KillManyTimesBesideAnotherProgram(const QString& file, const QStringList& writerArgs)
{
    // As a user's book is (the test books write without waiting for the
    // disk), and with the sweep coming often, so that kills come during it.
    const auto gfix = [&file](QStringList args) {
        QProcess p;
        p.start(QStringLiteral("gfix"), args << QStringLiteral("-user") << QStringLiteral("SYSDBA") << file);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (qEnvironmentVariableIntValue("ZK_KILL_FORCED_WRITES") == 1)
        ASSERT_TRUE(gfix({QStringLiteral("-write"), QStringLiteral("sync")}));
    if (const int interval = qEnvironmentVariableIntValue("ZK_KILL_SWEEP_INTERVAL"); interval > 0)
        ASSERT_TRUE(gfix({QStringLiteral("-housekeeping"), QString::number(interval)}));
    QProcess holder;
    holder.setProgram(QStringLiteral("isql-fb"));
    holder.setArguments({QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), file});
    holder.setProcessChannelMode(QProcess::MergedChannels);
    // A lock folder of its own, as a program started with another cache
    // folder would have.
    if (const QString lock = qEnvironmentVariable("ZK_KILL_HOLDER_LOCK"); !lock.isEmpty()) {
        QDir().mkpath(lock);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
        holder.setProcessEnvironment(env);
    }
    holder.start();
    ASSERT_TRUE(holder.waitForStarted(30000));
    const auto ask = [&](const QByteArray& sql) {
        holder.write(sql + "\n");
        holder.waitForBytesWritten(30000);
    };
    const bool writes = qEnvironmentVariableIntValue("ZK_KILL_HOLDER_WRITES") == 1;
    const bool reads = writes || qEnvironmentVariableIntValue("ZK_KILL_HOLDER_READS") == 1;
    if (writes) ask("CREATE TABLE KILL_RUN_OTHER (N INTEGER, T VARCHAR(80)); COMMIT;");
    ask("SELECT 'attached' FROM RDB$DATABASE;");
    QByteArray said;
    for (int i = 0; i < 300 && !said.contains("attached"); ++i) {
        holder.waitForReadyRead(100);
        said += holder.readAll();
    }
    ASSERT_TRUE(said.contains("attached")) << said.toStdString();
    int kills = 0;
    KillDuring(SelfProgram(), writerArgs, 100, [&](const KillTrial&) {
        if (++kills % 10 == 0) std::printf("[ kill run ] %d kills\n", kills);
        std::fflush(stdout);
        if (writes)
            ask("INSERT INTO KILL_RUN_OTHER SELECT FIRST 50 1, RDB$RELATION_NAME FROM RDB$RELATIONS; "
                "UPDATE SIWAKE SET BIKOU = BIKOU WHERE DATANO IN (SELECT FIRST 20 DATANO FROM SIWAKE ORDER BY "
                "DATANO DESC); COMMIT;");
        if (reads) ask("COMMIT; SELECT COUNT(*), SUM(KINGAKU) FROM SIWAKE;");
        holder.waitForReadyRead(reads ? 2000 : 0);
        said += holder.readAll();
    });
    ask("COMMIT; QUIT;");
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(60000)) << "the other program does not end";
    said += holder.readAll();
    if (holder.state() != QProcess::NotRunning) {
        printWhereItWaits(holder.processId());
        holder.kill();
        holder.waitForFinished();
    }
    const QString kept =
        QDir(outputFolder()).filePath(QStringLiteral("kill-run-%1.fdb").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(QFileInfo(kept).path());
    QFile::remove(kept);
    ASSERT_TRUE(QFile::copy(file, kept));
    const zk::db::BookCheck check = zk::db::checkBook(file);
    std::printf("[ kill run ] %d kills; %lld errors, %lld warnings; the book: %s\n", kills, check.errors,
                check.warnings, qPrintable(kept));
    std::fflush(stdout);
    EXPECT_TRUE(check.failure.isEmpty()) << check.failure.toStdString();
    EXPECT_EQ(check.errors, 0);
    // The warnings by kind (the validation prints them).
    EXPECT_TRUE(ValidateBook(file));
    EXPECT_FALSE(said.contains("consistency check")) << said.right(4000).toStdString();
}

}  // namespace zk::test
