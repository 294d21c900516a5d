/*
 * Checks the wait window in two ways. The first test runs normal work, throwing work and no work
 * through exec() and compares the result code and the thread used; a scripted prompt is in force,
 * so a message box would show up in its list. The second holds the worker back until the window
 * has been pictured, then checks its mask and pixels.
 */
#include "WaitForm.h"

#include "Exceptions.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QImage>
#include <QRegion>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(WaitForm, RunsTheWorkOnAWorkerAndReportsItsOutcome)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    const Qt::HANDLE main = QThread::currentThreadId();

    const struct {
        const char* name;
        bool withWork;
        bool throws;
        int expected;
    } cases[] = {
        {"work ends normally", true, false, TFormWait::WaitOk},
        {"work throws", true, true, TFormWait::WaitAbort},
        {"no work", false, false, TFormWait::WaitOk},
    };
    for (const auto& c : cases) {
        // Atomic because the worker writes it and this thread reads it after exec().
        std::atomic<Qt::HANDLE> ranOn{nullptr};
        TFormWait w;
        if (c.withWork)
            w.SetPrc([&, throws = c.throws] {
                ranOn = QThread::currentThreadId();
                QThread::msleep(50);
                if (throws) throw zk::Exception(QStringLiteral("失敗"));
            });
        EXPECT_EQ(w.exec(), c.expected) << c.name;
        EXPECT_FALSE(w.Running()) << c.name;
        if (c.withWork) {
            EXPECT_NE(ranOn.load(), nullptr) << c.name;
            EXPECT_NE(ranOn.load(), main) << c.name;
        }
    }
    EXPECT_TRUE(prompt.asked.isEmpty());  // a failure is never shown
}

}  // namespace

namespace {

// What the window shows while its work runs: a disc in the window colour
// with the arc, and nothing around it (a translucent square shows black on
// a display without a compositing window manager).
TEST(WaitForm, IsADiscInTheWindowColourWithNothingAroundIt)
{
    // Keeps the worker busy until the timer has taken its picture; without it exec() could end
    // before there is a window to grab.
    std::atomic<bool> release{false};
    TFormWait w;
    w.SetPrc([&] {
        while (!release) QThread::msleep(5);
    });
    QImage shot;
    QRegion mask;
    bool translucent = true;
    // Fires inside the event loop of exec(), on this thread, where widgets may be grabbed. Setting
    // release at its end lets the work finish and exec() return.
    QTimer::singleShot(200, &w, [&] {
        shot = w.grab().toImage();
        mask = w.mask();
        translucent = w.testAttribute(Qt::WA_TranslucentBackground);
        shot.save(zk::test::outputFolder() + QStringLiteral("/wait-window.png"));
        release = true;
    });
    EXPECT_EQ(w.exec(), TFormWait::WaitOk);
    ASSERT_FALSE(shot.isNull());
    EXPECT_FALSE(translucent);
    const QRect r(QPoint(0, 0), w.size());
    EXPECT_FALSE(mask.contains(r.topLeft()));
    EXPECT_FALSE(mask.contains(QPoint(r.right(), r.bottom())));
    EXPECT_TRUE(mask.contains(r.center()));
    const QColor window = w.palette().color(QPalette::Window);
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_EQ(centre.rgb(), window.rgb());
    EXPECT_EQ(centre.alpha(), 255);
    // The picture may have more pixels than the window has units on a scaled display, so each
    // pixel is mapped back before the mask is asked: in a 200 pixel picture of a 100 unit window,
    // x = 150 becomes 75.
    int arc = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (mask.contains(QPoint(x * r.width() / shot.width(), y * r.height() / shot.height())) &&
                shot.pixelColor(x, y).alpha() < 255)
                ADD_FAILURE() << "a see-through pixel inside the disc at " << x << "," << y;
            else if (shot.pixelColor(x, y).rgb() == w.palette().color(QPalette::Highlight).rgb())
                ++arc;
    EXPECT_GT(arc, 0) << "no arc";
}

}  // namespace
