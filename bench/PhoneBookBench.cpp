// The phone side of the sync program, in one run:
// - packing a 50 MB phone book into the phone backup stream and unpacking
//   it, against bare zlib deflate and inflate loops over the same bytes in
//   the same 1 MiB blocks, all in memory;
// - making a phone book from a PC book of 100,000 journal lines (login,
//   bookkeeping, reading every table, creating the book, copying), against
//   copying the same tables with prepared INSERTs through the database layer
//   into an empty book of the same form whose creation is not timed. Both
//   targets write their pages lazily, as a book under construction does.
// Settings and books live in a temporary folder; the user's own are untouched.
#include "AppRegistry.h"
#include "BenchSupport.h"
#include "BookList.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatModNewChild.h"
#include "FmxBackup.h"
#include "Query.h"
#include "Resources.h"
#include "Script.h"
#include "SyncFiles.h"
#include "Transaction.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>

namespace {

constexpr int kLines = 100000;
constexpr qint64 kPhoneBookSize = 50LL * 1024 * 1024;
// 1,048,576 bytes, so a book of 50 MB goes through zlib in about 50 blocks.
constexpr int kBlock = 1 << 20;
// main registers the PC book under this name, and the making benchmark asks for it by the same
// name.
const QString kBook = QStringLiteral("ベンチの家計簿");

QTemporaryDir* g_dir = nullptr;
// g_phone stays empty until the first phone book is made. That emptiness tells BM_MakePhoneBook to
// keep its result, and main that there is nothing to pack.
QString g_pc, g_schema, g_phone;
// The unpacked book and its packed form. The first is what unpacking has to reproduce; the second
// is left by the first packing run.
QByteArray g_phoneBytes, g_packed;
qsizetype g_headerSize = 0;

// 0 asks for lazy page writes and 1 for writing through; callers that do not care pass nothing and
// get -1.
zk::db::ConnectionParams at(const QString& file, int forcedWrites = -1)
{
    zk::db::ConnectionParams p;
    p.database = file;
    p.forcedWrites = forcedWrites;
    return p;
}

// The write mode is handed over on connecting, so opening and closing is enough to change it. No
// other connection should be holding the file then.
void reattach(const QString& file, int forcedWrites)
{
    zk::db::Connection c(at(file, forcedWrites));
    c.open();
    c.close();
}

// Vouchers of two lines each, with the shops, items and people of the sample data.
void fillJournal(const QString& file)
{
    // Lazy writes make the loading of 150,000 rows quicker; the mode is put back at the end.
    zk::db::Connection c(at(file, 0));
    c.open();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query header(c, &t), line(c, &t);
    // NO and D appear twice in the text but are set once by name, so the record number and the
    // identity key are the same value.
    header.setSql(QStringLiteral(
        "INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, HIMOKUCODE, SHOPCODE, BIKOU, STYLE, ORIGIN, GETUDO, RECKIND, "
        "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:NO, :D, 101, :SHOP, 'まとめ買い', 2, 1, :D, 0, FALSE, "
        ":NO, 'bench', '2024-01-01 00:00:00')"));
    line.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
        "PERSONCODE, BIKOU, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES "
        "(:NO, :D, :G, 101, 1, :K, 1, :I, :SHOP, 101, '牛乳と卵', FALSE, :H, 2, 1, FALSE, :NO, 'bench', "
        "'2024-01-01 00:00:00')"));
    // 50,000 vouchers with two lines each make the 100,000 journal lines.
    for (int v = 1; v <= kLines / 2; ++v) {
        // The dates repeat after 3,000 days and run from 1 January 2015 to 19 March 2023.
        const QDate d = QDate(2015, 1, 1).addDays(v % 3000);
        header.param(QStringLiteral("NO")).setInt(v);
        header.param(QStringLiteral("D")).setDate(d);
        header.param(QStringLiteral("SHOP")).setInt(101 + v % 10);
        header.execute();
        for (int g = 0; g < 2; ++g) {
            // Gives a voucher two numbers of its own: voucher 1 gets 2 and 3, voucher 2 gets 4 and
            // 5, and the last one 100,000 and 100,001.
            line.param(QStringLiteral("NO")).setInt(2 * v + g);
            line.param(QStringLiteral("D")).setDate(d);
            line.param(QStringLiteral("G")).setInt(g + 1);
            // Amounts run from 100 to 5,099. Shops come from the codes 101 to 110 and items from
            // 101 to 120.
            line.param(QStringLiteral("K")).setDouble(100.0 + (v * 7 + g) % 5000);
            line.param(QStringLiteral("I")).setInt(101 + (v + g) % 20);
            line.param(QStringLiteral("SHOP")).setInt(101 + v % 10);
            // Ties the line to its voucher: the receipt number is the DATANO of the header written
            // just before.
            line.param(QStringLiteral("H")).setInt(v);
            line.execute();
        }
    }
    t.commit();
    c.close();
    reattach(file, 1);  // the PC book writes through again, as every book does
}

