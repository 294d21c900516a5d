// The posting of due scheduled lines at start-up: a year of 100 cards
// (1,200 due lines) loaded by SetReserveData and saved by the entry model,
// against the same SELECT fetched bare plus the same guarded UPDATEs run
// directly in one transaction. Prints the ratio.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "MeisaiDatMod.h"
#include "Query.h"
#include "ReserveDue.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// One line per card and month makes the 1,200 due lines that both benchmarks check for. kToday is
// the posting date of both, so the result does not depend on the day the bench runs.
constexpr int kCards = 100, kMonths = 12;
const QDate kToday(2024, 6, 15);

// Benchmark functions receive only their State, so the open book reaches them through this
// pointer. It points to the TDatMod local to main and must be set before fillLines and the
// benchmarks.
TDatMod* g_dm = nullptr;

// Card c (1..100) has a line on the c-th day (mod 28) of each month from July 2023 to June 2024.
void fillLines()
{
    // All lines go in under one transaction and appear together at the commit.
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query l(c, &t);
    l.setSql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, "
                            "HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, RESERVEGETUDO, "
                            "FIXED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:N, :D, 1, :K, 100, :A, 1, 0, 0, 0, 0, "
                            "TRUE, :R, 1, 4, 2, :G, FALSE, FALSE, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    // Incremented before use, so the numbers run from 500001 to 501200 and stay unique.
    int no = 500000;
    for (int card = 1; card <= kCards; ++card)
        for (int m = 0; m < kMonths; ++m) {
            // m = 0 gives July 2023 and m = 11 gives June 2024.
            const QDate month = QDate(2023, 7, 1).addMonths(m);
            l.param(QStringLiteral("N")).setInt(++no);
            // The day stays within 1 to 14: card 13 falls on the 14th, card 14 on the 1st. The
            // last lines are therefore dated 14 June 2024, before kToday, and all 1,200 are due.
            l.param(QStringLiteral("D")).setDate(QDate(month.year(), month.month(), 1 + card % 14));
            l.param(QStringLiteral("K")).setInt(101 + card % 10);
            l.param(QStringLiteral("A")).setCurrency(zk::Currency::fromInt(1000 + card));
            l.param(QStringLiteral("R")).setInt(card);
            l.param(QStringLiteral("G")).setDate(month);
            l.execute();
        }
    t.commit();
}

// Posting clears RESERVED, so each pass needs the lines set back to scheduled first, or it would
// find nothing due. UPDATEUSER and UPDATETIME keep what the last pass wrote.
void reschedule()
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("UPDATE SIWAKE SET RESERVED = TRUE"));
    q.execute();
    t.commit();
}

// Times the program's own path: loading the due lines into a new entry model and saving them. Only
// the resetting of the lines is left out of the time; making and destroying the model counts.
void BM_PostDueLines(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        reschedule();
        state.ResumeTiming();
        TMeisaiDatMod mod(*g_dm);
        mod.SetDataStyle(dsAutoRegister);
        // A pass that loads any other number of lines is marked as an error, since its time would
        // not compare with the raw one.
        if (SetReserveData(mod, kToday) != kCards * kMonths) state.SkipWithError("not the due lines");
        if (!mod.ApplyUpdatesExecute(nullptr)) state.SkipWithError("the save failed");
    }
}

// The baseline: the same rows fetched, then updated by hand without the entry model. The update
// text is written out here, while the SELECT is taken from the model so that the two cannot drift
// apart.
void BM_PostDueLinesRaw(benchmark::State& state)
{
    // The statement SetReserveData opens.
    QString select;
    {
        TMeisaiDatMod mod(*g_dm);
        mod.SetDataStyle(dsAutoRegister);
        // The date only has to make the model build its statement. The lines start in July 2023,
        // so none of them is due in 1900, and the date is a parameter, so the text serves for
        // kToday below. This runs before the loop and is not timed.
        SetReserveData(mod, QDate(1900, 1, 1));
        select = mod.MeisaiClt.CommandText();
    }
    zk::db::Connection& c = g_dm->MainConnection();
    for (auto _ : state) {
        state.PauseTiming();
        reschedule();
        state.ResumeTiming();
        // What the guarded update needs of each line: its key and the stamp it had when read.
        struct Row {
            int no;
            QString user;
            QDateTime time;
        };
        std::vector<Row> rows;
        {
            zk::db::Query q(c);
            q.setSql(select);
            q.param(QStringLiteral("RECDATE")).setDate(kToday);
            q.open();
            while (q.next()) {
                // Every column is read, not just the three kept, so that the baseline pays for
                // fetching the whole row.
                for (int i = 0; i < q.fieldCount(); ++i) benchmark::DoNotOptimize(q.field(i).asVariant());
                rows.push_back({q.field(QStringLiteral("DATANO")).asInt(), q.field(QStringLiteral("UPDATEUSER")).asString(),
                                q.field(QStringLiteral("UPDATETIME")).asDateTime()});
            }
        }
        // One server time is fetched per pass and stamped on all its lines. RDB$DATABASE holds a
        // single row, so one next() is enough.
        QDateTime now;
        {
            zk::db::Query time(c);
            time.setSql(QStringLiteral("SELECT CURRENT_TIMESTAMP AS \"CURRENT_TIMESTAMP\" FROM RDB$DATABASE"));
            time.open();
            time.next();
            now = time.field(0).asDateTime();
        }
        zk::db::Transaction t(c);
        t.start();
        zk::db::Query u(c, &t);
        // The guard: a row matches only while its user and time are still those read above. A line
        // changed in between would give a count of 0 instead of 1.
        u.setSql(QStringLiteral("UPDATE SIWAKE SET RESERVED = :RESERVED, UPDATEUSER = :UPDATEUSER, UPDATETIME = "
                                ":UPDATETIME WHERE DATANO = :OLD_DATANO AND UPDATEUSER = :OLD_UPDATEUSER AND UPDATETIME = "
                                ":OLD_UPDATETIME"));
        // Prepared once and run 1,200 times with new parameters.
        u.prepare();
        for (const Row& r : rows) {
            u.param(QStringLiteral("RESERVED")).setBool(false);
            u.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
            u.param(QStringLiteral("UPDATETIME")).setDateTime(now);
            u.param(QStringLiteral("OLD_DATANO")).setInt(r.no);
            u.param(QStringLiteral("OLD_UPDATEUSER")).setString(r.user);
            u.param(QStringLiteral("OLD_UPDATETIME")).setDateTime(r.time);
            if (u.execute() != 1) state.SkipWithError("a guarded update missed its row");
        }
        t.commit();
        if (rows.size() != size_t(kCards * kMonths)) state.SkipWithError("not the due lines");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared first and so destroyed last: the directory with the book file goes only after dm
    // and app.
    QTemporaryDir home;
    UseScratchHome(home);
    QCoreApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    fillLines();
    std::printf("machine: %s\n", BenchMachine().c_str());
    // The two benchmarks alternate over three rounds, so a slow spell of the machine is less
    // likely to weigh on one side alone.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("PostDueLinesRaw", BM_PostDueLinesRaw)->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PostDueLines", BM_PostDueLines)->Iterations(5)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("posting of 1200 due lines", "PostDueLines", "PostDueLinesRaw");
    QFile load(QStringLiteral("/proc/loadavg"));
    // The text read from /proc/loadavg ends with its own newline, so the format has none. The
    // temporary byte array lives until printf returns.
    std::printf("load average at the end: %s", load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "?\n");
    dm.LogOut(false, true);
    return 0;
}
