// The entry screens in the window view (one child window per screen, side
// by side): the screen keys go to the screen of the active child window.
#include "TypingFixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

using namespace zk::typing;

namespace {

class WindowViewTyping : public TypingWindow {
protected:
    template <class T>
    T* screenOf(const char* action, int kind)
    {
        clickAction(window->Action(QString::fromLatin1(action)));
        T* s = nullptr;
        EXPECT_TRUE(zk::test::SpinUntil(
            [&] { return (s = dynamic_cast<T*>(window->FindFrame(kind))) && s->isVisible(); }, 10000))
            << action;
        if (s) zk::test::SpinUntil([&] { return s->Mod().MeisaiClt.Active() || s->Mod().ReceiptListClt.Active(); }, 5000);
        wait(150);
        return s;
    }
    QMdiSubWindow* subWindowOf(QWidget* screen)
    {
        auto* area = window->findChild<QMdiArea*>(QStringLiteral("MdiArea"));
        for (QMdiSubWindow* w : area ? area->subWindowList() : QList<QMdiSubWindow*>())
            if (w->widget() == screen) return w;
        return nullptr;
    }
};

// The expense and income screens side by side, both in レシート: F4 starts a
// new voucher in the screen whose window is active, never in the other.
TEST_F(WindowViewTyping, F4StartsAVoucherOnlyInTheActiveWindowsScreen)
{
    AppSettings().WriteInteger(QStringLiteral("MainForm"), QStringLiteral("ViewStyle"), 1);
    commonOption("SelectorAutoPupup", false);
    open();
    ASSERT_FALSE(HasFatalFailure());
    TFrameDeru* out = screenOf<TFrameDeru>("ActDeru", 3);
    ASSERT_NE(out, nullptr);
    TFrameDeru* in = screenOf<TFrameIri>("ActIri", 2);
    ASSERT_NE(in, nullptr);
    // ウィンドウ → 左右に並べて表示
    QMenuBar* bar = window->menuBar();
    QAction* windows = nullptr;
    for (QAction* a : bar->actions())
        if (a->text().startsWith(QStringLiteral("ウィンドウ"))) windows = a;
    ASSERT_TRUE(windows && windows->menu());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(windows).center());
    wait(200);
    QMenu* menu = windows->menu();
    QAction* tile = window->Action(QStringLiteral("WindowTileVertical1"));
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(tile).center());
    wait(300);
    ASSERT_TRUE(subWindowOf(out) && subWindowOf(in));
    ASSERT_FALSE(subWindowOf(out)->geometry().intersects(subWindowOf(in)->geometry())) << "side by side";
    for (TFrameDeru* s : {out, in}) {
        click(s, s->rect().center());
        clickMode(*s, dsReceipt);
        ASSERT_EQ(s->Mod().DataStyle(), dsReceipt);
    }
    shoot("typing-window-view-receipts.png");

    // The expense screen first: made before the income screen, it is asked
    // about a key after it.
    struct Case {
        TFrameDeru *active, *other;
        const char* name;
    };
    for (const Case& c : {Case{out, in, "expense window"}, Case{in, out, "income window"}}) {
        SCOPED_TRACE(c.name);
        TMyDBGrid& g = c.active->Meisai()->Grid();
        click(g.viewport(), g.viewport()->rect().center());
        ASSERT_EQ(window->CurrentFrame(), c.active);
        ASSERT_FALSE(c.active->Mod().IsModified());
        ASSERT_FALSE(c.other->Mod().IsModified());
        press(Qt::Key_F4);
        EXPECT_TRUE(c.active->Mod().SiwakeHeaderClt.Active() && c.active->Mod().IsModified()) << "a new receipt";
        EXPECT_FALSE(c.other->Mod().IsModified()) << "the other screen started a receipt too";
    }
    EXPECT_TRUE(asked().isEmpty()) << asked().toStdString();
}

}  // namespace
