// The yearly table and the account summary's detail balances over a
// generated book of 100,000 journal lines on the new book's categories, in
// one run:
//   - the yearly table's recalculation with the filling of its five grids
//     against the bare grouped SELECT that gives the same monthly sums:
//     this year's in the usual mode, this year's and last year's in the
//     comparison mode (前年度);
//   - SyukeiSyousaiExec against its own grouped SELECT fetched bare.
#include "AppRegistry.h"
#include "BenchBook.h"
#include "BenchSupport.h"
#include "BookList.h"
#include "ClientDataSet.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "ExpandCurrencyGrid.h"
#include "FrameNenSyusi.h"
#include "KouzaSyukeiData.h"
#include "Prompt.h"
#include "Provider.h"
#include "Query.h"
#include "YearlySums.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

// Measures what the application's layers cost above plain SQL on the same rows. main writes a
// scratch book, opens it through TDatMod, builds the frame and compares its figures with the
// grouped sums before any timing starts. The benchmark functions reach the book through the three
// globals below, which main has to set first. The SQL benchmarks open connections of their own,
// while the others work through the open TDatMod.
constexpr int kLines = 100000;
constexpr int kYear = 2024;

// Both pointers refer to locals of main and own nothing, so they are valid only from their
// assignment there until main returns.
TDatMod* g_dm = nullptr;
TFrameNenSyusi* g_frame = nullptr;
QString g_file;

zk::db::ConnectionParams params()
{
    zk::db::ConnectionParams p;
    p.database = g_file;
    return p;
}

// Lines over the shown year and the year before: nine in ten expenses paid
// from an account, the rest income into one; a few scheduled and deleted.
int fillJournal()
{
    zk::db::Connection c(params());
    c.open();
    const std::vector<int> expense = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 2"));
    const std::vector<int> income = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 1"));
    const std::vector<int> accounts = BenchCategoryCodes(c, QStringLiteral("BUNRUI > 52"));
    // One transaction holds all the inserts; connections opened later see the lines only after the
    // commit at the end.
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
        "PERSONCODE, RESERVED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (NEXT VALUE FOR SIWAKE, :D, "
        ":KARI, :KASI, :G, 1, 0, 0, 0, :R, :DEL, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    q.prepare();
    zk::db::Param& d = q.param(QStringLiteral("D"));
    zk::db::Param& kari = q.param(QStringLiteral("KARI"));
    zk::db::Param& kasi = q.param(QStringLiteral("KASI"));
    zk::db::Param& g = q.param(QStringLiteral("G"));
    zk::db::Param& r = q.param(QStringLiteral("R"));
    zk::db::Param& del = q.param(QStringLiteral("DEL"));
    // The two years have 365 + 366 = 731 days, so offsets 0 to 730 end on 2024-12-31.
    const QDate first(kYear - 1, 1, 1);
    // The fixed seed gives the same draws on every run; adding or moving a draw changes all lines
    // after it.
    quint32 seed = 12345;
    auto rnd = [&seed](std::size_t n) {
        // The product wraps at 32 bits, and the shift drops the low bits, which repeat soonest in
        // such a generator. The first step turns 12345 into 87628868, shifted 342300, and modulo
        // 731 that is 192, so the first date is 2023-07-12. n must not be zero.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % quint32(n);
    };
    for (int i = 0; i < kLines; ++i) {
        d.setDate(first.addDays(rnd(731)));
        const int account = accounts[rnd(accounts.size())];
        // Draws 0 to 8 put the category in KARICODE and the account in KASICODE; a 9 puts the
        // account in KARICODE and an income category in KASICODE.
        if (rnd(10) < 9) {
            kari.setInt(expense[rnd(expense.size())]);
            kasi.setInt(account);
        } else {
            kari.setInt(account);
            kasi.setInt(income[rnd(income.size())]);
        }
        g.setCurrency(zk::Currency::fromInt(100 + rnd(50000)));
        r.setBool(rnd(50) == 0);
        del.setBool(rnd(100) == 0);
        q.execute();
    }
    t.commit();
    return int(expense.size() + income.size() + accounts.size());
}


void BM_YearlyTable(benchmark::State& state)
{
    for (auto _ : state) {
        g_frame->SyukeiExec(kYear);
        benchmark::DoNotOptimize(g_frame->DeruHyou()->GetData(1, 0));
    }
}

// The connection opens before the loop, so that its cost stays out of the timing.
void BM_YearlyGrouped(benchmark::State& state)
{
    zk::db::Connection c(params());
    c.open();
    for (auto _ : state) benchmark::DoNotOptimize(groupedSelect(c, kYear, kYear).size());
}

// The comparison mode shows last year's amounts too: two years summed.
void BM_YearlyTableLastYear(benchmark::State& state)
{
    TNenSyukeiData& n = g_dm->NenSyukeiData();
    n.SetDispMode(dmZennen);
    for (auto _ : state) {
        g_frame->SyukeiExec(kYear);
        benchmark::DoNotOptimize(g_frame->DeruHyou()->GetData(1, 0));
    }
    // The mode lives in the shared TDatMod. Left as it is, the next round's YearlyTable would run
    // in the comparison mode.
    n.SetDispMode(dmTounen);
}

void BM_YearlyGroupedTwoYears(benchmark::State& state)
{
    zk::db::Connection c(params());
    c.open();
    for (auto _ : state) benchmark::DoNotOptimize(groupedSelect(c, kYear - 1, kYear).size());
}

