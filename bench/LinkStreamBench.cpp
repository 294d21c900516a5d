// A 50 MB backup stream sent to the simulated phone over loopback through
// the link, against the same bytes over a bare TLS socket pair and a bare
// TCP pair (same certificates, same event loop, same chunking).
#include "BenchSupport.h"
#include "TetherManager.h"
#include "TetherSession.h"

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

constexpr qint64 kLinkBenchBytes = 50LL * 1024 * 1024;

const QByteArray& payload()
{
    static const QByteArray data = [] {
        QByteArray d(int(kLinkBenchBytes), '\0');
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
    static const TTetherIdentity a = TTetherIdentity::Generate(QStringLiteral("pc"));
    static const TTetherIdentity b = TTetherIdentity::Generate(QStringLiteral("phone"));
    return which == 0 ? a : b;
}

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
    c.setPeerVerifyMode(QSslSocket::QueryPeer);
    return c;
}

// Writes the payload in chunks as the sender drains, until the receiver has
// all of it.
void pump(QTcpSocket& out, qint64& received)
{
    const QByteArray& data = payload();
    qint64 pos = 0;
    auto* ssl = qobject_cast<QSslSocket*>(&out);
    auto fill = [&] {
        const qint64 queued = out.bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
        if (queued > 4 * StreamChunkBytes)
            return;
        while (pos < data.size() && out.bytesToWrite() < 4 * StreamChunkBytes) {
            const qint64 n = qMin<qint64>(StreamChunkBytes, data.size() - pos);
            out.write(data.constData() + pos, n);
            pos += n;
        }
    };
    // Run the event loop without sleeping until the receiver has it all.
    QEventLoop loop;
    QTimer check;
    check.setInterval(0);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (received >= data.size())
            loop.quit();
    });
    auto c = QObject::connect(&out, &QIODevice::bytesWritten, fill);
    QMetaObject::Connection c2;
    if (ssl)
        c2 = QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, fill);
    fill();
    check.start();
    loop.exec();
    QObject::disconnect(c);
    QObject::disconnect(c2);
}

void BM_BareTcp(benchmark::State& state)
{
    DescriptorServer server;
    QTcpSocket in;
    qint64 received = 0;
    server.OnIncoming = [&](qintptr h) { in.setSocketDescriptor(h); };
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&in, &QIODevice::readyRead, [&] { received += in.readAll().size(); });
    QTcpSocket out;
    out.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTest::qWaitFor([&] { return in.state() == QAbstractSocket::ConnectedState; }, 5000);
    for (auto _ : state) {
        received = 0;
        pump(out, received);
    }
    state.SetBytesProcessed(state.iterations() * kLinkBenchBytes);
}

void BM_BareTls(benchmark::State& state)
{
    DescriptorServer server;
    QSslSocket in;
    in.setSslConfiguration(tlsConf(benchId(1)));
    QObject::connect(&in, &QSslSocket::sslErrors, [&] { in.ignoreSslErrors(); });
    qint64 received = 0;
    server.OnIncoming = [&](qintptr h) {
        in.setSocketDescriptor(h);
        in.startServerEncryption();
    };
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&in, &QIODevice::readyRead, [&] { received += in.readAll().size(); });
    QSslSocket out;
    out.setSslConfiguration(tlsConf(benchId(0)));
    QObject::connect(&out, &QSslSocket::sslErrors, [&] { out.ignoreSslErrors(); });
    out.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    QTest::qWaitFor([&] { return out.isEncrypted() && in.isEncrypted(); }, 5000);
    for (auto _ : state) {
        received = 0;
        if (!out.isEncrypted()) {
            state.SkipWithError("no TLS handshake");
            return;
        }
        pump(out, received);
    }
    state.SetBytesProcessed(state.iterations() * kLinkBenchBytes);
}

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
    ps.DiscoveryPort = pcM.DiscoveryPortBound();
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
    QObject::connect(&phP, &TTetheringAppProfile::ResourceReceived, [&](const TTetherReceived& r) { got = r.Data.size(); });
    phM.SetEnabled(true);
    if (!QTest::qWaitFor([&] { return !pcM.RemoteProfiles().isEmpty(); }, 10000) ||
        !pcP.Connect(pcM.RemoteProfiles().first())) {
        state.SkipWithError("no link");
        return;
    }
    const TTetherProfileInfo phone = pcM.RemoteProfiles().first();
    for (auto _ : state) {
        got = 0;
        if (!pcP.SendStreamWait(phone, QStringLiteral("3"), payload())) {
            state.SkipWithError("send failed");
            return;
        }
        QTest::qWaitFor([&] { return got == kLinkBenchBytes; }, 10000);
    }
    state.SetBytesProcessed(state.iterations() * kLinkBenchBytes);
}

BENCHMARK(BM_LinkStream)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareTls)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareTcp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    payload();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    std::printf("machine: %s\n", BenchMachine().c_str());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("link stream / bare TLS (goal <= 1.3)", "BM_LinkStream", "BM_BareTls");
    reporter.printRatio("link stream / bare TCP", "BM_LinkStream", "BM_BareTcp");
    reporter.printRatio("bare TLS / bare TCP", "BM_BareTls", "BM_BareTcp");
    // MB/s: the bytes_per_second column above (50 MiB per iteration).
    benchmark::Shutdown();
    return 0;
}
