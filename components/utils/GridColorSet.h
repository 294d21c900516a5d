#pragma once
// The colour set of a money grid: 24 colours (0x00BBGGRR) indexed by role.
//
// The book core names the same array TGridlColor and its indices TGridColors
// (ccFix = 0 ... ccOffSelectedFontColor = 23); GridColorRole below lists the
// same roles in the same order, so a TGridColorSet is a TGridlColor.
#include "ColorUtils.h"

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t GridColorSetSize = 24;
using TGridColorSet = std::array<quint32, GridColorSetSize>;

enum class GridColorRole : std::uint8_t {
    Fix = 0,                   // fixed cells: gradient start
    FixEnd = 1,                // fixed cells: gradient end
    FixOdd = 2,
    FixEven = 3,
    FixHotTrack = 4,           // gradient start of a hot header
    FixFont = 5,
    BunruiFont = 6,            // text of category rows
    FixGridLine = 7,
    FixBunrui = 8,             // fixed cells of category rows
    Bunrui = 9,                // category rows
    Odd = 10,
    Even = 11,
    OddSunday = 12,
    OddSaturday = 13,
    EvenSunday = 14,
    EvenSaturday = 15,
    Font = 16,
    GridLine = 17,
    SelectedColor = 18,
    SelectedEndColor = 19,
    SelectedFontColor = 20,
    OffSelectedColor = 21,     // selection of a grid without the focus
    OffSelectedEndColor = 22,
    OffSelectedFontColor = 23,
};

constexpr quint32 GridColor(const TGridColorSet& set, GridColorRole role)
{
    return set[std::size_t(role)];
}

// Builds the set from the base colours. Fix, Odd, Even and the font colours
// are also blended (BlendColor, weight out of 255 for the first colour), so
// they must be RGB values, not system colours:
//   Fix, FixOdd, FixEven = Fix; FixEnd = FixEnd;
//   FixFont, BunruiFont = white when whiteFixFont, else FixFont;
//   FixHotTrack = BlendColor(Fix, black, 70) when whiteFixFont, else BlendColor(Fix, white, 10);
//   FixGridLine = FixGridLine; FixBunrui = BlendColor(Fix, Odd, 160);
//   Bunrui = BlendColor(Even, Fix, 160); Odd, Even as given;
//   OddSunday / OddSaturday = BlendColor(Odd, 0xEEEEFF / 0xFFEEEE, 200), the same from Even;
//   Font, GridLine and the six selection colours as given.
TGridColorSet MakeGridlColor(quint32 fix, quint32 fixEnd, quint32 fixFont, quint32 fixGridLine, quint32 even,
                             quint32 odd, quint32 font, quint32 gridLine, quint32 selected, quint32 selectedEnd,
                             quint32 selectedFont, quint32 offSelected, quint32 offSelectedEnd,
                             quint32 offSelectedFont, bool whiteFixFont);
