/*
 * A grid whose cells show either their own string or one or two money amounts. Strings stay in the
 * base grid; amounts, states and alignments live in m_cells, which is rebuilt, losing its
 * contents, when the size or a layer switch is set. Painting runs from DrawCell to DrawCellEX: the
 * owner's hook, the background in the chosen style, then the text through TextDraw. The background
 * step can leave a font colour in m_cellFont for the text, so that order matters. SetData marks a
 * changed amount, RefershChanged invalidates the marked cells, and drawing clears the marks.
 */
#include "CurrencyGrid.h"

#include "GridPaint.h"

#include <QPainter>

using zk::Currency;
using GridPaint::Bottom;
using GridPaint::Right;

TCurrencyGrid::TCurrencyGrid(QWidget* parent)
    : TSoftStringGrid(parent)
{
    DetachPlatformDrawing();
    SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goEditing);
    SetColHotTrack(false);
    SetRowHotTrack(false);
    SetHotTrackColor(0xFF0000);
    TValidChars chars = TValidChars::Of(u"*+-/0123456789");
    chars.Include(GridNumberFormat().DecimalSeparator);
    SetValidChars(chars);
    ResetCellData();
}

// ---- properties

void TCurrencyGrid::SetDataDraw(bool on)
{
    m_dataDraw = on;
    InvalidateGrid();
}

void TCurrencyGrid::SetRowOddColor(TColor color)
{
    m_rowOddColor = color;
    InvalidateGrid();
}

void TCurrencyGrid::SetRowEvenColor(TColor color)
{
    m_rowEvenColor = color;
    InvalidateGrid();
}

void TCurrencyGrid::SetStack(bool on)
{
    // The tables are sized by this switch, so they are rebuilt, and amounts start again at 0 even
    // when the new value equals the old one.
    m_stack = on;
    ResetCellData();
}

void TCurrencyGrid::SetUseOldData(bool on)
{
    m_useOldData = on;
    ResetCellData();
}

void TCurrencyGrid::SetRoundCell(bool on)
{
    m_roundCell = on;
    // Switching on drops the grid lines from the options; switching off does not bring them back,
    // so a caller that wants them must set them again.
    if (on) SetOptions(Options() & ~GridLineOptions);
    InvalidateGrid();
}

void TCurrencyGrid::SetFixEndColor(TColor color)
{
    m_fixEndColor = color;
    InvalidateGrid();
}

void TCurrencyGrid::SetHotSelColor(TColor color)
{
    m_hotSelColor = color;
    InvalidateGrid();
}

void TCurrencyGrid::SetSelColor(TColor color)
{
    m_selColor = color;
    InvalidateGrid();
}

void TCurrencyGrid::SetSelFontColor(TColor color)
{
    m_selFontColor = color;
    InvalidateGrid();
}

void TCurrencyGrid::SetCharOffset(int pixels)
{
    m_charOffset = pixels;
    InvalidateGrid();
}

void TCurrencyGrid::SetCharVOffset(int pixels)
{
    m_charVOffset = pixels;
    InvalidateGrid();
}

void TCurrencyGrid::SetCurrencyFormat(TFloatFormat format)
{
    m_currencyFormat = format;
    InvalidateGrid();
}

void TCurrencyGrid::SetFixCellStyle(TFixCellStyle style)
{
    m_fixCellStyle = style;
    InvalidateGrid();
}

// ---- cell data

void TCurrencyGrid::ResetCellData()
{
    if (SizeChanging()) return;
    m_cells.Reset(ColCount(), RowCount(), FixedCols(), FixedRows(), m_stack, m_useOldData);
    ClearCells();
}

void TCurrencyGrid::SizeChanged(int oldColCount, int oldRowCount)
{
    // The base class goes first. Amounts are not carried over: a cell's place in the tables
    // depends on the row count, so after a change of rows the old contents would land in other
    // cells.
    TSoftStringGrid::SizeChanged(oldColCount, oldRowCount);
    ResetCellData();
}

void TCurrencyGrid::SetData(int col, int row, Currency value)
{
    // A cell out of range throws here, before its string is touched. The string must then be
    // emptied because it wins over the amount: a cell showing abc that gets 1500 would go on
    // showing abc. A changed amount alone is only marked, and waits for RefershChanged.
    m_cells.SetData(col, row, value);
    if (!Cells(col, row).isEmpty()) SetCells(col, row, QString());
}

