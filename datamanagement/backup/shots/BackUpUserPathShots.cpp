// The path a user takes, on a real display (run under Xvfb by ctest): the
// account book is started on a registered book with three automatic
// generations and quit, four times over; the generations 1 to 3 are then
// there, 1 the newest, each a container that restores. Then the book is
// backed up from the dialog and that file is restored under a new name
// through the new-book wizard: the restored book is the open one. A failed
// automatic backup at the end shows the caption note and the label and
// keeps the generations. The
// pictures go to <build>/test-output for a reviewer.
#include "BackUp.h"
#include "BackUpFixture.h"
#include "BackupMod.h"
#include "ComMod.h"
#include "CommonState.h"
#include "FormBackUp.h"
#include "FormBase.h"
#include "FormInputNewDataName.h"
#include "MainForm.h"
#include "MainWindowBookFixture.h"
#include "NewBookFixture.h"
#include "NewBookServices.h"
#include "ShotsMain.h"
#include "WaitForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

using zk::test::Button;
using zk::test::WhenModal;

class UserPath : public MainWindowBookTest {
protected:
    // The program's start as its main() makes it: the data module, the main
    // window and the services it installs; the window opens the current book.
    void start()
    {
        dm = std::make_unique<TDatMod>();
        window.reset(MakeCommonForm<TMainForm>(*dm, TComMod::Instance()));
        window->SetArguments({});
        InstallNewBookServices(*dm, window.get());
        InstallBackUpServices(*dm);
        window->show();
        QElapsedTimer t;
        t.start();
        while (window->Starting() && !window->InRescueMode() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
        ASSERT_TRUE(dm->DataBaseConnected()) << prompt.asked.join(u'\n').toStdString();
        zk::test::Spin(300);
    }
    // The user's quit: the window's own close, which backs the book up.
    void quit(bool shootWait)
    {
        bool waitShown = false;
        if (shootWait)
            WhenModal<TFormWait>([&](TFormWait* w) {
                waitShown = true;
                // A picture once it has painted, if the work takes that long.
                zk::test::Spin(150);
                if (w->isVisible()) zk::test::ShootWindow(*w, QStringLiteral("backup-automatic-wait.png"));
            });
        window->close();
        EXPECT_TRUE(window->isHidden());
        if (shootWait) EXPECT_TRUE(zk::test::SpinUntil([&] { return waitShown; }, 2000)) << "no wait window";
        window.reset();
        dm.reset();
    }
    QString generation(int k) const
    {
        return QDir(GetAutoBackUpPlace()).filePath(AutoBackUpFileName(QStringLiteral("わが家"), k));
    }

};

TEST_F(UserPath, FourQuitsKeepThreeGenerationsAndABackUpRestoresUnderANewName)
{
    const QString place = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/ZumiAutoBackUp");
    EXPECT_EQ(GetAutoBackUpPlace(), place);
    QDir(place).removeRecursively();
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        start();
        if (HasFatalFailure()) return;
        quit(round == 1);
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(QFileInfo::exists(generation(k)), k <= std::min(round, 3)) << "generation " << k;
    }
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();

