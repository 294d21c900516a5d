#pragma once
// The shared look and cell colouring of the money grids.
//
// The colours come from the look resources of the main window, which sit
// above this library; they reach the grids through TGridLook, which the
// look resources fill whenever the skin changes (SetGridLook).
#include "DefineUnit.h"
#include "ExpandCurrencyGrid.h"
#include "GridColorSet.h"

#include <QList>
#include <QPixmap>

#include <array>
#include <functional>

struct TGridLook {
    // The money grids' colour sets; ColorSets[0] is scheme 1.
    std::array<TGridColorSet, 6> ColorSets{};
    TColor ContentColor = clWhite;
    TColor GridLineColor = clSilver;
    TColor SelectedColor = 0x800000;
    TColor OffSelectedColor = clGray;
    // Expand-button images: 0 closed, 1 open.
    QList<QPixmap> NodeImages;
};

const TGridLook& GridLook();
void SetGridLook(TGridLook look);

// No frame, no 3-D look, the parent's colour, rectangular fixed cells and
// none of the four line options; a grid without OnDrawColor gets one that
// draws every line in the look's grid-line colour.
void SetCommonGridStyle(TCurrencyGrid& grid);
// SetCommonGridStyle, then the colours of scheme 1 to 6 and, with
// withNodeImages, the look's expand-button images (else none). Another
// scheme number keeps the grid's colours and images as they were.
void SetGridColorScheme(TExpandCurrencyGrid& grid, int scheme, bool withNodeImages);

// A screen's own colours for its columns, after the common rules.
using TGridColorHandler =
    std::function<void(int col, int row, const THimokuData* data, TColor& fontColor, TColor& penColor,
                       TColor& brushColor)>;

// The common body of the screens' colour handlers; rowNode is the node of
// the row (null for a row without one), whose Data is a THimokuData. A
// selected cell is left alone; category rows of kinds 20, 40 and 50 take
// the set's classification colours. A node without data is a programming
// error: zk::EAssertionFailed.
void CurrencyGridDrawColor(const TExpandCurrencyGrid& grid, int col, int row, const IGridRowNode* rowNode,
                           TGridDrawState state, const TGridColorHandler& handler, TColor& fontColor,
                           TColor& penColor, TColor& brushColor);
