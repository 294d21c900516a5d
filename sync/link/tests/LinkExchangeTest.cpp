// The exchanges of the sync program over the link against a simulated
// phone on 127.0.0.1: what the phone receives, what the PC stores, the
// texts shown, the questions, and phones that answer badly or stall.
#include "LinkPhone.h"
#include "MergeFixture.h"
#include "StreamFile.h"
#include "SyncLink.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace merge_test;
using namespace zk::tether;
using zk::MsgButton;

namespace link_test {

// Stands in for the person at the PC. Entries are tried in list order and the first match wins, so
// an answer appended by a test cannot override an earlier entry that matches the same text.
class AnswerByText : public zk::IPrompt {
public:
    QList<std::pair<QString, MsgButton>> answers;
    // Takes in plain messages as well as questions, in the order shown; the tests read it to prove
    // that a text did or did not appear.
    QStringList asked;
    MsgButton ask(const QString& text, zk::MsgType, const QList<MsgButton>& buttons, MsgButton) override
    {
        asked << text;
        // A match on the start is enough, so an entry can name a question whose later part varies
        // from run to run.
        for (const auto& [start, answer] : answers)
            if (text.startsWith(start))
                return answer;
        // Without an entry, a question offering Yes gets Yes and anything else gets OK. A test
        // must therefore add an entry to have a question refused.
        return buttons.contains(MsgButton::Yes) ? MsgButton::Yes : MsgButton::OK;
    }
};

// A file that cannot be opened gives the same empty array as an empty file, so a comparison proves
// something only against bytes that are not empty.
QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the PC side and the simulated phone in one thread, joined by real sockets on the local
// host. Progress on either side needs a running event loop, which is why the tests wait with
// qWaitFor, qWait or a signal spy rather than sleeping. The hooks replace dialogs and the started
// program with the lists and strings at the end of the class.
class LinkExchange : public ::testing::Test, protected MergeFixture {
protected:
    void SetUp() override
    {
        setUpMerge();
        // Automatic backups on, in a folder of the test's own.
        AppSettings().WriteString(SyncKeys::Section, SyncKeys::AutoBackUpCount, QStringLiteral("3"));
        AppSettings().WriteString(SyncKeys::Section, SyncKeys::BackUpPlace, folder.file(QStringLiteral("auto")));
        TTetherSettings s;
        s.BindAddress = QHostAddress(QHostAddress::LocalHost);
        s.AnnounceTarget = QHostAddress(QHostAddress::LocalHost);
        // Zero lets the system pick a free port; the phone is given the real number further down,
        // once it is bound.
        s.DiscoveryPort = 0;
        s.AnnounceIntervalMs = 100;
        s.SendTimeLimitMs = 3000;
        // Read once here, so a derived fixture has to change answerLimitMs before SetUp runs.
        s.AnswerTimeLimitMs = answerLimitMs;
        s.PinFile = folder.file(QStringLiteral("pc-pins.ini"));
        pcManager = std::make_unique<TTetheringManager>(TTetherRole::Parent, s, identity(QStringLiteral("pc")));
        pcProfile = std::make_unique<TTetheringAppProfile>(*pcManager);
        pcProfile->SetText(QStringLiteral("MYPC:hanako"));
        TTetherWindow w;
        link = std::make_unique<TTetheringCommon>(true, *pcManager, *pcProfile, w);
        // Replaces the wait with a zero timer: the work still runs from the event loop, after the
        // caller has returned, but without delay.
        link->WaitThenRun = [](std::function<void()> f) { QTimer::singleShot(0, f); };
        TSyncHooks h;
        h.ChooseBook = [](QString& name) {
            name = kBook;
            return true;
        };
        h.IsKakeiboRunning = [] { return false; };
        // Starts nothing. It notes the database path it was given and reports success, so ranOn
        // shows how often and on which file the program would have been opened.
        h.RunKakeibo = [this](const QString& db) {
            ranOn << db;
            return true;
        };
        h.SetBusy = [this](bool b) { busyLog << b; };
        sync = std::make_unique<TSyncData>(progress, h);
        TSyncLinkHooks lh;
        lh.AddLog = [this](const QString& t) { logLines << t; };
        lh.ActionListNormal = [this] { ++normals; };
        // Hands out the prepared names one by one; an empty list acts as a cancelled dialog, which
        // also keeps a name loop from running on forever.
        lh.AskOtherName = [this](QString& name) {
            if (otherNames.isEmpty())
                return false;
            name = otherNames.takeFirst();
            return true;
        };
        lh.SelectKakeibo = [] { return kBook; };
        // Returns whatever saveFile holds at the time of the call, so a test sets saveFile before
        // it starts the exchange.
        lh.AskSaveFile = [this](const QString& proposed) {
            proposedNames << proposed;
            return saveFile;
        };
        lh.AskOpenFile = [this] { return openFile; };
        syncLink = std::make_unique<TSyncLink>(*sync, progress, *link, *pcProfile, lh);
        link->SetActEnabledChecked(true);
        link->SetAllowedAdapters(QStringLiteral("Network"));
        // A zero interval timer fires on each pass of the event loop and so plays the part of the
        // application's idle event.
        idle.callOnTimeout([this] { link->OnApplicationIdle(); });
        idle.start(0);
        link->StartSearch();

        // The phone starts from the PC's settings and then departs from them in its port, pin file
        // and send limit. The port is read after StartSearch, because s itself still holds 0.
        TTetherSettings ps = s;
        ps.DiscoveryPort = pcManager->DiscoveryPortBound();
        ps.PinFile = folder.file(QStringLiteral("phone-pins.ini"));
        // Both ends share this thread: the phone must not give up on its
        // answer while the PC works on it.
        ps.SendTimeLimitMs = 120000;
        phone = std::make_unique<TLinkPhone>(ps, identity(QStringLiteral("phone")));
        answers.answers = {{QStringLiteral("新しいスマホ"), MsgButton::Yes}};
    }
    void TearDown() override
    {
        // The order matters. The idle timer goes first because its callback uses link, and
        // syncLink goes before the link and sync objects it was built on. The profile and the
        // manager are left to the member destructors, which run in reverse order of declaration
        // and so free pcProfile before pcManager.
        idle.stop();
        syncLink.reset();
        link->SetTerminating();
        phone.reset();
        link.reset();
        sync.reset();
        tearDownBook();
    }
    // Makes each identity once per process and hands out copies, so the tests share one "pc" and
    // one "phone" identity, while the pin files are named per test folder.
    static TTetherIdentity identity(const QString& who)
    {
        static std::map<QString, TTetherIdentity> ids;
        if (!ids.count(who))
            ids.emplace(who, TTetherIdentity::Generate(who));
        return ids.at(who);
    }
    // A failed ASSERT leaves this function but not the test that called it, so after a failed
    // connection the test runs on and reports further failures.
    void connectPhone()
    {
        phone->Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->ConnectState() == csConnectedProfile; }, 10000));
        // The fixture connects no signal for this, so syncLink has to be told by hand that the
        // phone is there.
        syncLink->PhoneConnected();
    }
    // A phone book made from the PC book and edited on the phone, as the
    // phone's backup stream.
    QByteArray phoneBook(const QString& category)
    {
        // The same path is used for the stream made by the PC and for the one packed after the
        // edits. It stays on disk afterwards, and the backup file test sends it from there.
        const QString file = folder.file(QStringLiteral("made.ibzbk"));
        EXPECT_TRUE(sync->PcToNewSmFile(kBook, kBook, file, {}, FmxBackupText::ParentTerminal, SyncVersionToOdsVersion(2)));
        const QString db = folder.file(QStringLiteral("onphone.ib"));
        // A database left by an earlier call in the same test must be gone before the stream is
        // unpacked to this name.
        QFile::remove(db);
        TPhoneSimulator p = TPhoneSimulator::Unpack(file, db);
        p.Adopt(kTerminal);
        // The edits are stamped 10 January at 12:00 and the backup 11 January at 8:00, so the
        // stream is later than the changes in it.
        p.SetClock(QDateTime(QDate(2025, 1, 10), QTime(12, 0)));
        p.AddCategory({category});
        p.AddReceipts(QDate(2025, 1, 10), 1, 2, 101, 100);
        p.Pack(file, QDateTime(QDate(2025, 1, 11), QTime(8, 0)));
        QFile::remove(db);
        // Drops what was asked while the book was made, so that a test sees the texts of its own
        // exchange. Call this function before any step whose questions are to be checked.
        answers.asked.clear();
        return fileBytes(file);
    }
    // The spy listens from this call on. An exchange that ended earlier is missed, so call this
    // directly after starting one, with no event loop run in between.
    bool waitEnded(int ms = 10000)
    {
        QSignalSpy ended(syncLink.get(), &TSyncLink::ExchangeEnded);
        return ended.count() > 0 || ended.wait(ms);
    }
    int categories(const QString& name) const
    {
        return pc().value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE NAME = '%1'").arg(name)).toInt();
    }
    // Gives bare file names sorted by name; a caller that opens one has to put the folder in
    // front.
    QStringList autoBackups() const
    {
        return QDir(GetAutoBackupFolder()).entryList({QStringLiteral("*.ibzbk")}, QDir::Files, QDir::Name);
    }

    // Declared before the scope that refers to it, so it is destroyed after that scope.
    AnswerByText answers;
    zk::PromptScope answerScope{answers};
    std::unique_ptr<TTetheringManager> pcManager;
    std::unique_ptr<TTetheringAppProfile> pcProfile;
    std::unique_ptr<TTetheringCommon> link;
    std::unique_ptr<TSyncData> sync;
    std::unique_ptr<TSyncLink> syncLink;
    std::unique_ptr<TLinkPhone> phone;
    QTimer idle;
    QStringList ranOn, logLines, otherNames, proposedNames;
    QList<bool> busyLog;
    int normals = 0;
    QString saveFile, openFile;
    // Two minutes, far beyond the waits in the tests, so the answer limit plays no part unless a
    // derived fixture lowers it.
    int answerLimitMs = 120000;
};

