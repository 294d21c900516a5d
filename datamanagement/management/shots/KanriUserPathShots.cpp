// The path a user takes on a real display (run under Xvfb by ctest): the
// account book starts on a registered book, the user opens "管理", backs
// the book up, locks the past, logs out (a new automatic generation
// appears), logs in, creates a new book and opens the first one again from
// the chooser. The pictures go to <build>/test-output for a reviewer.
#include "BackUpFile.h"
#include "BackUpFixture.h"
#include "BookSelectServices.h"
#include "ComMod.h"
#include "CommonState.h"
#include "FormBackUp.h"
#include "FormInputNewDataName.h"
#include "FormLockDate.h"
#include "FormNewData.h"
#include "FormSelectData.h"
#include "FrameDataKanri.h"
#include "MainForm.h"
#include "MainWindowBookFixture.h"
#include "NewBookFixture.h"
#include "NewBookServices.h"
#include "ShotsMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace {

using zk::test::Button;
using zk::test::WhenModal;

// Runs one long session against the real main window, where each stage starts from the book, lock
// and files that the stage before it left. The fixture supplies the registered book and removes
// old automatic backups, and the test then builds the data module, the window and the services in
// that order. A handler for each modal dialog is registered before the action that opens it,
// because that action does not return until the dialog closes. Results are checked in the data
// module, in the shared state, in the book's own rows and on disk. The frame pointer is looked up
// again after each change of book or login.
class KanriUserPath : public MainWindowBookTest {
protected:
    // An ASSERT that fails in the base SetUp only leaves that function, so the failure has to be
    // tested here before going on. The backup folder is emptied so that generation 1 found after
    // the logout can only come from this run.
    void SetUp() override
    {
        MainWindowBookTest::SetUp();
        if (HasFatalFailure()) return;
        QDir(GetAutoBackUpPlace()).removeRecursively();
    }
};

