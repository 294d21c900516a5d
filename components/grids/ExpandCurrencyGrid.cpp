/*
 * Paints a grid whose rows can follow the nodes of a category tree, and turns presses, keys and
 * wheel steps into opening nodes or moving the selection. m_nodes holds one weak reference per
 * cell; RowNode locks the one in column m_dataInfoCol, and the painting, cursor and press code
 * starts from that node. Indents, colours and the effect of a click are decided by
 * ExpandGridRules, while this class supplies the state and carries the decisions out. Several
 * overrides adjust their arguments first and then hand them to TCurrencyGrid.
 */
#include "ExpandCurrencyGrid.h"

#include "GridPaint.h"

#include <QPainter>

#include <algorithm>

using namespace ExpandGridRules;
using GridPaint::Bottom;
using GridPaint::Right;
using R = GridColorRole;

TExpandCurrencyGrid::TExpandCurrencyGrid(QWidget* parent)
    : TCurrencyGrid(parent)
{
    // Virtual calls made while the base class is being constructed do not reach this class, so the
    // table gets its first size here.
    m_nodes.resize(size_t(ColCount()) * size_t(RowCount()));
    SetHotTrackColor(clWhite);
    MakeSetCellColor();
}

// ---- properties

void TExpandCurrencyGrid::SetImages(const QList<QPixmap>& images)
{
    m_images = images;
    InvalidateGrid();
}

void TExpandCurrencyGrid::SetDataInfoCol(int col)
{
    m_dataInfoCol = col;
    InvalidateGrid();
}

void TExpandCurrencyGrid::SetHimokuTreeMode(TGridTreeMode mode)
{
    m_treeMode = mode;
    InvalidateGrid();
}

void TExpandCurrencyGrid::SetUseTree(bool on)
{
    m_useTree = on;
    InvalidateGrid();
}

void TExpandCurrencyGrid::SetIndentOffset(int levels)
{
    m_indentOffset = levels;
    InvalidateGrid();
}

void TExpandCurrencyGrid::SetGridlColor(const TGridColorSet& colors)
{
    m_colors = colors;
    InvalidateGrid();
}

// Replaces the whole set, including anything given to SetGridlColor, and does not repaint; the
// caller has to invalidate the grid.
void TExpandCurrencyGrid::MakeSetCellColor()
{
    const TColor fontColor = ColorToRGB(clWindowText);
    const TColor sel = ColorToRGB(SelColor()), selFont = ColorToRGB(SelFontColor());
    m_colors = MakeGridlColor(ColorToRGB(FixedColor()), ColorToRGB(FixEndColor()), fontColor, clSilver,
                              ColorToRGB(RowEvenColor()), ColorToRGB(RowOddColor()), fontColor, clSilver, sel, sel,
                              selFont, sel, sel, selFont, false);
}

void TExpandCurrencyGrid::SetFixEndColor(TColor color)
{
    // The base class must store the colour first, because MakeSetCellColor reads it back through
    // FixEndColor().
    TCurrencyGrid::SetFixEndColor(color);
    MakeSetCellColor();
    InvalidateGrid();
}

// ---- binding

void TExpandCurrencyGrid::SetCellNode(int col, int row, TGridRowNodeRef node)
{
    m_layout.CheckCell(col, row);
    // The cells of one row lie side by side: with 5 columns, column 3 of row 2 is entry 2 * 5 + 3
    // = 13. CellNode must use the same formula. The whole row is repainted, since the node in the
    // data column also decides the text style of the row's other cells.
    m_nodes.at(size_t(row) * size_t(ColCount()) + size_t(col)) = std::move(node);
    InvalidateRow(row);
}

// The returned shared_ptr keeps the node alive while the caller works with it. An expired
// reference, an empty one and an index beyond the table all give null.
std::shared_ptr<IGridRowNode> TExpandCurrencyGrid::CellNode(int col, int row) const
{
    m_layout.CheckCell(col, row);
    const size_t i = size_t(row) * size_t(ColCount()) + size_t(col);
    return i < m_nodes.size() ? m_nodes[i].lock() : nullptr;
}

