// The own-format export and import of a book of 100,000 journal lines,
// against the bare statements they come down to, in one run:
//   - TImExportCore::Export, against the same join SELECT fetched through
//     the Firebird layer and its lines written with a plain file write;
//   - TImportCore reading, matching and saving that file, against bare
//     INSERTs of the same rows in one transaction.
// Prints both ratios.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "ImExport.h"
#include "ImportCore.h"
#include "Prompt.h"
#include "Query.h"
#include "Transaction.h"

#include <QApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// All four benchmarks work on one open book, reached through g_dm, and depend on its line numbers:
// 1 to 100,000 are the generated lines, and whatever lies above came from an import.
// removeImported cuts back to that limit after each successful import, which gives the next one
// the same book to start from. main therefore has to fill the book, move its number generator past
// the generated lines and write the export file before anything is timed.
constexpr int kLines = 100000;
// These names serve twice, as the column list and, with a colon in front, as the parameters, so a
// column added here also needs a value in insertLines. The space that ends the first literal keeps
// PERSONCODE and BIKOU apart when the joined text is split.
const QStringList kColumns = QStringLiteral(
    "DATANO RECDATE GYONO KARICODE KASICODE KINGAKU QUANTITY ZEIATUKAI ZEIRITU HINMEICODE SHOPCODE PERSONCODE "
    "BIKOU RESERVED RECEIPTNO RECKIND STYLE ORIGIN PAYKIND FIXED DELETED IDENTKEY UPDATEUSER UPDATETIME")
                                 .split(u' ');

TDatMod* g_dm = nullptr;
zk::ScriptedPrompt* g_prompt = nullptr;
// Kept apart because g_exportFile is also what BM_Import reads; the raw export must not write over
// it.
QString g_exportFile, g_rawFile;

// Never asked: every name of the file is in the book.
class NoDialogs : public zk::imexport::IImportDialogs {
public:
    std::optional<zk::imexport::THimokuAnswer> SelectHimoku(zk::imexport::TCodeConvert&,
                                                            const zk::imexport::THimokuQuestion&) override
    {
        return std::nullopt;
    }
    std::optional<int> SelectZei(const QString&) override { return std::nullopt; }
};

// Journal lines firstNo.. firstNo+kLines-1, spread over 2024, with the sample
// categories, items, shops and persons of a new book.
void insertLines(int firstNo)
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    {
        // The inner block ends the query before its transaction is committed.
        zk::db::Query q(c, &t);
        QStringList params;
        for (const QString& col : kColumns) params << u':' + col;
        q.setSql(QStringLiteral("INSERT INTO SIWAKE (%1) VALUES (%2)").arg(kColumns.join(u','), params.join(u',')));
        const QDateTime stamp(QDate(2024, 4, 1), QTime(10, 0));
        for (int i = 0; i < kLines; ++i) {
            q.param(QStringLiteral("DATANO")).setInt(firstNo + i);
            // 2024 is a leap year: i = 0 gives 1 January, i = 365 gives 31 December, and i = 366
            // starts again at 1 January.
            q.param(QStringLiteral("RECDATE")).setDate(QDate(2024, 1, 1).addDays(i % 366));
            q.param(QStringLiteral("GYONO")).setInt(0);
            // Debit codes run from 101 to 110, always against credit code 100.
            q.param(QStringLiteral("KARICODE")).setInt(101 + i % 10);
            q.param(QStringLiteral("KASICODE")).setInt(100);
            q.param(QStringLiteral("KINGAKU")).setCurrency(zk::Currency::fromInt(100 + i % 5000));
            q.param(QStringLiteral("QUANTITY")).setDouble(1.0);
            q.param(QStringLiteral("ZEIATUKAI")).setInt(0);
            q.param(QStringLiteral("ZEIRITU")).setNull();
            // Items, shops and persons are set on every third, fourth and fifth line, 0 standing
            // for none, so the export's joins meet both hits and misses. Line i = 12 has an item
            // and a shop but no person.
            q.param(QStringLiteral("HINMEICODE")).setInt(i % 3 == 0 ? 101 : 0);
            q.param(QStringLiteral("SHOPCODE")).setInt(i % 4 == 0 ? 101 : 0);
            q.param(QStringLiteral("PERSONCODE")).setInt(i % 5 == 0 ? 101 : 0);
            // Every seventh line carries a note with its own number, such as メモ14 for i = 14; the
            // others pass a null string.
            q.param(QStringLiteral("BIKOU")).setString(i % 7 == 0 ? QStringLiteral("メモ%1").arg(i) : QString());
            q.param(QStringLiteral("RESERVED")).setBool(false);
            q.param(QStringLiteral("RECEIPTNO")).setInt(0);
            q.param(QStringLiteral("RECKIND")).setInt(1);
            q.param(QStringLiteral("STYLE")).setInt(1);
            q.param(QStringLiteral("ORIGIN")).setInt(1);
            q.param(QStringLiteral("PAYKIND")).setInt(0);
            q.param(QStringLiteral("FIXED")).setBool(false);
            q.param(QStringLiteral("DELETED")).setBool(false);
            q.param(QStringLiteral("IDENTKEY")).setInt(7);
            q.param(QStringLiteral("UPDATEUSER")).setString(QStringLiteral("u"));
            q.param(QStringLiteral("UPDATETIME")).setDateTime(stamp);
            q.execute();
        }
    }
    t.commit();
}

