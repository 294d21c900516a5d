// The safety copy a merge keeps of the PC book: taken through the engine
// while another connection writes, a book as the PC book was; none with a
// count of 0.
#include "BackupMod.h"
#include "Connection.h"
#include "MergeFixture.h"
#include "Query.h"
#include "Transaction.h"

#include <QDir>
#include <QDirIterator>

using namespace merge_test;

namespace {

// Runs each test with the backup place set to a folder under the test's own folder, so the copies
// found there are those the merges of that test made.
class MergeBackup : public ::testing::Test, protected MergeFixture {
protected:
    void SetUp() override
    {
        setUpMerge();
        backups = folder.file(QStringLiteral("backups"));
        AppSettings().WriteString(SyncKeys::Section, SyncKeys::BackUpPlace, backups);
    }
    void TearDown() override { tearDownBook(); }
    // A folder that does not exist gives an empty list, so "no copy" can be checked without
    // creating it.
    QStringList copies() const { return QDir(backups).entryList(QDir::Files, QDir::Name); }

    QString backups;
};

}  // namespace

TEST_F(MergeBackup, IsTheBookAsItWasWhileAnotherConnectionWrites)
{
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::AutoBackUpCount, QStringLiteral("3"));
    TPhoneSimulator phone = makePhone();
    phone.AddCategory({QStringLiteral("おやつ")});
    pc().sql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                            "VALUES (GEN_ID(HINMEI, 1), '確定済み', FALSE, FALSE, 'pc', '2025-01-05')"));
    // Taken after the committed item and before the pending ones: this is the state the copy has
    // to show.
    const QStringList before = bookState(pc());

    // An account book with work in progress on the same book.
    zk::db::ConnectionParams params;
    params.database = pcFile;
    zk::db::Connection other(params);
    other.open();
    // Stays open across the whole merge, so the 50 rows below are uncommitted while the copy is
    // taken.
    zk::db::Transaction pending(other);
    pending.start();
    zk::db::Query write(other, &pending);
    write.setSql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                                "VALUES (GEN_ID(HINMEI, 1), '書きかけ', FALSE, FALSE, 'pc', '2025-01-05')"));
    for (int i = 0; i < 50; ++i) write.execute();

    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/12 8:00:00")));
    // Only now, after the merge: an earlier rollback would leave no work in progress for the copy
    // to cope with.
    pending.rollback();
    other.close();

    ASSERT_EQ(copies(), QStringList{QStringLiteral("わが家_1.fdb")});
    const QString copy = QDir(backups).filePath(copies().first());
    EXPECT_TRUE(OpensAsBook(copy, QString(), QString()));
    EXPECT_TRUE(zk::test::ValidateBook(copy));
    // Equal to the state before, so the copy holds neither the category the merge brought nor the
    // pending items.
    EXPECT_EQ(bookState(BookFile(copy)), before);
    // The dump and the restored file are gone.
    EXPECT_EQ(QDir(workFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral("merge")),
              QStringList());
}

// Writes no AutoBackUpCount, unlike the other tests here; the merge has to succeed all the same.
TEST_F(MergeBackup, ACountOfNoneKeepsNone)
{
    TPhoneSimulator phone = makePhone();
    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/12 8:00:00")));
    EXPECT_EQ(copies(), QStringList());
}

// However the merge ends, the dump, the restored book and a half-written
// generation are all gone: the temporary folder is a private one here, so
// anything left in it is the copy's.
TEST_F(MergeBackup, LeavesNoTemporaryFilesWhateverTheMergeComesTo)
{
    enum class End { Merged, CountsRefused, Raised, CopyCannotBeStored };
    struct Case {
        const char* name;
        End end;
        // Is 1 for the refused and the raised merge too: by the time they end, the copy has
        // already been stored.
        int copiesKept;
    };
    const Case cases[] = {
        {"merged", End::Merged, 1},
        {"counts refused", End::CountsRefused, 1},
        {"record time no date", End::Raised, 1},
        {"backup place unusable", End::CopyCannotBeStored, 0},
    };
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::AutoBackUpCount, QStringLiteral("3"));
    const QString temp = folder.file(QStringLiteral("tmp"));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // The destructor puts TMPDIR back even when an ASSERT leaves the test early. It holds a
    // reference, so oldTemp has to be declared before it.
    struct RestoreTemp {
        const QByteArray& value;
        ~RestoreTemp() { qputenv("TMPDIR", value); }
    } restoreTemp{oldTemp};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh pair of books.
        if (&c != cases) {
            // The first case uses the books the framework's SetUp made; later ones tear down and
            // set up by hand, with the PC book removed in between.
            TearDown();
            QFile::remove(pcFile);
            SetUp();
            AppSettings().WriteString(SyncKeys::Section, SyncKeys::AutoBackUpCount, QStringLiteral("3"));
        }
        QDir(temp).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(temp));
        qputenv("TMPDIR", QFile::encodeName(temp));
        // If Qt did not follow TMPDIR, the search for leftovers below would look in the wrong
        // folder and find nothing.
        ASSERT_EQ(QDir::tempPath(), temp);
        // The place may be a folder of copies or a plain file, and each of the two calls removes
        // one kind.
        QDir(backups).removeRecursively();
        QFile::remove(backups);
        if (c.end == End::CopyCannotBeStored) {
            // A file where the backup folder should be.
            QFile blocker(backups);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }

        TPhoneSimulator phone = makePhone();
        phone.AddCategory({QStringLiteral("おやつ")});
        CountingLines lines;
        bool merged = false;
        QString raised;
        try {
            switch (c.end) {
            case End::CountsRefused:
                // Yes accepts the book, No turns down the counts.
                merged = merge(phone, QStringLiteral("2025/01/12 8:00:00"), {zk::MsgButton::Yes, zk::MsgButton::No}, &lines);
                break;
            // Month 13 and day 45 make no date, so this merge is expected to end in an exception.
            case End::Raised: merged = plainMerge(phone, QStringLiteral("2025/13/45")); break;
            default: merged = plainMerge(phone, QStringLiteral("2025/01/12 8:00:00")); break;
            }
        } catch (const zk::Exception& e) {
            raised = e.message();
        }
        // A copy that cannot be stored does not stop the merge.
        EXPECT_EQ(merged, c.end == End::Merged || c.end == End::CopyCannotBeStored);
        EXPECT_EQ(raised.isEmpty(), c.end != End::Raised) << raised.toStdString();

        QStringList left;
        // Hidden entries and subfolders are included, so a leftover cannot escape by its name or
        // its depth.
        for (QDirIterator it(temp, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            left << it.next();
        EXPECT_EQ(left, QStringList());
        EXPECT_EQ(QDir(workFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral("merge")),
                  QStringList());
        // The backup place is cleared for each case, so the number starts again at 1.
        EXPECT_EQ(copies(), c.copiesKept ? QStringList{QStringLiteral("わが家_1.fdb")} : QStringList());
        // The blocking file is neither deleted nor replaced by a folder.
        if (c.end == End::CopyCannotBeStored) EXPECT_TRUE(QFileInfo(backups).isFile());
    }
}
