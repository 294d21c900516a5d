// The sync program walked as a user would, with a picture of each step
// under test-output/zumidatasync: a phone book file made from the PC book
// (one picture while the progress bar shows), adopted and edited by the
// phone simulator, merged back with its counts in the status bar and
// rewritten, refused a second time; the five pages, the settings dialog,
// then the hidden page's direct edit in the real account book, whose edit
// is saved back into the file once the account book has ended; and the same
// merge over the link with a simulated phone, its approval in the real
// question box.
#include "Connection.h"
#include "FoSettei.h"
#include "FoSyncMain.h"
#include "FoWaitZumi.h"
#include "GuiPrompt.h"
#include "LinkPhone.h"
#include "SingleInstance.h"
#include "SyncLinkWindow.h"
#include "SyncExchangeFixture.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QUdpSocket>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <csignal>

using namespace syncfile_test;

namespace syncwalk_test {
class SyncWalk : public SyncFileExchange {
protected:
    void shoot(QWidget& w, const QString& name)
    {
        QCoreApplication::processEvents();
        QDir().mkpath(zk::test::outputFolder() + QStringLiteral("/zumidatasync"));
        EXPECT_TRUE(zk::test::ShootWindow(w, QStringLiteral("zumidatasync/") + name + QStringLiteral(".png"))) << name.toStdString();
    }
};
}  // namespace syncwalk_test

using syncwalk_test::SyncWalk;

TEST_F(SyncWalk, MakeMergeAndRefuseWithPictures)
{
    QDir().mkpath(zk::test::outputFolder() + QStringLiteral("/zumidatasync"));
    TFoSyncMain w;
    QString saveTo = folder.file(QStringLiteral("わが家.ibzbk")), openFrom;
    w.SetSaveFileDialog([&](const QString&) { return saveTo; });
    w.SetOpenFileDialog([&](const QString&) { return openFrom; });
    w.show();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return w.isVisible(); }));
    shoot(w, QStringLiteral("01-start"));

    bool shotProgress = false;
    QObject::connect(w.ProgressBar(), &QProgressBar::valueChanged, [&](int v) {
        if (!shotProgress && v > 0 && w.ProgressBar()->isVisible()) {
            shotProgress = true;
            shoot(w, QStringLiteral("02-making-progress"));
        }
    });
    w.ActSaveSmData->trigger();
    EXPECT_TRUE(shotProgress);
    EXPECT_EQ(headerOf(saveTo).TerminalId, FmxBackupText::ParentTerminal);
    shoot(w, QStringLiteral("03-made"));

    phoneEdits(saveTo, QStringLiteral("おやつ"));
    openFrom = saveTo;
    answers.onAsk = [&](const QString& text) {
        if (text == SyncDataText::SaveMerged) shoot(w, QStringLiteral("04-merged-counts"));
        if (text == SyncDataText::FromPc) shoot(w, QStringLiteral("06-refused"));
    };
    w.ActMergeFile->trigger();
    EXPECT_EQ(categories(QStringLiteral("おやつ")), 1);
    EXPECT_TRUE(answers.asked.contains(SyncDataText::SaveMerged));
    EXPECT_EQ(headerOf(saveTo).TerminalId, FmxBackupText::ParentTerminal);
    shoot(w, QStringLiteral("05-rewritten"));
    answers.asked.clear();
    w.ActMergeFile->trigger();
    EXPECT_EQ(answers.asked.last(), SyncDataText::FromPc);

    w.PgcMain()->setTabVisible(w.FileDirectPage(), true);
    for (int i = 0; i < w.PgcMain()->count(); ++i) {
        w.PgcMain()->setCurrentIndex(i);
        shoot(w, QStringLiteral("page-%1").arg(i + 1));
    }
    {
        TFoSettei settei(&w);
        settei.show();
        ASSERT_TRUE(zk::test::SpinUntil([&] { return settei.isVisible(); }));
        shoot(settei, QStringLiteral("settei"));
    }

}

