// The account summary screen over a generated book of 100,000 journal
// lines, in one run:
//   - one account's entry list for 12 months and for all data, loaded
//     through the screen (engine, list, labels, line chart), against the
//     list's SELECT fetched bare;
//   - the asset overview's recalculation and table fill against its grouped
//     SELECT fetched bare;
//   - the list's "全て表示" as the user gives it: the menu command on the shown
//     screen, timed until the program is idle again (the list, the overview,
//     the chart and the painting), fastest of several.
#include "AppRegistry.h"
#include "BenchSupport.h"
#include "BookList.h"
#include "ClientDataSet.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "EditMod.h"
#include "ExpandCurrencyGrid.h"
#include "FrameKouzaSyukei.h"
#include "HimokuListMaker.h"
#include "Prompt.h"
#include "Query.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr int kKouzaLines = 100000;
constexpr int kKouzaCash = 100;
const QDate kKouzaDay(2024, 6, 30);

QString g_kouzaFile;
TFrameKouzaSyukei* g_kouza = nullptr;

zk::db::ConnectionParams kouzaParams()
{
    zk::db::ConnectionParams p;
    p.database = g_kouzaFile;
    return p;
}

// Lines over the two years up to the overview day; one in five on cash.
void kouzaFill()
{
    zk::db::Connection c(kouzaParams());
    c.open();
    std::vector<int> expense, income, accounts;
    {
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT CODE, BUNRUI FROM HIMOKU WHERE NODETYPE = 60 AND DELETED = False"));
        q.open();
        while (q.next()) {
            const int b = q.field(1).asInt();
            if (q.field(0).asInt() == kKouzaCash) continue;  // cash gets its own share below
            (b == 1 ? income : b == 2 ? expense : b > 52 ? accounts : expense).push_back(q.field(0).asInt());
        }
    }
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
        "PERSONCODE, RESERVED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (NEXT VALUE FOR SIWAKE, :D, "
        ":KARI, :KASI, :G, 1, 0, 0, 0, False, False, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    q.prepare();
    quint32 seed = 4711;
    auto rnd = [&seed](std::size_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % quint32(n);
    };
    const QDate first = kKouzaDay.addDays(-730);
    for (int i = 0; i < kKouzaLines; ++i) {
        q.param(QStringLiteral("D")).setDate(first.addDays(rnd(731)));
        const int account = rnd(5) == 0 ? kKouzaCash : accounts[rnd(accounts.size())];
        const bool in = rnd(10) == 0;
        q.param(QStringLiteral("KARI")).setInt(in ? account : expense[rnd(expense.size())]);
        q.param(QStringLiteral("KASI")).setInt(in ? income[rnd(income.size())] : account);
        q.param(QStringLiteral("G")).setCurrency(zk::Currency::fromInt(100 + rnd(30000)));
        q.execute();
    }
    t.commit();
}

void kouzaLoad(TMeisaiKianMode mode)
{
    g_kouza->ActMeisaiYearExecute(mode);
    TKouzaSyukeiData& e = g_kouza->SyukeiData();
    e.SetNextHimokuData(AllHimokuDic.value(kKouzaCash, nullptr));
    e.SetMeisaiMode(kouza::mmOneKouza);
    g_kouza->LoadMeisai();
}

void BM_KouzaList(benchmark::State& state, TMeisaiKianMode mode)
{
    for (auto _ : state) {
        kouzaLoad(mode);
        benchmark::DoNotOptimize(g_kouza->MeisaiClt()->RecordCount());
    }
}

// The list's statement, every column read, the bounds the screen used.
int listSelect(zk::db::Connection& c, bool all, const QDate& from, const QDate& to)
{
    zk::db::Query q(c);
    q.setSql(QStringLiteral(
                 "SELECT M.DATANO, M.RECDATE, M.KARICODE, M.KASICODE, M.QUANTITY, M.KINGAKU, M.ZEIATUKAI, "
                 "M.RESERVED, M.BIKOU, H.NAME, S.NAME, P.NAME FROM SIWAKE M LEFT OUTER JOIN HINMEI H ON "
                 "M.HINMEICODE = H.CODE LEFT OUTER JOIN SHOP S ON M.SHOPCODE = S.CODE LEFT OUTER JOIN PERSON P "
                 "ON M.PERSONCODE = P.CODE WHERE M.DELETED = False AND (M.KARICODE = :C OR M.KASICODE = :C)") +
             (all ? QString() : QStringLiteral(" AND M.RECDATE >= :F AND M.RECDATE <= :T")) +
             QStringLiteral(" ORDER BY M.RECDATE, M.DATANO"));
    q.param(QStringLiteral("C")).setInt(kKouzaCash);
    if (!all) {
        q.param(QStringLiteral("F")).setDate(from);
        q.param(QStringLiteral("T")).setDate(to);
    }
    q.open();
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < 12; ++i) benchmark::DoNotOptimize(q.field(i).isNull());
        ++rows;
    }
    return rows;
}

