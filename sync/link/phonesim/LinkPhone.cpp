/*
 * Plays the phone's side over a real manager and profile in the child role. A request from the PC
 * arrives as a remote action, is noted in ActionsRun and goes through answer to answerNow, which
 * replies as NextAnswer says. Streams from the PC are noted in Received and, when they can be
 * named, stored in FBooks; a change to that map republishes the book list. The constructor
 * registers all resources and actions, so Start only has to switch the link on.
 */
#include "LinkPhone.h"

#include "FmxBackup.h"
#include "TetherFrame.h"
#include "TetherSession.h"

#include <QBuffer>
#include <QJsonObject>
#include <QTimer>

using namespace zk::tether;

TLinkPhone::TLinkPhone(TTetherSettings settings, TTetherIdentity identity, const QString& profileText, QObject* parent)
    : QObject(parent), FManager(TTetherRole::Child, settings, std::move(identity)), FProfile(FManager)
{
    FManager.SetText(ChildManagerText);
    FManager.SetPassword(settings.ManagerPassword);
    FProfile.SetGroup(settings.ProfileGroup);
    FProfile.SetText(profileText);
    // Approves without asking anyone. A caller that assigns its own OnPairRequest replaces this
    // handler, and LastPairCode is then no longer filled.
    FManager.OnPairRequest = [this](const TPairRequest& r) {
        LastPairCode = r.Code;
        Log << QStringLiteral("pairing code ") + r.Code;
        return TPairDecision::Approve;
    };
    connect(&FManager, &TTetheringManager::Log, this, [this](const QString& t) { Log << t; });
    connect(&FProfile, &TTetheringAppProfile::AfterConnectProfile, this, [this] { FPcConnected = true; });
    connect(&FProfile, &TTetheringAppProfile::Disconnected, this, [this] { FPcConnected = false; });
    FProfile.AddResource(QStringLiteral("DataList"), TResType::Stream, TResKind::Shared);
    FProfile.AddResource(QStringLiteral("CurrentDataName"), TResType::String, TResKind::Shared);
    FProfile.AddResource(QStringLiteral("SyncVersion"), TResType::Data, TResKind::Shared);
    FProfile.AddResource(QStringLiteral("DataName"), TResType::String, TResKind::Mirror);
    // The resource must be registered by now, because SetSyncVersion writes through the pointer
    // that FindResource returns.
    SetSyncVersion(2);
    SetCurrent({});
    publishList();
    // The wanted book is named by the mirrored DataName resource, read when the action runs;
    // ActRemoteSendCurent uses the phone's own current name instead. The id is passed on so that
    // the reply can be matched to its request.
    FProfile.AddAction(QStringLiteral("ActRemoteSend"), [this](quint64 id) {
        ActionsRun << QStringLiteral("ActRemoteSend");
        answer(FProfile.FindResource(QStringLiteral("DataName"))->TextValue, id);
    });
    FProfile.AddAction(QStringLiteral("ActRemoteSendCurent"), [this](quint64 id) {
        ActionsRun << QStringLiteral("ActRemoteSendCurent");
        answer(FProfile.FindResource(QStringLiteral("CurrentDataName"))->TextValue, id);
    });
    for (const char* a : {"ActRemoteTimerStop", "ActRemoteTimerStart", "ActRemoteLive"}) {
        const QString name = QString::fromLatin1(a);
        FProfile.AddAction(name, [this, name](quint64) { ActionsRun << name; });
    }
    connect(&FProfile, &TTetheringAppProfile::ResourceReceived, this, [this](const TTetherReceived& r) {
        // The raw data is recorded first. If the header can't be read, the entry still goes into
        // Received with empty header fields, but no book is stored.
        TGot got{r.Description, r.Data, {}, {}};
        try {
            QByteArray copy = r.Data;
            QBuffer b(&copy);
            b.open(QIODevice::ReadOnly);
            const TBackupInfo info = TFmxBackup::ReadBackUpInfo(b);
            got.HeaderDataName = info.DataName;
            got.HeaderTerminalId = info.TerminalId;
            // The phone keeps what it gets as its book of that name (a
            // written-back direct edit replaces the current book).
            const QString name = info.DataName.isEmpty()
                                     ? FProfile.FindResource(QStringLiteral("CurrentDataName"))->TextValue
                                     : info.DataName;
            // With "Work" as the current book, a header naming "Home" is stored as "Home" and one
            // without a name as "Work". If there is no current name either, nothing is stored.
            if (!name.isEmpty())
                SetBook(name, r.Data);
        } catch (const std::exception&) {
        }
        Received << got;
    });
}

