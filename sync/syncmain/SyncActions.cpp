#include "SyncActions.h"

TSyncActionEnables SyncActionEnables(const TSyncActionInputs& in)
{
    TSyncActionEnables e;
    if (in.busy) return e;
    e.Enabled = in.adapterChosen;
    e.Connect = in.hasCandidates;
    e.Refresh = in.managerEnabled && !in.connected;
    const bool exchange = in.versionOk && in.connected;
    e.NewPcToSm = exchange;
    e.Merge = exchange;
    e.ReceiveDirectOpen = exchange;
    e.SendDirectData = exchange && in.smDirectDb;
    e.ReceiveFileSave = in.connected;
    e.SendLoadFile = in.connected;
    // The files are for when there is no link: not while the switch is on.
    const bool linkOn = e.Enabled && in.switchChecked;
    e.SaveSmData = !linkOn;
    e.MergeFile = !linkOn;
    e.FileDirect = true;
    e.SaveToSmFile = in.fileDirectDb;
    e.Settei = in.linkIdle;
    return e;
}
