#pragma once
// A simulated phone edition on the link: the child role with its own
// certificate, announcing itself, accepting the pairing (it logs the code),
// publishing its book list, current book and sync version, answering the
// PC's requests with backup streams of its books (or an error text, an
// empty stream, or nothing), keeping the streams it receives, and pinging
// the PC. Switches make it misbehave.
#include "TetheringCommon.h"

#include <QMap>
#include <QObject>

class TLinkPhone : public QObject {
    Q_OBJECT
public:
    // DropMidStream: the first half of the book, then the connection is gone.
    enum class TAnswer { Stream, ErrorText, EmptyStream, Nothing, DropMidStream };

    TLinkPhone(zk::tether::TTetherSettings settings, zk::tether::TTetherIdentity identity,
               const QString& profileText = QStringLiteral("テスト端末;sim-key-1"), QObject* parent = nullptr);

    void Start();
    void Stop();

    // Books as backup streams by name; the current one; the sync version
    // (-1: not published).
    void SetBook(const QString& name, const QByteArray& stream);
    QByteArray Book(const QString& name) const { return FBooks.value(name); }
    void SetCurrent(const QString& name);
    void SetSyncVersion(int v);

    TAnswer NextAnswer = TAnswer::Stream;
    // The answer goes out this long after the request (a slow phone).
    int AnswerDelayMs = 0;
    // Stops reading (a phone that stalls while the PC sends).
    void SetStalled(bool stalled);
    // Runs the PC's "ActRemoteLive".
    void Ping();

    struct TGot {
        QString Description;
        QByteArray Data;
        QString HeaderDataName;
        QString HeaderTerminalId;
    };
    QList<TGot> Received;
    QStringList ActionsRun;
    QStringList Log;
    QString LastPairCode;

    zk::tether::TTetheringManager& Manager() { return FManager; }
    zk::tether::TTetheringAppProfile& Profile() { return FProfile; }
    bool Connected() const { return FPcConnected; }

private:
    void answer(const QString& name, quint64 requestId);
    void answerNow(const QString& name, quint64 requestId);
    void publishList();
    zk::tether::TTetherProfileInfo pc() const;

    zk::tether::TTetheringManager FManager;
    zk::tether::TTetheringAppProfile FProfile;
    QMap<QString, QByteArray> FBooks;
    bool FPcConnected = false;
};
