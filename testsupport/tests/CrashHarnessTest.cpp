// The crash harness itself: the validation tells a sound book from a broken
// one, and a kill loop's failures say how to repeat them.
#include "Connection.h"
#include "CrashHarness.h"
#include "Query.h"
#include "TestDatabases.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtEndian>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

zk::db::ConnectionParams bookAt(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

// A database with one table of 50 rows.
QString smallBook(const zk::test::TempFolder& folder)
{
    const QString file = folder.file(QStringLiteral("book.fdb"));
    if (!zk::test::CopyEmptyDatabase(file)) return {};
    zk::db::Connection c(bookAt(file));
    c.open();
    zk::db::Query q(c);
    q.setSql(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(100))"));
    q.execute();
    q.setSql(QStringLiteral("INSERT INTO T SELECT RDB$RELATION_ID, RDB$RELATION_NAME FROM RDB$RELATIONS"));
    q.execute();
    return file;
}

// Makes the first record of the table's data page run past the page's end.
bool breakFirstRecord(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) return false;
    constexpr qint64 pageSize = 16384;
    for (qint64 page = 0; page * pageSize < f.size(); ++page) {
        f.seek(page * pageSize);
        const QByteArray p = f.read(24);
        const auto* b = reinterpret_cast<const uchar*>(p.constData());
        // A data page (type 5) of the first user table (relation 128).
        if (b[0] == 5 && qFromLittleEndian<quint16>(b + 20) == 128) {
            uchar line[4];
            qToLittleEndian<quint16>(16000, line);
            qToLittleEndian<quint16>(4000, line + 2);
            f.seek(page * pageSize + 24);
            return f.write(reinterpret_cast<const char*>(line), 4) == 4;
        }
    }
    return false;
}

TEST(ValidateBook, PassesASoundBookAndFailsABrokenOrBusyOne)
{
    zk::test::TempFolder folder;
    const QString file = smallBook(folder);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(zk::test::ValidateBook(file));

    {
        zk::db::Connection other(bookAt(file));
        other.open();
        const ::testing::AssertionResult busy = zk::test::ValidateBook(file);
        EXPECT_FALSE(busy);
        EXPECT_THAT(busy.message(), ::testing::HasSubstr("needs the file to itself"));
    }

    ASSERT_TRUE(breakFirstRecord(file));
    const ::testing::AssertionResult broken = zk::test::ValidateBook(file);
    EXPECT_FALSE(broken);
    EXPECT_THAT(broken.message(), ::testing::HasSubstr("errors: 1 data page"));
    EXPECT_THAT(broken.message(), ::testing::HasSubstr("line 0 is bad"));  // from the online validation
}

// A book whose writer was killed while its DDL was committing: records of the
// dead transaction in system tables without their index entries yet, which
// the engine counts as index errors until a reader backs them out.
TEST(ValidateBook, JudgesDeadSystemTableVersionsAfterTheyAreBackedOut)
{
    QFile packed(QStringLiteral(ZK_TESTSUPPORT_DATA "/killed-during-ddl.fdb.qz"));
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    const QByteArray bytes = qUncompress(packed.readAll());
    ASSERT_FALSE(bytes.isEmpty());
    zk::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("killed.fdb"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    ::testing::internal::CaptureStdout();
    const ::testing::AssertionResult first = zk::test::ValidateBook(file);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(first) << first.message();
    EXPECT_THAT(said, ::testing::HasSubstr("judged again after reading every row"));

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(zk::test::ValidateBook(file));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::Not(::testing::HasSubstr("judged again")));
}

// Counts units of 5 ms until it is killed; with an argument it ends at once.
ZK_CRASH_WRITER(HarnessTicks)
{
    if (!args.isEmpty()) return;
    zk::test::CrashWriterReady();
    for (;;) {
        QThread::msleep(5);
        zk::test::CrashUnitDone();
    }
}

// Run only by the test below, in a process of its own: its failure is the point.
TEST(KillDuringFailing, DISABLED_FailsAtTheSecondCheck)
{
    int checks = 0;
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("HarnessTicks")), 5,
                         [&](const zk::test::KillTrial& trial) {
                             ++checks;
                             EXPECT_NE(trial.index, 1) << "the second kill";
                         });
    std::printf("checks run: %d\n", checks);
}

TEST(KillDuring, AFailedCheckStopsTheTrialsAndNamesTheSeed)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(zk::test::SelfProgram(), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                        QStringLiteral("--gtest_filter=KillDuringFailing.*")});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString out = QString::fromUtf8(run.readAll());
    EXPECT_NE(run.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("checks run: 2"))) << out.toStdString();
    const QRegularExpression seed(QStringLiteral("kill 2 of 5 after \\d+ ms, seed (\\d+) \\(ZK_KILL_SEED=\\1 repeats"));
    EXPECT_TRUE(seed.match(out).hasMatch()) << out.toStdString();
}

TEST(KillDuring, AWriterThatEndsByItselfFails)
{
    int checks = 0;
    EXPECT_NONFATAL_FAILURE(zk::test::KillDuring(zk::test::SelfProgram(),
                                                 zk::test::WriterArgs(QStringLiteral("HarnessTicks"), {"end"}), 3,
                                                 [&](const zk::test::KillTrial&) { ++checks; }),
                            "the writer did not become ready");
    EXPECT_EQ(checks, 0);
}

}  // namespace
