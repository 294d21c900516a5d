// The link object's states with an injected clock and scripted answers:
// the search cycle and its time limit, the candidates, the keep-alive, the
// version, and one real link to a phone on 127.0.0.1.
#include "Prompt.h"
#include "TetheringCommon.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zk::tether;

namespace {

// Records what the link tells its window, so that a test can read it back. Selected starts at -2,
// so a SelectTarget(-1), which means no choice, can be told from no call at all.
struct WindowLog {
    QStringList Names;
    int Selected = -2;
    int SwitchExecuted = 0;
    QStringList Addresses;
    QList<bool> Live;
    int ConnectedShown = 0;
};

// The manager identifier is derived from the profile's: id P1 gives MP1, so phones with different
// ids differ in both.
TTetherProfileInfo phone(const QString& id, const QString& text)
{
    TTetherProfileInfo p;
    p.ManagerIdentifier = QStringLiteral("M") + id;
    p.ProfileIdentifier = id;
    p.ProfileText = text;
    return p;
}

// Builds one parent-side link whose time, waiting, questions and connect call are replaced by
// members the tests set. Link is declared after the Manager and Profile it is built from, so it is
// destroyed before them.
class LinkStates : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    zk::ScriptedPrompt Prompt;
    zk::PromptScope Scope{Prompt};
    WindowLog Win;
    QStringList Log;
    // A fixed start time that moves only when a test assigns it, so time limits are crossed
    // without waiting.
    QDateTime Clock = QDateTime(QDate(2026, 1, 5), QTime(10, 0));
    QList<TTetherProfileInfo> ConnectCalls;
    bool ConnectResult = true;
    std::unique_ptr<TTetheringManager> Manager;
    std::unique_ptr<TTetheringAppProfile> Profile;
    std::unique_ptr<TTetheringCommon> Link;

    void SetUp() override
    {
        TTetherSettings s;
        s.BindAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system pick a free one, so test runs do not collide; DiscoveryPortBound
        // tells the number.
        s.DiscoveryPort = 0;
        // Pins go to the temporary directory, so no run starts out knowing a phone from an earlier
        // one.
        s.PinFile = Dir.path() + QStringLiteral("/pins.ini");
        Manager = std::make_unique<TTetheringManager>(TTetherRole::Parent, s, identity());
        Profile = std::make_unique<TTetheringAppProfile>(*Manager);
        TTetherWindow w;
        w.SetLsbTarget = [this](const QStringList& n) { Win.Names = n; };
        w.SelectTarget = [this](int i) { Win.Selected = i; };
        // Plays the window's switch: when the link asks for it, the switch is unchecked and the
        // search ended. Link is looked up when the callback runs, so the callback may be written
        // before Link exists.
        w.ExecuteSwitch = [this] {
            ++Win.SwitchExecuted;
            Link->SetActEnabledChecked(false);
            Link->EndSearch(true);
        };
        w.ClearAddressList = [this] { Win.Addresses.clear(); };
        w.AddAddress = [this](const QString& a) { Win.Addresses << a; };
        w.ShowLive = [this](bool on) { Win.Live << on; };
        w.ShowConnectedProfile = [this](const TTetherProfileInfo&) { ++Win.ConnectedShown; };
        Link = std::make_unique<TTetheringCommon>(true, *Manager, *Profile, w);
        Link->ProfileLog = [this](const QString& t) { Log << t; };
        Link->Now = [this] { return Clock; };
        // Runs the delayed step inside the call itself, so a test sees its effect on return.
        Link->WaitThenRun = [](std::function<void()> f) { f(); };
        // Notes the phone and answers with ConnectResult; no connection is opened. The real-phone
        // test puts Profile->Connect here instead.
        Link->ConnectProfile = [this](const TTetherProfileInfo& p) {
            ConnectCalls << p;
            return ConnectResult;
        };
    }
    static const TTetherIdentity& identity()
    {
        // One identity for the whole test process, made on first use, so repeated SetUp calls do
        // not generate new ones.
        static const TTetherIdentity id = TTetherIdentity::Generate(QStringLiteral("pc"));
        return id;
    }
    // Leaves the link in csSearching; a test that wants another state must set it after this call.
    void switchOn()
    {
        Link->SetActEnabledChecked(true);
        Link->SetAllowedAdapters(QStringLiteral("Network"));
        Link->StartSearch();
    }
    // Replaces the found phones as discovery would. Pending events are run before returning, so
    // work left to the event loop is done when the caller starts checking.
    void candidates(const QList<TTetherProfileInfo>& list)
    {
        Manager->RemoteProfiles() = list;
        Link->RefreshList();
        QCoreApplication::processEvents();
    }
};

