/*
 * Packs two steps for TUnattendedEnd, a normal close and an emergency one; both hold the window
 * through a QPointer, so a step that runs after the window is destroyed skips it.
 */
#include "ShutdownRequest.h"

#include "MainForm.h"
#include "ShutdownSignals.h"
#include "UnattendedEnd.h"

#include <QPointer>

std::unique_ptr<TUnattendedEnd> AnswerShutdownRequests(zk::db::ShutdownSignals& Signals, TMainForm& Window,
                                                       std::function<void()> Release)
{
    QPointer<TMainForm> window(&Window);
    TUnattendedEnd::TSteps steps;
    steps.Close = [window] {
        if (window) window->close();
    };
    steps.Emergency = [window, Release = std::move(Release)] {
        if (window) window->ForceClose();
        try {
            // An exception from Release stops here.
            if (Release) Release();
        } catch (...) {
        }
    };
    return std::make_unique<TUnattendedEnd>(Signals, std::move(steps));
}
