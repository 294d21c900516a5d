#pragma once
// A desktop session manager of the smallest kind (the X session management
// protocol over a local ICE socket), for tests of how the programs meet the
// session's save points and its end. A program started with
// SESSION_MANAGER=Address() on an X display registers with it; the stub then
// asks it to save at a checkpoint, or ends the session as a logout does:
// "save yourself" with shutdown, then "die". Its own thread answers the
// program, so the test may wait on the program meanwhile.
#include <QString>

#include <memory>

class TSessionManagerStub {
public:
    // Listens; throws std::runtime_error when it cannot.
    TSessionManagerStub();
    ~TSessionManagerStub();
    TSessionManagerStub(const TSessionManagerStub&) = delete;
    TSessionManagerStub& operator=(const TSessionManagerStub&) = delete;

    // The value of SESSION_MANAGER for the program.
    QString Address() const;
    // Until a program has registered (the last one to do so is the one asked).
    bool WaitForClient(int ms);
    // A save point of the running session: "save yourself" without shutdown,
    // its "done" awaited, then "save complete".
    bool Checkpoint(int ms);
    // The session's end: "save yourself" with shutdown and no interaction,
    // its "done" awaited, then "die".
    bool EndSession(int ms);
    // Until the program has closed its connection.
    bool WaitForDisconnect(int ms);

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
