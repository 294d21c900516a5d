// A 50 MB backup stream sent to the simulated phone over loopback through
// the link, against the same bytes over a bare TLS socket pair and a bare
// TCP pair (same certificates, same event loop, same chunking). Every
// receiver keeps the bytes, as the link must; BM_BareTlsDropped is the bare
// TLS pair throwing them away, the transport alone. Each benchmark sends one
// stream first, untimed, and reports its fastest repetition.
#include "BenchSupport.h"
#include "TetherManager.h"
#include "TetherSession.h"
#include "TetherStreamBuffer.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace zk::tether;

namespace {

// Both ends of every transfer live in this process, and the bytes move only while an event loop
// runs, so each send has to wait in one. The bare pairs share pump, which feeds the sending socket
// while a BareReceiver counts and ends the wait. BM_LinkStream instead pairs two managers and
// sends through their profiles. All of them draw on the same payload, and the TLS pair uses the
// same two identities as the link.
constexpr qint64 kLinkBenchBytes = 50LL * 1024 * 1024;

const QByteArray& payload()
{
    static const QByteArray data = [] {
        QByteArray d(int(kLinkBenchBytes), '\0');
        // A fixed seed gives the same bytes in every run, and they do not compress. The top byte
        // is taken because the low bits of such a generator repeat after short periods; the first
        // byte comes out as 0xD3.
        quint32 x = 12345;
        for (char& c : d) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        return d;
    }();
    return data;
}

const TTetherIdentity& benchId(int which)
{
    // Generated once per process, so no benchmark after the first call pays for making keys.
    static const TTetherIdentity a = TTetherIdentity::Generate(QStringLiteral("pc"));
    static const TTetherIdentity b = TTetherIdentity::Generate(QStringLiteral("phone"));
    return which == 0 ? a : b;
}

// Hands over the bare descriptor, so the caller's own socket can adopt it; a plain QTcpServer
// would create a QTcpSocket, which cannot do TLS. OnIncoming must be set before a connection
// arrives, since calling an empty std::function throws.
class DescriptorServer : public QTcpServer {
public:
    std::function<void(qintptr)> OnIncoming;

protected:
    void incomingConnection(qintptr h) override { OnIncoming(h); }
};

QSslConfiguration tlsConf(const TTetherIdentity& id)
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificate(id.Certificate());
    c.setPrivateKey(id.Key());
    c.setProtocol(QSsl::TlsV1_2OrLater);
    // The peer is asked for its certificate, but a missing or unverifiable one does not end the
    // handshake; the generated identities have no authority behind them.
    c.setPeerVerifyMode(QSslSocket::QueryPeer);
    return c;
}

// What a bare receiver does with the bytes. The link keeps every stream
// (the program writes it to a file or opens it), so the fair baselines keep
// them too, in the same kind of buffer; Drop is the bare transport alone.
enum class Keep { Bytes, Drop };

// In and Mode must stay the first two members, because rx{&in, keep} fills them by position. The
// rest starts from the defaults and is reset for each stream by start.
struct BareReceiver {
    QTcpSocket* In = nullptr;
    Keep Mode = Keep::Bytes;
    TTetherStreamBuffer Kept;
    qint64 Received = 0;
    QEventLoop* Loop = nullptr;

    void start()
    {
        Received = 0;
        // A new buffer for the whole stream each time; its allocation is part of the timed work.
        if (Mode == Keep::Bytes)
            Kept = TTetherStreamBuffer(kLinkBenchBytes);
    }
    void onReadyRead()
    {
        if (Mode == Keep::Bytes) {
            while (In->bytesAvailable() > 0) {
                const qint64 got = Kept.ReadFrom(*In, In->bytesAvailable());
                // Without this a read that yields nothing while bytes are still reported would
                // loop forever.
                if (got <= 0)
                    break;
                Received += got;
            }
        } else {
            Received += In->readAll().size();
        }
        // Loop is set only while pump runs, hence the null check.
        if (Received >= kLinkBenchBytes && Loop)
            Loop->quit();
    }
    // What the receiver holds at the end is handed on, as the link's is.
    void finish()
    {
        if (Mode == Keep::Bytes)
            benchmark::DoNotOptimize(Kept.Take());
    }
};

