/*
 * Runs one TLS link to a peer, from the handshake through hello and pairing to framed traffic.
 * Incoming bytes are gathered into control frames, which handle() answers itself or passes to the
 * manager or the profile, while stream data bypasses that buffer and goes straight into the
 * incoming stream. One stream at a time travels each way; an outgoing one is fed in chunks as the
 * socket drains and succeeds when the peer acknowledges it. Close(), onDropped() and a goodbye
 * from the peer each set the closed state, fail the pending send and then tell the manager.
 */
#include "TetherSession.h"

#include "TetherManager.h"

#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslKey>
#include <QtEndian>

namespace zk::tether {

namespace tetherSessionDetail {
// The output buffer is refilled below this mark, so a big stream is never
// copied into the socket whole.
constexpr qint64 SessionOutLowMark = 4 * StreamChunkBytes;
}  // namespace tetherSessionDetail

TTetherSession::TTetherSession(TTetheringManager& manager, bool outgoing)
    : FManager(manager), FOutgoing(outgoing), FSocket(new QSslSocket(this)),
      FReader(manager.Settings().MaxControlFrameBytes)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(manager.Identity().Certificate());
    conf.setPrivateKey(manager.Identity().Key());
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    // The peer's certificate is self-signed: no authority vouches for it.
    // It is asked for and checked against the approved pin after the
    // handshake instead (TTetheringManager::sessionHello).
    conf.setPeerVerifyMode(QSslSocket::QueryPeer);
    FSocket->setSslConfiguration(conf);
    connect(FSocket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>&) { FSocket->ignoreSslErrors(); });
    connect(FSocket, &QSslSocket::encrypted, this, &TTetherSession::onEncrypted);
    connect(FSocket, &QSslSocket::readyRead, this, &TTetherSession::onReadyRead);
    connect(FSocket, &QSslSocket::disconnected, this, &TTetherSession::onDropped);
    // One broken connection can raise both an error and a disconnect; onDropped() acts on the
    // first and ignores the second, because the state is closed by then.
    connect(FSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { onDropped(); });
    // Bytes leaving the socket make room for more, so the later chunks of a long stream are
    // written from here.
    connect(FSocket, &QSslSocket::encryptedBytesWritten, this, [this](qint64) { pumpOut(); });
    FPairTimer.setSingleShot(true);
    FPairTimer.setInterval(manager.Settings().PairingTimeLimitMs);
    connect(&FPairTimer, &QTimer::timeout, this, [this] {
        if (FState != State::Paired)
            Close(QStringLiteral("ペアリングが時間内に終わりませんでした"));
    });
    // Both limits run from construction, so connecting and the TLS handshake count against them.
    // Each handler checks the progress made when it fires, so a late timeout leaves a session that
    // got far enough alone.
    FPairTimer.start();
    // A peer that connects and never says who it is holds a session only
    // for a short while.
    FHelloTimer.setSingleShot(true);
    FHelloTimer.setInterval(manager.Settings().HelloTimeLimitMs);
    connect(&FHelloTimer, &QTimer::timeout, this, [this] {
        if (!HelloTaken)
            Close(QStringLiteral("接続の確立が時間内に終わりませんでした"));
    });
    FHelloTimer.start();
}

TTetherSession::~TTetherSession()
{
    // Makes onDropped() return at once, so a socket signal raised during the teardown does not
    // call back into the manager.
    FClosing = true;
    if (FOut) {
        auto done = std::move(FOut->Done);
        FOut.reset();
        if (done)
            done(false, QStringLiteral("接続が切れました"));
    }
}

void TTetherSession::StartClient(const QHostAddress& address, quint16 port)
{
    FSocket->connectToHostEncrypted(address.toString(), port);
}

void TTetherSession::StartServer(qintptr descriptor)
{
    if (!FSocket->setSocketDescriptor(descriptor)) {
        // Put off to the event loop, so that sessionClosed() does not reach the manager while the
        // caller of StartServer() is still at work on this session.
        QTimer::singleShot(0, this, [this] { Close(QStringLiteral("接続を受け付けられません")); });
        return;
    }
    FSocket->startServerEncryption();
}

