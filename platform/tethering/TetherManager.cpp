/*
 * Finds peers on the network, pairs with them and lets their profiles exchange values, actions,
 * texts and streams. A manager in the parent role listens for UDP announcements and opens sessions
 * through PairManager; in the other role it announces itself and accepts connections.
 * TTetheringManager owns the sessions in FSessions, checks each hello and waits for approval from
 * both ends. TTetheringAppProfile then handles the frames of a paired session, and values, actions
 * and texts are taken only after a Connect has succeeded on it. Sessions can vanish while an event
 * loop runs, so waiting code has to test them again.
 */
#include "TetherManager.h"

#include "TetherPins.h"
#include "TetherSession.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QUdpSocket>
#include <QUuid>

namespace zk::tether {

namespace tetherManagerDetail {
constexpr int AnnounceMaxBytes = 2048;

// Passes the bare socket descriptor on, where QTcpServer would build a socket of its own.
// OnIncoming is called without a check, so it has to be set before listening starts.
class SessionServer : public QTcpServer {
public:
    std::function<void(qintptr)> OnIncoming;

protected:
    void incomingConnection(qintptr handle) override { OnIncoming(handle); }
};

// An upper-case UUID in braces; each new manager and profile object starts with a fresh one.
QString newId() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }
}  // namespace tetherManagerDetail

// ---------------------------------------------------------------- manager

TTetheringManager::TTetheringManager(TTetherRole role, TTetherSettings settings, TTetherIdentity identity,
                                     QObject* parent)
    : QObject(parent), FRole(role), FSettings(std::move(settings)), FIdentity(std::move(identity)),
      FIdentifier(tetherManagerDetail::newId())
{
    FAnnounceTimer.setInterval(FSettings.AnnounceIntervalMs);
    connect(&FAnnounceTimer, &QTimer::timeout, this, &TTetheringManager::announce);
}

TTetheringManager::~TTetheringManager()
{
    FEnabled = false;
    // Signal connections to this manager are cut before the sessions are destroyed, so their last
    // signals do not reach an object that is being torn down.
    for (auto& [raw, s] : FSessions)
        s->disconnect(this);
    FSessions.clear();
}

// Closed sessions may still be in the map and are left out. The result is a copy, which lets
// SetEnabled close sessions while walking it although sessionClosed erases them from FSessions.
QList<TTetherSession*> TTetheringManager::Sessions() const
{
    QList<TTetherSession*> out;
    for (const auto& [raw, s] : FSessions)
        if (s->SessionState() != TTetherSession::State::Closed)
            out.append(raw);
    return out;
}

quint16 TTetheringManager::DiscoveryPortBound() const { return FUdp ? FUdp->localPort() : 0; }
quint16 TTetheringManager::SessionPortBound() const { return FServer ? FServer->serverPort() : 0; }

