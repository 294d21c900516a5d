#pragma once
// Frames of a session: a 4-byte big-endian length of what follows, one kind
// byte, the body. Control bodies are UTF-8 JSON objects; stream chunks are
// raw bytes. See PROTOCOL.md.
#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace zk::tether {

enum class TFrameKind : quint8 {
    Hello = 1,
    PairAccept = 2,
    PairRefuse = 3,
    Connect = 4,
    Connected = 5,
    Disconnect = 6,
    Resource = 7,
    Action = 8,
    ActionEnd = 9,
    StreamBegin = 10,
    StreamData = 11,
    StreamEnd = 12,
    StreamAck = 13,
    Text = 14,
    Unpair = 15,
    Bye = 16,
};
inline constexpr quint8 LastFrameKind = 16;
inline constexpr int FrameHeaderBytes = 5;
inline constexpr int StreamChunkBytes = 256 * 1024;

QByteArray EncodeFrame(TFrameKind kind, const QByteArray& body);
QByteArray EncodeFrame(TFrameKind kind, const QJsonObject& body);

// Cuts whole frames off the front of a receive buffer.
class TFrameReader {
public:
    explicit TFrameReader(int maxControlBytes) : FMaxControl(maxControlBytes) {}
    enum class Result { Frame, NeedMore, Bad };
    // On Bad, Error() says why; the session must be closed.
    Result Next(QByteArray& buffer, TFrameKind& kind, QByteArray& body);
    // Checks a frame's header (FrameHeaderBytes at header) before its body
    // is read: Frame with the kind and the body's length, or Bad.
    Result Header(const char* header, TFrameKind& kind, quint32& bodyBytes);
    const QString& Error() const { return FError; }

private:
    int FMaxControl;
    QString FError;
};

std::optional<QJsonObject> ParseBody(const QByteArray& body);

// Whether every number of a control body, nested ones included, is a whole
// number that a double holds exactly (within plus or minus 2^53), and its
// "id", "requestId" and "size" are not negative: only such numbers become
// integers safely. A body with any other number is refused.
bool BodyNumbersFit(const QJsonObject& body);

}  // namespace zk::tether