void TTetherSession::onEncrypted()
{
    PeerCert = FSocket->peerCertificate();
    // QueryPeer lets the handshake succeed without a peer certificate, so its absence has to be
    // caught here: the manager's later check needs one.
    if (PeerCert.isNull()) {
        Close(QStringLiteral("相手が証明書を示しませんでした"));
        return;
    }
    // Must come before the onReadyRead() call below, which returns without reading while the state
    // is still Handshake.
    FState = State::Hello;
    Manager.Address = FSocket->peerAddress();
    QJsonObject hello{
        {QStringLiteral("v"), 1},
        {QStringLiteral("manager"), FManager.Text()},
        {QStringLiteral("managerId"), FManager.Identifier()},
        {QStringLiteral("password"), FManager.Password()},
    };
    if (auto* p = FManager.Profile()) {
        hello.insert(QStringLiteral("group"), p->Group());
        hello.insert(QStringLiteral("profileId"), p->Identifier());
        hello.insert(QStringLiteral("profileText"), p->Text());
    }
    // Runs after the other fields are filled in, so it can change or remove any of them.
    if (FManager.FHelloOverride)
        FManager.FHelloOverride(hello);
    SendFrame(TFrameKind::Hello, hello);
    // Data may have arrived while onReadyRead() was still turning calls away. Without this it
    // could lie unread until the peer sent more.
    if (!FIn.isEmpty() || FSocket->bytesAvailable() > 0)
        onReadyRead();
}

void TTetherSession::SendFrame(TFrameKind kind, const QJsonObject& body)
{
    // A frame for a closed session is dropped without an error, so callers need not check first.
    if (FState == State::Closed)
        return;
    FSocket->write(EncodeFrame(kind, body));
}

void TTetherSession::SendRaw(TFrameKind kind, const QByteArray& body)
{
    if (FState == State::Closed)
        return;
    FSocket->write(EncodeFrame(kind, body));
}

void TTetherSession::WriteRawForTest(const QByteArray& bytes) { FSocket->write(bytes); }

void TTetherSession::SetStalledForTest(bool stalled)
{
    FStalled = stalled;
    // One byte of read buffer leaves the rest with the network, which in time holds back the
    // peer's sending; 0 means no limit. Lifting the stall reads at once what has piled up.
    FSocket->setReadBufferSize(stalled ? 1 : 0);
    if (!stalled)
        onReadyRead();
}

void TTetherSession::AbortForTest() { FSocket->abort(); }

void TTetherSession::Close(const QString& why, bool bye, bool unpair)
{
    if (FState == State::Closed)
        return;
    // Written directly while the session still counts as open, since SendFrame() drops frames once
    // it is closed. If both flags are set, Unpair is the frame that goes out.
    if (bye || unpair) {
        FSocket->write(EncodeFrame(unpair ? TFrameKind::Unpair : TFrameKind::Bye, QJsonObject{}));
        FSocket->flush();
    }
    // Set before the callback and the disconnect below: either may lead back into Close() or
    // onDropped(), which then return at once.
    FState = State::Closed;
    FPairTimer.stop();
    FHelloTimer.stop();
    if (FOut) {
        auto done = std::move(FOut->Done);
        FOut.reset();
        if (done)
            done(false, why);
    }
    FSocket->disconnectFromHost();
    // A close with a farewell is reported as quiet; one without, such as a time limit or a
    // malformed frame, as an error.
    FManager.sessionClosed(this, (bye || unpair) ? TCloseKind::LocalQuiet : TCloseKind::LocalError, why);
}

void TTetherSession::onDropped()
{
    if (FState == State::Closed || FClosing)
        return;
    FState = State::Closed;
    FPairTimer.stop();
    FHelloTimer.stop();
    if (FOut) {
        auto done = std::move(FOut->Done);
        FOut.reset();
        if (done)
            done(false, QStringLiteral("接続が切れました"));
    }
    FManager.sessionClosed(this, TCloseKind::PeerDropped, QStringLiteral("相手との接続が切れました"));
}