// The direct edit in the real account book. Once the account book holds the
// temporary database, the test edits it beside it and asks it to end as the
// desktop would (SIGTERM to the process the wait window started): it ends by
// itself, lets go of the book, its guard and its socket, and only then is
// the edit saved back. It runs in a runtime folder of its own, so no other
// copy of the account book (another test's, a leftover) is taken for it.
TEST_F(SyncWalk, AnEditInTheRealAccountBookIsSavedBack)
{
    const QString runtime = folder.file(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray sharedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    struct RestoreRuntime {
        QByteArray value;
        ~RestoreRuntime() { qputenv("XDG_RUNTIME_DIR", value); }
    } restoreRuntime{sharedRuntime};

    TFoSyncMain w;
    const QString saveTo = makeFile(w.SyncData());
    const QString openFrom = saveTo;
    w.SetOpenFileDialog([&](const QString&) { return openFrom; });
    w.show();
    w.PgcMain()->setTabVisible(w.FileDirectPage(), true);
    w.PgcMain()->setCurrentIndex(w.FileDirectPage());
    phoneEdits(saveTo, QStringLiteral("前"));
    w.SetProgramFolder(QFileInfo(QStringLiteral(ZK_APP_EXE)).absolutePath());
    answers.asked.clear();
    answers.onAsk = {};
    // Generous: the machine may be loaded. Start-up up to the open book, and
    // the end after the signal, each get their own limit.
    constexpr qint64 kOpenLimitMs = 180000, kEndLimitMs = 60000;
    bool edited = false, shotWait = false, forced = false;
    qint64 signalledAt = -1;
    QTimer poll;
    QElapsedTimer since;
    since.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (forced) return;
        TFoWaitZumi* wait = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<TFoWaitZumi*>(top); found && found->isVisible()) wait = found;
        if (!wait) return;
        const qint64 limit = edited ? signalledAt + kEndLimitMs : kOpenLimitMs;
        if (since.elapsed() > limit) {
            // Ends the wait by force; the test fails below.
            forced = true;
            wait->ActKillZumika()->trigger();
            return;
        }
        if (edited || wait->ProcessId() <= 0) return;
        if (!shotWait) {
            shotWait = true;
            shoot(*wait, QStringLiteral("07-wait-window"));
            return;
        }
        const QStringList dbs = tempDBs();
        if (dbs.isEmpty()) return;
        const QString db = QDir(workFolder()).filePath(dbs.first());
        {
            zk::db::ConnectionParams p;
            p.database = db;
            zk::db::Connection c(p);
            c.open();
            if (c.otherAttachmentCount() == 0) return;
        }
        TPhoneSimulator(db).AddCategory({QStringLiteral("ずみか君で追加")});
        edited = true;
        signalledAt = since.elapsed();
        ::kill(pid_t(wait->ProcessId()), SIGTERM);
    });
    poll.start(200);
    w.ActFileDirect->trigger();
    poll.stop();
    ASSERT_TRUE(edited) << "the account book did not open the book within " << kOpenLimitMs / 1000 << " s";
    ASSERT_FALSE(forced) << "the account book did not end within " << kEndLimitMs / 1000 << " s of the signal";
    EXPECT_TRUE(shotWait);
    EXPECT_FALSE(QFile::exists(SingleInstanceLockPath()));
    EXPECT_FALSE(QFile::exists(SingleInstanceSocketPath()));
    EXPECT_TRUE(answers.asked.contains(SyncDataText::SaveEdited)) << answers.asked.join(u',').toStdString();
    EXPECT_EQ(answers.asked.value(answers.asked.size() - 1), SyncDataText::SavedInfo);
    EXPECT_EQ(headerOf(saveTo).TerminalId, FmxBackupText::PcDummyTerminal);
    const QString check = folder.file(QStringLiteral("check.ib"));
    TPhoneSimulator back = TPhoneSimulator::Unpack(saveTo, check);
    EXPECT_EQ(back.Value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE NAME = :N"),
                         {{QStringLiteral("N"), QStringLiteral("ずみか君で追加")}})
                  .toInt(),
              1);
    EXPECT_TRUE(tempDBs().isEmpty());
    shoot(w, QStringLiteral("08-saved-back"));
}

