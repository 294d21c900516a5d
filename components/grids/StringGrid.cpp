/*
 * Implements a scrolling grid of strings with fixed header cells, a current cell with an anchor,
 * an editor placed over the current cell, and dragging of boundaries. Geometry comes from
 * m_layout; texts and attached values lie row by row in two parallel vectors that must match its
 * counts. Qt events are passed to methods such as MouseDown and KeyDown, whose moves go through
 * FocusCell: it asks SelectCell, then calls MoveCurrent. HideEditor writes the edited text to the
 * current cell, so it has to run before that cell changes. Size changes end with UpdateScrollBars,
 * which also tells the layout the viewport's size.
 */
#include "StringGrid.h"

#include "GridScrollBar.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// ---------------------------------------------------------------------------
// TInplaceEdit

TInplaceEdit::TInplaceEdit(TStringGrid* grid)
    : QLineEdit(grid->viewport()),
      m_grid(grid)
{
    // The viewport is the parent, so the layout's cell rectangles serve directly as the editor's
    // geometry.
    setFrame(false);
    hide();
}

void TInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    // A paste is filtered character by character: if only digits are accepted, \"1 250\" goes in
    // as 1250. Typing differs, since there one refused character drops the whole key event.
    if (event->matches(QKeySequence::Paste)) {
        QString text;
        for (QChar c : QApplication::clipboard()->text())
            if (m_grid->CanEditAcceptKey(c)) text += c;
        insert(text);
        return;
    }
    // These keys end the edit or move to another cell, so the grid gets them. Left, Right, Home
    // and End stay with the line editor.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_grid->editorKey(event);
        return;
    default:
        break;
    }
    const QString text = event->text();
    // Combinations with Ctrl or Alt count as commands and are not checked as text.
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (QChar c : text) {
            // Backspace and other control characters are not printable, so they pass even when the
            // accepted set lacks them.
            if (c.isPrint() && !m_grid->CanEditAcceptKey(c)) {
                event->accept();
                return;  // refused: the text stays as it was
            }
        }
    }
    QLineEdit::keyPressEvent(event);
    m_grid->UpdateEditorLook(*this);
}

void TInplaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    QWidget* next = QApplication::focusWidget();
    // Focus that stays within the grid keeps the edit open. If it goes elsewhere, or no widget has
    // it, the edit ends and its text is stored.
    if (isVisible() && next != m_grid && !(next && m_grid->isAncestorOf(next))) m_grid->HideEditor();
}

// ---------------------------------------------------------------------------
// TStringGrid

TStringGrid::TStringGrid(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_options(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect)
{
    m_cells.resize(size_t(ColCount()) * size_t(RowCount()));
    m_objects.resize(m_cells.size());
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so PaintGrid has to fill the whole dirty area itself,
    // including what lies beyond the cells.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Needed to get mouse moves while no button is held.
    viewport()->setMouseTracking(true);
    setVerticalScrollBar(new TGridScrollBar(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Bar value 0 stands for the first data row: with two fixed rows, value 3 makes row 5 the top
    // one. The flag ignores changes that UpdateScrollBars makes itself.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_updatingScrollBars) SetTopRow(FixedRows() + v);
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_updatingScrollBars) SetLeftCol(FixedCols() + v);
    });
    applyLineWidths();
}

TStringGrid::~TStringGrid() = default;

// Called after the layout has its new counts, so the old ones come in as arguments. Cells inside
// both the old and the new size keep their content; the others start empty or are dropped.
void TStringGrid::resizeCells(int oldCols, int oldRows)
{
    const int cols = ColCount(), rows = RowCount();
    std::vector<QString> cells(size_t(cols) * size_t(rows));
    std::vector<QVariant> objects(cells.size());
    for (int r = 0; r < std::min(rows, oldRows); ++r)
        for (int c = 0; c < std::min(cols, oldCols); ++c) {
            // The index depends on the column count, so cells move even when only columns are
            // added. Going from 3 to 4 columns, cell (1, 2) moves from 2 * 3 + 1 = 7 to 2 * 4 + 1
            // = 9.
            const size_t from = size_t(r) * size_t(oldCols) + size_t(c);
            cells[size_t(r) * size_t(cols) + size_t(c)] = std::move(m_cells[from]);
            objects[size_t(r) * size_t(cols) + size_t(c)] = std::move(m_objects[from]);
        }
    m_cells = std::move(cells);
    m_objects = std::move(objects);
}

void TStringGrid::SetColCount(int count)
{
    count = std::max(1, count);
    if (count == ColCount()) return;
    // The edited text must be stored while the layout and the vectors still agree on the old
    // column count.
    HideEditor();
    const int oldCols = ColCount(), oldRows = RowCount();
    m_layout.Cols.SetCount(count);
    resizeCells(oldCols, oldRows);
    // A current cell or anchor in a removed column is pulled back to the last one without asking
    // SelectCell.
    if (m_current.X >= count) m_current.X = count - 1;
    if (m_anchor.X >= count) m_anchor.X = count - 1;
    UpdateScrollBars();
    // Runs once the layout, the cells, the current cell and the scroll bars agree on the new
    // count, so an override can use them.
    SizeChanged(oldCols, oldRows);
    InvalidateGrid();
}

