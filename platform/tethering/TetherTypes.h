#pragma once
// What the link layer speaks of: its settings, the records of managers and
// profiles, resources and received items.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>

namespace zk::tether {

enum class TTetherRole { Parent, Child };

// Everything a site or a test may change. Tests bind to 127.0.0.1 with
// ports 0 and pass the ports the other side got.
struct TTetherSettings {
    QHostAddress BindAddress = QHostAddress(QHostAddress::AnyIPv4);
    // The PC listens for announcements on this UDP port; a phone sends its
    // announcements there.
    quint16 DiscoveryPort = 27430;
    // The phone's TCP port for sessions (0: any free one, announced).
    quint16 SessionPort = 0;
    // Where a phone sends its announcements.
    QHostAddress AnnounceTarget = QHostAddress(QHostAddress::Broadcast);
    int AnnounceIntervalMs = 2000;
    // The largest stream taken or sent, the largest control frame.
    qint64 MaxStreamBytes = qint64(1024) * 1024 * 1024;
    int MaxControlFrameBytes = 4 * 1024 * 1024;
    // A stream that is not confirmed within this time fails.
    int SendTimeLimitMs = 120000;
    int ConnectTimeLimitMs = 10000;
    int ActionTimeLimitMs = 30000;
    // How long the phone may send nothing of a request's answer: counted
    // from the request, and again from each part of the answer that arrives
    // (stream data or the text), so a large answer that keeps coming is
    // never cut. Past it the request is closed and the rest dropped.
    int AnswerTimeLimitMs = 120000;
    // A session that has not paired within this time is closed.
    int PairingTimeLimitMs = 120000;
    // A session whose TLS handshake and the peer's hello are not done within
    // this time is closed (the user's approval, which may take a while,
    // comes only after the hello).
    int HelloTimeLimitMs = 10000;
    // Sessions that are not paired yet, at a time, and at most one per
    // announcing address: an announcement beyond them is dropped (it comes
    // again while the other end keeps announcing).
    int MaxUnpairedSessions = 4;
    // Identifiers both ends compare (they gate nothing on their own).
    QString ManagerPassword = QStringLiteral("Zk#Tether2024!");
    QString ProfileGroup = QStringLiteral("{6F1E3C2A-9B4D-4E7A-8C15-2D3B4A5F6E70}");
    // This installation's key and certificate, and the approved peers.
    QString IdentityFile;
    QString PinFile;
};

inline const QString ParentManagerText = QStringLiteral("ZumiTetheringManagerParent");
inline const QString ChildManagerText = QStringLiteral("ZumiTetheringManagerChild");

struct TTetherConnection {
    QString AdapterType;
    QString ProtocolType;
    QString Connection;
};

struct TTetherManagerInfo {
    QString ManagerIdentifier;
    QString ManagerText;
    QString ConnectionString;  // "address:port"
    QHostAddress Address;
    quint16 Port = 0;
};

struct TTetherProfileInfo {
    QString ManagerIdentifier;
    QString ProfileIdentifier;
    QString ProfileText;
    QString ProfileGroup;
    QList<TTetherConnection> AllowedConnections;
};

enum class TResType { Data, String, Stream };
enum class TResKind { Mirror, Shared };

struct TTetherResource {
    QString Name;
    TResType ResType = TResType::Data;
    TResKind Kind = TResKind::Shared;
    QString Hint;
    qint64 IntValue = 0;
    QString TextValue;
    QByteArray StreamValue;
    bool HasValue = false;
};

// A stream or text a peer sent to this profile.
struct TTetherReceived {
    TTetherProfileInfo Profile;
    bool IsText = false;
    QString Text;
    QString Hint;
    QByteArray Data;
    QString Description;
    quint64 RequestId = 0;
};

// A profile text is "name;key": part 0 is the name shown, part 1 the key
// that recognises the same peer; anything but exactly two parts gives "".
inline QString GetProfileTextPart(const QString& text, int index)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != 2 || index < 0 || index > 1)
        return QString();
    return parts[index];
}
// The key a peer is approved under: the key part, or the whole text when it
// has none (the PC's "computer:user").
inline QString PeerKeyOf(const QString& profileText)
{
    const QString k = GetProfileTextPart(profileText, 1);
    return k.isEmpty() ? profileText : k;
}

}  // namespace zk::tether
