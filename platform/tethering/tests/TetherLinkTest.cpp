// The link layer between a PC and a phone on 127.0.0.1: pairing with the
// user's approval and pinned certificates, resources, remote actions,
// streams, limits and peers that misbehave.
#include "TetherFrame.h"
#include "TetherManager.h"
#include "TetherPins.h"
#include "TetherSession.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUuid>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zk::tether;

namespace {

// One end of the link with the texts a real end uses.
struct End {
    // Declared before Profile, which is built on *Manager: members are destroyed in reverse order,
    // so the profile goes while its manager still exists.
    std::unique_ptr<TTetheringManager> Manager;
    std::unique_ptr<TTetheringAppProfile> Profile;
    QStringList Log;
    QList<TPairRequest> Asked;
    TPairDecision Decision = TPairDecision::Approve;
    QList<TTetherReceived> Received;
    bool HoldQuestion = false;  // the question stays open (a user who has not answered yet)

    // The constructor leaves the manager disabled, so that a caller can add resources and handlers
    // before the first announcement. The lambdas keep this, so an End has to stay at one address;
    // the fixture holds each through a unique_ptr.
    End(TTetherRole role, TTetherSettings settings, const TTetherIdentity& id, const QString& profileText)
    {
        Manager = std::make_unique<TTetheringManager>(role, settings, id);
        Manager->SetText(role == TTetherRole::Parent ? ParentManagerText : ChildManagerText);
        Manager->SetPassword(settings.ManagerPassword);
        Profile = std::make_unique<TTetheringAppProfile>(*Manager);
        Profile->SetGroup(settings.ProfileGroup);
        Profile->SetText(profileText);
        Profile->SetEnabled(true);
        QObject::connect(Manager.get(), &TTetheringManager::Log, [this](const QString& t) { Log << t; });
        QObject::connect(Profile.get(), &TTetheringAppProfile::ResourceReceived,
                         [this](const TTetherReceived& r) { Received << r; });
        // Each request is recorded before any waiting, so Asked also counts a question that is
        // still open.
        Manager->OnPairRequest = [this](const TPairRequest& r) {
            Asked << r;
            // The wait runs a nested event loop inside the callback, so timers and sockets go on
            // being served while the question is open. After 60 s it gives up and the decision is
            // returned as it stands.
            if (HoldQuestion)
                QTest::qWaitFor([this] { return !HoldQuestion; }, 60000);
            return Decision;
        };
    }
    // Matches a part of a line, so a test names just the telling words of a message and not its
    // variable parts.
    bool logHas(const QString& part) const
    {
        for (const auto& l : Log)
            if (l.contains(part))
                return true;
        return false;
    }
};

// Settings for two ends in one process: everything stays on the loopback address, and the short
// intervals and limits keep a failing test from hanging for long.
TTetherSettings baseSettings(const QString& dir, const QString& who)
{
    TTetherSettings s;
    s.BindAddress = QHostAddress(QHostAddress::LocalHost);
    s.AnnounceTarget = QHostAddress(QHostAddress::LocalHost);
    // Port 0 lets the system pick a free one, so parallel runs don't collide. makePhone reads the
    // port the PC really got and announces there.
    s.DiscoveryPort = 0;
    s.AnnounceIntervalMs = 100;
    // The two ends share one directory, so the name in the path keeps the PC's approvals apart
    // from the phone's.
    s.PinFile = dir + QStringLiteral("/") + who + QStringLiteral("-pins.ini");
    s.SendTimeLimitMs = 5000;
    s.ConnectTimeLimitMs = 5000;
    return s;
}

// The identities are generated once per process and reused by the tests that follow. A pin stored
// with phoneId() before a phone exists therefore matches the phone made later.
const TTetherIdentity& pcId()
{
    static const TTetherIdentity id = TTetherIdentity::Generate(QStringLiteral("pc"));
    return id;
}
const TTetherIdentity& phoneId()
{
    static const TTetherIdentity id = TTetherIdentity::Generate(QStringLiteral("phone"));
    return id;
}
const TTetherIdentity& otherId()
{
    static const TTetherIdentity id = TTetherIdentity::Generate(QStringLiteral("other"));
    return id;
}

// Fixture with one PC and one phone. A test calls makePc, then makePhone, then usually
// connectPhone, and may change settings or handlers between these steps. Dir comes first so that
// it is removed after both ends, whose pin files lie in it, are gone.
class TetherLink : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    std::unique_ptr<End> Pc;
    std::unique_ptr<End> Phone;

