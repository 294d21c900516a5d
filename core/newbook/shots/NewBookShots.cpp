// The first start on a real display (run under Xvfb by ctest): with an
// empty settings folder the account book shows the new-book wizard; "実行"
// makes "新規家計簿1" as "新規家計簿_1.fdb" in the data folder, registers
// and opens it, and the main window shows the book. The pictures go to
// <build>/test-output for a reviewer.
#include "AppRegistry.h"
#include "BookList.h"
#include "ComMod.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "DatMod.h"
#include "FormBase.h"
#include "FormInputNewDataName.h"
#include "MainForm.h"
#include "NewBookFixture.h"
#include "NewBookServices.h"
#include "Prompt.h"
#include "Resources.h"
#include "ShotsMain.h"
#include "StartFormats.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <gtest/gtest.h>


namespace {

TEST(FirstStart, TheWizardMakesTheFirstBookAndTheMainWindowOpensIt)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    // An empty book list is what makes this a first start, so the test stops here if a book is
    // left over.
    ASSERT_EQ(AppBookList().Count(), 0);

    TDatMod dm;
    std::unique_ptr<TMainForm> window(MakeCommonForm<TMainForm>(dm, TComMod::Instance()));
    window->SetArguments({});
    // The wizard callback has to be installed before the window is shown, because the start-up
    // that needs it runs in the event loop further down.
    InstallNewBookServices(dm, window.get());

    bool wizardShown = false;
    // Armed before the wizard exists: WhenModal polls with a timer, and its step runs inside the
    // wizard's own event loop.
    zk::test::WhenModal<TFormInputNewDataName>([&](TFormInputNewDataName* w) {
        wizardShown = w->NewDatatype() == ndStart;
        zk::test::Spin(600);
        EXPECT_TRUE(zk::test::ShootWindow(*w, QStringLiteral("newbook-first-start-wizard.png")));
        w->findChild<QRadioButton*>(QStringLiteral("RbNew"))->click();
        zk::test::Button(w, "BtnNext")->click();
        zk::test::Spin(300);
        EXPECT_TRUE(zk::test::ShootWindow(*w, QStringLiteral("newbook-first-start-wizard-name.png")));
        // Works from the name page too: it clicks RbNew again, then presses Next only until the
        // confirmation page is reached.
        zk::test::RunStartWizard(w);
    });
    window->show();
    QElapsedTimer t;
    t.start();
    // Ends when start-up is over, in rescue mode, or after 60 seconds. The time is looked at only
    // between rounds of events, so an open modal window holds the loop.
    while (window->Starting() && !window->InRescueMode() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(wizardShown);
    ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
    ASSERT_TRUE(dm.DataBaseConnected()) << prompt.asked.join(u'\n').toStdString();

    // The test writes no DataPlace setting, so the book is expected in the default folder under
    // the user's documents.
    const QString file = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                         QStringLiteral("/ZumikaDB/新規家計簿_1.fdb"));
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("新規家計簿1"));
    EXPECT_EQ(AppBookList().Names(), QStringList{QStringLiteral("新規家計簿1")});
    EXPECT_EQ(AppBookList().ConnectString(QStringLiteral("新規家計簿1")),
              MakeConnectionString(false, {}, {}, {}, {}, file, false));
    EXPECT_TRUE(prompt.asked.contains(QStringLiteral("新規家計簿1　を作成しました。")));
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("新規家計簿1"))) << window->windowTitle().toStdString();

    zk::test::Spin(700);
    EXPECT_TRUE(zk::test::ShootWindow(*window, QStringLiteral("newbook-first-start-mainwindow.png")));
    // This flag is state shared by the program, so it is set back once the window is gone.
    CommonState().SetFouceClose(true);
    window->close();
    window.reset();
    CommonState().SetFouceClose(false);
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-newbook-shots");
}
