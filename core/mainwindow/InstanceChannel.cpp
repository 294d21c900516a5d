#include "InstanceChannel.h"

#include "SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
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

void BringWindowToFront(QWidget* window)
{
    if (!window) return;
    if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