void TStringGrid::SetRowCount(int count)
{
    count = std::max(1, count);
    if (count == RowCount()) return;
    // The edited text has to be stored while its row still exists.
    HideEditor();
    const int oldCols = ColCount(), oldRows = RowCount();
    m_layout.Rows.SetCount(count);
    resizeCells(oldCols, oldRows);
    if (m_current.Y >= count) m_current.Y = count - 1;
    if (m_anchor.Y >= count) m_anchor.Y = count - 1;
    UpdateScrollBars();
    SizeChanged(oldCols, oldRows);
    InvalidateGrid();
}

void TStringGrid::SetFixedCols(int count)
{
    m_layout.Cols.SetFixed(count);
    // A current cell that has become a header cell is pushed to the first data column, anchor
    // included. MoveCurrent is used directly, so the move cannot be refused, and the view is not
    // scrolled to it.
    if (HasCurrent() && m_current.X < count) MoveCurrent(count, m_current.Y, true, false);
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::SetFixedRows(int count)
{
    m_layout.Rows.SetFixed(count);
    if (HasCurrent() && m_current.Y < count) MoveCurrent(m_current.X, count, true, false);
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::SetDefaultColWidth(int width)
{
    m_layout.Cols.SetDefaultSize(width);
    ColWidthsChanged();
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    m_layout.Rows.SetDefaultSize(height);
    RowHeightsChanged();
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::SetColWidths(int col, int width)
{
    // An unchanged width ends here without calling the ColWidthsChanged hook. A negative width is
    // compared as 0.
    if (m_layout.Cols.Size(col) == std::max(0, width)) return;
    m_layout.Cols.SetSize(col, width);
    ColWidthsChanged();
    UpdateScrollBars();
    // Follows UpdateScrollBars, because that may change the first visible column and so the place
    // of the edited cell.
    placeEditor();
    InvalidateGrid();
}

void TStringGrid::SetRowHeights(int row, int height)
{
    if (m_layout.Rows.Size(row) == std::max(0, height)) return;
    m_layout.Rows.SetSize(row, height);
    RowHeightsChanged();
    UpdateScrollBars();
    placeEditor();
    InvalidateGrid();
}

void TStringGrid::SetGridLineWidth(int width)
{
    m_gridLineWidth = std::max(0, width);
    applyLineWidths();
}

void TStringGrid::applyLineWidths()
{
    // An axis has a single line width for fixed and data cells. If either kind shows lines, both
    // reserve the space, and PaintGrid fills the unwanted gaps with the background.
    m_layout.Cols.SetLineWidth((m_options & (goFixedVertLine | goVertLine)) ? m_gridLineWidth : 0);
    m_layout.Rows.SetLineWidth((m_options & (goFixedHorzLine | goHorzLine)) ? m_gridLineWidth : 0);
    UpdateScrollBars();
    InvalidateGrid();
}

void TStringGrid::SetOptions(TGridOptions options)
{
    if (options == m_options) return;
    m_options = options;
    // Switching editing off stores the text being edited; it does not discard it.
    if (!(options & goEditing)) HideEditor();
    // The line options decide whether space for lines is reserved, so the widths must be worked
    // out again.
    applyLineWidths();
}

void TStringGrid::SetColor(TColor color)
{
    m_color = color;
    InvalidateGrid();
}

void TStringGrid::SetFixedColor(TColor color)
{
    m_fixedColor = color;
    InvalidateGrid();
}

void TStringGrid::SetCtl3D(bool on)
{
    m_ctl3D = on;
    InvalidateGrid();
}

void TStringGrid::SetPlatformDefaultDrawing(bool on)
{
    m_platformDefaultDrawing = on;
    InvalidateGrid();
}

QString TStringGrid::Cells(int col, int row) const
{
    m_layout.CheckCell(col, row);
    return m_cells[cellIndex(col, row)];
}

void TStringGrid::SetCells(int col, int row, const QString& text)
{
    m_layout.CheckCell(col, row);
    QString& cell = m_cells[cellIndex(col, row)];
    // Unchanged text causes no repaint.
    if (cell == text) return;
    cell = text;
    InvalidateCell(col, row);
}

QVariant TStringGrid::Objects(int col, int row) const
{
    m_layout.CheckCell(col, row);
    return m_objects[cellIndex(col, row)];
}

void TStringGrid::SetObjects(int col, int row, const QVariant& value)
{
    m_layout.CheckCell(col, row);
    // DrawCell paints only the text, so a new value needs no repaint.
    m_objects[cellIndex(col, row)] = value;
}

void TStringGrid::ClearRow(int row)
{
    // SetColCount keeps at least one column, so column 0 serves to check the row.
    m_layout.CheckCell(0, row);
    for (int c = 0; c < ColCount(); ++c) {
        m_cells[cellIndex(c, row)].clear();
        m_objects[cellIndex(c, row)] = QVariant();
    }
    InvalidateRow(row);
}

void TStringGrid::ClearCells()
{
    std::fill(m_cells.begin(), m_cells.end(), QString());
    std::fill(m_objects.begin(), m_objects.end(), QVariant());
    InvalidateGrid();
}

// ---- position

void TStringGrid::SetCol(int col)
{
    // Without a current cell the row is -1; it is raised to 0 so that only the column is really
    // tested.
    m_layout.CheckCell(col, std::max(0, m_current.Y));
    // Without a current cell the move lands in the first data row: with one fixed row, SetCol(3)
    // goes to (3, 1). SelectCell can still refuse it.
    if (col != m_current.X) FocusCell(col, std::max(m_current.Y, FixedRows()), true);
}

void TStringGrid::SetRow(int row)
{
    m_layout.CheckCell(std::max(0, m_current.X), row);
    if (row != m_current.Y) FocusCell(std::max(m_current.X, FixedCols()), row, true);
}

TGridRect TStringGrid::Selection() const
{
    if (!HasCurrent()) return {};
    // The anchor may lie on any side of the current cell. Anchor (4, 6) and current (2, 3) give
    // columns 2 to 4 and rows 3 to 6.
    TGridRect r{std::min(m_anchor.X, m_current.X), std::min(m_anchor.Y, m_current.Y),
                std::max(m_anchor.X, m_current.X), std::max(m_anchor.Y, m_current.Y)};
    // Row selection widens only the result; the current cell keeps its own column.
    if (m_options & goRowSelect) {
        r.Left = FixedCols();
        r.Right = ColCount() - 1;
    }
    return r;
}

void TStringGrid::SetSelection(const TGridRect& rect)
{
    // Taken before the change so that the cells losing their highlight are repainted too.
    const TGridRect old = Selection();
    if (rect.Left < 0 && rect.Top < 0 && rect.Right < 0 && rect.Bottom < 0) {
        // Must come before the current cell is cleared, because HideEditor stores the text there.
        HideEditor();
        m_anchor = m_current = {-1, -1};
    } else {
        m_layout.CheckCell(rect.Left, rect.Top);
        m_layout.CheckCell(rect.Right, rect.Bottom);
        // The lower right corner becomes the current cell and the upper left the anchor. An open
        // editor survives only if its cell stays current. SelectCell is not asked.
        if (TGridCoord{rect.Right, rect.Bottom} != m_current) HideEditor();
        m_anchor = {rect.Left, rect.Top};
        m_current = {rect.Right, rect.Bottom};
    }
    invalidateSelection(old);
    invalidateSelection(Selection());
}

void TStringGrid::SetLeftCol(int col)
{
    const int old = LeftCol();
    m_layout.Cols.SetFirst(col);
    // Compared after SetFirst, so a request that leaves the first column where it was has no
    // further effect.
    if (LeftCol() == old) return;
    UpdateScrollBars();
    placeEditor();
    InvalidateGrid();
    TopLeftChanged();
}

void TStringGrid::SetTopRow(int row)
{
    const int old = TopRow();
    m_layout.Rows.SetFirst(row);
    if (TopRow() == old) return;
    UpdateScrollBars();
    placeEditor();
    InvalidateGrid();
    // Called last, so a handler finds the scroll bars and the editor already in place.
    TopLeftChanged();
}

void TStringGrid::TopLeftChanged()
{
    if (OnTopLeftChanged) OnTopLeftChanged();
}

bool TStringGrid::IsActiveControl() const
{
    // A window remembers its focus widget while it is inactive, so this can be true when
    // HasFocusNow is false.
    const QWidget* f = window()->focusWidget();
    return f && (f == this || isAncestorOf(f));
}

bool TStringGrid::HasFocusNow() const { return hasFocus() || (m_editor && m_editor->hasFocus()); }

void TStringGrid::ScrollToCell(int col, int row)
{
    // Fixed cells do not scroll, so a header column or row leaves its axis as it is.
    if (col >= FixedCols()) SetLeftCol(m_layout.Cols.FirstToShow(col));
    if (row >= FixedRows()) SetTopRow(m_layout.Rows.FirstToShow(row));
}

// A move that can be refused: SelectCell is asked first, and only its consent leads to
// MoveCurrent. Code that must not be refused calls MoveCurrent directly.
void TStringGrid::FocusCell(int col, int row, bool moveAnchor)
{
    m_layout.CheckCell(col, row);
    if (!SelectCell(col, row)) return;
    MoveCurrent(col, row, moveAnchor, true);
}

void TStringGrid::MoveCurrent(int col, int row, bool moveAnchor, bool show)
{
    m_layout.CheckCell(col, row);
    const TGridRect old = Selection();
    // The edited text belongs to the old cell, so it is stored before m_current changes.
    if (TGridCoord{col, row} != m_current) HideEditor();
    m_current = {col, row};
    // The anchor stays behind only when the caller extends a range, range selection is on and an
    // anchor exists; otherwise the selection shrinks to the new cell.
    if (moveAnchor || m_anchor.X < 0 || !(m_options & goRangeSelect)) m_anchor = m_current;
    if (show) ScrollToCell(col, row);
    invalidateSelection(old);
    invalidateSelection(Selection());
}

bool TStringGrid::SelectCell(int col, int row)
{
    bool can = true;
    if (OnSelectCell) OnSelectCell(col, row, can);
    return can;
}

void TStringGrid::SizeChanged(int, int) {}

bool TStringGrid::TakeFocus()
{
    if (focusPolicy() != Qt::NoFocus && isEnabled()) setFocus(Qt::MouseFocusReason);
    // The focus may not have come to the grid, for instance when it is disabled; MouseDown then
    // ignores the press.
    return IsActiveControl();
}

// ---- repaint requests

void TStringGrid::invalidateSelection(const TGridRect& rect)
{
    // Without a current cell Selection() has no cells to repaint.
    if (rect.Left < 0 || rect.Top < 0) return;
    const int lastCol = std::min(rect.Right, m_layout.Cols.LastVisible());
    const int lastRow = std::min(rect.Bottom, m_layout.Rows.LastVisible());
    QRect area;
    for (int r = rect.Top; r <= lastRow; ++r)
        for (int c = rect.Left; c <= lastCol; ++c) {
            const QRect cell = m_layout.CellRect(c, r);
            // Cells that are not on view have an empty rectangle and add nothing.
            if (!cell.isEmpty()) area |= cell;
        }
    // Widened to include the lines around the cells and one pixel more.
    if (!area.isEmpty())
        viewport()->update(area.adjusted(-1, -1, m_layout.Cols.LineWidth() + 1, m_layout.Rows.LineWidth() + 1));
}

void TStringGrid::InvalidateCell(int col, int row)
{
    if (!m_layout.Contains(col, row)) return;
    const QRect cell = m_layout.CellRect(col, row);
    if (cell.isEmpty()) return;
    viewport()->update(cell.adjusted(-1, -1, m_layout.Cols.LineWidth() + 1, m_layout.Rows.LineWidth() + 1));
}

void TStringGrid::InvalidateCol(int col)
{
    if (col < 0 || col >= ColCount()) return;
    const int x = m_layout.Cols.Start(col);
    if (x < 0) return;
    // A 50-pixel column at x = 100 with lines of 1 repaints 53 pixels, from 99 to 151: the cell,
    // its line and one pixel on either side.
    viewport()->update(QRect(x - 1, 0, m_layout.Cols.Size(col) + m_layout.Cols.LineWidth() + 2, viewport()->height()));
}

void TStringGrid::InvalidateRow(int row)
{
    if (row < 0 || row >= RowCount()) return;
    const int y = m_layout.Rows.Start(row);
    if (y < 0) return;
    viewport()->update(QRect(0, y - 1, viewport()->width(), m_layout.Rows.Size(row) + m_layout.Rows.LineWidth() + 2));
}

void TStringGrid::InvalidateGrid() { viewport()->update(); }

// ---- painting

TGridDrawState TStringGrid::DrawStateOf(int col, int row, bool active) const
{
    TGridDrawState state;
    // A header cell is reported as fixed only, even when the selection covers it.
    if (m_layout.IsFixed(col, row)) return gdFixed;
    if (Selection().Contains(col, row)) state |= gdSelected;
    // Without focus the current cell is merely selected, so DrawCell gives it the highlight colour
    // instead of the dotted frame.
    if (active && col == m_current.X && row == m_current.Y) state |= gdFocused;
    return state;
}

void TStringGrid::DrawCell(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state)
{
    if (m_platformDefaultDrawing) {
        const bool selected = (state & gdSelected) && !(state & gdFocused);
        p.fillRect(rect, selected ? palette().highlight().color()
                                  : ToQColor((state & gdFixed) ? m_fixedColor : m_color));
        p.setPen(selected ? palette().highlightedText().color() : palette().text().color());
        p.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   m_cells[cellIndex(col, row)]);
        if (state & gdFocused) {
            QPen pen(palette().text().color(), 1, Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }
    // Called whether or not the default drawing ran, so a handler can add to it or, with it
    // switched off, draw the cell alone.
    if (OnDrawCell) OnDrawCell(p, col, row, rect, state);
}

void TStringGrid::PaintGrid(QPainter& p, const QRect& dirty)
{
    const TGridAxis& cols = m_layout.Cols;
    const TGridAxis& rows = m_layout.Rows;
    const bool active = HasFocusNow();
    const int lastCol = cols.LastVisible(), lastRow = rows.LastVisible();
    const int vLine = cols.LineWidth(), hLine = rows.LineWidth();
    const QColor fixedLine = ToQColor(clBlack), dataLine = ToQColor(clSilver), back = ToQColor(m_color);

    // The fixed cells come first, then those from the first scrolled one on; what lies between is
    // out of view. With one fixed column, first column 5 and last visible 9, the list is 0, 5, 6,
    // 7, 8, 9.
    std::vector<int> colList, rowList;
    for (int c = 0; c < cols.Fixed() && c <= lastCol; ++c) colList.push_back(c);
    for (int c = cols.First(); c <= lastCol; ++c) colList.push_back(c);
    for (int r = 0; r < rows.Fixed() && r <= lastRow; ++r) rowList.push_back(r);
    for (int r = rows.First(); r <= lastRow; ++r) rowList.push_back(r);

    int y = 0;
    for (int r : rowList) {
        const int h = rows.Size(r);
        // Rows outside the dirty area are not drawn, but y must still advance past them.
        if (y <= dirty.bottom() && y + h + hLine > dirty.top()) {
            int x = 0;
            for (int c : colList) {
                const int w = cols.Size(c);
                if (x <= dirty.right() && x + w + vLine > dirty.left()) {
                    const QRect rect(x, y, w, h);
                    const bool fixed = m_layout.IsFixed(c, r);
                    DrawCell(p, c, r, rect, DrawStateOf(c, r, active));
                    // Lines are painted after the cell, so they cover what a handler drew past its
                    // right or lower edge. A line that is switched off is still filled with the
                    // background, since nothing else paints that gap.
                    if (vLine > 0) {
                        const bool draw = fixed ? bool(m_options & goFixedVertLine) : bool(m_options & goVertLine);
                        // The vertical line takes the corner where both lines meet; the horizontal
                        // one covers only the cell's width.
                        p.fillRect(QRect(x + w, y, vLine, h + hLine), draw ? (fixed ? fixedLine : dataLine) : back);
                    }
                    if (hLine > 0) {
                        const bool draw = fixed ? bool(m_options & goFixedHorzLine) : bool(m_options & goHorzLine);
                        p.fillRect(QRect(x, y + h, w, hLine), draw ? (fixed ? fixedLine : dataLine) : back);
                    }
                }
                x += w + vLine;
            }
        }
        y += h + hLine;
    }
    // What lies beyond the cells takes the grid's colour.
    const int right = cols.GridBoundary(), bottom = rows.GridBoundary();
    const QRect all = viewport()->rect();
    // The right strip takes the full height and the lower one ends at `right`, so they do not
    // overlap.
    if (right < all.width()) p.fillRect(QRect(right, 0, all.width() - right, all.height()), back);
    if (bottom < all.height()) p.fillRect(QRect(0, bottom, right, all.height() - bottom), back);
    // Painted last, so the dotted line lies over the cells during a drag.
    if (m_sizingLinePos >= 0) {
        QPen pen(Qt::black, 1, Qt::DotLine);
        p.setPen(pen);
        if (m_sizingLineState == gsColSizing)
            p.drawLine(m_sizingLinePos, 0, m_sizingLinePos, all.height());
        else
            p.drawLine(0, m_sizingLinePos, all.width(), m_sizingLinePos);
    }
}

void TStringGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    PaintGrid(p, event->rect());
}

// Moves the dotted line to `pos`, or removes it when `pos` is negative. It draws nothing itself:
// it requests a repaint of a strip three pixels wide at the old and the new place, and PaintGrid
// draws the line from the stored state.
void TStringGrid::ShowSizingLine(TGridState state, int pos)
{
    auto lineRect = [this](int s, int at) {
        return s == gsColSizing ? QRect(at - 1, 0, 3, viewport()->height()) : QRect(0, at - 1, viewport()->width(), 3);
    };
    if (m_sizingLinePos >= 0) viewport()->update(lineRect(m_sizingLineState, m_sizingLinePos));
    m_sizingLineState = state;
    m_sizingLinePos = pos;
    if (pos >= 0) viewport()->update(lineRect(state, pos));
}

// ---- geometry and scrolling

void TStringGrid::UpdateScrollBars()
{
    // Changing the bars can resize the viewport and lead back here through resizeEvent. The same
    // flag keeps the valueChanged handlers from scrolling the grid.
    if (m_updatingScrollBars) return;
    m_updatingScrollBars = true;
    m_layout.Cols.SetClientExtent(viewport()->width());
    m_layout.Rows.SetClientExtent(viewport()->height());
    // Passing the first column and row back in lets the layout fit them to the new extent.
    m_layout.Cols.SetFirst(m_layout.Cols.First());
    m_layout.Rows.SetFirst(m_layout.Rows.First());
    QScrollBar* v = verticalScrollBar();
    // The bars count data rows and columns, not pixels. With two fixed rows and a last possible
    // top row of 80, the range is 0 to 78.
    v->setRange(0, m_layout.Rows.MaxFirst() - FixedRows());
    v->setPageStep(std::max(1, VisibleRowCount()));
    v->setValue(TopRow() - FixedRows());
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, m_layout.Cols.MaxFirst() - FixedCols());
    h->setPageStep(std::max(1, VisibleColCount()));
    h->setValue(LeftCol() - FixedCols());
    m_updatingScrollBars = false;
}

void TStringGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    placeEditor();
}

// Nothing to shift here: SetLeftCol and SetTopRow change the first cell and ask for the repaint.
void TStringGrid::scrollContentsBy(int, int) {}

QSize TStringGrid::sizeHint() const
{
    int w = 0, h = 0;
    // The loops stop at the limit, so a grid with very many rows does not add up all their
    // heights.
    for (int c = 0; c < ColCount() && w < 800; ++c) w += ColWidths(c) + m_layout.Cols.LineWidth();
    for (int r = 0; r < RowCount() && h < 600; ++r) h += RowHeights(r) + m_layout.Rows.LineWidth();
    const int f = 2 * frameWidth();
    return QSize(std::min(w, 800) + f, std::min(h, 600) + f);
}

// ---- mouse

void TStringGrid::CalcSizingState(QPoint pos, TGridState& state, int& index, int& sizingPos, int& sizingOfs)
{
    state = gsNormal;
    index = -1;
    // Columns are tried before rows, so where both kinds of boundary are in reach in the header
    // corner, the column wins.
    if ((m_options & goColSizing) && pos.y() < m_layout.Rows.FixedBoundary()) {
        const auto hit = m_layout.Cols.HitBoundary(pos.x());
        if (hit.Found) {
            state = gsColSizing;
            index = hit.Index;
            sizingPos = hit.Line;
            sizingOfs = hit.Offset;
            return;
        }
    }
    if ((m_options & goRowSizing) && pos.x() < m_layout.Cols.FixedBoundary()) {
        const auto hit = m_layout.Rows.HitBoundary(pos.y());
        if (hit.Found) {
            state = gsRowSizing;
            index = hit.Index;
            sizingPos = hit.Line;
            sizingOfs = hit.Offset;
        }
    }
}

void TStringGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (!TakeFocus()) return;
    if (button == Qt::LeftButton) {
        TGridState state;
        int index, sizingPos = 0, sizingOfs = 0;
        CalcSizingState(pos, state, index, sizingPos, sizingOfs);
        if (state != gsNormal) {
            HideEditor();
            m_state = state;
            m_sizingIndex = index;
            m_sizingPos = sizingPos;
            m_sizingOfs = sizingOfs;
            ShowSizingLine(state, sizingPos);
        } else {
            const TGridCoord cell = MouseCoord(pos.x(), pos.y());
            if (cell.X >= FixedCols() && cell.Y >= FixedRows()) {
                // With Shift the anchor stays, and the selection stretches from it to the pressed
                // cell.
                const bool extend = (modifiers & Qt::ShiftModifier) && (m_options & goRangeSelect);
                FocusCell(cell.X, cell.Y, !extend);
                if (m_options & goRangeSelect) m_state = gsSelecting;
            }
        }
    }
    // Raised after the press has taken effect, so a handler sees the new current cell or sizing
    // state.
    if (OnMouseDown) OnMouseDown(button, modifiers, pos);
}

