// The diary search on a generated ten-year book of 3,650 diary days of
// about 300 characters each, in one run:
// - the fuzzy search (TMemoSearchList in its fuzzy mode) against the same
//   statement fetched bare plus the same folding and matching in a loop;
// - the LIKE search against its statement fetched bare with the same
//   parameters.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "FuzzyRegExp.h"
#include "MemoSearch.h"
#include "Query.h"
#include "Transaction.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Counted in days, not calendar years: from kFirst, 3650 days end on 28 December 2025.
constexpr int kDays = 3650;
const QDate kFirst(2016, 1, 1);
// Half-width here, while fillBook stores three spellings, so finding them all takes folding.
const QString kFuzzyText = QStringLiteral("ﾃｽﾄ");
const QString kLikeText = QStringLiteral("テスト");

TDatMod* g_dm = nullptr;
// Raised by fillBook and compared by both fuzzy benchmarks, so the book must be filled exactly
// once before they run.
int g_expected = 0;  // days whose text holds the word in any spelling

// Builds the texts from fixed pieces with a fixed seed, so the book and the number of hits are the
// same in each run. None of the pieces contains the search word.
void fillBook()
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query diary(c, &t);
    diary.setSql(QStringLiteral("INSERT INTO DIARY (RECDATE, PLAINMEMO, DELETED, UPDATEUSER, UPDATETIME)"
                                " VALUES (:D, :P, False, 'BENCH', CURRENT_TIMESTAMP)"));
    diary.prepare();
    zk::db::Query schedule(c, &t);
    schedule.setSql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                                   " VALUES (:D, :T, '予定のメモ', 1, False, 'BENCH', CURRENT_TIMESTAMP)"));
    schedule.prepare();
    const QStringList pieces = {QStringLiteral("今日は晴れ。"), QStringLiteral("公園を散歩して、"),
                                QStringLiteral("夕方に買い物をした。"), QStringLiteral("ｺｰﾋｰを飲んだ。"),
                                QStringLiteral("Walking in the park. "), QStringLiteral("明日は雨らしい。"),
                                QStringLiteral("子どもと遊んだ。"), QStringLiteral("ニュースを見た。")};
    const QStringList words = {QStringLiteral("テスト"), QStringLiteral("てすと"), QStringLiteral("ﾃｽﾄ")};
    quint32 seed = 4242;
    auto rnd = [&seed](quint32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < kDays; ++i) {
        const QDate d = kFirst.addDays(i);
        QString text;
        // About one day in ten gets the word. This is drawn before the text, so the decision does
        // not depend on the text's length.
        const bool word = rnd(10) == 0;
        while (text.size() < 300) {
            text += pieces[int(rnd(quint32(pieces.size())))];
            // Puts the word in once, after the first piece that takes the text past 150
            // characters. The longest piece has 21, so this happens by 171 and a chosen day cannot
            // reach 300 without it. Day 4 gets words[1], the hiragana spelling.
            if (word && text.size() > 150 && !text.contains(words[i % 3])) text += words[i % 3];
        }
        if (word) ++g_expected;
        diary.param(QStringLiteral("D")).setDate(d);
        diary.param(QStringLiteral("P")).setString(text);
        diary.execute();
        // Days 0, 4, 8 and so on, 913 rows in all. Their titles and memos do not hold the word, so
        // g_expected counts diary texts alone.
        if (i % 4 == 0) {
            schedule.param(QStringLiteral("D")).setDate(d);
            schedule.param(QStringLiteral("T")).setString(QStringLiteral("行事%1").arg(d.day()));
            schedule.execute();
        }
    }
    t.commit();
}

// The same list runs the search in every iteration; the check after the loop looks at the last
// result.
void BM_FuzzySearch(benchmark::State& state)
{
    TMemoSearchList list(*g_dm);
    for (auto _ : state) {
        list.Execute(kFuzzyText, true);
        benchmark::DoNotOptimize(list.DiaryListClt.RecordCount());
    }
    if (list.DiaryListClt.RecordCount() != g_expected) state.SkipWithError("wrong fuzzy count");
}

