/*
 * Plays the session manager's side of the X session protocol on one worker thread, which polls a
 * wake pipe, the local listening socket and the accepted connections. A save or end asked by the
 * test is stored under the mutex and announced through the pipe; the worker sends it. The
 * library's callbacks run on that same worker, from inside IceProcessMessages, and set the flags
 * on which the test's waits sleep. A program must have registered before it is asked anything.
 */
#include "SessionManagerStub.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Only programs on this machine, over the local socket, may register.
Bool LocalOnly(char* hostName)
{
    // The prefix is six characters long: "local/box" passes, "tcp/box" and a null name do not.
    return hostName && std::strncmp(hostName, "local/", 6) == 0;
}

// The library's own handlers end the process on a broken connection.
void IgnoreIoError(IceConn) {}
void IgnoreIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void IgnoreSmsError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

}  // namespace

enum class TSessionAsk { None, Checkpoint, End };

struct TSessionManagerStub::TState {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    // The worker polls wake[0]; request() and the destructor write to wake[1].
    int wake[2] = {-1, -1};
    bool stop = false;

    int listenCount = 0;
    IceListenObj* listenObjs = nullptr;
    IceListenObj local = nullptr;
    QString address;
    // Has no lock: the worker alone uses it until the destructor has joined the thread.
    std::vector<IceConn> connections;

    // Guarded by mutex.
    SmsConn client = nullptr;
    // registered stays true after a disconnect, so a live program is told by client as well.
    bool registered = false, saved = false, disconnected = false;
    // ask is a request not yet sent; asked is the one sent, whose "done" is still to come.
    TSessionAsk ask = TSessionAsk::None;
    TSessionAsk asked = TSessionAsk::None;

    void notify()
    {
        changed.notify_all();
    }
    template <class Pred>
    bool waitFor(int ms, Pred pred)
    {
        // The condition is tested before sleeping too, so an event that came before the call
        // counts. False means it still did not hold after ms.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), pred);
    }
    void request(TSessionAsk a)
    {
        {
            // Clearing saved together with setting ask keeps an earlier save from satisfying the
            // wait for this one.
            std::lock_guard lock(mutex);
            ask = a;
            saved = false;
        }
        // The byte is required: run() calls sendAsked() only when the pipe is readable, not when
        // its poll times out.
        const char byte = 1;
        (void)!::write(wake[1], &byte, 1);
    }

    void run();
    void accept(IceListenObj obj);
    void process(IceConn c);
    void sendAsked();

    // ---- the protocol's callbacks
    static Status NewClient(SmsConn conn, SmPointer data, unsigned long* mask, SmsCallbacks* cb, char** failure);
    static Status Register(SmsConn conn, SmPointer data, char* previousId);
    static void InteractRequest(SmsConn conn, SmPointer, int) { SmsInteract(conn); }
    static void InteractDone(SmsConn, SmPointer, Bool) {}
    static void SaveRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
    // Granted at once, without waiting for the other programs to finish their first phase.
    static void Phase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }
    static void SaveDone(SmsConn conn, SmPointer data, Bool success);
    static void Close(SmsConn conn, SmPointer data, int count, char** reasons);
    static void SetProperties(SmsConn, SmPointer, int count, SmProp** props)
    {
        // The library hands over both the properties and the array that holds them, so both are
        // freed here.
        for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
        std::free(props);
    }
    static void DeleteProperties(SmsConn, SmPointer, int count, char** names)
    {
        for (int i = 0; i < count; ++i) std::free(names[i]);
        std::free(names);
    }
    static void GetProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }
};

