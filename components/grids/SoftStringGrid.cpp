/*
 * Adds selectable header cells, a hot cell, dragging inside the header bands and moves between
 * header and data cells to the base string grid. Three positions live side by side: the base
 * grid's current cell, the selected header cell in m_fixCol and m_fixRow, and the hot cell.
 * SelectAnyCell switches between them: choosing a header cell clears the data selection, and
 * choosing a data cell clears the header selection. While a header cell is selected, SelectCell
 * refuses the base grid's moves, so the header selection has to be cleared before such a move.
 * SoftGridRules decides what a drag does, and FinishSizing applies it.
 */
#include "SoftStringGrid.h"

#include <QPainter>

#include <algorithm>

TSoftStringGrid::TSoftStringGrid(QWidget* parent)
    : TStringGrid(parent)
{
    // Until a row is dragged or a height is set, AdjustSameRowSize hands out the base grid's
    // default height.
    m_sameRowHeight = DefaultRowHeight();
}

// ---- properties

void TSoftStringGrid::SetSizingOptions(TSizingOptions options)
{
    m_sizingOptions = options;
    TGridOptions o = Options();
    if (options & soFixedColSizing) o |= goColSizing;
    if (options & soFixedRowSizing) o |= goRowSizing;
    SetOptions(o);
}

// The limit is the count at the time of the call. The base SetFixedCols does not touch the bands,
// so IsHotHeader and invalidateHotHeaders test both counts.
void TSoftStringGrid::SetNoSelectCols(int count) { m_bands.NoSelectCols = std::clamp(count, 0, FixedCols()); }
void TSoftStringGrid::SetNoSelectRows(int count) { m_bands.NoSelectRows = std::clamp(count, 0, FixedRows()); }
void TSoftStringGrid::SetEdgeCols(int count) { m_bands.EdgeCols = std::clamp(count, 0, ColCount()); }
void TSoftStringGrid::SetEdgeRows(int count) { m_bands.EdgeRows = std::clamp(count, 0, RowCount()); }

void TSoftStringGrid::SetColHotTrack(bool on)
{
    m_colHotTrack = on;
    InvalidateGrid();
}

void TSoftStringGrid::SetRowHotTrack(bool on)
{
    m_rowHotTrack = on;
    InvalidateGrid();
}

void TSoftStringGrid::SetHotTrackColor(TColor color)
{
    m_hotTrackColor = color;
    InvalidateGrid();
}

void TSoftStringGrid::SetHotCol(int col)
{
    if (col != m_hotCol) SelectAnyCell(col, m_hotRow);
}

void TSoftStringGrid::SetHotRow(int row)
{
    if (row != m_hotRow) SelectAnyCell(m_hotCol, row);
}

void TSoftStringGrid::SetStopDrawCell(bool on)
{
    if (on == m_stopDrawCell) return;
    m_stopDrawCell = on;
    if (!on) InvalidateGrid();
}

void TSoftStringGrid::SetDefaultDrawing(bool on)
{
    m_defaultDrawing = on;
    // After DetachPlatformDrawing only the flag above changes, and the base class goes on drawing
    // nothing by itself.
    if (m_platformFollows) SetPlatformDefaultDrawing(on);
    InvalidateGrid();
}

void TSoftStringGrid::DetachPlatformDrawing()
{
    m_platformFollows = false;
    SetPlatformDefaultDrawing(false);
}

bool TSoftStringGrid::IsHotHeader(int col, int row) const
{
    // Row() is -1 when no data cell is current, so `row >= 0` keeps a row of -1 from matching it.
    // With one no-select column and current row 4, cell (0, 4) is hot.
    if (m_rowHotTrack && col < m_bands.NoSelectCols && col < FixedCols() && row >= 0 &&
        (row == Row() || row == m_hotRow))
        return true;
    return m_colHotTrack && row < m_bands.NoSelectRows && row < FixedRows() && col >= 0 &&
           (col == Col() || col == m_hotCol);
}

// ---- virtual steps

