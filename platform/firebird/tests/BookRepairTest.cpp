// A book damaged the way a kill or a bad disk leaves one (a record of the
// wrong length): the check finds it, the repair of a copy gives a book that
// validates, says what was lost per table, and the book is replaced only on
// request, with the damaged one kept beside it.
#include "BookRepair.h"
#include "CrashHarness.h"
#include "FbError.h"
#include "FbTestBook.h"

#include <QDir>
#include <QFile>

namespace {

class BookRepairTest : public FbBookTest {
protected:
    void SetUp() override
    {
        FbBookTest::SetUp();
        exec(QStringLiteral("CREATE TABLE KEPT (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(120))"));
        exec(QStringLiteral("CREATE TABLE HURT (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(120))"));
        fill(QStringLiteral("KEPT"), 50);
        fill(QStringLiteral("HURT"), 400);
        db->close();
    }

    void fill(const QString& table, int rows)
    {
        zk::db::Query q(*db);
        q.setParamCheck(false);  // the procedure's variables
        q.setSql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                "INSERT INTO %2 VALUES (:I, 'row ' || :I || ' ' || LPAD('', MOD(:I, 90), 'x')); "
                                "I = I + 1; END END")
                     .arg(rows)
                     .arg(table));
        q.execute();
    }

};

TEST_F(BookRepairTest, ARecordOfTheWrongLengthIsFoundAndARepairedCopyValidatesAndReplacesTheBook)
{
    const zk::db::BookCheck sound = zk::db::checkBook(params.database);
    EXPECT_TRUE(sound.sound()) << sound.failure.toStdString() << " errors " << sound.errors;
    ASSERT_TRUE(zk::test::DamageARecord(params.database, QStringLiteral("HURT")));
    const zk::db::BookCheck before = zk::db::checkBook(params.database);
    ASSERT_TRUE(before.failure.isEmpty()) << before.failure.toStdString();
    EXPECT_GT(before.errors, 0);
    // A program that reads the damaged rows says what is wrong and where to go.
    db->open();
    try {
        scalar(QStringLiteral("SELECT SUM(CHAR_LENGTH(S)) FROM HURT"));
        ADD_FAILURE() << "the damaged record was read";
    } catch (const zk::db::DatabaseError& e) {
        EXPECT_TRUE(e.isDamage()) << e.message().toStdString();
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("家計簿のファイルが壊れている可能性があります: ") + params.database))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("「家計簿の検査・修復」"))) << e.message().toStdString();
    }
    db->close();
    // The attachments count in the header page; nothing else changes.
    const QByteArray damaged = zk::test::FileBytes(params.database);

    const zk::db::BookRepairResult r = zk::db::repairBookCopy(params.database);
    EXPECT_EQ(zk::test::FileBytes(params.database), damaged) << "the repair touched the book itself";
    EXPECT_TRUE(r.check.sound()) << r.check.failure.toStdString() << " errors " << r.check.errors;
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0].table, QStringLiteral("HURT"));
    EXPECT_GE(r.rows[0].repaired, 390);
    EXPECT_LT(r.rows[0].repaired, 400);
    EXPECT_EQ(r.rows[1].table, QStringLiteral("KEPT"));
    EXPECT_EQ(r.rows[1].damaged, 50);
    EXPECT_EQ(r.rows[1].repaired, 50);
    EXPECT_EQ(r.rows[1].lost(), 0);
    // Only the book and the repaired book are there: the work files are gone.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.fdb*")}, QDir::Files).size(), 2);

    const QString kept = zk::db::replaceWithRepaired(params.database, r.repairedFile);
    EXPECT_EQ(zk::test::FileBytes(kept), damaged);
    EXPECT_FALSE(QFile::exists(r.repairedFile));
    EXPECT_TRUE(zk::db::checkBook(params.database).sound());
    db->open();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KEPT")), 50);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM HURT")), r.rows[0].repaired);
}

// Puts a copy of a sound book (args[1]) in the place of the book (args[0]), again and again.
ZK_CRASH_WRITER(ReplaceWithRepaired)
{
    const QString repaired = args.value(0) + QStringLiteral(".next.fdb");
    zk::test::CrashWriterReady();
    for (;;) {
        QFile::remove(repaired);
        if (!QFile::copy(args.value(1), repaired)) std::abort();
        zk::db::replaceWithRepaired(args.value(0), repaired);
        zk::test::CrashUnitDone();
    }
}

TEST_F(BookRepairTest, KillDuringTheReplaceLeavesAWholeBookInItsPlace)
{
    const QString sound = folder.file(QStringLiteral("sound.fdb"));
    ASSERT_TRUE(QFile::copy(params.database, sound));
    zk::test::KillDuring(zk::test::SelfProgram(),
                         zk::test::WriterArgs(QStringLiteral("ReplaceWithRepaired"), {params.database, sound}), 8,
                         [&](const zk::test::KillTrial&) {
                             ASSERT_TRUE(QFile::exists(params.database));
                             EXPECT_TRUE(zk::test::ValidateBook(params.database));
                         });
}

}  // namespace