    // Builds and enables the PC end. The tweak runs on the finished defaults but before the
    // manager is created, since the manager takes its settings at construction.
    void makePc(std::function<void(TTetherSettings&)> tweak = {})
    {
        TTetherSettings s = baseSettings(Dir.path(), QStringLiteral("pc"));
        if (tweak)
            tweak(s);
        Pc = std::make_unique<End>(TTetherRole::Parent, s, pcId(), QStringLiteral("MYPC:hanako"));
        // The kinds are the reverse of the phone's: a value is Shared on the end that sets it and
        // Mirror on the end that receives it. A resource added here needs its counterpart in
        // makePhone.
        Pc->Profile->AddResource(QStringLiteral("SyncVersion"), TResType::Data, TResKind::Mirror);
        Pc->Profile->AddResource(QStringLiteral("CurrentDataName"), TResType::String, TResKind::Mirror);
        Pc->Profile->AddResource(QStringLiteral("DataName"), TResType::String, TResKind::Shared);
        // The PC answers a partner's announcement by pairing with it.
        QObject::connect(Pc->Manager.get(), &TTetheringManager::NewManager,
                         [this](const TTetherManagerInfo& m) {
                             if (m.ManagerText == ChildManagerText)
                                 Pc->Manager->PairManager(m);
                         });
        // Enabled last, with the NewManager handler already connected; an announcement that came
        // before the handler would go unanswered.
        Pc->Manager->SetEnabled(true);
        ASSERT_NE(Pc->Manager->DiscoveryPortBound(), 0);
    }
    // Needs makePc first, because the discovery port is taken from the running PC manager.
    void makePhone(const TTetherIdentity& id = phoneId(), const QString& text = QStringLiteral("iPhone;key-1"),
                   std::function<void(TTetherSettings&)> tweak = {})
    {
        TTetherSettings s = baseSettings(Dir.path(), QStringLiteral("phone"));
        s.DiscoveryPort = Pc->Manager->DiscoveryPortBound();
        if (tweak)
            tweak(s);
        Phone = std::make_unique<End>(TTetherRole::Child, s, id, text);
        Phone->Profile->AddResource(QStringLiteral("SyncVersion"), TResType::Data, TResKind::Shared);
        Phone->Profile->AddResource(QStringLiteral("CurrentDataName"), TResType::String, TResKind::Shared);
        Phone->Profile->AddResource(QStringLiteral("DataName"), TResType::String, TResKind::Mirror);
        // Both values are set before the manager is enabled, so they are in place when the PC
        // connects, and the first test can read them right after connectPhone.
        Phone->Profile->SetResourceValue(QStringLiteral("SyncVersion"), 2);
        Phone->Profile->SetResourceValue(QStringLiteral("CurrentDataName"), QStringLiteral("家計簿"));
        Phone->Manager->SetEnabled(true);
    }
    // Waits for the phone's profile to be listed, not just for the pairing, because connectPhone
    // needs a profile to connect to. The wait runs the event loop that both ends depend on.
    bool waitPaired(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return !Pc->Manager->RemoteProfiles().isEmpty(); }, ms);
    }
    bool connectPhone()
    {
        if (!waitPaired())
            return false;
        return Pc->Profile->Connect(Pc->Manager->RemoteProfiles().first());
    }
    // Yields null while the phone has no session. The tests dereference it unchecked, so they call
    // it after connectPhone has succeeded.
    TTetherSession* phoneSession() { return Phone->Manager->Sessions().value(0); }
    TTetherProfileInfo pcOnPhone() { return Phone->Manager->RemoteProfiles().value(0); }
};

TEST_F(TetherLink, PairsOnceApprovedConnectsAndMirrorsResources)
{
    makePc();
    makePhone();
    QSignalSpy paired(Pc->Manager.get(), &TTetheringManager::PairedToRemote);
    ASSERT_TRUE(connectPhone());
    ASSERT_EQ(Pc->Asked.size(), 1);
    // The profile text is split at the semicolon: from "iPhone;key-1" the question shows "iPhone",
    // and the approval is filed under "key-1", as the pin lookup at the end of this test confirms.
    EXPECT_EQ(Pc->Asked[0].PeerName, QStringLiteral("iPhone"));
    // Both ends show the same short code.
    ASSERT_EQ(Phone->Asked.size(), 1);
    EXPECT_EQ(Pc->Asked[0].Code, Phone->Asked[0].Code);
    // The code is derived from both certificates, the PC's first, so each end can compute it
    // without sending it to the other.
    EXPECT_EQ(Pc->Asked[0].Code, TTetherIdentity::PairingCode(pcId().Certificate(), phoneId().Certificate()));
    EXPECT_EQ(paired.count(), 1);
    EXPECT_EQ(Pc->Manager->RemoteProfiles().first().ProfileText, QStringLiteral("iPhone;key-1"));
    EXPECT_EQ(Pc->Profile->FindResource(QStringLiteral("SyncVersion"))->IntValue, 2);
    EXPECT_EQ(Pc->Profile->FindResource(QStringLiteral("CurrentDataName"))->TextValue, QStringLiteral("家計簿"));
    // A change on the phone is mirrored; the PC's shared text reaches the phone.
    Phone->Profile->SetResourceValue(QStringLiteral("SyncVersion"), 3);
    Pc->Profile->SetResourceValue(QStringLiteral("DataName"), QStringLiteral("家計簿2"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Pc->Profile->FindResource(QStringLiteral("SyncVersion"))->IntValue == 3; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Phone->Profile->FindResource(QStringLiteral("DataName"))->TextValue == QStringLiteral("家計簿2"); },
        3000));
    // The approval is stored with the phone's certificate.
    const auto pin = TTetherPins(Pc->Manager->Settings().PinFile).Find(QStringLiteral("key-1"));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->Fingerprint, phoneId().Fingerprint());
}

