/*
 * Builds a data module and a main window on it, waits for the window to come up, and takes both
 * down in reverse order. Start reports through a gtest result; after a failure the objects stay in
 * place, so Stop can still end them in order.
 */
#include "WalkWindow.h"

#include "ComMod.h"
#include "CommonState.h"
#include "FrameRegistry.h"
#include "MainFormRules.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTest>

::testing::AssertionResult TWalkWindow::Start(const std::function<void(TDatMod&)>& registerScreens,
                                              const std::function<void(TDatMod&, TMainForm&)>& install)
{
    dm = std::make_unique<TDatMod>();
    if (registerScreens) registerScreens(*dm);
    window.reset(MakeCommonForm<TMainForm>(*dm, TComMod::Instance()));
    if (install) install(*dm, *window);
    window->SetArguments({});
    window->resize(1280, 800);
    window->move(0, 0);
    window->show();
    // Either outcome ends the wait, and so do 60000 ms; the two checks below find out which it
    // was.
    zk::test::SpinUntil([&] { return !window->Starting() || window->InRescueMode(); }, 60000);
    if (window->InRescueMode()) return ::testing::AssertionFailure() << "the start fell into the rescue mode: ";
    if (window->Starting()) return ::testing::AssertionFailure() << "the window did not start within a minute: ";
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        return ::testing::AssertionFailure() << "the window did not become the active one: ";
    QTest::qWait(500);
    return ::testing::AssertionSuccess();
}

void TWalkWindow::Stop(bool force, const std::function<void()>& beforeDataModule)
{
    if (window) {
        // Set before close() so that it is in force during the close, and cleared at the end of
        // Stop because CommonState outlives this window.
        if (force) CommonState().SetFouceClose(true);
        window->close();
        zk::test::SpinUntil([&] { return !window->isVisible(); }, 10000);
    }
    window.reset();
    // Whatever else was handed to the event loop for deletion goes now, while
    // the data module it may read is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Kinds count from 1, so the last one is FrameKindCount itself.
    for (int kind = 1; kind <= FrameKindCount; ++kind) UnregisterFrameClass(kind);
    if (beforeDataModule) beforeDataModule();
    dm.reset();
    CommonState().SetFouceClose(false);
}
