#pragma once
// The user's look choice applied to a grid of journal lines, and the native
// look's own drawing of the column titles, the band headers and the
// indicator: a header cell is filled with the header colour and framed one
// pixel outside its top and left edges; under the mouse or pressed it takes
// the style's header in that state.
#include "ComMod.h"
#include "DataGrid.h"

#include <QColor>

class QPainter;
class QWidget;
class TMeisaiBandHeader;

// The header colours of the look resources.
struct TGridHeaderLook {
    QColor HeaderFill{0xF4, 0xF4, 0xF4};
    QColor HeaderFrame{0xC0, 0xC0, 0xC0};  // silver unless the painter gives its separator colour
};
const TGridHeaderLook& GridHeaderLook();
void SetGridHeaderLook(const TGridHeaderLook& look);

class TcxGridControl {
public:
    // Native: the own drawing; default: the grid's own; skin: the grid's own too
    // (the application's look). The band headers follow when given.
    static void SetGridLookAndFeel(TMyDBGrid& inGV, TUseSkin skin, TMeisaiBandHeader* bands = nullptr);
    static void SetDrawEvent(TMyDBGrid& inGV, TMeisaiBandHeader* bands = nullptr);
    static void ClearDrawEvent(TMyDBGrid& inGV, TMeisaiBandHeader* bands = nullptr);
    static bool HasDrawEvent(const TMyDBGrid& inGV) { return bool(inGV.OnDrawTitle); }
    // A header cell's background by its state; `styled` gives the style for
    // the hot and pressed states (null: the flat background).
    static void DrawHeaderBackground(QPainter& p, const QRect& r, THeaderCellState state, const QWidget* styled);
};