// One row of the approval table: the state before pairing, what the phone presents, and what the
// PC must do. Decision has no effect in rows that expect no question, and an empty LogPart skips
// the log check.
struct SecurityCase {
    const char* Name;
    bool PinBefore;               // the phone was approved in an earlier run
    bool OtherKey;                // it presents another certificate
    TPairDecision Decision;       // the user's answer to the question
    const char* PhoneText;        // profile text
    const char* ManagerText;      // what the phone calls itself
    const char* Password;
    bool Paired;
    int Questions;
    const char* LogPart;
};

class TetherSecurity : public TetherLink, public ::testing::WithParamInterface<SecurityCase> {};

TEST_P(TetherSecurity, PairsOnlyWhatTheUserApproved)
{
    const SecurityCase& c = GetParam();
    makePc();
    // The pin is stored with phoneId's fingerprint whatever the row says. With OtherKey set the
    // phone then shows otherId's certificate under the same "key-1", which is the mismatch that
    // row needs.
    if (c.PinBefore)
        TTetherPins(Pc->Manager->Settings().PinFile).Store(QStringLiteral("key-1"), {phoneId().Fingerprint(), QStringLiteral("iPhone")});
    Pc->Decision = c.Decision;
    makePhone(c.OtherKey ? otherId() : phoneId(), QString::fromUtf8(c.PhoneText));
    // Just the hello is altered. The phone's manager text remains ChildManagerText from End, so
    // the PC's NewManager filter isn't what turns the wrong partner away; the check of the hello
    // is.
    Phone->Manager->SetHelloOverride([&c](QJsonObject& h) {
        h.insert(QStringLiteral("manager"), QString::fromUtf8(c.ManagerText));
        h.insert(QStringLiteral("password"), QString::fromUtf8(c.Password));
    });
    // A row that must not pair uses up its whole 1500 ms, about fifteen announcements at 100 ms
    // each, so its wait is kept shorter than that of a pairing row, which returns as soon as it
    // succeeds.
    const bool paired = waitPaired(c.Paired ? 5000 : 1500);
    EXPECT_EQ(paired, c.Paired);
    EXPECT_EQ(Pc->Asked.size(), c.Questions);
    if (*c.LogPart)
        EXPECT_TRUE(Pc->logHas(QString::fromUtf8(c.LogPart))) << Pc->Log.join(QLatin1Char('|')).toStdString();
    if (!c.Paired) {
        // Refused once: the announcements that follow are turned away without asking again.
        QTest::qWait(400);
        // The 400 ms before this cover about four more announcements, so a manager that forgot its
        // refusal would have asked again by now.
        EXPECT_EQ(Pc->Asked.size(), c.Questions);
        EXPECT_TRUE(Pc->Manager->PairedManagers().isEmpty());
    }
}