void TStringGrid::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (m_state == gsSelecting) {
        const TGridCoord cell = MouseCoord(pos.x(), pos.y());
        // Each newly reached data cell is put to SelectCell. The anchor stays and the view does
        // not scroll, so the range grows within the visible cells.
        if (cell.X >= FixedCols() && cell.Y >= FixedRows() && cell != m_current && SelectCell(cell.X, cell.Y))
            MoveCurrent(cell.X, cell.Y, false, false);
    } else if (m_state == gsColSizing || m_state == gsRowSizing) {
        // The offset is boundary minus pointer, which keeps the line from jumping to the pointer.
        // A boundary at 100 pressed at 98 gives 2, and moving to 130 puts the line at 132.
        m_sizingPos = (m_state == gsColSizing ? pos.x() : pos.y()) + m_sizingOfs;
        ShowSizingLine(m_state, m_sizingPos);
        // Moves during a size drag are not reported to OnMouseMove.
        return;
    }
    if (OnMouseMove) OnMouseMove(buttons, modifiers, pos);
}

void TStringGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (m_state == gsColSizing || m_state == gsRowSizing) {
        ShowSizingLine(gsNormal, -1);
        // The state is reset before a size is set, so the size hooks run while the grid is back in
        // gsNormal.
        const TGridState state = m_state;
        m_state = gsNormal;
        // The new size is the line's position less the space the cells in front take. With 120
        // pixels in front, a line at 170 gives 50; one at 110 would give -10 and is raised to 1.
        if (state == gsColSizing)
            SetColWidths(m_sizingIndex, std::max(1, m_sizingPos - m_layout.Cols.SpanBefore(m_sizingIndex)));
        else
            SetRowHeights(m_sizingIndex, std::max(1, m_sizingPos - m_layout.Rows.SpanBefore(m_sizingIndex)));
    }
    m_state = gsNormal;
    if (OnMouseUp) OnMouseUp(button, modifiers, pos);
}

