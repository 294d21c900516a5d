/*
 * Checks how a window's place is saved, restored and fitted to the monitors. The fitting is tested
 * as plain arithmetic on made-up monitor rectangles, so it does not depend on the machine. The
 * save and restore tests use real widgets on the primary screen, with an ini file in a temporary
 * folder carrying the place from one widget to the next.
 */
#include "FormPlacement.h"

#include "TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(FitOnMonitors, WholeWindowOnTheMonitorShowingMostOfIt)
{
    const QRect left(0, 0, 1920, 1040), right(1920, 0, 1280, 984);
    const QList<QRect> both{left, right};
    // Moving in keeps the size: 1500 + 800 = 2300 passes the edge at 1920, so the left side
    // becomes 1920 - 800 = 1120. At 1800 the window shows 120 pixels on the left monitor and 680
    // on the right one, so it moves to 1920.
    const struct {
        const char* name;
        QRect rect;
        QList<QRect> monitors;
        QRect expected;
    } cases[] = {
        {"inside stays", {100, 100, 800, 600}, both, {100, 100, 800, 600}},
        {"over the right edge moves in", {1500, 100, 800, 600}, {left}, {1120, 100, 800, 600}},
        {"above the top moves down", {100, -50, 800, 600}, both, {100, 0, 800, 600}},
        {"on a detached monitor goes to the primary", {4000, 200, 800, 600}, both, {1120, 200, 800, 600}},
        {"mostly on the second monitor stays there", {1800, 100, 800, 600}, both, {1920, 100, 800, 600}},
        {"larger than the monitor shrinks", {1900, -10, 2000, 1200}, both, {1920, 0, 1280, 984}},
        {"no monitors at all: the primary", {-900, 10, 300, 200}, {}, {0, 10, 300, 200}},
    };
    for (const auto& c : cases) EXPECT_EQ(FitOnMonitors(c.rect, c.monitors, left), c.expected) << c.name;
}

class FormPlacementTest : public ::testing::Test {
protected:
    zk::test::TempFolder dir;
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
    // The offsets and limits in the tests are taken from the available area of the real screen, so
    // they hold for different resolutions.
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
};

TEST_F(FormPlacementTest, AMaximizedWindowReopensMaximizedWithItsNormalBounds)
{
    const QRect normal(screen.left() + 40, screen.top() + 30, 320, 200);
    {
        QWidget form;
        form.setGeometry(normal);
        form.show();
        form.showMaximized();
        ASSERT_TRUE(form.isMaximized());
        // Saved while maximized. The widget ends with this block, so the second one can know the
        // place only from the settings.
        SaveFormPlacement(form, "MemoForm", settings);
    }
    // 320 is the normal width, not that of the maximized window.
    EXPECT_EQ(settings.ReadInteger("MemoForm", "Width", 0), 320);
    EXPECT_TRUE(settings.ReadBool("MemoForm", "Maximized", false));

    QWidget form;
    RestoreFormPlacement(form, "MemoForm", settings);
    form.show();
    EXPECT_TRUE(form.isMaximized());
    // Leaving the maximized state shows that the normal bounds were restored underneath it.
    form.showNormal();
    EXPECT_EQ(form.geometry(), normal);
}

TEST_F(FormPlacementTest, AStoredPlaceOffEveryMonitorComesBackOnThePrimary)
{
    settings.SetData("MainForm", "Top", 100);
    // Only the left side lies far outside; the window must come back whole and keep its 300 by
    // 200.
    settings.SetData("MainForm", "Left", screen.right() + 3000);
    settings.SetData("MainForm", "Width", 300);
    settings.SetData("MainForm", "Height", 200);
    settings.SetData("MainForm", "Maximized", false);
    QWidget form;
    RestoreFormPlacement(form, "MainForm", settings);
    EXPECT_FALSE(form.isMaximized());
    EXPECT_TRUE(screen.contains(form.geometry())) << form.geometry().x();
    EXPECT_EQ(form.geometry().size(), QSize(300, 200));
}

TEST_F(FormPlacementTest, WithoutAStoredPlaceNothingChanges)
{
    QWidget form;
    form.setGeometry(10, 20, 300, 200);
    settings.SetData("MainForm", "Width", 999);  // no "Top": no stored place
    RestoreFormPlacement(form, "MainForm", settings);
    EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 200));
    // Restoring only reads: the section still has the single key written above.
    EXPECT_EQ(settings.SectionKeyCount("MainForm"), 1);
}

}  // namespace