const char* const Pw = "Zk#Tether2024!";
// Some rows carry the opposite answer on purpose. approvedBeforeNoQuestion would refuse if asked,
// so its pairing must come from the stored pin; otherKeyUnderApprovedName would approve if asked,
// so its failure must come from the key.
INSTANTIATE_TEST_SUITE_P(
    Cases, TetherSecurity,
    ::testing::Values(
        SecurityCase{"approvedByUser", false, false, TPairDecision::Approve, "iPhone;key-1", "ZumiTetheringManagerChild", Pw, true, 1, ""},
        SecurityCase{"refused", false, false, TPairDecision::Refuse, "iPhone;key-1", "ZumiTetheringManagerChild", Pw, false, 1, "拒否"},
        SecurityCase{"approvedBeforeNoQuestion", true, false, TPairDecision::Refuse, "iPhone;key-1", "ZumiTetheringManagerChild", Pw, true, 0, ""},
        SecurityCase{"otherKeyUnderApprovedName", true, true, TPairDecision::Approve, "iPhone;key-1", "ZumiTetheringManagerChild", Pw, false, 0, "異なる鍵"},
        SecurityCase{"wrongPartnerText", false, false, TPairDecision::Approve, "iPhone;key-1", "ZumiTetheringManagerParent", Pw, false, 0, "通信相手ではない"},
        SecurityCase{"wrongPassword", false, false, TPairDecision::Approve, "iPhone;key-1", "ZumiTetheringManagerChild", "guess", false, 0, "パスワード"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TetherLink, UnansweredQuestionKeepsThePhoneWaiting)
{
    makePc();
    Pc->HoldQuestion = true;
    // Starts at the failing value, as the counter below does, so the test can't pass if the timer
    // never fires.
    bool pairedWhileOpen = true;
    qsizetype askedWhileOpen = 0;
    // The user answers after a while; announcements keep coming meanwhile.
    QTimer::singleShot(800, [&] {
        // Runs inside the nested event loop of the open question. By 800 ms about eight
        // announcements have been sent, yet there must be one question and no paired manager.
        pairedWhileOpen = !Pc->Manager->PairedManagers().isEmpty();
        askedWhileOpen = Pc->Asked.size();
        // Ends the wait in OnPairRequest, which then returns Approve and lets the pairing finish.
        Pc->HoldQuestion = false;
    });
    makePhone();
    EXPECT_TRUE(waitPaired());
    EXPECT_FALSE(pairedWhileOpen);
    EXPECT_EQ(askedWhileOpen, 1);
    EXPECT_EQ(Pc->Asked.size(), 1);
}

TEST_F(TetherLink, AnswerToARequestIsTakenAnythingElseDropped)
{
    makePc();
    makePhone();
    QByteArray book(300000, 'x');
    // The handler passes the request's id back with the stream. That id is what ties an answer to
    // its request on the PC; the unasked stream below is sent without one.
    Phone->Profile->AddAction(QStringLiteral("ActRemoteSend"), [&](quint64 id) {
        Phone->Profile->SendStream(pcOnPhone(), QString(), book, [](bool, const QString&) {}, id);
    });
    Phone->Profile->AddAction(QStringLiteral("ActRemoteErr"), [&](quint64 id) {
        Phone->Profile->SendString(pcOnPhone(), QStringLiteral("データがありません"), QStringLiteral("エラー"), id);
    });
    ASSERT_TRUE(connectPhone());
    const TTetherProfileInfo phone = Pc->Manager->RemoteProfiles().first();

    // A stream nobody asked for is not handed on; its sender learns it was not taken.
    bool unaskedOk = true;
    bool unaskedDone = false;
    Phone->Profile->SendStream(pcOnPhone(), QStringLiteral("5"), QByteArray(1000, 'u'), [&](bool ok, const QString&) {
        unaskedOk = ok;
        unaskedDone = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return unaskedDone; }, 3000));
    EXPECT_FALSE(unaskedOk);
    EXPECT_TRUE(Pc->Received.isEmpty());
    EXPECT_TRUE(Pc->logHas(QStringLiteral("要求していない")));

    QSignalSpy ends(Pc->Profile.get(), &TTetheringAppProfile::ASyncRemoteActionEnd);
    // The calls that pass true here are the ones whose answer the PC is to hand on as Received;
    // the NoSuchAction call further down expects none and leaves it out.
    const quint64 id = Pc->Profile->RunRemoteActionAsync(phone, QStringLiteral("ActRemoteSend"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pc->Received.size() == 1; }, 5000));
    EXPECT_EQ(Pc->Received[0].Data, book);
    EXPECT_EQ(Pc->Received[0].RequestId, id);
    // Taking the answer closes the request, and 0 means that none is awaited. The sending again
    // below relies on this.
    EXPECT_EQ(Pc->Profile->AwaitedRequest(), 0u);
    // The end of the action is reported separately from its answer and may come later, so it gets
    // a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends.count() == 1; }, 3000));
    EXPECT_TRUE(ends[0][2].toBool());

    // The same answer again, late: the request is closed.
    Phone->Profile->SendStream(pcOnPhone(), QString(), book, [](bool, const QString&) {}, id);
    // An absence can't be polled for, so the test gives the repeated stream a fixed time to arrive
    // before it counts.
    QTest::qWait(300);
    EXPECT_EQ(Pc->Received.size(), 1);

    // A text answer carries its hint.
    Pc->Profile->RunRemoteActionAsync(phone, QStringLiteral("ActRemoteErr"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pc->Received.size() == 2; }, 3000));
    EXPECT_TRUE(Pc->Received[1].IsText);
    EXPECT_EQ(Pc->Received[1].Hint, QStringLiteral("エラー"));

    // An action the phone does not have fails.
    Pc->Profile->RunRemoteActionAsync(phone, QStringLiteral("NoSuchAction"));
    // The third end belongs to this action: ActRemoteSend gave the first and ActRemoteErr the
    // second, so ends[2] is NoSuchAction, and its argument 2 is the success flag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.count() == 3; }, 3000));
    EXPECT_FALSE(ends[2][2].toBool());
}

