// The drill-down line list over a year of 10,000 lines of one category
// (statement, open, first paint offscreen) against the same SELECT fetched
// bare into a QStandardItemModel shown in a plain QTableView, in one run.
// Prints the ratio.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "FrameMeisaiGrid.h"
#include "MeisaiGridSql.h"
#include "Query.h"
#include "Transaction.h"

#include <QApplication>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// main fills one scratch book through g_dm, and both benchmarks then read it without changing it,
// so no reset is needed between iterations. Both use the same category, the same date range and
// the same 900 by 600 size, and both end in a grab, which makes their painting comparable. What is
// set up before each loop stays outside the measured time.
constexpr int kLines = 10000;
constexpr int kCategory = 103;
TDatMod* g_dm = nullptr;

void fillYear()
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query l(c, &t);
    l.setSql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, RESERVED, "
                            "RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:N, :D, 1, :K, "
                            "100, :A, 1, FALSE, 0, 1, 2, FALSE, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    for (int i = 0; i < kLines; ++i) {
        l.param(QStringLiteral("N")).setInt(2000000 + i);
        // The dates wrap after 366 days: 10,000 lines cover the leap year 27 times and its first
        // 118 days once more, so every line lies inside the range both sides query.
        l.param(QStringLiteral("D")).setDate(QDate(2024, 1, 1).addDays(i % 366));
        l.param(QStringLiteral("K")).setInt(kCategory);
        l.param(QStringLiteral("A")).setCurrency(zk::Currency::fromInt(100 + i % 900));
        l.execute();
    }
    t.commit();
}

const THimokuData* category()
{
    PHimokuData d = nullptr;
    TryGetHimokuDataAll(kCategory, d);
    return d;
}

void BM_List(benchmark::State& state)
{
    // The grid is built and configured once; an iteration repeats just the query and the painting
    // on the same widget.
    TFrameMeisaiGrid g(*g_dm);
    g.resize(900, 600);
    g.SetSyuSiIdo(ssDeru);
    g.SetHimokuData(category());
    g.SetMeiseiStartDay(QDate(2024, 1, 1));
    g.SetMeiseiEndDay(QDate(2024, 12, 31));
    for (auto _ : state) {
        g.ExcuteSQL();
        // grab renders the widget into a pixmap without showing it, which forces layout and paint
        // inside the timed part.
        benchmark::DoNotOptimize(g.grab());
    }
}

void BM_ListRaw(benchmark::State& state)
{
    TMeisaiGridQuery q;
    q.SyuSiIdo = ssDeru;
    q.HimokuData = category();
    // The text is built once outside the loop, while preparing, binding, opening and fetching are
    // repeated and timed.
    const QString sql = BuildMeisaiGridSql(q, {});
    QTableView view;
    view.resize(900, 600);
    for (auto _ : state) {
        zk::db::Query qr(g_dm->MainConnection());
        qr.setSql(sql);
        qr.param(QStringLiteral("StartDate")).setDate(QDate(2024, 1, 1));
        qr.param(QStringLiteral("EndDate")).setDate(QDate(2024, 12, 31));
        qr.open();
        auto model = std::make_unique<QStandardItemModel>(0, qr.fieldCount());
        while (qr.next()) {
            QList<QStandardItem*> row;
            for (int i = 0; i < qr.fieldCount(); ++i) row << new QStandardItem(qr.field(i).asVariant().toString());
            // The model takes ownership of the row's items, so they are freed together with it.
            model->appendRow(row);
        }
        view.setModel(model.get());
        benchmark::DoNotOptimize(view.grab());
        // The view does not own its model. It is detached here because the unique_ptr deletes the
        // model at the end of the iteration, while the view lives on to the next.
        view.setModel(nullptr);
    }
}

}  // namespace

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
    fillYear();
    // Three rounds of five iterations run each side 15 times, alternating between them; a round
    // reports the mean of its five.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("ListRaw", BM_ListRaw)->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("List", BM_List)->Iterations(5)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("drill-down list of 10,000 lines", "List", "ListRaw");
    dm.LogOut(false, true);
    return 0;
}
