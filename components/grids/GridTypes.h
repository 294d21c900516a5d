#pragma once
// Types shared by the painted grids: options, draw states, cell coordinates
// and the grid's error.
#include "Exceptions.h"

#include <QFlags>
#include <QString>

// What a grid shows and lets the user do.
enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0,   // lines between fixed columns
    goFixedHorzLine = 1u << 1,   // lines between fixed rows
    goVertLine = 1u << 2,        // lines between data columns
    goHorzLine = 1u << 3,        // lines between data rows
    goRangeSelect = 1u << 4,     // more than one data cell can be selected
    goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6,       // row boundaries can be dragged
    goColSizing = 1u << 7,       // column boundaries can be dragged
    goEditing = 1u << 8,         // cells can be edited
    goTabs = 1u << 9,            // Tab moves between cells
    goRowSelect = 1u << 10,      // whole rows are selected
    goAlwaysShowEditor = 1u << 11,
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

// The four line options together.
inline constexpr TGridOptions GridLineOptions =
    TGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine);

// How a cell is drawn: gdSelected inside the selection, gdFocused for the
// current cell while the grid has the focus, gdFixed for a fixed cell.
enum TGridDrawStateFlag : unsigned {
    gdSelected = 1u << 0,
    gdFocused = 1u << 1,
    gdFixed = 1u << 2,
};
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing };

struct TGridCoord {
    int X = -1;  // column
    int Y = -1;  // row
    friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// A block of cells, both corners included; (-1, -1, -1, -1) selects nothing.
struct TGridRect {
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
    bool Contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

// A grid asked for a cell, column or row it does not have, or given counts
// it cannot take.
class EGridError : public zk::Exception {
public:
    using Exception::Exception;
};
