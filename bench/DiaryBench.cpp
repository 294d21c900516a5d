// The diary screen's load of one month: TDiaryList::Load (the month's query,
// the placeholder rows, the holiday names and the merge) on a generated
// ten-year book with a diary text, a schedule row and 30 journal lines every
// day, against the same query fetched bare through the same database layer,
// in one run.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "DiaryList.h"
#include "Query.h"
#include "RtfWriter.h"
#include "Transaction.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>

namespace {

// Ten years from kFirst are 3653 days with the three leap days, so the book holds 109,590 journal
// lines.
constexpr int kYears = 10;
constexpr int kLinesPerDay = 30;
const QDate kFirst(2016, 1, 1);
// Lies well inside the generated years, so the whole month shown has data.
const QDate kShown(2021, 6, 15);

// Set by main before fillBook and the benchmarks use it; main keeps ownership.
TDatMod* g_dm = nullptr;

// Fills three tables day by day in one transaction, with one prepared statement per table.
void fillBook()
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query line(c, &t);
    line.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, RESERVED, DELETED, IDENTKEY, "
        "UPDATEUSER, UPDATETIME) VALUES (:D, :KARI, :KASI, :G, 1, False, False, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    line.prepare();
    zk::db::Query diary(c, &t);
    diary.setSql(QStringLiteral("INSERT INTO DIARY (RECDATE, RICHMEMO, PLAINMEMO, DELETED, UPDATEUSER, UPDATETIME)"
                                " VALUES (:D, :R, :P, False, 'BENCH', CURRENT_TIMESTAMP)"));
    diary.prepare();
    zk::db::Query schedule(c, &t);
    schedule.setSql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                                   " VALUES (:D, :T, '予定のメモ', 1, False, 'BENCH', CURRENT_TIMESTAMP)"));
    schedule.prepare();
    // The rich and the plain text come from the same document, so the two columns agree. They are
    // made once and stored unchanged for all days.
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("今日は晴れ。公園を散歩して、夕方に買い物をした。\n明日は雨らしい。"));
    const QByteArray rtf = zk::rtf::WriteRtf(doc);
    const QString plain = doc.toPlainText();
    quint32 seed = 777;
    // A small generator with a fixed seed, so each run builds the same book. Unsigned arithmetic
    // wraps by definition, and the shift drops the low bits, which vary least in such a generator.
    auto rnd = [&seed](quint32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const QDate end = kFirst.addYears(kYears);
    for (QDate d = kFirst; d < end; d = d.addDays(1)) {
        for (int i = 0; i < kLinesPerDay; ++i) {
            line.param(QStringLiteral("D")).setDate(d);
            // About one line in ten is income, booked as 124 against 118; the others use 101 to
            // 110 against 100. The order of the rnd calls is part of the data: another call would
            // change all later lines.
            const bool income = rnd(10) == 0;
            line.param(QStringLiteral("KARI")).setInt(income ? 124 : 101 + int(rnd(10)));
            line.param(QStringLiteral("KASI")).setInt(income ? 118 : 100);
            line.param(QStringLiteral("G")).setCurrency(zk::Currency::fromInt(100 + rnd(9000)));
            line.execute();
        }
        diary.param(QStringLiteral("D")).setDate(d);
        diary.param(QStringLiteral("R")).setBytes(rtf);
        diary.param(QStringLiteral("P")).setString(plain);
        diary.execute();
        schedule.param(QStringLiteral("D")).setDate(d);
        schedule.param(QStringLiteral("T")).setString(QStringLiteral("行事%1").arg(d.day()));
        schedule.execute();
    }
    t.commit();
}

// Reloads the same list in every iteration, so replacing the previous rows is part of the measured
// work.
void BM_LoadDiary(benchmark::State& state)
{
    TDiaryList list(*g_dm);
    const TDiaryDays days = DiaryDays(drMonth, kShown.year(), kShown.month(), kShown);
    for (auto _ : state) {
        list.Load(days, kShown);
        benchmark::DoNotOptimize(list.DiaryListClt.RecordCount());
    }
    // Rows left over from an earlier Load would show up here as a count above DayCount.
    if (list.DiaryListClt.RecordCount() != days.DayCount()) state.SkipWithError("wrong day count");
}

// The same statement, its rows and every column fetched, nothing else.
void BM_BareQuery(benchmark::State& state)
{
    zk::db::Connection& c = g_dm->MainConnection();
    const TDiaryDays days = DiaryDays(drMonth, kShown.year(), kShown.month(), kShown);
    // Built once outside the timing, from the current display settings.
    const QString sql = TDiaryList::DiaryListSql(GetTokubetuShow(), GetIncludeReseved());
    int rows = 0;
    for (auto _ : state) {
        // A transaction per iteration, with its start and commit timed along with the fetch.
        zk::db::Transaction t(c);
        t.start();
        zk::db::Query q(c, &t);
        q.setSql(sql);
        q.param(QStringLiteral("StratDate")).setDate(days.StartDate);
        q.param(QStringLiteral("EndDate")).setDate(days.EndDate);
        q.open();
        rows = 0;
        while (q.next()) {
            // Each value is converted to a QVariant and handed to DoNotOptimize, so the conversion
            // cannot be dropped as unused.
            for (int i = 0; i < q.fieldCount(); ++i) benchmark::DoNotOptimize(q.field(i).asVariant());
            ++rows;
        }
        t.commit();
    }
    // The statement returns one row per day: June 2021 must give 30 rows although it has 900
    // journal lines. The count is that of the last iteration.
    if (rows != days.StartDate.daysInMonth()) state.SkipWithError("wrong row count");
}

}  // namespace

// Order matters: the book is opened and filled before any benchmark runs. The temporary directory
// is declared before the data module, so it is removed only after the module is gone.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the QApplication is constructed, so this must come first.
    // Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    UseScratchHome(home);
    QApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    fillBook();
    std::printf("machine: %s\n", BenchMachine().c_str());
    std::printf("book: %d years, a diary text, a schedule row and %d lines every day\n", kYears, kLinesPerDay);
    // The two alternate over three rounds, so a slow spell of the machine does not fall on one of
    // them alone.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("BareQuery", BM_BareQuery)->Iterations(30)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("LoadDiary", BM_LoadDiary)->Iterations(30)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("diary month load", "LoadDiary", "BareQuery");
    QFile load(QStringLiteral("/proc/loadavg"));
    // The temporary byte array lives until printf returns, so its pointer stays valid. The format
    // has no newline because the file's text brings its own.
    std::printf("load average at the end: %s", load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "?\n");
    dm.LogOut(false, true);
    return 0;
}