TEST_F(TetherLink, StreamToThePhoneArrivesWithItsDescription)
{
    makePc();
    makePhone();
    ASSERT_TRUE(connectPhone());
    // Three full chunks and 17 bytes, so that a short last chunk is covered too. The pattern steps
    // by 7, which is odd, and so runs through all 256 byte values, zero included.
    QByteArray data(3 * StreamChunkBytes + 17, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    QString err;
    ASSERT_TRUE(Pc->Profile->SendStreamWait(Pc->Manager->RemoteProfiles().first(), QStringLiteral("3"), data, &err))
        << err.toStdString();
    // Read without polling: once SendStreamWait has returned true, the phone must already have
    // handed the stream on.
    ASSERT_EQ(Phone->Received.size(), 1);
    EXPECT_EQ(Phone->Received[0].Description, QStringLiteral("3"));
    EXPECT_EQ(Phone->Received[0].Data, data);
}

// A misbehaving phone: what it puts on the wire after pairing, and what
// the PC must log.
struct BadPeerCase {
    const char* Name;
    // A function rather than ready bytes, so the frames are encoded when the test runs and not
    // while the static table is being set up.
    std::function<QByteArray()> Bytes;
    const char* LogPart;
};

class TetherBadPeer : public TetherLink, public ::testing::WithParamInterface<BadPeerCase> {};

TEST_P(TetherBadPeer, SessionIsClosedAndLogged)
{
    // The largest stream is lowered to 1,048,576 bytes, so the streamAboveLargest row, which
    // declares 2,097,152, goes over it without sending any data.
    makePc([](TTetherSettings& s) { s.MaxStreamBytes = 1 << 20; });
    makePhone();
    ASSERT_TRUE(connectPhone());
    // A request is left open so that the stream rows reach the check they are meant for; a stream
    // nobody asked for could be turned away on that ground instead.
    Pc->Profile->RunRemoteActionAsync(Pc->Manager->RemoteProfiles().first(), QStringLiteral("x"), true);
    QSignalSpy commErr(Pc->Manager.get(), &TTetheringManager::CommError);
    phoneSession()->WriteRawForTest(GetParam().Bytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pc->Manager->PairedManagers().isEmpty(); }, 5000));
    EXPECT_TRUE(Pc->logHas(QString::fromUtf8(GetParam().LogPart))) << Pc->Log.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Pc->Received.isEmpty());
    // The closed session must be reported once, however many frames were bad, and its profile must
    // no longer count as connected.
    EXPECT_EQ(commErr.count(), 1);
    EXPECT_TRUE(Pc->Profile->ConnectedProfiles().isEmpty());
}

// The stream id is always 1, so a StreamEnd written by hand has to carry 1 as well. The numbers go
// through double because that is how a QJsonValue holds them, exact up to 2^53.
QByteArray beginFrame(qint64 size, quint64 requestId = 1)
{
    return EncodeFrame(TFrameKind::StreamBegin, QJsonObject{{QStringLiteral("id"), 1},
                                                            {QStringLiteral("requestId"), double(requestId)},
                                                            {QStringLiteral("size"), double(size)}});
}

