// A book damaged the way a kill or a bad disk leaves one (a record of the
// wrong length): the check finds it, the repair of a copy gives a book that
// validates, says what was lost per table, and the book is replaced only on
// request, with the damaged one kept beside it.
#include "BookRepair.h"
#include "FbTestBook.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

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
        hurtId = int(scalar(QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'HURT'")));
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

    // Makes the first record on the first data page of HURT shorter than it is.
    void damageARecord()
    {
        QFile f(params.database);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray header = f.read(1024);
        const int pageSize = qFromLittleEndian<quint16>(header.constData() + 16);
        ASSERT_GE(pageSize, 1024);
        for (qint64 at = 0; at < f.size(); at += pageSize) {
            f.seek(at);
            QByteArray page = f.read(pageSize);
            // The page's kind (5: data) and, for a data page, its table and
            // its slots (offset, length) from byte 24 on.
            if (page.size() < 32 || page[0] != 5 || qFromLittleEndian<quint16>(page.constData() + 20) != hurtId)
                continue;
            const int count = qFromLittleEndian<quint16>(page.constData() + 22);
            for (int slot = 0; slot < count; ++slot) {
                char* length = page.data() + 24 + 4 * slot + 2;
                const quint16 was = qFromLittleEndian<quint16>(length);
                if (was < 30) continue;
                qToLittleEndian<quint16>(quint16(was - 7), length);
                f.seek(at);
                ASSERT_EQ(f.write(page), page.size());
                return;
            }
        }
        FAIL() << "no data page of HURT";
    }

    int hurtId = 0;
};

TEST_F(BookRepairTest, ARecordOfTheWrongLengthIsFoundAndARepairedCopyValidatesAndReplacesTheBook)
{
    const zk::db::BookCheck sound = zk::db::checkBook(params.database);
    EXPECT_TRUE(sound.sound()) << sound.failure.toStdString() << " errors " << sound.errors;
    damageARecord();
    const zk::db::BookCheck before = zk::db::checkBook(params.database);
    ASSERT_TRUE(before.failure.isEmpty()) << before.failure.toStdString();
    EXPECT_GT(before.errors, 0);
    // The check's attachment counts in the header page; nothing else changes.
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

}  // namespace