// Writes the payload in chunks as the sender drains, until the receiver has
// all of it.
void pump(QTcpSocket& out, BareReceiver& rx)
{
    const QByteArray& data = payload();
    qint64 pos = 0;
    auto* ssl = qobject_cast<QSslSocket*>(&out);
    auto fill = [&] {
        // On a TLS socket data waits in two places, as plain bytes not yet encrypted and as
        // encrypted bytes not yet sent. Both count towards the limit of four chunks; a TCP socket
        // has only the first.
        const qint64 queued = out.bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
        if (queued > 4 * StreamChunkBytes)
            return;
        while (pos < data.size() && out.bytesToWrite() < 4 * StreamChunkBytes) {
            // The last chunk may be shorter than the others.
            const qint64 n = qMin<qint64>(StreamChunkBytes, data.size() - pos);
            out.write(data.constData() + pos, n);
            pos += n;
        }
    };
    QEventLoop loop;
    rx.Loop = &loop;
    rx.start();
    auto c = QObject::connect(&out, &QIODevice::bytesWritten, fill);
    QMetaObject::Connection c2;
    if (ssl)
        c2 = QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, fill);
    fill();
    // If everything has already arrived, quit was called before exec and had no effect, so
    // entering the loop would wait forever.
    if (rx.Received < data.size())
        loop.exec();
    // The sockets outlive this call, but fill refers to its locals, so a later signal must not
    // reach it. For TCP c2 is empty, and disconnecting it does nothing.
    QObject::disconnect(c);
    QObject::disconnect(c2);
    rx.Loop = nullptr;
    rx.finish();
}

void bareTcp(benchmark::State& state, Keep keep)
{
    DescriptorServer server;
    QTcpSocket in;
    BareReceiver rx{&in, keep};
    server.OnIncoming = [&](qintptr h) { in.setSocketDescriptor(h); };
    // Port 0 lets the system choose a free one, which serverPort then reports.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&in, &QIODevice::readyRead, [&] { rx.onReadyRead(); });
    QTcpSocket out;
    out.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!QTest::qWaitFor([&] { return in.state() == QAbstractSocket::ConnectedState; }, 5000)) {
        state.SkipWithError("no connection");
        return;
    }
    pump(out, rx);  // warm-up: the first stream pays for the process's fresh heap
    for (auto _ : state)
        pump(out, rx);
    state.SetBytesProcessed(state.iterations() * kLinkBenchBytes);
}

void bareTls(benchmark::State& state, Keep keep)
{
    DescriptorServer server;
    QSslSocket in;
    BareReceiver rx{&in, keep};
    in.setSslConfiguration(tlsConf(benchId(1)));
    QObject::connect(&in, &QSslSocket::sslErrors, [&] { in.ignoreSslErrors(); });
    server.OnIncoming = [&](qintptr h) {
        in.setSocketDescriptor(h);
        // Encryption can start only on a connected socket, so it follows the descriptor.
        in.startServerEncryption();
    };
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&in, &QIODevice::readyRead, [&] { rx.onReadyRead(); });
    QSslSocket out;
    out.setSslConfiguration(tlsConf(benchId(0)));
    QObject::connect(&out, &QSslSocket::sslErrors, [&] { out.ignoreSslErrors(); });
    out.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    // One side can finish the handshake before the other, so both are checked before any payload
    // is sent.
    if (!QTest::qWaitFor([&] { return out.isEncrypted() && in.isEncrypted(); }, 5000)) {
        state.SkipWithError("no TLS handshake");
        return;
    }
    pump(out, rx);  // warm-up
    for (auto _ : state)
        pump(out, rx);
    state.SetBytesProcessed(state.iterations() * kLinkBenchBytes);
}

void BM_BareTcp(benchmark::State& state) { bareTcp(state, Keep::Bytes); }
void BM_BareTls(benchmark::State& state) { bareTls(state, Keep::Bytes); }
void BM_BareTlsDropped(benchmark::State& state) { bareTls(state, Keep::Drop); }