// Each row breaks one rule and names the message for it. In moreThanDeclared, for example, the
// begin frame announces 10 bytes and the single data frame brings 20, so the excess shows at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, TetherBadPeer,
    ::testing::Values(
        BadPeerCase{"garbageKind", [] { return QByteArray::fromHex("00000003ff0000"); }, "不正なフレーム"},
        BadPeerCase{"notJson", [] { return EncodeFrame(TFrameKind::Resource, QByteArray("{not json")); }, "不正なフレーム"},
        BadPeerCase{"oversizedFrame", [] { return QByteArray::fromHex("7fffffff07"); }, "大きすぎるフレーム"},
        BadPeerCase{"streamAboveLargest", [] { return beginFrame(2 << 20); }, "大きすぎるストリーム"},
        BadPeerCase{"moreThanDeclared",
                    [] { return beginFrame(10) + EncodeFrame(TFrameKind::StreamData, QByteArray(20, 'a')); },
                    "宣言より大きい"},
        BadPeerCase{"dataWithoutBegin", [] { return EncodeFrame(TFrameKind::StreamData, QByteArray(20, 'a')); },
                    "開始されていない"},
        BadPeerCase{"secondHello", [] { return EncodeFrame(TFrameKind::Hello, QJsonObject{}); }, "二度目"},
        // Numbers that no integer holds: refused before anything converts them.
        BadPeerCase{"actionIdBeyondRange",
                    [] { return EncodeFrame(TFrameKind::Action, QByteArray(R"({"id":1e300,"name":"x"})")); },
                    "不正な数値"},
        BadPeerCase{"negativeRequestId",
                    [] { return EncodeFrame(TFrameKind::Text, QByteArray(R"({"text":"t","hint":"","requestId":-1})")); },
                    "不正な数値"},
        BadPeerCase{"resourceValueBeyondExact",
                    [] {
                        // 1e19 is above 9.22e18, the top of a signed 64-bit integer, and
                        // converting such a double to one is undefined in C++. The range check
                        // therefore has to come before the conversion.
                        return EncodeFrame(TFrameKind::Resource,
                                           QByteArray(R"({"name":"SyncVersion","type":"int","value":1e19})"));
                    },
                    "不正な数値"},
        BadPeerCase{"fractionalStreamSize",
                    [] { return EncodeFrame(TFrameKind::StreamBegin, QByteArray(R"({"id":1,"requestId":1,"size":10.5})")); },
                    "不正な数値"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TetherLink, AFloodOfAnnouncementsOpensAFewShortSessionsAndThePhoneStillPairs)
{
    // The shorter hello limit makes the silent sessions end soon, which frees their places for the
    // real phone within the test's wait.
    makePc([](TTetherSettings& s) { s.HelloTimeLimitMs = 500; });
    // A peer that takes every connection and then says nothing.
    QTcpServer silent;
    // Listens on all IPv4 addresses because the announcements come from many loopback addresses,
    // and a PC that connects back to a sender must find the peer there.
    ASSERT_TRUE(silent.listen(QHostAddress::AnyIPv4));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* c = silent.nextPendingConnection())
            held << c;
    });
    qsizetype most = 0;
    QTimer watch;
    // A sample each millisecond, taken while the event loop runs, so the timer must keep running
    // during the waits below for the maximum to mean anything.
    QObject::connect(&watch, &QTimer::timeout, [&] { most = std::max(most, Pc->Manager->Sessions().size()); });
    watch.start(1);
    zk::test::ResetPeakResident();
    const qint64 before = zk::test::PeakResidentKiB();
    // 6,000 announcements of as many managers, four from each of 1,500
    // addresses.
    for (int a = 0; a < 1500; ++a) {
        QUdpSocket u;
        ASSERT_TRUE(u.bind(QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + a / 250).arg(2 + a % 250)), 0));
        for (int i = 0; i < 4; ++i) {
            // A fresh id for each datagram makes it look like another manager, so recognising a
            // known manager can't absorb the flood; the text is the one the PC's handler pairs
            // with.
            const QJsonObject o{{QStringLiteral("v"), 1},
                                {QStringLiteral("manager"), ChildManagerText},
                                {QStringLiteral("managerId"), QUuid::createUuid().toString()},
                                {QStringLiteral("port"), int(silent.serverPort())}};
            u.writeDatagram(QJsonDocument(o).toJson(QJsonDocument::Compact), QHostAddress::LocalHost,
                            Pc->Manager->DiscoveryPortBound());
        }
        // After each 25 addresses, that is 100 datagrams, the PC gets to read. Without this the
        // socket's buffer could overflow and the system would drop the announcements before the PC
        // saw them.
        if (a % 25 == 24)
            QCoreApplication::processEvents();
    }
    QTest::qWait(200);
    std::printf("6000 announcements: at most %lld sessions, %lld KiB more at the peak\n",
                static_cast<long long>(most), static_cast<long long>(zk::test::PeakResidentKiB() - before));
    // Without a session at all the upper bound below would hold trivially, so the flood must have
    // opened at least one.
    EXPECT_GT(most, 0);
    EXPECT_LE(most, Pc->Manager->Settings().MaxUnpairedSessions);
    EXPECT_TRUE(Pc->logHas(QStringLiteral("通知を破棄")));
    // Those sessions end at the short limit; the real phone then pairs. On a
    // loaded machine the last datagrams may be read late and open sessions
    // of their own, so the wait is generous.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Pc->Manager->Sessions().isEmpty(); }, 10000));
    EXPECT_TRUE(Pc->logHas(QStringLiteral("接続の確立が時間内に"))) << Pc->Log.join(QLatin1Char('|')).toStdString();
    makePhone();
    EXPECT_TRUE(connectPhone());
    // Checked again because the sampling went on while the late datagrams and the real phone were
    // handled.
    EXPECT_LE(most, Pc->Manager->Settings().MaxUnpairedSessions);
}