void TTetherSession::onReadyRead()
{
    if (FState == State::Handshake || FState == State::Closed)
        return;
    if (FStalled)
        return;
    // Reads only what the current frame still needs, so stream data is
    // copied once, from the socket into the stream, and nothing is shifted.
    for (;;) {
        // Checked on each turn, because handling the previous frame may have closed or stalled the
        // session.
        if (FState == State::Closed || FStalled)
            return;
        if (FDataLeft > 0) {
            if (FSocket->bytesAvailable() <= 0)
                return;
            readData();
            continue;
        }
        // FInBody is negative while the header is awaited, then holds the body's length. With a
        // 10-byte body of which 4 bytes are in, want is 6.
        const qint64 want = FInBody < 0 ? FrameHeaderBytes - FIn.size() : FrameHeaderBytes + FInBody - FIn.size();
        if (want > 0) {
            const qint64 n = qMin(want, FSocket->bytesAvailable());
            if (n <= 0)
                return;
            const qsizetype old = FIn.size();
            FIn.resize(old + n);
            const qint64 got = FSocket->read(FIn.data() + old, n);
            // Cuts the buffer back to what was really read; a failed read (-1) counts as nothing.
            // The size of FIn is the measure of progress, so it must not include bytes that did
            // not arrive.
            FIn.resize(old + qMax<qint64>(got, 0));
            if (got < n)
                return;
            if (got < want)
                continue;
        }
        if (FInBody < 0) {
            quint32 bytes = 0;
            if (FReader.Header(FIn.constData(), FInKind, bytes) == TFrameReader::Result::Bad) {
                Close(FReader.Error());
                return;
            }
            // FInBody stays negative for stream data, so once FDataLeft has run down to 0 the loop
            // expects a new header.
            if (FInKind == TFrameKind::StreamData) {
                FIn.clear();
                if (!beginData(bytes))
                    return;
                continue;
            }
            FInBody = bytes;
            if (bytes > 0)
                continue;
        }
        // A whole control frame. The buffer is emptied before it is handled:
        // a handler may run an event loop that reads this socket again.
        const QByteArray body = FIn.mid(FrameHeaderBytes);
        const TFrameKind kind = FInKind;
        FIn.clear();
        FInBody = -1;
        handle(kind, body);
    }
}

bool TTetherSession::beginData(quint32 bytes)
{
    if (FState != State::Paired || !FIncoming) {
        Close(QStringLiteral("開始されていないストリームのデータを受信しました"));
        return false;
    }
    // Checked before any of the frame is read, so the buffer reserved at the declared size cannot
    // be overrun. With a size of 1000 and 900 received, a frame of 101 bytes closes the session.
    if (FIncoming->Got + qint64(bytes) > FIncoming->Size) {
        Close(QStringLiteral("宣言より大きいストリームを受信しました"));
        return false;
    }
    FDataLeft = bytes;
    return true;
}

void TTetherSession::readData()
{
    // Bounded by the rest of this frame, so the next frame's header stays in the socket.
    const qint64 n = qMin(FDataLeft, FSocket->bytesAvailable());
    qint64 got = 0;
    if (FIncoming->Taken && FManager.Role() == TTetherRole::Parent) {
        // The request was given up while its answer stalled: what still comes
        // is not kept.
        auto* p = FManager.Profile();
        if (!p || !p->Awaits(FIncoming->RequestId)) {
            // The stream itself stays open: its remaining bytes are still counted and skipped,
            // which keeps the frame boundaries right, and StreamEnd is answered with a negative
            // acknowledgement.
            FIncoming->Taken = false;
            FIncoming->Data = TTetherStreamBuffer();
            emit FManager.Log(QStringLiteral("時間内に届かなかった応答のストリームを破棄しました"));
        }
    }
    if (FIncoming->Taken) {
        got = FIncoming->Data.ReadFrom(*FSocket, n);
    } else {
        got = qMax<qint64>(FSocket->skip(n), 0);
    }
    FIncoming->Got += got;
    FDataLeft -= got;
    if (got > 0 && FIncoming->Taken)
        if (auto* p = FManager.Profile())
            p->answerCame(FIncoming->RequestId);
}

