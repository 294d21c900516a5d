// Pictures of the main window on a real display (run under Xvfb by ctest):
// the tabs of a new book without and with account management, and the
// status-bar totals of a small book whose net is negative. The pictures go
// to <build>/test-output for a reviewer; the checks make the run fail when
// the window does not show what the pictures are meant to show.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "ComMod.h"
#include "CommonState.h"
#include "DatMod.h"
#include "FormBase.h"
#include "MainForm.h"
#include "PageControl.h"
#include "Prompt.h"
#include "Resources.h"
#include "ShotsMain.h"
#include "StartFormats.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {

class Shots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
    }
    void TearDown() override
    {
        if (window) {
            CommonState().SetFouceClose(true);
            window->close();
        }
        window.reset();
        dm.reset();
        CommonState().SetFouceClose(false);
    }
    // A new book registered as the only one, opened in a new main window.
    void open(const QString& name, bool kouza, bool totals)
    {
        const QString file = dir.filePath(name + QStringLiteral(".fdb"));
        const QString cs = zk::test::NewBook(file);
        ASSERT_FALSE(cs.isEmpty());
        zk::test::SetKouzaUse(file, kouza);
        if (totals) zk::test::AddTotalsFixture(file);
        AppBookList().Write(name, cs);
        dm = std::make_unique<TDatMod>();
        window.reset(MakeCommonForm<TMainForm>(*dm, TComMod::Instance()));
        window->SetArguments({});
        window->show();
        QElapsedTimer t;
        t.start();
        while ((window->Starting() && !window->InRescueMode()) && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
        zk::test::Spin(700);
    }
    QImage shoot(const QString& fileName)
    {
        const QPixmap pm = window->screen()->grabWindow(window->winId());
        const QString path = zk::test::outputFolder() + u'/' + fileName;
        EXPECT_TRUE(pm.save(path)) << path.toStdString();
        return pm.toImage();
    }
    QStringList tabTitles() const
    {
        QStringList titles;
        for (int i = 0; i < window->PageControl()->count(); ++i) titles << window->PageControl()->tabText(i);
        return titles;
    }

    QTemporaryDir dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    std::unique_ptr<TDatMod> dm;
    std::unique_ptr<TMainForm> window;
};

TEST_F(Shots, TabsWithoutAccountManagement)
{
    open(QStringLiteral("新規家計簿"), false, false);
    EXPECT_EQ(tabTitles(), (QStringList{"一覧", "収入", "支出", "予算", "通帳", "集計表", "日記", "抽出", "グラフ", "予約", "管理"}));
    shoot(QStringLiteral("mainwindow-tabs-kouza-off.png"));
}

TEST_F(Shots, TabsWithAccountManagement)
{
    open(QStringLiteral("新規家計簿"), true, false);
    EXPECT_EQ(tabTitles(), (QStringList{"一覧", "収入", "支出", "振替", "クレジット調整", "予算", "通帳", "集計表", "日記",
                                        "抽出", "グラフ", "予約", "管理"}));
    shoot(QStringLiteral("mainwindow-tabs-kouza-on.png"));
}

TEST_F(Shots, StatusTotalsWithANegativeNetInRed)
{
    open(QStringLiteral("わが家"), true, true);
    EXPECT_EQ(window->StatusPanelText(2), QStringLiteral("資産計　492,000"));
    EXPECT_EQ(window->StatusPanelText(3), QStringLiteral("負債計　1,037,000"));
    EXPECT_EQ(window->StatusPanelText(4), QStringLiteral("差引計　-545,000"));
    const QImage image = shoot(QStringLiteral("mainwindow-status-totals.png"));

    // The net panel's text is drawn in red on the screen.
    auto* net = window->statusBar()->findChild<QLabel*>(QStringLiteral("StatusPanel4"));
    ASSERT_NE(net, nullptr);
    const QRect r(net->mapTo(window.get(), QPoint(0, 0)) * window->devicePixelRatio(), net->size() * window->devicePixelRatio());
    int red = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++red;
        }
    EXPECT_GT(red, 10);
}

TEST_F(Shots, RescueModeWithoutABook)
{
    dm = std::make_unique<TDatMod>();
    window.reset(MakeCommonForm<TMainForm>(*dm, TComMod::Instance()));
    window->SetArguments({});
    window->show();
    QElapsedTimer t;
    t.start();
    while (!window->InRescueMode() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(window->InRescueMode());
    zk::test::Spin(500);
    shoot(QStringLiteral("mainwindow-rescue-mode.png"));
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-shots");
}
