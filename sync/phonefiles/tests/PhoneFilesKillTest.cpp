// The files of the sync program written again and again, killed at random
// moments: automatic backups keep whole generations, the newest first, and
// lose none but the oldest; a backup file and a database unpacked from one
// are whole or not there at all.
#include "AppRegistry.h"
#include "CrashHarness.h"
#include "FmxBackup.h"
#include "SyncFiles.h"
#include "TestDatabases.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr int kCount = 4;
const QString kBook = QStringLiteral("わが家");

// The backup numbered n: its number, then bytes that follow from it, long
// enough that writing takes a while.
QByteArray backupBytes(int n)
{
    QByteArray bytes = "backup " + QByteArray::number(n) + '\n';
    bytes.reserve(256 << 10);
    for (int i = 0; bytes.size() < (256 << 10); ++i) bytes += char('a' + (n * 7 + i) % 26);
    return bytes;
}

QString generationFile(const QString& folder, int k)
{
    return QDir(folder).filePath(QStringLiteral("%1_%2.ibzbk").arg(kBook).arg(k));
}

// The number of the whole backup a file holds; none when it is no whole one.
std::optional<int> backupNumber(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^backup (\\d+)\n")).match(QString::fromLatin1(bytes.left(32)));
    if (!m.hasMatch()) return std::nullopt;
    const int n = m.captured(1).toInt();
    if (bytes != backupBytes(n)) return std::nullopt;
    return n;
}

QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ZK_CRASH_WRITER(PackAndUnpack)
{
    const QString db = args.value(0), backup = args.value(1), target = args.value(2);
    zk::test::CrashWriterReady();
    for (;;) {
        TFmxBackup::MakeBackupFile(QStringLiteral("Parent"), kBook, db, backup);
        TFmxBackup::ReadDecompessBackUpFile(backup, target);
        zk::test::CrashUnitDone();
    }
}

ZK_CRASH_WRITER(RotateBackups)
{
    const QString folder = args.value(0);
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::BackUpPlace, folder);
    AppSettings().WriteInteger(SyncKeys::Section, SyncKeys::AutoBackUpCount, kCount);
    int n = 0;
    for (int k = 1; k <= kCount + 1; ++k) n = std::max(n, backupNumber(generationFile(folder, k)).value_or(0));
    zk::test::CrashWriterReady();
    for (;;) {
        QBuffer stream;
        stream.setData(backupBytes(++n));
        stream.open(QIODevice::ReadOnly);
        AutoBackupStream(stream, kBook, true);
        zk::test::CrashUnitDone();
    }
}

}  // namespace

TEST(phone_stream_kill, AKilledBackupLeavesWholeGenerationsAndLosesNoneButTheOldest)
{
    zk::test::TempFolder temp;
    const QString folder = temp.file(QStringLiteral("backups"));
    int newest = 0;  // the newest backup before this trial
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("RotateBackups"), {folder}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial& trial) {
            // Generation by generation, newest first. A kill while the ring
            // moves leaves a slot empty, which later backups carry along.
            QList<int> numbers;
            for (int k = 1; k <= kCount; ++k) {
                const QString file = generationFile(folder, k);
                if (!QFile::exists(file)) continue;
                const std::optional<int> n = backupNumber(file);
                ASSERT_TRUE(n.has_value()) << "generation " << k << " is not a whole backup";
                numbers << *n;
            }
            EXPECT_FALSE(QFile::exists(generationFile(folder, kCount + 1)));
            ASSERT_FALSE(numbers.isEmpty() && newest + trial.unitsDone > 0) << "every generation was lost";
            for (int i = 1; i < numbers.size(); ++i)
                EXPECT_EQ(numbers[i], numbers[i - 1] - 1) << "a generation between them was lost";
            if (!numbers.isEmpty()) {
                EXPECT_GE(numbers.first(), newest + trial.unitsDone);
                EXPECT_LE(numbers.first(), newest + trial.unitsDone + 1);
                newest = numbers.first();
            }
            // Beside the ring, at most the unfinished new generation and the
            // oldest one set aside while the others moved, which is whole
            // and older than the ring.
            const QStringList others = QDir(folder).entryList(QDir::Files).filter(QStringLiteral(".part"));
            EXPECT_LE(others.size(), 2) << others.join(u',').toStdString();
            for (const QString& name : others) {
                if (!name.contains(QStringLiteral("_old"))) continue;
                const std::optional<int> n = backupNumber(QDir(folder).filePath(name));
                ASSERT_TRUE(n.has_value()) << "the generation set aside is not a whole backup";
                if (!numbers.isEmpty()) EXPECT_LT(*n, numbers.last());
            }
            EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), numbers.size() + others.size());
        });
}

TEST(phone_stream_kill, AKilledPackOrUnpackLeavesWholeFilesOrNone)
{
    zk::test::TempFolder temp;
    const QString db = temp.file(QStringLiteral("phone.ib"));
    ASSERT_TRUE(zk::test::CopyEmptyDatabase(db));
    const QByteArray original = fileBytes(db);
    const QString backup = temp.file(QStringLiteral("phone.ibzbk"));
    const QString target = temp.file(QStringLiteral("unpacked.ib"));
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("PackAndUnpack"), {db, backup, target}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial& trial) {
            if (trial.unitsDone > 0) ASSERT_TRUE(QFile::exists(backup) && QFile::exists(target));
            if (QFile::exists(backup)) {
                QFile in(backup);
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                EXPECT_EQ(TFmxBackup::ReadDecompessBackupStream(in, out).DataName, kBook);
                EXPECT_EQ(out.data(), original) << "the backup file is whole";
            }
            if (QFile::exists(target)) {
                EXPECT_EQ(fileBytes(target), original) << "the unpacked database is whole";
                // Attaching changes a book's header: the copy is judged, the file stays as unpacked.
                const QString copy = temp.file(QStringLiteral("check.ib"));
                QFile::remove(copy);
                ASSERT_TRUE(QFile::copy(target, copy));
                EXPECT_TRUE(zk::test::ValidateBook(copy));
            }
        });
}
