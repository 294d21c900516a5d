// The budget screen's load of one month: TDatModYosan::CalcExec (category
// arrays, budgets of both sides, actual amounts of both sides over the
// accounting periods) on a generated book of 100,000 journal lines over 60
// categories with a budget for each, against its two budget queries and its
// two actual queries fetched bare through the same database layer, in one run.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "DatModYosan.h"
#include "HimokuListMaker.h"
#include "Query.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Compares the budget calculation with the bare statements behind it, both on the main connection
// of one TDatMod. main opens a new scratch book, addCategories enlarges its category table and
// collects the codes, and fillBook draws from those codes, so the three steps have to run in this
// order. The bare benchmark takes its dates from a TDatModYosan that has calculated once, so that
// both sides read the same periods.
constexpr int kLines = 100000;
// The month before is passed as kGetudo - 1 within the same year, so kGetudo must be at least 2.
constexpr int kNendo = 2024, kGetudo = 6;

TDatMod* g_dm = nullptr;
// Filled by addCategories; fillBook picks from them at random, so none of them may be empty by
// then.
std::vector<int> g_expense, g_income, g_accounts;

// New categories copied from a sample one (every column but code, name and
// position), until there are 44 expense and 16 income categories.
void addCategories()
{
    zk::db::Connection& c = g_dm->MainConnection();
    // The column names come from the database's own system table, so the copy keeps working when
    // HIMOKU gains a column. TRIM removes the padding of the fixed-length names.
    QStringList cols;
    {
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'HIMOKU'"
                                " ORDER BY RDB$FIELD_POSITION"));
        q.open();
        while (q.next()) cols << q.field(0).asString();
    }
    // Starting as a copy of cols keeps both lists in the same order. A column left under its own
    // name is read from the sample row, while the three replaced ones take parameters.
    QStringList values = cols;
    for (QString& v : values) {
        if (v == u"CODE") v = QStringLiteral(":C");
        else if (v == u"NAME") v = QStringLiteral(":N");
        else if (v == u"POS") v = QStringLiteral(":P");
    }
    const QString insert = QStringLiteral("INSERT INTO HIMOKU (%1) SELECT %2 FROM HIMOKU WHERE CODE = :FROM")
                               .arg(cols.join(u','), values.join(u','));
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(insert);
    // The counter runs on through both calls of add: the 27 new expense categories get 200 to 226
    // and the 11 income ones 227 to 237.
    int code = 200;
    const auto add = [&](int from, int count) {
        for (int i = 0; i < count; ++i, ++code) {
            q.param(QStringLiteral("C")).setInt(code);
            q.param(QStringLiteral("N")).setString(QStringLiteral("費目%1").arg(code));
            q.param(QStringLiteral("P")).setInt(code);
            q.param(QStringLiteral("FROM")).setInt(from);
            q.execute();
        }
    };
    add(101, 44 - 17);  // the book has 17 expense categories
    add(118, 16 - 5);   // and 5 income ones
    t.commit();
    // Has to follow the commit and precede the loops below, which take the codes from the category
    // lists.
    g_dm->HimokuListSet();
    // The lists also hold entries of other node types, so only those marked ntCategory on the
    // matching side are taken.
    for (const PHimokuData h : DeruHimokuList)
        if (h->NodeType == ntCategory && h->Bunrui1 == bu1Deru) g_expense.push_back(h->Code);
    for (const PHimokuData h : IriHimokuList)
        if (h->NodeType == ntCategory && h->Bunrui1 == bu1Iri) g_income.push_back(h->Code);
    g_accounts = {100, 124, 125};
}

// Lines over two years, nine in ten expenses; a few scheduled and deleted;
// a budget for every category in every month.
void fillBook()
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, RESERVED, DELETED, IDENTKEY, "
        "UPDATEUSER, UPDATETIME) VALUES (:D, :KARI, :KASI, :G, 1, :R, :DEL, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    // Prepared once and executed 100,000 times with new parameter values.
    q.prepare();
    const QDate first(2023, 1, 1);
    quint32 seed = 12345;
    auto rnd = [&seed](quint32 n) {
        // Unsigned arithmetic wraps at 32 bits, and the constant seed makes each run draw the same
        // lines. The second draw is 277626, which modulo 3 is 0, so the first line uses account
        // 100.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < kLines; ++i) {
        q.param(QStringLiteral("D")).setDate(first.addDays(rnd(731)));
        const int account = g_accounts[rnd(quint32(g_accounts.size()))];
        // The category stands in KARICODE for an expense and in KASICODE for an income, the
        // columns that the bare queries group by. The third draw, 9112642, gives 2 and makes the
        // first line an expense.
        if (rnd(10) < 9) {
            q.param(QStringLiteral("KARI")).setInt(g_expense[rnd(quint32(g_expense.size()))]);
            q.param(QStringLiteral("KASI")).setInt(account);
        } else {
            q.param(QStringLiteral("KARI")).setInt(account);
            q.param(QStringLiteral("KASI")).setInt(g_income[rnd(quint32(g_income.size()))]);
        }
        q.param(QStringLiteral("G")).setCurrency(zk::Currency::fromInt(100 + rnd(50000)));
        q.param(QStringLiteral("R")).setBool(rnd(50) == 0);
        q.param(QStringLiteral("DEL")).setBool(rnd(100) == 0);
        q.execute();
    }
    zk::db::Query b(c, &t);
    b.setSql(QStringLiteral("INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, UPDATETIME)"
                            " VALUES (:D, :C, :B, :K, False, 'BENCH', CURRENT_TIMESTAMP)"));
    b.prepare();
    // Each category gets 24 rows, dated on the first of each month from 2023-01-01 to 2024-12-01.
    // The side, 2 for expenses and 1 for income, goes into BUNRUI.
    for (int m = 0; m < 24; ++m)
        for (const auto& [codes, side] : {std::pair{&g_expense, 2}, std::pair{&g_income, 1}})
            for (int code : *codes) {
                b.param(QStringLiteral("D")).setDate(first.addMonths(m));
                b.param(QStringLiteral("C")).setInt(code);
                b.param(QStringLiteral("B")).setInt(side);
                // The amount depends on the code alone: category 200 has 1200 in every month.
                b.param(QStringLiteral("K")).setDouble(1000.0 + code);
                b.execute();
            }
    t.commit();
}