void TTetheringManager::SetEnabled(bool on)
{
    if (on == FEnabled)
        return;
    // Set before the work below: when switching off, sessionClosed sees the manager disabled and
    // does not report the closed sessions to the program as lost.
    FEnabled = on;
    if (on) {
        if (FRole == TTetherRole::Parent) {
            FUdp = new QUdpSocket(this);
            if (!FUdp->bind(FSettings.BindAddress, FSettings.DiscoveryPort,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
                emit Log(QStringLiteral("通知ポートを開けません: ") + FUdp->errorString());
                emit Error(FUdp->errorString());
            }
            // A port picked by the system stays this manager's for its
            // restarts, so the phones' announcements keep reaching it.
            FSettings.DiscoveryPort = FUdp->localPort();
            connect(FUdp, &QUdpSocket::readyRead, this, &TTetheringManager::readAnnouncements);
        } else {
            auto* server = new tetherManagerDetail::SessionServer;
            server->setParent(this);
            server->OnIncoming = [this](qintptr h) { acceptSession(h); };
            FServer = server;
            if (!FServer->listen(FSettings.BindAddress, FSettings.SessionPort)) {
                emit Log(QStringLiteral("接続ポートを開けません: ") + FServer->errorString());
                emit Error(FServer->errorString());
            }
            FSettings.SessionPort = FServer->serverPort();
            FUdp = new QUdpSocket(this);
            // The timer first fires after a full interval, so one announcement goes out at once.
            announce();
            FAnnounceTimer.start();
        }
        return;
    }
    FAnnounceTimer.stop();
    for (TTetherSession* s : Sessions())
        s->Close(QStringLiteral("終了"), true);
    // The pointers are nulled after deletion because announce, readAnnouncements and the port
    // getters take null as "not running".
    delete FUdp;
    FUdp = nullptr;
    delete FServer;
    FServer = nullptr;
}

void TTetheringManager::announce()
{
    // A parent has no FServer and therefore sends nothing.
    if (!FEnabled || !FUdp || !FServer)
        return;
    // Our address is not in the message; the receiver takes it from the datagram's sender and adds
    // this port.
    const QJsonObject o{{QStringLiteral("v"), 1},
                        {QStringLiteral("manager"), FText},
                        {QStringLiteral("managerId"), FIdentifier},
                        {QStringLiteral("port"), int(FServer->serverPort())}};
    FUdp->writeDatagram(QJsonDocument(o).toJson(QJsonDocument::Compact), FSettings.AnnounceTarget,
                        FSettings.DiscoveryPort);
}

void TTetheringManager::readAnnouncements()
{
    // FUdp is tested on every round, because a handler of NewManager or Log may switch the manager
    // off and so delete the socket.
    while (FUdp && FUdp->hasPendingDatagrams()) {
        // Asks for one byte more than allowed: a result of 2049 bytes shows that the datagram was
        // too long, while exactly 2048 is still accepted.
        const QNetworkDatagram d = FUdp->receiveDatagram(tetherManagerDetail::AnnounceMaxBytes + 1);
        if (!FEnabled)
            continue;
        if (d.data().size() > tetherManagerDetail::AnnounceMaxBytes)
            continue;
        const auto o = ParseBody(d.data());
        if (!o)
            continue;
        TTetherManagerInfo info;
        info.ManagerText = o->value(QStringLiteral("manager")).toString();
        info.ManagerIdentifier = o->value(QStringLiteral("managerId")).toString();
        const int port = o->value(QStringLiteral("port")).toInt();
        // A missing or non-numeric port reads as 0 and is dropped here too.
        if (info.ManagerIdentifier.isEmpty() || port <= 0 || port > 65535)
            continue;
        info.Port = quint16(port);
        info.Address = QHostAddress(d.senderAddress().toIPv4Address());
        info.ConnectionString = info.Address.toString() + QLatin1Char(':') + QString::number(port);
        // A manager with a session (pairing or paired) is not new again.
        bool known = false;
        // The test by address and port also recognises a peer that comes back under a new
        // identifier while its old session is still open.
        for (const auto& [raw, s] : FSessions)
            if (s->SessionState() != TTetherSession::State::Closed &&
                (s->Manager.ManagerIdentifier == info.ManagerIdentifier ||
                 (s->Manager.Address == info.Address && s->Manager.Port == info.Port)))
                known = true;
        if (known)
            continue;
        if (!mayOpenSession(info.Address)) {
            // Announcements repeat, so one log line stands for a run of drops. The flag is cleared
            // once an announcement is passed on.
            if (!FDropLogged)
                emit Log(QStringLiteral("ペアリング中の接続が多いため通知を破棄しました: ") + info.Address.toString());
            FDropLogged = true;
            continue;
        }
        FDropLogged = false;
        emit NewManager(info);
    }
}

// Limits the sessions that are open but not yet paired: one per address, and fewer than
// MaxUnpairedSessions in total. With a limit of 3, two such sessions allow another and three do
// not. Closed sessions and those that have paired do not count.
bool TTetheringManager::mayOpenSession(const QHostAddress& address) const
{
    int unpaired = 0;
    for (const auto& [raw, s] : FSessions) {
        if (s->SessionState() == TTetherSession::State::Closed || s->WasPaired())
            continue;
        if (s->Manager.Address.isEqual(address, QHostAddress::TolerantConversion))
            return false;
        ++unpaired;
    }
    return unpaired < FSettings.MaxUnpairedSessions;
}

// Hands ownership to FSessions, keyed by the raw pointer, which must be read before the move. A
// session is added before it is started, because sessionClosed can only clean up what it finds in
// the map.
TTetherSession* TTetheringManager::addSession(std::unique_ptr<TTetherSession> s)
{
    TTetherSession* raw = s.get();
    FSessions.emplace(raw, std::move(s));
    return raw;
}

void TTetheringManager::PairManager(const TTetherManagerInfo& info)
{
    // Asked again here, since other sessions may have been opened after the announcement was
    // passed on. A refusal is silent.
    if (!FEnabled || !mayOpenSession(info.Address))
        return;
    auto s = std::make_unique<TTetherSession>(*this, true);
    // The announced data goes in before the start, so that sessionHello can compare the peer's own
    // identifier with it.
    s->Manager = info;
    TTetherSession* raw = addSession(std::move(s));
    raw->StartClient(info.Address, info.Port);
}

// An accepted session has no announcement behind it; the peer's identifier is filled in from its
// hello.
void TTetheringManager::acceptSession(qintptr descriptor)
{
    auto s = std::make_unique<TTetherSession>(*this, false);
    TTetherSession* raw = addSession(std::move(s));
    raw->StartServer(descriptor);
}

void TTetheringManager::UnPairManager(const TTetherManagerInfo& info)
{
    // Finds paired sessions only; for one still waiting for approval this does nothing.
    if (TTetherSession* s = sessionOf(info.ManagerIdentifier))
        s->Close(QStringLiteral("ペアリング解除"), false, true);
}

// Null means that no session with this manager is in the Paired state, even if one is being set up
// or closed.
TTetherSession* TTetheringManager::sessionOf(const QString& managerIdentifier) const
{
    for (const auto& [raw, s] : FSessions)
        if (s->SessionState() == TTetherSession::State::Paired && s->Manager.ManagerIdentifier == managerIdentifier)
            return raw;
    return nullptr;
}

// Decides about a peer in a fixed order: role, announced identifier, password and group, an
// existing pairing, then the stored pin. A matching pin is accepted without a question, a
// differing one is refused, and without a pin the user is asked. Pairing is complete only when the
// other end has accepted too.
void TTetheringManager::sessionHello(TTetherSession* s, const QJsonObject& hello)
{
    const QString partner = FRole == TTetherRole::Parent ? ChildManagerText : ParentManagerText;
    const QString text = hello.value(QStringLiteral("manager")).toString();
    const QString peerName = GetProfileTextPart(hello.value(QStringLiteral("profileText")).toString(), 0);
    // The refusal frame is sent while the session is still open, then the session is closed.
    auto refuse = [&](const QString& why) {
        emit Log(why);
        s->SendFrame(TFrameKind::PairRefuse, QJsonObject{});
        s->Close(why);
    };
    if (text != partner) {
        refuse(QStringLiteral("通信相手ではないマネージャを拒否しました: ") + text);
        return;
    }
    const QString managerId = hello.value(QStringLiteral("managerId")).toString();
    // Only an outgoing session follows an announcement, so an incoming one has nothing to compare
    // with.
    if (s->Outgoing() && !s->Manager.ManagerIdentifier.isEmpty() && managerId != s->Manager.ManagerIdentifier) {
        refuse(QStringLiteral("通知と異なるマネージャを拒否しました"));
        return;
    }
    // Without a registered profile there is no group to compare, and the password alone counts.
    if (hello.value(QStringLiteral("password")).toString() != FPassword ||
        (FProfile && hello.value(QStringLiteral("group")).toString() != FProfile->Group())) {
        refuse(QStringLiteral("パスワードまたはグループが一致しないため拒否しました"));
        return;
    }
    s->Manager.ManagerIdentifier = managerId;
    s->Manager.ManagerText = text;
    if (s->Manager.ConnectionString.isEmpty())
        s->Manager.ConnectionString = s->Manager.Address.toString();
    // This identifier leads back from a profile to its session: the program passes the profile
    // info in, and sessionOf searches by it.
    s->Profile.ManagerIdentifier = managerId;
    s->Profile.ProfileIdentifier = hello.value(QStringLiteral("profileId")).toString();
    s->Profile.ProfileText = hello.value(QStringLiteral("profileText")).toString();
    s->Profile.ProfileGroup = hello.value(QStringLiteral("group")).toString();
    s->Profile.AllowedConnections = {
        TTetherConnection{QStringLiteral("Network"), QStringLiteral("TCP"), s->Manager.ConnectionString}};
    // sessionOf returns the first match, so a second paired session with the same manager would
    // make its answer ambiguous.
    for (const auto& [raw, other] : FSessions)
        if (raw != s && other->SessionState() == TTetherSession::State::Paired &&
            other->Manager.ManagerIdentifier == managerId) {
            refuse(QStringLiteral("すでにペアリング済みのマネージャです"));
            return;
        }

    TPairRequest req;
    req.PeerName = peerName.isEmpty() ? s->Profile.ProfileText : peerName;
    req.PeerKey = PeerKeyOf(s->Profile.ProfileText);
    // Fingerprint and code are computed from the session's certificate, not from hello fields,
    // which the peer fills in itself.
    req.Fingerprint = TTetherIdentity::FingerprintOf(s->PeerCert);
    req.Code = TTetherIdentity::PairingCode(FIdentity.Certificate(), s->PeerCert);
    req.ManagerText = text;

    TTetherPins pins(FSettings.PinFile);
    const auto pin = pins.Find(req.PeerKey);
    // This settles our half only; sessionPairAccepted does nothing yet if the peer's approval is
    // still to come.
    if (pin && pin->Fingerprint == req.Fingerprint) {
        s->LocalApproved = true;
        s->SendFrame(TFrameKind::PairAccept, QJsonObject{});
        sessionPairAccepted(s);
        return;
    }
    // The user is not asked in this case. A peer that made itself a new key stays refused for as
    // long as its old pin is stored.
    if (pin) {
        refuse(QStringLiteral("登録済みの相手と異なる鍵のため拒否しました: ") + req.PeerName);
        return;
    }
    // Refusals are remembered in memory by fingerprint, which spares the user the same question
    // when the peer connects again.
    if (FRefusedThisRun.contains(req.Fingerprint)) {
        refuse(QStringLiteral("拒否した相手からの接続を拒否しました: ") + req.PeerName);
        return;
    }
    // The question waits for the user: it is asked outside the socket's
    // handler, and the session may be gone by the answer.
    s->ApprovalAsked = true;
    QPointer<TTetherSession> guard(s);
    QTimer::singleShot(0, this, [this, guard, req] {
        if (!guard || guard->SessionState() == TTetherSession::State::Closed)
            return;
        // Without a handler the answer is a refusal. The handler may run an event loop of its own,
        // for a dialog say, so the session is tested again afterwards.
        const TPairDecision d = OnPairRequest ? OnPairRequest(req) : TPairDecision::Refuse;
        if (!guard || guard->SessionState() == TTetherSession::State::Closed)
            return;
        if (d != TPairDecision::Approve) {
            FRefusedThisRun.insert(req.Fingerprint);
            emit Log(QStringLiteral("ペアリングを拒否しました: ") + req.PeerName);
            guard->SendFrame(TFrameKind::PairRefuse, QJsonObject{});
            guard->Close(QStringLiteral("ペアリングを拒否しました"));
            return;
        }
        // With the pin stored, the next hello from this peer with the same key passes without a
        // question.
        TTetherPins(FSettings.PinFile).Store(req.PeerKey, TTetherPin{req.Fingerprint, req.PeerName});
        guard->LocalApproved = true;
        guard->SendFrame(TFrameKind::PairAccept, QJsonObject{});
        sessionPairAccepted(guard);
    });
}

void TTetheringManager::sessionPairAccepted(TTetherSession* s)
{
    // Whichever approval comes last completes the pairing. The state test keeps out sessions that
    // are closed or already paired.
    if (s->LocalApproved && s->RemoteApproved && s->SessionState() == TTetherSession::State::Hello)
        sessionPaired(s);
}

void TTetheringManager::sessionPaired(TTetherSession* s)
{
    // Marked before the signals go out, so that their handlers can already find the session
    // through sessionOf.
    s->MarkPaired();
    FPaired.append(s->Manager);
    if (s->Outgoing())
        emit PairedToRemote(s->Manager);
    else
        emit PairedFromLocal(s->Manager);
    // A profile identifier is listed once, even if its session is paired again.
    bool known = false;
    for (const auto& p : FRemoteProfiles)
        if (p.ProfileIdentifier == s->Profile.ProfileIdentifier)
            known = true;
    if (!known)
        FRemoteProfiles.append(s->Profile);
    emit EndProfilesDiscovery();
}

void TTetheringManager::removeRemote(const QString& managerIdentifier)
{
    // Walks backwards so that removeAt does not shift entries still to be visited.
    for (int i = FPaired.size() - 1; i >= 0; --i)
        if (FPaired[i].ManagerIdentifier == managerIdentifier)
            FPaired.removeAt(i);
    for (int i = FRemoteProfiles.size() - 1; i >= 0; --i)
        if (FRemoteProfiles[i].ManagerIdentifier == managerIdentifier)
            FRemoteProfiles.removeAt(i);
}

// Takes a session out of the manager. The profile is told first, while the session still exists,
// then the lists are cleaned, and the program's signals come last, when the state is consistent
// again.
void TTetheringManager::sessionClosed(TTetherSession* s, TCloseKind kind, const QString& why)
{
    auto it = FSessions.find(s);
    // A repeated call for the same session finds no entry and ends here.
    if (it == FSessions.end())
        return;
    const bool wasPaired = s->WasPaired();
    const QString managerId = s->Manager.ManagerIdentifier;
    if (FProfile)
        FProfile->sessionGone(s);
    if (wasPaired)
        removeRemote(managerId);
    if (kind == TCloseKind::LocalError || kind == TCloseKind::PeerDropped)
        emit Log(why);
    // This can be reached from the session's own code, so it must not be destroyed on the spot.
    // Without the release, erase would delete it at once.
    it->second.release()->deleteLater();
    FSessions.erase(it);
    // A session that never paired was not reported to the program, so its end is not reported
    // either.
    if (!wasPaired || !FEnabled)
        return;
    TTetherManagerInfo info;
    info.ManagerIdentifier = managerId;
    switch (kind) {
    case TCloseKind::PeerUnpair:
        emit UnPairManagerEvent(info);
        break;
    case TCloseKind::PeerBye:
        emit RemoteManagerShutdown(managerId);
        break;
    case TCloseKind::LocalError:
    case TCloseKind::PeerDropped:
        emit CommError();
        break;
    // We ended it ourselves, so the program gets no signal.
    case TCloseKind::LocalQuiet:
        break;
    }
}

}  // namespace zk::tether

