// The process side of the crash harness: the writers' registry, the child's
// report lines and the parent's kill loop. ValidateBook is in BookValidation.cpp.
#include "CrashHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>

#include <cstdio>
#include <exception>
#include <random>

namespace zk::test {
namespace {

const QString kWriterFlag = QStringLiteral("--zk-crash-writer=");
// The child prints these lines on stdout and Child::take matches them, so both sides must agree
// byte for byte. A unit line ends in its time in milliseconds: "zk-crash:unit 37" adds 37 to
// unitMs.
const QByteArray kReady = "zk-crash:ready";
const QByteArray kUnit = "zk-crash:unit ";

QMap<QString, CrashWriter>& writers()
{
    // Made on first use: registrations run while static objects are initialised, across files in
    // no fixed order, and a map at namespace scope might not exist yet.
    static QMap<QString, CrashWriter> map;
    return map;
}

QElapsedTimer& unitClock()
{
    static QElapsedTimer clock;
    return clock;
}

void report(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // Stdout into a pipe is buffered in full, so without the flush a finished line would die with
    // the process at SIGKILL and the parent would count too few units.
    std::fflush(stdout);
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    // Unset, unreadable, zero and negative values all give the fallback.
    return ok && v > 0 ? v : fallback;
}

// Failures of the running test so far.
int failureCount()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return 0;
    const ::testing::TestResult* r = info->result();
    int n = 0;
    for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed();
    return n;
}

// The child's output, read line by line as it comes.
class Child {
public:
    Child(const QString& program, const QStringList& args)
    {
        m_proc.setProgram(program);
        m_proc.setArguments(args);
        m_proc.start();
    }
    ~Child()
    {
        // KillDuring returns early on several failures with the writer still running; it is ended
        // here so that it does not outlive its trial.
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(30000);
        }
    }

    bool started() { return m_proc.waitForStarted(30000); }
    bool running() const { return m_proc.state() == QProcess::Running; }

    // Reads what is there and waits at most ms for more; false once the child has ended.
    bool pump(int ms)
    {
        if (!running()) {
            // Lines written just before the end may still be unread; they can hold the ready line
            // or the reason describeEnd shows.
            take();
            return false;
        }
        m_proc.waitForReadyRead(ms);
        take();
        return running();
    }

    void kill()
    {
        m_proc.kill();
        // Units reported before the kill can still be in the pipe, so the output is taken only
        // after the process has ended.
        m_proc.waitForFinished(30000);
        take();
    }

    bool ready = false;
    QList<int> unitMs;

    QString describeEnd() const
    {
        return QStringLiteral("the writer ended by itself (exit code %1, %2)\n--- its output ---\n%3")
            .arg(m_proc.exitCode())
            .arg(m_proc.exitStatus() == QProcess::NormalExit ? QStringLiteral("normal exit")
                                                             : QStringLiteral("crashed"))
            .arg(QString::fromUtf8(m_output.right(6000)));
    }

private:
    void take()
    {
        m_output += m_proc.readAllStandardError();
        m_pending += m_proc.readAllStandardOutput();
        // Only whole lines are judged. A chunk may stop at "zk-crash:un"; that stays in m_pending
        // until the rest arrives, and a line cut off by the kill is never counted.
        for (qsizetype nl; (nl = m_pending.indexOf('\n')) >= 0;) {
            const QByteArray line = m_pending.left(nl);
            m_pending.remove(0, nl + 1);
            if (line == kReady)
                ready = true;
            else if (line.startsWith(kUnit))
                unitMs.append(line.mid(kUnit.size()).toInt());
            else
                m_output += line + '\n';
        }
    }

    QProcess m_proc;
    QByteArray m_pending, m_output;
};

}  // namespace

CrashWriterRegistration::CrashWriterRegistration(const char* name, CrashWriter writer)
{
    writers().insert(QString::fromLatin1(name), writer);
}

void CrashWriterReady()
{
    unitClock().start();
    report(kReady);
}

void CrashUnitDone()
{
    // restart() gives the time since the previous call and begins the next unit at once. The first
    // unit counts from CrashWriterReady, which must come first because restarting a timer that was
    // never started is undefined.
    report(kUnit + QByteArray::number(unitClock().restart()));
}

bool IsCrashWriterCall(int argc, char** argv)
{
    return argc >= 2 && QString::fromLocal8Bit(argv[1]).startsWith(kWriterFlag);
}

