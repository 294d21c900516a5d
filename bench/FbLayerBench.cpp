// Inserting and reading back 100,000 journal-like rows: through our database
// layer, and through bare calls of the engine's object API doing the same
// conversions (text to QString, amounts to money), in one run.
#include "BenchSupport.h"
#include "Connection.h"
#include "Engine.h"
#include "Query.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>

namespace {

// Rows per pass on both sides and the base of the items figure. The labels in main spell out
// 100000.
constexpr int kRows = 100000;
QTemporaryDir* g_dir = nullptr;
// Counted up before use, so the first file is bench1.fdb and no two books share a path.
int g_book = 0;

// KINGAKU is a double in the table while Row holds a Currency, so both sides have to convert the
// amount when writing and when reading.
const char* kCreate =
    "CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY, RECDATE DATE, KARICODE INTEGER, "
    "KASICODE INTEGER, KINGAKU DOUBLE PRECISION, HINMEI VARCHAR(40), BIKOU VARCHAR(100), "
    "UPDATEUSER VARCHAR(20), UPDATETIME TIMESTAMP, DELETED BOOLEAN)";

struct Row {
    int dataNo;
    QDate recDate;
    int kari, kasi;
    zk::Currency kingaku;
    QString hinmei, bikou, user;
    QDateTime time;
    bool deleted;
};

// Depends on i alone, so both inserts write the same rows. The work of making a row is inside the
// measured time on both sides.
Row makeRow(int i)
{
    // 366 days cover the leap year 2024: row 1 gets 2 January, row 366 gets 1 January again. The
    // amount is widened to 64 bits before multiplying, as row 100000 reaches 123,456,700,000; for
    // row 100 the remainder is 23,456,700. The remark is filled only where i divides by 3, so two
    // rows in three write a null.
    return {i,
            QDate(2024, 1, 1).addDays(i % 366),
            100 + i % 30,
            100,
            zk::Currency::fromRaw(int64_t(i) * 1234567 % 100000000),
            QStringLiteral("品目%1").arg(i % 500),
            (i % 3) ? QString() : QStringLiteral("備考メモ"),
            QStringLiteral("user"),
            QDateTime(QDate(2024, 5, 1), QTime(12, 0)),
            false};
}

// Makes an empty book with just the one table. Only the parameters come back, so the caller opens
// its own connection to the file.
zk::db::ConnectionParams newBook()
{
    zk::db::ConnectionParams p;
    p.database = g_dir->filePath(QStringLiteral("bench%1.fdb").arg(++g_book));
    zk::db::Connection c(p);
    c.createDatabase();
    zk::db::Query q(c);
    q.setSql(QString::fromLatin1(kCreate));
    q.execute();
    return p;
}

// ------------------------------------------------------------ our layer

void insertLayer(zk::db::Connection& c)
{
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, HINMEI, BIKOU, UPDATEUSER, UPDATETIME, "
        "DELETED) VALUES (:DATANO, :RECDATE, :KARICODE, :KASICODE, :KINGAKU, :HINMEI, :BIKOU, :UPDATEUSER, "
        ":UPDATETIME, :DELETED)"));
    q.prepare();
    zk::db::Param* p[10];
    const char* names[10] = {"DATANO", "RECDATE", "KARICODE", "KASICODE", "KINGAKU",
                             "HINMEI", "BIKOU", "UPDATEUSER", "UPDATETIME", "DELETED"};
    // The ten parameters are looked up by name once, after prepare, and their addresses serve all
    // rows. The order of names fixes the indexes used below, and the statement must not be changed
    // while the pointers are in use.
    for (int k = 0; k < 10; ++k) p[k] = &q.param(QString::fromLatin1(names[k]));
    for (int i = 1; i <= kRows; ++i) {
        const Row r = makeRow(i);
        p[0]->setInt(r.dataNo);
        p[1]->setDate(r.recDate);
        p[2]->setInt(r.kari);
        p[3]->setInt(r.kasi);
        p[4]->setCurrency(r.kingaku);
        p[5]->setString(r.hinmei);
        // An empty remark is stored as null, just as insertBare does, so both write the same data.
        if (r.bikou.isEmpty()) p[6]->setNull(); else p[6]->setString(r.bikou);
        p[7]->setString(r.user);
        p[8]->setDateTime(r.time);
        p[9]->setBool(r.deleted);
        q.execute();
    }
    t.commit();
}

// Adds something from each column into one number, so that each value is really fetched and
// converted. readBare sums the same parts; a column added to one must be added to the other.
int64_t readLayer(zk::db::Connection& c)
{
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("SELECT * FROM SIWAKE ORDER BY DATANO"));
    q.open();
    int64_t check = 0;
    while (q.next()) {
        check += q.field(0).asInt();
        check += q.field(1).asDate().day();
        check += q.field(2).asInt() + q.field(3).asInt();
        check += q.field(4).asCurrency().raw();
        check += q.field(5).asString().size();
        check += q.field(6).asString().size();
        check += q.field(7).asString().size();
        check += q.field(8).asDateTime().time().hour();
        check += q.field(9).asBool();
    }
    q.close();
    t.commit();
    return check;
}