void TStringGrid::DblClick()
{
    if (CanEditShow()) ShowEditor();
    if (OnDblClick) OnDblClick();
}

void TStringGrid::mousePressEvent(QMouseEvent* event)
{
    MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event)
{
    MouseMove(event->buttons(), event->modifiers(), event->position().toPoint());
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    MouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so for other buttons it is handled as an
    // ordinary press.
    if (event->button() == Qt::LeftButton)
        DblClick();
    else
        MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TStringGrid::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units, but finer devices send less, so the parts are added up.
    // Three events of -40 make one step down; one of -150 makes one step and leaves -30 for the
    // next event.
    m_wheelRemainder += event->angleDelta().y();
    const QPoint pos = event->position().toPoint();
    while (m_wheelRemainder <= -120) {
        m_wheelRemainder += 120;
        DoMouseWheelDown(event->modifiers(), pos);
    }
    while (m_wheelRemainder >= 120) {
        m_wheelRemainder -= 120;
        DoMouseWheelUp(event->modifiers(), pos);
    }
    // Accepted even when no step was made, so the wheel does not scroll a parent instead.
    event->accept();
}

bool TStringGrid::DoMouseWheelDown(Qt::KeyboardModifiers modifiers, QPoint pos)
{
    bool handled = false;
    if (OnMouseWheelDown) OnMouseWheelDown(modifiers, pos, handled);
    if (handled) return true;
    // From a header column the step leads into the first data column.
    if (HasCurrent() && m_current.Y < RowCount() - 1) FocusCell(std::max(m_current.X, FixedCols()), m_current.Y + 1, true);
    return true;
}