bool TSoftStringGrid::CanSelectCell(int, int) { return true; }

void TSoftStringGrid::DoGetCursor(int col, int row, Qt::CursorShape& cursor)
{
    if (OnGetCursor) OnGetCursor(col, row, cursor);
}

void TSoftStringGrid::DoAllowSizing(int x, int y, int index, TGridState state, bool& allowSizing)
{
    if (OnAllowSizing) OnAllowSizing(x, y, index, state, allowSizing);
}

void TSoftStringGrid::NewRowHeight(int, int&) {}

bool TSoftStringGrid::CanEditAcceptKey(QChar key) const { return m_validChars.Accepts(key); }

// The editor calls this after the keys it handles itself, so both settings are compared first and
// touched only when they differ.
void TSoftStringGrid::UpdateEditorLook(TInplaceEdit& editor)
{
    const QColor color = ToQColor(m_inplaceEditorColor);
    if (editor.palette().color(QPalette::Base) != color) {
        QPalette pal = editor.palette();
        pal.setColor(QPalette::Base, color);
        editor.setPalette(pal);
    }
    // A length of 0 means no limit of our own; 32767 is QLineEdit's default.
    const int length = m_inplaceEditorMaxLength > 0 ? m_inplaceEditorMaxLength : 32767;
    if (editor.maxLength() != length) editor.setMaxLength(length);
}

// ---- selection and the hot cell

void TSoftStringGrid::DeleteFixSelect()
{
    if (m_fixCol >= 0 && m_fixRow >= 0) InvalidateCell(m_fixCol, m_fixRow);
}

void TSoftStringGrid::invalidateHotHeaders(int col, int row)
{
    // Only the header cells that IsHotHeader can highlight need a repaint.
    if (m_rowHotTrack)
        for (int c = 0; c < FixedCols() && c < m_bands.NoSelectCols; ++c) InvalidateCell(c, row);
    if (m_colHotTrack)
        for (int r = 0; r < FixedRows() && r < m_bands.NoSelectRows; ++r) InvalidateCell(col, r);
}

void TSoftStringGrid::MoveHotCell(int newCol, int newRow)
{
    if (newCol == m_hotCol && newRow == m_hotRow) return;
    const int oldCol = m_hotCol, oldRow = m_hotRow;
    m_hotCol = newCol;
    m_hotRow = newRow;
    // The old hot cell may lie outside the grid by now if columns or rows were removed.
    if (oldCol >= 0 && oldRow >= 0 && oldCol < ColCount() && oldRow < RowCount()) invalidateHotHeaders(oldCol, oldRow);
    // The new position is already stored; for a cell in a no-select band, or for -1, only the
    // repaint is skipped.
    if (newCol < 0 || newRow < 0 || newCol < m_bands.NoSelectCols || newRow < m_bands.NoSelectRows) return;
    invalidateHotHeaders(newCol, newRow);
}

void TSoftStringGrid::HideGridSelction()
{
    SetSelection({});
    DeleteFixSelect();
    MoveHotCell(-1, -1);
    // Reset last, because DeleteFixSelect still needs the old position to repaint it.
    m_fixCol = m_fixRow = -1;
}

void TSoftStringGrid::SetCurrent(int newCol, int newRow)
{
    m_layout.CheckCell(newCol, newRow);
    // One coordinate of -1 is enough to end the header selection, since HasFixSelect wants both.
    if (newCol >= FixedCols()) m_fixCol = -1;
    if (newRow >= FixedRows()) m_fixRow = -1;
    // SetSelection does not ask SelectCell, so neither OnSelectCell nor a selected header cell can
    // refuse this move.
    SetSelection({newCol, newRow, newCol, newRow});
    ClampInView({newCol, newRow});
    MoveHotCell(newCol, newRow);
}