// Makes the empty book that BM_CopyWithInserts copies as its target. Doing it once here keeps the
// cost of creating tables out of that benchmark.
void makeSchemaBook(const QString& file)
{
    zk::db::Connection c(at(file));
    c.createDatabase();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Script s(c, t);
    s.execute(zk::resources::sqlScript(QStringLiteral("CreateTableIB")));
    t.commit();
    c.close();
}

// Grows a copy of a phone book with more journal lines to the given size.
void growTo(const QString& file, qint64 size)
{
    zk::db::Connection c(at(file, 0));
    c.open();
    // Starts at 1,000,000, well above the 100,001 that fillJournal reaches, so the added lines do
    // not repeat a number from the PC book.
    int no = 10 * kLines;
    // The size is looked at between batches of 20,000 lines, so the file ends at or somewhat above
    // the wanted size. A batch has its own transaction and is committed before the next look.
    while (QFileInfo(file).size() < size) {
        zk::db::Transaction t(c);
        t.start();
        zk::db::Query q(c, &t);
        q.setSql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, KINGAKU, BIKOU, DELETED, IDENTKEY, UPDATEUSER, "
                                "UPDATETIME) VALUES (:NO, '2024-01-01', :K, 'スマホで追加', FALSE, :NO, 'bench', "
                                "'2024-01-01 00:00:00')"));
        for (int i = 0; i < 20000; ++i, ++no) {
            q.param(QStringLiteral("NO")).setInt(no);
            q.param(QStringLiteral("K")).setDouble(no % 9973);
            q.execute();
        }
        t.commit();
    }
    // The connection has to be closed before main reads the file as plain bytes.
    c.close();
}

// Tables the baseline leaves out. They are matched by exact name against the catalogue's list, so
// a new table is copied unless it is entered here.
const QStringList kNotCopied = {QStringLiteral("RELATION"),       QStringLiteral("MERGED_DB"),
                                QStringLiteral("TEMP_HIMOKU"),    QStringLiteral("TEMP_SIWAKE"),
                                QStringLiteral("TEMP_SIWAKE_HEADER"), QStringLiteral("TEMP_CODE_NAME"),
                                QStringLiteral("DIARY"),          QStringLiteral("MEMORANDUM")};
// Tables whose target rows are deleted before copying, so that rows already in the new book do not
// clash with those of the PC book.
const QStringList kSeeded = {QStringLiteral("BUNRUI"), QStringLiteral("HIMOKU"), QStringLiteral("HINMEI"),
                             QStringLiteral("SHOP"), QStringLiteral("SETTING")};

// ---------------------------------------------------------------- making

void BM_CopyWithInserts(benchmark::State& state)
{
    const QString target = g_dir->filePath(QStringLiteral("copy.ib"));
    for (auto _ : state) {
        state.PauseTiming();
        // QFile::copy does not overwrite, so the old target has to go first. Both steps are paused
        // out of the time.
        QFile::remove(target);
        QFile::copy(g_schema, target);
        state.ResumeTiming();
        // Connecting to both books is timed. The target is opened with lazy writes.
        zk::db::Connection pc(at(g_pc)), phone(at(target, 0));
        pc.open();
        phone.open();
        // The snapshot gives the reading side one unchanging view of the PC book across its
        // tables, whatever is committed meanwhile.
        zk::db::Transaction read(pc, {zk::db::Isolation::Snapshot, true, 0, true}), write(phone);
        read.start();
        write.start();
        zk::db::Query tables(pc, &read);
        // Leaves out system tables and views; the system flag may be null for user tables, hence
        // COALESCE. TRIM removes the padding, without which the names would not match the lists
        // above.
        tables.setSql(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                     "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
        tables.open();
        QStringList names;
        while (tables.next()) names << tables.field(0).asString();
        for (const QString& table : names) {
            if (kNotCopied.contains(table)) continue;
            if (kSeeded.contains(table)) {
                zk::db::Query del(phone, &write);
                // SETTING keeps its rows of section Data in the target. The SELECT below leaves
                // out the same section, and the two conditions have to stay alike: otherwise rows
                // would be doubled or lost.
                del.setSql(QStringLiteral("DELETE FROM %1%2").arg(
                    table, table == QLatin1String("SETTING") ? QStringLiteral(" WHERE SECTION <> 'Data'") : QString()));
                del.execute();
            }
            zk::db::Query rows(pc, &read);
            rows.setSql(QStringLiteral("SELECT * FROM %1%2").arg(
                table, table == QLatin1String("SETTING") ? QStringLiteral(" WHERE SECTION <> 'Data'") : QString()));
            rows.open();
            QStringList columns, slots_;
            for (int i = 0; i < rows.fieldCount(); ++i) {
                // The INSERT names its columns as the source delivers them, so their order in the
                // target does not matter. Columns A and B give (A,B) VALUES (:P0,:P1).
                columns << rows.field(i).name();
                slots_ << QStringLiteral(":P%1").arg(i);
            }
            zk::db::Query insert(phone, &write);
            insert.setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(u','), slots_.join(u',')));
            // Prepared once per table, so a row costs just its parameters and the execution.
            insert.prepare();
            while (rows.next()) {
                // Column i goes to parameter i, which holds because the placeholders were written
                // in the order of the columns.
                for (int i = 0; i < rows.fieldCount(); ++i) insert.param(i).setValue(rows.field(i).asVariant());
                insert.execute();
            }
        }
        // The new book is committed before either connection closes; the whole copy is one
        // transaction.
        write.commit();
        read.commit();
        phone.close();
        pc.close();
    }
}