TEST_F(KanriUserPath, BackUpLockLogOutLogInNewBookAndBack)
{
    // The start as main() makes it.
    dm = std::make_unique<TDatMod>();
    // The window and all the services take a reference to the data module, so it must exist first.
    // The services are in place before show(), as the start runs while events are processed below.
    window.reset(MakeCommonForm<TMainForm>(*dm, TComMod::Instance()));
    window->SetArguments({});
    InstallNewBookServices(*dm, window.get());
    InstallBookSelectServices(*dm, window.get());
    InstallBackUpServices(*dm);
    InstallKanriServices(*dm, window->Services());
    window->resize(1100, 760);
    window->show();
    QElapsedTimer t;
    t.start();
    // Leaves on a finished start, on rescue mode or after 60 seconds. The time limit turns a start
    // that hangs into a failed assertion instead of a test that never ends.
    while (window->Starting() && !window->InRescueMode() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
    ASSERT_TRUE(dm->DataBaseConnected());

    // "管理"
    ASSERT_TRUE(window->RequestTab(12));
    // Tab 12 holds the management screen. The cast gives null if another kind of frame sits there,
    // which the next assertion reports.
    auto* kanri = dynamic_cast<TFrameDataKanri*>(window->FindFrame(12));
    ASSERT_NE(kanri, nullptr);
    ASSERT_TRUE(zk::test::SpinUntil([&] { return kanri->PnlTop()->isVisible(); }, 5000));
    zk::test::Spin(300);
    EXPECT_TRUE(zk::test::ShootWindow(*window, QStringLiteral("kanri-xvfb-screen.png")));

    // Back up.
    const QString backUpFile = folder.file(QStringLiteral("手動.zfk"));
    // The handler runs while the click further down is still waiting in the dialog. The closing
    // reject() ends a dialog that stayed open after its button, so that the test goes on to the
    // checks and fails there.
    WhenModal<TFormBackUp>([&](TFormBackUp* form) {
        form->SetFileName(backUpFile);
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ClrBtnExecute")), Qt::LeftButton);
        if (form->isVisible()) form->reject();
    });
    QTest::mouseClick(kanri->Button(QStringLiteral("FrBtnBackUp")), Qt::LeftButton);
    EXPECT_TRUE(QFileInfo(backUpFile).isFile()) << prompt.asked.join(u'\n').toStdString();

    // Lock the past up to 2024-01-31.
    WhenModal<TFormLockDate>([&](TFormLockDate* form) {
        form->CBLockDate()->setChecked(true);
        form->DTPLockDate()->setDate(QDate(2024, 1, 31));
        zk::test::Spin(200);
        EXPECT_TRUE(zk::test::ShootWindow(*form, QStringLiteral("kanri-xvfb-lockdate.png")));
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
        if (form->isVisible()) form->reject();
    });
    kanri->UpdateEnabling();
    EXPECT_TRUE(kanri->ControlEnabled(QStringLiteral("FrBtnLockDate")));
    // The pointer taken before the backup is about to be clicked through again, so the window must
    // still hold the same frame.
    EXPECT_EQ(window->FindFrame(12), kanri);
    QTest::mouseClick(kanri->Button(QStringLiteral("FrBtnLockDate")), Qt::LeftButton);
    // The lock has to arrive in two places: the shared state in memory and the FIXED mark of a
    // journal line in the book itself.
    EXPECT_EQ(CommonState().MainLockDate(), QDate(2024, 1, 31));
    EXPECT_TRUE(zk::test::BookScalar(book, "SELECT FIXED FROM SIWAKE WHERE DATANO = 30").toBool());

    // Log out: the automatic backup's first generation appears.
    const QString generation = QDir(GetAutoBackUpPlace()).filePath(AutoBackUpFileName(QStringLiteral("わが家"), 1));
    // The file must be absent just before the click, otherwise its presence afterwards would not
    // prove that the logout wrote it.
    EXPECT_FALSE(QFileInfo::exists(generation));
    QTest::mouseClick(kanri->Button(QStringLiteral("FrBtnLogOut")), Qt::LeftButton);
    EXPECT_FALSE(dm->DataBaseConnected());
    EXPECT_TRUE(QFileInfo(generation).isFile());
    kanri = dynamic_cast<TFrameDataKanri*>(window->FindFrame(12));
    // The logout may have taken the frame away. A refused tab request still passes when the frame
    // is there after all, because only the frame is needed.
    if (!kanri) {
        ASSERT_TRUE(window->RequestTab(12) || window->FindFrame(12));
        kanri = dynamic_cast<TFrameDataKanri*>(window->FindFrame(12));
    }
    ASSERT_NE(kanri, nullptr);
    kanri->UpdateEnabling();
    EXPECT_TRUE(kanri->ControlEnabled(QStringLiteral("FrBtnLogIn")));
    EXPECT_FALSE(kanri->ControlEnabled(QStringLiteral("FrBtnLockDate")));
    zk::test::Spin(200);
    EXPECT_TRUE(zk::test::ShootWindow(*window, QStringLiteral("kanri-xvfb-logged-out.png")));

    // Log in.
    QTest::mouseClick(kanri->Button(QStringLiteral("FrBtnLogIn")), Qt::LeftButton);
    ASSERT_TRUE(dm->DataBaseConnected()) << prompt.asked.join(u'\n').toStdString();
    // The login has to bring back the lock date stored before the logout.
    EXPECT_EQ(CommonState().MainLockDate(), QDate(2024, 1, 31));
    kanri = dynamic_cast<TFrameDataKanri*>(window->FindFrame(12));
    if (!kanri) {
        window->RequestTab(12);
        kanri = dynamic_cast<TFrameDataKanri*>(window->FindFrame(12));
    }
    ASSERT_NE(kanri, nullptr);

    // A new book.
    WhenModal<TFormNewData>([&](TFormNewData* form) {
        // The name wizard opens from inside the BtnNew click, so its handler is registered within
        // the outer one, before that click. The loop is capped at ten pages so that a page
        // refusing to advance cannot hold it forever.
        WhenModal<TFormInputNewDataName>([](TFormInputNewDataName* w) {
            for (int i = 0; i < 10 && w->CurrentPage() != TFormInputNewDataName::PageConfirm; ++i)
                Button(w, "BtnNext")->click();
            Button(w, "BtnExecute")->click();
            if (w->isVisible()) w->reject();
        });
        QTest::mouseClick(Button(form, "BtnNew"), Qt::LeftButton);
        if (form->isVisible()) form->reject();
    });
    kanri->Execute(QStringLiteral("FrBtnCreateNew"));
    ASSERT_TRUE(dm->DataBaseConnected()) << prompt.asked.join(u'\n').toStdString();
    const QString newName = dm->CurrentDataName();
    EXPECT_NE(newName, QStringLiteral("わが家"));
    // The first book plus the new one: creating a book adds to the list and replaces nothing.
    EXPECT_EQ(AppBookList().Count(), 2);

    // The first book again, from the chooser.
    kanri = dynamic_cast<TFrameDataKanri*>(window->FindFrame(12));
    if (!kanri) {
        window->RequestTab(12);
        kanri = dynamic_cast<TFrameDataKanri*>(window->FindFrame(12));
    }
    ASSERT_NE(kanri, nullptr);
    WhenModal<TFormSelectData>([&](TFormSelectData* form) {
        const auto items = form->LBXData()->findItems(QStringLiteral("わが家"), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        form->LBXData()->setCurrentItem(items.first());
        zk::test::Spin(200);
        EXPECT_TRUE(zk::test::ShootWindow(*form, QStringLiteral("kanri-xvfb-chooser.png")));
        QTest::mouseClick(form->BtnOpen(), Qt::LeftButton);
        if (form->isVisible()) form->reject();
    });
    kanri->Execute(QStringLiteral("FrBtnOtherOpen"));
    ASSERT_TRUE(dm->DataBaseConnected()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(dm->CurrentDataName(), QStringLiteral("わが家"));
    // The lock belongs to the book, so reopening the first one must show 2024-01-31 again,
    // whatever the new book had.
    EXPECT_EQ(CommonState().MainLockDate(), QDate(2024, 1, 31));
    zk::test::Spin(300);
    EXPECT_TRUE(zk::test::ShootWindow(*window, QStringLiteral("kanri-xvfb-first-book-again.png")));
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-kanri-shots");
}
