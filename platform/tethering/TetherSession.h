#pragma once
// One TLS session with a peer: frames in and out, the hello, and streams in
// chunks with their confirmation. The manager and the app profile give the
// frames their meaning.
#include "TetherFrame.h"
#include "TetherStreamBuffer.h"
#include "TetherTypes.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>

#include <functional>
#include <memory>

namespace zk::tether {

class TTetheringManager;

class TTetherSession : public QObject {
    Q_OBJECT
public:
    enum class State { Handshake, Hello, Paired, Closed };

    TTetherSession(TTetheringManager& manager, bool outgoing);
    ~TTetherSession() override;

    void StartClient(const QHostAddress& address, quint16 port);
    void StartServer(qintptr descriptor);

    State SessionState() const { return FState; }
    bool Outgoing() const { return FOutgoing; }
    void SendFrame(TFrameKind kind, const QJsonObject& body);
    void SendRaw(TFrameKind kind, const QByteArray& body);
    // Closes the session; with bye the peer is told first.
    void Close(const QString& why, bool bye = false, bool unpair = false);
    void MarkPaired()
    {
        FState = State::Paired;
        FWasPaired = true;
        FPairTimer.stop();
        FHelloTimer.stop();
    }
    bool WasPaired() const { return FWasPaired; }

    // What the peer said of itself (valid once its hello was taken).
    TTetherManagerInfo Manager;
    TTetherProfileInfo Profile;
    QSslCertificate PeerCert;
    bool LocalApproved = false;
    bool RemoteApproved = false;
    bool HelloTaken = false;
    bool ApprovalAsked = false;
    bool Connected = false;  // the profiles are connected

    // One outgoing stream at a time.
    bool Sending() const { return bool(FOut); }
    void SendStream(const QString& description, const QByteArray& data, quint64 answersRequest,
                    std::function<void(bool ok, const QString& error)> done);

    // Test switches: raw bytes straight onto the socket; no reading (a
    // stalled peer).
    void WriteRawForTest(const QByteArray& bytes);
    void SetStalledForTest(bool stalled);
    // Drops the connection at once, as a peer that vanishes would.
    void AbortForTest();

signals:
    void Gone();

private:
    void onEncrypted();
    void onReadyRead();
    void onDropped();
    void handle(TFrameKind kind, const QByteArray& body);
    bool beginData(quint32 bytes);
    void readData();
    void pumpOut();
    void finishOut(bool ok, const QString& error);
    void beginIn(const QJsonObject& o);

    TTetheringManager& FManager;
    bool FOutgoing;
    State FState = State::Handshake;
    QSslSocket* FSocket;
    // The header or control frame being read; a data frame's body goes
    // straight from the socket into the incoming stream.
    QByteArray FIn;
    TFrameKind FInKind = TFrameKind::Hello;
    qint64 FInBody = -1;  // control body length once its header is read
    qint64 FDataLeft = 0;  // data frame body still to read
    TFrameReader FReader;
    QTimer FPairTimer;
    QTimer FHelloTimer;
    bool FStalled = false;
    bool FClosing = false;
    bool FWasPaired = false;

    struct OutStream {
        quint64 Id = 0;
        QByteArray Data;
        qint64 Pos = 0;
        bool EndSent = false;
        std::function<void(bool, const QString&)> Done;
        QTimer Timer;
    };
    std::unique_ptr<OutStream> FOut;
    quint64 FNextStreamId = 1;

    struct InStream {
        quint64 Id = 0;
        quint64 RequestId = 0;
        QString Description;
        qint64 Size = 0;
        bool Taken = false;
        TTetherStreamBuffer Data;  // only when taken
        qint64 Got = 0;
    };
    std::unique_ptr<InStream> FIncoming;
};

}  // namespace zk::tether
