#pragma once
// The converter's run, apart from main() so that a test program runs the
// very same program: one copy per user, neither the old-version account
// book nor (for each action) the account book using the data, the fixed
// formats, then the old-book module and the main window. A signal or the
// desktop session's end closes the window as its close button does, with
// nobody there to answer (UnattendedEnd.h).
#include <functional>

class QApplication;
class TBDEDatMod;
class TZumiDataConverterMainForm;

struct TConverterHooks {
    // Right after the main window was shown, before the event loop runs.
    std::function<void(TZumiDataConverterMainForm&, TBDEDatMod&)> Shown;
};

int RunConverter(QApplication& app, const TConverterHooks& hooks = {});

// The converter's title, for the messages of its start.
extern const char* const ConverterTitle;
