// The first appearance of every screen in a run: the account book's own run
// (its window, services and start) on a book of ten years and 100,000 lines
// registered as the only book of a scratch home; once the expense screen is
// up with the book open, each other screen's tab is pressed in turn with the
// mouse and timed until the program is idle again (the event loop about to
// wait: the screen made, loaded, laid out and painted). The expense screen
// appeared at the start. Prints each screen's figure and the slowest.
#include "AccountBookProgram.h"
#include "AppRegistry.h"
#include "BenchBook.h"
#include "BenchSupport.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "DatMod.h"
#include "MainForm.h"
#include "MainFormRules.h"
#include "PageControl.h"
#include "Prompt.h"
#include "Query.h"
#include "Transaction.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int kLines = 100000;
QStringList g_only;

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop until it is about to wait, at most `limitMs`.
void untilIdle(int limitMs = 30000)
{
    QEventLoop loop;
    const QMetaObject::Connection idle = QObject::connect(QAbstractEventDispatcher::instance(),
                                                          &QAbstractEventDispatcher::aboutToBlock, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(idle);
}

// Runs the event loop until it has done no work for `quietMs` (the main
// window's idle pass and the screens' own timers come after the first wait);
// returns the ms from `since` to the end of the last work, one that took
// more than a millisecond between the loop's waking and its next wait.
double untilQuiet(const QElapsedTimer& since, int quietMs = 400)
{
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    qint64 woke = since.nsecsElapsed(), last = woke;
    QEventLoop loop;
    const auto a = QObject::connect(d, &QAbstractEventDispatcher::awake, [&] { woke = since.nsecsElapsed(); });
    const auto b = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [&] {
        const qint64 now = since.nsecsElapsed();
        if (now - woke > 1000000) last = now;
    });
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if ((since.nsecsElapsed() - last) / 1000000 >= quietMs) loop.quit();
    });
    check.start();
    loop.exec();
    QObject::disconnect(a);
    QObject::disconnect(b);
    return double(last) / 1e6;
}

void runScreens(TMainForm& window, TDatMod& dm)
{
    QElapsedTimer wait;
    wait.start();
    while (!(dm.DataBaseConnected() && window.FindFrame(3)) && wait.elapsed() < 60000) untilIdle(100);
    if (!window.FindFrame(3)) {
        std::fprintf(stderr, "the expense screen did not show its book\n");
        std::fflush(nullptr);
        _exit(2);
    }
    for (int i = 0; i < 3; ++i) untilIdle();
    {
        QElapsedTimer t;
        t.start();
        untilQuiet(t, 1000);
    }
    auto* pages = window.findChild<TPageControl*>(QStringLiteral("PageControl"));
    if (!pages) _exit(3);
    QTabBar* bar = pages->tabBar();
    double slowest = 0;
    for (int kind = 1; kind <= FrameKindCount; ++kind) {
        if (kind == 3) continue;
        const int index = pages->IndexOfKind(kind);
        if (index < 0) continue;  // a screen the book's settings keep off the tabs
        const QString title = FrameTitle(kind);
        // Screens named on the command line alone, for a profiler.
        if (!g_only.isEmpty() && !g_only.contains(title)) continue;
        QElapsedTimer t;
        const double cpu = processCpuMs();
        t.start();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        untilIdle();
        const double first = double(t.nsecsElapsed()) / 1e6;
        const double ms = std::max(first, untilQuiet(t));
        if (!window.FindFrame(kind)) std::fprintf(stderr, "%s did not appear\n", title.toUtf8().constData());
        std::printf("%-16s %8.1f ms to the last work, %8.1f ms to the first wait (%.1f ms of processor time)\n",
                    title.toUtf8().constData(), ms, first, processCpuMs() - cpu);
        RatioReporter::printFigure(("first appearance " + title.toStdString()).c_str(), ms, "ms");
        slowest = std::max(slowest, ms);
    }
    RatioReporter::printFigure("slowest first appearance of a screen", slowest, "ms");
    // The program's end (its automatic backup) is not part of the figures.
    std::fflush(nullptr);
    _exit(0);
}

// Copies the settings and data folders of one scratch home into another.
bool copyTree(const QString& from, const QString& to)
{
    for (const char* top : {"config", "data"}) {
        const QString root = from + u'/' + QString::fromLatin1(top);
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = to + u'/' + QString::fromLatin1(top) + source.mid(root.size());
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::remove(target);
            if (!QFile::copy(source, target)) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseScratchProgramHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const QString& a : app.arguments().mid(1))
        if (!a.startsWith(QLatin1String("--"))) g_only << a;  // scripts/bench.sh's options are not names
    const QString file = home.filePath(QStringLiteral("data/bench.fdb"));
    // A profiler's runs one after the other can share one made book (and the
    // settings its making wrote): ZK_BENCH_SCREENS_CACHE names a folder that
    // keeps them after the first run.
    const QString cache = qEnvironmentVariable("ZK_BENCH_SCREENS_CACHE");
    if (!cache.isEmpty() && QFile::exists(cache + QStringLiteral("/data/bench.fdb"))) {
        if (!copyTree(cache, home.path())) return 1;
    } else {
        if (!MakeRegisteredBenchBook(file, QStringLiteral("ベンチの家計簿"), kLines)) return 1;
        if (!cache.isEmpty() && !copyTree(home.path(), cache)) return 1;
    }
    std::printf("machine: %s\n", BenchMachine().c_str());
    std::printf("%d lines over ten years, one registered book\n", kLines);
    std::fflush(stdout);
    TAccountBookHooks hooks;
    hooks.Shown = [](TMainForm& window, TDatMod& dm) {
        QTimer::singleShot(0, &window, [&window, &dm] { runScreens(window, dm); });
    };
    return RunAccountBook(app, hooks);
}