void BM_LinkStream(benchmark::State& state)
{
    QTemporaryDir dir;
    TTetherSettings s;
    s.BindAddress = QHostAddress(QHostAddress::LocalHost);
    s.AnnounceTarget = QHostAddress(QHostAddress::LocalHost);
    s.DiscoveryPort = 0;
    s.AnnounceIntervalMs = 100;
    s.PinFile = dir.filePath(QStringLiteral("pc.ini"));
    TTetheringManager pcM(TTetherRole::Parent, s, benchId(0));
    TTetheringAppProfile pcP(pcM);
    pcM.SetText(ParentManagerText);
    pcM.SetPassword(s.ManagerPassword);
    pcP.SetGroup(s.ProfileGroup);
    pcP.SetEnabled(true);
    pcM.OnPairRequest = [](const TPairRequest&) { return TPairDecision::Approve; };
    QObject::connect(&pcM, &TTetheringManager::NewManager, [&](const TTetherManagerInfo& m) { pcM.PairManager(m); });
    pcM.SetEnabled(true);
    TTetherSettings ps = s;
    // The phone needs the port the PC really bound, so the PC's manager has to be enabled before
    // these settings are made.
    ps.DiscoveryPort = pcM.DiscoveryPortBound();
    // Each side keeps its own pin file, as two machines would.
    ps.PinFile = dir.filePath(QStringLiteral("phone.ini"));
    TTetheringManager phM(TTetherRole::Child, ps, benchId(1));
    TTetheringAppProfile phP(phM);
    phM.SetText(ChildManagerText);
    phM.SetPassword(s.ManagerPassword);
    phP.SetGroup(s.ProfileGroup);
    phP.SetText(QStringLiteral("bench;key"));
    phP.SetEnabled(true);
    phM.OnPairRequest = [](const TPairRequest&) { return TPairDecision::Approve; };
    qint64 got = 0;
    QEventLoop* waiting = nullptr;
    // The phone keeps what it receives until the next stream replaces it.
    QByteArray kept;
    QObject::connect(&phP, &TTetheringAppProfile::ResourceReceived, [&](const TTetherReceived& r) {
        kept = r.Data;
        got = r.Data.size();
        if (waiting)
            waiting->quit();
    });
    phM.SetEnabled(true);
    // Connect is tried only once the phone's profile has shown up, which takes discovery and
    // pairing; ten seconds is the limit.
    if (!QTest::qWaitFor([&] { return !pcM.RemoteProfiles().isEmpty(); }, 10000) ||
        !pcP.Connect(pcM.RemoteProfiles().first())) {
        state.SkipWithError("no link");
        return;
    }
    const TTetherProfileInfo phone = pcM.RemoteProfiles().first();
    // One stream: sent, confirmed, and handed to the phone's program.
    auto send = [&] {
        got = 0;
        kept = QByteArray();
        if (!pcP.SendStreamWait(phone, QStringLiteral("3"), payload()))
            return false;
        QEventLoop loop;
        waiting = &loop;
        // The stream may have been received while SendStreamWait was still waiting for the
        // confirmation. In that case nobody would end the loop, so it is entered only if bytes are
        // still due.
        if (got != kLinkBenchBytes)
            loop.exec();
        // The loop is a local, so the receiving handler must not keep a pointer to it.
        waiting = nullptr;
        return got == kLinkBenchBytes;
    };
    if (!send()) {  // warm-up
        state.SkipWithError("send failed");
        return;
    }
    for (auto _ : state) {
        if (!send()) {
            state.SkipWithError("send failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kLinkBenchBytes);
}

// Real time is what counts here, since much of a transfer is spent waiting, which CPU time would
// leave out.
BENCHMARK(BM_LinkStream)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_BareTls)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_BareTlsDropped)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_BareTcp)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Builds the 50 MB now, so that their generation does not fall into a benchmark.
    payload();
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    std::printf("machine: %s\n", BenchMachine().c_str());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("link stream / bare TLS", "BM_LinkStream", "BM_BareTls");
    reporter.printRatio("link stream / bare TLS dropping", "BM_LinkStream", "BM_BareTlsDropped");
    reporter.printRatio("link stream / bare TCP", "BM_LinkStream", "BM_BareTcp");
    reporter.printRatio("bare TLS / bare TCP", "BM_BareTls", "BM_BareTcp");
    for (const char* name : {"BM_LinkStream", "BM_BareTls", "BM_BareTlsDropped", "BM_BareTcp"}) {
        const auto it = reporter.seconds.find(name);
        // The stored value is in milliseconds: 500 would give 50 / 0.5 = 100 MB/s. A benchmark
        // that was filtered out has no entry and is passed over.
        if (it != reporter.seconds.end() && it->second > 0)
            std::printf("MB/s %-40s %.1f\n", name, double(kLinkBenchBytes) / (1024.0 * 1024.0) / (it->second / 1000.0));
    }
    benchmark::Shutdown();
    return 0;
}