// ------------------------------------------------------------ bare API

struct Bare {
    Firebird::IMaster* master = zk::db::Engine::master();
    Firebird::IStatus* status = master->getStatus();
    // Wraps status, which comes from master, so these three members must stay in this order.
    // Through this wrapper a failing engine call throws, which is why the calls below test no
    // result.
    Firebird::ThrowStatusWrapper st{status};
    Firebird::IAttachment* att = nullptr;
    explicit Bare(const QString& path)
    {
        Firebird::IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        // Makes the engine exchange text as UTF-8, which toUtf8 and fromUtf8 in the functions
        // below rely on.
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        att = master->getDispatcher()->attachDatabase(&st, path.toLocal8Bit().constData(), dpb->getBufferLength(&st),
                                                       dpb->getBuffer(&st));
        dpb->dispose();
    }
    ~Bare()
    {
        // Detaching still reports through st, so the status it wraps may only be disposed of
        // afterwards.
        att->detach(&st);
        status->dispose();
    }
};

// The engine counts days from 17 November 1858, Julian day 2400001. 1 January 2024 is Julian day
// 2460311 and becomes 60310.
ISC_DATE iscDate(const QDate& d) { return ISC_DATE(d.toJulianDay() - 2400001); }

void insertBare(Bare& b)
{
    auto& st = b.st;
    Firebird::ITransaction* tra = b.att->startTransaction(&st, 0, nullptr);
    const char* sql =
        "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, HINMEI, BIKOU, UPDATEUSER, UPDATETIME, "
        "DELETED) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // The length 0 tells the engine that the text ends at its null character; 3 is the SQL
    // dialect.
    Firebird::IStatement* stmt = b.att->prepare(&st, tra, 0, sql, 3, 0);
    Firebird::IMessageMetadata* meta = stmt->getInputMetadata(&st);
    // One buffer holds one row in the layout the engine reports. Offsets are asked for once here,
    // so the row loop only copies bytes.
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    unsigned off[10], nul[10];
    for (unsigned k = 0; k < 10; ++k) {
        off[k] = meta->getOffset(&st, k);
        nul[k] = meta->getNullOffset(&st, k);
    }
    // The null marker is a 16-bit number of its own beside the value: -1 for null, 0 for a value.
    auto setNull = [&](unsigned k, bool n) {
        const int16_t v = n ? -1 : 0;
        std::memcpy(&buf[nul[k]], &v, 2);
    };
    // A VARCHAR is a 16-bit length followed by the bytes. The length counts UTF-8 bytes and not
    // characters: "品目1" has three characters and a length of 7. The text must fit the column's
    // place in the buffer, which the short texts of makeRow do.
    auto putText = [&](unsigned k, const QString& s) {
        const QByteArray u = s.toUtf8();
        const uint16_t len = uint16_t(u.size());
        std::memcpy(&buf[off[k]], &len, 2);
        std::memcpy(&buf[off[k] + 2], u.constData(), len);
    };
    for (int i = 1; i <= kRows; ++i) {
        const Row r = makeRow(i);
        // The buffer is reused, so the markers are cleared for each row. Otherwise the null remark
        // of row 2 would still be set for row 3, which has one.
        for (unsigned k = 0; k < 10; ++k) setNull(k, false);
        const int32_t dn = r.dataNo, ka = r.kari, ks = r.kasi;
        std::memcpy(&buf[off[0]], &dn, 4);
        const ISC_DATE d = iscDate(r.recDate);
        std::memcpy(&buf[off[1]], &d, 4);
        std::memcpy(&buf[off[2]], &ka, 4);
        std::memcpy(&buf[off[3]], &ks, 4);
        const double g = r.kingaku.toDouble();
        std::memcpy(&buf[off[4]], &g, 8);
        putText(5, r.hinmei);
        if (r.bikou.isEmpty()) setNull(6, true); else putText(6, r.bikou);
        putText(7, r.user);
        // The engine's time counts ten-thousandths of a second, hence milliseconds times 10: noon
        // is 43,200,000 ms and becomes 432,000,000.
        ISC_TIMESTAMP ts{iscDate(r.time.date()), ISC_TIME(r.time.time().msecsSinceStartOfDay()) * 10};
        std::memcpy(&buf[off[8]], &ts, sizeof ts);
        buf[off[9]] = r.deleted ? 1 : 0;
        // The INSERT returns no row, so output metadata and buffer are null.
        stmt->execute(&st, tra, meta, buf.data(), nullptr, nullptr);
    }
    meta->release();
    stmt->free(&st);
    tra->commit(&st);
}

