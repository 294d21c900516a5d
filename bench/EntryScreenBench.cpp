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

// The benchmark functions reach the module and the two screens through these pointers, which main
// sets before the run. The screens belong to the unique_ptrs in main.
TDatMod* g_dm = nullptr;
TFrameDeru* g_deru = nullptr;
// The income screen is held through the same type as the expense screen, which is how main stores
// what MakeCommonForm<TFrameIri> returns.
TFrameDeru* g_iri = nullptr;
int g_category = 0;
int g_day = 0;

// Ten years of direct lines; the day lines shown are those of the first expense category.
void screenBenchFill()
{
    zk::db::Connection& c = g_dm->MainConnection();
    // The first matching category is used throughout: its cell is selected in BM_DayMove and its
    // lines are fetched by the bare query. front() needs at least one such category in the book.
    g_category = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 2")).front();
    FillBenchLines(c, kLines);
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
        // Only the first field is converted, so the baseline is mostly the cost of running the
        // statement and fetching its rows.
        benchmark::DoNotOptimize(q.field(0).asInt());
        ++rows;
    }
    benchmark::DoNotOptimize(rows);
}

QDate screenBenchNextDay()
{
    // Goes through days 1 to 28 and starts over: the first call gives 2 May, the 28th gives 1 May.
    // Two calls in a row never give the same day, so each move really goes to another cell. Both
    // day benchmarks advance the same counter.
    g_day = (g_day + 1) % 28;
    return QDate(2024, 5, 1 + g_day);
}

void BM_DayMove(benchmark::State& state)
{
    TFrameMonthHyou& h = *g_deru->Hyou();
    // Looked up once outside the loop; only the column and row are worked out per move.
    TNode* node = FindNodeByCode(g_deru->Mod().SyuSiIdoHimokuTree(), g_category);
    for (auto _ : state) {
        const QDate day = screenBenchNextDay();
        const int col = h.DayCol(day), row = h.RowOfNode(node);
        // The check comes first and can refuse the move; the cell is selected only when it agrees.
        if (h.HyouCheckSelect(col, row)) h.HyouSelectCell(col, row);
        // No event loop runs inside the benchmark, so the screen's idle work is called by hand.
        // This puts that work inside the measured time.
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
        // The income screen is left before the expense screen is loaded again, the order of a real
        // switch. Both steps and the idle work after them are timed.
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
        // The frame's own static function sets the SQL and the parameters, so the baseline runs
        // the month table's statement for May without a second copy of its text here.
        TFrameMonthHyou::BindHyouSql(q, ssDeru, false, false, QDate(2024, 5, 1), QDate(2024, 5, 31));
        q.open();
        zk::Currency sum;
        while (q.next()) sum += q.field(2).asCurrency();
        benchmark::DoNotOptimize(sum);
        // 10 May is the main date that main sets before the screens are made.
        screenBenchDayLines(QDate(2024, 5, 10));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseScratchHome(home);
    // Must happen before QApplication is made, because that is when Qt picks its platform plugin.
    // A platform chosen by the user is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    zk::ScriptedPrompt prompt;
    // Declared before dm, so the scripted prompt stays in place until after the module is
    // destroyed.
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    // The lines are written before the stopwatch starts, so the opening time covers the screen
    // alone.
    screenBenchFill();
    CommonState().SetIncludeReseved(false);
    CommonState().SetMainDate(QDate(2024, 5, 10));
    // Made before the screens and freed after the block below has destroyed them.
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
        // Handles the events queued by show, painting among them, before the clock is read.
        // Without it the time would end before the screen has been drawn.
        QCoreApplication::processEvents();
        // Nanoseconds to milliseconds: 250,000,000 ns become 250 ms.
        const double startMs = double(start.nsecsElapsed()) / 1e6;
        // Prepared outside the opening time and never shown; it is there for BM_SwitchToStale to
        // leave.
        std::unique_ptr<TFrameDeru> iri(MakeCommonForm<TFrameIri>(dm, nullptr, false));
        iri->resize(1200, 700);
        iri->FirstShowInit();
        iri->Reload();
        iri->ApplicationIdle();
        g_deru = deru.get();
        g_iri = iri.get();
        std::printf("machine: %s\n", BenchMachine().c_str());
        std::printf("%d lines over ten years; day lines of category %d\n", kLines, g_category);
        // Bare and full versions take turns over five rounds, so changes in the machine's speed
        // reach both.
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
        // The reporter's time is below zero when there is no result, so the figure is printed only
        // from zero up.
        if (reporter.milliseconds("DayMove") >= 0)
            reporter.printFigure("expense screen day move time", reporter.milliseconds("DayMove"), "ms");
        if (reporter.milliseconds("SwitchToStale") >= 0)
            reporter.printFigure("switch to a stale expense screen time", reporter.milliseconds("SwitchToStale"), "ms");
        reporter.printFigure("open book to expense screen", startMs, "ms");
        // The screens are destroyed at the end of this block, so the pointers are cleared first.
        g_deru = g_iri = nullptr;
    }
    FreeYosanWarns();
    dm.LogOut(false, true);
    return 0;
}