TEST_F(LinkExchange, SavesThePhonesBookByteForByte)
{
    const QByteArray book = phoneBook(QStringLiteral("おやつ"));
    phone->SetBook(kBook, book);
    phone->SetCurrent(kBook);
    connectPhone();
    EXPECT_TRUE(syncLink->ExchangesEnabled());
    EXPECT_EQ(syncLink->DataList(), QStringList{kBook});
    saveFile = folder.file(QStringLiteral("saved.ibzbk"));
    syncLink->ActReceiveFileSave();
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(proposedNames, QStringList{kBook + QStringLiteral(".ibzbk")});
    EXPECT_EQ(fileBytes(saveFile), book);
    EXPECT_TRUE(progress.statuses().contains(SyncLinkText::Requesting));
    EXPECT_TRUE(progress.statuses().contains(SyncDataText::Saved));
    EXPECT_TRUE(answers.asked.contains(SyncDataText::SavedInfo));
    EXPECT_TRUE(logLines.contains(SyncLinkText::Received));
    // Waited for separately, because the timer may be restarted only after the exchange has
    // reported its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return phone->ActionsRun.contains(QStringLiteral("ActRemoteTimerStart")); }, 3000));
    EXPECT_EQ(phone->ActionsRun.mid(0, 2),
              (QStringList{QStringLiteral("ActRemoteTimerStop"), QStringLiteral("ActRemoteSend")}));
    EXPECT_GE(normals, 1);

    // The same stream again, unasked: the saved file is not written again.
    QFile::remove(saveFile);
    phone->Profile().SendStream(phone->Manager().RemoteProfiles().value(0), QString(), book, [](bool, const QString&) {}, 1);
    // There is no event to wait for when nothing should happen, so the stream gets a fixed half
    // second to arrive.
    QTest::qWait(500);
    EXPECT_FALSE(QFile::exists(saveFile));
}