// The statement fetched bare, each row's three texts folded and matched.
void BM_FuzzyBare(benchmark::State& state)
{
    zk::db::Connection& c = g_dm->MainConnection();
    // This form of the statement takes no parameters: it delivers all candidate rows, and the
    // matching happens in the loop below.
    const QString sql = MemoSearchSql(false);
    int found = 0;
    for (auto _ : state) {
        // Constructed inside the loop, so preparing the pattern is timed as well.
        TFuzzyRegExp re(kFuzzyText);
        zk::db::Transaction t(c);
        t.start();
        zk::db::Query q(c, &t);
        q.setSql(sql);
        q.open();
        found = 0;
        while (q.next()) {
            QVariant v[5];
            // All five columns are converted, although only 1, 3 and 4 are matched, so that
            // fetching costs the same whether a row matches or not.
            for (int i = 0; i < 5; ++i) v[i] = q.field(i).asVariant();
            for (int i : {1, 3, 4})
                if (!v[i].isNull() && re.Match(v[i].toString())) {
                    // The break counts a row once even if several of its texts match.
                    ++found;
                    break;
                }
        }
        t.commit();
    }
    if (found != g_expected) state.SkipWithError("wrong bare fuzzy count");
}

void BM_LikeSearch(benchmark::State& state)
{
    TMemoSearchList list(*g_dm);
    for (auto _ : state) {
        list.Execute(kLikeText, false);
        benchmark::DoNotOptimize(list.DiaryListClt.RecordCount());
    }
    // Checks only that something was found: g_expected covers all three spellings, and how many of
    // them LIKE accepts is up to the database.
    if (list.DiaryListClt.RecordCount() == 0) state.SkipWithError("nothing found");
}

void BM_LikeBare(benchmark::State& state)
{
    zk::db::Connection& c = g_dm->MainConnection();
    const QString sql = MemoSearchSql(true);
    // One pattern serves all three text columns. It is made outside the timing, whereas
    // BM_LikeSearch has Execute start from the plain word.
    const QString p = MemoSearchLikeParam(kLikeText);
    int rows = 0;
    for (auto _ : state) {
        zk::db::Transaction t(c);
        t.start();
        zk::db::Query q(c, &t);
        q.setSql(sql);
        q.param(QStringLiteral("PLAINMEMO")).setString(p);
        q.param(QStringLiteral("TITLE")).setString(p);
        q.param(QStringLiteral("MEMO")).setString(p);
        q.open();
        // Reset in each iteration, so the final check sees one pass and not a running total.
        rows = 0;
        while (q.next()) {
            for (int i = 0; i < q.fieldCount(); ++i) benchmark::DoNotOptimize(q.field(i).asVariant());
            ++rows;
        }
        t.commit();
    }
    if (rows == 0) state.SkipWithError("nothing found");
}

}  // namespace

// fillBook must run before the summary line and the benchmarks, which read g_expected. A book that
// cannot be opened ends the program with 1 before anything is measured.
int main(int argc, char** argv)
{
    // Must precede the QApplication, which chooses the platform plugin when constructed.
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
    std::printf("book: %d diary days of about 300 characters, a schedule row every fourth day; %d days hold the word\n",
                kDays, g_expected);
    // Each baseline runs directly before its counterpart, and the whole set three times, so both
    // sides of a ratio see similar machine load.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("FuzzyBare", BM_FuzzyBare)->Iterations(10)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("FuzzySearch", BM_FuzzySearch)->Iterations(10)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("LikeBare", BM_LikeBare)->Iterations(10)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("LikeSearch", BM_LikeSearch)->Iterations(10)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The search comes first and its baseline second, under the names registered above.
    reporter.printRatio("diary fuzzy search", "FuzzySearch", "FuzzyBare");
    reporter.printRatio("diary LIKE search", "LikeSearch", "LikeBare");
    QFile load(QStringLiteral("/proc/loadavg"));
    std::printf("load average at the end: %s", load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "?\n");
    // Logs out while the application object and the temporary directory still exist; both are
    // destroyed after the data module.
    dm.LogOut(false, true);
    return 0;
}