    // Each generation restores into a book; 1 is the newest.
    QString newer;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        zk::test::TempFolder into;
        QStringList files;
        const QString id = zk::test::ReadBookContainer(generation(k), into.path(), &files);
        ASSERT_FALSE(id.isEmpty()) << "not a sound backup";
        ASSERT_EQ(files.size(), 1);
        const QString dump = files.first();
        if (!newer.isEmpty()) EXPECT_LT(id, newer);
        newer = id;
        const QString restored = into.file(QStringLiteral("restored.fdb"));
        ASSERT_TRUE(GbakRestore(stLocal, {}, {}, dump, restored, {}, {})) << prompt.asked.join(u'\n').toStdString();
        EXPECT_EQ(zk::test::BookScalar(restored, "SELECT TITLE FROM MEMORANDUM").toString(), QStringLiteral("メモ"));
    }

    // A backup from the dialog ...
    start();
    if (HasFatalFailure()) return;
    const QString backUpFile = folder.file(QStringLiteral("手動バックアップ.zfk"));
    prompt.asked.clear();
    WhenModal<TFormBackUp>([&](TFormBackUp* form) {
        EXPECT_TRUE(form->Save());
        form->SetFileName(backUpFile);
        zk::test::Spin(300);
        EXPECT_TRUE(zk::test::ShootWindow(*form, QStringLiteral("backup-dialog-backup-xvfb.png")));
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ClrBtnExecute")), Qt::LeftButton);
        if (form->isVisible()) form->reject();
    });
    ShowBackUpDialog(*dm, window.get());
    ASSERT_TRUE(QFileInfo(backUpFile).isFile()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("終了しました。")});
    EXPECT_TRUE(dm->DataBaseConnected());

    // ... restored under a new name: "No" to replacing the book, then the wizard.
    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::No};
    QString restored;
    WhenModal<TFormBackUp>([&](TFormBackUp* form) {
        EXPECT_FALSE(form->Save());
        form->SetFileName(backUpFile);
        WhenModal<TFormInputNewDataName>([&](TFormInputNewDataName* w) {
            EXPECT_EQ(w->NewDatatype(), ndCopy);
            auto* name = w->findChild<QLineEdit*>(QStringLiteral("EdName"));
            name->selectAll();
            // Japanese text arrives from the input method as a commit.
            QInputMethodEvent typed;
            typed.setCommitString(QStringLiteral("復元した家"));
            QApplication::sendEvent(name, &typed);
            restored = w->findChild<QLineEdit*>(QStringLiteral("EdFile"))->text();
            zk::test::Spin(300);
            EXPECT_TRUE(zk::test::ShootWindow(*w, QStringLiteral("backup-restore-wizard-xvfb.png")));
            for (int i = 0; i < 10 && w->CurrentPage() != TFormInputNewDataName::PageConfirm; ++i)
                Button(w, "BtnNext")->click();
            Button(w, "BtnExecute")->click();
            if (w->isVisible()) w->reject();
        });
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ClrBtnExecute")), Qt::LeftButton);
        if (form->isVisible()) form->reject();
    });
    {
        TFormBackUp form(*dm, false, window.get());
        form.exec();
        EXPECT_TRUE(form.Succeeded());
    }
    EXPECT_EQ(prompt.asked, (QStringList{QStringLiteral("現在の わが家と置き換えていいですか？"),
                                         QStringLiteral("終了しました。")}));
    ASSERT_TRUE(dm->DataBaseConnected());
    EXPECT_EQ(dm->CurrentDataName(), QStringLiteral("復元した家"));
    EXPECT_EQ(AppBookList().ConnectString(QStringLiteral("復元した家")), zk::test::LocalBook(restored));
    EXPECT_EQ(AppBookList().ConnectString(QStringLiteral("わが家")), zk::test::LocalBook(book));
    EXPECT_EQ(QFileInfo(restored).absolutePath(), dataPlace);
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("復元した家"))) << window->windowTitle().toStdString();
    zk::test::Spin(500);
    EXPECT_TRUE(zk::test::ShootWindow(*window, QStringLiteral("backup-restored-book-open.png")));
    EXPECT_EQ(zk::test::BookScalar(book, "SELECT TITLE FROM MEMORANDUM").toString(), QStringLiteral("メモ"));
}

TEST_F(UserPath, AFailedAutomaticBackUpAtTheEndSaysSoAndKeepsTheGenerations)
{
    // Generation 3's name is taken by a folder, so the ring cannot turn.
    const QString place = GetAutoBackUpPlace();
    QDir(place).removeRecursively();
    QDir().mkpath(generation(3) + QStringLiteral("/in-the-way"));
    for (int k = 1; k <= 2; ++k) {
        QFile g(generation(k));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("g" + QByteArray::number(k));
    }
    start();
    if (HasFatalFailure()) return;
    QString caption;
    bool labelShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QLabel* label = window ? window->LbAutoBackError() : nullptr;
        if (labelShown || !label || !label->isVisible()) return;
        labelShown = true;
        caption = window->windowTitle();
        zk::test::Spin(100);
        EXPECT_TRUE(zk::test::ShootWindow(*window, QStringLiteral("backup-automatic-failed.png")));
    });
    watch.start(20);
    window->close();
    watch.stop();
    EXPECT_TRUE(labelShown);
    EXPECT_TRUE(caption.contains(QStringLiteral("自動バックアップ失敗"))) << caption.toStdString();
    EXPECT_FALSE(window->LbAutoBackError()->isVisible());
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    window.reset();
    dm.reset();
    for (int k = 1; k <= 2; ++k) {
        QFile g(generation(k));
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        EXPECT_EQ(g.readAll(), "g" + QByteArray::number(k));
    }
    EXPECT_EQ(QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("わが家_1.zfk"), QStringLiteral("わが家_2.zfk"), QStringLiteral("わが家_3.zfk")}));
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-backup-shots");
}