// ---------------------------------------------------------------- profile

namespace zk::tether {

namespace tetherProfileDetail {
// These names travel in the frames and applyRemoteResource compares them, so both ends must use
// the same ones.
QString typeName(TResType t)
{
    switch (t) {
    case TResType::Data:
        return QStringLiteral("int");
    case TResType::String:
        return QStringLiteral("text");
    case TResType::Stream:
        return QStringLiteral("stream");
    }
    return QString();
}
}  // namespace tetherProfileDetail

TTetheringAppProfile::TTetheringAppProfile(TTetheringManager& manager, QObject* parent)
    : QObject(parent), FManager(manager), FIdentifier(tetherManagerDetail::newId())
{
    // The manager keeps one profile; a later one takes this place.
    FManager.FProfile = this;
    FAnswerTimer.setSingleShot(true);
    connect(&FAnswerTimer, &QTimer::timeout, this, &TTetheringAppProfile::answerTimedOut);
}

TTetheringAppProfile::~TTetheringAppProfile()
{
    // If a newer profile has registered meanwhile, its entry must stay.
    if (FManager.FProfile == this)
        FManager.FProfile = nullptr;
}

bool TTetheringAppProfile::IsConnectedTo(const QString& profileIdentifier) const
{
    for (const auto& p : FConnected)
        if (p.ProfileIdentifier == profileIdentifier)
            return true;
    return false;
}

// Sends a Connect frame and blocks in a local event loop until the answer, the loss of the session
// or the time limit. Other events are handled meanwhile, so callers must expect their own slots to
// run before it returns.
bool TTetheringAppProfile::Connect(const TTetherProfileInfo& info)
{
    if (!FEnabled)
        return false;
    // The session may be deleted while the loop runs; the QPointer then turns null.
    QPointer<TTetherSession> s = FManager.sessionOf(info.ManagerIdentifier);
    if (!s || s->Profile.ProfileIdentifier != info.ProfileIdentifier)
        return false;
    if (s->Connected)
        return true;
    // Clears the answer of an earlier attempt, which would otherwise end the wait immediately.
    s->setProperty("zkConnectAnswer", QVariant());
    s->SendFrame(TFrameKind::Connect, {{QStringLiteral("profileId"), info.ProfileIdentifier},
                                       {QStringLiteral("group"), FGroup}});
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TTetheringAppProfile::ConnectAnswered, &loop, &QEventLoop::quit);
    limit.start(FManager.Settings().ConnectTimeLimitMs);
    // ConnectAnswered also comes when another session answers or closes, so waking up proves
    // nothing by itself. The conditions are tested again, and the wait goes on if none of them has
    // changed.
    while (s && s->SessionState() == TTetherSession::State::Paired && !s->property("zkConnectAnswer").isValid() &&
           limit.isActive())
        loop.exec();
    return s && s->Connected;
}