TEST_F(LinkExchange, MergesThePhonesBookAndSendsTheMergedBookBack)
{
    const QByteArray book = phoneBook(QStringLiteral("おやつ"));
    phone->SetBook(kBook, book);
    phone->SetCurrent(kBook);
    connectPhone();
    // Taken before the merge, so the later check measures what this exchange added.
    const QStringList before = autoBackups();
    syncLink->ActMerge();
    QStringList pcLog;
    link->ProfileLog = [&](const QString& t) { pcLog << t; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !phone->Received.isEmpty(); }, 20000))
        << phone->Log.join(u'|').toStdString() << "\nPC: " << pcLog.join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.asked.contains(SyncLinkText::FinishedInfo); }, 5000));
    // Exactly 1 shows that the phone's category arrived and was not added twice.
    EXPECT_EQ(categories(QStringLiteral("おやつ")), 1);
    // The description tells the kinds of send apart. The tests expect 5 for a merged book, 2 for a
    // new book from the PC, 3 for a backup file and 1 for a book written back.
    EXPECT_EQ(phone->Received[0].Description, QStringLiteral("5"));
    EXPECT_EQ(phone->Received[0].HeaderDataName, kBook);
    EXPECT_EQ(phone->Received[0].HeaderTerminalId, FmxBackupText::ParentTerminal);
    EXPECT_TRUE(answers.asked.contains(SyncLinkText::MergeAsk));
    EXPECT_TRUE(answers.asked.contains(SyncLinkText::ReplaceMerged));
    EXPECT_TRUE(answers.asked.contains(SyncLinkText::FinishedInfo));
    EXPECT_TRUE(progress.statuses().contains(QStringLiteral("追加: 2件 更新: 0件")));
    // The phone's copy received for this exchange is kept as an automatic backup.
    EXPECT_EQ(autoBackups().size(), before.size() + 1);
    // The phone now holds the merged book.
    EXPECT_EQ(phone->Book(kBook), phone->Received[0].Data);
}

