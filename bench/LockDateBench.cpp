// The lock date's OK on a book of 100,000 journal lines (the marks of half
// of them, the setting, the refresh event), against the two UPDATE
// statements of the marks run bare in one transaction. Before every run all
// marks are cleared, so both sides mark the same rows. Prints the ratio.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "LockDate.h"
#include "Prompt.h"
#include "Query.h"
#include "Transaction.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// main fills one scratch book through the shared g_dm and then lets the two benchmark functions
// work on it in turn. run carries both the untimed clearing and the timed bare side, putting the
// UPDATEs of both tables into one transaction. g_dm must point to an opened book before fill or a
// benchmark is called, since none of these functions checks it.
constexpr int kLines = 100000;
const QDate kLock(2024, 6, 30);
TDatMod* g_dm = nullptr;

// The statement carries %1 for the table name, because a table cannot be a bound parameter. An
// invalid date means the statement has no RECDATE parameter, as in clearMarks, and nothing is
// bound.
void run(const QString& sql, const QDate& date)
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    {
        // The inner block ends the query's life before the transaction is committed.
        zk::db::Query q(c, &t);
        for (const char* table : {"SIWAKE", "GETUDO_UNIQUE"}) {
            q.setSql(sql.arg(QLatin1String(table)));
            if (date.isValid()) q.param(QStringLiteral("RECDATE")).setDate(date);
            q.execute();
        }
    }
    t.commit();
}

void clearMarks() { run(QStringLiteral("UPDATE %1 SET FIXED = FALSE WHERE FIXED = TRUE"), QDate()); }

void fill()
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    {
        zk::db::Query q(c, &t);
        q.setSql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, RECEIPTNO, FIXED, "
                                "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:N, :D, :K, 100, :G, 0, FALSE, "
                                "FALSE, 7, 'u', CURRENT_TIMESTAMP)"));
        for (int i = 0; i < kLines; ++i) {
            q.param(QStringLiteral("N")).setInt(i + 1);
            // 2024 has 366 days, so the dates run to December 31 and start over. The 182 days up
            // to June 30 are covered 273 times in full, plus 82 rows of the last partial round,
            // which puts 49,768 lines under kLock.
            q.param(QStringLiteral("D")).setDate(QDate(2024, 1, 1).addDays(i % 366));
            q.param(QStringLiteral("K")).setInt(101 + i % 10);
            q.param(QStringLiteral("G")).setCurrency(zk::Currency::fromInt(100 + i % 5000));
            q.execute();
        }
        q.setSql(QStringLiteral("INSERT INTO GETUDO_UNIQUE (RECDATE, UNIQUETYPE, KARICODE, KASICODE, HINMEICODE, "
                                "UNIQUENO, FIXED, DELETED, UPDATEUSER, UPDATETIME) VALUES (:D, 1, :K, 100, 0, 1, FALSE, "
                                "FALSE, 'u', CURRENT_TIMESTAMP)"));
        // Ten KARICODE values on the first of twelve months give 120 rows; the 60 from January to
        // June fall under kLock.
        for (int m = 1; m <= 12; ++m)
            for (int k = 0; k < 10; ++k) {
                q.param(QStringLiteral("D")).setDate(QDate(2024, m, 1));
                q.param(QStringLiteral("K")).setInt(101 + k);
                q.execute();
            }
    }
    t.commit();
    zk::db::Query gen(c);
    // The lines were numbered 1 to 100,000 explicitly, so the sequence is moved up to match. The
    // next number drawn with step 1 is 100,001 and cannot collide with them.
    gen.setSql(QStringLiteral("SET GENERATOR SIWAKE TO %1").arg(kLines));
    gen.execute();
}

void BM_LockDateOk(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearMarks();
        state.ResumeTiming();
        ApplyLockDate(*g_dm, kLock);
    }
}

void BM_LockDateRaw(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearMarks();
        state.ResumeTiming();
        run(QStringLiteral("UPDATE %1 SET FIXED = TRUE WHERE RECDATE <= :RECDATE"), kLock);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared before dm, so the folder is removed after dm is destroyed.
    QTemporaryDir home;
    UseScratchHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zk::ScriptedPrompt prompt;
    zk::PromptScope promptScope(prompt);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    fill();
    std::printf("machine: %s\n", BenchMachine().c_str());
    // Registering the pair in every round interleaves the two sides, so a slow phase of the
    // machine does not hit just one of them.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("LockDateRaw", BM_LockDateRaw)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("LockDateOk", BM_LockDateOk)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("lock date OK on 100000 lines", "LockDateOk", "LockDateRaw");
    if (!prompt.asked.isEmpty()) std::printf("asked: %s\n", qPrintable(prompt.asked.join(u'|')));
    QFile load(QStringLiteral("/proc/loadavg"));
    std::printf("load average at the end: %s", load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "?\n");
    dm.LogOut(false, true);
    return 0;
}
