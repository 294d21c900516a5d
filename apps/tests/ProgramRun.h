#pragma once
// The programs started as processes: a virtual display of the test's own,
// a child whose output is read line by line as it comes, and the child's
// windows found on the display by their titles (xdotool), with keys sent to
// them through the X server as a user's keyboard sends them.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <functional>

namespace zk::apptest {

// Waits until `done` holds, checking every 50 ms.
inline bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

// Xvfb on a free display number, for the life of the object.
class TVirtualDisplay {
public:
    TVirtualDisplay()
    {
        FServer.setProgram(QStringLiteral("Xvfb"));
        FServer.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        FServer.start();
        if (!FServer.waitForStarted()) return;
        QByteArray number;
        WaitUntil(
            [&] {
                FServer.waitForReadyRead(50);
                number += FServer.readAllStandardOutput();
                return number.contains('\n') || FServer.state() != QProcess::Running;
            },
            10000);
        if (number.trimmed().isEmpty()) return;
        FName = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~TVirtualDisplay()
    {
        FServer.terminate();
        if (!FServer.waitForFinished(3000)) FServer.kill();
        FServer.waitForFinished();
    }
    // ":N"; empty when the server did not start.
    const QString& Name() const { return FName; }

private:
    QProcess FServer;
    QString FName;
};

// A program started as a process, its standard output and error read together.
class TChild {
public:
    ~TChild() { Kill(); }
    bool Start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        FProcess.setProcessEnvironment(env);
        FProcess.setProgram(program);
        FProcess.setArguments(arguments);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start();
        return FProcess.waitForStarted();
    }
    // Until a line starting with `start` came (false when the program ended first).
    bool WaitForLine(const QByteArray& start, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (FProcess.canReadLine()) {
                const QByteArray line = FProcess.readLine();
                FOutput += line;
                if (line.startsWith(start)) return true;
            }
            if (!FProcess.waitForReadyRead(100) && FProcess.state() != QProcess::Running) return false;
        }
        return false;
    }
    void Signal(int number) { ::kill(pid_t(FProcess.processId()), number); }
    // Until the program ended; what it wrote is then all in Output().
    bool WaitForEnd(int ms)
    {
        const bool ended = FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(ms);
        FOutput += FProcess.readAll();
        return ended;
    }
    bool Running() { return !FProcess.waitForFinished(0) && FProcess.state() == QProcess::Running; }
    bool EndedWell() const { return FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 0; }
    qint64 Pid() const { return FProcess.processId(); }
    // What the program wrote so far (lines read by WaitForLine and the rest at its end).
    const QByteArray& Output() const { return FOutput; }
    void Kill()
    {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.kill();
        FProcess.waitForFinished();
    }

private:
    QProcess FProcess;
    QByteArray FOutput;
};

// xdotool on `display`; its output's lines.
inline QStringList XDoTool(const QString& display, const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The shown windows whose title matches `title` (a regular expression) and,
// when `pid` is given, that belong to that process.
inline QStringList Windows(const QString& display, const QString& title, qint64 pid = 0)
{
    // Every condition must hold (xdotool's default is any one of them).
    QStringList args{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible")};
    if (pid > 0) args << QStringLiteral("--pid") << QString::number(pid);
    args << QStringLiteral("--name") << title;
    return XDoTool(display, args);
}

// The first shown window with that title, waited for; empty when none came.
inline QString WaitForWindow(const QString& display, const QString& title, int ms, qint64 pid = 0)
{
    QString found;
    WaitUntil(
        [&] {
            const QStringList w = Windows(display, title, pid);
            if (!w.isEmpty()) found = w.first();
            return !found.isEmpty();
        },
        ms);
    return found;
}

// Keys to a window, as the keyboard sends them (xdotool's key names): the
// window gets the input focus (there is no window manager to activate it),
// then the keys go through the X server's test extension.
inline void Keys(const QString& display, const QString& window, const QStringList& keys)
{
    WaitUntil(
        [&] {
            XDoTool(display, QStringList{QStringLiteral("windowfocus"), window});
            return XDoTool(display, {QStringLiteral("getwindowfocus")}).value(0) == window;
        },
        5000);
    // The program takes the focus in its own time: keys before that go nowhere.
    QThread::msleep(300);
    XDoTool(display, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + keys);
}

}  // namespace zk::apptest