TEST_F(LinkExchange, StartsThePhonesBookUnderANewNameAfterTheNameLoop)
{
    phone->SetBook(kBook, QByteArray("old"));
    phone->SetBook(QStringLiteral("家計簿2"), QByteArray("old2"));
    connectPhone();
    // Needed because the default answer would be Yes, which would end the loop at the first name.
    answers.answers.append({SyncLinkText::SameName, MsgButton::No});
    // The phone holds kBook and 家計簿2. kBook is refused, 家計簿2 is offered and found taken as well,
    // and 家計簿3 is free and gets sent. Both names being used up shows that the loop went round
    // twice.
    otherNames = {QStringLiteral("家計簿2"), QStringLiteral("家計簿3")};
    syncLink->ActNewPcToSm();
    ASSERT_EQ(phone->Received.size(), 1) << answers.asked.join(u'|').toStdString();
    EXPECT_EQ(phone->Received[0].Description, QStringLiteral("2"));
    EXPECT_EQ(phone->Received[0].HeaderDataName, QStringLiteral("家計簿3"));
    EXPECT_TRUE(otherNames.isEmpty());
    // Under another name: no replace question, no automatic backup.
    EXPECT_FALSE(answers.asked.contains(SyncLinkText::ReplaceMade));
    EXPECT_TRUE(autoBackups().isEmpty());
    EXPECT_TRUE(answers.asked.contains(SyncLinkText::FinishedInfo));
}

