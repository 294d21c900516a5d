#pragma once
// A read of several statements that must all see one state of the book: the
// book's transaction started as a snapshot, and rolled back when the scope
// ends, whatever happens. Nothing read this way is ever committed.
class TDatMod;

class TSnapShotRead {
public:
    // Fails (and starts nothing) when the book's transaction is already open.
    explicit TSnapShotRead(TDatMod& dm);
    ~TSnapShotRead();
    TSnapShotRead(const TSnapShotRead&) = delete;
    TSnapShotRead& operator=(const TSnapShotRead&) = delete;

private:
    TDatMod& m_dm;
};
