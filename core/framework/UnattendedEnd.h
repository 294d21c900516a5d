#pragma once
// How a program of the suite ends when nobody is there to answer: a signal
// (SIGTERM, SIGINT, SIGHUP through ShutdownSignals) or the end of the
// desktop session. The end runs the same close as the window's close button,
// with every question answered the way a close without a user can:
//
//  - From the request on, the prompt answers each question itself and
//    writes it, with the answer, to the log (zk::UnattendedPrompt). A
//    question or dialog already open is answered the same way, a message
//    box by its default button and any other dialog by its cancel, so that
//    what was under way below it (a save asking a question) goes on to its
//    end.
//  - Once the program is back in its own event loop, with nothing under
//    way, the program's close runs (Close), and the event loop ends with
//    status 0, so that the program unwinds as after a close by hand.
//  - A program that waits in a loop below its own for WaitMs with nothing
//    left to answer (a wait for another program, a window that will not
//    close) ends with Emergency, which keeps what is committed and ends the
//    process at once. Work under way (a conversion, a merge) is no waiting:
//    it goes on to its end.
//
// A second signal ends the process at once (ShutdownSignals), whatever the
// close is doing: what was committed stays, an open transaction goes with
// the process, and every file the programs write appears whole or not at all.
//
// The session's end: the session manager asks the program to save (at its
// own save points as well, which must not end anything; the books keep what
// was saved, so there is nothing more to write then) and, when the session
// ends, to die. Qt turns the "die" into a quit of the application; that
// quit starts the end instead of closing every window with its questions.
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

namespace zk::db {
class ShutdownSignals;
}

class TUnattendedEnd : public QObject {
    Q_OBJECT
public:
    struct TSteps {
        // The window's close; runs once, in the program's own event loop.
        std::function<void()> Close;
        // Ends the process without unwinding (ShutdownSignals::finish),
        // after letting go of what must not outlive it.
        std::function<void()> Emergency;
    };
    // One per program, made on the main thread after the application object.
    TUnattendedEnd(zk::db::ShutdownSignals& shutdown, TSteps steps, QObject* parent = nullptr);
    ~TUnattendedEnd() override;

    // Starts the end (again: nothing). `why` goes to the log.
    void Request(const QString& why);
    bool Requested() const { return FRequested; }

    // How long the end lets the program wait idle below its own loop.
    static constexpr int WaitMs = 5000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool IsSessionSocket(QObject* watched);
    void tick();
    // Answers the open pop-up and modal window; whether there was one.
    bool answerOpenWindows();
    void closeWhenIdle();
    void runClose();

    TSteps FSteps;
    bool FRequested = false;
    bool FClosing = false;
    bool FClosed = false;
    bool FInSessionMessage = false;
    class QTimer* FAnswer = nullptr;
    QElapsedTimer FClock;
    qint64 FLastTick = 0, FWaitingSince = 0;
};
