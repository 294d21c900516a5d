#include "ShutdownSignals.h"

#include "Engine.h"
#include "Exceptions.h"

#include <QMetaMethod>
#include <QSocketNotifier>

#include <ibase.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zk::db {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe the handlers write to; -1 while no object listens.
int g_pipe[2] = {-1, -1};
bool g_exists = false;

extern "C" void onShutdownSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// Runs on the engine's shutdown thread when a signal reached the engine's own
// handler: a non-zero answer keeps the attachments open for the program's
// own close. Every other reason (the program's exit among them) goes ahead.
extern "C" int refuseShutdownForSignal(const int reason, const int, void*)
{
    return reason == fb_shutrsn_signal ? 1 : 0;
}

void setHandlers(void (*handler)(int))
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
}

void registerEngineCallback()
{
    static bool registered = false;
    if (registered) return;
    ISC_STATUS_ARRAY status = {};
    fb_shutdown_callback(status, refuseShutdownForSignal, fb_shut_confirmation, nullptr);
    if (status[0] == 1 && status[1] != 0)
        throw zk::Exception(QStringLiteral("データベースエンジンの終了処理を登録できません。"));
    registered = true;
}

}  // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent)
{
    if (g_exists) throw zk::Exception(QStringLiteral("終了シグナルの受け口は既にあります。"));
    // The engine reads its configuration at its first call: the environment
    // that points it to our folders must be set before.
    Engine::prepare();
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw zk::Exception(QStringLiteral("終了シグナルの受け口を作れません。"));
    try {
        registerEngineCallback();
    } catch (...) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        throw;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    // A signal that comes before anyone answers requests waits in the pipe.
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::readPipe);
    setHandlers(onShutdownSignal);
    g_exists = true;
}

ShutdownSignals::~ShutdownSignals()
{
    setHandlers(SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_exists = false;
}

void ShutdownSignals::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&ShutdownSignals::requested) && !m_signal) m_notifier->setEnabled(true);
}

void ShutdownSignals::readPipe()
{
    unsigned char bytes[16];
    ssize_t n = 0;
    int first = 0;
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        if (!first) first = bytes[0];
    if (m_signal || !first) return;
    m_signal = first;
    // The close starts now: a second signal must not wait for it.
    setHandlers(SIG_DFL);
    m_notifier->setEnabled(false);
    emit requested(m_signal);
}

void ShutdownSignals::finish(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace zk::db