void TCurrencyGrid::Clear()
{
    m_cells.ClearAmounts();
    ClearCells();
}

void TCurrencyGrid::DataClear()
{
    m_cells.ClearAmounts();
    InvalidateGrid();
}

void TCurrencyGrid::SetAlignment(int col, int row, TAlignment value)
{
    m_cells.SetAlignment(col, row, value);
    InvalidateCell(col, row);
}

void TCurrencyGrid::SetCellState(int col, int row, TCellState value)
{
    m_cells.SetCellState(col, row, value);
    InvalidateCell(col, row);
}

void TCurrencyGrid::RefershChanged()
{
    // The marks stay set until DrawCellEX draws the cell, so a cell that has not been drawn since
    // is invalidated again by the next call.
    for (const TGridCoord& cell : m_cells.ChangedCells()) InvalidateCell(cell.X, cell.Y);
}

bool TCurrencyGrid::CanSelectCell(int col, int row)
{
    // Headings and spacers cannot be selected. A refusal in the first row below the fixed ones
    // also makes that row the top row, so moving up against a heading there brings it into view.
    if (m_cells.CellState(col, row) == csNormal) return true;
    if (row == FixedRows()) SetTopRow(FixedRows());
    return false;
}

void TCurrencyGrid::NewRowHeight(int row, int& newSize)
{
    if (m_cells.CellState(0, row) == csClear) newSize /= 3;
}

QString TCurrencyGrid::GetEditMask(int col, int row)
{
    if (!m_allowEdit)
        RefuseEditor();
    else
        TSoftStringGrid::GetEditMask(col, row);  // the owner's event fires; its answer is not used
    return {};
}

// ---- texts

QString TCurrencyGrid::DoGetText(int col, int row)
{
    // A cell's own string wins over its amount: the amount only shows in a
    // cell without one (SetData empties it).
    const Currency amount = m_cells.Data(col, row);
    QString text = Cells(col, row);
    if (text.isEmpty() && m_dataDraw && !amount.isZero())
        text = FormatGridAmount(amount, ffCurrency, GridNumberFormat().CurrencyDecimals);
    // The handler has the last word and runs for an empty text too. Painting does not always get
    // here: with DataDraw on, PlanCellText skips a cell that has no string and a 0 amount without
    // asking for its text, so the handler cannot fill such a cell on screen.
    if (OnGetText) OnGetText(*this, col, row, text);
    return text;
}

QString TCurrencyGrid::GetTextData(int col, int row)
{
    if (col < 0 && row < 0)
        throw zk::EAssertionFailed(QStringLiteral("金額グリッドの文字列を負の列と行 (%1, %2) で求めました。").arg(col).arg(row));
    return DoGetText(col, row);
}

QString TCurrencyGrid::GetTextData2(int col, int row)
{
    if (col < 0 && row < 0)
        throw zk::EAssertionFailed(QStringLiteral("金額グリッドの文字列を負の列と行 (%1, %2) で求めました。").arg(col).arg(row));
    const Currency amount = m_cells.Data2(col, row);
    QString text = (m_cells.Stack() && !amount.isZero())
                       ? FormatGridAmount(amount, m_currencyFormat, GridNumberFormat().CurrencyDecimals)
                       : QString();
    if (OnGetText2) OnGetText2(*this, col, row, text);
    return text;
}

// ---- drawing

bool TCurrencyGrid::IsHotRowHeader(int col, int row) const
{
    // The current row's heading is lit as well as the one at HotRow. Rows from FixedRows down
    // qualify here and rows above it in IsHotColHeader, so no cell is both.
    return RowHotTrack() && col < NoSelectCols() && col < FixedCols() && row >= FixedRows() &&
           (row == Row() || row == HotRow());
}

bool TCurrencyGrid::IsHotColHeader(int col, int row) const
{
    return ColHotTrack() && row < NoSelectRows() && row < FixedRows() && col >= FixedCols() &&
           (col == Col() || col == HotCol());
}

TCurrencyGrid::TStateColors TCurrencyGrid::StateColors(int row, TGridDrawState state) const
{
    // The state must match exactly: a selected cell that also carries gdFixed falls through to
    // black on the row's colour. Focus changes only the brush, m_hotSelColor in place of
    // m_selColor.
    if (state == TGridDrawState(gdSelected)) return {m_selFontColor, m_selColor, true};
    if (state == (gdSelected | gdFocused)) return {m_selFontColor, m_hotSelColor, true};
    return {clBlack, RowColor(row), false};
}

