// The sync program's window with its link half against a simulated phone on
// 127.0.0.1: the switch, the approval, the state shown and the actions that
// may run follow the link; a merge started from the window's button goes
// through the merge and back to the phone; a phone that drops while it
// sends its book leaves the PC book as it was and the window usable.
#include "FoSyncMain.h"
#include "LinkPhone.h"
#include "MergeFixture.h"
#include "SyncLinkWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QUdpSocket>

using namespace merge_test;
using namespace zk::tether;
using zk::MsgButton;

namespace linkwindow_test {

class Answers : public zk::IPrompt {
public:
    QList<std::pair<QString, MsgButton>> answers;
    QStringList asked;
    std::function<void(const QString&)> onAsk;
    MsgButton ask(const QString& text, zk::MsgType, const QList<MsgButton>& buttons, MsgButton) override
    {
        asked << text;
        if (onAsk)
            onAsk(text);
        for (const auto& [start, answer] : answers)
            if (text.startsWith(start))
                return answer;
        return buttons.contains(MsgButton::Yes) ? MsgButton::Yes : MsgButton::OK;
    }
};

// A UDP port free now, so the PC listens on the same port after each
// restart of its search and the phone finds it again.
quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return s.localPort();
}

class LinkWindow : public ::testing::Test, protected MergeFixture {
protected:
    void SetUp() override
    {
        setUpMerge();
        TTetherSettings s;
        s.BindAddress = QHostAddress(QHostAddress::LocalHost);
        s.AnnounceTarget = QHostAddress(QHostAddress::LocalHost);
        s.DiscoveryPort = freeUdpPort();
        s.AnnounceIntervalMs = 100;
        s.SendTimeLimitMs = 5000;
        s.PinFile = folder.file(QStringLiteral("pc-pins.ini"));
        window = std::make_unique<TFoSyncMain>();
        auto owned = std::make_unique<TSyncLinkWindow>(s, TTetherIdentity::Generate(QStringLiteral("pc")));
        half = owned.get();
        half->AdapterLister = [] { return QStringList{QStringLiteral("Network")}; };
        half->AskOtherName = [](QString&) { return false; };
        window->AttachLink(std::move(owned));
        half->Tether().WaitThenRun = [](std::function<void()> f) { QTimer::singleShot(0, f); };

        TTetherSettings ps = s;
        ps.PinFile = folder.file(QStringLiteral("phone-pins.ini"));
        // Both ends share this thread: the phone must not give up on its
        // answer while the PC works on it.
        ps.SendTimeLimitMs = 120000;
        phone = std::make_unique<TLinkPhone>(ps, TTetherIdentity::Generate(QStringLiteral("phone")));
        answers.answers = {{QStringLiteral("新しいスマホ"), MsgButton::Yes}};
    }
    void TearDown() override
    {
        window->close();
        phone.reset();
        window.reset();
        tearDownBook();
    }
    // A phone book made from the PC book and edited on the phone.
    QByteArray phoneBook(const QString& category)
    {
        const QString file = folder.file(QStringLiteral("made.ibzbk"));
        EXPECT_TRUE(window->SyncData().PcToNewSmFile(kBook, kBook, file, {}, FmxBackupText::ParentTerminal,
                                                     SyncVersionToOdsVersion(2)));
        const QString db = folder.file(QStringLiteral("onphone.ib"));
        QFile::remove(db);
        TPhoneSimulator p = TPhoneSimulator::Unpack(file, db);
        p.Adopt(kTerminal);
        p.SetClock(QDateTime(QDate(2025, 1, 10), QTime(12, 0)));
        p.AddCategory({category});
        p.AddReceipts(QDate(2025, 1, 10), 1, 2, 101, 100);
        p.Pack(file, QDateTime(QDate(2025, 1, 11), QTime(8, 0)));
        QFile::remove(db);
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void switchOnAndConnect()
    {
        window->ActEnabled->trigger();
        phone->Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return half->Connected(); }, 15000))
            << window->LogLines().join(u'|').toStdString();
        QTest::qWait(50);  // the queued redraws
    }
    int categories(const QString& name) const
    {
        return pc().value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE NAME = '%1'").arg(name)).toInt();
    }
    QList<QAction*> exchangeActions() const
    {
        return {window->ActNewPcToSm, window->ActMerge, window->ActReceiveDirectOpen, window->ActReceiveFileSave,
                window->ActSendLoadFile};
    }
    void shoot(const QString& name)
    {
        QDir().mkpath(zk::test::outputFolder() + QStringLiteral("/zumidatasync"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(zk::test::ShootWindow(*window, QStringLiteral("zumidatasync/") + name + QStringLiteral(".png")));
    }

    Answers answers;
    zk::PromptScope answerScope{answers};
    std::unique_ptr<TFoSyncMain> window;
    TSyncLinkWindow* half = nullptr;
    std::unique_ptr<TLinkPhone> phone;
};

TEST_F(LinkWindow, TheSwitchTheApprovalAndAMergeFromTheWindow)
{
    phone->SetBook(kBook, phoneBook(QStringLiteral("おやつ")));
    phone->SetCurrent(kBook);
    answers.asked.clear();
    window->show();

    // The link off: only the switch and the files.
    EXPECT_EQ(window->CmbAdapter()->count(), 1);
    EXPECT_TRUE(window->ActEnabled->isEnabled());
    EXPECT_EQ(window->ActEnabled->text(), SyncLinkWindowText::SwitchOn);
    for (QAction* a : exchangeActions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(window->ActMergeFile->isEnabled());
    EXPECT_TRUE(window->ActSettei->isEnabled());

    window->ActEnabled->trigger();
    EXPECT_TRUE(window->ActEnabled->isChecked());
    EXPECT_EQ(window->ActEnabled->text(), SyncLinkWindowText::SwitchOff);
    EXPECT_EQ(window->LbStatus()->text(), SyncLinkWindowText::Searching);
    EXPECT_TRUE(window->LogLines().contains(SyncLinkWindowText::Preparing));
    EXPECT_FALSE(window->CmbAdapter()->isEnabled());
    // While the link is on, the files and the settings wait.
    EXPECT_FALSE(window->ActMergeFile->isEnabled());
    EXPECT_FALSE(window->ActSaveSmData->isEnabled());
    EXPECT_FALSE(window->ActSettei->isEnabled());
    for (QAction* a : exchangeActions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    shoot(QStringLiteral("link-01-searching"));

    phone->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return half->Connected(); }, 15000))
        << window->LogLines().join(u'|').toStdString();
    QTest::qWait(50);
    // The phone was approved once, by the question with its code.
    ASSERT_EQ(answers.asked.filter(QStringLiteral("新しいスマホ")).size(), 1);
    EXPECT_TRUE(answers.asked.filter(QStringLiteral("新しいスマホ")).first().contains(phone->LastPairCode));
    EXPECT_EQ(window->LbStatus()->text(), QStringLiteral("操作中のスマホ：\n テスト端末"));
    EXPECT_EQ(window->LbDataName()->text(), kBook);
    EXPECT_TRUE(window->LbDataName()->isVisible());
    EXPECT_EQ(window->ActConnect->text(), SyncLinkWindowText::Disconnect);
    EXPECT_TRUE(window->ActConnect->isChecked());
    EXPECT_EQ(window->StatusPanelText(1), QStringLiteral("Network"));
    EXPECT_EQ(window->LsbTarget()->count(), 1);
    for (QAction* a : exchangeActions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(window->ActSendDirectData->isEnabled());
    shoot(QStringLiteral("link-02-connected"));

    // No to the question: nothing is asked of the phone.
    answers.answers.append({SyncLinkText::MergeAsk, MsgButton::No});
    window->ActMerge->trigger();
    QTest::qWait(100);
    EXPECT_FALSE(phone->ActionsRun.contains(QStringLiteral("ActRemoteSend")));
    EXPECT_TRUE(window->ActMerge->isEnabled());
    answers.answers.removeLast();

    // A merge from the page's button: while it runs nothing else may start.
    QStringList enabledDuring;
    answers.onAsk = [&](const QString& text) {
        if (text.startsWith(QStringLiteral("家計簿名："))) {
            for (QAction* a : exchangeActions() + QList<QAction*>{window->ActEnabled, window->ActSettei})
                if (a->isEnabled())
                    enabledDuring << a->text();
        }
    };
    window->ActMerge->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.asked.contains(SyncLinkText::FinishedInfo); }, 20000))
        << answers.asked.join(u'|').toStdString() << "\n" << window->LogLines().join(u'|').toStdString();
    EXPECT_TRUE(enabledDuring.isEmpty()) << enabledDuring.join(u'|').toStdString();
    EXPECT_EQ(categories(QStringLiteral("おやつ")), 1);
    ASSERT_EQ(phone->Received.size(), 1);
    EXPECT_EQ(phone->Received[0].Description, QStringLiteral("5"));
    EXPECT_EQ(phone->Book(kBook), phone->Received[0].Data);
    EXPECT_EQ(window->StatusPanelText(0), SyncLinkText::Finished);
    EXPECT_TRUE(window->LogLines().contains(SyncLinkText::Received));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ActMerge->isEnabled(); }, 3000));
    EXPECT_FALSE(window->ActionInputs().busy);
    shoot(QStringLiteral("link-03-merged"));

    // The connect button: apart, then together again.
    window->ActConnect->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !half->Connected(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(window->ActConnect->text(), SyncLinkWindowText::Connect);
    EXPECT_FALSE(window->ActConnect->isChecked());
    EXPECT_EQ(window->LbStatus()->text(), SyncLinkWindowText::Waiting);
    EXPECT_FALSE(window->LbDataName()->isVisible());
    for (QAction* a : exchangeActions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    window->LsbTarget()->setCurrentRow(0);
    window->ActConnect->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return half->Connected() && window->ActMerge->isEnabled(); }, 10000));

    // Switched off: the files and the settings are back.
    window->ActEnabled->trigger();
    EXPECT_FALSE(window->ActEnabled->isChecked());
    EXPECT_TRUE(half->LinkIdle());
    EXPECT_FALSE(window->LbStatus()->isVisible());
    EXPECT_TRUE(window->LogLines().contains(SyncLinkWindowText::Ended));
    QTest::qWait(50);
    for (QAction* a : exchangeActions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(window->ActMergeFile->isEnabled());
    EXPECT_TRUE(window->ActSettei->isEnabled());
    EXPECT_TRUE(window->CmbAdapter()->isEnabled());
}

