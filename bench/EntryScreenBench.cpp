// The expense screen over a generated book of ten years and 100,000 lines:
// a day move (save check, the day's lines, the table cell) and a switch
// from the income screen to a stale expense screen (book settings, the
// month table anew, the day's lines), each against the statements it runs
// fetched bare, in one run; and the time from the open book to the shown
// expense screen. Prints the ratios and the times.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "DatMod.h"
#include "FrameDeru.h"
#include "FrameIri.h"
#include "FrameMonthHyou.h"
#include "HimokuTree.h"
#include "Prompt.h"
#include "Query.h"
#include "Transaction.h"
#include "YosanWarn.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kLines = 100000;
const QDate kFirst(2015, 1, 1), kLast(2024, 12, 31);

TDatMod* g_dm = nullptr;
TFrameDeru* g_deru = nullptr;
TFrameDeru* g_iri = nullptr;
int g_category = 0;
int g_day = 0;

// Ten years of direct lines, nine in ten expenses, spread evenly.
void screenBenchFill()
{
    zk::db::Connection& c = g_dm->MainConnection();
    const std::vector<int> expense = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 2"));
    const std::vector<int> income = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 1"));
    const std::vector<int> accounts = BenchCategoryCodes(c, QStringLiteral("BUNRUI > 52"));
    g_category = expense.front();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
        "PERSONCODE, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES ("
        "NEXT VALUE FOR SIWAKE, :D, :KARI, :KASI, :G, 1, 0, 0, 0, False, 0, 1, :O, False, 1, 'BENCH', "
        "CURRENT_TIMESTAMP)"));
    q.prepare();
    quint32 seed = 4711;
    auto rnd = [&seed](std::size_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % quint32(n);
    };
    const int days = int(kFirst.daysTo(kLast)) + 1;
    for (int i = 0; i < kLines; ++i) {
        int kari = 0, kasi = accounts[rnd(accounts.size())], origin = 2;
        if (rnd(10) < 9) {
            kari = expense[rnd(expense.size())];
        } else {
            kari = kasi;
            kasi = income[rnd(income.size())];
            origin = 1;
        }
        q.param(QStringLiteral("D")).setDate(kFirst.addDays(rnd(size_t(days))));
        q.param(QStringLiteral("KARI")).setInt(kari);
        q.param(QStringLiteral("KASI")).setInt(kasi);
        q.param(QStringLiteral("G")).setCurrency(zk::Currency::fromInt(100 + rnd(50000)));
        q.param(QStringLiteral("O")).setInt(origin);
        q.execute();
    }
    t.commit();
}

// The day's lines of a category, fetched bare.
void screenBenchDayLines(const QDate& day)
{
    zk::db::Query q(g_dm->MainConnection());
    q.setSql(QStringLiteral("SELECT M.*, H.NAME AS HinmeiName, S.NAME AS ShopName, P.NAME AS PersonName FROM SIWAKE M "
                            "LEFT OUTER JOIN HINMEI H ON H.CODE = M.HINMEICODE LEFT OUTER JOIN SHOP S ON S.CODE = "
                            "M.SHOPCODE LEFT OUTER JOIN PERSON P ON P.CODE = M.PERSONCODE WHERE M.RECDATE = :D AND "
                            "M.KARICODE = :C AND M.RESERVED = False AND M.DELETED = False ORDER BY M.ORIGIN, M.STYLE, "
                            "M.GYONO, M.DATANO"));
    q.param(QStringLiteral("D")).setDate(day);
    q.param(QStringLiteral("C")).setInt(g_category);
    q.open();
    int rows = 0;
    while (q.next()) {
        benchmark::DoNotOptimize(q.field(0).asInt());
        ++rows;
    }
    benchmark::DoNotOptimize(rows);
}

QDate screenBenchNextDay()
{
    g_day = (g_day + 1) % 28;
    return QDate(2024, 5, 1 + g_day);
}