// The profile is enabled before the manager can bring in a connection; Stop switches them off in
// the reverse order.
void TLinkPhone::Start()
{
    FProfile.SetEnabled(true);
    FManager.SetEnabled(true);
}

void TLinkPhone::Stop()
{
    FManager.SetEnabled(false);
    FProfile.SetEnabled(false);
}

void TLinkPhone::SetBook(const QString& name, const QByteArray& stream)
{
    FBooks[name] = stream;
    publishList();
}

void TLinkPhone::SetCurrent(const QString& name) { FProfile.SetResourceValue(QStringLiteral("CurrentDataName"), name); }

void TLinkPhone::SetSyncVersion(int v)
{
    TTetherResource* r = FProfile.FindResource(QStringLiteral("SyncVersion"));
    // A negative version withdraws the value but leaves the resource registered, so a later call
    // with 2 publishes it again.
    if (v < 0) {
        r->HasValue = false;
        return;
    }
    FProfile.SetResourceValue(QStringLiteral("SyncVersion"), v);
}

// Writes one "name=size" line per book, in key order, with the size in bytes. A book "Home" of
// 1200 bytes gives "Home=1200" and a line end; no books give an empty list.
void TLinkPhone::publishList()
{
    QByteArray list;
    for (auto it = FBooks.cbegin(); it != FBooks.cend(); ++it)
        list += it.key().toUtf8() + "=" + QByteArray::number(it.value().size()) + "\r\n";
    FProfile.SetResourceValue(QStringLiteral("DataList"), list);
}

TTetherProfileInfo TLinkPhone::pc() const
{
    auto& m = const_cast<TTetheringManager&>(FManager);
    // value(0) gives a default profile when no PC is connected, where indexing would be out of
    // range.
    return m.RemoteProfiles().value(0);
}

// The name is fixed at the time of the request, but NextAnswer and the book's content are read
// when the answer goes out. A change during the delay therefore counts. The pending timer dies
// with the phone.
void TLinkPhone::answer(const QString& name, quint64 requestId)
{
    if (AnswerDelayMs > 0)
        QTimer::singleShot(AnswerDelayMs, this, [this, name, requestId] { answerNow(name, requestId); });
    else
        answerNow(name, requestId);
}

// NextAnswer is not reset after use, so the chosen behaviour holds for later requests too.
void TLinkPhone::answerNow(const QString& name, quint64 requestId)
{
    switch (NextAnswer) {
    case TAnswer::Nothing:
        return;
    case TAnswer::ErrorText:
        FProfile.SendString(pc(), QStringLiteral("<b>データがありません</b>"), QStringLiteral("エラー"), requestId);
        return;
    case TAnswer::EmptyStream:
        FProfile.SendStream(pc(), QString(), QByteArray(), [](bool, const QString&) {}, requestId);
        return;
    case TAnswer::DropMidStream: {
        const QList<TTetherSession*> sessions = FManager.Sessions();
        if (sessions.isEmpty())
            return;
        TTetherSession* s = sessions.first();
        const QByteArray book = FBooks.value(name);
        // Announces the full size but sends half: for a book of 1001 bytes, size says 1001 and 500
        // bytes follow.
        s->WriteRawForTest(EncodeFrame(TFrameKind::StreamBegin, QJsonObject{{QStringLiteral("id"), 9000},
                                                                          {QStringLiteral("requestId"), double(requestId)},
                                                                          {QStringLiteral("size"), double(book.size())}}) +
                           EncodeFrame(TFrameKind::StreamData, book.left(book.size() / 2)));
        // The pause gives the frames time to leave before the connection is cut. With s as
        // context, the timer is dropped if the session goes first.
        QTimer::singleShot(200, s, [s] { s->AbortForTest(); });
        return;
    }
    case TAnswer::Stream:
        if (!FBooks.contains(name)) {
            FProfile.SendString(pc(), QStringLiteral("家計簿がありません：") + name, QStringLiteral("エラー"), requestId);
            return;
        }
        FProfile.SendStream(pc(), QString(), FBooks.value(name), [](bool, const QString&) {}, requestId);
        return;
    }
}

// Affects only the sessions open now; one that connects later is not stalled.
void TLinkPhone::SetStalled(bool stalled)
{
    for (auto* s : FManager.Sessions())
        s->SetStalledForTest(stalled);
}

void TLinkPhone::Ping() { FProfile.RunRemoteActionAsync(pc(), QStringLiteral("ActRemoteLive")); }