void TSoftStringGrid::SelectAnyCell(int col, int row)
{
    if (col < m_bands.NoSelectCols || row < m_bands.NoSelectRows || col > ColCount() - 1 || row > RowCount() - 1)
        return;
    // With a data cell already current, only the header selection is dropped here. The move itself
    // is left to the base class, as in MouseDown, where the base call follows.
    if (col >= FixedCols() && row >= FixedRows()) {
        if (Col() == -1 && Row() == -1) {
            bool can = true;
            if (OnSelectCell) OnSelectCell(col, row, can);
            if (!can) return;
            m_fixCol = m_fixRow = -1;  // so the move below is not refused
            MoveCurrent(col, row, true, true);
            MoveHotCell(col, row);
        }
        DeleteFixSelect();
        m_fixCol = m_fixRow = -1;
        return;
    }
    // Choosing the same header cell again does not ask OnFixSelect a second time.
    if (col == m_fixCol && row == m_fixRow) return;
    bool can = true;
    if (OnFixSelect) OnFixSelect(col, row, can);
    if (!can) return;
    // Nothing has changed up to here, so a refusal leaves both selections intact. The old header
    // cell is repainted before MakeFixSelect overwrites its position.
    SetSelection({});
    DeleteFixSelect();
    MakeFixSelect(col, row);
}

void TSoftStringGrid::MakeFixSelect(int col, int row)
{
    m_fixCol = col;
    m_fixRow = row;
    MoveHotCell(col, row);
    InvalidateCell(col, row);
}

bool TSoftStringGrid::SelectCell(int col, int row)
{
    // The base grid's clicks and keys arrive here through FocusCell, and are refused without
    // asking OnSelectCell while a header cell is selected.
    if (HasFixSelect()) return false;
    bool can = true;
    if (OnSelectCell) OnSelectCell(col, row, can);
    // FocusCell asks before it moves, so the hot cell follows each accepted move from here.
    if (can) MoveHotCell(col, row);
    return can;
}

// ---- sizing

void TSoftStringGrid::EndSizeChnage()
{
    // Cleared first, so a descendant's ResetCellData sees SizeChanging() as false.
    m_sizeChanging = false;
    ResetCellData();
}

void TSoftStringGrid::AdjustSameRowSize()
{
    if (m_sizingOptions & soSameAllRowSize) {
        SetDefaultRowHeight(m_sameRowHeight);
    } else if (m_sizingOptions & soSameRowSize) {
        for (int r = std::max(0, m_sameRowSizeStartRow); r < RowCount(); ++r) {
            // Each row starts again from the shared height, so a change by NewRowHeight or the
            // handler does not carry over to the next row.
            int h = m_sameRowHeight;
            NewRowHeight(r, h);
            if (OnNewRowHeight) OnNewRowHeight(r, h);
            SetRowHeights(r, h);
        }
    }
}

void TSoftStringGrid::CalcSizingState(QPoint pos, TGridState& state, int& index, int& sizingPos, int& sizingOfs)
{
    if (!OwnSizing()) {
        TStringGrid::CalcSizingState(pos, state, index, sizingPos, sizingOfs);
        return;
    }
    const auto hit = SoftGridRules::FindSizing(m_layout, m_sizingOptions, Options(), m_bands, pos);
    state = hit.State;
    index = hit.Index;
    // The position and offset stay untouched when nothing is found, so callers must set them
    // beforehand.
    if (state == gsNormal) return;
    bool allow = true;
    // MouseMove calls this too, so the question is asked while hovering over a boundary as well as
    // at the press.
    DoAllowSizing(pos.x(), pos.y(), hit.Index, hit.State, allow);
    if (!allow) {
        state = gsNormal;
        index = -1;
        return;
    }
    sizingPos = hit.Pos;
    sizingOfs = hit.Offset;
}

