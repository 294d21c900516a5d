#pragma once
// The sync program's run, apart from main() so that a test program runs the
// very same program: one copy per user (a second start brings the first
// window forward and ends), the fixed formats, the password dialog, the
// removal of temporary databases an earlier run left, then the main window.
// No settings file is read and no start switch but "E" has a use. A signal
// or the desktop session's end closes the window as its close button does,
// with nobody there to answer (UnattendedEnd.h).
#include <QStringList>

#include <functional>

class QApplication;
class TFoSyncMain;

struct TSyncProgramHooks {
    // Right after the main window was shown, before the event loop runs.
    std::function<void(TFoSyncMain&)> Shown;
};

int RunSync(QApplication& app, const TSyncProgramHooks& hooks = {});
