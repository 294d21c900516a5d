// The scheduled-entry screen "予約" appearing for the first time in a run,
// over a generated book of 100,000 journal lines and 200 scheduled cards
// (150 expense, 50 income), each with its twelve generated lines of 2024:
// made, its side and first card loaded, shown and painted, as the main
// window does on the first visit. Prints that first time and the fastest of
// the visits after it as figures.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "DatMod.h"
#include "FrameReserve.h"
#include "Prompt.h"
#include "Query.h"
#include "ReserveClock.h"
#include "MeisaiDatMod.h"
#include "ReserveMod.h"
#include "Transaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kLines = 100000, kCards = 200, kIncomeCards = 50;
const QDate kToday(2024, 6, 15);

TDatMod* g_dm = nullptr;

double reserveProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void reserveBenchFill()
{
    zk::db::Connection& c = g_dm->MainConnection();
    const std::vector<int> expense = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 2"));
    const std::vector<int> income = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 1"));
    const std::vector<int> accounts = BenchCategoryCodes(c, QStringLiteral("BUNRUI > 50"));
    quint32 seed = 8191;
    auto rnd = [&seed](std::size_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % quint32(n);
    };
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query l(c, &t);
    l.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, HINMEICODE, "
        "SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, RESERVEGETUDO, FIXED, DELETED, IDENTKEY, "
        "UPDATEUSER, UPDATETIME) VALUES (:N, :D, 1, :K, :S, :A, 1, 0, 0, 0, 0, :RES, :R, 1, :STYLE, :O, :G, FALSE, "
        "FALSE, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    l.prepare();
    int no = 0;
    const QDate first(2015, 1, 1);
    for (int i = 0; i < kLines; ++i) {
        const bool in = rnd(8) == 0;
        const int account = accounts[rnd(accounts.size())];
        l.param(QStringLiteral("N")).setInt(++no);
        l.param(QStringLiteral("D")).setDate(first.addDays(rnd(3650)));
        l.param(QStringLiteral("K")).setInt(in ? account : expense[rnd(expense.size())]);
        l.param(QStringLiteral("S")).setInt(in ? income[rnd(income.size())] : account);
        l.param(QStringLiteral("A")).setCurrency(zk::Currency::fromInt(100 + rnd(20000)));
        l.param(QStringLiteral("RES")).setBool(false);
        l.param(QStringLiteral("R")).setInt(0);
        l.param(QStringLiteral("STYLE")).setInt(1);
        l.param(QStringLiteral("O")).setInt(in ? 1 : 2);
        l.param(QStringLiteral("G")).setDate(QDate());
        l.execute();
    }
    zk::db::Query r(c, &t);
    r.setSql(QStringLiteral(
        "INSERT INTO RESERVELIST (DATANO, NAME, RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, ZEIRITU, "
        "HINMEICODE, SHOPCODE, PERSONCODE, BIKOU, RECKIND, STARTDATE, ENDDATE, POSTDATE, HOLIDAYSHIFT, SYUSIIDO, "
        "VISIBLE, MONTHLY, DELETED, UPDATEUSER, UPDATETIME) VALUES (:N, :NAME, :D, :K, :S, :A, 1, 0, 0, 0, 0, 0, NULL, "
        "1, '2024-01-01', '2024-12-01', :P, 0, :SIDE, TRUE, FALSE, FALSE, 'BENCH', CURRENT_TIMESTAMP)"));
    r.prepare();
    for (int card = 1; card <= kCards; ++card) {
        const bool in = card <= kIncomeCards;
        const int account = accounts[size_t(card) % accounts.size()];
        const int kari = in ? account : expense[size_t(card) % expense.size()];
        const int kasi = in ? income[size_t(card) % income.size()] : account;
        const int day = 1 + card % 28;
        const int cardNo = 1000000 + card;
        r.param(QStringLiteral("N")).setInt(cardNo);
        r.param(QStringLiteral("NAME")).setString(QStringLiteral("予約%1").arg(card));
        r.param(QStringLiteral("D")).setDate(QDate(2024, 1, day));
        r.param(QStringLiteral("K")).setInt(kari);
        r.param(QStringLiteral("S")).setInt(kasi);
        r.param(QStringLiteral("A")).setCurrency(zk::Currency::fromInt(1000 + card));
        r.param(QStringLiteral("P")).setInt(day);
        r.param(QStringLiteral("SIDE")).setInt(in ? 1 : 2);
        r.execute();
        for (int m = 1; m <= 12; ++m) {
            const QDate d(2024, m, day);
            l.param(QStringLiteral("N")).setInt(++no);
            l.param(QStringLiteral("D")).setDate(d);
            l.param(QStringLiteral("K")).setInt(kari);
            l.param(QStringLiteral("S")).setInt(kasi);
            l.param(QStringLiteral("A")).setCurrency(zk::Currency::fromInt(1000 + card));
            l.param(QStringLiteral("RES")).setBool(d > kToday);
            l.param(QStringLiteral("R")).setInt(cardNo);
            l.param(QStringLiteral("STYLE")).setInt(4);
            l.param(QStringLiteral("O")).setInt(in ? 1 : 2);
            l.param(QStringLiteral("G")).setDate(QDate(2024, m, 1));
            l.execute();
        }
    }
    t.commit();
    g_dm->SetSequence(QStringLiteral("SIWAKE"), QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), false);
    g_dm->SetSequence(QStringLiteral("SIWAKE_HEADER"), QStringLiteral("RESERVELIST"), QStringLiteral("DATANO"), false);
}