TEST_F(LinkExchange, SendsABackupFileUnchangedAndKeepsThePhonesCopyWhenOverwriting)
{
    const QByteArray book = phoneBook(QStringLiteral("おやつ"));
    openFile = folder.file(QStringLiteral("made.ibzbk"));
    // Not a real book, so the backup checked below can match only if the phone's bytes were stored
    // as they came.
    phone->SetBook(kBook, QByteArray("phone copy"));
    connectPhone();
    answers.answers.append({SyncLinkText::SameName, MsgButton::Yes});
    syncLink->ActSendLoadFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.asked.contains(SyncLinkText::FinishedInfo); }, 10000))
        << answers.asked.join(u'|').toStdString();
    ASSERT_EQ(phone->Received.size(), 1);
    EXPECT_EQ(phone->Received[0].Description, QStringLiteral("3"));
    EXPECT_EQ(phone->Received[0].Data, book);
    ASSERT_EQ(autoBackups().size(), 1);
    EXPECT_EQ(fileBytes(GetAutoBackupFolder() + QStringLiteral("/") + autoBackups()[0]), QByteArray("phone copy"));
    EXPECT_TRUE(progress.statuses().contains(SyncLinkText::SentStatus));
}

TEST_F(LinkExchange, OpensThePhonesBookWritesTheEditBackAndDeletesItWhenDone)
{
    phone->SetBook(kBook, phoneBook(QStringLiteral("おやつ")));
    phone->SetCurrent(kBook);
    connectPhone();
    syncLink->ActReceiveDirectOpen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !phone->Received.isEmpty(); }, 10000)) << answers.asked.join(u'|').toStdString();
    // Entry 0 is the stop of the phone's keep-alive timer, so the request itself is entry 1.
    EXPECT_EQ(phone->ActionsRun.value(1), QStringLiteral("ActRemoteSendCurent"));
    ASSERT_EQ(ranOn.size(), 1);
    EXPECT_TRUE(answers.asked.contains(SyncLinkText::SendBack));
    EXPECT_EQ(phone->Received[0].Description, QStringLiteral("1"));
    EXPECT_EQ(phone->Received[0].HeaderDataName, QString());
    EXPECT_EQ(syncLink->SmDirectDBFileName(), ranOn[0]);

    // Written back again later, to a phone slow to take it: the link is busy
    // until the send has ended, so no other exchange starts inside it.
    phone->SetStalled(true);
    // Cleared so that the timer below sees busy states of this send alone.
    busyLog.clear();
    bool busyWhileSending = false;
    // Fires inside ActSendDirectData, which runs the event loop until the send ends; that is also
    // why capturing the locals by reference works. The 300 ms stall stays well under the 3000 ms
    // send limit, so the send is delayed but does not fail.
    QTimer::singleShot(300, [&] {
        busyWhileSending = busyLog.value(busyLog.size() - 1, false);
        phone->SetStalled(false);
    });
    syncLink->ActSendDirectData();
    EXPECT_TRUE(busyWhileSending);
    // The default is the opposite of the expected value, so an empty log fails the check instead
    // of passing it.
    EXPECT_EQ(busyLog.value(busyLog.size() - 1, true), false);
    EXPECT_EQ(phone->Received.size(), 2);

    // The next request: the book can no longer be written back, and goes.
    EXPECT_TRUE(QFile::exists(ranOn[0])) << "kept for a later write-back";
    saveFile = folder.file(QStringLiteral("saved.ibzbk"));
    syncLink->ActReceiveFileSave();
    // Checked before any waiting: the old book goes when the next request starts, not when that
    // request ends.
    EXPECT_FALSE(QFile::exists(ranOn[0]));
    EXPECT_TRUE(syncLink->SmDirectDBFileName().isEmpty());
    ASSERT_TRUE(waitEnded());
    // Another direct open, not written back: its book goes with the link.
    answers.answers.append({SyncLinkText::SendBack, MsgButton::No});
    syncLink->ActReceiveDirectOpen();
    ASSERT_TRUE(waitEnded());
    ASSERT_EQ(ranOn.size(), 2);
    EXPECT_TRUE(QFile::exists(ranOn[1]));
    // Destroyed early to see what it cleans up; the reset in TearDown then finds an empty pointer
    // and does nothing.
    syncLink.reset();
    EXPECT_FALSE(QFile::exists(ranOn[1]));
    EXPECT_TRUE(QDir(workFolder()).entryList(QDir::Files).isEmpty())
        << QDir(workFolder()).entryList(QDir::Files).join(u',').toStdString();
}