void TTetherSession::handle(TFrameKind kind, const QByteArray& body)
{
    const auto parsed = ParseBody(body);
    if (!parsed) {
        Close(QStringLiteral("不正なフレームを受信しました"));
        return;
    }
    const QJsonObject& o = *parsed;
    // Every number below becomes an integer: one that cannot is refused here.
    if (!BodyNumbersFit(o)) {
        Close(QStringLiteral("不正な数値を含むフレームを受信しました"));
        return;
    }
    const bool paired = FState == State::Paired;
    switch (kind) {
    case TFrameKind::Hello:
        if (HelloTaken) {
            Close(QStringLiteral("二度目のあいさつを受信しました"));
            return;
        }
        HelloTaken = true;
        FHelloTimer.stop();
        FManager.sessionHello(this, o);
        return;
    case TFrameKind::PairAccept:
        if (!HelloTaken) {
            Close(QStringLiteral("あいさつの前にペアリング応答を受信しました"));
            return;
        }
        RemoteApproved = true;
        FManager.sessionPairAccepted(this);
        return;
    case TFrameKind::PairRefuse:
        Close(QStringLiteral("相手がペアリングを拒否しました"));
        return;
    case TFrameKind::Bye:
    case TFrameKind::Unpair: {
        const bool unpair = kind == TFrameKind::Unpair;
        // Closed first, so the disconnect that follows is not reported as a lost connection as
        // well.
        FState = State::Closed;
        FPairTimer.stop();
        FHelloTimer.stop();
        if (FOut) {
            auto done = std::move(FOut->Done);
            FOut.reset();
            if (done)
                done(false, QStringLiteral("相手が接続を終了しました"));
        }
        FSocket->disconnectFromHost();
        FManager.sessionClosed(this, unpair ? TCloseKind::PeerUnpair : TCloseKind::PeerBye, QString());
        return;
    }
    default:
        break;
    }
    if (!paired) {
        Close(QStringLiteral("ペアリング前のフレームを受信しました"));
        return;
    }
    switch (kind) {
    case TFrameKind::StreamBegin:
        beginIn(o);
        return;
    case TFrameKind::StreamEnd: {
        if (!FIncoming || quint64(o.value(QStringLiteral("id")).toDouble()) != FIncoming->Id) {
            Close(QStringLiteral("開始されていないストリームの終わりを受信しました"));
            return;
        }
        // Taken out before anything else, so no stream counts as open from here on and the peer
        // may begin the next one even while the profile's handler runs.
        auto in = std::move(FIncoming);
        // Catches a stream that came up short; one that is too long is stopped in beginData().
        if (in->Got != in->Size) {
            Close(QStringLiteral("ストリームの長さが宣言と異なります"));
            return;
        }
        // Asked again because no data may have arrived since the request was given up, in which
        // case readData() had no chance to notice.
        if (in->Taken && FManager.Role() == TTetherRole::Parent) {
            // The request may have been given up while its answer stalled.
            auto* p = FManager.Profile();
            if (!p || !p->Awaits(in->RequestId)) {
                in->Taken = false;
                emit FManager.Log(QStringLiteral("時間内に届かなかった応答のストリームを破棄しました"));
            }
        }
        // Sent before the item is handed over, so the sender's time limit does not run on while
        // the handler works. A dropped stream is acknowledged too, with ok false.
        SendFrame(TFrameKind::StreamAck, {{QStringLiteral("id"), double(in->Id)}, {QStringLiteral("ok"), in->Taken}});
        if (in->Taken) {
            TTetherReceived item;
            item.Profile = Profile;
            item.Data = in->Data.Take();
            item.Description = in->Description;
            item.RequestId = in->RequestId;
            if (auto* p = FManager.Profile())
                p->streamReceived(this, std::move(item));
        }
        return;
    }
    case TFrameKind::StreamAck:
        // An acknowledgement counts for the current send and after its end went out; any other is
        // ignored without closing the session.
        if (FOut && FOut->EndSent && quint64(o.value(QStringLiteral("id")).toDouble()) == FOut->Id) {
            const bool ok = o.value(QStringLiteral("ok")).toBool();
            finishOut(ok, ok ? QString() : QStringLiteral("相手がストリームを受け取りませんでした"));
        }
        return;
    default:
        if (auto* p = FManager.Profile())
            p->frame(this, quint8(kind), o);
        return;
    }
}

void TTetherSession::beginIn(const QJsonObject& o)
{
    if (FIncoming) {
        Close(QStringLiteral("ストリームが重なって開始されました"));
        return;
    }
    auto in = std::make_unique<InStream>();
    in->Id = quint64(o.value(QStringLiteral("id")).toDouble());
    in->RequestId = quint64(o.value(QStringLiteral("requestId")).toDouble());
    in->Description = o.value(QStringLiteral("description")).toString();
    // A missing size becomes -1 and fails the range check below, while a declared size of 0 is a
    // valid empty stream.
    in->Size = qint64(o.value(QStringLiteral("size")).toDouble(-1));
    if (in->Size < 0 || in->Size > FManager.Settings().MaxStreamBytes) {
        Close(QStringLiteral("大きすぎるストリームを受信しました"));
        return;
    }
    auto* p = FManager.Profile();
    bool taken = p && Connected && p->FEnabled;
    if (taken && p->OnAcceptResource && !p->OnAcceptResource(Profile))
        taken = false;
    if (taken && FManager.Role() == TTetherRole::Parent) {
        // A stream is taken only as the answer to the request outstanding.
        if (!p->Awaits(in->RequestId)) {
            taken = false;
            emit FManager.Log(QStringLiteral("要求していないストリームを破棄しました"));
        }
    }
    // A stream that is not taken is still kept as the incoming one, so that its data can be
    // skipped and its end answered.
    in->Taken = taken;
    if (taken)
        p->answerCame(in->RequestId);
    // Reserved at the declared size; data frames are read straight into it,
    // and StreamEnd checks that it was filled.
    if (taken)
        in->Data = TTetherStreamBuffer(in->Size);
    FIncoming = std::move(in);
}

