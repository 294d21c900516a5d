// The expense chart of one fiscal year over a generated book of 100,000
// journal lines over 60 categories (44 expense, 16 income), in one run: the chart engine's
// drawing (a new category tree, the recalculation of the yearly totals and
// one bar set per category) against the bare grouped SELECT that gives the
// same monthly sums.
#include "AppRegistry.h"
#include "BenchBook.h"
#include "BenchSupport.h"
#include "BookList.h"
#include "ChartEngine.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "Prompt.h"
#include "Query.h"
#include "YearlySums.h"

#include <QApplication>
#include <QStringList>
#include <QBarSet>
#include <QChart>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kChartLines = 100000;
constexpr int kChartYear = 2024;

TChartEngine* g_engine = nullptr;
QString g_chartFile;

// For connections that go straight to the book file, beside the one dm holds; g_chartFile must be
// set first.
zk::db::ConnectionParams chartParams()
{
    zk::db::ConnectionParams p;
    p.database = g_chartFile;
    return p;
}

// New categories copied from a sample one of the side (every column but
// code, name and position), until the book has 44 expense and 16 income
// categories.
void addChartCategories(zk::db::Connection& c)
{
    // The column names come from Firebird's own system table, so the copy follows the table's
    // layout without a list to maintain here. TRIM removes the padding of the fixed-width system
    // names.
    QStringList cols;
    {
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'HIMOKU'"
                                " ORDER BY RDB$FIELD_POSITION"));
        q.open();
        while (q.next()) cols << q.field(0).asString();
    }
    // Starts as the same list, so a column selects itself from the sample row, and only three
    // places become parameters. The statement then reads INSERT INTO HIMOKU (CODE, ...) SELECT :C,
    // ... and keeps both lists in step.
    QStringList values = cols;
    for (QString& v : values) {
        if (v == u"CODE") v = QStringLiteral(":C");
        else if (v == u"NAME") v = QStringLiteral(":N");
        else if (v == u"POS") v = QStringLiteral(":P");
    }
    const std::vector<int> expense = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 2"));
    const std::vector<int> income = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 1"));
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("INSERT INTO HIMOKU (%1) SELECT %2 FROM HIMOKU WHERE CODE = :FROM")
                 .arg(cols.join(u','), values.join(u',')));
    // The code runs on across both calls of `add`, so the two sides never share one. With 30
    // expense categories present, 14 are added as 200 to 213 and income goes on from 214. Codes
    // from 200 up must be free in the new book.
    int code = 200;
    const auto add = [&](int from, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++code) {
            q.param(QStringLiteral("C")).setInt(code);
            q.param(QStringLiteral("N")).setString(QStringLiteral("費目%1").arg(code));
            q.param(QStringLiteral("P")).setInt(code);
            q.param(QStringLiteral("FROM")).setInt(from);
            q.execute();
        }
    };
    // The size test also guards the unsigned subtraction, which would wrap round if the book
    // already had more than 44. An empty side has no sample row to copy and stays empty.
    if (expense.size() < 44 && !expense.empty()) add(expense.front(), 44 - expense.size());
    if (income.size() < 16 && !income.empty()) add(income.front(), 16 - income.size());
    t.commit();
}

// Lines over the drawn year and the year before: nine in ten expenses paid
// from an account, the rest income into one; a few scheduled and deleted.
int fillChartJournal()
{
    zk::db::Connection c(chartParams());
    c.open();
    // Must come before the code lists are read, or the journal would use only the categories the
    // new book started with.
    addChartCategories(c);
    const std::vector<int> expense = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 2"));
    const std::vector<int> income = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 1"));
    const std::vector<int> accounts = BenchCategoryCodes(c, QStringLiteral("BUNRUI > 52"));
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
        "PERSONCODE, RESERVED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (NEXT VALUE FOR SIWAKE, :D, "
        ":KARI, :KASI, :G, 1, 0, 0, 0, :R, :DEL, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    q.prepare();
    // The parameters are looked up by name once and then set through these references, which
    // spares six lookups on each of the 100,000 rows. They belong to q and must not outlive it.
    zk::db::Param& d = q.param(QStringLiteral("D"));
    zk::db::Param& kari = q.param(QStringLiteral("KARI"));
    zk::db::Param& kasi = q.param(QStringLiteral("KASI"));
    zk::db::Param& g = q.param(QStringLiteral("G"));
    zk::db::Param& r = q.param(QStringLiteral("R"));
    zk::db::Param& del = q.param(QStringLiteral("DEL"));
    const QDate first(kChartYear - 1, 1, 1);
    // The fixed seed gives the same sequence of draws on every run. Adding, dropping or reordering
    // a rnd call changes all the lines after it.
    quint32 seed = 4711;
    auto rnd = [&seed](std::size_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low eight bits are dropped because they repeat after short periods in a generator of
        // this kind. The result lies in 0 to n - 1, and n must not be zero.
        return (seed >> 8) % quint32(n);
    };
    for (int i = 0; i < kChartLines; ++i) {
        // 365 days of 2023 and 366 of the leap year 2024 make 731, so the offsets 0 to 730 end on
        // 31 December 2024. Another kChartYear needs this number checked.
        d.setDate(first.addDays(rnd(731)));
        const int account = accounts[rnd(accounts.size())];
        if (rnd(10) < 9) {
            kari.setInt(expense[rnd(expense.size())]);
            kasi.setInt(account);
        } else {
            kari.setInt(account);
            kasi.setInt(income[rnd(income.size())]);
        }
        g.setCurrency(zk::Currency::fromInt(100 + rnd(50000)));
        // About 2,000 of the lines are marked reserved and about 1,000 deleted. The two draws are
        // independent, so a line can be both.
        r.setBool(rnd(50) == 0);
        del.setBool(rnd(100) == 0);
        q.execute();
    }
    t.commit();
    return int(expense.size() + income.size());
}

