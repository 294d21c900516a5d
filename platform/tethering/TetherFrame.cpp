#include "TetherFrame.h"

#include <QJsonDocument>
#include <QtEndian>

namespace zk::tether {

QByteArray EncodeFrame(TFrameKind kind, const QByteArray& body)
{
    QByteArray out;
    out.resize(FrameHeaderBytes);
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
    if (len < 1 || k < 1 || k > LastFrameKind) {
        FError = QStringLiteral("不正なフレームを受信しました");
        return Result::Bad;
    }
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
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

}  // namespace zk::tether