bool TStringGrid::DoMouseWheelUp(Qt::KeyboardModifiers modifiers, QPoint pos)
{
    bool handled = false;
    if (OnMouseWheelUp) OnMouseWheelUp(modifiers, pos, handled);
    if (handled) return true;
    if (HasCurrent() && m_current.Y > FixedRows()) FocusCell(std::max(m_current.X, FixedCols()), m_current.Y - 1, true);
    return true;
}

// ---- keys

void TStringGrid::KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (OnKeyDown) {
        OnKeyDown(key, modifiers);
        // The handler runs before the grid's own handling, and a key of 0 ends it here.
        if (key == 0) return;
    }
    // With no current cell, a navigation key only selects the first data cell; the direction does
    // not count.
    if (!HasCurrent()) {
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            FocusCell(FixedCols(), FixedRows(), true);
            break;
        default:
            break;
        }
        return;
    }
    const bool rowSelect = m_options & goRowSelect;
    const bool extend = (modifiers & Qt::ShiftModifier) && (m_options & goRangeSelect) && !rowSelect;
    int c = m_current.X, r = m_current.Y;
    const int page = std::max(1, VisibleRowCount());
    // The cases only work out a target, which may lie outside the grid; it is brought back into
    // range below.
    switch (key) {
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_Left:
        if (!rowSelect) --c;
        break;
    case Qt::Key_Right:
        if (!rowSelect) ++c;
        break;
    case Qt::Key_PageUp: r -= page; break;
    case Qt::Key_PageDown: r += page; break;
    case Qt::Key_Home:
        // With Ctrl only the row changes and the column stays; without it, only the column
        // changes.
        if (modifiers & Qt::ControlModifier) r = FixedRows();
        else if (!rowSelect) c = FixedCols();
        break;
    case Qt::Key_End:
        if (modifiers & Qt::ControlModifier) r = RowCount() - 1;
        else if (!rowSelect) c = ColCount() - 1;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!(m_options & goTabs)) return;
        if (key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier)) {
            // Tab wraps over row ends and from the last cell to the first. With 5 columns, 4 rows
            // and one fixed of each, (4, 2) leads to (1, 3) and (4, 3) to (1, 1). Backtab goes the
            // opposite way.
            if (++c >= ColCount()) {
                c = FixedCols();
                if (++r >= RowCount()) r = FixedRows();
            }
        } else if (--c < FixedCols()) {
            c = ColCount() - 1;
            if (--r < FixedRows()) r = RowCount() - 1;
        }
        break;
    case Qt::Key_F2:
        if (CanEditShow()) ShowEditor();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (CanEditShow()) ShowEditor();
        return;
    default:
        return;
    }
    // Keeps these keys among the data cells: PageDown from row 95 of 100 with a page of 20 ends at
    // row 99.
    c = std::clamp(c, FixedCols(), ColCount() - 1);
    r = std::clamp(r, FixedRows(), RowCount() - 1);
    // At the edge of the grid the target equals the current cell, and SelectCell is not asked
    // again.
    if (c != m_current.X || r != m_current.Y) FocusCell(c, r, !extend);
}