void BM_KouzaListSelect(benchmark::State& state, TMeisaiKianMode mode)
{
    kouzaLoad(mode);
    const QDate from = g_kouza->SyukeiData().MeisaiStratDay(), to = g_kouza->SyukeiData().MeisaiEndDay();
    const bool all = mode == mkAll;
    zk::db::Connection c(kouzaParams());
    c.open();
    // A new connection reads its first statement from cold caches; the
    // screen's own connection is warm, so the baseline is warmed alike.
    listSelect(c, all, from, to);
    for (auto _ : state) benchmark::DoNotOptimize(listSelect(c, all, from, to));
}

void BM_KouzaOverview(benchmark::State& state)
{
    for (auto _ : state) {
        g_kouza->DoSyukei(false);
        benchmark::DoNotOptimize(g_kouza->HyouSougou()->GetData(1, 1));
    }
}

zk::Currency overviewSelect(zk::db::Connection& c)
{
    zk::db::Query q(c);
    q.setSql(QStringLiteral("SELECT M.KARICODE, M.KASICODE, SUM(M.KINGAKU) FROM SIWAKE M WHERE M.DELETED = False "
                            "AND M.RESERVED = False AND M.RECDATE <= :D GROUP BY 1, 2"));
    q.param(QStringLiteral("D")).setDate(kKouzaDay);
    q.open();
    zk::Currency sum;
    while (q.next()) sum += q.field(2).asCurrency();
    return sum;
}

void BM_KouzaOverviewSelect(benchmark::State& state)
{
    zk::db::Connection c(kouzaParams());
    c.open();
    overviewSelect(c);  // warmed as the screen's connection is
    for (auto _ : state) benchmark::DoNotOptimize(overviewSelect(c));
}

// From the command until the event loop is about to wait again: the
// screen's idle work and every paint it asked for are done by then.
double commandToIdleMs(QAction* command)
{
    QEventLoop loop;
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    const QMetaObject::Connection idle =
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    command->trigger();
    loop.exec();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(idle);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_kouzaFile = home.filePath(QStringLiteral("kouza.fdb"));
    // ZK_BENCH_KOUZA_BOOK names a file that keeps the made book for later
    // runs (a profiler's, A/B pairs); off by default.
    const QString cached = qEnvironmentVariable("ZK_BENCH_KOUZA_BOOK");
    if (!cached.isEmpty() && QFile::exists(cached)) {
        if (!QFile::copy(cached, g_kouzaFile)) return 1;
    } else {
        if (!CreateNewKakeiboDB(g_kouzaFile, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {})) return 1;
        kouzaFill();
        if (!cached.isEmpty() && !QFile::copy(g_kouzaFile, cached)) return 1;
    }
    AppBookList().Write(QStringLiteral("bench"), MakeConnectionString(false, {}, {}, {}, {}, g_kouzaFile, false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) return 2;
    CommonState().SetMainSimeTuki(12);
    CommonState().SetMainNendoShift(0);
    TFrameKouzaSyukei frame(dm, nullptr, false);
    frame.CreateForm();
    frame.FirstShowInit();
    frame.resize(1200, 800);
    frame.DTPGaiyoSimeBiEdit()->setDate(kKouzaDay);
    frame.Reload();
    g_kouza = &frame;
    {
        // "全て表示" on the shown screen with its default list (12 months of cash).
        frame.show();
        kouzaLoad(mkMonth12);
        QCoreApplication::processEvents();
        QAction* all = frame.findChild<QAction*>(QStringLiteral("ActMeisaiKakoAllYear"));
        QAction* months = frame.findChild<QAction*>(QStringLiteral("ActMeisaiMonth12"));
        if (!all || !months) return 3;
        double fastest = 1e9;
        for (int i = 0; i < 5; ++i) {
            fastest = std::min(fastest, commandToIdleMs(all));
            std::printf("全て表示: %d rows\n", frame.MeisaiClt()->RecordCount());
            commandToIdleMs(months);
        }
        RatioReporter::printFigure("passbook all data command to idle", fastest, "ms");
        frame.hide();
    }
    kouzaLoad(mkMonth12);
    std::printf("%d lines; cash 12 months: %d rows\n", kKouzaLines, frame.MeisaiClt()->RecordCount());

    // Ten rounds of single runs, the fastest of each kept: on a shared
    // machine a run that falls in a quiet moment is what compares the list
    // with its statement; a mean of a few runs keeps whatever load it met.
    for (int round = 0; round < 10; ++round) {
        for (const auto& [name, mode] : {std::pair{"12", mkMonth12}, std::pair{"All", mkAll}}) {
            benchmark::RegisterBenchmark((std::string("KouzaListSelect") + name).c_str(), BM_KouzaListSelect, mode)
                ->Iterations(1)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("KouzaList") + name).c_str(), BM_KouzaList, mode)
                ->Iterations(1)->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("KouzaOverviewSelect", BM_KouzaOverviewSelect)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("KouzaOverview", BM_KouzaOverview)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Goals (bench/goals.tsv): the lists within 1.5 of their SELECT, the
    // overview within 1.3.
    reporter.printRatio("cash-list-12-months", "KouzaList12", "KouzaListSelect12");
    reporter.printRatio("cash-list-all-data", "KouzaListAll", "KouzaListSelectAll");
    reporter.printRatio("asset-overview", "KouzaOverview", "KouzaOverviewSelect");
    g_kouza = nullptr;
    return 0;
}
