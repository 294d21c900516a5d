// Loading a card month on the card screen: the card data module's load of
// rows, headers and sums (GetDataFromDB), the totals with the database sums
// (DoSyukei) and the summary datasets (MakeGaiyouData), on a book with five
// years of card use (6,000 purchases and their monthly repayments), against
// the same statements fetched bare through the database layer, in one run.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CreditDatMod.h"
#include "Query.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using zk::Currency;

namespace {

// Five years of 12 months with 100 purchases each make 6,000 purchases; the 60 repayments come on
// top.
constexpr int kYears = 5, kPerMonth = 100;

// Borrowed pointers to locals of main, set there before the first loadMonth.
TDatMod* g_dm = nullptr;
TCreditSyukei* g_engine = nullptr;
TCreditDatMod* g_mod = nullptr;

// Writes 60 months from January 2020 in one transaction, each with its purchases and then the one
// repayment that settles them.
void fillBook(TDatMod& dm)
{
    dm.StartTransaction();
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    // DATANO stands twice in the values, so the running number also becomes the IDENTKEY of the
    // line.
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, HINMEICODE, "
        "SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, CREDITGETUDO, PAYGETUDO, PAYKIND, FIXED, "
        "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:DATANO, :RECDATE, 1, :KARI, :KASI, :GAKU, 1, 0, :HINMEI, 0, "
        "0, False, 0, 1, :STYLE, 2, :CG, :PG, :KIND, False, False, :DATANO, 'bench', '2024-01-01 00:00:00')"));
    int dataNo = 1;
    for (int m = 0; m < kYears * 12; ++m) {
        const QDate month = QDate(2020, 1, 1).addMonths(m);
        Currency total;
        for (int i = 0; i < kPerMonth; ++i) {
            // Of every ten purchases one gets kind 0, one kind 3 and eight kind 2, so a month has
            // 10, 10 and 80 of them.
            const int kind = i % 10 == 0 ? 0 : i % 10 == 1 ? 3 : 2;
            const Currency gaku = Currency::fromInt(100 + (i * 37) % 5000);
            // Only kind 2 is settled by the repayment below. The amounts depend on i alone, so the
            // total is 157,480 in every month.
            if (kind == 2) total += gaku;
            q.param(QStringLiteral("DATANO")).setValue(dataNo++);
            // The offset stays within 0 to 27, so the date keeps to its month even in February.
            q.param(QStringLiteral("RECDATE")).setValue(month.addDays(i % 28));
            q.param(QStringLiteral("KARI")).setValue(101 + i % 10);
            q.param(QStringLiteral("KASI")).setValue(126);
            q.param(QStringLiteral("GAKU")).setValue(QVariant::fromValue(gaku));
            q.param(QStringLiteral("HINMEI")).setValue(101 + i % 50);
            q.param(QStringLiteral("STYLE")).setValue(1);
            // Kind 0 leaves all three card columns null, kind 3 has a usage month but no payment
            // month, and kind 2 has both. A kind 2 purchase of January 2020 gets January as
            // CREDITGETUDO and February as PAYGETUDO.
            q.param(QStringLiteral("CG")).setValue(kind == 0 ? QVariant() : QVariant(month));
            q.param(QStringLiteral("PG")).setValue(kind == 2 ? QVariant(month.addMonths(1)) : QVariant());
            q.param(QStringLiteral("KIND")).setValue(kind == 0 ? QVariant() : QVariant(kind));
            q.execute();
        }
        // The month's next-month repayment.
        q.param(QStringLiteral("DATANO")).setValue(dataNo++);
        // The tenth of the following month: purchases of January 2020 are repaid on 10 February
        // 2020. Code 126, on the KASI side of the purchases, now stands on the KARI side.
        q.param(QStringLiteral("RECDATE")).setValue(month.addMonths(1).addDays(9));
        q.param(QStringLiteral("KARI")).setValue(126);
        q.param(QStringLiteral("KASI")).setValue(124);
        q.param(QStringLiteral("GAKU")).setValue(QVariant::fromValue(total));
        q.param(QStringLiteral("HINMEI")).setValue(6);
        q.param(QStringLiteral("STYLE")).setValue(9);
        q.param(QStringLiteral("CG")).setValue(month.addMonths(1));
        // The same query serves every row, and the last purchase (i = 99, kind 2) has set a
        // payment month, so it must be cleared here.
        q.param(QStringLiteral("PG")).setValue(QVariant());
        q.param(QStringLiteral("KIND")).setValue(2);
        q.execute();
    }
    dm.Commit();
}