void TExpandCurrencyGrid::UnbindRows()
{
    // Sizes and empties the table in one step, so it also serves after the counts have changed.
    m_nodes.assign(size_t(ColCount()) * size_t(RowCount()), {});
    InvalidateGrid();
}

void TExpandCurrencyGrid::TreeRebuilt()
{
    // Dropped before the owner is asked, so a row that OnBindRows leaves out stays unbound instead
    // of keeping a node of the former tree.
    UnbindRows();
    if (OnBindRows) OnBindRows(*this);
    InvalidateGrid();
}

void TExpandCurrencyGrid::ResetCellData()
{
    TCurrencyGrid::ResetCellData();
    // The table always matches the counts, even inside a size-change bracket.
    if (!SizeChanging() || m_nodes.size() != size_t(ColCount()) * size_t(RowCount())) UnbindRows();
}

void TExpandCurrencyGrid::Clear()
{
    TCurrencyGrid::Clear();
    // Runs after the base class, so the table is sized from the counts that Clear leaves behind.
    UnbindRows();
}

// ---- questions

bool TExpandCurrencyGrid::CanSelectCell(int col, int row)
{
    // Without a handler each cell can be selected; the base class is not asked.
    bool can = true;
    if (OnBeforeSelectCell) OnBeforeSelectCell(col, row, can);
    return can;
}

int TExpandCurrencyGrid::GetNodeIndent(const IGridRowNode* node, double w) const
{
    return NodeIndent(node, w, HasImages(), m_indentOffset);
}

void TExpandCurrencyGrid::CalcHimokuRect(int row, QRect& rect, double imageWidth) const
{
    // Heading rows and unbound rows keep their rectangle. UseTree is not looked at here, so the
    // indent applies even when the screen shows none.
    if (!isDataRow(row)) return;
    const auto node = RowNode(row);
    if (node) rect.setLeft(rect.left() + GetNodeIndent(node.get(), imageWidth));
}

// Compares records, not node pointers, so a node from another tree finds the row that shows the
// same record. If a category is closed and its child has no row, the climb ends at the nearest
// ancestor that has one.
int TExpandCurrencyGrid::SearchVisibleNode(const IGridRowNode* node, int himokuCol) const
{
    int col = himokuCol;
    while (node) {
        // An out-of-range himokuCol skips the scan for the node itself, where CellNode would
        // throw, and the search goes on with the parent in column 0.
        if (col >= 0 && col < ColCount()) {
            for (int r = FixedRows(); r < RowCount(); ++r) {
                const auto bound = CellNode(col, r);
                if (bound && bound->Data() == node->Data()) return r;
            }
        }
        node = node->Parent();
        col = 0;
    }
    return -1;
}

void TExpandCurrencyGrid::DoGetCursor(int col, int row, Qt::CursorShape& cursor)
{
    // The cell is tested first because RowNode throws outside the grid. Unbound rows keep the
    // cursor passed in.
    if (m_layout.Contains(col, row) && isDataRow(row)) {
        if (const auto node = RowNode(row)) {
            const int type = node->Data() ? node->NodeType() : 0;
            const bool item = type == GridNodeType::UserGroup || type == GridNodeType::UserItem;
            cursor = (col >= FixedCols() && item) ? Qt::PointingHandCursor : Qt::ArrowCursor;
        }
    }
    TCurrencyGrid::DoGetCursor(col, row, cursor);
}

// ---- drawing

void TExpandCurrencyGrid::DrawExpandBtn(QPainter& p, const QRect& rect, bool expanded) const
{
    if (!HasImages()) return;
    const QPixmap& image = m_images.at(expanded ? 1 : 0);
    const QSize size = image.deviceIndependentSize().toSize();
    // Drawn to the left of rect, in the room the indent has made. With rect.left() 40 and an image
    // 9 wide the button starts at 29; in a row 20 high a 9 high image sits 5 below the top.
    p.drawPixmap(rect.left() - size.width() - 2, rect.top() + (rect.height() - size.height()) / 2, image);
}