void TTetheringAppProfile::Disconnect(const TTetherProfileInfo& info)
{
    TTetherSession* s = FManager.sessionOf(info.ManagerIdentifier);
    if (!s || !s->Connected)
        return;
    // The peer does not answer this frame; each end clears its own state.
    s->SendFrame(TFrameKind::Disconnect, QJsonObject{});
    s->Connected = false;
    for (int i = FConnected.size() - 1; i >= 0; --i)
        if (FConnected[i].ProfileIdentifier == s->Profile.ProfileIdentifier)
            FConnected.removeAt(i);
    emit Disconnected(s->Profile);
}

TTetherResource& TTetheringAppProfile::AddResource(const QString& name, TResType type, TResKind kind)
{
    // A name already in use keeps its value and HasValue; just its type and kind are replaced.
    TTetherResource& r = FResources[name];
    r.Name = name;
    r.ResType = type;
    r.Kind = kind;
    return r;
}

TTetherResource* TTetheringAppProfile::FindResource(const QString& name)
{
    auto it = FResources.find(name);
    return it == FResources.end() ? nullptr : &it->second;
}

// Converts the value to the resource's own type, so the text "12" becomes the number 12 in a Data
// resource. A shared resource is sent to the connected peers at once, a mirror is changed locally
// only, and an unknown name is ignored.
void TTetheringAppProfile::SetResourceValue(const QString& name, const QVariant& value)
{
    TTetherResource* r = FindResource(name);
    if (!r)
        return;
    switch (r->ResType) {
    case TResType::Data:
        r->IntValue = value.toLongLong();
        break;
    case TResType::String:
        r->TextValue = value.toString();
        break;
    case TResType::Stream:
        r->StreamValue = value.toByteArray();
        break;
    }
    // Resources without a value are left out when a new connection exchanges its shared ones.
    r->HasValue = true;
    if (r->Kind == TResKind::Shared)
        publish(*r);
}

