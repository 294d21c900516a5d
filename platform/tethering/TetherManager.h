#pragma once
// The link layer: a manager that finds and pairs with the other end, and an
// app profile that connects to the other end's profile and carries
// resources, remote actions and streams. The PC (parent) listens for the
// phone's UDP announcements and opens a TLS session to a phone whose manager
// text is its partner's; the phone (child) announces itself and accepts
// sessions. Each side presents its own certificate, and a session pairs only
// when both ends approve the other's certificate (see PROTOCOL.md).
//
// Everything runs on the thread that owns the objects (its event loop);
// events are Qt signals emitted on that thread.
#include "TetherIdentity.h"
#include "TetherTypes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class QUdpSocket;
class QTcpServer;

namespace zk::tether {

class TTetherSession;
class TTetheringAppProfile;

// What pairing asks of the program: whether a peer with this name and
// certificate may link. `code` is the short code both ends show.
struct TPairRequest {
    QString PeerName;      // the name part of the peer's profile text
    QString PeerKey;       // the key part (or the whole text)
    QString Fingerprint;   // of the peer's certificate
    QString Code;
    QString ManagerText;
};
enum class TPairDecision { Approve, Refuse };
enum class TCloseKind { LocalQuiet, LocalError, PeerBye, PeerUnpair, PeerDropped };

class TTetheringManager : public QObject {
    Q_OBJECT
public:
    TTetheringManager(TTetherRole role, TTetherSettings settings, TTetherIdentity identity, QObject* parent = nullptr);
    ~TTetheringManager() override;

    TTetherRole Role() const { return FRole; }
    const TTetherSettings& Settings() const { return FSettings; }
    const TTetherIdentity& Identity() const { return FIdentity; }
    QString Identifier() const { return FIdentifier; }

    QString Text() const { return FText; }
    void SetText(const QString& t) { FText = t; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString& p) { FPassword = p; }
    QString AllowedAdapters() const { return FAllowedAdapters; }
    void SetAllowedAdapters(const QString& a) { FAllowedAdapters = a; }
    bool SynchronizeEvents() const { return FSynchronize; }
    void SetSynchronizeEvents(bool s) { FSynchronize = s; }

    bool Enabled() const { return FEnabled; }
    // Parent: starts listening for announcements. Child: starts its session
    // server and its announcements. Off: every session is closed with a
    // goodbye to the peer.
    void SetEnabled(bool on);

    // Opens a session to a discovered manager; the pairing goes on in the
    // background and ends in PairedToRemote or a log line.
    void PairManager(const TTetherManagerInfo& info);
    void UnPairManager(const TTetherManagerInfo& info);
    void CancelDiscoverManagers() {}

    QList<TTetherManagerInfo>& PairedManagers() { return FPaired; }
    QList<TTetherProfileInfo>& RemoteProfiles() { return FRemoteProfiles; }

    // The ports actually bound (after SetEnabled(true)).
    quint16 DiscoveryPortBound() const;
    quint16 SessionPortBound() const;

    // Decides a pairing (the program asks the user; the phone edition shows
    // the code). Unset: refused.
    std::function<TPairDecision(const TPairRequest&)> OnPairRequest;

    // The app profile this manager serves (set by the profile).
    TTetheringAppProfile* Profile() const { return FProfile; }

    // Test switches of the simulated phone: what goes out in the hello.
    void SetHelloOverride(std::function<void(QJsonObject&)> f) { FHelloOverride = std::move(f); }
    // Sessions, for tests that make a peer misbehave.
    QList<TTetherSession*> Sessions() const;

signals:
    void EndManagersDiscovery();
    void NewManager(const zk::tether::TTetherManagerInfo& info);
    void EndProfilesDiscovery();
    void PairedFromLocal(const zk::tether::TTetherManagerInfo& info);
    void PairedToRemote(const zk::tether::TTetherManagerInfo& info);
    void UnPairManagerEvent(const zk::tether::TTetherManagerInfo& info);
    void RemoteManagerShutdown(const QString& managerIdentifier);
    void EndAutoConnect();
    void CommError();
    void Error(const QString& text);
    // Everything the layer refuses or drops, for the program's log.
    void Log(const QString& text);

private:
    friend class TTetheringAppProfile;
    friend class TTetherSession;
    void readAnnouncements();
    void announce();
    void acceptSession(qintptr descriptor);
    TTetherSession* addSession(std::unique_ptr<TTetherSession> s);
    void sessionHello(TTetherSession* s, const QJsonObject& hello);
    void sessionPairAccepted(TTetherSession* s);
    void sessionPaired(TTetherSession* s);
    void sessionClosed(TTetherSession* s, TCloseKind kind, const QString& why);
    TTetherSession* sessionOf(const QString& managerIdentifier) const;
    // Whether a session to that address may be opened now: not while one
    // to it is still unpaired, nor beyond the unpaired sessions' bound.
    bool mayOpenSession(const QHostAddress& address) const;
    void removeRemote(const QString& managerIdentifier);

    TTetherRole FRole;
    TTetherSettings FSettings;
    TTetherIdentity FIdentity;
    QString FIdentifier;
    QString FText;
    QString FPassword;
    QString FAllowedAdapters;
    bool FSynchronize = true;
    bool FEnabled = false;
    QUdpSocket* FUdp = nullptr;
    QTcpServer* FServer = nullptr;
    QTimer FAnnounceTimer;
    std::map<TTetherSession*, std::unique_ptr<TTetherSession>> FSessions;
    QSet<QString> FRefusedThisRun;  // fingerprints refused since start
    bool FDropLogged = false;       // the dropping of announcements was logged since the last one taken
    QList<TTetherManagerInfo> FPaired;
    QList<TTetherProfileInfo> FRemoteProfiles;
    TTetheringAppProfile* FProfile = nullptr;
    std::function<void(QJsonObject&)> FHelloOverride;
};

class TTetheringAppProfile : public QObject {
    Q_OBJECT
public:
    explicit TTetheringAppProfile(TTetheringManager& manager, QObject* parent = nullptr);
    ~TTetheringAppProfile() override;

