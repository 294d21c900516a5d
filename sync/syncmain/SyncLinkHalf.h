#pragma once
// The half of the sync program's main window that talks to the phone over
// the link. The window builds every widget and action of that half (the
// tab "スマホと通信", the link actions on the pages, the status panels 1 to
// 3) and leaves them unbound; a link half given to TFoSyncMain::AttachLink
// binds them in Attach, fills the adapter list, runs the link actions and
// calls TFoSyncMain::UpdateActions whenever its state changes. Without a
// link half the adapter list stays empty, so the link switch and every link
// action stay disabled, and the file exchanges are all there is.
#include <QString>

class TFoSyncMain;

class ISyncLinkHalf {
public:
    virtual ~ISyncLinkHalf() = default;
    // Once, from AttachLink: binds the half's widgets and actions of the
    // window (its accessors), loads the adapter list and shows the state.
    virtual void Attach(TFoSyncMain& window) = 0;
    // What the enable rules read (SyncActions.h).
    virtual bool ManagerEnabled() const = 0;
    virtual bool LinkIdle() const = 0;
    virtual bool Connected() const = 0;
    virtual bool VersionOk() const = 0;
    // The phone book received for a look at it on the PC; empty when none.
    virtual QString SmDirectDBFileName() const = 0;
    // The window closes: the link ends.
    virtual void Close() = 0;
};