void TTetheringAppProfile::AddAction(const QString& name, std::function<void(quint64)> run) { FActions[name] = std::move(run); }

QJsonObject TTetheringAppProfile::resourceJson(const TTetherResource& r) const
{
    QJsonObject o{{QStringLiteral("name"), r.Name}, {QStringLiteral("type"), tetherProfileDetail::typeName(r.ResType)}};
    switch (r.ResType) {
    case TResType::Data:
        // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53.
        o.insert(QStringLiteral("value"), double(r.IntValue));
        break;
    case TResType::String:
        o.insert(QStringLiteral("value"), r.TextValue);
        break;
    case TResType::Stream:
        // JSON cannot carry raw bytes; Base64 turns every three of them into four characters.
        o.insert(QStringLiteral("value"), QString::fromLatin1(r.StreamValue.toBase64()));
        break;
    }
    return o;
}

void TTetheringAppProfile::publish(const TTetherResource& r)
{
    for (TTetherSession* s : FManager.Sessions())
        if (s->Connected)
            s->SendFrame(TFrameKind::Resource, resourceJson(r));
}

// Takes a value only for a mirror of the same name and type, so a peer cannot change the resources
// we share ourselves. Anything else is dropped without a report.
void TTetheringAppProfile::applyRemoteResource(const QJsonObject& o)
{
    const QString name = o.value(QStringLiteral("name")).toString();
    TTetherResource* r = FindResource(name);
    if (!r || r->Kind != TResKind::Mirror)
        return;
    const QString type = o.value(QStringLiteral("type")).toString();
    if (type != tetherProfileDetail::typeName(r->ResType))
        return;
    const QJsonValue v = o.value(QStringLiteral("value"));
    switch (r->ResType) {
    case TResType::Data:
        if (!v.isDouble())
            return;
        r->IntValue = qint64(v.toDouble());
        break;
    case TResType::String:
        r->TextValue = v.toString();
        break;
    case TResType::Stream:
        r->StreamValue = QByteArray::fromBase64(v.toString().toLatin1());
        break;
    }
    r->HasValue = true;
    emit ResourceUpdated(name);
}

