/*
 * Builds the frames of a session, cuts them out of received bytes and checks their JSON bodies.
 * Next lets Header judge the five header bytes first, so a wrong kind or an excessive length is
 * refused before the body has arrived. A caller appends received bytes to one buffer and calls
 * Next until it returns NeedMore. ParseBody and BodyNumbersFit are separate later steps for
 * control bodies.
 */
#include "TetherFrame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <cmath>

namespace zk::tether {

QByteArray EncodeFrame(TFrameKind kind, const QByteArray& body)
{
    QByteArray out;
    out.resize(FrameHeaderBytes);
    // The length counts the kind byte too: a 10-byte body is sent with length 11 and takes 15
    // bytes in all.
    qToBigEndian<quint32>(quint32(body.size() + 1), out.data());
    out[4] = char(kind);
    out.append(body);
    return out;
}

QByteArray EncodeFrame(TFrameKind kind, const QJsonObject& body)
{
    return EncodeFrame(kind, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

TFrameReader::Result TFrameReader::Header(const char* header, TFrameKind& kind, quint32& bodyBytes)
{
    const quint32 len = qFromBigEndian<quint32>(header);
    const quint8 k = quint8(header[4]);
    // Length 0 has no room for the kind byte and would make len - 1 below wrap to a huge value.
    if (len < 1 || k < 1 || k > LastFrameKind) {
        FError = QStringLiteral("不正なフレームを受信しました");
        return Result::Bad;
    }
    // The extra 1 is the kind byte, so a full chunk of 262144 bytes arrives with length 262145 and
    // just passes.
    const quint32 limit = TFrameKind(k) == TFrameKind::StreamData ? quint32(StreamChunkBytes + 1)
                                                                   : quint32(FMaxControl + 1);
    if (len > limit) {
        FError = QStringLiteral("大きすぎるフレームを受信しました");
        return Result::Bad;
    }
    kind = TFrameKind(k);
    bodyBytes = len - 1;
    return Result::Frame;
}

TFrameReader::Result TFrameReader::Next(QByteArray& buffer, TFrameKind& kind, QByteArray& body)
{
    if (buffer.size() < FrameHeaderBytes)
        return Result::NeedMore;
    TFrameKind k;
    quint32 n = 0;
    if (Header(buffer.constData(), k, n) == Result::Bad)
        return Result::Bad;
    // Until the whole frame is there, the buffer, kind and body stay untouched, and the caller can
    // simply try again with more bytes.
    if (quint32(buffer.size()) < FrameHeaderBytes + n)
        return Result::NeedMore;
    kind = k;
    body = buffer.mid(FrameHeaderBytes, int(n));
    buffer.remove(0, int(FrameHeaderBytes + n));
    return Result::Frame;
}

std::optional<QJsonObject> ParseBody(const QByteArray& body)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    // Valid JSON whose top level is an array is refused as well.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

namespace {
constexpr double kExactLimit = 9007199254740992.0;  // 2^53

bool numbersFit(const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // 2.5 fails the trunc test, while 2^53 itself still passes.
        return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kExactLimit;
    }
    if (v.isArray()) {
        for (const QJsonValue& item : v.toArray())
            if (!numbersFit(item))
                return false;
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!numbersFit(it.value()))
                return false;
    }
    return true;
}
}  // namespace

bool BodyNumbersFit(const QJsonObject& body)
{
    if (!numbersFit(body))
        return false;
    // Looks at the top level only; an absent key or one that holds no number passes here.
    for (const char* key : {"id", "requestId", "size"}) {
        const QJsonValue v = body.value(QLatin1String(key));
        if (v.isDouble() && v.toDouble() < 0)
            return false;
    }
    return true;
}

}  // namespace zk::tether