struct BadAnswerCase {
    // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* Name;
    TLinkPhone::TAnswer Answer;
    // UTF-8, and compared with a whole message, not with a part of it.
    const char* Shown;
};

class LinkBadAnswer : public LinkExchange, public ::testing::WithParamInterface<BadAnswerCase> {};

TEST_P(LinkBadAnswer, EndsWithTheMessageAndTheActionsBack)
{
    phone->SetBook(kBook, QByteArray("x"));
    phone->SetCurrent(kBook);
    connectPhone();
    phone->NextAnswer = GetParam().Answer;
    saveFile = folder.file(QStringLiteral("saved.ibzbk"));
    syncLink->ActReceiveFileSave();
    ASSERT_TRUE(waitEnded());
    EXPECT_TRUE(answers.asked.contains(QString::fromUtf8(GetParam().Shown))) << answers.asked.join(u'|').toStdString();
    EXPECT_FALSE(QFile::exists(saveFile));
    EXPECT_GE(normals, 1);
    // With no mode left pending, the failed request cannot claim a stream that comes later.
    EXPECT_EQ(syncLink->PendingMode(), smNon);
    // The phone's keep-alive starts again after a failed exchange too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return phone->ActionsRun.contains(QStringLiteral("ActRemoteTimerStart")); }, 3000))
        << phone->ActionsRun.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkBadAnswer,
                         ::testing::Values(BadAnswerCase{"emptyStream", TLinkPhone::TAnswer::EmptyStream,
                                                         "空のデータが受信されました。\r\n接続し直してみてください。"},
                                           // The phone's text is shown as it came, markup and all.
                                           BadAnswerCase{"errorText", TLinkPhone::TAnswer::ErrorText,
                                                         "<b>データがありません</b>"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A phone that takes the request but does not send its book in time.
struct UnansweredCase {
    const char* Name;
    TLinkPhone::TAnswer Answer;
    int AnswerDelayMs;  // 0: never
};

class LinkUnanswered : public LinkExchange, public ::testing::WithParamInterface<UnansweredCase> {
protected:
    // Set in the constructor because GoogleTest calls SetUp after it, and SetUp copies the value
    // into the settings.
    LinkUnanswered() { answerLimitMs = 400; }
};

TEST_P(LinkUnanswered, EndsAtTheAnswerLimitAndDropsALateAnswer)
{
    phone->SetBook(kBook, QByteArray("phone book"));
    phone->SetCurrent(kBook);
    connectPhone();
    phone->NextAnswer = GetParam().Answer;
    phone->AnswerDelayMs = GetParam().AnswerDelayMs;
    QStringList pcLog;
    // More than a failure text here: the wait below reads this log to learn that the late answer
    // came and was discarded.
    link->ProfileLog = [&](const QString& t) { pcLog << t; };
    saveFile = folder.file(QStringLiteral("saved.ibzbk"));
    syncLink->ActReceiveFileSave();
    ASSERT_TRUE(waitEnded(5000));
    EXPECT_TRUE(answers.asked.contains(SyncLinkText::AnswerLate)) << answers.asked.join(u'|').toStdString();
    // The last status is the one left on show; with no status at all, value returns an empty
    // string and the check fails.
    EXPECT_EQ(progress.statuses().value(progress.statuses().size() - 1), SyncLinkText::ReceiveFailed);
    EXPECT_GE(normals, 1);
    EXPECT_EQ(syncLink->PendingMode(), smNon);
    EXPECT_FALSE(syncLink->AwaitingAnswer());

    // Skipped for the phone that never answers, since no discard would ever be logged.
    if (GetParam().AnswerDelayMs > 0) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return pcLog.join(u'|').contains(QStringLiteral("破棄")); }, 5000))
            << pcLog.join(u'|').toStdString();
        // Leaves time for a wrongly accepted answer to write its file or show a message before the
        // checks look for them.
        QTest::qWait(200);
    }
    // Nothing late is taken: no file, no second message, and the link stays.
    EXPECT_FALSE(QFile::exists(saveFile));
    EXPECT_EQ(answers.asked.count(SyncLinkText::AnswerLate), 1);
    EXPECT_EQ(answers.asked.value(answers.asked.size() - 1), SyncLinkText::AnswerLate);
    EXPECT_EQ(link->ConnectState(), csConnectedProfile);
    EXPECT_TRUE(syncLink->ExchangesEnabled());
    // The phone's keep-alive starts again after an unanswered request too.
    EXPECT_EQ(phone->ActionsRun.value(0), QStringLiteral("ActRemoteTimerStop"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return phone->ActionsRun.contains(QStringLiteral("ActRemoteTimerStart")); }, 3000))
        << phone->ActionsRun.join(u',').toStdString();
}