void TTetheringAppProfile::frame(TTetherSession* s, quint8 kind, const QJsonObject& o)
{
    switch (TFrameKind(kind)) {
    case TFrameKind::Connect: {
        // The peer must name this very profile and its group. It gets an answer in either case, so
        // its Connect does not have to run into the time limit.
        const bool ok = FEnabled && o.value(QStringLiteral("profileId")).toString() == FIdentifier &&
                        o.value(QStringLiteral("group")).toString() == FGroup;
        QJsonArray res;
        if (ok)
            for (const auto& [name, r] : FResources)
                if (r.Kind == TResKind::Shared && r.HasValue)
                    res.append(resourceJson(r));
        s->SendFrame(TFrameKind::Connected, {{QStringLiteral("ok"), ok}, {QStringLiteral("resources"), res}});
        // A repeated Connect is answered again, but the profile is not listed or signalled twice.
        if (ok && !s->Connected) {
            s->Connected = true;
            FConnected.append(s->Profile);
            emit AfterConnectProfile(s->Profile);
        }
        return;
    }
    case TFrameKind::Connected: {
        const bool ok = o.value(QStringLiteral("ok")).toBool();
        if (ok && !s->Connected) {
            // The peer's published values first, so the program reads them
            // as soon as Connect returns.
            for (const QJsonValue& v : o.value(QStringLiteral("resources")).toArray())
                applyRemoteResource(v.toObject());
            s->Connected = true;
            FConnected.append(s->Profile);
            // Our own published values go the other way.
            for (const auto& [name, r] : FResources)
                if (r.Kind == TResKind::Shared && r.HasValue)
                    s->SendFrame(TFrameKind::Resource, resourceJson(r));
        }
        // Stored before the signal, because Connect looks at this property as soon as it wakes up.
        s->setProperty("zkConnectAnswer", ok);
        emit ConnectAnswered();
        return;
    }
    case TFrameKind::Disconnect:
        if (s->Connected) {
            s->Connected = false;
            for (int i = FConnected.size() - 1; i >= 0; --i)
                if (FConnected[i].ProfileIdentifier == s->Profile.ProfileIdentifier)
                    FConnected.removeAt(i);
            emit Disconnected(s->Profile);
        }
        return;
    case TFrameKind::Resource:
        if (s->Connected)
            applyRemoteResource(o);
        return;
    case TFrameKind::Action: {
        const quint64 id = quint64(o.value(QStringLiteral("id")).toDouble());
        const QString name = o.value(QStringLiteral("name")).toString();
        auto it = FActions.find(name);
        const bool ok = s->Connected && FEnabled && it != FActions.end();
        // Tells the peer that the action was found and will be started, not that it has finished.
        s->SendFrame(TFrameKind::ActionEnd, {{QStringLiteral("id"), double(id)}, {QStringLiteral("ok"), ok}});
        // Runs later from the event loop, so the action may itself send and wait on this session.
        // The function is copied, which keeps it valid if AddAction replaces the entry first.
        if (ok)
            QMetaObject::invokeMethod(
                this, [run = it->second, id] { run(id); }, Qt::QueuedConnection);
        return;
    }
    case TFrameKind::ActionEnd:
        finishAction(s, quint64(o.value(QStringLiteral("id")).toDouble()), o.value(QStringLiteral("ok")).toBool());
        return;
    case TFrameKind::Text: {
        TTetherReceived item;
        item.Profile = s->Profile;
        item.IsText = true;
        item.Text = o.value(QStringLiteral("text")).toString();
        item.Hint = o.value(QStringLiteral("hint")).toString();
        item.RequestId = quint64(o.value(QStringLiteral("requestId")).toDouble());
        // Without an OnAcceptResource handler, everything from a connected peer is taken.
        bool taken = s->Connected && FEnabled && (!OnAcceptResource || OnAcceptResource(s->Profile));
        // A parent takes a text only as the answer to the request it is waiting for; in the other
        // role unrequested texts are welcome.
        if (taken && FManager.Role() == TTetherRole::Parent && !Awaits(item.RequestId)) {
            taken = false;
            emit FManager.Log(QStringLiteral("要求していないテキストを破棄しました"));
        }
        if (taken)
            streamReceived(s, std::move(item));
        return;
    }
    default:
        s->Close(QStringLiteral("不明なフレームを受信しました"));
        return;
    }
}

