// The search screens' lists on a book of 100,000 lines over eleven years,
// each against its statement fetched bare through the Firebird layer, in
// one run:
// - the extraction of one year's income and expense lists with a
//   "～を含む" item condition (statements, open, sort index, totals);
// - the overview list's "過去10年表示" (statement, open, cell texts).
// Prints both ratios.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "ItiranList.h"
#include "Query.h"
#include "Transaction.h"
#include "TyuSyutuSearch.h"

#include <QApplication>
#include <QTemporaryDir>

#include <vector>

namespace {

// The date spread in fillBook divides by this count, so changing it alters how many lines fall on
// a day, not the span of years.
constexpr int kLines = 100000;
// Points at main's TDatMod without owning it; main sets it before fillBook and the benchmarks use
// it.
TDatMod* g_dm = nullptr;

// Writes the items first and then the lines that refer to them, in one transaction. Both
// statements are set once and run again with new parameter values.
void fillBook()
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query h(c, &t);
    h.setSql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, SYSTEM, DELETED, "
                            "UPDATEUSER, UPDATETIME) VALUES (:C, :N, '', 1, 0, 3, NULL, False, False, 'BENCH', "
                            "CURRENT_TIMESTAMP)"));
    // The items get the codes 5000 to 5049. Odd ones are named like 品牛乳1 and even ones like 品パン0,
    // so the search word of extraction() is found in 25 of the 50 names.
    for (int i = 0; i < 50; ++i) {
        h.param(QStringLiteral("C")).setInt(5000 + i);
        h.param(QStringLiteral("N")).setString(QStringLiteral("品%1%2").arg(i % 2 ? QStringLiteral("牛乳") : QStringLiteral("パン")).arg(i));
        h.execute();
    }
    zk::db::Query l(c, &t);
    l.setSql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, "
                            "HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, "
                            "UPDATEUSER, UPDATETIME) VALUES (:N, :D, 1, :K, :S, :A, 1, :H, 0, 0, FALSE, 0, 1, 2, FALSE, "
                            "1, 'BENCH', CURRENT_TIMESTAMP)"));
    const QDate first(2014, 1, 1);
    const int days = int(first.daysTo(QDate(2024, 12, 31))) + 1;
    // Every tenth line is income, which gives 10,000 income and 90,000 expense lines.
    for (int i = 0; i < kLines; ++i) {
        const bool income = i % 10 == 0;
        l.param(QStringLiteral("N")).setInt(3000000 + i);
        l.param(QStringLiteral("D")).setDate(first.addDays(qint64(i) * days / kLines));
        l.param(QStringLiteral("K")).setInt(income ? 100 : (i % 3 ? 103 : 112));
        l.param(QStringLiteral("S")).setInt(income ? 118 : 100);
        // Amounts run from 100 to 999 and then repeat.
        l.param(QStringLiteral("A")).setCurrency(zk::Currency::fromInt(100 + i % 900));
        l.param(QStringLiteral("H")).setInt(5000 + i % 50);
        l.execute();
    }
    // The benchmarks' own queries are not made with this transaction, so the rows have to be
    // committed before they are read.
    t.commit();
}

// Every row and column of a statement, read as values.
qint64 fetchBare(const TTyuSyutuStatement& s)
{
    zk::db::Query q(g_dm->MainConnection());
    q.setSql(s.Lines.join(u'\n'));
    for (auto it = s.Params.begin(); it != s.Params.end(); ++it) q.param(it.key()).setValue(it.value());
    q.open();
    std::vector<QVariant> row;
    qint64 n = 0;
    while (q.next()) {
        // Clearing keeps the vector's capacity, so the buffer is not allocated again for every
        // row.
        row.clear();
        for (int i = 0; i < q.fieldCount(); ++i) row.push_back(q.field(i).asVariant());
        ++n;
    }
    return n;
}

// Used by both extraction benchmarks, so the search and its bare baseline work from the same
// conditions: the whole of 2024, both end days given, and a "contains" match on the item name for
// income and expense alike.
TTyuSyutuSettings extraction()
{
    TTyuSyutuSettings s;
    s.StartDate = QDate(2024, 1, 1);
    s.EndDate = QDate(2024, 12, 31);
    s.Like = tlContains;
    s.Iri.Hinmei = QStringLiteral("牛乳");
    s.Deru.Hinmei = QStringLiteral("牛乳");
    return s;
}

// The search object is made inside the loop, so building the statements is part of the measured
// time along with running them and taking the totals.
void BM_Extraction(benchmark::State& state)
{
    for (auto _ : state) {
        TTyuSyutuSearch search(g_dm->CommonPrv(),
                               [](TTableNo t, const QString& n) { return GetMasterCodeByName(*g_dm, t, n); });
        search.Settings = extraction();
        search.MakeSql(false);
        search.Execute();
        benchmark::DoNotOptimize(search.Syusi());
    }
}

// The statements are built once before the loop, so what is timed here is fetching the two lists
// and nothing of the search's own work.
void BM_ExtractionRaw(benchmark::State& state)
{
    TTyuSyutuSearch search(g_dm->CommonPrv(), {});
    search.Settings = extraction();
    search.MakeSql(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fetchBare(search.Sql(tlIriList)));
        benchmark::DoNotOptimize(fetchBare(search.Sql(tlDeruList)));
    }
}

// The list object, its mode and its month are prepared once; a pass measures the clearing, the
// showing of the period and the texts of the first rows.
void BM_Overview(benchmark::State& state)
{
    TItiranList list(*g_dm);
    list.SetMode(im10Year);
    list.SetNendoGetudo(2024, 6);
    for (auto _ : state) {
        list.ClearCommand();
        list.ShowPeriod();
        // What the grid shows of the rows it paints first.
        zk::ds::TClientDataSet& ds = list.Meisai();
        // A list shorter than 40 rows is read to its end, and an empty one gives no cell texts.
        for (int r = 0; r < std::min(40, ds.DisplayRowCount()); ++r)
            for (int f = 0; f < ds.FieldCount(); ++f) benchmark::DoNotOptimize(ds.DisplayTextAt(r, ds.Fields(f)));
    }
}

// The span given here is the whole span fillBook writes, so the baseline covers all eleven
// calendar years.
void BM_OverviewRaw(benchmark::State& state)
{
    const TTyuSyutuStatement s = ItiranSql(im10Year, {QDate(2014, 1, 1), QDate(2024, 12, 31)}, true, false);
    for (auto _ : state) benchmark::DoNotOptimize(fetchBare(s));
}

}  // namespace

// The scratch home and the platform name are set before QApplication is made, because Qt picks its
// platform plugin in that constructor. The temporary folder is declared first and so is removed
// last, after dm is gone.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseScratchHome(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    fillBook();
    CommonState().SetIncludeReseved(false);
    CommonState().SetTokubetuShow(true);
    CommonState().SetMainSimeTuki(12);
    // Registering the pairs three times makes baseline and measured runs alternate, so a slow
    // spell of the machine is less likely to hit one side alone. The names must match those given
    // to printRatio below.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("ExtractionRaw", BM_ExtractionRaw)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Extraction", BM_Extraction)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("OverviewRaw", BM_OverviewRaw)->Iterations(2)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Overview", BM_Overview)->Iterations(2)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("extraction of one year's income and expense lists", "Extraction", "ExtractionRaw");
    reporter.printRatio("overview list of the past 10 years", "Overview", "OverviewRaw");
    dm.LogOut(false, true);
    return 0;
}