TEST_F(LinkStates, SearchRestartsEveryTickUntilTheTimeLimit)
{
    switchOn();
    EXPECT_EQ(Link->ConnectState(), csSearching);
    EXPECT_TRUE(Log.contains(TetherText::Searching));
    EXPECT_TRUE(Link->TmTethering.isActive());
    EXPECT_EQ(Link->TmTethering.interval(), 9000);
    EXPECT_TRUE(Manager->Enabled());
    EXPECT_TRUE(Win.Addresses.contains(QStringLiteral("127.0.0.1")));

    // Five whole minutes are still searched; beyond them the switch goes off.
    const struct {
        int AddSeconds;
        bool Off;
    } steps[] = {{9, false}, {291, false}, {59, false}, {1, true}};
    int ticks = 0;
    // AddSeconds is added to the previous step, so the elapsed times are 9, 300, 359 and 360
    // seconds. At 359 only five whole minutes have passed and the search goes on; at 360 the sixth
    // is complete and the switch goes off.
    for (const auto& st : steps) {
        Clock = Clock.addSecs(st.AddSeconds);
        Link->TmTetheringTimer();
        ++ticks;
        EXPECT_EQ(Win.SwitchExecuted == 1, st.Off) << "tick " << ticks;
        EXPECT_EQ(Log.contains(TetherText::Timeout), st.Off);
    }
    EXPECT_EQ(Link->ConnectState(), csNon);
    EXPECT_FALSE(Manager->Enabled());
    EXPECT_FALSE(Link->TmTethering.isActive());
}

// Pairing moves the link to csFoundManeger. The tick must leave that state alone, or a new search
// would drop the phone in the middle of connecting.
TEST_F(LinkStates, ATickWhilePairedDoesNotRestart)
{
    switchOn();
    Link->ManagerPaired(false);
    EXPECT_EQ(Link->ConnectState(), csFoundManeger);
    Link->TmTetheringTimer();
    EXPECT_EQ(Link->ConnectState(), csFoundManeger);
}

