// The import of 40,000 lines of delimited text (read, check, convert with a
// counter account, save) against bare INSERTs of the resulting journal
// lines in one transaction through the Firebird layer, and the same file
// through the import window as the user takes it (the mapping, "次へ"
// twice, "保存する", with its grids and progress window). Prints the ratio
// of the import to the bare INSERTs, and the window's time and how much the
// program grew while it ran.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "DatMod.h"
#include "FormImport.h"
#include "ImportCore.h"
#include "Prompt.h"
#include "Query.h"
#include "Transaction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <malloc.h>

namespace {

constexpr int kDlRows = 40000;
// An expense and an income category (an account would ask for its purpose).
const QStringList kDlCategories{QStringLiteral("食費"), QStringLiteral("賃金")};

TDatMod* g_dlDm = nullptr;
QString g_dlFile;
// The window's fastest run and largest growth.
double g_windowMs = -1;
double g_windowMb = -1;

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

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long dlStatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray k = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(k)) return line.mid(k.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts the peak of the resident size afresh from the present size, after
// the memory earlier runs freed went back to the system (else this run would
// reuse it unseen).
void dlResetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

void BM_DelimitedImportWindow(benchmark::State& state)
{
    DlNoDialogs dialogs;
    for (auto _ : state) {
        state.PauseTiming();
        dlResetPeak();
        const long before = dlStatusKb("VmRSS");
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        int written = 0;
        {
            zk::imexport::TFormImport w(*g_dlDm, nullptr, &dialogs);
            w.SetImportFileName(g_dlFile);
            if (!w.ReadAndShow()) {
                state.SkipWithError("the file was not read");
                return;
            }
            zk::imexport::TFrameFieldMatch& fr = w.FrameFieldMatch();
            fr.RGrpFieldName->button(1)->click();
            fr.CmbBoxThousand->setCurrentIndex(1);
            fr.CmbBoxCurrencyString->setCurrentIndex(1);
            fr.SetFieldValue(0, QStringLiteral("日付"));
            fr.SetFieldValue(1, QStringLiteral("費目"));
            fr.SetFieldValue(2, QStringLiteral("金額"));
            fr.SetFieldValue(3, QStringLiteral("備考"));
            w.FrameFieldMatchClrBtnOKClick();
            w.Core().SetAiteName(QStringLiteral("現金"));
            w.BtnSaveClick();  // the lines
            w.BtnSaveClick();  // saved
            written = w.Core().WrittenCount();
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        const long peak = dlStatusKb("VmHWM");
        if (written != kDlRows) {
            std::printf("window: written %d\n", written);
            state.SkipWithError("the window's import failed");
            return;
        }
        g_windowMs = g_windowMs < 0 ? ms : std::min(g_windowMs, ms);
        if (before >= 0 && peak >= 0) g_windowMb = std::max(g_windowMb, double(peak - before) / 1024.0);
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
                q.param(QStringLiteral("BIKOU"))
                    .setString(QStringLiteral("メモ%1 駅前のスーパーで週末のまとめ買い、野菜と肉と日用品").arg(i));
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
        // About 160 bytes a line, as a bank's or another program's file.
        for (int i = 0; i < kDlRows; ++i) {
            const QDate d = QDate(2024, 1, 1).addDays(i % 366);
            text += d.toString(QStringLiteral("yyyy/MM/dd")).toUtf8() + ',' + kDlCategories[i % 2].toUtf8() +
                    ",\"\\" + QLocale::c().toString(1000 + i % 5000).toUtf8() +
                    "\",\"メモ" + QByteArray::number(i) + " 駅前のスーパーで週末のまとめ買い、野菜と肉と日用品\"\n";
        }
        QFile f(g_dlFile);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(text);
    }
    std::printf("machine: %s\n", BenchMachine().c_str());
    for (int round = 0; round < 2; ++round) {
        benchmark::RegisterBenchmark("DelimitedImportRaw", BM_DelimitedImportRaw)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("DelimitedImport", BM_DelimitedImport)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("DelimitedImportWindow", BM_DelimitedImportWindow)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("delimited import of 40000 lines", "DelimitedImport", "DelimitedImportRaw");
    if (g_windowMs >= 0) std::printf("FIGURE delimited import window 40000 lines %.0f ms\n", g_windowMs);
    if (g_windowMb >= 0) std::printf("FIGURE delimited import window 40000 lines growth %.1f MB\n", g_windowMb);
    if (!prompt.asked.isEmpty()) std::printf("asked: %s\n", qPrintable(prompt.asked.join(u'|')));
    QFile load(QStringLiteral("/proc/loadavg"));
    std::printf("load average at the end: %s", load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "?\n");
    dm.LogOut(false, true);
    return 0;
}
