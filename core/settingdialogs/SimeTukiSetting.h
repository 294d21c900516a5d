#pragma once
// The closing month of the book's fiscal year and how fiscal years are
// named (by the year they start in or the year they end in).
class TDatMod;

struct TSimeTukiSetting {
    int SimeTuki = 12;   // 1..12
    int NendoShift = 0;  // -1: named by the starting year; 0: by the ending year
    bool operator==(const TSimeTukiSetting&) const = default;
};

// A calendar-year book (closing month 12) starts and ends in the same year,
// so its year shift is always 0.
int NendoShiftFor(int simeTuki, bool useStartYear);

// SETTING "Sime" "SimeTuki" (12) and "ShiftNendo" (0); a month outside 1..12 reads as 12.
TSimeTukiSetting ReadSimeTukiSetting(TDatMod& dm);
// Into the common state and SETTING.
void WriteSimeTukiSetting(TDatMod& dm, const TSimeTukiSetting& setting);