void TTetheringAppProfile::ClearAwaitedRequest()
{
    // 0 stands for "no request waiting", which answerTimedOut relies on.
    FAwaited = 0;
    FAnswerTimer.stop();
}

void TTetheringAppProfile::answerTimedOut()
{
    const quint64 id = FAwaited;
    if (id == 0)
        return;
    // A slow answer that keeps coming is not cut: only silence for the
    // whole limit ends the request.
    const qint64 left = qint64(FManager.Settings().AnswerTimeLimitMs) - FAnswerSilence.elapsed();
    // With a limit of 30000 ms and the last sign of life 12000 ms ago, the timer is set again for
    // the remaining 18000 ms.
    if (left > 0) {
        FAnswerTimer.start(int(left));
        return;
    }
    // Cleared before the signal, so a handler can start the next request right away without having
    // it wiped here.
    ClearAwaitedRequest();
    emit FManager.Log(QStringLiteral("要求への応答が時間内に届きませんでした"));
    emit AnswerTimedOut(id);
}

void TTetheringAppProfile::answerCame(quint64 requestId)
{
    // Restarts the silence clock only. The running timer is left alone, and answerTimedOut works
    // out the remaining time when it fires.
    if (Awaits(requestId))
        FAnswerSilence.start();
}

void TTetheringAppProfile::streamReceived(TTetherSession*, TTetherReceived item)
{
    if (FManager.Role() == TTetherRole::Parent)
        ClearAwaitedRequest();  // one answer per request
    // Handed on from the event loop, not from inside the socket's read: the
    // handler may send and wait for this same session.
    QMetaObject::invokeMethod(
        this, [this, item = std::move(item)] { emit ResourceReceived(item); }, Qt::QueuedConnection);
}