int RunCrashWriterIfAsked(int argc, char** argv)
{
    if (!IsCrashWriterCall(argc, argv)) return -1;
    const QString first = QString::fromLocal8Bit(argv[1]);
    const QString name = first.mid(kWriterFlag.size());
    // An unknown name gives a null pointer, which ends the child with code 2 instead of a call
    // through null.
    const CrashWriter writer = writers().value(name);
    if (!writer) {
        std::fprintf(stderr, "no crash writer named %s in this binary\n", qPrintable(name));
        return 2;
    }
    QStringList args;
    for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    try {
        writer(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash writer %s failed: %s\n", qPrintable(name), e.what());
        return 3;
    }
    return 0;  // KillDuring takes any end before the kill for a failure
}

QString SelfProgram()
{
    return QCoreApplication::applicationFilePath();
}

QStringList WriterArgs(const QString& name, const QStringList& args)
{
    return QStringList{kWriterFlag + name} + args;
}

void KillDuring(const QString& program, const QStringList& args, int trials,
                const std::function<void(const KillTrial&)>& check)
{
    trials = envInt("ZK_KILL_TRIALS", trials);
    // Two 32-bit draws fill the 64-bit seed unless one is given.
    const quint64 seed = qEnvironmentVariableIsSet("ZK_KILL_SEED")
        ? qEnvironmentVariable("ZK_KILL_SEED").toULongLong()
        : (quint64(std::random_device{}()) << 32) ^ std::random_device{}();
    std::mt19937_64 rng(seed);
    const auto where = [&](int trial, int delay) {
        return QStringLiteral("kill %1 of %2 after %3 ms, seed %4 (ZK_KILL_SEED=%4 repeats the draws)")
            .arg(trial + 1)
            .arg(trials)
            .arg(delay)
            .arg(seed)
            .toStdString();
    };

    constexpr int kStartMs = 120000;  // a loaded machine starts slowly
    int windowMs = 0;                 // two units of work, learnt from the first trial
    for (int trial = 0; trial < trials; ++trial) {
        Child child(program, args);
        if (!child.started()) {
            ADD_FAILURE() << "cannot start " << program.toStdString();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        // Ends on the ready line, on the time limit or when the child ends; the flag tested next
        // tells success from the other two.
        while (!child.ready && clock.elapsed() < kStartMs && child.pump(100)) {
        }
        if (!child.ready) {
            ADD_FAILURE() << "the writer did not become ready: " << child.describeEnd().toStdString();
            return;
        }
        // Only the first trial waits for a complete unit, since no delay can be drawn before a
        // unit's length is known. Later trials may be killed within their first unit.
        if (windowMs == 0) {
            while (child.unitMs.isEmpty() && clock.elapsed() < kStartMs && child.pump(100)) {
            }
            if (child.unitMs.isEmpty()) {
                ADD_FAILURE() << "the writer completed no unit of work: " << child.describeEnd().toStdString();
                return;
            }
            // A first unit of 35 ms gives a window of 70 and delays from 0 to 69; one of 4 ms
            // gives the minimum of 20.
            windowMs = qMax(20, 2 * child.unitMs.first());
        }
        const int delay = int(std::uniform_int_distribution<int>(0, windowMs - 1)(rng));
        QElapsedTimer wait;
        wait.start();
        bool alive = true;
        // pump returns as soon as output arrives, so the time left is worked out anew each round.
        // With a delay of 0 the loop is skipped and the kill follows at once.
        for (qint64 left; alive && (left = delay - wait.elapsed()) > 0;) alive = child.pump(int(left));
        if (!alive) {
            ADD_FAILURE() << child.describeEnd().toStdString() << "\n" << where(trial, delay);
            return;
        }
        child.kill();
        // The window only grows: at 70, a unit of 60 ms widens it to 120 for the next trials, so
        // slower units are still covered to their end.
        for (int ms : child.unitMs) windowMs = qMax(windowMs, 2 * ms);

        // EXPECT and ASSERT record failures without telling the caller, so a failed check shows
        // only as a higher count. Failures from before the check do not stop the trials.
        const int before = failureCount();
        try {
            check(KillTrial{trial, delay, int(child.unitMs.size())});
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the check raised: " << e.what();
        }
        if (failureCount() > before) {
            ADD_FAILURE() << "the check failed after " << where(trial, delay) << "; " << child.unitMs.size()
                          << " units were complete";
            return;
        }
    }
}

}  // namespace zk::test