void TTetherSession::SendStream(const QString& description, const QByteArray& data, quint64 answersRequest,
                                std::function<void(bool, const QString&)> done)
{
    // Each refusal here runs the callback before SendStream() returns. There is no queue: a second
    // stream is turned away while one is pending.
    if (FState != State::Paired) {
        done(false, QStringLiteral("接続されていません"));
        return;
    }
    if (FOut) {
        done(false, QStringLiteral("送信中です"));
        return;
    }
    if (data.size() > FManager.Settings().MaxStreamBytes) {
        done(false, QStringLiteral("送信するデータが大きすぎます"));
        return;
    }
    FOut = std::make_unique<OutStream>();
    FOut->Id = FNextStreamId++;
    FOut->Data = data;
    FOut->Done = std::move(done);
    FOut->Timer.setSingleShot(true);
    FOut->Timer.setInterval(FManager.Settings().SendTimeLimitMs);
    connect(&FOut->Timer, &QTimer::timeout, this, [this] {
        // A peer that stops taking data mid-stream leaves the session
        // unusable: it is closed, and the send fails.
        Close(QStringLiteral("送信が時間内に終わりませんでした"));
    });
    // One limit for the whole send, from here until the acknowledgement; progress does not extend
    // it.
    FOut->Timer.start();
    SendFrame(TFrameKind::StreamBegin, {{QStringLiteral("id"), double(FOut->Id)},
                                        {QStringLiteral("requestId"), double(answersRequest)},
                                        {QStringLiteral("description"), description},
                                        {QStringLiteral("size"), double(data.size())}});
    pumpOut();
}

void TTetherSession::pumpOut()
{
    if (!FOut || FOut->EndSent || FState != State::Paired)
        return;
    // Counts both what waits to be encrypted and what waits to be sent. From an empty socket about
    // four chunks go out, then the loop stops until the socket has drained some.
    while (FOut->Pos < FOut->Data.size() && FSocket->encryptedBytesToWrite() + FSocket->bytesToWrite() <
                                                  tetherSessionDetail::SessionOutLowMark) {
        const qint64 n = qMin<qint64>(StreamChunkBytes, FOut->Data.size() - FOut->Pos);
        // The header and the chunk are written apart: the chunk is copied
        // only into the socket's own buffer.
        char header[FrameHeaderBytes];
        // The length covers the kind byte as well as the chunk: 100 bytes of data are announced as
        // 101.
        qToBigEndian<quint32>(quint32(n + 1), header);
        header[4] = char(TFrameKind::StreamData);
        FSocket->write(header, FrameHeaderBytes);
        FSocket->write(FOut->Data.constData() + FOut->Pos, n);
        FOut->Pos += n;
        // Progress counts bytes handed to the socket, not bytes the peer has confirmed.
        if (auto* p = FManager.Profile())
            emit p->StreamProgress(FOut->Pos, FOut->Data.size());
    }
    // Empty data skips the loop and gets its StreamEnd at once. EndSent stops later drains from
    // sending a second one and lets the acknowledgement be accepted.
    if (FOut->Pos >= FOut->Data.size()) {
        FOut->EndSent = true;
        SendFrame(TFrameKind::StreamEnd, {{QStringLiteral("id"), double(FOut->Id)}});
    }
}

void TTetherSession::finishOut(bool ok, const QString& error)
{
    if (!FOut)
        return;
    // The callback is moved out and FOut cleared before it runs, so it may start the next stream
    // at once; SendStream() would refuse while FOut was still set.
    auto done = std::move(FOut->Done);
    FOut.reset();
    if (done)
        done(ok, error);
}

}  // namespace zk::tether
