#pragma once
// Where a long operation of the sync program tells how far it is: the status
// text (the first panel of the main window's status bar) and the progress
// bar. The sync program's main window implements it; tests record it. Every
// call comes on the main thread, and ProcessMessages keeps the window
// responding during long copies.
#include <QString>

class ISyncProgress {
public:
    virtual ~ISyncProgress() = default;
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetProgressVisible(bool visible) = 0;
    virtual void SetProgressMax(int max) = 0;
    virtual void SetProgress(int position) = 0;
    // Lets the window handle what is pending (painting, the cancel of a close).
    virtual void ProcessMessages() = 0;
};

// Reports nowhere: for callers without a window.
class TSilentSyncProgress : public ISyncProgress {
public:
    void SetStatusText(const QString&) override {}
    void SetProgressVisible(bool) override {}
    void SetProgressMax(int) override {}
    void SetProgress(int) override {}
    void ProcessMessages() override {}
};