void TExpandCurrencyGrid::DoBeforeDrawCellEX(QPainter& p, int col, int row, QRect& rect, bool& defaultDrawing,
                                             TGridDrawState state)
{
    if (col == m_dataInfoCol && m_useTree) {
        if (!HasImages()) return;
        // One and a half image widths: a 9 wide image gives 13.5, which the indent rounds to 14.
        // That leaves room for the button and its gap of 2.
        const double w = m_images.at(0).deviceIndependentSize().width() * 3 / 2;
        const auto node = isDataRow(row) ? RowNode(row) : nullptr;
        // rect is a reference, so the base class and the caller go on with the shifted edge.
        rect.setLeft(rect.left() + GetNodeIndent(node.get(), w));
    }
    TCurrencyGrid::DoBeforeDrawCellEX(p, col, row, rect, defaultDrawing, state);
}

void TExpandCurrencyGrid::DoDrawCellEX(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state)
{
    const auto node = isDataRow(row) ? RowNode(row) : nullptr;
    if (node && node->HasChildren()) {
        if (col <= m_dataInfoCol && GetCellState(FixedCols(), row) != csFixed) {
            // The button shows the state of the node in the grid's own tree, the one a press
            // toggles, while the pen width below follows the row's node.
            const IGridRowNode* mode = ModeNode(node.get(), m_treeMode);
            // The button stays inside its own cell.
            p.save();
            // The clip is the full cell, not rect, because the button lies left of rect. An
            // existing clip is narrowed rather than replaced, so a partial repaint stays within
            // its area.
            p.setClipRect(m_cellOrg, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
            DrawExpandBtn(p, rect, mode->Expanded());
            p.restore();
        }
        // Set after restore() so that the wider pen is still in place when the base class draws.
        if (!(state & gdFixed) && node->Expanded()) p.setPen(QPen(p.pen().color(), 2, Qt::SolidLine));
    }
    TCurrencyGrid::DoDrawCellEX(p, col, row, rect, state);
}

void TExpandCurrencyGrid::DoDrawText(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state,
                                     QString& text, TCellFont& cellFont, bool& done)
{
    // Starting from the widget's font keeps the bold of an earlier cell from carrying over. When
    // the style has no colour, the one already in cellFont stays.
    cellFont.Font = font();
    const auto node = RowNode(row);
    const TTextStyle style = TextStyle(m_colors, node.get(), isDataRow(row), state);
    cellFont.Font.setBold(style.Bold);
    if (style.Color) cellFont.Color = ToQColor(*style.Color);
    TCurrencyGrid::DoDrawText(p, col, row, rect, state, text, cellFont, done);
}

// Paints background, edges and outline in that order, since the fill would cover lines drawn
// before it. The base class version is not called.
void TExpandCurrencyGrid::DrawCellColor(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state)
{
    TCellColors colors = CellColors(m_colors, state, row);
    TColor font = colors.Font, pen = colors.Pen, brush = colors.Brush, brushEnd = colors.BrushEnd;
    if (OnDrawColor) OnDrawColor(col, row, state, font, pen, brush, brushEnd);
    m_cellFont.Color = ToQColor(font);
    const bool hot = IsHotRowHeader(col, row) || IsHotColHeader(col, row);
    // Chosen after OnDrawColor, so on a hot heading the tracking colour wins over the handler's
    // brush, while the handler's end colour still counts.
    const TColor start = hot ? GridColor(m_colors, R::FixHotTrack) : brush;
    if (colors.Gradient)
        GridPaint::Gradient(p, rect, ToQColor(start), ToQColor(brushEnd), true);
    else
        p.fillRect(rect, ToQColor(start));

    const QColor penColor = ToQColor(pen);
    // With no grid line option set, the cell draws its own bottom and right edges in the pen
    // colour, which the handler may have changed.
    if (!(Options() & GridLineOptions)) {
        GridPaint::Polyline(p,
                            {{rect.left() - 1, Bottom(rect) - 1}, {Right(rect) - 1, Bottom(rect) - 1},
                             {Right(rect) - 1, rect.top() - 1}},
                            penColor);
    } else if ((state & gdFixed) && Ctl3D()) {
        GridPaint::Frame3D(p, rect.adjusted(0, 0, 1, 1), ToQColor(clBtnHighlight), ToQColor(clBtnShadow), 1);
    }

    const QColor line = ToQColor(GridColor(m_colors, R::FixGridLine));
    // The line above a Top row is drawn piece by piece, one for each cell painted. The tests below
    // add the outline along the outer cells of the grid.
    const auto node = isDataRow(row) ? RowNode(row) : nullptr;
    if (node && node->Data() && node->NodeType() == GridNodeType::Top)
        GridPaint::Line(p, {rect.left() - 1, rect.top()}, {Right(rect), rect.top()}, line);
    if (row == 0) GridPaint::Line(p, {rect.left() - 1, rect.top()}, {Right(rect) - 1, rect.top()}, line);
    if (col == 0) GridPaint::Line(p, {rect.left(), rect.top()}, {rect.left(), Bottom(rect)}, line);
    if (row == RowCount() - 1)
        GridPaint::Line(p, {rect.left(), Bottom(rect) - 1}, {Right(rect), Bottom(rect) - 1}, line);
    if (col == ColCount() - 1)
        GridPaint::Line(p, {Right(rect) - 1, rect.top()}, {Right(rect) - 1, Bottom(rect)}, line);
}

// ---- press, keys and wheel

void TExpandCurrencyGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    HideEditor();
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    // Works on a local copy of the state. If the press would start a column or row resize, the
    // tree is left alone and the base class gets the press, so dragging a border does not toggle a
    // category.
    TGridState sizing = GridState();
    if (sizing == gsNormal && button == Qt::LeftButton) {
        int index, sizingPos = 0, sizingOfs = 0;
        CalcSizingState(pos, sizing, index, sizingPos, sizingOfs);
    }
    if (sizing == gsNormal && m_layout.Contains(cell.X, cell.Y)) {
        // node keeps the row's node alive for the whole block. mode may belong to another tree and
        // is a plain pointer, so it has to stay valid through OnExpandChanging.
        if (const auto node = RowNode(cell.Y)) {
            IGridRowNode* mode = ModeNode(node.get(), m_treeMode);
            switch (CategoryClick(mode, cell.X <= m_dataInfoCol, isDataRow(cell.Y))) {
            case TCategoryClick::Ignore: return;
            case TCategoryClick::Toggle: {
                bool allow = true;
                if (OnExpandChanging) OnExpandChanging(cell.X, cell.Y, mode, allow);
                // A refusal ends the press here: nothing opens and the base class does not select
                // the cell.
                if (!allow) return;
                mode->SetExpanded(!mode->Expanded());
                // The main and fixed-budget trees follow the grid's tree.
                for (TGridTreeMode other : {TGridTreeMode::Main, TGridTreeMode::Fixb})
                    if (IGridRowNode* n = mode->TreeNode(other); n && n != mode) n->SetExpanded(mode->Expanded());
                // Just the pressed row is repainted. No rows are added or removed here; a screen
                // that shows or hides children does so in OnExpandChange.
                InvalidateRow(cell.Y);
                if (OnExpandChange) OnExpandChange(cell.X, cell.Y, mode);
                break;
            }
            case TCategoryClick::Select:
            case TCategoryClick::PassOn: break;
            }
        }
    }
    TCurrencyGrid::MouseDown(button, modifiers, pos);
}

