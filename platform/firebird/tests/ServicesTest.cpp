/*
 * Backs up a filled book through the services, once to a file and once through callbacks, and
 * restores each copy to a new database. Row count and sum, read over a fresh attachment, must
 * match those taken before the backup.
 */
#include "FbError.h"
#include "FbTestBook.h"
#include "Services.h"

#include <QFile>

using namespace zk::db;

namespace {

void fill(Connection& db)
{
    Query q(db);
    q.setSql("CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY, KINGAKU DOUBLE PRECISION, NAME VARCHAR(20))");
    q.execute();
    Transaction t(db);
    t.start();
    Query ins(db, &t);
    ins.setSql("INSERT INTO SIWAKE VALUES (:N, :K, :S)");
    for (int i = 1; i <= 2000; ++i) {
        ins.param("N").setInt(i);
        // Amounts run from 1.25 to 2000.25 and total 2001500. Quarters are exact in binary, so the
        // DOUBLE PRECISION sum has no rounding to blur the comparison.
        ins.param("K").setCurrency(zk::Currency::parse(QString::number(i) + QStringLiteral(".25")));
        ins.param("S").setString(QStringLiteral("食費%1").arg(i));
        ins.execute();
    }
    t.commit();
}

// Opens its own attachment, so it sees committed rows only and works for any database file.
QPair<qint64, zk::Currency> countAndSum(const QString& path)
{
    ConnectionParams p;
    p.database = path;
    Connection c(p);
    c.open();
    Query q(c);
    q.setSql("SELECT COUNT(*), SUM(KINGAKU) FROM SIWAKE");
    q.open();
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
    EXPECT_TRUE(q.next());
    return {q.field(0).asInt64(), q.field(1).asCurrency()};
}

}  // namespace

TEST_F(FbBookTest, BackupAndRestoreKeepCountAndSums)
{
    fill(*db);
    const auto before = countAndSum(params.database);
    EXPECT_EQ(before.first, 2000);

    Services svc;
    EXPECT_TRUE(svc.serverVersion().contains(QStringLiteral("3.")));

    // To a file while the book stays open in this process.
    const QString fbk = folder.file(QStringLiteral("book.fbk"));
    svc.backupToFile(params.database, fbk);
    ASSERT_TRUE(QFile::exists(fbk));
    const QString restored = folder.file(QStringLiteral("復元.fdb"));
    svc.restoreFromFile(fbk, restored);
    EXPECT_EQ(countAndSum(restored), before);
    // The target now exists, so the same restore must be refused.
    EXPECT_THROW(svc.restoreFromFile(fbk, restored), DatabaseError);  // no silent overwrite

    // As a stream.
    QByteArray stream;
    svc.backupToStream(params.database, [&](const char* d, size_t n) { stream.append(d, qsizetype(n)); });
    ASSERT_GT(stream.size(), 1000);
    qsizetype at = 0;
    const QString streamed = folder.file(QStringLiteral("streamed.fdb"));
    svc.restoreFromStream(
        [&](char* buf, size_t max) {
            // Hands out at most max bytes from the current position; once all is read, n is 0,
            // which marks the end.
            const size_t n = std::min<size_t>(max, size_t(stream.size() - at));
            memcpy(buf, stream.constData() + at, n);
            at += qsizetype(n);
            return n;
        },
        streamed);
    EXPECT_EQ(countAndSum(streamed), before);
}
