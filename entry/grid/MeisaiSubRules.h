#pragma once
// How an assistant choice or a remembered value is written into the lines:
// the writing mode and append decision, and where the cursor goes after.
#include "DefineUnit.h"

struct TWriteModeInput {
    TKakiKata Sent = kkAuto;           // the mode that came with the choice
    TKakiKata SelecterMode = kkAuto;   // the assistant's own mode
    bool LinesTarget = true;
    bool C1 = false, C2 = false;       // the column is auto-append column 1 / 2
    bool Shift = false;
    bool LineEditing = false;          // a line is being edited or inserted
    TDataStyle Style = dsNormal;
    int NodeType = 60;                 // the direct-entry category's node type
    bool CanEditRow = true;
    bool TargetEmpty = false;          // an empty date or a number of 0 or less
};
struct TWriteMode {
    TKakiKata Mode = kkChange;
    bool Append = false;
    bool operator==(const TWriteMode&) const = default;
};
TWriteMode DecideWriteMode(const TWriteModeInput& in);

struct TAdvanceInput {
    bool YokoMove = false;             // the move-sideways option
    bool GridDataSet = true;           // the written dataset is the grid's lines
    TKakiKata Mode = kkAuto;
    TKakiKata SelecterMode = kkAuto;
    TDataStyle Style = dsNormal;
    int NodeType = 60;
    bool LaterAutoColumn = false;      // auto-append column 2 or 3
    bool FirstAutoColumn = false;      // auto-append column 1
};
enum class TAdvanceMove { Stay, NextCell, NextLine };
struct TAdvance {
    TAdvanceMove Move = TAdvanceMove::Stay;
    bool AppendAtEnd = false;          // past the last line a line is appended (unless the last is empty)
    bool operator==(const TAdvance&) const = default;
};
TAdvance AdvanceAfterSend(const TAdvanceInput& in);
