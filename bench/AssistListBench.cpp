// The input assistant's item list of one category with a two-character
// assist text, on a generated book of 20,000 item names, 60 categories and
// 100,000 journal lines: TDatModSelecter::GridSelecterSet (build the
// statement, open the dataset through the shared provider, fetch) against
// the same statement and parameters read bare through the Firebird layer;
// and the same request repeated unchanged (no statement reaches the engine).
#include "BenchSupport.h"

#include "AimaiConvert.h"
#include "AppRegistry.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "DatModSelecter.h"
#include "Prompt.h"
#include "Query.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds a generated book in a temporary home, opens it through TDatMod and times three ways of
// getting one category's item list. main stores the data module, the selecter and the built
// statement with its parameters in globals, which the benchmark functions read, so all of these
// must be set before the benchmarks run. prepareRequest puts the same request into the selecter
// before the statement is built and before each GridSelecterSet call, so both sides answer the
// same question.
constexpr int kItems = 20000, kCategories = 60, kLines = 100000, kFirstCategory = 200;
// Category 207. Items whose index leaves 7 when divided by 60 are listed under it: 7, 67, 127 and
// so on, 334 of the 20,000.
const int kCategory = kFirstCategory + 7;
TDatMod* g_dm = nullptr;
TDatModSelecter* g_sel = nullptr;
// The statement and parameters are captured once in main, so BM_BareFetch replays them and its
// time holds no statement building.
QString g_text;
TSqlParams g_params;
int g_rows = 0;

// Writes all rows in one transaction, committed at the end. The queries are declared after the
// transaction, and that after the connection, so they are destroyed in the reverse order; all are
// gone before main opens the book.
void fillBook(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral(
        "INSERT INTO HIMOKU (CODE, POS, NAME, AIMAI, MEMO, NODETYPE, BUNRUI, OYACODE, OTHERCODE, STARTDATE, "
        "SYOKIZAN, SIMEBI, FURIKOMIBI, CYCLE, HOLIDAYSHIFT, AUTOPAY, AITECODE, SIMESHIFT, SIMEADDDAY, "
        "SIMEHOLIDAYSHIFT, ZEIATUKAI, ZEIRITU, TOKUBETU, YOSANWARN, SYUSIHANDLE, VISIBLE, SYSTEM, DELETED, "
        "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:CODE, :CODE, :NAME, '', '', 60, 2, 2, 0, '1980-01-01', 0, "
        "31, -1, -1, 0, False, 100, 0, 0, 0, 1, NULL, False, True, False, True, False, False, 0, 'BENCH', "
        "CURRENT_TIMESTAMP)"));
    for (int i = 0; i < kCategories; ++i) {
        q.param(QStringLiteral("CODE")).setInt(kFirstCategory + i);
        q.param(QStringLiteral("NAME")).setString(QStringLiteral("費目%1").arg(i));
        q.execute();
    }
    zk::db::Query item(c, &t), list(c, &t), used(c, &t);
    item.setSql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, SYSTEM, "
                               "DELETED, UPDATEUSER, UPDATETIME) VALUES (:CODE, :NAME, :AIMAI, 1, 0, 3, NULL, False, "
                               "False, 'BENCH', CURRENT_TIMESTAMP)"));
    list.setSql(QStringLiteral("INSERT INTO HINMEILIST (HIMOKUCODE, OYACODE, KOCODE, VISIBLE, DELETED, UPDATEUSER, "
                               "UPDATETIME) VALUES (:H, :O, :K, True, False, 'BENCH', CURRENT_TIMESTAMP)"));
    used.setSql(QStringLiteral("INSERT INTO HIMOKU_HINMEILIST (HIMOKUCODE, KARI, HINMEICODE, UPDATEUSER, UPDATETIME) "
                               "VALUES (:H, True, :I, 'BENCH', CURRENT_TIMESTAMP)"));
    // Readings from a few syllables, so a two-kana text finds some of a
    // category's names, not all.
    const QStringList syllables{QStringLiteral("か"), QStringLiteral("さ"), QStringLiteral("た"),
                                QStringLiteral("な"), QStringLiteral("は"), QStringLiteral("ま")};
    for (int i = 0; i < kItems; ++i) {
        const int code = 10001 + i;
        // The index is read as three base-6 digits, lowest first: item 6 gives digits 0, 1, 0 and
        // the reading "かさか". Readings repeat after 216 items; the index appended to the name keeps
        // names distinct.
        const QString reading = syllables[i % 6] + syllables[(i / 6) % 6] + syllables[(i / 36) % 6];
        item.param(QStringLiteral("CODE")).setInt(code);
        item.param(QStringLiteral("NAME")).setString(reading + QString::number(i));
        item.param(QStringLiteral("AIMAI")).setString(AimaiConvertText(reading) + QString::number(i));
        item.execute();
        const int category = kFirstCategory + i % kCategories;
        list.param(QStringLiteral("H")).setInt(category);
        list.param(QStringLiteral("O")).setInt(code);
        // The parameter must go back to 0 for each item, because the branch below leaves a child's
        // code in it.
        list.param(QStringLiteral("K")).setInt(0);
        list.execute();
        // Every fifth item gets a second row naming the next item as its child: item 5, code
        // 10006, has one row with 0 and one with 10007.
        if (i % 5 == 0) {
            list.param(QStringLiteral("K")).setInt(10001 + (i + 1) % kItems);
            list.execute();
        }
        // Multiplying by 7 spreads use differently from listing: item 1 is listed under category
        // 201 but used under 207. The two agree only when the index is a multiple of 10.
        used.param(QStringLiteral("H")).setInt(kFirstCategory + (i * 7) % kCategories);
        used.param(QStringLiteral("I")).setInt(code);
        used.execute();
    }
    zk::db::Query line(c, &t);
    line.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, RESERVED, DELETED, "
        "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:D, :KARI, 100, :G, 1, :I, False, False, 1, 'BENCH', "
        "CURRENT_TIMESTAMP)"));
    const QDate first(2023, 1, 1);
    for (int i = 0; i < kLines; ++i) {
        // The dates cycle through 730 days, from 2023-01-01 to 2024-12-30.
        line.param(QStringLiteral("D")).setDate(first.addDays(i % 730));
        line.param(QStringLiteral("KARI")).setInt(kFirstCategory + i % kCategories);
        line.param(QStringLiteral("G")).setCurrency(zk::Currency::fromInt(100 + i % 5000));
        line.param(QStringLiteral("I")).setInt(10001 + (i * 13) % kItems);
        line.execute();
    }
    t.commit();
}

