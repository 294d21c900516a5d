#pragma once
// The per-user entry and input-assistant options of the "Common" section of
// the settings store, as the options dialog reads and writes them.
#include "MyRegistryIniFile.h"

struct TDispInputOptions {
    bool CodeInput = false;
    bool YokoMove = false;
    bool AppendLeft = false;
    // The data module starts with the cell editor always shown; the dialog
    // reads the same default, so that confirming it unchanged changes nothing.
    bool AlwaysShowEditor = true;
    bool InupuFormula = true;
    bool SelecterShowTree = true;
    int Kakikata = 1;  // position of the initial mode: 0 "閲覧", 1 "自動"
    bool SelecterYokoMove = false;  // True for "横優先"
    bool Asist2Moji = false;
    bool AsistMent = false;
    bool SelectorAutoPupup = true;
    bool AllBtnShow = false;

    bool operator==(const TDispInputOptions&) const = default;
};

// Reads every option (a missing one is written with its default). A stored
// mode other than 0 shows as "自動".
TDispInputOptions LoadDispInputOptions(TMyRegistryIniFile& settings);
void SaveDispInputOptions(TMyRegistryIniFile& settings, const TDispInputOptions& options);

// "最終行Enterキーで行追加して" only means something while Enter moves down.
inline bool AppendLeftEnabled(bool yokoMove) { return !yokoMove; }