TEST_F(LinkWindow, APhoneDroppingWhileItSendsItsBookChangesNothingAndTheWindowGoesOn)
{
    phone->SetBook(kBook, phoneBook(QStringLiteral("おやつ")));
    phone->SetCurrent(kBook);
    const QStringList before = bookState(pc());
    switchOnAndConnect();
    window->show();

    phone->NextAnswer = TLinkPhone::TAnswer::DropMidStream;
    answers.asked.clear();
    window->ActMerge->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.asked.contains(SyncLinkText::LinkLost); }, 15000))
        << answers.asked.join(u'|').toStdString() << "\n" << window->LogLines().join(u'|').toStdString();
    EXPECT_EQ(bookState(pc()), before);
    EXPECT_EQ(window->StatusPanelText(0), SyncLinkText::ReceiveFailed);
    EXPECT_EQ(half->Exchanges().PendingMode(), smNon);
    EXPECT_FALSE(answers.asked.contains(SyncLinkText::FinishedInfo));
    shoot(QStringLiteral("link-04-dropped"));

    // The link finds the approved phone again without a question, and the
    // same merge now runs through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return half->Connected() && window->ActMerge->isEnabled(); }, 20000))
        << window->LogLines().join(u'|').toStdString();
    EXPECT_FALSE(window->ActionInputs().busy);
    EXPECT_TRUE(answers.asked.filter(QStringLiteral("新しいスマホ")).isEmpty());
    phone->NextAnswer = TLinkPhone::TAnswer::Stream;
    window->ActMerge->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.asked.contains(SyncLinkText::FinishedInfo); }, 20000))
        << answers.asked.join(u'|').toStdString();
    EXPECT_EQ(categories(QStringLiteral("おやつ")), 1);
    // The error shown once only.
    EXPECT_EQ(answers.asked.count(SyncLinkText::LinkLost), 1);
}

}  // namespace linkwindow_test
