// Dumps and restores of a book file: the old file kept in "BackUp", a dump
// that cannot be restored or does not make a book, a book another process
// holds, and what counts as this machine.
#include "BackupMod.h"

#include "Connection.h"
#include "CrashHarness.h"
#include "Prompt.h"
#include "Query.h"
#include "TestBook.h"
#include "TestDatabases.h"
#include "Services.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

zk::db::ConnectionParams at(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

void exec(const QString& file, const QString& sql)
{
    zk::db::Connection c(at(file));
    c.open();
    zk::db::Query q(c);
    q.setSql(sql);
    q.execute();
}

// The title tells which book a file holds after a restore; an empty string means that the memo is
// not there.
QString memo(const QString& file)
{
    zk::db::Connection c(at(file));
    c.open();
    zk::db::Query q(c);
    q.setSql(QStringLiteral("SELECT TITLE FROM MEMORANDUM WHERE DATANO = 1"));
    q.open();
    return q.next() ? q.field(0).asString() : QString();
}

QString localBook(const QString& file)
{
    return MakeConnectionString(false, {}, {}, {}, {}, file, false);
}

// A book whose one memo is titled `title`.
void makeBook(const QString& file, const QString& title)
{
    // A fatal assertion in a helper leaves only the helper, so the calling SetUp carries on after
    // a failure here.
    ASSERT_TRUE(zk::test::CopyNewBook(file));
    // The title goes into the SQL text as it is, so it must not contain a single quote.
    exec(file, QStringLiteral("INSERT INTO MEMORANDUM (DATANO, TITLE, DELETED, UPDATEUSER, UPDATETIME) "
                              "VALUES (1, '%1', FALSE, 'T', CURRENT_TIMESTAMP)")
                   .arg(title));
}

// Holds a book open in another process until killed.
ZK_CRASH_WRITER(HoldBook)
{
    zk::db::Connection c(at(args.value(0)));
    c.open();
    // Reported only after the open has succeeded, so the parent can rely on the book being held
    // from then on.
    zk::test::CrashWriterReady();
    for (;;) QThread::sleep(1);
}

// Each test starts with two books that differ in their memo title, and a dump of the second. After
// a restore into `target`, "新しい" shows that the dump took its place and "古い" that the old book is
// still there.
class Restore : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = folder.file(QStringLiteral("家計簿.fdb"));
        source = folder.file(QStringLiteral("source.fdb"));
        makeBook(target, QStringLiteral("古い"));
        makeBook(source, QStringLiteral("新しい"));
        GbakBackUpToTemp(localBook(source), dump);
        ASSERT_TRUE(QFileInfo(dump).isFile());
    }
    // The dump lies in the system's temporary folder, not in `folder`, so it is removed
    // separately.
    void TearDown() override { QFile::remove(dump); }
    QStringList filesIn(const QString& sub = {}) const
    {
        // Lists plain files of one folder only; the "BackUp" folder itself does not appear in the
        // result.
        return QDir(folder.file(sub)).entryList(QDir::Files, QDir::Name);
    }
    bool restore(TBackupMod& mod, const QString& into)
    {
        return mod.RestoreExecute(stLocal, {}, {}, dump, into, QStringLiteral("SYSDBA"), {});
    }

    zk::test::TempFolder folder;
    zk::ScriptedPrompt prompt;
    // Declared after `prompt`, which it refers to, so it is destroyed first.
    zk::PromptScope scope{prompt};
    QString target, source, dump;
};

TEST_F(Restore, AnExistingBookIsKeptInTheBackUpFolderUnderItsTimeStampedName)
{
    // A stray file of a restore killed before: removed by this one.
    QFile stray(folder.file(QStringLiteral("~0123456789abcdef0123456789abcdef.zkrestore")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    TBackupMod mod;
    // A fixed clock makes the kept name predictable: 2024-01-01 09:30:00 gives the stamp
    // 20240101093000.
    mod.SetClock([] { return QDateTime(QDate(2024, 1, 1), QTime(9, 30, 0)); });
    ASSERT_TRUE(restore(mod, target)) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.asked.isEmpty());
    EXPECT_EQ(memo(target), QStringLiteral("新しい"));
    const QString kept = folder.file(QStringLiteral("BackUp/家計簿20240101093000.fdb"));
    EXPECT_EQ(mod.MovedAsideFile(), kept);
    EXPECT_EQ(memo(kept), QStringLiteral("古い"));
    // Shows that both the stray file and this restore's own temporary file are gone.
    EXPECT_EQ(filesIn(), (QStringList{QStringLiteral("source.fdb"), QStringLiteral("家計簿.fdb")}));

    // A second restore in the same second keeps that one too.
    TBackupMod again;
    // The same stamp meets a name already taken, so stampedName moves on to "_2".
    again.SetClock([] { return QDateTime(QDate(2024, 1, 1), QTime(9, 30, 0)); });
    ASSERT_TRUE(restore(again, target));
    EXPECT_EQ(filesIn(QStringLiteral("BackUp")),
              (QStringList{QStringLiteral("家計簿20240101093000.fdb"), QStringLiteral("家計簿20240101093000_2.fdb")}));
}

TEST_F(Restore, ANewFileIsRestoredWithoutKeepingAnything)
{
    TBackupMod mod;
    // The folder "sub" does not exist yet; the restore has to create it.
    const QString fresh = folder.file(QStringLiteral("sub/新規.fdb"));
    ASSERT_TRUE(restore(mod, fresh));
    EXPECT_EQ(memo(fresh), QStringLiteral("新しい"));
    EXPECT_TRUE(mod.MovedAsideFile().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("sub/BackUp"))));
}