// The late cases answer after 1200 ms against a limit of 400 ms, so the answer comes about 800 ms
// after the exchange has given up.
INSTANTIATE_TEST_SUITE_P(Cases, LinkUnanswered,
                         ::testing::Values(UnansweredCase{"neverAnswers", TLinkPhone::TAnswer::Nothing, 0},
                                           UnansweredCase{"streamAfterTheLimit", TLinkPhone::TAnswer::Stream, 1200},
                                           UnansweredCase{"textAfterTheLimit", TLinkPhone::TAnswer::ErrorText, 1200}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LinkExchange, ExchangesStayOffWhileThePhonesVersionIsUnfitOrMissing)
{
    // The order counts: version 3 is set before the connection is made, and the second pass
    // changes the link that is already up, so the phone connects once.
    for (int v : {3, -1}) {
        phone->SetSyncVersion(v);
        if (v == 3) {
            connectPhone();
        } else {
            phone->Profile().SetResourceValue(QStringLiteral("DataList"), QByteArray());
            // Clears the PC's own record of the version too; otherwise the value received in the
            // first pass would still be there.
            pcProfile->FindResource(SyncVersionResource)->HasValue = false;
        }
        syncLink->LoadDataList();
        EXPECT_FALSE(syncLink->ExchangesEnabled()) << v;
    }
    EXPECT_TRUE(answers.asked.contains(SyncLinkText::VersionMismatch));
}

TEST_F(LinkExchange, APhoneThatStallsDuringASendFailsWithinTheLimit)
{
    openFile = folder.file(QStringLiteral("big.ibzbk"));
    const QByteArray book = phoneBook(QStringLiteral("おやつ"));
    // 48 << 20 is 50,331,648 bytes, too much for the socket buffers to swallow, so the send really
    // depends on the phone reading. The real book stays in front, so the file still begins like a
    // backup.
    StreamFile::WriteWhole(openFile, book + QByteArray(48 << 20, 'p'));
    connectPhone();
    phone->SetStalled(true);
    QElapsedTimer t;
    t.start();
    syncLink->ActSendLoadFile();
    // The action returns only when the send has ended, so the elapsed time covers the whole
    // failure. The limit set in SetUp is 3000 ms; the rest is room for a slow machine.
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_TRUE(answers.asked.contains(SyncLinkText::SendFailed)) << answers.asked.join(u'|').toStdString();
    EXPECT_GE(normals, 1);
    EXPECT_EQ(busyLog.value(busyLog.size() - 1), false);
}

}  // namespace link_test
