#include "ShutdownRequest.h"

#include "MainForm.h"
#include "ShutdownSignals.h"

void AnswerShutdownRequests(zk::db::ShutdownSignals& Signals, TMainForm& Window, std::function<void()> Release)
{
    QObject::connect(&Signals, &zk::db::ShutdownSignals::requested, &Window,
                     [&Window, Release = std::move(Release)](int) {
                         Window.ForceClose();
                         try {
                             if (Release) Release();
                         } catch (...) {
                         }
                         zk::db::ShutdownSignals::finish(0);
                     });
}
