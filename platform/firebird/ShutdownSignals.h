#pragma once
// How a program of the suite hears that the desktop, a terminal or a service
// manager asks it to end (SIGTERM, SIGINT, SIGHUP), without the database
// engine ending its attachments behind its back.
//
// The engine's client library installs handlers for SIGINT and SIGTERM at its
// first attachment; left alone, its shutdown thread would end every
// attachment on either signal and leave the process running on a dead book.
// Made before the first attachment, this object installs handlers of its own
// (the engine's handlers call on to them) and tells the engine, when it asks
// whether to shut down for a signal, not to: the program closes its book
// itself, rolling back what was not saved.
//
// A handler only writes a byte to a pipe. The pipe is read in the main
// thread's event loop, which emits requested() once. From that moment the three
// signals have their default action again, so a second one ends the process
// at once, whatever the close is doing.
#include <QObject>

class QSocketNotifier;

namespace zk::db {

class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    // One at a time per process, made on the main thread after the
    // application object and before the first attachment. Throws
    // zk::Exception when the handlers cannot be installed.
    explicit ShutdownSignals(QObject* parent = nullptr);
    // The three signals get their default action back.
    ~ShutdownSignals() override;

    // The signal that asked first; 0 while none did.
    int signalNumber() const { return m_signal; }

    // Ends the process with `status` here, once the program has closed what
    // it holds (its book, its settings, its guard). The request may be
    // answered inside a dialog or a wait that a save or the start-up is in
    // the middle of; the run does not return through them, because the code
    // below must not go on with a book that was closed under it.
    [[noreturn]] static void finish(int status);

signals:
    // Queued: emitted from the event loop, never from a handler, and not
    // before something is connected to it.
    void requested(int signalNumber);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    int m_signal = 0;
};

}  // namespace zk::db
