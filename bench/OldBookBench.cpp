// Reading an old book: all sixteen tables of a generated ten-year book
// (100,000 journal lines) through the Paradox layer, every value of every
// row decoded, against bare pxlib record loops over the same files that
// decode every field with pxlib's own functions (alpha text to UTF-8, as
// the layer gives text). The baseline leaves Memo.db's memos in their file,
// which pxlib cannot attach for reading; the layer reads them.
#include "BenchSupport.h"
#include "BDETableDefs.h"
#include "OldBookWriter.h"
#include "ParadoxFolder.h"
#include "ParadoxTable.h"
#include "PxInternal.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// main fills both before the benchmarks run. The paths are resolved once, so the search for the
// files is not timed and both sides read the same ones in the same order.
QString g_book;
QStringList g_files;

void BM_PxlibRecordLoops(benchmark::State& state)
{
    for (auto _ : state) {
        long long sum = 0;
        for (const QString& path : g_files) {
            // pxlib is given a stream opened here, so the stream stays this function's to close,
            // after the document that reads from it is gone.
            FILE* fp = std::fopen(QFile::encodeName(path).constData(), "rb");
            pxdoc_t* doc = PX_new();
            PX_open_fp(doc, fp);
            // Makes pxlib convert the text, work that the layer also does; without it the baseline
            // would be cheaper than a fair comparison allows.
            PX_set_targetencoding(doc, "UTF-8");
            const int fields = PX_get_num_fields(doc);
            // One buffer of the table's record size is reused for its records, so the loop does
            // not allocate per row.
            std::vector<char> rec(size_t(PX_get_recordsize(doc)));
            for (int r = 0; r < PX_get_num_records(doc); ++r) {
                PX_get_record(doc, r, rec.data());
                // The fields lie in the record one behind the other without separators, so p has
                // to move on by the field's length whatever its type. With a text of 20 bytes and
                // then a long of 4, p stands at 0, 20 and 24.
                char* p = rec.data();
                for (int f = 0; f < fields; ++f) {
                    const pxfield_t* field = PX_get_field(doc, f);
                    switch (field->px_ftype) {
                    case pxfAlpha: {
                        char* s = nullptr;
                        // A result above zero means a value was delivered. pxlib allocates the
                        // text, so it goes back through the document's own free function; an empty
                        // field yields none and adds nothing.
                        if (PX_get_data_alpha(doc, p, field->px_flen, &s) > 0) {
                            sum += long(std::strlen(s));
                            doc->free(doc, s);
                        }
                        break;
                    }
                    // Dates and autoincrement numbers are stored as four-byte integers like longs,
                    // so one reader serves the three types.
                    case pxfDate:
                    case pxfLong:
                    case pxfAutoInc: {
                        long v = 0;
                        if (PX_get_data_long(doc, p, field->px_flen, &v) > 0) sum += v;
                        break;
                    }
                    case pxfShort: {
                        short v = 0;
                        if (PX_get_data_short(doc, p, field->px_flen, &v) > 0) sum += v;
                        break;
                    }
                    // Both types are stored as eight-byte doubles. The fraction is cut off, as the
                    // sum serves just to use the value.
                    case pxfCurrency:
                    case pxfNumber: {
                        double v = 0;
                        if (PX_get_data_double(doc, p, field->px_flen, &v) > 0) sum += (long long)v;
                        break;
                    }
                    case pxfLogical: {
                        char v = 0;
                        if (PX_get_data_byte(doc, p, field->px_flen, &v) > 0) sum += v;
                        break;
                    }
                    default: break;  // a memo: its pointer only
                    }
                    p += field->px_flen;
                }
            }
            PX_close(doc);
            PX_delete(doc);
            std::fclose(fp);
        }
        // Uses the sum, so the compiler cannot drop the decoding as work without effect.
        benchmark::DoNotOptimize(sum);
    }
}

void BM_LayerReadAll(benchmark::State& state)
{
    for (auto _ : state) {
        long long sum = 0;
        for (const QString& path : g_files) {
            // The table lives for one turn of the loop, so releasing its rows is part of the
            // measured time, as closing is in the baseline.
            const zk::px::TParadoxTable table = zk::px::TParadoxTable::Read(path);
            for (int r = 0; r < table.RowCount(); ++r)
                for (int f = 0; f < table.FieldCount(); ++f) {
                    const QVariant v = table.Value(r, f);
                    // Touches the value according to its type, so that getting it out of the
                    // variant counts too. The sum is not meant to equal the baseline's: a text
                    // counts UTF-16 units here and UTF-8 bytes there, so 牛 adds 1 here and 3
                    // there. Values of other types add 1.
                    switch (v.metaType().id()) {
                    case QMetaType::QString: sum += v.toString().size(); break;
                    case QMetaType::QDate: sum += v.toDate().toJulianDay(); break;
                    case QMetaType::Int: sum += v.toInt(); break;
                    case QMetaType::Bool: sum += v.toBool(); break;
                    default: sum += 1; break;
                    }
                }
        }
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_book = dir.filePath(QStringLiteral("book"));
    QElapsedTimer made;
    made.start();
    GenerateOldBook(g_book, 10);
    // Has to follow the generation, since it looks for files that exist by then.
    for (const TBDETableDef& def : BDETableDefs()) g_files.append(zk::px::FindTableFile(g_book, def.FileName));
    std::printf("generated a ten-year book in %.1f s (%d journal lines)\n", double(made.elapsed()) / 1000.0,
                zk::px::TParadoxTable::ReadHeader(zk::px::FindTableFile(g_book, QStringLiteral("Master.DB"))).RowCount);
    // Unlike benchmarks that alternate in rounds, the two run one after the other, three
    // iterations for each.
    benchmark::RegisterBenchmark("PxlibRecordLoops", BM_PxlibRecordLoops)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LayerReadAll", BM_LayerReadAll)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("read all sixteen tables", "LayerReadAll", "PxlibRecordLoops");
    return 0;
}