// Called by the library for each new client. The mask must name every callback filled in below,
// and data, the TState given to SmsInitialize, is passed on to each of them.
Status TSessionManagerStub::TState::NewClient(SmsConn, SmPointer data, unsigned long* mask, SmsCallbacks* cb,
                                              char**)
{
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    cb->register_client = {&Register, data};
    cb->interact_request = {&InteractRequest, data};
    cb->interact_done = {&InteractDone, data};
    cb->save_yourself_request = {&SaveRequest, data};
    cb->save_yourself_phase2_request = {&Phase2Request, data};
    cb->save_yourself_done = {&SaveDone, data};
    cb->close_connection = {&Close, data};
    cb->set_properties = {&SetProperties, data};
    cb->delete_properties = {&DeleteProperties, data};
    cb->get_properties = {&GetProperties, data};
    return 1;
}

Status TSessionManagerStub::TState::Register(SmsConn conn, SmPointer data, char* previousId)
{
    auto* s = static_cast<TState*>(data);
    // An ID from an earlier session is not looked up: each program gets a new one. For a first
    // start the pointer is null, which free accepts.
    std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    if (!id) return 0;
    SmsRegisterClientReply(conn, id);
    std::free(id);
    std::lock_guard lock(s->mutex);
    s->client = conn;
    s->registered = true;
    s->disconnected = false;
    s->notify();
    return 1;
}

void TSessionManagerStub::TState::SaveDone(SmsConn conn, SmPointer data, Bool)
{
    auto* s = static_cast<TState*>(data);
    std::lock_guard lock(s->mutex);
    // A "done" from a program that has since been replaced by a later registration is ignored.
    if (conn != s->client) return;
    // The answer depends on what was sent: after a checkpoint the program is told to go on, after
    // an end to die.
    if (s->asked == TSessionAsk::Checkpoint) SmsSaveComplete(conn);
    if (s->asked == TSessionAsk::End) SmsDie(conn);
    s->asked = TSessionAsk::None;
    s->saved = true;
    s->notify();
}

void TSessionManagerStub::TState::Close(SmsConn conn, SmPointer data, int count, char** reasons)
{
    auto* s = static_cast<TState*>(data);
    SmFreeReasons(count, reasons);
    SmsCleanUp(conn);
    std::lock_guard lock(s->mutex);
    if (conn == s->client) {
        s->client = nullptr;
        s->disconnected = true;
        s->notify();
    }
}

void TSessionManagerStub::TState::sendAsked()
{
    std::lock_guard lock(mutex);
    if (ask == TSessionAsk::None || !client) return;
    // The third argument is the shutdown flag: false for a checkpoint, true for the session's end.
    SmsSaveYourself(client, SmSaveBoth, ask == TSessionAsk::End, SmInteractStyleNone, False);
    asked = ask;
    ask = TSessionAsk::None;
}

void TSessionManagerStub::TState::accept(IceListenObj obj)
{
    IceAcceptStatus status;
    IceConn c = IceAcceptConnection(obj, &status);
    if (!c) return;
    IceConnectStatus cs;
    // The handshake needs several messages, read here until it is settled. On an I/O error cs is
    // still IceConnectPending, so the connection is closed below.
    while ((cs = IceConnectionStatus(c)) == IceConnectPending)
        if (IceProcessMessages(c, nullptr, nullptr) == IceProcessMessagesIOError) break;
    if (cs == IceConnectAccepted) {
        connections.push_back(c);
    } else {
        // Without negotiation the close happens at once instead of being agreed with the other
        // side first.
        IceSetShutdownNegotiation(c, False);
        IceCloseConnection(c);
    }
}

void TSessionManagerStub::TState::process(IceConn c)
{
    // The callbacks run inside this call and lock the mutex themselves, so it must not be held
    // here.
    if (IceProcessMessages(c, nullptr, nullptr) != IceProcessMessagesIOError) return;
    IceSetShutdownNegotiation(c, False);
    IceCloseConnection(c);
    std::erase(connections, c);
    std::lock_guard lock(mutex);
    // A program that ended without closing its session first.
    if (client && SmsGetIceConnection(client) == c) {
        SmsCleanUp(client);
        client = nullptr;
        disconnected = true;
        notify();
    }
}