void BM_DayMove(benchmark::State& state)
{
    TFrameMonthHyou& h = *g_deru->Hyou();
    TNode* node = FindNodeByCode(g_deru->Mod().SyuSiIdoHimokuTree(), g_category);
    for (auto _ : state) {
        const QDate day = screenBenchNextDay();
        const int col = h.DayCol(day), row = h.RowOfNode(node);
        if (h.HyouCheckSelect(col, row)) h.HyouSelectCell(col, row);
        g_deru->ApplicationIdle();
        benchmark::DoNotOptimize(g_deru->Mod().MeisaiClt.RecordCount());
    }
}

void BM_DayMoveBare(benchmark::State& state)
{
    for (auto _ : state) screenBenchDayLines(screenBenchNextDay());
}

void BM_SwitchToStale(benchmark::State& state)
{
    for (auto _ : state) {
        g_iri->Deactivate();
        g_deru->Reload();
        g_deru->ApplicationIdle();
        benchmark::DoNotOptimize(g_deru->Hyou()->CellData());
    }
}

void BM_SwitchToStaleBare(benchmark::State& state)
{
    for (auto _ : state) {
        zk::db::Query q(g_dm->MainConnection());
        TFrameMonthHyou::BindHyouSql(q, ssDeru, false, false, QDate(2024, 5, 1), QDate(2024, 5, 31));
        q.open();
        zk::Currency sum;
        while (q.next()) sum += q.field(2).asCurrency();
        benchmark::DoNotOptimize(sum);
        screenBenchDayLines(QDate(2024, 5, 10));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseScratchHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    screenBenchFill();
    CommonState().SetIncludeReseved(false);
    CommonState().SetMainDate(QDate(2024, 5, 10));
    CreateYosanWarns(dm);
    {
        QElapsedTimer start;
        start.start();
        std::unique_ptr<TFrameDeru> deru(MakeCommonForm<TFrameDeru>(dm, nullptr, false));
        deru->resize(1200, 700);
        deru->FirstShowInit();
        deru->show();
        deru->Reload();
        deru->ApplicationIdle();
        QCoreApplication::processEvents();
        const double startMs = double(start.nsecsElapsed()) / 1e6;
        std::unique_ptr<TFrameDeru> iri(MakeCommonForm<TFrameIri>(dm, nullptr, false));
        iri->resize(1200, 700);
        iri->FirstShowInit();
        iri->Reload();
        iri->ApplicationIdle();
        g_deru = deru.get();
        g_iri = iri.get();
        std::printf("machine: %s\n", BenchMachine().c_str());
        std::printf("%d lines over ten years; day lines of category %d\n", kLines, g_category);
        for (int round = 0; round < 5; ++round) {
            benchmark::RegisterBenchmark("DayMoveBare", BM_DayMoveBare)->Iterations(10)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("DayMove", BM_DayMove)->Iterations(10)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("SwitchToStaleBare", BM_SwitchToStaleBare)->Iterations(5)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("SwitchToStale", BM_SwitchToStale)->Iterations(5)->Unit(benchmark::kMillisecond);
        }
        benchmark::Initialize(&argc, argv);
        FastestRunReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.printRatio("expense screen day move", "DayMove", "DayMoveBare");
        reporter.printRatio("switch to a stale expense screen", "SwitchToStale", "SwitchToStaleBare");
        if (reporter.milliseconds("DayMove") >= 0)
            reporter.printFigure("expense screen day move time", reporter.milliseconds("DayMove"), "ms");
        if (reporter.milliseconds("SwitchToStale") >= 0)
            reporter.printFigure("switch to a stale expense screen time", reporter.milliseconds("SwitchToStale"), "ms");
        reporter.printFigure("open book to expense screen", startMs, "ms");
        g_deru = g_iri = nullptr;
    }
    FreeYosanWarns();
    dm.LogOut(false, true);
    return 0;
}