void TExpandCurrencyGrid::KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (HasCurrent() && Col() >= NoSelectCols() && Col() <= ColCount() - 1) {
        // Refused rows are skipped up to the first data row and down to the
        // last row, so no selectable row is out of reach of the keys.
        if (key == Qt::Key_Up) {
            // With 1 fixed row and NoSelectRows 1 the limit is min(2, 1) = 1, so from row 4 the
            // rows 3, 2 and 1 are tried.
            for (int r = Row() - 1; r >= std::min(NoSelectRows() + 1, FixedRows()); --r)
                if (SelectCell(Col(), r)) {
                    MoveCurrent(Col(), r, true, true);
                    return;
                }
            // Reached when no row above accepts the selection: the view scrolls up, and the key
            // still goes to the base class.
            SetTopRow(NoSelectRows());
        } else if (key == Qt::Key_Down) {
            for (int r = Row() + 1; r <= RowCount() - 1; ++r)
                if (SelectCell(Col(), r)) {
                    MoveCurrent(Col(), r, true, true);
                    return;
                }
        }
    }
    TCurrencyGrid::KeyDown(key, modifiers);
}

// OnCheckSelect must be set, as calling an empty std::function throws; both wheel handlers test it
// first.
int TExpandCurrencyGrid::checkSelect(int col, int from, int step, const std::function<bool(int)>& more)
{
    for (int r = from; more(r); r += step) {
        bool outBreak = false;
        const bool pick = OnCheckSelect(col, r, outBreak);
        // Giving up outranks a pick made in the same call.
        if (outBreak) return -1;
        if (pick) return r;
    }
    return -1;
}

