#pragma once
// The user's look choice applied to a grid of journal lines, and the native
// look's own drawing of the column titles, the band headers and the
// indicator: a header cell is filled with the header colour and framed one
// pixel outside its top and left edges; under the mouse or pressed it takes
// the style's header in that state.
//
// The colours are those of the line-grid look (LineGridLook), which the look
// resources fill on every change of skin.
#include "ComMod.h"
#include "DataGrid.h"
#include "LineGridLook.h"
#include "MeisaiGridRules.h"

#include <QColor>

class QPainter;
class QWidget;
class TMeisaiBandHeader;

// The colours of a cell style role of GridGetContentStyle; nothing for
// None and Unchanged.
TLineCellLook LineStateLook(TGridStyleRole role);

// The cell style of a list whose lines tell only their scheduled flag
// (RESERVED, when the dataset has it): dates by weekday and the book's
// public holidays, numbers by sign. Read while the grid draws the cell.
TGridStyleRole GridGetReservedContentStyle(TMyDBGrid& grid, TDBGridColumn& column);
// A data grid's OnDrawColumnCell for such a list: the cell drawn again in
// its style's colours, a merged one (RECDATE) as one cell down a run of
// equal dates; a selected cell that is not merged keeps the selection.
void DrawReservedContentCell(TMyDBGrid& grid, QPainter& p, const QRect& rect, int column, TDBGridColumn& c,
                             TGridDrawState state);

class TcxGridControl {
public:
    // Native: the own drawing; default: the grid's own; skin: the grid's own too
    // (the application's look). The band headers follow when given. The
    // grid takes the selection colours (the look's own, or the skin's under a
    // skin), the background and the header colour of the line-grid look.
    static void SetGridLookAndFeel(TMyDBGrid& inGV, TUseSkin skin, TMeisaiBandHeader* bands = nullptr);
    // The same with the look choice in use; nothing without look resources.
    static void SetGridLookAndFeel(TMyDBGrid& inGV);
    static void SetDrawEvent(TMyDBGrid& inGV, TMeisaiBandHeader* bands = nullptr);
    static void ClearDrawEvent(TMyDBGrid& inGV, TMeisaiBandHeader* bands = nullptr);
    static bool HasDrawEvent(const TMyDBGrid& inGV) { return bool(inGV.OnDrawTitle); }
    // A header cell's background by its state; `styled` gives the style for
    // the hot and pressed states (null: the flat background).
    static void DrawHeaderBackground(QPainter& p, const QRect& r, THeaderCellState state, const QWidget* styled);
    // A cell drawing for a grid's OnDrawColumnCell, for lists that show
    // which rows were changed: ModifiedIndex is the grid column whose true
    // value marks a row modified (-1: none). With ShowNull an empty value
    // reads "<NULL>", light blue on a modified row and silver otherwise; a
    // modified row's text is blue; a text field is drawn from the top left,
    // wrapped. True when the cell was drawn here; false leaves the grid's
    // own drawing.
    static bool DrawCell(TMyDBGrid& grid, QPainter& p, const QRect& rect, int column, TDBGridColumn& col,
                         TGridDrawState state, bool ShowNull, int ModifiedIndex);
};