void TTetheringAppProfile::finishAction(TTetherSession*, quint64 id, bool ok)
{
    // The peer's answer, the timeout and the loss of the session can all end an action. The first
    // one removes the entry and later ones find nothing, so the end is signalled once.
    auto it = FPendingActions.find(id);
    if (it == FPendingActions.end())
        return;
    const QString name = it->second.Name;
    it->second.Timer->stop();
    // This may be running inside the timer's own timeout, so the timer is deleted later and not
    // together with the entry.
    it->second.Timer.release()->deleteLater();
    FPendingActions.erase(it);
    // After a success the request stays open: ok means that the peer took the action, and its
    // answer is still to come.
    if (!ok && FAwaited == id)
        ClearAwaitedRequest();
    emit ASyncRemoteActionEnd(name, id, ok);
}

void TTetheringAppProfile::sessionGone(TTetherSession* s)
{
    if (s->Connected) {
        s->Connected = false;
        for (int i = FConnected.size() - 1; i >= 0; --i)
            if (FConnected[i].ProfileIdentifier == s->Profile.ProfileIdentifier)
                FConnected.removeAt(i);
        emit Disconnected(s->Profile);
    }
    // Wakes a Connect that is waiting, which then sees that its session is gone.
    emit ConnectAnswered();
    // The ids are collected first and finished from the event loop, so the program's handlers run
    // after the closing is done and FPendingActions does not change during the walk.
    QList<quint64> gone;
    for (const auto& [id, a] : FPendingActions)
        if (a.Session == s || !a.Session)
            gone.append(id);
    for (quint64 id : gone)
        QTimer::singleShot(0, this, [this, id] { finishAction(nullptr, id, false); });
}

// Returns the id at once; the outcome comes through ASyncRemoteActionEnd, even when there is no
// connection. With expectAnswer the id also becomes the awaited request, replacing an earlier one.
quint64 TTetheringAppProfile::RunRemoteActionAsync(const TTetherProfileInfo& info, const QString& actionName,
                                                   bool expectAnswer)
{
    const quint64 id = FNextId++;
    TTetherSession* s = FManager.sessionOf(info.ManagerIdentifier);
    PendingAction a;
    a.Name = actionName;
    a.Session = s;
    a.Timer = std::make_unique<QTimer>();
    a.Timer->setSingleShot(true);
    connect(a.Timer.get(), &QTimer::timeout, this, [this, id] { finishAction(nullptr, id, false); });
    FPendingActions.emplace(id, std::move(a));
    if (expectAnswer) {
        FAwaited = id;
        FAnswerSilence.start();
        FAnswerTimer.start(FManager.Settings().AnswerTimeLimitMs);
    }
    if (!s || !s->Connected) {
        // Delayed so that the caller has the id before the failure is signalled. finishAction then
        // also drops the awaited request set above.
        QTimer::singleShot(0, this, [this, id] { finishAction(nullptr, id, false); });
        return id;
    }
    FPendingActions[id].Timer->start(FManager.Settings().ActionTimeLimitMs);
    s->SendFrame(TFrameKind::Action, {{QStringLiteral("id"), double(id)}, {QStringLiteral("name"), actionName}});
    return id;
}

void TTetheringAppProfile::SendStream(const TTetherProfileInfo& info, const QString& description,
                                      const QByteArray& data, std::function<void(bool, const QString&)> done,
                                      quint64 answersRequest)
{
    TTetherSession* s = FManager.sessionOf(info.ManagerIdentifier);
    // Here done is called before SendStream returns, so callers must be ready for that.
    if (!s || !s->Connected) {
        done(false, QStringLiteral("接続されていません"));
        return;
    }
    s->SendStream(description, data, answersRequest, std::move(done));
}

// Waits in a local event loop until done has been called. The callback writes to locals of this
// function, so it must not return earlier.
bool TTetheringAppProfile::SendStreamWait(const TTetherProfileInfo& info, const QString& description,
                                          const QByteArray& data, QString* error, quint64 answersRequest)
{
    bool finished = false;
    bool result = false;
    QEventLoop loop;
    SendStream(
        info, description, data,
        [&](bool ok, const QString& e) {
            finished = true;
            result = ok;
            if (error)
                *error = e;
            loop.quit();
        },
        answersRequest);
    // The session's own send time limit ends the wait.
    while (!finished)
        loop.exec();
    return result;
}

// Nothing is sent or reported when there is no connection. answersRequest travels as requestId,
// which a parent needs to match the text with its waiting request.
void TTetheringAppProfile::SendString(const TTetherProfileInfo& info, const QString& text, const QString& hint,
                                      quint64 answersRequest)
{
    TTetherSession* s = FManager.sessionOf(info.ManagerIdentifier);
    if (!s || !s->Connected)
        return;
    s->SendFrame(TFrameKind::Text, {{QStringLiteral("text"), text},
                                    {QStringLiteral("hint"), hint},
                                    {QStringLiteral("requestId"), double(answersRequest)}});
}

}  // namespace zk::tether