void BM_MakePhoneBook(benchmark::State& state)
{
    for (auto _ : state) {
        // A new object for the iteration, so nothing it remembers can shorten the next one.
        TDatModNewChild child;
        const QString file = child.CreateChildData_PCtoSM(kBook, QString(), QStringLiteral("Parent"), ovInterbase2020);
        state.PauseTiming();
        if (file.isEmpty()) state.SkipWithError("no phone book");
        // The first book made is kept under another name for the packing benchmarks. Later ones
        // are just deleted, with the clock stopped, so that the next iteration does not meet an
        // old file.
        if (g_phone.isEmpty()) {
            g_phone = g_dir->filePath(QStringLiteral("phone50.ib"));
            QFile::copy(file, g_phone);
        }
        QFile::remove(file);
        state.ResumeTiming();
    }
}

// ---------------------------------------------------------------- packing

void BM_ZlibDeflateLoop(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray out;
        // The braces zero the structure; zlib reads the allocator fields during deflateInit and
        // takes null as its own default.
        z_stream z{};
        deflateInit(&z, Z_DEFAULT_COMPRESSION);
        QByteArray buf(kBlock, Qt::Uninitialized);
        // The loop has no end condition of its own and leaves after the block that was sent with
        // Z_FINISH.
        for (qsizetype pos = 0;; pos += kBlock) {
            const qsizetype n = std::min<qsizetype>(kBlock, g_phoneBytes.size() - pos);
            // The last block is the one that reaches the end of the data. With 2.5 MiB the blocks
            // are 1, 1 and 0.5 MiB, and the third gets Z_FINISH. Empty data gives one block of
            // length 0 that finishes at once.
            const int flush = pos + n >= g_phoneBytes.size() ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(g_phoneBytes.constData() + pos));
            z.avail_in = uInt(n);
            // A full output buffer may mean that more is waiting, so deflate is called again until
            // it leaves room. Stopping earlier would lose output or meet the next block with input
            // still unread.
            do {
                z.next_out = reinterpret_cast<Bytef*>(buf.data());
                z.avail_out = uInt(buf.size());
                deflate(&z, flush);
                out.append(buf.constData(), buf.size() - z.avail_out);
            } while (z.avail_out == 0);
            if (flush == Z_FINISH) break;
        }
        deflateEnd(&z);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(state.iterations() * g_phoneBytes.size());
}

void BM_PackPhoneBook(benchmark::State& state)
{
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TFmxBackup::MakeBackupStream(QStringLiteral("Parent"), kBook, g_phone, out, false);
        // The first result is kept as the input of both unpacking benchmarks, so packing has to
        // run before them.
        if (g_packed.isEmpty()) g_packed = out.data();
        benchmark::DoNotOptimize(out.data().size());
    }
    // Counts the unpacked size, as the baseline does, so the two throughputs can be compared.
    state.SetBytesProcessed(state.iterations() * g_phoneBytes.size());
}

