// The account book started as a process, as a user starts it: from the
// program's start to the expense screen shown with its book open and no
// window waiting for an answer, on a book of ten years and 100,000 lines
// registered as the only book of a scratch home. The program runs on a
// virtual display of the bench's own; the moment it is ready is read through
// its widget probe (the tests' window onto the program), asked every few
// milliseconds. Prints the fastest start of the runs.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "AppRegistry.h"
#include "DatMod.h"
#include "ProgramRun.h"
#include "Prompt.h"
#include "Query.h"
#include "Transaction.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLines = 100000;
const QString kBookName = QStringLiteral("ベンチの家計簿");

QString g_display;
QString g_home;
QString g_probe;

// The probe's answer, or an empty object while the program does not listen yet.
QJsonObject askProbe()
{
    QLocalSocket s;
    s.connectToServer(g_probe);
    if (!s.waitForConnected(200)) return {};
    s.write("widgets\n");
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    while (!answer.endsWith('\n') && t.elapsed() < 5000 && s.state() == QLocalSocket::ConnectedState)
        if (s.waitForReadyRead(100)) answer += s.readAll();
    return QJsonDocument::fromJson(answer).object();
}

// The main window names the book, the expense screen shows, nothing is modal.
bool ready(const QJsonObject& answer)
{
    if (answer.isEmpty() || answer.contains(QStringLiteral("modal"))) return false;
    bool named = false, deru = false;
    for (const QJsonValue& v : answer.value(QStringLiteral("widgets")).toArray()) {
        const QJsonObject w = v.toObject();
        const QString name = w.value(QStringLiteral("name")).toString();
        if (name == QLatin1String("MainForm")) named = w.value(QStringLiteral("window")).toString().contains(kBookName);
        if (name == QLatin1String("TFrameDeruA")) deru = true;
    }
    return named && deru;
}

// The processor time (user and system, all threads) the program has used so
// far, in ms, from its /proc entry; -1 when it cannot be read. On a shared
// machine the wall time holds the waits for a core; this does not.
struct TCpuMs {
    double user = -1, system = -1;
};
TCpuMs programCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces: state is 3rd, utime 14th, stime 15th.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return {};
    const double tick = double(sysconf(_SC_CLK_TCK));
    return {f[11].toDouble() * 1000.0 / tick, f[12].toDouble() * 1000.0 / tick};
}

std::vector<TCpuMs> g_cpuMs;

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("ZK_WIDGET_PROBE"), g_probe);
    return env;
}

void BM_ProgramStart(benchmark::State& state)
{
    const QProcessEnvironment env = programEnvironment();
    for (auto _ : state) {
        zk::apptest::TChild program;
        QElapsedTimer t;
        t.start();
        if (!program.Start(QStringLiteral(ZK_APP_EXE), {}, env)) {
            state.SkipWithError("the program did not start");
            return;
        }
        bool shown = false;
        while (t.elapsed() < 60000 && program.Running()) {
            if (ready(askProbe())) {
                shown = true;
                g_cpuMs.push_back(programCpuMs(program.Pid()));
                break;
            }
            QThread::msleep(5);
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!shown) {
            std::fprintf(stderr, "%s\n", program.Output().constData());
            state.SkipWithError("the expense screen did not show its book");
            return;
        }
        // Ended as a desktop session ends it; the next start must find the book free.
        program.Signal(SIGTERM);
        if (!program.WaitForEnd(60000)) {
            state.SkipWithError("the program did not end");
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    g_home = home.path();
    UseScratchProgramHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_probe = home.filePath(QStringLiteral("run/probe.sock"));
    const QString file = home.filePath(QStringLiteral("data/bench.fdb"));
    if (!MakeRegisteredBenchBook(file, kBookName, kLines)) return 1;

    zk::apptest::TVirtualDisplay display;
    if (display.Name().isEmpty()) {
        std::fprintf(stderr, "no virtual display (Xvfb)\n");
        return 1;
    }
    g_display = display.Name();
    std::printf("machine: %s\n", BenchMachine().c_str());
    std::printf("%d lines over ten years, one registered book\n", kLines);
    // Three starts, each repeated as scripts/bench.sh asks (three times by default).
    for (int round = 0; round < 3; ++round)
        benchmark::RegisterBenchmark("ProgramStart", BM_ProgramStart)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.milliseconds("ProgramStart") >= 0)
        reporter.printFigure("start to expense screen with the book open", reporter.milliseconds("ProgramStart"), "ms");
    if (!g_cpuMs.empty()) {
        std::printf("processor time of the program to that moment, each start (user + system):");
        for (const TCpuMs& ms : g_cpuMs) std::printf(" %.0f+%.0f", ms.user, ms.system);
        std::printf(" ms\n");
    }
    return 0;
}
