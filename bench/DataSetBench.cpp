// Client datasets against the bare database layer, in one run:
//  - opening 100,000 journal-like rows into a dataset, against fetching
//    them with a query and reading every column into the values a dataset
//    keeps;
//  - applying 10,000 modified rows through the provider, against running
//    the same UPDATE statements directly in one transaction.
#include "BenchSupport.h"
#include "ClientDataSet.h"
#include "Connection.h"
#include "Provider.h"
#include "Query.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace zk::ds;

namespace {

// Rows in the book, and rows changed per apply round. changesOfRound steps through the book by
// kRows / kModified, here 10, so kModified must not exceed kRows: the step would become 0 and all
// changes would name row 1.
constexpr int kRows = 100000;
constexpr int kModified = 10000;
// Filled in by makeBook, which must therefore run before the benchmarks; they open their own
// connections from it.
zk::db::ConnectionParams g_book;
// Shared by both apply benchmarks and raised before each of their iterations, so a round writes
// values the table does not hold yet, whichever of the two wrote last.
int g_round = 0;

const char* kSelect = "SELECT * FROM SIWAKE ORDER BY DATANO";

// Creates the database and its one table, then inserts all rows in a single transaction through
// one prepared statement. The values depend on the row number alone, so repeated runs measure the
// same data.
void makeBook(const QString& path)
{
    g_book.database = path;
    zk::db::Connection c(g_book);
    c.createDatabase();
    {
        zk::db::Query q(c);
        q.setSql(QStringLiteral(
            "CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY, RECDATE DATE, GYONO SMALLINT, "
            "KARICODE INTEGER, KASICODE INTEGER, KINGAKU NUMERIC(18,4), BIKOU VARCHAR(40), "
            "UPDATEUSER VARCHAR(20), UPDATETIME TIMESTAMP, DELETED BOOLEAN)"));
        q.execute();
    }
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    // There is no column list, so the values must keep the column order of CREATE TABLE.
    q.setSql(QStringLiteral("INSERT INTO SIWAKE VALUES (:DATANO, :RECDATE, :GYONO, :KARI, :KASI, :KINGAKU, :BIKOU, "
                            ":UPDATEUSER, :UPDATETIME, FALSE)"));
    q.prepare();
    for (int i = 1; i <= kRows; ++i) {
        q.param(QStringLiteral("DATANO")).setInt(i);
        // 2024 has 366 days, so the dates cover it exactly: row 365 gets 31 December and row 366
        // starts again at 1 January.
        q.param(QStringLiteral("RECDATE")).setDate(QDate(2024, 1, 1).addDays(i % 366));
        q.param(QStringLiteral("GYONO")).setInt(i % 20 + 1);
        q.param(QStringLiteral("KARI")).setInt(100 + i % 30);
        q.param(QStringLiteral("KASI")).setInt(100);
        // The cast makes the product 64 bits wide; an int would overflow from row 1740 on. Row 100
        // gives 123456700 % 100000000 = 23456700 as the raw value.
        q.param(QStringLiteral("KINGAKU")).setCurrency(zk::Currency::fromRaw(int64_t(i) * 1234567 % 100000000));
        // Two rows in three have a null remark, so the loading benchmarks meet both null and
        // filled columns.
        if (i % 3) q.param(QStringLiteral("BIKOU")).setNull();
        else q.param(QStringLiteral("BIKOU")).setString(QStringLiteral("備考メモ%1").arg(i % 100));
        q.param(QStringLiteral("UPDATEUSER")).setString(QStringLiteral("hanako"));
        q.param(QStringLiteral("UPDATETIME")).setDateTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
        q.execute();
    }
    t.commit();
}

// ------------------------------------------------------------ loading

void BM_OpenDataSet(benchmark::State& state)
{
    zk::db::Connection c(g_book);
    c.open();
    TDataSetProvider provider(c);
    provider.SetSQL(QString::fromLatin1(kSelect));
    int64_t check = 0;
    for (auto _ : state) {
        // A new dataset per iteration makes Open start from nothing. Close is not timed, but the
        // destructor of the closed dataset runs after ResumeTiming and is counted.
        TClientDataSet ds;
        ds.SetProvider(&provider);
        ds.Open();
        check += ds.RecordCount();
        state.PauseTiming();
        ds.Close();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(check);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same columns read into the same values a dataset keeps, then dropped.
void BM_FetchBare(benchmark::State& state)
{
    zk::db::Connection c(g_book);
    c.open();
    int64_t check = 0;
    for (auto _ : state) {
        zk::db::Query q(c);
        q.setSql(QString::fromLatin1(kSelect));
        q.open();
        while (q.next()) {
            // SELECT * delivers the columns in table order, so the indexes below follow CREATE
            // TABLE: 2 to 4 are the integers GYONO, KARICODE and KASICODE, 5 is KINGAKU, 6 and 7
            // are the texts.
            QVariant v[10];
            v[0] = q.field(0).isNull() ? QVariant() : QVariant(q.field(0).asInt());
            v[1] = q.field(1).isNull() ? QVariant() : QVariant(q.field(1).asDate());
            for (int k = 2; k <= 4; ++k) v[k] = q.field(k).isNull() ? QVariant() : QVariant(q.field(k).asInt());
            v[5] = q.field(5).isNull() ? QVariant() : QVariant::fromValue(q.field(5).asCurrency());
            for (int k = 6; k <= 7; ++k) v[k] = q.field(k).isNull() ? QVariant() : QVariant(q.field(k).asString());
            v[8] = q.field(8).isNull() ? QVariant() : QVariant(q.field(8).asDateTime());
            v[9] = q.field(9).isNull() ? QVariant() : QVariant(q.field(9).asBool());
            // A null column leaves an invalid QVariant, so a row with a remark adds 10 and one
            // without adds 9. The sum gives the values a use.
            for (const QVariant& x : v) check += x.isValid();
        }
        q.close();
    }
    benchmark::DoNotOptimize(check);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// ------------------------------------------------------------ applying

// The rows every round changes: every tenth one, a new remark and amount.
struct Change {
    int dataNo;
    QString bikou;
    zk::Currency kingaku;
};
// Returns the changes in ascending DATANO order, which the single forward walk in BM_ApplyDataSet
// depends on.
std::vector<Change> changesOfRound(int round)
{
    std::vector<Change> out;
    out.reserve(kModified);
    for (int k = 0; k < kModified; ++k) {
        const int dataNo = 1 + k * (kRows / kModified);
        // In round 3, k = 1 gives row 11, the text "変更3-1" and the amount 3001. As k % 997 stays
        // below 1000, the amounts of two rounds never overlap.
        out.push_back({dataNo, QStringLiteral("変更%1-%2").arg(round).arg(k % 50),
                       zk::Currency::fromInt(round * 1000 + k % 997)});
    }
    return out;
}

// Times ApplyUpdates alone: building the changes and editing them into the dataset happen while
// the clock is paused. One dataset stays open for all iterations.
void BM_ApplyDataSet(benchmark::State& state)
{
    zk::db::Connection c(g_book);
    c.open();
    TDataSetProvider provider(c);
    provider.SetSQL(QString::fromLatin1(kSelect));
    TClientDataSet ds;
    ds.SetProvider(&provider);
    ds.Open();
    TField& datano = ds.FieldByName(QStringLiteral("DATANO"));
    TField& bikou = ds.FieldByName(QStringLiteral("BIKOU"));
    TField& kingaku = ds.FieldByName(QStringLiteral("KINGAKU"));
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Change> changes = changesOfRound(++g_round);
        ds.First();
        // Rows and changes both ascend by DATANO, so one pass from First finds them all. The walk
        // has no end test and relies on each number being present.
        for (const Change& ch : changes) {
            while (datano.AsInteger() != ch.dataNo) ds.Next();
            ds.Edit();
            bikou.SetAsString(ch.bikou);
            kingaku.SetAsCurrency(ch.kingaku);
            ds.Post();
        }
        // Also shows that the previous iteration's ApplyUpdates emptied the change log, as the
        // dataset is reused.
        if (ds.ChangeCount() != kModified) state.SkipWithError("not every row changed");
        state.ResumeTiming();
        if (ds.ApplyUpdates(0) != 0) state.SkipWithError("rows failed");
    }
    state.SetItemsProcessed(state.iterations() * kModified);
}

void BM_ApplyBare(benchmark::State& state)
{
    zk::db::Connection c(g_book);
    c.open();
    zk::db::Query q(c);
    q.setSql(QStringLiteral("UPDATE SIWAKE SET BIKOU = :BIKOU, KINGAKU = :KINGAKU WHERE DATANO = :DATANO"));
    // The parameters are looked up by name once, so the timed loop only sets values.
    zk::db::Param& pBikou = q.param(QStringLiteral("BIKOU"));
    zk::db::Param& pKingaku = q.param(QStringLiteral("KINGAKU"));
    zk::db::Param& pDataNo = q.param(QStringLiteral("DATANO"));
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Change> changes = changesOfRound(++g_round);
        zk::db::Transaction t(c);
        // The transaction lives for one iteration while the query outlives it, so the query must
        // be pointed at the new one before it executes again.
        q.setTransaction(&t);
        state.ResumeTiming();
        // Start and commit are inside the timing, because the commit is part of what applying
        // costs.
        t.start();
        for (const Change& ch : changes) {
            pBikou.setString(ch.bikou);
            pKingaku.setCurrency(ch.kingaku);
            pDataNo.setInt(ch.dataNo);
            if (q.execute() != 1) state.SkipWithError("row not found");
        }
        t.commit();
    }
    state.SetItemsProcessed(state.iterations() * kModified);
}

}  // namespace

// The machine this runs on is shared: each pair is run in several rounds,
// ours and the baseline side by side, and the ratio is taken from each
// one's best round (and, for comparison, from the medians and from the
// best processor times, which leave out the commit's wait for the disk).
class BestOfReporter : public benchmark::ConsoleReporter {
public:
    // Collects the times per benchmark, then passes the runs on so the usual console table still
    // appears.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type == Run::RT_Aggregate) continue;
            // function_name leaves out the iteration suffix, so the five registrations of one name
            // gather under one key. The adjusted time is per iteration, in the unit the benchmark
            // was registered with.
            seconds[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
            cpu[r.run_name.function_name].push_back(r.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints ours divided by baseline, so 300 ms against 200 ms shows 1.500 and a value above 1
    // means ours is slower. Prints nothing if either name has no successful run.
    void printRatio(const char* label, const std::string& ours, const std::string& baseline)
    {
        auto a = seconds.find(ours), b = seconds.find(baseline);
        if (a == seconds.end() || b == seconds.end()) return;
        // ReportRuns fills both maps together, so a name found in seconds has times here too, and
        // best never gets an empty list.
        const auto& ca = cpu[ours];
        const auto& cb = cpu[baseline];
        std::printf("RATIO %-36s %.3f  (%s %.3f ms / %s %.3f ms)  median %.3f  cpu best %.3f  %zu rounds\n", label,
                    best(a->second) / best(b->second), ours.c_str(), best(a->second), baseline.c_str(),
                    best(b->second), median(a->second) / median(b->second), best(ca) / best(cb), a->second.size());
    }

private:
    static double best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
    // Sorts its own copy. Five rounds give the third value; an even count gives the upper of the
    // two middle ones.
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    // Keyed by benchmark name. The values are milliseconds here, since main registers everything
    // with that unit.
    std::map<std::string, std::vector<double>> seconds, cpu;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    makeBook(dir.filePath(QStringLiteral("bench.fdb")));
    // Registering the whole set five times, rather than repeating each benchmark, spreads a
    // passing load on the machine over both sides of a pair.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("FetchBare", BM_FetchBare)->Iterations(2)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("OpenDataSet", BM_OpenDataSet)->Iterations(2)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ApplyBare", BM_ApplyBare)->Iterations(2)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ApplyDataSet", BM_ApplyDataSet)->Iterations(2)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    BestOfReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered ones exactly, or the ratio is silently left out.
    reporter.printRatio("open 100000 rows into a dataset", "OpenDataSet", "FetchBare");
    reporter.printRatio("apply 10000 modified rows", "ApplyDataSet", "ApplyBare");
    return 0;
}