void TCurrencyGrid::DrawCell(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state)
{
    if (StopDrawCell()) return;
    DrawCellEX(p, col, row, rect, state);
}

void TCurrencyGrid::DrawCellEX(QPainter& p, int col, int row, const QRect& org, TGridDrawState state)
{
    // Cleared before the handlers run, so an amount changed by one of them marks the cell again
    // instead of being lost.
    m_cells.ClearChanged(col, row);
    QRect rect = org;
    bool defaultDrawing = DefaultDrawing();
    // Each cell starts from the widget's font in black; without this the colour of the cell drawn
    // before would carry over.
    m_cellFont = {font(), Qt::black};
    m_cellOrg = org;
    DoBeforeDrawCellEX(p, col, row, rect, defaultDrawing, state);

    // A spacer gets the grid's own colour even when the hook turned default drawing off. That
    // local flag governs the background alone; DoDrawCellEX asks the DefaultDrawing property again
    // for the text.
    if (m_cells.CellState(col, row) == csClear) {
        p.fillRect(org, ToQColor(Color()));
    } else if (defaultDrawing) {
        switch (m_fixCellStyle) {
        case fsRect: DrawCellColor(p, col, row, org, state); break;
        case fsRoundRect: drawRoundRectStyle(p, col, row, org, rect, state); break;
        case fsFrame: drawFrameStyle(p, col, row, org, rect, state); break;
        }
    }
    // OnDrawCell takes the place of the text step, so OnDrawCellEX does not fire in a grid that
    // sets it, nor does OnDrawText unless the handler calls TextDraw itself.
    if (OnDrawCell)
        OnDrawCell(p, col, row, rect, state);
    else
        DoDrawCellEX(p, col, row, rect, state);
    if (col == FixCol() && row == FixRow()) GridPaint::FocusRect(p, rect);
}

void TCurrencyGrid::DoBeforeDrawCellEX(QPainter& p, int col, int row, QRect& rect, bool& defaultDrawing,
                                       TGridDrawState state)
{
    if (OnBeforeDrawCellEX) OnBeforeDrawCellEX(p, col, row, rect, defaultDrawing, state);
}

void TCurrencyGrid::DoDrawCellEX(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state)
{
    bool done = false;
    if (OnDrawCellEX) OnDrawCellEX(p, col, row, rect, state, done);
    if (DefaultDrawing() && !done) TextDraw(p, col, row, rect, state, false, m_cellFont);
}

void TCurrencyGrid::DoDrawText(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state, QString& text,
                               TCellFont& cellFont, bool& done)
{
    if (OnDrawText) OnDrawText(p, col, row, rect, state, text, cellFont, done);
}

void TCurrencyGrid::DrawCellColor(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state)
{
    TColor brush = (state & gdFixed) ? FixedColor() : RowColor(row);
    TColor fontColor = clBlack;
    const TStateColors sc = StateColors(row, state);
    if (sc.Selected) {
        brush = sc.Brush;
        fontColor = sc.Font;
    }
    TColor pen = clBlack, brushEnd = brush;
    if (OnDrawColor) OnDrawColor(col, row, state, fontColor, pen, brush, brushEnd);
    m_cellFont.Color = ToQColor(fontColor);
    p.fillRect(rect, ToQColor(brush));
    // With line options set, only fixed cells without Ctl3D get a frame here. With none set, as
    // after SetRoundCell(true), each cell draws its own bottom and right edge in the pen colour.
    if (Options() & GridLineOptions) {
        if ((col < FixedCols() || row < FixedRows()) && !Ctl3D())
            GridPaint::Frame3D(p, rect.adjusted(0, 0, 1, 1), ToQColor(clBtnHighlight), ToQColor(clBtnShadow), 1);
    } else {
        GridPaint::Polyline(p,
                            {{rect.left() - 1, Bottom(rect) - 1}, {Right(rect) - 1, Bottom(rect) - 1},
                             {Right(rect) - 1, rect.top() - 1}},
                            ToQColor(pen));
    }
}