bool TExpandCurrencyGrid::DoMouseWheelDown(Qt::KeyboardModifiers modifiers, QPoint pos)
{
    // Without focus the result is false. From here on each path returns true, even when the
    // selection cannot move.
    if (!HasFocusNow()) return false;
    bool handled = false;
    if (OnMouseWheelDown) OnMouseWheelDown(modifiers, pos, handled);
    if (handled) return true;
    // Without a current cell the step starts from the fixed selection.
    const int col = Col() >= 0 ? Col() : FixCol();
    if (!columnInWheelRange(col)) return true;
    int row = Row() >= 0 ? Row() + 1 : FixRow() + 1;
    if (row > RowCount() - 1) return true;
    if (OnCheckSelect) {
        row = checkSelect(col, row, 1, [this](int r) { return r <= RowCount() - 1; });
        if (row < 0) return true;
    }
    // Read before ClearFixSelect, so the cell that was marked can still be repainted.
    const int oldFixCol = FixCol(), oldFixRow = FixRow();
    ClearFixSelect();
    // A current data cell moves by focus. Otherwise the step leaves the fixed selection, and a new
    // one-cell selection is made if the target accepts it.
    if (HasCurrent() && Col() >= FixedCols() && Row() >= FixedRows()) {
        FocusCell(col, row, true);
    } else if (SelectCell(col, row)) {
        InvalidateCell(oldFixCol, oldFixRow);
        SetSelection({col, row, col, row});
    }
    return true;
}

bool TExpandCurrencyGrid::DoMouseWheelUp(Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (!HasFocusNow()) return false;
    bool handled = false;
    if (OnMouseWheelUp) OnMouseWheelUp(modifiers, pos, handled);
    if (handled) return true;
    const int col = Col() >= 0 ? Col() : FixCol();
    if (!columnInWheelRange(col)) return true;
    // From row 4 the first candidate is 3. Rows above NoSelectRows are out of reach.
    int row = (Row() >= 0 ? Row() : FixRow()) - 1;
    if (row < 0 || row < NoSelectRows()) return true;
    if (OnCheckSelect) {
        row = checkSelect(col, row, -1, [this](int r) { return r > NoSelectRows(); });
        if (row < 0) return true;
    }
    const int oldFixCol = FixCol(), oldFixRow = FixRow();
    ClearFixSelect();
    if (SelectCell(col, row)) {
        // A target in the headings cannot be an ordinary selection, so that one is emptied and the
        // fixed selection takes its place.
        if (col < FixedCols() || row < FixedRows()) {
            SetSelection({});
            InvalidateCell(oldFixCol, oldFixRow);
            MakeFixSelect(col, row);
        } else {
            MoveCurrent(col, row, true, true);
        }
    } else {
        // The target refused, so the fixed selection cleared above is put back. At the topmost
        // reachable row the view also scrolls to the first data row.
        SetFixSelect(oldFixCol, oldFixRow);
        if (row == NoSelectRows()) SetTopRow(FixedRows());
    }
    return true;
}
