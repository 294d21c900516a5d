#pragma once
// The line between a second start of the account book and the running copy:
// the running copy listens on the local socket beside its guard
// (SingleInstance.h); a second start that finds the guard held connects and
// asks it to come to the front, then ends. A copy that is still starting
// holds the guard but does not listen yet: the second start then ends
// quietly.
#include <QObject>
#include <QString>

class QLocalServer;
class TSingleInstanceLock;

class TInstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit TInstanceChannel(const QString& name, QObject* parent = nullptr);
    ~TInstanceChannel() override;

    // Starts listening; only the holder of the guard may call it. False
    // when the socket could not be made (the program then runs without it).
    bool Listen();
    bool Listening() const;
    // Stops listening and removes the socket file; a program ending without
    // unwinding (the answer to a shutdown signal) calls it before it lets go
    // of its guard, so no socket is left beside a free guard.
    void Close();

    // From a second start: asks the running copy to come to the front.
    // False when no copy listens (it is still starting, or gone).
    static bool ActivateRunning(const QString& name, int timeoutMs = 1000);

    // What a second start learnt of the running copy.
    enum class RunningCopy {
        Answered,  // it took the request to come to the front
        Ended,     // it ended meanwhile: `guard` holds the guard now
        Silent,    // it did not answer in time (it hangs, or never got through its start)
    };
    // From a second start whose `guard` is held by another copy: asks that
    // copy to the front and waits for it to take the request, up to
    // `startMs` while it does not listen yet (a start on a large book takes
    // a while) and up to `answerMs` once it listens.
    static RunningCopy ReachRunning(TSingleInstanceLock& guard, int startMs = 30000, int answerMs = 5000);
    // The Japanese text for a copy that stays silent: how to end it.
    static QString SilentCopyMessage(const QString& name);

signals:
    // A second start asked this copy to come to the front.
    void ActivateRequested();

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};

// Brings a main window to the front, restoring it when minimised.
class QWidget;
void BringWindowToFront(QWidget* window);