void TCurrencyGrid::drawFrameStyle(QPainter& p, int col, int row, const QRect& org, const QRect& rect,
                                   TGridDrawState state)
{
    const QColor white = ToQColor(clWhite), silver = ToQColor(clSilver);
    // Goes by the stored state, not by the gdFixed flag, so a cell in the data area that was set
    // to csFixed is painted as a heading.
    if (m_cells.CellState(col, row) == csFixed) {
        TColor fontColor = FromQColor(m_cellFont.Color);
        TColor brush = FixedColor(), brushEnd = FixedColor(), pen = FixedColor();
        if (OnDrawColor) OnDrawColor(col, row, state, fontColor, pen, brush, brushEnd);
        m_cellFont.Color = ToQColor(fontColor);
        // When the hook shrank rect, the strip outside it would keep old pixels, so the full cell
        // is first filled with the grid's colour.
        if (rect != org) p.fillRect(org.adjusted(0, 0, 1, 1), ToQColor(Color()));
        const bool hotRow = IsHotRowHeader(col, row), hotCol = IsHotColHeader(col, row);
        if (hotRow)
            GridPaint::Gradient(p, rect, ToQColor(m_rowOddColor), ToQColor(brush), true);
        else if (hotCol)
            GridPaint::Gradient(p, rect, ToQColor(brush), ToQColor(m_rowOddColor), false);
        else
            p.fillRect(rect, ToQColor(brush));
        if (Options() & goFixedVertLine)
            GridPaint::Line(p, {Right(rect), Bottom(rect)}, {Right(rect), rect.top() - 1}, white);
        if (Options() & goFixedHorzLine)
            GridPaint::Line(p, {rect.left(), Bottom(rect)}, {Right(rect), Bottom(rect)}, white);
        if (hotRow || hotCol)
            GridPaint::FrameRect(p, GridPaint::FromEdges(rect.left(), rect.top(), Right(rect) - 1, Bottom(rect) - 1),
                                 ToQColor(HotTrackColor()));
    } else {
        const TStateColors sc = StateColors(row, state);
        TColor fontColor = sc.Font, brush = sc.Brush, brushEnd = FixedColor(), pen = 0xE8E8E8;
        if (OnDrawColor) OnDrawColor(col, row, state, fontColor, pen, brush, brushEnd);
        m_cellFont.Color = ToQColor(fontColor);
        if (state & gdSelected)
            GridPaint::Gradient(p, rect, ToQColor(AdjustLumaColor(brush, 45)), ToQColor(brush), true);
        else
            p.fillRect(rect, ToQColor(brush));
        // The last column and row skip their own line because the silver outer edge takes that
        // place below.
        if ((Options() & goVertLine) && col != ColCount() - 1)
            GridPaint::Line(p, {Right(rect), Bottom(rect)}, {Right(rect), rect.top()}, ToQColor(pen));
        if ((Options() & goHorzLine) && row != RowCount() - 1)
            GridPaint::Line(p, {rect.left(), Bottom(rect)}, {Right(rect), Bottom(rect)}, ToQColor(pen));
    }
    if (col == 0) GridPaint::Line(p, {0, Bottom(rect)}, {0, rect.top()}, white);
    if (row == 0) GridPaint::Line(p, {rect.left(), 0}, {Right(rect), 0}, white);
    if (col == ColCount() - 1) GridPaint::Line(p, {Right(rect), Bottom(rect)}, {Right(rect), rect.top()}, silver);
    if (row == RowCount() - 1) GridPaint::Line(p, {rect.left(), Bottom(rect)}, {Right(rect), Bottom(rect)}, silver);
}