void BM_CalcExec(benchmark::State& state)
{
    TDatModYosan yosan(*g_dm);
    yosan.SetIncludeReserve(false);
    for (auto _ : state) {
        yosan.CalcExec(kNendo, kGetudo - 1, kNendo, kGetudo);
        benchmark::DoNotOptimize(yosan.GetSumGaku(ssDeru, dtNowJisseki));
    }
    // A load that found no rows would look very fast, so a zero expense total or a zero income
    // budget turns the run into an error.
    if (yosan.GetSumGaku(ssDeru, dtNowJisseki).isZero() || yosan.GetSumGaku(ssIri, dtNowYosan).isZero())
        state.SkipWithError("nothing read");
}

// The same four statements, their rows fetched and nothing else.
void BM_BareQueries(benchmark::State& state)
{
    zk::db::Connection& c = g_dm->MainConnection();
    TDatModYosan probe(*g_dm);
    // Run once outside the timing, because it sets the period dates that the journal queries read
    // from probe.
    probe.CalcExec(kNendo, kGetudo - 1, kNendo, kGetudo);
    for (auto _ : state) {
        for (int side : {1, 2}) {
            const TSyuSiIdo t = side == 1 ? ssIri : ssDeru;
            zk::db::Query q(c);
            q.setSql(QStringLiteral("SELECT RECDATE, HIMOKUCODE, KINGAKU FROM YOSAN"
                                    " WHERE (RECDATE = :NowDate OR RECDATE = :OldDate) AND BUNRUI = :BUNRUI AND DELETED = False"));
            // The stored month is asked for per side, as income and expenses can have different
            // accounting periods.
            q.param(QStringLiteral("NowDate")).setDate(probe.StoredMonth(t, kNendo, kGetudo));
            q.param(QStringLiteral("OldDate")).setDate(probe.StoredMonth(t, kNendo, kGetudo - 1));
            q.param(QStringLiteral("BUNRUI")).setInt(side);
            q.open();
            while (q.next()) benchmark::DoNotOptimize(q.field(2).asDouble());
        }
        for (int side : {1, 2}) {
            const QString code = side == 1 ? QStringLiteral("S.KASICODE") : QStringLiteral("S.KARICODE");
            zk::db::Query q(c);
            // arg puts the code column in all three places of %1. The join keeps visible
            // categories of the wanted side, and the rows stay one per day and category.
            q.setSql(QStringLiteral("SELECT S.RECDATE, %1 AS HIMOKUCODE, SUM(S.KINGAKU) AS KINGAKU FROM SIWAKE S"
                                    " INNER JOIN HIMOKU H ON H.CODE = %1 AND H.BUNRUI = :BUNRUI AND H.VISIBLE = True"
                                    " WHERE ((S.RECDATE BETWEEN :NowStartDate AND :NowEndDate)"
                                    " OR (S.RECDATE BETWEEN :OldStartDate AND :OldEndDate))"
                                    " AND S.RESERVED = False AND S.DELETED = False GROUP BY S.RECDATE, %1")
                         .arg(code));
            q.param(QStringLiteral("BUNRUI")).setInt(side);
            q.param(QStringLiteral("NowStartDate")).setDate(side == 1 ? probe.NowIriStartDate : probe.NowDeruStartDate);
            q.param(QStringLiteral("NowEndDate")).setDate(side == 1 ? probe.NowIriEndDate : probe.NowDeruEndDate);
            q.param(QStringLiteral("OldStartDate")).setDate(side == 1 ? probe.OldIriStartDate : probe.OldDeruStartDate);
            q.param(QStringLiteral("OldEndDate")).setDate(side == 1 ? probe.OldIriEndDate : probe.OldDeruEndDate);
            q.open();
            while (q.next()) benchmark::DoNotOptimize(q.field(2).asCurrency());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Destroyed after dm, which is declared later, so the book file outlives the object that has
    // it open.
    QTemporaryDir home;
    UseScratchHome(home);
    QCoreApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    CommonState().SetMainSimeTuki(12);
    addCategories();
    fillBook();
    std::printf("machine: %s\n", BenchMachine().c_str());
    std::printf("categories: %zu expense, %zu income; %d lines\n", g_expense.size(), g_income.size(), kLines);
    // Alternating the two in three rounds of 20 iterations gives 60 passes for each name and
    // spreads changes in machine load over both.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("BareQueries", BM_BareQueries)->Iterations(20)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("CalcExec", BM_CalcExec)->Iterations(20)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("budget month load", "CalcExec", "BareQueries");
    QFile load(QStringLiteral("/proc/loadavg"));
    // The kernel's line brings its own line break, so the format has none and the fallback adds
    // one.
    std::printf("load average at the end: %s", load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "?\n");
    dm.LogOut(false, true);
    return 0;
}
