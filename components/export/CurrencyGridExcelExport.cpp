/*
 * Copies money grids onto one sheet, taking each cell's text, colours and style from the grid and
 * then letting the event handlers change them. DoExportExecute decides which grids take part and
 * calls ExportGrid for each; that places the block, fills it through FormatCell and WriteValue,
 * and draws the lines. Grid numbers count from 1 in the events, while the arrays and ExportGrid
 * use indexes from 0.
 */
#include "CurrencyGridExcelExport.h"

#include "DataFormat.h"
#include "Prompt.h"

#include <exception>

using zk::xlsx::TBorder;
using zk::xlsx::TCellStyle;
using zk::xlsx::THAlign;
using zk::xlsx::TRange;
using zk::xlsx::TSheet;
using zk::xlsx::TSide;

namespace {

// TColor (0x00BBGGRR, system colours resolved) as 0xRRGGBB.
quint32 Rgb(TColor c)
{
    const TColor v = ColorToRGB(c);
    // Red and blue change places: 0x000000FF, pure red as a TColor, becomes 0xFF0000.
    return (quint32(GetRValue(v)) << 16) | (quint32(GetGValue(v)) << 8) | quint32(GetBValue(v));
}

}  // namespace

TCurrencyGridExcelExport::TCurrencyGridExcelExport()
{
    FRowEvenColor.fill(clWhite);
    FRowOddColor.fill(clWhite);
    FFixedColor.fill(clWhite);
    FDecimal = zk::ds::DataSetFormatSettings().CurrencyDecimals == 2;
}

bool TCurrencyGridExcelExport::DoExportExecute()
{
    if (!FGrid[0]) return false;
    if (OnGetGrid) OnGetGrid(1, FGrid[0]);
    // The handler gets the stored pointer by reference and may have cleared it, hence the second
    // check.
    if (!FGrid[0]) return false;
    try {
        ExportGrid(0, FGrid[1] == nullptr);
        if (FGrid[1]) {
            for (int n = 2; n <= GridCount; ++n) {
                if (OnGetGrid) OnGetGrid(n, FGrid[slot(n)]);
                // The first missing grid ends the export: without grid 3, grids 4 and 5 are not
                // even asked for.
                if (!FGrid[slot(n)]) break;
                ExportGrid(int(slot(n)), false);
            }
        }
        if (!Header().isEmpty()) Sheet().SetValue(0, 0, Header());
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    } catch (const std::exception& e) {
        zk::showError(QString::fromLocal8Bit(e.what()));
    }
    // True also after a reported error; false means only that there was no first grid.
    return true;
}

void TCurrencyGridExcelExport::FormatCell(int index, const ICurrencyGridView& grid, int col, int row, TCellStyle& st)
{
    const Qt::Alignment align = grid.GetAlignment(col, row);
    st.Align = align & Qt::AlignRight ? THAlign::Right : align & Qt::AlignHCenter ? THAlign::Center : THAlign::Left;

    TColor font = clBlack;
    // Fixed cells come before the row colours. Rows count from 0 with the fixed ones included, so
    // under one fixed row the first data row is row 1 and takes the odd colour.
    TColor brush = col < grid.FixedCols() || row < grid.FixedRows() ? FFixedColor[size_t(index)]
                   : row % 2 == 1                                   ? FRowOddColor[size_t(index)]
                                                                    : FRowEvenColor[size_t(index)];
    // The order sets the precedence: the export's colours, then the grid's own, then the
    // handler's.
    grid.CellColors(col, row, font, brush);
    if (OnGetCellColor) OnGetCellColor(*this, grid, col, row, font, brush);
    st.FontRgb = Rgb(font);
    st.FillRgb = Rgb(brush);

    TFontStyles styles = grid.CellBold(col, row) ? TFontStyles(fsBold) : TFontStyles(0);
    int indent = grid.CellIndent(col, row);
    // Without a handler the type stays vtText and no number format is set; vtDate leaves the
    // format alone too.
    TValueType type = vtText;
    if (OnGetCellStyle) OnGetCellStyle(*this, grid, col, row, styles, indent, type);
    st.Bold = (styles & fsBold) != 0;
    st.Indent = qMax(0, indent);
    switch (type) {
    case vtNumeric: st.NumFormat = FDecimal ? zk::xlsx::MoneyFormat2 : zk::xlsx::MoneyFormat0; break;
    case vtPercent: st.NumFormat = zk::xlsx::PercentFormat; break;
    case vtText:
    case vtDate: break;
    }
}

void TCurrencyGridExcelExport::WriteValue(int sheetRow, int sheetCol, const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        Sheet().SetTyped(sheetRow, sheetCol, value.toString());
    else
        Sheet().SetValue(sheetRow, sheetCol, value);
}