// The fields, the account list and the balances at 30 June are prepared once, in front of the
// loop, so that only SyukeiSyousaiExec and the check of its result are timed.
void BM_Syousai(benchmark::State& state)
{
    zk::ds::TDataSetProvider prv(g_dm->MainConnection(), &g_dm->MainTransaction());
    zk::ds::TClientDataSet list;
    list.SetProvider(&prv);
    TKouzaSyukeiData::DefineMeisaiFields(list);
    TKouzaSyukeiData engine(*g_dm, prv, list, [] { return TJyouken{}; });
    engine.SetHyouMode(hmKouzaSyousai);
    engine.SetCurrentNendo(kYear);
    engine.SetCurrentGetudo(6);
    engine.MakeKouzaList();
    engine.CalcKouzaSimbi(QDate(kYear, 6, 30));
    for (auto _ : state) {
        engine.SyukeiSyousaiExec(QDate(kYear, 6, 15), QDate(kYear, 6, 30));
        benchmark::DoNotOptimize(engine.SyukeiOK());
    }
}

// With no date limit the statement groups both years by day and code pair. Adding up the amounts
// makes sure that every row is fetched and converted.
void BM_SyousaiGrouped(benchmark::State& state)
{
    zk::db::Connection c(params());
    c.open();
    for (auto _ : state) {
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT M.RECDATE,M.KARICODE,M.KASICODE,SUM(M.KINGAKU) AS KINGAKU FROM SIWAKE M "
                                "WHERE M.DELETED = False AND M.RESERVED = False "
                                "GROUP BY M.RECDATE,M.KARICODE,M.KASICODE"));
        q.open();
        zk::Currency sum;
        while (q.next()) sum += q.field(3).asCurrency();
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

// Returns 1 when the book cannot be created and 2 when it cannot be opened; differing sums are
// printed but do not change the exit code.
int main(int argc, char** argv)
{
    // Declared first and so destroyed last: the directory with the book file goes only after the
    // frame and dm.
    QTemporaryDir home;
    // Nothing of the developer's own: settings and book list in a scratch home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    // Qt picks its platform when QApplication is built, so this has to come before it; a platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_file = home.filePath(QStringLiteral("bench.fdb"));
    if (!CreateNewKakeiboDB(g_file, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {})) return 1;
    const int categories = fillJournal();
    AppBookList().Write(QStringLiteral("bench"), MakeConnectionString(false, {}, {}, {}, {}, g_file, false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) return 2;
    g_dm = &dm;
    CommonState().SetMainSimeTuki(12);
    CommonState().SetMainNendoShift(0);
    CommonState().SetKouzaUse(true);
    dm.NenSyukeiData().SetCurrentYear(kYear);
    TFrameNenSyusi frame(dm, nullptr, false);
    frame.CreateForm();
    frame.FirstShowInit();
    frame.resize(1200, 800);
    frame.Reload();
    g_frame = &frame;

    // The table's figures are those of the grouped sums.
    zk::db::Connection c(params());
    c.open();
    // One map over both years serves both checks. A key's second part such as 202406 splits into
    // year 2024 and index 6, compared with Gaku[6]; codes without a stDeru record are passed over.
    const MonthSums base = groupedSelect(c, kYear - 1, kYear);
    bool same = true;
    for (const auto& [key, v] : base)
        if (const TNenSyukeiRec* r = dm.NenSyukeiData().GetDataByCode(stDeru, key.first);
            r && key.second / 100 == kYear && r->Gaku[std::size_t(key.second % 100)] != v)
            same = false;
    // And last year's, in the comparison mode.
    dm.NenSyukeiData().SetDispMode(dmZennen);
    frame.SyukeiExec(kYear);
    dm.NenSyukeiData().SetDispMode(dmTounen);
    for (const auto& [key, v] : base)
        if (const TNenSyukeiRec* r = dm.NenSyukeiData().GetDataByCode(stDeru, key.first);
            r && key.second / 100 == kYear - 1 && r->GakuB[std::size_t(key.second % 100)] != v)
            same = false;
    std::printf("%d lines, %d categories; same monthly sums: %s\n", kLines, categories, same ? "yes" : "NO");

    // Every round registers the same six names again, so that full and bare runs alternate and a
    // slow spell of the machine is less likely to hit one side alone. Five rounds of 3 iterations
    // give 15 passes per name.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("YearlyGrouped", BM_YearlyGrouped)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("YearlyTable", BM_YearlyTable)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("YearlyGroupedTwoYears", BM_YearlyGroupedTwoYears)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("YearlyTableLastYear", BM_YearlyTableLastYear)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SyousaiGrouped", BM_SyousaiGrouped)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Syousai", BM_Syousai)->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Goals (bench/goals.tsv): the table within 1.3 of its grouped SELECT in
    // both modes, and under 200 ms in the usual one.
    reporter.printRatio("yearly-table", "YearlyTable", "YearlyGrouped");
    reporter.printRatio("yearly-table-last-year", "YearlyTableLastYear", "YearlyGroupedTwoYears");
    reporter.printRatio("account-detail-balances", "Syousai", "SyousaiGrouped");
    // A benchmark filter on the command line can leave YearlyTable out, so its time is looked up
    // before it is printed.
    if (const auto it = reporter.seconds.find("YearlyTable"); it != reporter.seconds.end())
        std::printf("FIGURE yearly-table-time %.1f ms\n", it->second);  // the benchmarks count in ms
    g_frame = nullptr;
    return 0;
}