TEST_F(Restore, AFailedRestoreLeavesTheBookAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(const QString& dumpFile)> spoil;
    };
    // The cases run in order on the same dump path, and each spoils what the one before left
    // there. They fail at two points: the first and third in the service, the second only when the
    // restored file is opened as a book.
    const Case cases[] = {
        {"not a dump", [](const QString& f) {
             QFile d(f);
             ASSERT_TRUE(d.open(QIODevice::WriteOnly | QIODevice::Truncate));
             d.write("no dump at all");
         }},
        {"a dump of a database that is no book", [](const QString& f) {
             // The dump file must not exist when a backup is written to it, so the text left by
             // the first case is removed.
             QFile::remove(f);
             const QString empty = QFileInfo(f).absolutePath() + QStringLiteral("/empty.fdb");
             QFile::remove(empty);
             ASSERT_TRUE(zk::test::CopyEmptyDatabase(empty));
             zk::db::Services().backupToFile(empty, f);
             QFile::remove(empty);
         }},
        {"a missing dump", [](const QString& f) { QFile::remove(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil(dump);
        prompt.asked.clear();
        TBackupMod mod;
        EXPECT_FALSE(restore(mod, target));
        // Exactly one message and no question: the restore ends before the step that could ask
        // about the old file.
        ASSERT_EQ(prompt.asked.size(), 1);
        EXPECT_TRUE(prompt.asked.first().startsWith(QStringLiteral("リストア実行できませんでした。")));
        EXPECT_EQ(memo(target), QStringLiteral("古い"));
        EXPECT_EQ(filesIn(), (QStringList{QStringLiteral("source.fdb"), QStringLiteral("家計簿.fdb")}));
        // The folder is made only when the old book is about to be kept, so its absence shows that
        // this step was not reached.
        EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("BackUp"))));
    }
}

TEST_F(Restore, ABookAnotherProcessHoldsIsRefusedAndLeftAlone)
{
    QProcess holder;
    holder.setProgram(zk::test::SelfProgram());
    holder.setArguments(zk::test::WriterArgs(QStringLiteral("HoldBook"), {target}));
    holder.start();
    ASSERT_TRUE(zk::test::SpinUntil([&] {
        holder.waitForReadyRead(50);
        // Also stops when the holder has ended, so a failed start is reported by the next
        // assertion without waiting out the 20 seconds.
        return holder.readAllStandardOutput().contains("zk-crash:ready") || holder.state() == QProcess::NotRunning;
    }, 20000));
    ASSERT_EQ(holder.state(), QProcess::Running);
    EXPECT_TRUE(DatabaseInUse(target));

    TBackupMod mod;
    EXPECT_FALSE(restore(mod, target));
    // The refusal comes before anything is written, so this is the only message.
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("他のパソコンで使用しているこのソフトはすべて終了してください。")});
    holder.kill();
    holder.waitForFinished();
    EXPECT_EQ(memo(target), QStringLiteral("古い"));
    EXPECT_EQ(filesIn(), (QStringList{QStringLiteral("source.fdb"), QStringLiteral("家計簿.fdb")}));
    // Once the holder is dead the same file counts as free, so it was the other process that
    // caused the refusal.
    EXPECT_FALSE(DatabaseInUse(target));
}

TEST(DatabaseInUseTest, AMissingFileOrOneThatIsNoDatabaseIsFree)
{
    zk::test::TempFolder folder;
    // A missing file is answered before any connection is tried, while the plain file below gets
    // as far as the engine and is rejected for its format.
    EXPECT_FALSE(DatabaseInUse(folder.file(QStringLiteral("none.fdb"))));
    QFile plain(folder.file(QStringLiteral("plain.fdb")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(QByteArray(40000, 'x'));
    plain.close();
    EXPECT_FALSE(DatabaseInUse(plain.fileName()));
}

TEST(IsLocalHostNameTest, NamesOfThisMachine)
{
    const std::pair<const char*, bool> cases[] = {
        {"localhost", true}, {"LocalHost", true}, {" localhost ", true}, {"127.0.0.0", true},
        {"127.0.0.1", true}, {"127.1.2.3", true},  {"::1", true},         {"", false},
        {"server", false},   {"10.0.0.1", false},  {"localhost2", false}, {"128.0.0.1", false},
    };
    for (const auto& [name, local] : cases) EXPECT_EQ(IsLocalHostName(QString::fromUtf8(name)), local) << name;
}

TEST(MakeTempFileNameTest, ThirtyTwoHexDigitsInTheTemporaryFolder)
{
    QString a, b;
    MakeTempFileName(QStringLiteral(".fbk"), a);
    MakeTempFileName(QStringLiteral(".fbk"), b);
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    // Anchored at both ends, so braces or dashes in the UUID would fail the match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.fbk$")).match(QFileInfo(a).fileName()).hasMatch());
}

}  // namespace