void TCurrencyGridExcelExport::ExportGrid(int index, bool freeze)
{
    const ICurrencyGridView& grid = *FGrid[size_t(index)];
    TSheet& s = Sheet();
    int R = FRowOffSet[size_t(index)];
    const int C = FColOffSet[size_t(index)];
    // The title takes sheet row 0 and row 1 stays blank, so a grid with offset 0 starts at row 2.
    if (!Header().isEmpty()) R += 2;
    const int cols = grid.ColCount();
    const int rows = grid.RowCount();
    if (cols <= 0 || rows <= 0) return;
    const bool stack = grid.Stack();
    const int lines = stack ? 2 : 1;
    // Both ends are inclusive: 3 stacked rows and 4 columns at R = 2, C = 0 cover sheet rows 2 to
    // 7 and columns 0 to 3.
    const TRange block{R, C, R + rows * lines - 1, C + cols - 1};

    const TBorder hair = ExcelBorder(xlContinuous, xlHairline);
    const TBorder dotted = ExcelBorder(xlDot, xlThin);
    if (!stack) {
        s.SetInsideVertical(block, hair);
        for (int r = 0; r < rows; ++r) {
            const int row = R + r;
            s.SetEdge(TRange{row, C, row, C + cols - 1}, TSide::Bottom, hair);
            for (int c = 0; c < cols; ++c) {
                QVariant value = grid.GetCellText(c, r);
                if (OnGetCellValue) OnGetCellValue(*this, grid, c, r, value);
                FormatCell(index, grid, c, r, s.Cell(row, C + c).Style);
                // A style still at -1 after the handler means no border of its own for this cell.
                // The values start afresh for each cell, so one cell's choice does not carry over
                // to the next.
                int lineStyle = -1, weight = xlThin;
                TColor color = clBlack;
                if (OnGetCellBorder) OnGetCellBorder(*this, grid, c, r, lineStyle, weight, color);
                if (lineStyle != -1) {
                    const TBorder line = ExcelBorder(lineStyle, weight, color);
                    for (TSide side : {TSide::Left, TSide::Top, TSide::Right, TSide::Bottom})
                        s.SetBorder(row, C + c, side, line);
                }
                WriteValue(row, C + c, value);
            }
        }
    } else {
        const int decimals = zk::ds::DataSetFormatSettings().CurrencyDecimals;
        for (int r = 0; r < rows; ++r) {
            const int top = R + 2 * r;
            for (int c = 0; c < cols; ++c) {
                QVariant value = grid.GetCellText(c, r);
                if (OnGetCellValue) OnGetCellValue(*this, grid, c, r, value);
                FormatCell(index, grid, c, r, s.Cell(top, C + c).Style);
                // Both sheet rows of a stacked cell are formatted from the same grid cell, so the
                // colour and style handlers run twice for it.
                FormatCell(index, grid, c, r, s.Cell(top + 1, C + c).Style);
                WriteValue(top, C + c, value);
                const zk::Currency second = grid.GetData2(c, r);
                // A zero second amount is left blank. The decimals come from the format settings
                // here, not from FDecimal.
                s.SetTyped(top + 1, C + c, second.isZero() ? QString() : second.format(decimals, true));
            }
        }
        s.SetInsideVertical(block, dotted);
        // Only the lower sheet row of each pair gets the line, which keeps the two amounts of a
        // cell together.
        for (int r = 0; r < rows; ++r) s.SetEdge(TRange{R + 2 * r + 1, C, R + 2 * r + 1, C + cols - 1}, TSide::Bottom, dotted);
    }

    s.AutoFitColumns(C, C + cols - 1, FontSize());

    // A stacked grid with one fixed row has two fixed sheet rows.
    const int fixedRows = grid.FixedRows() * lines;
    const int fixedCols = grid.FixedCols();
    s.SetActiveCell(R + fixedRows, C + fixedCols);
    if (freeze)
        s.FreezePanes(R + fixedRows, C + fixedCols);
    else
        s.Unfreeze();

    const TBorder thin = ExcelBorder(xlContinuous, xlThin);
    // Without the check, a grid with no fixed rows would get its line on the row above the block,
    // which is row -1 when R is 0.
    if (fixedRows > 0) s.SetEdge(TRange{R + fixedRows - 1, C, R + fixedRows - 1, block.Col2}, TSide::Bottom, thin);
    if (fixedCols > 0) s.SetEdge(TRange{R, C + fixedCols - 1, block.Row2, C + fixedCols - 1}, TSide::Right, thin);
    for (TSide side : {TSide::Left, TSide::Top, TSide::Right, TSide::Bottom}) s.SetEdge(block, side, thin);
}