void TCurrencyGrid::drawRoundRectStyle(QPainter& p, int col, int row, const QRect& org, const QRect& rect,
                                       TGridDrawState state)
{
    const QColor silver = ToQColor(clSilver);
    if (state & gdFixed) {
        // This colour shows at the rounded corners: the grid's own along row 0 and column 0, the
        // row's for fixed cells further in.
        const TColor under = (row == 0 || col == 0) ? Color() : RowColor(row);
        p.fillRect(org.adjusted(0, 0, 1, 1), ToQColor(under));
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(silver);
        // The silver shape lies one pixel right and down of the face drawn next, so only its edge
        // remains, like a shadow. A one-pixel pen draws one pixel beyond the right and bottom of
        // its rectangle, hence the cut of 1.
        p.drawRoundedRect(GridPaint::FromEdges(rect.left() + 2, rect.top() + 1, Right(rect) - 1, Bottom(rect) - 1)
                              .adjusted(0, 0, -1, -1),
                          4, 4);
        const QColor face = ToQColor((IsHotRowHeader(col, row) || IsHotColHeader(col, row)) ? HotTrackColor()
                                                                                         : FixedColor());
        p.setPen(face);
        p.setBrush(face);
        p.drawRoundedRect(GridPaint::FromEdges(rect.left() + 1, rect.top(), Right(rect) - 2, Bottom(rect) - 2)
                              .adjusted(0, 0, -1, -1),
                          4, 4);
        p.restore();
    } else {
        const TStateColors sc = StateColors(row, state);
        TColor fontColor = sc.Font, brush = sc.Brush, brushEnd = sc.Brush, pen = 0xE8E8E8;
        if (OnDrawColor) OnDrawColor(col, row, state, fontColor, pen, brush, brushEnd);
        m_cellFont.Color = ToQColor(fontColor);
        p.fillRect(rect, ToQColor(brush));
        if (col != ColCount() - 1)
            GridPaint::Line(p, {Right(rect) - 1, Bottom(rect) - 1}, {Right(rect) - 1, rect.top() - 2}, ToQColor(pen));
        if (row != RowCount() - 1)
            GridPaint::Line(p, {rect.left(), Bottom(rect) - 1}, {Right(rect) - 1, Bottom(rect) - 1}, ToQColor(pen));
    }
    // In row 0 the line stops 4 pixels below the top, the corner radius, so that it does not cross
    // the rounded corner; the bottom line does the same in column 0. Both use org, so a shrunken
    // rect does not move the border.
    if (col == ColCount() - 1)
        GridPaint::Line(p, {Right(org) - 1, Bottom(org)}, {Right(org) - 1, row == 0 ? org.top() + 4 : org.top() - 1},
                        silver);
    if (row == RowCount() - 1)
        GridPaint::Line(p, {col == 0 ? org.left() + 4 : org.left(), Bottom(org) - 1}, {Right(org), Bottom(org) - 1},
                        silver);
}

void TCurrencyGrid::TextDraw(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state, bool forceDraw)
{
    TextDraw(p, col, row, rect, state, forceDraw, TCellFont{font(), p.pen().color()});
}

void TCurrencyGrid::TextDraw(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state, bool forceDraw,
                             TCellFont cellFont)
{
    TCellTextInput in;
    in.HasString = !Cells(col, row).isEmpty();
    in.DataDraw = m_dataDraw;
    in.Stack = m_cells.Stack();
    in.ForceDraw = forceDraw;
    in.Amount = m_cells.Data(col, row);
    in.Amount2 = m_cells.Data2(col, row);
    in.Alignment = m_cells.Alignment(col, row);
    in.CharOffset = m_charOffset;
    in.CharVOffset = m_charVOffset;
    in.Rect = rect;
    const auto pieces = PlanCellText(
        in, [&] { return DoGetText(col, row); }, [&] { return GetTextData2(col, row); });
    // A copy, since the owner may rewrite the text. The font is copied for each piece too, so a
    // colour chosen for one layer stays out of the next.
    for (TCellTextPiece piece : pieces) {
        TCellFont font = cellFont;
        bool done = false;
        DoDrawText(p, col, row, piece.Rect, state, piece.Text, font, done);
        if (done) {
            if (piece.IsText) return;
            continue;
        }
        // Each amount takes its own colour, so a negative first layer does not
        // turn the second red too.
        if (piece.Negative) font.Color = ToQColor(clRed);
        if (OnDrawTextRect) OnDrawTextRect(*this, col, row, piece.Rect, piece.Flags);
        // The font must be on the painter before the width test, which reads p.font() and
        // p.fontMetrics(). Otherwise a bold amount would be measured with whatever font was set
        // before.
        p.setFont(font.Font);
        p.setPen(font.Color);
        p.setBrush(Qt::NoBrush);
        // An amount wider than its cell shows the mark, not its last digits.
        if (!piece.IsText && !piece.Text.isEmpty() &&
            m_numberWidths.Width(p.font(), p.device() ? p.device()->logicalDpiY() : 0, piece.Text) >
                piece.Rect.width())
            piece.Text = FitNumberText(piece.Text, p.fontMetrics(), piece.Rect.width());
        p.drawText(piece.Rect, piece.Flags, piece.Text);
        if (piece.IsText) cellFont = font;
    }
}
