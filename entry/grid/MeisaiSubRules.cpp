/*
 * Two pure decisions made around a write into the lines: DecideWriteMode says before it how to
 * write and whether to append, AdvanceAfterSend says after it where the cursor goes. Neither
 * touches a dataset or keeps state, so the result depends on the input struct alone.
 */
#include "MeisaiSubRules.h"

TWriteMode DecideWriteMode(const TWriteModeInput& in)
{
    TWriteMode r;
    r.Mode = in.LinesTarget ? in.Sent : kkChange;
    if (r.Mode == kkFeed && in.SelecterMode == kkAuto && in.C1) r.Mode = kkFeedEmpty;
    if (in.Shift) r.Mode = kkChange;
    if (in.LinesTarget && r.Mode == kkAuto && in.LineEditing) r.Mode = kkChange;
    r.Append = (in.Style == dsNormal && in.NodeType == 60 && in.C2) || in.C1;
    // Runs last and so overrides Shift too: C1 with an empty target on an editable row ends as
    // kkFeed without append, even if Shift had just set kkChange.
    if (r.Append && in.CanEditRow && in.TargetEmpty) {
        // The empty current line is filled instead of making a new one.
        r.Mode = kkFeed;
        r.Append = false;
    }
    return r;
}

TAdvance AdvanceAfterSend(const TAdvanceInput& in)
{
    TAdvance r;
    if (in.YokoMove) {
        if (!in.GridDataSet) return r;
        switch (in.Mode) {
        case kkAuto: r.Move = TAdvanceMove::NextCell; break;
        case kkFeed: r.Move = TAdvanceMove::NextLine; break;
        case kkFeedEmpty:
            r.Move = TAdvanceMove::NextLine;
            r.AppendAtEnd = true;
            break;
        default: break;
        }
        return r;
    }
    switch (in.Mode) {
    case kkAuto:
        if (in.Style == dsNormal && in.NodeType != 50) {
            if (!in.LaterAutoColumn) r.Move = TAdvanceMove::NextLine;
            return r;
        }
        // With neither flag the cursor goes to the next line without appending; with only
        // LaterAutoColumn it also appends at the end; with only FirstAutoColumn it stays.
        if (!in.FirstAutoColumn) r.Move = TAdvanceMove::NextLine;
        if (!in.LaterAutoColumn) return r;
        r.AppendAtEnd = true;
        return r;
    case kkChange:
        if (in.SelecterMode == kkAuto && in.LaterAutoColumn) {
            r.Move = TAdvanceMove::NextLine;
            r.AppendAtEnd = true;
        }
        return r;
    case kkFeed: r.Move = TAdvanceMove::NextLine; return r;
    case kkFeedEmpty:
        r.Move = TAdvanceMove::NextLine;
        r.AppendAtEnd = true;
        return r;
    default: return r;
    }
}