// Each iteration redraws on the one engine made in main, which has already drawn once, so the cost
// of a first drawing is not in the figures.
void BM_ExpenseChart(benchmark::State& state)
{
    for (auto _ : state) {
        g_engine->SetTreeAndChart(false);
        benchmark::DoNotOptimize(g_engine->BarSets().size());
    }
}

void BM_ChartGrouped(benchmark::State& state)
{
    // Opened before the loop, so the baseline times the query and the building of its result but
    // not the connecting.
    zk::db::Connection c(chartParams());
    c.open();
    for (auto _ : state) benchmark::DoNotOptimize(groupedSelect(c, kChartYear - 1, kChartYear).size());
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Nothing of the developer's own: settings and book list in a scratch home.
    qputenv("HOME", home.path().toUtf8());
    // Set before QApplication and before AppBookList is used, so that the book registered below
    // lands in the scratch folder.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_chartFile = home.filePath(QStringLiteral("bench.fdb"));
    if (!CreateNewKakeiboDB(g_chartFile, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {})) return 1;
    // The lines are committed on a connection that ends with the function, before dm opens the
    // book.
    const int categories = fillChartJournal();
    AppBookList().Write(QStringLiteral("bench"), MakeConnectionString(false, {}, {}, {}, {}, g_chartFile, false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) return 2;
    // These settings decide what the chart covers. The check below relies on them: it takes
    // element 0 of a series to be January of kChartYear.
    CommonState().SetMainSimeTuki(12);
    CommonState().SetMainNendoShift(0);
    CommonState().SetMainNendo(kChartYear);
    CommonState().SetMainGetudo(1);
    CommonState().SetIncludeReseved(false);
    // A reference to the data object owned by dm. The modes are set before the engine is built on
    // it, so the first drawing already uses them.
    TNenSyukeiData& n = dm.NenSyukeiData();
    n.SetMonthMode(true);
    n.SetHasseiMode(true);
    n.SetGetudoMode(true);
    n.SetNaiyouMode(nmGaku);
    n.SetDispKind(dkDeru);
    n.SetDispValue(dvGaku);
    QChart chart;
    TChartEngine engine(nullptr, &chart, n);
    g_engine = &engine;
    // Draws once outside the timing; the check below reads the bars of this drawing.
    engine.SetTreeAndChart(false);

    // The drawn bars are the grouped sums: each expense category's January.
    zk::db::Connection c(chartParams());
    c.open();
    const MonthSums base = groupedSelect(c, kChartYear - 1, kChartYear);
    // Starts as false when no bars were drawn, so an empty chart cannot pass as equal.
    bool same = !engine.BarSets().empty();
    for (const QBarSet* set : engine.BarSets()) {
        const TSeriesDataList* data = engine.SeriesData(set);
        if (!data || !(*data)[0].NenSyukeiRec) continue;
        const int code = (*data)[0].NenSyukeiRec->CODE;
        // The sums are keyed by category code and year * 100 + month, here 202401 for January
        // 2024.
        const auto it = base.find({code, kChartYear * 100 + 1});
        // A category without a sum for January is passed over and does not count as a difference.
        // Node type 60 is the leaf type that BenchCategoryCodes selects too; a group's bar has no
        // single category's sum to be compared with.
        if (it != base.end() && (*data)[0].DispGaku != it->second &&
            (*data)[0].NenSyukeiRec->NodeType == 60)  // a category of its own, not a group
            same = false;
    }
    std::printf("%d lines, %d expense and income categories, %zu bar sets; same January sums: %s\n", kChartLines, categories,
                engine.BarSets().size(), same ? "yes" : "NO");

    // Rounds alternate the two benches so that drift of the machine touches both. Each run
    // averages three iterations, and the fastest of the five runs enters the ratio.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("ChartGrouped", BM_ChartGrouped)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ExpenseChart", BM_ExpenseChart)->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ours is named first and the baseline second, so a ratio of 2 means the chart takes twice as
    // long as the bare query.
    reporter.printRatio("expense chart (tree + recalculation + series)", "ExpenseChart", "ChartGrouped");
    // The engine is a local of main, so the global pointer is cleared before it goes.
    g_engine = nullptr;
    return 0;
}