// Sets the state of the request that BuildSql and GridSelecterSet work from. The benchmarks call
// it inside their timed loops, so the setters' cost is part of those figures.
void prepareRequest()
{
    g_sel->SetSyuSiIdo(ssDeru);
    g_sel->SetHimokuMode(60, {}, QString());
    g_sel->SetSearchText(QStringLiteral("かさ"));
    g_sel->SetNeedAsist(true);
    g_sel->SetSelecterHimokuCODE(kCategory);
    g_sel->SetDataStyle(dsNormal);
}

void BM_GridSelecterSet(benchmark::State& state)
{
    for (auto _ : state) {
        prepareRequest();
        // The fifth argument is true here and false in BM_Unchanged; the calls are otherwise the
        // same.
        g_sel->GridSelecterSet(siHinmei, kCategory, ssDeru, dsNormal, true, false);
        g_rows = g_sel->HinmeiClt.RecordCount();
    }
}

void BM_BareFetch(benchmark::State& state)
{
    for (auto _ : state) {
        // A new query each pass keeps setting the text, binding and opening inside the measured
        // time.
        zk::db::Query q(g_dm->MainConnection());
        q.setSql(g_text);
        for (const TSqlParam& p : g_params) q.param(p.Name).setValue(p.Value);
        q.open();
        int rows = 0;
        const int n = q.fieldCount();
        while (q.next()) {
            // Every column is converted to a variant, and DoNotOptimize stops the compiler from
            // dropping the unused values.
            for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(q.field(i).asVariant());
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}

void BM_Unchanged(benchmark::State& state)
{
    prepareRequest();
    // This first call may run statements, so the counter is read only after it. From there on the
    // loop must leave the counter as it was, or the benchmark is reported as an error.
    g_sel->GridSelecterSet(siHinmei, kCategory, ssDeru, dsNormal, false, false);
    const uint64_t before = zk::db::StatementsRun();
    for (auto _ : state) {
        prepareRequest();
        g_sel->GridSelecterSet(siHinmei, kCategory, ssDeru, dsNormal, false, false);
    }
    if (zk::db::StatementsRun() != before) state.SkipWithError("an unchanged request reached the engine");
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last: the data module and selecter are gone before
    // the folder with the book is removed.
    QTemporaryDir home;
    zk::test::FixEnvironment(QFile::encodeName(home.path()), QFile::encodeName(home.path() + QStringLiteral("/config")));
    // Must be set before QApplication is constructed, which picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    if (!CreateNewKakeiboDB(file, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {})) return 1;
    fillBook(file);
    AppBookList().Write(QStringLiteral("bench"), MakeConnectionString(false, {}, {}, {}, {}, file, false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) return 1;
    TDatModSelecter sel(dm);
    g_dm = &dm;
    g_sel = &sel;
    prepareRequest();
    // Needs the request set just above. A failure here, as in the earlier steps, ends with status
    // 1 before anything is measured.
    if (!sel.BuildSql(siHinmei, g_text, g_params, false)) return 1;
    // One untimed fetch supplies the row count printed below.
    sel.GridSelecterSet(siHinmei, kCategory, ssDeru, dsNormal, true, false);
    std::printf("item list of category %d with \"かさ\": %d rows\n", kCategory, sel.HinmeiClt.RecordCount());

    // The rounds alternate the two, so a slow spell of the machine is likely to touch both. Five
    // rounds of 20 iterations give each 100 passes.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("BareFetch", BM_BareFetch)->Iterations(20)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("GridSelecterSet", BM_GridSelecterSet)->Iterations(20)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("UnchangedRequest", BM_Unchanged)->Iterations(1000)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("assisted item list of one category", "GridSelecterSet", "BareFetch");
    // A benchmark filter on the command line can leave this one out, so its result is looked up
    // before it is printed.
    const auto it = reporter.seconds.find("UnchangedRequest");
    if (it != reporter.seconds.end()) reporter.printFigure("unchanged request", reporter.milliseconds("UnchangedRequest"), "ms");
    return 0;
}
