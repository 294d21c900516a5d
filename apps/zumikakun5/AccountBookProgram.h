#pragma once
// The account book's run, apart from main() so that a test program runs the
// very same program: one copy per user, the fixed number and date formats,
// then the main data module, the look resources, the edit resources and the
// main window in that order; the book is opened when the window is first
// shown. A signal or the desktop session's end closes the window as its
// close button does, with nobody there to answer (UnattendedEnd.h).
#include <QStringList>

#include <functional>
#include <memory>

class QApplication;
class TDatMod;
class TMainForm;

struct TAccountBookHooks {
    // Right after the main window was shown, before the event loop runs.
    std::function<void(TMainForm&, TDatMod&)> Shown;
};

// The program's parts as its run makes them, its window not yet shown: the
// data module and its companions, every screen kind, the main window, and
// every service the windows call.
class TAccountBook {
public:
    TAccountBook();
    ~TAccountBook();
    TAccountBook(const TAccountBook&) = delete;
    TAccountBook& operator=(const TAccountBook&) = delete;

    TDatMod& DatMod();
    TMainForm& MainForm();
    // The run lets go of the window before the rest.
    std::unique_ptr<TMainForm>& MainFormPtr();

private:
    struct TParts;
    std::unique_ptr<TParts> FParts;
};

int RunAccountBook(QApplication& app, const TAccountBookHooks& hooks = {});

// Every service the account book's windows call is installed: each screen
// kind has its class, and the seams of the data module, the main window,
// the entry screens and the management screen are filled. Throws
// zk::EMissingSeam naming what is missing.
void CheckAccountBookSeams(TDatMod& dm, TMainForm& window);
// The names of the missing ones (empty when all are there).
QStringList MissingAccountBookSeams(TDatMod& dm, TMainForm& window);