void TStringGrid::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Typing on a cell opens the editor. While editing is on, printable keys that arrive here with
    // no edit open do not reach KeyDown, whether accepted or refused.
    if (typed && (m_options & goEditing) && !m_editorMode) {
        if (!CanEditAcceptKey(text.at(0))) return;
        if (CanEditShow()) {
            ShowEditor();
            // ShowEditor can return without an open edit, so this is tested again.
            if (m_editorMode && m_editor) {
                // The typed text replaces the cell's old text. setText also clears the selection
                // and puts the cursor at the end, so the next key is appended.
                m_editor->setText(text);
                UpdateEditorLook(*m_editor);
            }
        }
        return;
    }
    KeyDown(event->key(), event->modifiers());
}

bool TStringGrid::focusNextPrevChild(bool next)
{
    if (m_options & goTabs) return false;  // Tab moves between cells
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TStringGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Whether the current cell is drawn as focused depends on the focus, so the selection is
    // repainted when the focus comes or goes.
    invalidateSelection(Selection());
}

void TStringGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    invalidateSelection(Selection());
}

// ---- editing

bool TStringGrid::CanEditAcceptKey(QChar) const { return true; }

// Only a current data cell can be edited, and not while whole rows are selected.
bool TStringGrid::CanEditShow() const
{
    return (m_options & goEditing) && !(m_options & goRowSelect) && HasCurrent() && m_current.X >= FixedCols() &&
           m_current.Y >= FixedRows();
}

