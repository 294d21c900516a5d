// The safety copy a merge keeps of the PC book: taken through the engine
// while another connection writes, a book as the PC book was; none with a
// count of 0.
#include "BackupMod.h"
#include "Connection.h"
#include "MergeFixture.h"
#include "Query.h"
#include "Transaction.h"

#include <QDir>

using namespace merge_test;

namespace {

class MergeBackup : public ::testing::Test, protected MergeFixture {
protected:
    void SetUp() override
    {
        setUpMerge();
        backups = folder.file(QStringLiteral("backups"));
        AppSettings().WriteString(SyncKeys::Section, SyncKeys::BackUpPlace, backups);
    }
    void TearDown() override { tearDownBook(); }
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
    const QStringList before = bookState(pc());

    // An account book with work in progress on the same book.
    zk::db::ConnectionParams params;
    params.database = pcFile;
    zk::db::Connection other(params);
    other.open();
    zk::db::Transaction pending(other);
    pending.start();
    zk::db::Query write(other, &pending);
    write.setSql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                                "VALUES (GEN_ID(HINMEI, 1), '書きかけ', FALSE, FALSE, 'pc', '2025-01-05')"));
    for (int i = 0; i < 50; ++i) write.execute();

    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/12 8:00:00")));
    pending.rollback();
    other.close();

    ASSERT_EQ(copies(), QStringList{QStringLiteral("わが家_1.fdb")});
    const QString copy = QDir(backups).filePath(copies().first());
    EXPECT_TRUE(OpensAsBook(copy, QString(), QString()));
    EXPECT_TRUE(zk::test::ValidateBook(copy));
    EXPECT_EQ(bookState(BookFile(copy)), before);
    // The dump and the restored file are gone.
    EXPECT_EQ(QDir(workFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral("merge")),
              QStringList());
}

TEST_F(MergeBackup, ACountOfNoneKeepsNone)
{
    TPhoneSimulator phone = makePhone();
    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/12 8:00:00")));
    EXPECT_EQ(copies(), QStringList());
}