TEST_F(TetherLink, PeerDroppingMidStreamDeliversNothing)
{
    makePc();
    makePhone();
    ASSERT_TRUE(connectPhone());
    const quint64 id =
        Pc->Profile->RunRemoteActionAsync(Pc->Manager->RemoteProfiles().first(), QStringLiteral("x"), true);
    QSignalSpy commErr(Pc->Manager.get(), &TTetheringManager::CommError);
    // Carries the id of the open request and 5,000 of the 100,000 declared bytes, so what keeps
    // the stream from being delivered is its missing rest, not a wrong id.
    phoneSession()->WriteRawForTest(beginFrame(100000, id) + EncodeFrame(TFrameKind::StreamData, QByteArray(5000, 'a')));
    // Lets the event loop move the bytes to the PC, so that the cut comes in the middle of the
    // stream.
    QTest::qWait(100);
    phoneSession()->AbortForTest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return commErr.count() == 1; }, 5000));
    EXPECT_TRUE(Pc->Received.isEmpty());
    EXPECT_TRUE(Pc->Manager->RemoteProfiles().isEmpty());
}

TEST_F(TetherLink, AnswerStallingHalfWayForTheAnswerLimitIsDropped)
{
    constexpr int limitMs = 400;
    makePc([](TTetherSettings& s) { s.AnswerTimeLimitMs = limitMs; });
    makePhone();
    ASSERT_TRUE(connectPhone());
    // The phone takes the request; its answer comes by hand below.
    Phone->Profile->AddAction(QStringLiteral("ActRemoteSend"), [](quint64) {});
    QSignalSpy late(Pc->Profile.get(), &TTetheringAppProfile::AnswerTimedOut);
    const quint64 id =
        Pc->Profile->RunRemoteActionAsync(Pc->Manager->RemoteProfiles().first(), QStringLiteral("ActRemoteSend"), true);
    // Half of the answer late in the limit, then nothing: the limit counts
    // again from that half, not from the request.
    QTest::qWait(limitMs * 3 / 4);
    // Half of the answer goes out at 300 of the 400 ms. If the limit has already struck here, the
    // machine was too slow for the case to be tested.
    ASSERT_EQ(late.count(), 0);
    QElapsedTimer sinceHalf;
    sinceHalf.start();
    phoneSession()->WriteRawForTest(beginFrame(10000, id) + EncodeFrame(TFrameKind::StreamData, QByteArray(5000, 'a')));
    ASSERT_TRUE(late.wait(5000));
    // Tells the two ways of counting apart: counted from the request, the limit would strike about
    // 100 ms after the half; counted from the half, it takes the full 400 ms.
    EXPECT_GE(sinceHalf.elapsed(), limitMs);
    EXPECT_EQ(late[0][0].toULongLong(), id);
    EXPECT_EQ(Pc->Profile->AwaitedRequest(), 0u);
    EXPECT_TRUE(Pc->logHas(QStringLiteral("時間内に届きません")));
    // The rest after the limit is dropped whole.
    phoneSession()->WriteRawForTest(EncodeFrame(TFrameKind::StreamData, QByteArray(5000, 'b')) +
                                    EncodeFrame(TFrameKind::StreamEnd, QJsonObject{{QStringLiteral("id"), 1}}));
    // The late 5,000 bytes and the end frame would have completed the declared 10,000, so it is
    // the closed request that makes the PC discard them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pc->logHas(QStringLiteral("応答のストリームを破棄")); }, 3000))
        << Pc->Log.join(QLatin1Char('|')).toStdString();
    QTest::qWait(100);
    EXPECT_TRUE(Pc->Received.isEmpty());
    // The link itself is fine.
    EXPECT_EQ(Pc->Profile->ConnectedProfiles().size(), 1);
    EXPECT_EQ(late.count(), 1);
}

TEST_F(TetherLink, SlowAnswerThatKeepsComingIsTakenWholePastTheAnswerLimit)
{
    constexpr int limitMs = 400;
    makePc([](TTetherSettings& s) { s.AnswerTimeLimitMs = limitMs; });
    makePhone();
    ASSERT_TRUE(connectPhone());
    Phone->Profile->AddAction(QStringLiteral("ActRemoteSend"), [](quint64) {});
    QSignalSpy late(Pc->Profile.get(), &TTetheringAppProfile::AnswerTimedOut);
    QElapsedTimer total;
    total.start();
    const quint64 id =
        Pc->Profile->RunRemoteActionAsync(Pc->Manager->RemoteProfiles().first(), QStringLiteral("ActRemoteSend"), true);
    // A piece every 60 ms, three times the limit in all; each piece's bytes
    // tell where it belongs.
    constexpr int pieces = 20, pieceBytes = 3000;
    // Piece i is filled with one letter, from 'a' for the first to 't' for the twentieth, so
    // pieces lost or swapped change the 60,000 bytes.
    QByteArray whole;
    for (int i = 0; i < pieces; ++i)
        whole += QByteArray(pieceBytes, char('a' + i));
    phoneSession()->WriteRawForTest(beginFrame(whole.size(), id));
    for (int i = 0; i < pieces; ++i) {
        // The 60 ms gap is far below the 400 ms limit, which starts again with each piece, while
        // the twenty gaps add up to 1,200 ms.
        QTest::qWait(60);
        phoneSession()->WriteRawForTest(EncodeFrame(TFrameKind::StreamData, whole.mid(i * pieceBytes, pieceBytes)));
    }
    phoneSession()->WriteRawForTest(EncodeFrame(TFrameKind::StreamEnd, QJsonObject{{QStringLiteral("id"), 1}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Pc->Received.isEmpty(); }, 3000))
        << Pc->Log.join(QLatin1Char('|')).toStdString();
    // Proves that the answer really outlasted the limit; a quicker run would show nothing about
    // the restart.
    EXPECT_GT(total.elapsed(), 2 * limitMs);
    EXPECT_EQ(Pc->Received[0].RequestId, id);
    EXPECT_TRUE(Pc->Received[0].Data == whole);
    EXPECT_EQ(Pc->Profile->AwaitedRequest(), 0u);
    // Answered, so the limit never ends it afterwards either.
    QTest::qWait(limitMs + 200);
    EXPECT_EQ(late.count(), 0);
    EXPECT_FALSE(Pc->logHas(QStringLiteral("時間内に届きません")));
    EXPECT_EQ(Pc->Received.size(), 1);
}