TEST(LinkProfileText, NameAndKeyOnlyWithExactlyOneSeparator)
{
    // No separator, or two of them, gives empty parts for both indexes, so no name is taken from a
    // text without a clear key. A lone ; has its one separator but nothing on either side.
    const struct {
        const char* Text;
        const char* Name;
        const char* Key;
    } cases[] = {{"iPhone;abc", "iPhone", "abc"}, {"iPhone", "", ""}, {"a;b;c", "", ""}, {";", "", ""}, {"", "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetProfileTextPart(QString::fromUtf8(c.Text), 0), QString::fromUtf8(c.Name)) << c.Text;
        EXPECT_EQ(GetProfileTextPart(QString::fromUtf8(c.Text), 1), QString::fromUtf8(c.Key)) << c.Text;
    }
}

// One situation for the choice among found phones: what is found, what is remembered, the state
// and the answers go in, and the rest says what must follow.
struct ChoiceCase {
    const char* Name;
    QList<TTetherProfileInfo> Candidates;
    TTetherProfileInfo Stored;     // the last connected phone (after a reset: no identifiers)
    TConnectState State;
    QList<zk::MsgButton> Answers;
    int Questions;                 // the new-candidate question
    int ConnectedIndex;            // -1: no connection
    // Whether the reconnect line must be logged; looked at only when a connection is expected.
    bool Forced;
};

class LinkChoice : public LinkStates, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(LinkChoice, ConnectsWhatItMayAndAsksTheRest)
{
    const ChoiceCase& c = GetParam();
    switchOn();
    // Set after switchOn, which starts a search and would put the state back to csSearching.
    Link->SetProfileInfo(c.Stored);
    Link->SetConnectState(c.State);
    Prompt.answers = c.Answers;
    ConnectResult = true;
    candidates(c.Candidates);
    EXPECT_EQ(int(Prompt.asked.count(TetherText::NewCandidate)), c.Questions);
    if (c.ConnectedIndex < 0) {
        EXPECT_TRUE(ConnectCalls.isEmpty());
    } else {
        // Stops here on a wrong count, because the next line indexes the first call.
        ASSERT_EQ(ConnectCalls.size(), 1);
        EXPECT_EQ(ConnectCalls[0].ProfileIdentifier, c.Candidates[c.ConnectedIndex].ProfileIdentifier);
        EXPECT_EQ(Link->ConnectState(), csConnectedProfile);
        EXPECT_EQ(Log.contains(TetherText::Reconnect), c.Forced);
    }
}

// A remembered phone without identifiers, so that only the key in its text can match.
TTetherProfileInfo keyOnly(const QString& text)
{
    TTetherProfileInfo p;
    p.ProfileText = text;
    return p;
}

// With nothing remembered, the first phone is connected unasked. P9 has a new identifier, but its
// key k1 equals the remembered one, so it too passes without a question. P2 matches in neither and
// depends on the answer: OK connects, Cancel does not. From csFoundManeger the same P1 is
// connected and logged as a reconnect. A text without a separator yields no key, so that phone is
// asked about.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkChoice,
    ::testing::Values(
        ChoiceCase{"firstPhone", {phone("P1", "iPhone;k1")}, {}, csSearching, {}, 0, 0, false},
        ChoiceCase{"lastPhoneByKeyAfterReset", {phone("P9", "iPhone;k1")}, keyOnly("iPhone;k1"), csSearching, {}, 0, 0, false},
        ChoiceCase{"otherPhoneAskedYes", {phone("P2", "Android;k2")}, phone("P1", "iPhone;k1"), csSearching, {zk::MsgButton::OK}, 1, 0, false},
        ChoiceCase{"otherPhoneAskedNo", {phone("P2", "Android;k2")}, phone("P1", "iPhone;k1"), csSearching, {zk::MsgButton::Cancel}, 1, -1, false},
        ChoiceCase{"pairedAgainReconnects", {phone("P1", "iPhone;k1")}, phone("P1", "iPhone;k1"), csFoundManeger, {}, 0, 0, true},
        ChoiceCase{"malformedTextIsANewPhone", {phone("P3", "nosemicolon")}, phone("P1", "iPhone;k1"), csSearching, {zk::MsgButton::Cancel}, 1, -1, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LinkStates, TwoCandidatesShowTheChooseMessageOnce)
{
    switchOn();
    const QList<TTetherProfileInfo> two{phone("P1", "iPhone;k1"), phone("P2", "Android;k2")};
    // Filled directly, not through candidates(), so that all three refreshes happen before the
    // event loop is run here; together they may ask only once.
    Manager->RemoteProfiles() = two;
    Link->RefreshList();
    Link->RefreshList();
    Link->RefreshList();
    QCoreApplication::processEvents();
    EXPECT_EQ(Prompt.asked.count(TetherText::ChooseOne), 1);
    EXPECT_TRUE(ConnectCalls.isEmpty());
    EXPECT_EQ(Win.Names, (QStringList{QStringLiteral("iPhone"), QStringLiteral("Android")}));
    // -1 in place of the initial -2 shows that the selection was actively cleared.
    EXPECT_EQ(Win.Selected, -1);
}

// A failed connect must not leave the phone in the list: the new search begins without candidates.
TEST_F(LinkStates, FailedConnectStartsANewSearch)
{
    switchOn();
    ConnectResult = false;
    candidates({phone("P1", "iPhone;k1")});
    EXPECT_TRUE(Log.contains(TetherText::CannotConnect));
    EXPECT_EQ(Link->ConnectState(), csSearching);
    EXPECT_TRUE(Manager->RemoteProfiles().isEmpty());
}

// Only failures in a row count: in failOkFail the success resets the count, so the last failure is
// a first one again. With the switch off, even two failures start nothing.
TEST_F(LinkStates, KeepAliveFailuresTwiceInARowRestartOnlyWithTheLinkOn)
{
    const struct {
        const char* Name;
        bool LinkOn;
        QList<bool> Results;
        bool Restart;
    } cases[] = {
        {"failThenOk", true, {false, true}, false},
        {"failFailOn", true, {false, false}, true},
        {"failOkFail", true, {false, true, false}, false},
        {"failFailOff", false, {false, false}, false},
    };
    for (const auto& c : cases) {
        SetUp();
        Link->SetActEnabledChecked(c.LinkOn);
        for (bool ok : c.Results)
            Link->RemoteActionEnd(RemoteLiveAction, ok);
        EXPECT_EQ(Link->NeedStartSearch(), c.Restart) << c.Name;
    }
    Link->RemoteActionEnd(QStringLiteral("ActRemoteSend"), false);
    EXPECT_TRUE(Log.contains(QStringLiteral("Error:ActRemoteSend")));
}

TEST_F(LinkStates, KeepAliveTicksSleepResetAndPauseWhileSending)
{
    QSignalSpy calls(Profile.get(), &TTetheringAppProfile::ASyncRemoteActionEnd);
    // One timer tick, then time for the asynchronous call to end. It returns the total of calls
    // finished so far, so an unchanged number means that the tick sent nothing.
    auto tick = [&] {
        Link->TmLiveTimer();
        QTest::qWait(5);
        QCoreApplication::processEvents();
        return calls.count();
    };
    Link->SetTmLiveOmitCount(0);
    EXPECT_EQ(tick(), 1);
    // Sleep skips five ticks, and the sixth sends again.
    Link->TmLive_Sleep();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tick(), 1) << "sleeping tick " << i;
    EXPECT_EQ(tick(), 2);
    // Reset leaves one tick to skip. The three ticks while sending must not use it up, so
    // afterwards one tick still passes silently (2) and the next one sends (3).
    Link->TmLive_Reset();
    Link->SetSendReceiving(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tick(), 2);
    EXPECT_EQ(Link->TmLiveOmitCount(), 1);  // not counted down while sending
    Link->SetSendReceiving(false);
    EXPECT_EQ(tick(), 2);
    EXPECT_EQ(tick(), 3);
}

// Versions 1 and 2 fit, 3 does not, and a missing value reads as -1. SmSyncVersion keeps the value
// seen even when it does not fit.
TEST_F(LinkStates, VersionResourceDecidesWhetherExchangesFit)
{
    const struct {
        bool Present;
        int Value;
        bool Fits;
        int Seen;
    } cases[] = {{false, 0, false, -1}, {true, 1, true, 1}, {true, 2, true, 2}, {true, 3, false, 3}};
    for (const auto& c : cases) {
        TTetherResource* r = Profile->FindResource(SyncVersionResource);
        ASSERT_NE(r, nullptr);
        // Written straight into the profile's resource, in place of a value received from a phone.
        r->HasValue = c.Present;
        r->IntValue = c.Value;
        EXPECT_EQ(Link->CheckVersion(), c.Fits) << c.Value;
        EXPECT_EQ(Link->SmSyncVersion(), c.Seen);
    }
}

TEST_F(LinkStates, PhonePingShowsTheLiveIndicatorBriefly)
{
    Link->ActRemoteLiveExecute();
    EXPECT_EQ(Win.Live, QList<bool>{true});
    EXPECT_TRUE(Link->TmLiveOff.isActive());
    EXPECT_EQ(Link->TmLiveOff.interval(), 500);
    // The handler is called directly instead of waiting out the 500 ms; it has to turn the
    // indicator off and stop its timer.
    Link->TmLiveOffTimer();
    EXPECT_EQ(Win.Live, (QList<bool>{true, false}));
    EXPECT_FALSE(Link->TmLiveOff.isActive());
}

TEST_F(LinkStates, EventsAfterShutdownAreIgnored)
{
    switchOn();
    // switchOn has logged the search; the log is emptied so that it shows only what the late
    // events add.
    Log.clear();
    Link->SetTerminating();
    Link->ManagerCommError();
    Link->ManagerPaired(true);
    Link->ManagerRemoteShutdown(QStringLiteral("x"));
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_EQ(Link->ConnectState(), csSearching);
}

TEST_F(LinkStates, RealPhoneIsApprovedConnectedAndRecognisedNextTime)
{
    // The PC with the real connect call, a phone on 127.0.0.1.
    Link->ConnectProfile = [this](const TTetherProfileInfo& p) { return Profile->Connect(p); };
    Profile->SetText(QStringLiteral("MYPC:hanako"));
    switchOn();
    TTetherSettings ps;
    ps.BindAddress = QHostAddress(QHostAddress::LocalHost);
    ps.AnnounceTarget = QHostAddress(QHostAddress::LocalHost);
    // The PC was given port 0, so the phone must be told the port really bound.
    ps.DiscoveryPort = Manager->DiscoveryPortBound();
    ps.AnnounceIntervalMs = 100;
    // A pin file of its own, so that the two sides do not share what they remember.
    ps.PinFile = Dir.path() + QStringLiteral("/phone-pins.ini");
    TTetheringManager phoneManager(TTetherRole::Child, ps, TTetherIdentity::Generate(QStringLiteral("phone")));
    TTetheringAppProfile phoneProfile(phoneManager);
    // The phone side approves by itself; the one question comes from the PC side and gets the
    // scripted Yes below.
    phoneManager.OnPairRequest = [](const TPairRequest&) { return TPairDecision::Approve; };
    TTetheringCommon phoneLink(false, phoneManager, phoneProfile, TTetherWindow{});
    phoneProfile.SetText(QStringLiteral("iPhone;k1"));
    phoneProfile.SetEnabled(true);
    phoneManager.SetEnabled(true);

    // The window's idle handler.
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [&] { Link->OnApplicationIdle(); });
    // With an interval of 0 the timer fires whenever the event loop has nothing else waiting,
    // which keeps OnApplicationIdle running while qWaitFor spins the loop.
    idle.start(0);
    Prompt.answers = {zk::MsgButton::Yes};
    // Returns as soon as the state is reached; 8 seconds is only the upper bound, and the log is
    // printed if it runs out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Link->ConnectState() == csConnectedProfile; }, 8000))
        << Log.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(Prompt.asked.size(), 1);
    EXPECT_TRUE(Prompt.asked[0].contains(QStringLiteral("iPhone")));
    EXPECT_TRUE(Link->CheckVersion());
    EXPECT_EQ(Link->SmSyncVersion(), 2);
    EXPECT_TRUE(Link->TmLive.isActive());
    EXPECT_EQ(Win.ConnectedShown, 1);

    // The phone goes away: the search starts again, and its return is
    // connected without a question.
    phoneManager.SetEnabled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Link->ConnectState() == csSearching; }, 5000));
    QTest::qWait(50);
    phoneManager.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Link->ConnectState() == csConnectedProfile; }, 8000));
    EXPECT_EQ(Prompt.asked.size(), 1);
}

}  // namespace