void TSoftStringGrid::FinishSizing()
{
    ShowSizingLine(gsNormal, -1);
    // Kept in a local because the grid goes back to gsNormal before sizes change.
    const TGridState state = m_state;
    SetGridState(gsNormal);
    if (state == gsColSizing) {
        // Worked out before any width changes, because the result depends on the widths of the
        // columns in front.
        const auto drop = SoftGridRules::DropColumn(m_layout, m_sizingIndex, m_sizingPos, m_sizingOptions);
        SetColWidths(m_sizingIndex, drop.Size);
        // From is -1 when nothing is passed on, and `c >= 0` then ends the loop at once.
        if (drop.AllCells)
            SetDefaultColWidth(drop.Size);
        else
            for (int c = drop.From; c >= 0 && c <= drop.To; ++c) SetColWidths(c, drop.Size);
    } else if (state == gsRowSizing) {
        const auto drop =
            SoftGridRules::DropRow(m_layout, m_sizingIndex, m_sizingPos, m_sizingOptions, m_sameRowSizeStartRow);
        // Remembered so that AdjustSameRowSize can later give the same height to other rows.
        m_sameRowHeight = drop.Size;
        SetRowHeights(m_sizingIndex, drop.Size);
        if (drop.AllCells) {
            SetDefaultRowHeight(drop.Size);
        } else {
            // The dragged row can lie in this range too; it is then set again, with the hooks
            // having their say.
            for (int r = drop.From; r >= 0 && r <= drop.To; ++r) {
                int h = drop.Size;
                NewRowHeight(r, h);
                if (OnNewRowHeight) OnNewRowHeight(r, h);
                SetRowHeights(r, h);
            }
        }
    } else {
        return;
    }
    if (OnChangeSize) OnChangeSize();
}

// ---- mouse and keys

void TSoftStringGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (!TakeFocus()) return;
    if (button == Qt::LeftButton) {
        TGridState state = gsNormal;
        int index = -1, sizingPos = 0, sizingOfs = 0;
        CalcSizingState(pos, state, index, sizingPos, sizingOfs);
        // The base MouseDown is skipped for our own drags, so OnMouseDown is not raised for them.
        if (state != gsNormal && OwnSizing()) {
            HideEditor();
            SetGridState(state);
            m_sizingIndex = index;
            m_sizingPos = sizingPos;
            m_sizingOfs = sizingOfs;
            ShowSizingLine(state, sizingPos);
            return;
        }
        // Must come before the base call. It selects header cells, which the base ignores, and
        // clears a header selection that would make SelectCell refuse the base's move to a data
        // cell.
        if (state == gsNormal) {
            const TGridCoord cell = MouseCoord(pos.x(), pos.y());
            SelectAnyCell(cell.X, cell.Y);
        }
    }
    TStringGrid::MouseDown(button, modifiers, pos);
}

void TSoftStringGrid::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (GridState() == gsNormal && buttons == Qt::NoButton && modifiers == Qt::NoModifier) {
        Qt::CursorShape cursor;
        TGridState state = gsNormal;
        int index = -1, sizingPos = 0, sizingOfs = 0;
        CalcSizingState(pos, state, index, sizingPos, sizingOfs);
        const TGridCoord cell = MouseCoord(pos.x(), pos.y());
        if (state == gsColSizing)
            cursor = Qt::SplitHCursor;
        else if (state == gsRowSizing)
            cursor = Qt::SplitVCursor;
        else
            cursor = SoftGridRules::CellCursor(m_layout, Options(), m_bands, m_cursorNoEdit, cell.X, cell.Y);
        // Asked over boundaries as well, so a handler can replace the split cursors too.
        DoGetCursor(cell.X, cell.Y, cursor);
        viewport()->setCursor(cursor);
    }
    TStringGrid::MouseMove(buttons, modifiers, pos);
}

void TSoftStringGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    // The base MouseUp would set the size with no upper limit and pass it on to no other cells.
    // OnMouseUp is raised here because that call is skipped.
    if (OwnSizing() && (GridState() == gsColSizing || GridState() == gsRowSizing)) {
        FinishSizing();
        SetGridState(gsNormal);
        if (OnMouseUp) OnMouseUp(button, modifiers, pos);
        return;
    }
    TStringGrid::MouseUp(button, modifiers, pos);
}