TEST_F(TetherLink, SendToAStalledPhoneFailsWithinTheTimeLimit)
{
    constexpr int limitMs = 700;
    makePc([](TTetherSettings& s) { s.SendTimeLimitMs = limitMs; });
    makePhone();
    ASSERT_TRUE(connectPhone());
    // Stalled after connecting, because pairing and connecting need the phone to respond.
    phoneSession()->SetStalledForTest(true);
    // Far more than the socket buffers of both ends hold. It is made before
    // the clock starts: on a loaded machine filling 64 MiB alone has taken
    // most of a second.
    const QByteArray data(64 << 20, 'z');
    QElapsedTimer t;
    t.start();
    QString err;
    EXPECT_FALSE(
        Pc->Profile->SendStreamWait(Pc->Manager->RemoteProfiles().first(), QStringLiteral("2"), data, &err));
    // The limit ends it: not before (a coarse timer may fire a little
    // early), and not anywhere near the default two minutes however busy
    // the machine is.
    EXPECT_GE(t.elapsed(), limitMs * 9 / 10);
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_EQ(err, QStringLiteral("送信が時間内に終わりませんでした"));
    EXPECT_TRUE(Pc->logHas(QStringLiteral("送信が時間内に終わりませんでした")));
}

TEST_F(TetherLink, ShutdownAndUnpairAreReportedToThePeer)
{
    makePc();
    makePhone();
    ASSERT_TRUE(connectPhone());
    QSignalSpy down(Pc->Manager.get(), &TTetheringManager::RemoteManagerShutdown);
    QSignalSpy disc(Pc->Profile.get(), &TTetheringAppProfile::Disconnected);
    // Disabling the phone's manager is an orderly end: the PC hears of a shutdown and a
    // disconnect, and the phone's profile leaves the list.
    Phone->Manager->SetEnabled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return down.count() == 1; }, 3000));
    EXPECT_EQ(disc.count(), 1);
    EXPECT_TRUE(Pc->Manager->RemoteProfiles().isEmpty());

    // The phone comes back: known now, paired without a question.
    Phone->Manager->SetEnabled(true);
    ASSERT_TRUE(waitPaired());
    // Still the one question from the first pairing: the phone returns with the same identity, and
    // its stored approval answers for the user.
    EXPECT_EQ(Pc->Asked.size(), 1);
    QSignalSpy unpair(Phone->Manager.get(), &TTetheringManager::UnPairManagerEvent);
    Pc->Manager->UnPairManager(Pc->Manager->PairedManagers().first());
    EXPECT_TRUE(QTest::qWaitFor([&] { return unpair.count() == 1; }, 3000));
}

TEST(TetherIdentity, KeptInAFileOfTheUsersOwn)
{
    QTemporaryDir dir;
    // The folder "sub" doesn't exist yet, so LoadOrCreate has to create it along with the file.
    const QString file = dir.path() + QStringLiteral("/sub/identity.pem");
    const TTetherIdentity a = TTetherIdentity::LoadOrCreate(file, QStringLiteral("pc"));
    // Masks out the group's and others' read and write bits and requires each to be clear; the
    // owner's bits are not examined.
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                          QFileDevice::WriteOther),
              QFileDevice::Permissions());
    const TTetherIdentity b = TTetherIdentity::LoadOrCreate(file, QStringLiteral("pc"));
    EXPECT_EQ(a.Fingerprint(), b.Fingerprint());
    // A new identity of the same name has another fingerprint, so the equality above shows that
    // the key was read back from the file and not derived from the name.
    EXPECT_NE(a.Fingerprint(), TTetherIdentity::Generate(QStringLiteral("pc")).Fingerprint());
}

}  // namespace
