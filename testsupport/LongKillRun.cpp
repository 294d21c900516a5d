#include "LongKillRun.h"

#include "BookRepair.h"
#include "CrashHarness.h"
#include "Engine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstring>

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
    // The lock tables' own mutexes: locked or not, and by which thread.
    const QDir lock(zk::db::Engine::lockFolder());
    for (const QString& name : lock.entryList({QStringLiteral("fb_lock_*")}, QDir::Files)) {
        QFile f(lock.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray head = f.read(36);
        if (head.size() < 36) continue;
        qint32 words[5];
        std::memcpy(words, head.constData() + 16, sizeof words);
        std::printf("[ kill run ] %s: lock %d, owner %d (%s)\n", qPrintable(name), words[0], words[2],
                    QFile::exists(QStringLiteral("/proc/%1").arg(words[2])) ? "a thread has that number" : "gone");
    }
}

}  // namespace

void KillManyTimesBesideAnotherProgram(const QString& file, const QStringList& writerArgs)
{
    // This process watches the lock folder as every program of ours does;
    // the other program (not ours) has no watch of its own.
    zk::db::Engine::prepare();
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
                "UPDATE SIWAKE SET BIKOU = BIKOU WHERE DATANO > (SELECT MAX(DATANO) - 20 FROM SIWAKE); COMMIT;");
        if (reads) {
            // Done before the next writer starts: the other program keeps up.
            const QByteArray step = "step " + QByteArray::number(kills);
            ask("COMMIT; SELECT COUNT(*), SUM(KINGAKU) FROM SIWAKE; SELECT '" + step + "' FROM RDB$DATABASE;");
            for (int i = 0; i < 1200 && !said.contains(step); ++i) {
                holder.waitForReadyRead(100);
                said += holder.readAll();
            }
            EXPECT_TRUE(said.contains(step)) << "the other program does not answer after kill " << kills;
        }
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