void TSoftStringGrid::KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const bool rowSelect = Options() & goRowSelect;
    // No data cell is current, so the arrows start from the hot cell and the base class is not
    // called. With two fixed columns, one of them no-select, Right from hot cell (1, 5) chooses
    // data cell (2, 5) and makes it current.
    if (Col() == -1 && Row() == -1) {
        switch (key) {
        case Qt::Key_Left:
            if (!rowSelect) SelectAnyCell(m_hotCol - 1, m_hotRow);
            break;
        case Qt::Key_Right:
            if (!rowSelect) SelectAnyCell(m_hotCol + 1, m_hotRow);
            break;
        case Qt::Key_Up: SelectAnyCell(m_hotCol, m_hotRow - 1); break;
        case Qt::Key_Down: SelectAnyCell(m_hotCol, m_hotRow + 1); break;
        default: break;
        }
        return;
    }
    // Steps from the first data column or row into the headers. If that selects a header cell, the
    // base KeyDown below finds no current cell and tries the first data cell, which SelectCell
    // refuses.
    if (key == Qt::Key_Left && Col() == FixedCols() && !rowSelect)
        SelectAnyCell(Col() - 1, m_hotRow);
    else if (key == Qt::Key_Up && Row() == FixedRows())
        SelectAnyCell(Col(), Row() - 1);
    TStringGrid::KeyDown(key, modifiers);
}

bool TSoftStringGrid::DoMouseWheelDown(Qt::KeyboardModifiers modifiers, QPoint pos)
{
    bool handled = false;
    if (OnMouseWheelDown) OnMouseWheelDown(modifiers, pos, handled);
    if (handled) return true;
    // Without a current data cell the wheel moves the hot cell instead, provided its column is
    // outside the no-select band.
    if (Col() < 0 || Col() > ColCount() - 1) {
        if (m_hotCol >= m_bands.NoSelectCols && m_hotCol <= ColCount() - 1 && m_hotRow < RowCount() - 1)
            SetHotRow(m_hotRow + 1);
    } else if (Row() < RowCount() - 1) {
        FocusCell(Col(), Row() + 1, true);
    }
    return true;
}

bool TSoftStringGrid::DoMouseWheelUp(Qt::KeyboardModifiers modifiers, QPoint pos)
{
    bool handled = false;
    if (OnMouseWheelUp) OnMouseWheelUp(modifiers, pos, handled);
    if (handled) return true;
    if (Col() < 0 || Col() > ColCount() - 1) {
        if (m_hotCol >= m_bands.NoSelectCols && m_hotCol <= ColCount() - 1 && m_hotRow > 0) SetHotRow(m_hotRow - 1);
    } else if (Row() > FixedRows()) {
        FocusCell(Col(), Row() - 1, true);
    } else {
        // At the first data row the wheel goes on into the header. With two fixed rows and one
        // no-select row, it steps from row 2 to row 1 and no further.
        SelectAnyCell(Col(), Row() - 1);
    }
    return true;
}

// ---- painting

void TSoftStringGrid::PaintGrid(QPainter& painter, const QRect& dirty)
{
    // Leaves out the lines and the area beyond the cells as well.
    if (m_stopDrawCell) return;
    TStringGrid::PaintGrid(painter, dirty);
}

void TSoftStringGrid::DrawCell(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state)
{
    if (m_stopDrawCell) return;
    if (PlatformDefaultDrawing() && IsHotHeader(col, row)) {
        p.fillRect(rect, ToQColor(m_hotTrackColor));
        p.setPen(palette().text().color());
        p.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Cells(col, row));
        // The base DrawCell is not called for a hot header, so the handler is called here, after
        // the default drawing.
        if (OnDrawCell) OnDrawCell(p, col, row, rect, state);
    } else {
        TStringGrid::DrawCell(p, col, row, rect, state);
    }
    // Drawn last, so the mark lies over what an OnDrawCell handler painted.
    if (PlatformDefaultDrawing() && col == m_fixCol && row == m_fixRow && (Options() & goDrawFocusSelected)) {
        p.setPen(QPen(palette().text().color(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}