    QString Identifier() const { return FIdentifier; }
    QString Text() const { return FText; }
    void SetText(const QString& t) { FText = t; }
    QString Group() const { return FGroup; }
    void SetGroup(const QString& g) { FGroup = g; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on) { FEnabled = on; }

    // Connects to a remote profile of a paired manager; waits (running the
    // event loop) up to the connect time limit for the answer.
    bool Connect(const TTetherProfileInfo& info);
    void Disconnect(const TTetherProfileInfo& info);
    QList<TTetherProfileInfo>& ConnectedProfiles() { return FConnected; }
    bool IsConnectedTo(const QString& profileIdentifier) const;

    // Local resources. A Shared one is published to connected peers (and
    // again whenever it changes); a Mirror one takes the value of the
    // peer's published resource of the same name.
    TTetherResource& AddResource(const QString& name, TResType type, TResKind kind);
    TTetherResource* FindResource(const QString& name);
    void SetResourceValue(const QString& name, const QVariant& value);

    // Local actions a peer may run; `run` gets the request's id, which an
    // answer (stream or text) carries back.
    void AddAction(const QString& name, std::function<void(quint64 requestId)> run);

    // Runs a peer's action; ends in ASyncRemoteActionEnd. With
    // expectAnswer the action's answer (a stream or text carrying the
    // returned id) is awaited: any other stream or text is dropped.
    quint64 RunRemoteActionAsync(const TTetherProfileInfo& info, const QString& actionName, bool expectAnswer = false);
    // The request whose answer is awaited (0: none). The program clears it
    // when it gives up on an answer; the layer gives up by itself when the
    // phone has sent nothing of the answer for the answer time limit, from
    // the request on (AnswerTimedOut).
    quint64 AwaitedRequest() const { return FAwaited; }
    // Whether `requestId` is the request outstanding, whose answer is taken.
    bool Awaits(quint64 requestId) const { return FAwaited != 0 && requestId == FAwaited; }
    void ClearAwaitedRequest();

    // Sends a stream; `done` runs once with the outcome: confirmed by the
    // peer, or failed (dropped, refused, too large, past the time limit).
    void SendStream(const TTetherProfileInfo& info, const QString& description, const QByteArray& data,
                    std::function<void(bool ok, const QString& error)> done, quint64 answersRequest = 0);
    // The same, waiting (running the event loop) for the outcome.
    bool SendStreamWait(const TTetherProfileInfo& info, const QString& description, const QByteArray& data,
                        QString* error = nullptr, quint64 answersRequest = 0);
    // Sends a text to the peer (the phone's answer kind; the PC's tests).
    void SendString(const TTetherProfileInfo& info, const QString& text, const QString& hint, quint64 answersRequest = 0);

    // Whether received items are taken (the program says no once it
    // terminates); unset: taken while connected.
    std::function<bool(const TTetherProfileInfo&)> OnAcceptResource;

signals:
    void BeforeConnectProfile(const zk::tether::TTetherProfileInfo& info);
    void AfterConnectProfile(const zk::tether::TTetherProfileInfo& info);
    void Disconnected(const zk::tether::TTetherProfileInfo& info);
    void RemoteProfileUpdate(const zk::tether::TTetherProfileInfo& info);
    void ASyncRemoteActionEnd(const QString& actionName, quint64 id, bool ok);
    // The awaited request's answer stopped coming (or never started) for the
    // answer time limit; the request is closed, so whatever of its answer
    // still comes is dropped.
    void AnswerTimedOut(quint64 id);
    void ResourceUpdated(const QString& name);
    void ResourceReceived(const zk::tether::TTetherReceived& item);
    void StreamProgress(qint64 sent, qint64 total);
    // A connect request was answered (or its session went away).
    void ConnectAnswered();

private:
    friend class TTetheringManager;
    friend class TTetherSession;
    void frame(TTetherSession* s, quint8 kind, const QJsonObject& body);
    void streamReceived(TTetherSession* s, TTetherReceived item);
    void sessionGone(TTetherSession* s);
    QJsonObject resourceJson(const TTetherResource& r) const;
    void applyRemoteResource(const QJsonObject& o);
    void publish(const TTetherResource& r);
    void finishAction(TTetherSession* s, quint64 id, bool ok);
    void answerTimedOut();
    // A part of an answer to `requestId` arrived: for the awaited request,
    // the answer time limit counts again from now.
    void answerCame(quint64 requestId);

    TTetheringManager& FManager;
    QString FIdentifier;
    QString FText;
    QString FGroup;
    bool FEnabled = false;
    QList<TTetherProfileInfo> FConnected;
    std::map<QString, TTetherResource> FResources;
    std::map<QString, std::function<void(quint64)>> FActions;
    struct PendingAction {
        QString Name;
        QPointer<TTetherSession> Session;
        std::unique_ptr<QTimer> Timer;
    };
    std::map<quint64, PendingAction> FPendingActions;
    quint64 FNextId = 1;
    quint64 FAwaited = 0;
    QTimer FAnswerTimer;
    // Since the request was sent or the last part of its answer arrived.
    // The timer is not restarted per part (a large answer comes in many
    // thousand reads): when it fires early it is set for the time left.
    QElapsedTimer FAnswerSilence;
};

}  // namespace zk::tether
