/*
 * Lets a second start of the program hand over to the copy holding the guard, through a local
 * socket whose path comes from the shared name. The running copy calls Listen and turns a request
 * into ActivateRequested. The second start calls ReachRunning, which loops over trying the guard,
 * looking for the socket file and sending the request. When nothing answers, SilentCopyMessage
 * supplies the text to show.
 */
#include "InstanceChannel.h"

#include "SingleInstance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QWidget>

namespace {

const QByteArray kActivate = "activate\n";

}  // namespace

TInstanceChannel::TInstanceChannel(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}

TInstanceChannel::~TInstanceChannel() = default;

bool TInstanceChannel::Listen()
{
    if (m_server && m_server->isListening()) return true;
    const QString path = SingleInstanceSocketPath(m_name);
    // A socket file left by a copy that died; the guard says it is ours now.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                const QByteArray data = s->readAll();
                if (data.contains("activate")) emit ActivateRequested();
                // Closing the line after the read is the reply that Answers waits for.
                s->disconnectFromServer();
            });
        }
    });
    return true;
}

bool TInstanceChannel::Listening() const
{
    return m_server && m_server->isListening();
}

void TInstanceChannel::Close()
{
    if (m_server) m_server->close();
}

bool TInstanceChannel::ActivateRunning(const QString& name, int timeoutMs)
{
    QLocalSocket s;
    s.connectToServer(SingleInstanceSocketPath(name));
    if (!s.waitForConnected(timeoutMs)) return false;
    s.write(kActivate);
    const bool written = s.waitForBytesWritten(timeoutMs);
    s.disconnectFromServer();
    if (s.state() != QLocalSocket::UnconnectedState) s.waitForDisconnected(timeoutMs);
    return written;
}

namespace {

// The running copy reads the request and then closes the line: that close is
// its answer. A copy whose event loop hangs leaves the line open.
bool Answers(const QString& name, int timeoutMs)
{
    QLocalSocket s;
    s.connectToServer(SingleInstanceSocketPath(name));
    // Connecting is capped at 1000 ms, so one attempt at an unresponsive socket does not use up
    // the whole wait.
    if (!s.waitForConnected(qMin(timeoutMs, 1000))) return false;
    s.write(kActivate);
    if (!s.waitForBytesWritten(timeoutMs)) return false;
    return s.state() == QLocalSocket::UnconnectedState || s.waitForDisconnected(timeoutMs);
}

}  // namespace

TInstanceChannel::RunningCopy TInstanceChannel::ReachRunning(TSingleInstanceLock& guard, int startMs, int answerMs)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QElapsedTimer sinceListening;
    for (;;) {
        // Tried first in each round, because the other copy may end while this one waits; the
        // guard then stays with the caller.
        if (guard.TryAcquire()) return RunningCopy::Ended;
        if (QFile::exists(SingleInstanceSocketPath(guard.Name()))) {
            if (!sinceListening.isValid()) sinceListening.start();
            // The time counts from the first sight of the socket file, not per attempt: with
            // answerMs 5000 and 1200 ms gone, the next try gets 3800 ms.
            const qint64 left = answerMs - sinceListening.elapsed();
            if (left <= 0) return RunningCopy::Silent;
            if (Answers(guard.Name(), int(left))) return RunningCopy::Answered;
        } else if (sinceStart.elapsed() >= startMs) {
            return RunningCopy::Silent;
        }
        QThread::msleep(100);
    }
}

QString TInstanceChannel::SilentCopyMessage(const QString& name)
{
    qint64 pid = 0;
    // pid stays 0 when the lock file gives no information, and the text then leaves the process
    // number out.
    QLockFile(SingleInstanceLockPath(name)).getLockInfo(&pid, nullptr, nullptr);
    const QString which = pid > 0 ? QStringLiteral("(プロセス番号 %1)").arg(pid) : QString();
    return QStringLiteral("ずみか君はすでに起動していますが、応答がありません。\n\n"
                          "終了の途中であれば、しばらく待ってからもう一度起動してください。\n"
                          "応答しないままの場合は、システムモニターなどで起動中のずみか君%1を終了してから、"
                          "もう一度起動してください。")
        .arg(which);
}

void BringWindowToFront(QWidget* window)
{
    if (!window) return;
    if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