QString TStringGrid::GetEditText(int col, int row)
{
    QString text = Cells(col, row);
    if (OnGetEditText) OnGetEditText(col, row, text);
    return text;
}

void TStringGrid::SetEditText(int col, int row, const QString& text)
{
    // Stored before the handler runs, so the handler reads the new text from Cells and may put
    // another in its place.
    SetCells(col, row, text);
    if (OnSetEditText) OnSetEditText(col, row, text);
}

QString TStringGrid::GetEditMask(int col, int row)
{
    QString mask;
    if (OnGetEditMask) OnGetEditMask(col, row, mask);
    return mask;
}

void TStringGrid::UpdateEditorLook(TInplaceEdit&) {}

void TStringGrid::SetEditorMode(bool on)
{
    if (on)
        ShowEditor();
    else
        HideEditor();
}

void TStringGrid::ShowEditor()
{
    if (!CanEditShow()) return;
    const int c = m_current.X, r = m_current.Y;
    // Set before the mask is asked for, so that switching the editor off there shows in the test
    // below.
    m_editorMode = true;
    GetEditMask(c, r);  // a descendant may switch the editor off here
    if (!m_editorMode) return;
    // Scrolls first, because placeEditor needs the cell on view to get a usable rectangle.
    ScrollToCell(c, r);
    // Created at the first edit and reused afterwards; its parent, the viewport, owns it.
    if (!m_editor) m_editor = new TInplaceEdit(this);
    m_editor->setFont(font());
    m_editor->setText(GetEditText(c, r));
    UpdateEditorLook(*m_editor);
    placeEditor();
    m_editor->show();
    m_editor->selectAll();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void TStringGrid::placeEditor()
{
    if (!m_editor || !m_editorMode || !HasCurrent()) return;
    const QRect rect = m_layout.CellRect(m_current.X, m_current.Y);
    // If the cell is scrolled out of view, only the widget is hidden. The edit goes on with its
    // text, and the editor returns when the cell does.
    if (rect.isEmpty())
        m_editor->hide();
    else {
        m_editor->setGeometry(rect);
        m_editor->show();
    }
}

// Ends the edit: stores the text in the current cell unless `cancel` is set, hides the editor and
// gives the focus back to the grid. A call with no edit open does nothing, so other methods call
// it freely before they change the current cell.
void TStringGrid::HideEditor(bool cancel)
{
    if (!m_editorMode) return;
    // Cleared first, because storing the text or losing the focus can lead back here; the second
    // call then returns at once.
    m_editorMode = false;
    if (!m_editor) return;
    // Asked before hiding, since a hidden widget loses the focus. The window's remembered focus
    // widget also covers a window that is not active.
    const bool hadFocus = m_editor->hasFocus() || window()->focusWidget() == m_editor;
    if (!cancel && HasCurrent()) SetEditText(m_current.X, m_current.Y, m_editor->text());
    m_editor->hide();
    if (hadFocus) setFocus(Qt::OtherFocusReason);
    InvalidateCell(m_current.X, m_current.Y);
}

void TStringGrid::editorKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape discards the text, while Enter stores it and stays on the cell.
        HideEditor(true);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        HideEditor();
        return;
    default:
        // The text is stored in the old cell before KeyDown moves on with the arrow, page or Tab
        // key.
        HideEditor();
        KeyDown(event->key(), event->modifiers());
        return;
    }
}