void BM_ZlibInflateLoop(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray out;
        z_stream z{};
        inflateInit(&z);
        QByteArray buf(kBlock, Qt::Uninitialized);
        int rc = Z_OK;
        // Starts behind the stream's header, which is not zlib data. It ends when zlib reports the
        // end of its stream or the input is used up.
        for (qsizetype pos = g_headerSize; rc != Z_STREAM_END && pos < g_packed.size(); pos += kBlock) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(g_packed.constData() + pos));
            z.avail_in = uInt(std::min<qsizetype>(kBlock, g_packed.size() - pos));
            do {
                z.next_out = reinterpret_cast<Bytef*>(buf.data());
                z.avail_out = uInt(buf.size());
                rc = inflate(&z, Z_NO_FLUSH);
                // When the output ends exactly at the buffer's end, the next call can make no
                // progress and returns Z_BUF_ERROR. That is not fatal: it ends the inner loop, and
                // the outer one brings the next block.
                out.append(buf.constData(), buf.size() - z.avail_out);
            } while (z.avail_out == 0 && rc == Z_OK);
        }
        inflateEnd(&z);
        // The comparison lies inside the timed loop, in this benchmark and in the other unpacking
        // one alike, so it weighs on both.
        if (out != g_phoneBytes) state.SkipWithError("not the same bytes");
    }
    state.SetBytesProcessed(state.iterations() * g_phoneBytes.size());
}

void BM_UnpackPhoneBook(benchmark::State& state)
{
    for (auto _ : state) {
        QBuffer in;
        in.setData(g_packed);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TFmxBackup::ReadDecompessBackupStream(in, out);
        if (out.data() != g_phoneBytes) state.SkipWithError("not the same bytes");
    }
    state.SetBytesProcessed(state.iterations() * g_phoneBytes.size());
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    // Points the settings, data and cache folders into the temporary directory. It must happen
    // before the application object and the settings are first used.
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(v, QFile::encodeName(dir.filePath(QString::fromLatin1(v))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UpdateUserName = QStringLiteral("bench");

    g_pc = dir.filePath(QStringLiteral("pc.fdb"));
    g_schema = dir.filePath(QStringLiteral("schema.ib"));
    if (!CreateNewKakeiboDB(g_pc, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {})) return 1;
    fillJournal(g_pc);
    makeSchemaBook(g_schema);
    // The PC book is entered in the list by name because the making benchmark is given a name and
    // not a path.
    AppBookList().Write(kBook, MakeConnectionString(false, {}, {}, {}, {}, g_pc, false));
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, dir.filePath(QStringLiteral("work")));
    std::printf("PC book: %d journal lines, %lld bytes\n", kLines, qint64(QFileInfo(g_pc).size()));

    // Making first: it leaves the phone book that is then grown and packed.
    for (int round = 0; round < 2; ++round) {
        // One iteration per registration, so the alternating comes from the two rounds.
        benchmark::RegisterBenchmark("CopyWithInserts", BM_CopyWithInserts)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("MakePhoneBook", BM_MakePhoneBook)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Covers a failed making as well as a filter on the command line that left it out; packing has
    // no input then.
    if (g_phone.isEmpty()) return 1;

    // The order matters: the book is grown first and then read, so g_phoneBytes matches the file
    // that BM_PackPhoneBook packs.
    growTo(g_phone, kPhoneBookSize);
    {
        QFile f(g_phone);
        if (!f.open(QIODevice::ReadOnly)) return 1;
        g_phoneBytes = f.readAll();
    }
    std::printf("phone book: %lld bytes\n", qint64(g_phoneBytes.size()));
    // Without this the next run would repeat the benchmarks registered before.
    benchmark::ClearRegisteredBenchmarks();
    // One packing run ahead of the alternating rounds; being the first, it is the one that fills
    // g_packed.
    benchmark::RegisterBenchmark("PackPhoneBook", BM_PackPhoneBook)->Iterations(1)->Unit(benchmark::kMillisecond);
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("ZlibDeflateLoop", BM_ZlibDeflateLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PackPhoneBook", BM_PackPhoneBook)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    {
        // Behind the stream's header: the baseline inflates exactly the same bytes.
        QBuffer in;
        in.setData(g_packed);
        in.open(QIODevice::ReadOnly);
        // Reading the header leaves the buffer at the first byte behind it, and that position
        // becomes the start of the bare inflate loop. It needs g_packed, so it stands between
        // packing and unpacking.
        TFmxBackup::ReadBackUpInfo(in);
        g_headerSize = in.pos();
    }
    benchmark::ClearRegisteredBenchmarks();
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("ZlibInflateLoop", BM_ZlibInflateLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("UnpackPhoneBook", BM_UnpackPhoneBook)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The same reporter was passed to the three runs, so the ratios can be printed together at the
    // end.
    reporter.printRatio("pack a 50 MB phone book vs zlib deflate", "PackPhoneBook", "ZlibDeflateLoop");
    reporter.printRatio("unpack it vs zlib inflate", "UnpackPhoneBook", "ZlibInflateLoop");
    reporter.printRatio("make from 100,000 lines vs prepared INSERTs", "MakePhoneBook", "CopyWithInserts");
    return 0;
}