// The link: switched on, the phone's approval asked in the real question box
// (its picture taken, then Yes), the phone connected, the merge from the
// page's button, and the merged book found on the phone.
TEST_F(SyncWalk, MergeOverTheLinkWithPictures)
{
    using namespace zk::tether;
    TTetherSettings s;
    s.BindAddress = QHostAddress(QHostAddress::LocalHost);
    s.AnnounceTarget = QHostAddress(QHostAddress::LocalHost);
    {
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        s.DiscoveryPort = probe.localPort();
    }
    s.AnnounceIntervalMs = 200;
    s.PinFile = folder.file(QStringLiteral("pc-pins.ini"));
    TTetherSettings ps = s;
    ps.PinFile = folder.file(QStringLiteral("phone-pins.ini"));

    TFoSyncMain w;
    auto owned = std::make_unique<TSyncLinkWindow>(s, TTetherIdentity::Generate(QStringLiteral("pc")));
    TSyncLinkWindow& half = *owned;
    half.AdapterLister = [] { return QStringList{SyncLinkWindowText::Network}; };
    w.AttachLink(std::move(owned));
    half.Tether().WaitThenRun = [](std::function<void()> f) { QTimer::singleShot(0, f); };
    const QString made = makeFile(w.SyncData());
    phoneEdits(made, QStringLiteral("おやつ"));
    TLinkPhone phone(ps, TTetherIdentity::Generate(QStringLiteral("phone")));
    phone.SetBook(kBook, fileBytes(made));
    phone.SetCurrent(kBook);

    // The approval goes to the real box; everything else to the answers.
    struct ApprovalInABox : zk::IPrompt {
        AnswerByText& others;
        std::function<void(QWidget&)> shootBox;
        bool shown = false;
        explicit ApprovalInABox(AnswerByText& o) : others(o) {}
        MsgButton ask(const QString& text, zk::MsgType type, const QList<MsgButton>& buttons, MsgButton def) override
        {
            if (!text.startsWith(QStringLiteral("新しいスマホ"))) return others.ask(text, type, buttons, def);
            QTimer::singleShot(500, [this] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                shown = true;
                shootBox(*box);
                for (QAbstractButton* b : box->buttons())
                    if (box->standardButton(b) == QMessageBox::Yes) b->click();
            });
            TGuiPrompt gui;
            return gui.ask(text, type, buttons, def);
        }
    } prompt(answers);
    prompt.shootBox = [this](QWidget& box) { shoot(box, QStringLiteral("link-approval")); };
    zk::setPrompt(&prompt);
    struct BackToAnswers {
        AnswerByText& a;
        ~BackToAnswers() { zk::setPrompt(&a); }
    } back{answers};

    w.show();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return w.isVisible(); }));
    w.PgcMain()->setCurrentIndex(1);
    w.ActEnabled->trigger();
    shoot(w, QStringLiteral("link-searching"));
    phone.Start();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return half.Connected(); }, 30000)) << w.LogLines().join(u'|').toStdString();
    EXPECT_TRUE(prompt.shown);
    zk::test::SpinUntil([&] { return w.ActMerge->isEnabled(); }, 2000);
    shoot(w, QStringLiteral("link-connected"));
    answers.asked.clear();
    w.ActMerge->trigger();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return answers.asked.contains(SyncLinkText::FinishedInfo); }, 30000))
        << answers.asked.join(u'|').toStdString();
    EXPECT_EQ(categories(QStringLiteral("おやつ")), 1);
    ASSERT_EQ(phone.Received.size(), 1);
    EXPECT_EQ(phone.Book(kBook), phone.Received[0].Data);
    zk::test::SpinUntil([&] { return w.ActMerge->isEnabled(); }, 2000);
    shoot(w, QStringLiteral("link-merged"));
    w.close();
}