// Back to the generated book between imports.
void removeImported()
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    {
        zk::db::Query q(c, &t);
        q.setSql(QStringLiteral("DELETE FROM SIWAKE WHERE DATANO > :N"));
        q.param(QStringLiteral("N")).setInt(kLines);
        q.execute();
        // insertLines writes no header rows, so these need no limit at kLines.
        q.setSql(QStringLiteral("DELETE FROM SIWAKE_HEADER WHERE DATANO > 0"));
        q.execute();
    }
    t.commit();
    // Firebird keeps deleted row versions until a later reader passes over them. The count visits
    // the whole table, and it must follow the commit, since versions of an unfinished delete
    // cannot be swept.
    zk::db::Query count(c);
    count.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
    count.open();  // also sweeps the deleted rows before the next timing
    count.next();
}

void BM_Export(benchmark::State& state)
{
    for (auto _ : state) {
        zk::imexport::TImExportCore core(*g_dm);
        // Export returns the number of lines it wrote; anything but the full book makes the time
        // worthless.
        if (core.Export(g_exportFile, zk::imexport::TExportOptions{}) != kLines) state.SkipWithError("short export");
    }
}

void BM_ExportRaw(benchmark::State& state)
{
    zk::db::Connection& c = g_dm->MainConnection();
    const QString sql = zk::imexport::TImExportCore::ZumiSql();
    for (auto _ : state) {
        zk::db::Transaction t(c);
        t.start();
        QFile out(g_rawFile);
        if (!out.open(QIODevice::WriteOnly)) state.SkipWithError("no file");
        out.write("ZumiExportStlye_4\r\n");
        zk::db::Query q(c, &t);
        q.setSql(sql);
        q.open();
        QString line;
        while (q.next()) {
            line.clear();
            for (int i = 0; i < q.fieldCount(); ++i) {
                if (i) line += u',';
                // Each value goes out in its plain text form, without quoting or own formatting.
                // That is the least work an export could do, and no benchmark reads the file back.
                line += q.field(i).asVariant().toString();
            }
            line += QStringLiteral("\r\n");
            out.write(line.toUtf8());
        }
        q.close();
        // Nothing was changed, so a rollback is enough to end the read; the cursor is closed
        // before it.
        t.rollback();
    }
}

void BM_Import(benchmark::State& state)
{
    NoDialogs dialogs;
    for (auto _ : state) {
        zk::imexport::TImportCore core(*g_dm, &dialogs);
        core.SetImportFileName(g_exportFile);
        const bool read = core.ReadFile() && !core.FatelError();
        // The order matters: SaveImport runs only after a clean read, and WrittenCount is compared
        // only after a successful save.
        if (!read || !core.SaveImport() || core.WrittenCount() != kLines) {
            const QString why = core.ImportErrorInfo().isEmpty() ? QString() : core.ImportErrorInfo().first().text;
            std::printf("import: read %d, written %d, %s; asked %s\n", int(read), core.WrittenCount(), qPrintable(why),
                        qPrintable(g_prompt->asked.join(u'|')));
            state.SkipWithError("the import failed");
            // SkipWithError only marks the run as failed; leaving the loop is up to the code.
            break;
        }
        state.PauseTiming();
        removeImported();
        state.ResumeTiming();
    }
}

void BM_ImportRaw(benchmark::State& state)
{
    for (auto _ : state) {
        // Numbers 100,001 to 200,000, exactly the range that removeImported deletes again.
        insertLines(kLines + 1);
        state.PauseTiming();
        removeImported();
        state.ResumeTiming();
    }
}


}  // namespace

int main(int argc, char** argv)
{
    // The program's settings go to a folder of this run only.
    QTemporaryDir home;
    // Done before QApplication exists, so that nothing reads the user's own settings first.
    UseScratchHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zk::ScriptedPrompt prompt;  // a question during the import would fail it, not wait
    zk::PromptScope promptScope(prompt);
    g_prompt = &prompt;
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    g_exportFile = home.filePath(QStringLiteral("bench.zxp"));
    g_rawFile = home.filePath(QStringLiteral("raw.zxp"));
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    insertLines(1);
    {
        // The numbers the book hands out next follow the generated lines.
        zk::db::Query gen(dm.MainConnection());
        // The next number handed out is then 100,001. Without this, imported lines could collide
        // with the generated ones, and removeImported could not tell them apart.
        gen.setSql(QStringLiteral("SET GENERATOR SIWAKE TO %1").arg(kLines));
        gen.execute();
    }
    {
        // The file the imports read, whichever benchmarks run.
        zk::imexport::TImExportCore core(dm);
        if (core.Export(g_exportFile, zk::imexport::TExportOptions{}) != kLines) return 1;
    }
    std::printf("machine: %s\n", BenchMachine().c_str());

    // The bare statement and the program's way take turns, so a slow spell of the machine is less
    // likely to hit just one side of the ratio.
    for (int round = 0; round < 2; ++round) {
        benchmark::RegisterBenchmark("ExportRaw", BM_ExportRaw)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Export", BM_Export)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    for (int round = 0; round < 2; ++round) {
        benchmark::RegisterBenchmark("ImportRaw", BM_ImportRaw)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Import", BM_Import)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("own-format export of 100000 lines", "Export", "ExportRaw");
    reporter.printRatio("own-format import of 100000 lines", "Import", "ImportRaw");
    if (!g_prompt->asked.isEmpty()) std::printf("asked: %s\n", qPrintable(g_prompt->asked.join(u'|')));
    QFile load(QStringLiteral("/proc/loadavg"));
    // The text of loadavg ends with its own line break, as does the fallback, so the format has
    // none. The array from readAll lives until printf returns, which keeps its pointer valid.
    std::printf("load average at the end: %s", load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "?\n");
    dm.LogOut(false, true);
    return 0;
}