void TSessionManagerStub::TState::run()
{
    while (true) {
        std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {IceGetListenConnectionNumber(local), POLLIN, 0}};
        // accept() and process() change connections during the pass, so a copy keeps the indexes
        // matched: fds[2] belongs to open[0], fds[3] to open[1]. A connection accepted now is
        // polled from the next round.
        const std::vector<IceConn> open = connections;
        for (IceConn c : open) fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 200) < 0) continue;
        if (fds[0].revents) {
            // Several wake-ups may be read as one; what to do is told by stop and ask, not by the
            // bytes.
            char buf[16];
            (void)!::read(wake[0], buf, sizeof buf);
            {
                std::lock_guard lock(mutex);
                if (stop) return;
            }
            sendAsked();
        }
        if (fds[1].revents) accept(local);
        for (size_t i = 0; i < open.size(); ++i)
            if (fds[i + 2].revents) process(open[i]);
    }
}

TSessionManagerStub::TSessionManagerStub() : FState(std::make_unique<TState>())
{
    IceSetIOErrorHandler(&IgnoreIoError);
    IceSetErrorHandler(&IgnoreIceError);
    SmsSetErrorHandler(&IgnoreSmsError);
    char error[256] = {};
    if (!SmsInitialize("zumika-test", "1.0", &TState::NewClient, FState.get(), &LocalOnly, sizeof error, error))
        throw std::runtime_error(std::string("SmsInitialize: ") + error);
    if (!IceListenForConnections(&FState->listenCount, &FState->listenObjs, sizeof error, error))
        throw std::runtime_error(std::string("IceListenForConnections: ") + error);
    for (int i = 0; i < FState->listenCount; ++i) {
        IceSetHostBasedAuthProc(FState->listenObjs[i], &LocalOnly);
        char* id = IceGetListenConnectionString(FState->listenObjs[i]);
        // The first local socket is the one polled and published as the address.
        if (id && std::strncmp(id, "local/", 6) == 0 && !FState->local) {
            FState->local = FState->listenObjs[i];
            FState->address = QString::fromLocal8Bit(id);
        }
        std::free(id);
    }
    if (!FState->local) throw std::runtime_error("no local ICE socket");
    if (::pipe(FState->wake) != 0) throw std::runtime_error("pipe");
    // Started last, since the worker uses the local socket and the pipe from its first round.
    FState->thread = std::thread([s = FState.get()] { s->run(); });
}

TSessionManagerStub::~TSessionManagerStub()
{
    {
        std::lock_guard lock(FState->mutex);
        FState->stop = true;
    }
    const char byte = 0;
    (void)!::write(FState->wake[1], &byte, 1);
    // The connections, sockets and pipe may be released only once the worker has stopped using
    // them.
    FState->thread.join();
    for (IceConn c : FState->connections) {
        IceSetShutdownNegotiation(c, False);
        IceCloseConnection(c);
    }
    IceFreeListenObjs(FState->listenCount, FState->listenObjs);
    ::close(FState->wake[0]);
    ::close(FState->wake[1]);
}

QString TSessionManagerStub::Address() const
{
    return FState->address;
}

bool TSessionManagerStub::WaitForClient(int ms)
{
    return FState->waitFor(ms, [this] { return FState->registered && FState->client; });
}

bool TSessionManagerStub::Checkpoint(int ms)
{
    FState->request(TSessionAsk::Checkpoint);
    return FState->waitFor(ms, [this] { return FState->saved; });
}

bool TSessionManagerStub::EndSession(int ms)
{
    FState->request(TSessionAsk::End);
    // True means that "die" was sent, not that the program has ended; WaitForDisconnect() tells
    // when its connection is gone.
    return FState->waitFor(ms, [this] { return FState->saved; });
}

bool TSessionManagerStub::WaitForDisconnect(int ms)
{
    return FState->waitFor(ms, [this] { return FState->disconnected; });
}
