// Upgrading an old book: a generated ten-year book (100,000 journal lines)
// written in the first layout is raised to the last level (the upgrade
// alone, timed inside the login that runs it), against bare pxlib loops
// that read every record of the same sixteen tables and write each table
// once into a new file.
#include "BenchSupport.h"
#include "BDEDatMod.h"
#include "BDETableDefs.h"
#include "FolderUtils.h"
#include "OldBookWriter.h"
#include "OldDataUpgrade.h"
#include "ParadoxFolder.h"
#include "ParadoxTable.h"
#include "Prompt.h"
#include "PxInternal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

// Both benchmarks read this book and must leave it unchanged; the upgrade therefore works on a
// copy under g_scratch.
QString g_first;  // the book in the first layout
QString g_scratch;

// The generated book rewritten in the first layout; the diary, a text of
// 240 bytes there, is cut to fit.
void WriteFirstLayout(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const TBDETableDef& def : BDETableDefs()) {
        // A table is read completely into memory, turned into rows keyed by field name and written
        // again. Going by name and not by position lets the first layout have other fields or
        // another order.
        const zk::px::TParadoxTable t = zk::px::TParadoxTable::Read(zk::px::FindTableFile(from, def.FileName));
        TOldRows rows;
        for (int r = 0; r < t.RowCount(); ++r) {
            TOldRow row;
            for (int f = 0; f < t.FieldCount(); ++f) row.insert(t.Fields()[f].Name, t.Value(r, f));
            // The cut counts characters, not bytes. In code page 932 a character takes at most two
            // bytes, so 100 of them need at most 200 and stay under the limit of 240.
            if (def.FileName == QLatin1String("Memo.db")) row["MEMO"] = row.value("MEMO").toString().left(100);
            rows.append(row);
        }
        WriteOldTable(to, def.FileName, 0, rows);
    }
    // The same level 0 as the tables above, so that settings and tables describe one layout.
    QList<TIniValue> settings = StandardSettings(0);
    settings.append({QStringLiteral("DataLevel"), QStringLiteral("DataLevel"), QString()});
    WriteSettingsFile(QDir(to).filePath(QStringLiteral("ZumiVantorData.ini")), settings);
}

void BM_Upgrade(benchmark::State& state)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TBDEDatMod dm;
    dm.SetWorkInPlace(true);
    double seconds = 0;
    // LogIn runs this hook when it comes to upgrading, so the clock covers UpdateOldData and
    // leaves out the copying and the rest of the login. The lambda writes to seconds by reference,
    // which the loop then reads.
    dm.OnUpdateOldData = [&](TBDEDatMod& m) {
        QElapsedTimer timer;
        timer.start();
        UpdateOldData(m);
        seconds = double(timer.nsecsElapsed()) / 1e9;
    };
    const QString book = QDir(g_scratch).filePath(QStringLiteral("upgrade"));
    for (auto _ : state) {
        // The upgrade changes the files, so an iteration starts from a fresh copy; a second run on
        // the same folder would find a book that is already raised.
        DeleteFolder(book, true);
        CopyFolderFiles(g_first, book);
        QString dir = book;
        // Reset so that a login that did not call the hook cannot report the time of the iteration
        // before.
        seconds = 0;
        // LogIn is tried just when the folder was accepted. After SkipWithError the function has
        // to leave the loop, as no iteration time was set.
        if (!dm.SetDataBaseDir(QStringLiteral("bench"), dir, false) || !dm.LogIn()) {
            state.SkipWithError("the login failed");
            return;
        }
        // Logs out before the next round deletes the folder under the book.
        dm.LogOut();
        // Takes seconds, hence the division of the nanoseconds by 1e9 above.
        state.SetIterationTime(seconds);
    }
}

void BM_PxlibReadWrite(benchmark::State& state)
{
    const QString out = QDir(g_scratch).filePath(QStringLiteral("pxlib"));
    QDir().mkpath(out);
    for (auto _ : state) {
        for (const TBDETableDef& def : BDETableDefs()) {
            const QString path = zk::px::FindTableFile(g_first, def.FileName);
            FILE* fp = std::fopen(QFile::encodeName(path).constData(), "rb");
            pxdoc_t* in = PX_new();
            PX_open_fp(in, fp);
            const int fields = PX_get_num_fields(in);
            pxfield_t* defs = zk::px::detail::NewPxFields(fields);
            for (int f = 0; f < fields; ++f) {
                const pxfield_t* field = PX_get_field(in, f);
                // The new document gets its own copy of the name, since the two documents are
                // deleted separately and must not share a string.
                defs[f].px_fname = strdup(field->px_fname);
                // Type, length and decimals are taken over unchanged, so the new table has the
                // same record layout and the raw records fit without decoding.
                defs[f].px_ftype = field->px_ftype;
                defs[f].px_flen = field->px_flen;
                defs[f].px_fdc = field->px_fdc;
            }
            pxdoc_t* w = PX_new();
            const QByteArray target = QFile::encodeName(QDir(out).filePath(def.FileName));
            PX_create_file(w, defs, fields, target.constData(), pxfFileTypNonIndexDB);
            // Marks the new file as Japanese text in code page 932. The records are copied as
            // bytes, so no text is converted here.
            PX_set_value(w, "codepage", 932);
            std::vector<char> rec(size_t(PX_get_recordsize(in)));
            for (int r = 0; r < PX_get_num_records(in); ++r) {
                PX_get_record(in, r, rec.data());
                // Writes the record to the position it had, keeping the order of the source.
                PX_put_recordn(w, rec.data(), r);
            }
            PX_close(w);
            PX_delete(w);
            // The input document goes before the stream it reads from is closed.
            PX_close(in);
            PX_delete(in);
            std::fclose(fp);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_scratch = dir.path();
    QElapsedTimer made;
    made.start();
    const QString last = dir.filePath(QStringLiteral("last"));
    GenerateOldBook(last, 10);
    g_first = dir.filePath(QStringLiteral("first"));
    // The generator's book is just the source for this step; its folder is not used by the
    // benchmarks.
    WriteFirstLayout(last, g_first);
    std::printf("generated a ten-year book of the first layout in %.1f s\n", double(made.elapsed()) / 1000.0);
    // UseManualTime makes the report use what BM_Upgrade passes to SetIterationTime. Without it
    // the copying, login and logout would count too. The baseline is timed as a whole, its loop
    // body being pure work.
    benchmark::RegisterBenchmark("Upgrade", BM_Upgrade)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PxlibReadWrite", BM_PxlibReadWrite)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("upgrade from the first layout", "Upgrade", "PxlibReadWrite");
    return 0;
}
