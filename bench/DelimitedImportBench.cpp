// The import of 100,000 rows of delimited text (read, check, convert with a
// counter account, save) against bare INSERTs of the resulting journal
// lines in one transaction through the Firebird layer. Prints the ratio.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "DatMod.h"
#include "ImportCore.h"
#include "Prompt.h"
#include "Query.h"
#include "Transaction.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kDlRows = 100000;
// An expense and an income category (an account would ask for its purpose).
const QStringList kDlCategories{QStringLiteral("食費"), QStringLiteral("賃金")};

TDatMod* g_dlDm = nullptr;
QString g_dlFile;

class DlNoDialogs : public zk::imexport::IImportDialogs {
public:
    std::optional<zk::imexport::THimokuAnswer> SelectHimoku(zk::imexport::TCodeConvert&,
                                                            const zk::imexport::THimokuQuestion&) override
    {
        return std::nullopt;
    }
    std::optional<int> SelectZei(const QString&) override { return std::nullopt; }
};

void dlRemoveImported()
{
    zk::db::Connection& c = g_dlDm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    {
        zk::db::Query q(c, &t);
        q.setSql(QStringLiteral("DELETE FROM SIWAKE"));
        q.execute();
    }
    t.commit();
    zk::db::Query count(c);
    count.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
    count.open();  // also sweeps the deleted rows before the next timing
    count.next();
}

void BM_DelimitedImport(benchmark::State& state)
{
    DlNoDialogs dialogs;
    for (auto _ : state) {
        zk::imexport::TImportCore core(*g_dlDm, &dialogs);
        core.SetImportFileName(g_dlFile);
        core.ReadFile();
        core.SetupDelimitedImport();
        zk::imexport::TDelimitedOptions& o = core.DelimitedOptions();
        o.fieldNameLine = true;
        o.thousandSep = u',';
        o.currencyStr = QStringLiteral("\\");
        o.columns = {{"RECDATE", 0}, {"HimokuCode", 1}, {"KINGAKU", 2}, {"BIKOU", 3}};
        o.needFieldCount = 4;
        core.SetAiteName(QStringLiteral("現金"));
        if (!core.ReadDelimitedRows() || !core.ConvertImportRows() || !core.SaveImport() ||
            core.WrittenCount() != kDlRows) {
            std::printf("import: written %d, %s\n", core.WrittenCount(),
                        core.ImportErrorInfo().isEmpty() ? "" : qPrintable(core.ImportErrorInfo().first().text));
            state.SkipWithError("the import failed");
            return;
        }
        state.PauseTiming();
        dlRemoveImported();
        state.ResumeTiming();
    }
}

// The same lines as the import writes them, bound and inserted directly.
void BM_DelimitedImportRaw(benchmark::State& state)
{
    for (auto _ : state) {
        zk::db::Connection& c = g_dlDm->MainConnection();
        zk::db::Transaction t(c);
        t.start();
        {
            zk::db::Query q(c, &t);
            q.setSql(QStringLiteral(
                "INSERT INTO SIWAKE (RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, HINMEICODE, "
                "SHOPCODE, PERSONCODE, BIKOU, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, FIXED, DELETED, IDENTKEY, "
                "UPDATEUSER, UPDATETIME) VALUES (:RECDATE, 1, :KARI, :KASI, :KINGAKU, 1, :ZEI, 0, 0, 0, :BIKOU, "
                "FALSE, 0, 201, 1, :ORIGIN, FALSE, FALSE, :KEY, 'u', CURRENT_TIMESTAMP)"));
            for (int i = 0; i < kDlRows; ++i) {
                const int k = i % 2;
                q.param(QStringLiteral("RECDATE")).setDate(QDate(2024, 1, 1).addDays(i % 366));
                q.param(QStringLiteral("KARI")).setInt(k == 0 ? 101 : 100);
                q.param(QStringLiteral("KASI")).setInt(k == 0 ? 100 : 118);
                q.param(QStringLiteral("KINGAKU")).setCurrency(zk::Currency::fromInt(1000 + i % 5000));
                q.param(QStringLiteral("ZEI")).setInt(k == 0 ? 1 : 0);
                q.param(QStringLiteral("BIKOU")).setString(QStringLiteral("メモ%1").arg(i));
                q.param(QStringLiteral("ORIGIN")).setInt(k == 0 ? 2 : 1);
                q.param(QStringLiteral("KEY")).setInt(i);
                q.execute();
            }
        }
        t.commit();
        state.PauseTiming();
        dlRemoveImported();
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseScratchHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zk::ScriptedPrompt prompt;  // a question during the import would fail it, not wait
    zk::PromptScope promptScope(prompt);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    g_dlFile = home.filePath(QStringLiteral("rows.csv"));
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dlDm = &dm;
    dlRemoveImported();
    {
        QByteArray text("\xEF\xBB\xBF日付,費目,金額,メモ\n");
        for (int i = 0; i < kDlRows; ++i) {
            const QDate d = QDate(2024, 1, 1).addDays(i % 366);
            text += d.toString(QStringLiteral("yyyy/MM/dd")).toUtf8() + ',' + kDlCategories[i % 2].toUtf8() +
                    ",\"\\" + QLocale::c().toString(1000 + i % 5000).toUtf8() + "\",メモ" + QByteArray::number(i) +
                    '\n';
        }
        QFile f(g_dlFile);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(text);
    }
    std::printf("machine: %s\n", BenchMachine().c_str());
    for (int round = 0; round < 2; ++round) {
        benchmark::RegisterBenchmark("DelimitedImportRaw", BM_DelimitedImportRaw)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("DelimitedImport", BM_DelimitedImport)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("delimited import of 100000 rows", "DelimitedImport", "DelimitedImportRaw");
    if (!prompt.asked.isEmpty()) std::printf("asked: %s\n", qPrintable(prompt.asked.join(u'|')));
    QFile load(QStringLiteral("/proc/loadavg"));
    std::printf("load average at the end: %s", load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "?\n");
    dm.LogOut(false, true);
    return 0;
}