int64_t readBare(Bare& b)
{
    auto& st = b.st;
    Firebird::ITransaction* tra = b.att->startTransaction(&st, 0, nullptr);
    Firebird::IStatement* stmt = b.att->prepare(&st, tra, 0, "SELECT * FROM SIWAKE ORDER BY DATANO", 3, 0);
    // For the SELECT it is the output layout that describes the buffer, where insertBare asks for
    // the input layout.
    Firebird::IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    unsigned off[10], nul[10];
    for (unsigned k = 0; k < 10; ++k) {
        off[k] = meta->getOffset(&st, k);
        nul[k] = meta->getNullOffset(&st, k);
    }
    auto isNull = [&](unsigned k) {
        int16_t v;
        std::memcpy(&v, &buf[nul[k]], 2);
        return v != 0;
    };
    // A null gives an empty string and adds 0 to the sum. Otherwise the length is read first and
    // that many bytes after it are decoded.
    auto text = [&](unsigned k) {
        if (isNull(k)) return QString();
        uint16_t len;
        std::memcpy(&len, &buf[off[k]], 2);
        return QString::fromUtf8(reinterpret_cast<const char*>(&buf[off[k] + 2]), len);
    };
    auto int32 = [&](unsigned k) {
        int32_t v;
        std::memcpy(&v, &buf[off[k]], 4);
        return v;
    };
    // The SELECT has no parameters, so the input side is null. Each fetchNext overwrites buf with
    // the next row, and a result other than RESULT_OK ends the loop.
    Firebird::IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    int64_t check = 0;
    while (rs->fetchNext(&st, buf.data()) == Firebird::IStatus::RESULT_OK) {
        check += int32(0);
        ISC_DATE d;
        std::memcpy(&d, &buf[off[1]], 4);
        // Reverses iscDate by adding the same 2400001 days.
        check += QDate::fromJulianDay(qint64(d) + 2400001).day();
        check += int32(2) + int32(3);
        double g;
        std::memcpy(&g, &buf[off[4]], 8);
        check += zk::Currency::fromDouble(g).raw();
        check += text(5).size() + text(6).size() + text(7).size();
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, &buf[off[8]], sizeof ts);
        // The whole date and time is built although only the hour is summed, because the layer
        // also yields a full QDateTime. Dividing by 10 turns the engine's time back into
        // milliseconds.
        check += QDateTime(QDate::fromJulianDay(qint64(ts.timestamp_date) + 2400001),
                           QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)))
                     .time()
                     .hour();
        check += buf[off[9]] != 0;
    }
    rs->close(&st);
    meta->release();
    stmt->free(&st);
    tra->commit(&st);
    return check;
}

// ------------------------------------------------------------ benchmarks

void BM_InsertLayer(benchmark::State& state)
{
    for (auto _ : state) {
        // Each pass writes into a new, empty book, so no pass meets the keys of an earlier one.
        // Creating and opening the book is kept off the clock.
        state.PauseTiming();
        zk::db::Connection c(newBook());
        c.open();
        state.ResumeTiming();
        insertLayer(c);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertBare(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = newBook().database;
        // Goes out of scope at the end of the pass, after timing has resumed, so the detach is
        // measured too.
        Bare b(path);
        state.ResumeTiming();
        insertBare(b);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Path of the book main fills once. Both read benchmarks only read it, so they see the same rows.
QString g_readBook;

void BM_ReadLayer(benchmark::State& state)
{
    zk::db::ConnectionParams p;
    p.database = g_readBook;
    // Opened once per run; the passes share the connection, and each starts its own transaction in
    // readLayer.
    zk::db::Connection c(p);
    c.open();
    int64_t check = 0;
    for (auto _ : state) check += readLayer(c);
    benchmark::DoNotOptimize(check);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ReadBare(benchmark::State& state)
{
    // Attached once for the run, as in BM_ReadLayer, so attaching is not part of the reading time.
    Bare b(g_readBook);
    int64_t check = 0;
    for (auto _ : state) check += readBare(b);
    benchmark::DoNotOptimize(check);
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    {
        // Fills the book for the read benchmarks through the layer, outside any measurement. The
        // connection ends with this block, before a benchmark opens the same file.
        const auto p = newBook();
        g_readBook = p.database;
        zk::db::Connection c(p);
        c.open();
        insertLayer(c);
    }
    // Alternate ours and the baseline so drift of the machine hits both.
    benchmark::RegisterBenchmark("InsertBare", BM_InsertBare)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("InsertLayer", BM_InsertLayer)->Iterations(3)->Unit(benchmark::kMillisecond);
    // Reading gets five passes and inserting three; each pair has equal counts, so its two sides
    // do the same amount of work.
    benchmark::RegisterBenchmark("ReadBare", BM_ReadBare)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadLayer", BM_ReadLayer)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered ones exactly, ours first and the baseline second.
    reporter.printRatio("insert 100000 rows", "InsertLayer", "InsertBare");
    reporter.printRatio("read 100000 rows", "ReadLayer", "ReadBare");
    return 0;
}