// What the main window does on the first visit of the screen, up to the
// first paint and the after-show step.
[[gnu::noinline]] std::unique_ptr<TFrameReserve> reserveAppearance()
{
    std::unique_ptr<TFrameReserve> screen(MakeCommonForm<TFrameReserve>(*g_dm, nullptr, false));
    screen->resize(1200, 700);
    screen->FirstShowInit();
    screen->show();
    screen->Reload();
    QCoreApplication::processEvents();
    screen->repaint();
    return screen;
}

void BM_ReserveFirstAppearance(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<TFrameReserve> screen = reserveAppearance();
        benchmark::DoNotOptimize(screen->Reserve().Meisai().MeisaiClt.RecordCount());
        state.PauseTiming();
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseScratchHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    reserveBenchFill();
    SetReserveToday([] { return kToday; });
    CommonState().SetMainDate(kToday);
    std::printf("machine: %s\n", BenchMachine().c_str());
    std::printf("%d lines, %d scheduled cards\n", kLines, kCards);
    // The user reaches the screen from a running main window: the style, the
    // Japanese fonts and their glyphs and the image readers are loaded by
    // then. A window of tabs, a tool bar and a label stands for it, so the first pass measures what the screen
    // itself costs on its first visit.
    {
        QWidget running;
        auto* layout = new QVBoxLayout(&running);
        auto* tabs = new QTabBar(&running);
        for (const char* name : {"収入", "支出", "口座", "予算", "日記", "予約", "クレジット調整"}) tabs->addTab(QString::fromUtf8(name));
        layout->addWidget(tabs);
        // Its tool bar's pictures have loaded the image readers.
        auto* bar = new QToolBar(&running);
        bar->addAction(running.style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("保存"));
        layout->addWidget(bar);
        layout->addWidget(new QLabel(QStringLiteral("支出の入力　2024年6月15日（土）　食費　1,234円"), &running));
        running.resize(1200, 700);
        running.show();
        QCoreApplication::processEvents();
        running.repaint();
    }
    // The screen's first appearance in the run, with its own widgets and the
    // book's pages still cold; a profiler asks for this pass alone.
    {
        QElapsedTimer timer;
        const double cpuBefore = reserveProcessCpuMs();
        timer.start();
        std::unique_ptr<TFrameReserve> screen = reserveAppearance();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double cpu = reserveProcessCpuMs() - cpuBefore;
        std::printf("%d lines of the first card\n", screen->Reserve().Meisai().MeisaiClt.RecordCount());
        // The processor time of all the program's threads (the engine's too):
        // on a busy machine the wall time also holds the waits for a core.
        std::printf("cold first appearance: %.1f ms of processor time\n", cpu);
        std::printf("FIGURE reserve_cold_first_appearance %.1f ms\n", ms);
        screen.reset();
        QCoreApplication::processEvents();
        if (qEnvironmentVariableIsSet("ZK_BENCH_ONCE")) return 0;
    }
    for (int round = 0; round < 3; ++round)
        benchmark::RegisterBenchmark("ReserveFirstAppearance", BM_ReserveFirstAppearance)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const auto it = reporter.seconds.find("ReserveFirstAppearance"); it != reporter.seconds.end())
        std::printf("FIGURE reserve_first_appearance %.1f ms\n", it->second);
    SetReserveToday({});
    dm.LogOut(false, true);
    return 0;
}