// The order matters: DoSyukei sums the rows that GetDataFromDB has just loaded, reading them
// through the clones wired up in main, and MakeGaiyouData turns those sums into the three summary
// datasets.
void loadMonth()
{
    bool warn = false;
    g_mod->GetDataFromDB(pmNextMonth, false, warn);
    g_engine->DoSyukei(true, gmThisOnly);
    g_engine->MakeGaiyouData(g_mod->SiyouGaiyouClt, g_mod->HensaiGaiyouClt, g_mod->FurikomiGaiyouClt);
}

void BM_LoadMonth(benchmark::State& state)
{
    for (auto _ : state) {
        loadMonth();
        benchmark::DoNotOptimize(g_engine->SiyouSum.AllSumGuku[pkSum]);
    }
}

// The same eight statements with the same values, every column of every row
// read, in one snapshot transaction.
void BM_BareQueries(benchmark::State& state)
{
    // Texts and values are built once outside the loop, so the baseline times database work alone.
    // The values come from the engine, which must already have its card and month from
    // CreaditInfo.
    const TCreditDatMod::TLoadStatements s = TCreditDatMod::LoadStatements(pmNextMonth);
    const auto params = TCreditDatMod::LoadParams(*g_engine, false);
    for (auto _ : state) {
        // A snapshot shows all eight statements the same state of the book. Nothing is written, so
        // the transaction ends in a rollback.
        g_dm->StartTransactionSnapShot();
        qint64 cells = 0;
        for (const QString* sql : {&s.Siyou, &s.Hensai, &s.Furikomi, &s.Header, &s.SiyouWithThis, &s.SiyouAll,
                                   &s.HensaiWithThis, &s.HensaiAll}) {
            zk::db::Query q(g_dm->MainConnection(), &g_dm->MainTransaction());
            q.setSql(*sql);
            // One list of values serves all the statements; a name that a statement does not use
            // gives a null pointer and is passed over.
            for (const auto& [name, value] : params)
                if (zk::db::Param* p = q.findParam(name)) p->setValue(value);
            q.open();
            while (q.next())
                for (int i = 0; i < q.fieldCount(); ++i) {
                    benchmark::DoNotOptimize(q.field(i).asVariant());
                    ++cells;
                }
        }
        g_dm->RollBack();
        benchmark::DoNotOptimize(cells);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseScratchHome(home);
    QCoreApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    fillBook(dm);
    // The engine gets a fixed date instead of today's, so the bench does the same work whenever it
    // is run.
    TCreditSyukei engine(dm, [] { return QDate(2024, 6, 20); });
    TCreditDatMod mod(dm);
    // The links go both ways: the module knows the engine, and the engine reads the module's
    // clones. They are plain pointers to locals of main, so all of these objects must live until
    // the benchmarks are done.
    mod.SetCreditSyukei(&engine);
    engine.SetSiyouClt(&mod.SiyouCltClone);
    engine.SetHensaiClt(&mod.HensaiCltClone);
    engine.SetFurikomiClt(&mod.FurikomiCltClone);
    engine.SetPayMethod(pmNextMonth);
    // 126 is the card that fillBook charges, and June 2024 lies inside its five years, with
    // purchases of its own and the repayment for May.
    if (!engine.CreaditInfo(126, 2024, 6)) return 2;
    g_dm = &dm;
    g_engine = &engine;
    g_mod = &mod;
    // An untimed first load fills the datasets for the row counts printed below and keeps
    // first-use costs out of the measured runs.
    loadMonth();
    std::printf("usage rows in the book %d, loaded: usage %d, repayment %d, transfers %d\n", kYears * 12 * kPerMonth,
                mod.SiyouClt.RecordCount(), mod.HensaiClt.RecordCount(), mod.FurikomiClt.RecordCount());
    std::printf("machine: %s\n", BenchMachine().c_str());
    // Ours and the baseline take turns, so a slow spell of the machine hits both; the reporter
    // then keeps the fastest of the five runs of each.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("BareQueries", BM_BareQueries)->Iterations(20)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("LoadMonth", BM_LoadMonth)->Iterations(20)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("card month load on 6000 purchases", "LoadMonth", "BareQueries");
    // The module's datasets are closed while the book is still open.
    mod.CloseData();
    dm.LogOut(false, true);
    return 0;
}
