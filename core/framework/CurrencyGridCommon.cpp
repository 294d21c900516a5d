/*
 * Keeps one look for the whole program and brings it to the grids along two paths.
 * SetCommonGridStyle and SetGridColorScheme copy colours into a grid when they are called, so a
 * new look reaches those colours when they are called again. The default line handler reads the
 * store at each draw and follows at once. CurrencyGridDrawColor works per cell from the colour set
 * the grid already holds, not from the store.
 */
#include "CurrencyGridCommon.h"

#include "Exceptions.h"

#include <QPalette>

namespace {

TGridLook& lookStore()
{
    static TGridLook look;
    return look;
}

TColor setColor(const TGridColorSet& set, TGridColors role) { return set[std::size_t(role)]; }

}  // namespace

const TGridLook& GridLook() { return lookStore(); }

void SetGridLook(TGridLook look) { lookStore() = std::move(look); }

void SetCommonGridStyle(TCurrencyGrid& grid)
{
    grid.setFrameShape(QFrame::NoFrame);
    grid.SetCtl3D(false);
    if (QWidget* parent = grid.parentWidget())
        grid.SetColor(FromQColor(parent->palette().color(QPalette::Window)));
    grid.SetFixCellStyle(fsRect);
    grid.SetOptions(grid.Options() & ~GridLineOptions);
    // A handler that is already there stays, so a screen may set its own before or after this
    // call.
    if (!grid.OnDrawColor)
        grid.OnDrawColor = [](int, int, TGridDrawState, TColor&, TColor& pen, TColor&, TColor&) {
            pen = GridLook().GridLineColor;
        };
}

void SetGridColorScheme(TExpandCurrencyGrid& grid, int scheme, bool withNodeImages)
{
    SetCommonGridStyle(grid);
    // The common style is in force even for an unknown scheme. Scheme 1 reads ColorSets[0] and
    // scheme 6 reads ColorSets[5].
    if (scheme < 1 || scheme > 6) return;
    const TGridLook& look = GridLook();
    const TGridColorSet& set = look.ColorSets[std::size_t(scheme - 1)];
    grid.SetColor(look.ContentColor);
    grid.SetGridlColor(set);
    grid.SetRowOddColor(setColor(set, ccOdd));
    grid.SetRowEvenColor(setColor(set, ccEven));
    grid.SetFixedColor(setColor(set, ccFix));
    grid.SetHotTrackColor(setColor(set, ccFixHotTrack));
    grid.SetHotSelColor(look.SelectedColor);
    grid.SetSelColor(look.OffSelectedColor);
    grid.SetCharVOffset(1);
    grid.SetImages(withNodeImages ? look.NodeImages : QList<QPixmap>{});
}

void CurrencyGridDrawColor(const TExpandCurrencyGrid& grid, int col, int row, const IGridRowNode* rowNode,
                           TGridDrawState state, const TGridColorHandler& handler, TColor& fontColor,
                           TColor& penColor, TColor& brushColor)
{
    const auto* data = rowNode ? static_cast<const THimokuData*>(rowNode->Data()) : nullptr;
    // Tested before the selection, so a node without data is reported even when its cell is
    // selected.
    if (rowNode && !data)
        throw zk::EAssertionFailed(
            QStringLiteral("CurrencyGridDrawColor: the node of row %1 carries no category").arg(row));
    if (state & gdSelected) return;

    const TGridColorSet& c = grid.GridlColor();
    const int kind = data ? int(data->NodeType) : 0;
    if (!(state & gdFixed)) {
        if (!data) {
            brushColor = setColor(c, ccFix);
        } else if (kind == 20) {
            brushColor = setColor(c, ccFix);
            penColor = setColor(c, ccFixGridLine);
        } else if (kind == 40) {
            brushColor = setColor(c, ccFixBunrui);
            penColor = setColor(c, ccFixGridLine);
        } else if (kind == 50) {
            brushColor = setColor(c, ccBunrui);
            penColor = setColor(c, ccFixGridLine);
        }
    } else if (col > 0 && row > 0) {
        // Ordinary rows alternate: row 3 takes ccFixOdd, row 4 ccFixEven. Row 0 and column 0 keep
        // the colours passed in.
        if (!data || kind == 20)
            brushColor = setColor(c, ccFix);
        else if (kind == 40)
            brushColor = setColor(c, ccFixBunrui);
        else if (kind == 50)
            brushColor = setColor(c, ccBunrui);
        else
            brushColor = setColor(c, row % 2 ? ccFixOdd : ccFixEven);
    }
    // Runs last, so a screen's colours win over the common ones; data is null for a row without a
    // node.
    if (handler) handler(col, row, data, fontColor, penColor, brushColor);
}
