#pragma once
// The main window of a walk on a display, started and ended as the program
// starts and ends it.
#include "DatMod.h"
#include "MainForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

struct TWalkWindow {
    std::unique_ptr<TDatMod> dm;
    std::unique_ptr<TMainForm> window;

    // A data module with the screens `registerScreens` registers on it, and
    // the main window with what `install` adds to it, shown at the top left
    // in 1280 x 800 and waited for until it has started. No window manager
    // runs on the test display, so the window is made the active one by hand,
    // as a click would, and clicked widgets take the focus.
    ::testing::AssertionResult Start(const std::function<void(TDatMod&)>& registerScreens,
                                     const std::function<void(TDatMod&, TMainForm&)>& install = {});
    // The program's end: the window closed as the user closes it, with the
    // leave checks' question answered yes when `force`. The screens it closed
    // go before the data module, and so does what `beforeDataModule` frees;
    // every screen kind is unregistered.
    void Stop(bool force = true, const std::function<void()>& beforeDataModule = {});
};
