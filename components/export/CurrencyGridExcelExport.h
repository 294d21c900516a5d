#pragma once
// Up to five money grids copied onto one sheet cell by cell, as the user sees
// them: texts, alignment, the fixed and alternating row colours, lines, bold
// and indented cells and number formats, each grid at its own row and column
// offset, with an optional title in A1. The book and sheet handling is that
// of TCustomExcelExport.
//
// Cell texts go in as typed, so the amounts a grid shows ("1,500,000")
// arrive as numbers. Colours go into the file as RGB values.
#include "ExcelExport.h"

#include <QVariant>
#include <Qt>

#include <array>
#include <cstdint>

// What the export reads of a money grid; the money grid implements it.
// Columns and rows count from 0 and include the fixed ones.
class ICurrencyGridView {
public:
    virtual ~ICurrencyGridView() = default;
    virtual int ColCount() const = 0;
    virtual int RowCount() const = 0;
    virtual int FixedCols() const = 0;
    virtual int FixedRows() const = 0;
    // Two amounts per cell, the second drawn below the first.
    virtual bool Stack() const = 0;
    // The text the cell shows: its amount formatted, or its string.
    virtual QString GetCellText(int ACol, int ARow) const = 0;
    // The second amount (0 without Stack).
    virtual zk::Currency GetData2(int ACol, int ARow) const = 0;
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    virtual Qt::Alignment GetAlignment(int ACol, int ARow) const = 0;
    // How the grid itself sets a cell off: bold text and an indent level (a
    // tree grid's category rows); the style event may change both.
    virtual bool CellBold(int ACol, int ARow) const
    {
        (void)ACol, (void)ARow;
        return false;
    }
    virtual int CellIndent(int ACol, int ARow) const
    {
        (void)ACol, (void)ARow;
        return 0;
    }
    // The colours the grid paints a cell in, when it decides them itself
    // (category rows); false leaves the export's colours. The colour event
    // may change both.
    virtual bool CellColors(int ACol, int ARow, TColor& outFontColor, TColor& outBrushColor) const
    {
        (void)ACol, (void)ARow, (void)outFontColor, (void)outBrushColor;
        return false;
    }
};

// The number format a cell asks for.
enum TValueType { vtText, vtNumeric, vtPercent, vtDate };

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;

class TCurrencyGridExcelExport;
using TGetGridEvent = std::function<void(int inGridNo, const ICurrencyGridView*& outGrid)>;
using TGetCellValueEvent = std::function<void(TCurrencyGridExcelExport& Sender, const ICurrencyGridView& AGrid,
                                              int ACol, int ARow, QVariant& outValue)>;
using TGetCellColorEvent = std::function<void(TCurrencyGridExcelExport& Sender, const ICurrencyGridView& AGrid,
                                              int ACol, int ARow, TColor& outFontColor, TColor& outBrushColor)>;
// Line style and weight in the spreadsheet's numbers (xlContinuous, xlThin, ...).
using TGetCellBorderEvent =
    std::function<void(TCurrencyGridExcelExport& Sender, const ICurrencyGridView& AGrid, int ACol, int ARow,
                       int& outLineStyle, int& outLineWeight, TColor& outBorderColor)>;
using TGetCellStyleEvent =
    std::function<void(TCurrencyGridExcelExport& Sender, const ICurrencyGridView& AGrid, int ACol, int ARow,
                       TFontStyles& outFontStyles, int& outIndentLevel, TValueType& outValueType)>;

class TCurrencyGridExcelExport : public TCustomExcelExport {
public:
    static constexpr int GridCount = 5;

    TCurrencyGridExcelExport();

    // Grid1 .. Grid5 are Grid(1) .. Grid(5), and so on; not owned.
    const ICurrencyGridView* Grid(int n) const { return FGrid.at(slot(n)); }
    void SetGrid(int n, const ICurrencyGridView* grid) { FGrid.at(slot(n)) = grid; }
    TColor FixedColor(int n) const { return FFixedColor.at(slot(n)); }
    void SetFixedColor(int n, TColor c) { FFixedColor.at(slot(n)) = c; }
    TColor RowOddColor(int n) const { return FRowOddColor.at(slot(n)); }
    void SetRowOddColor(int n, TColor c) { FRowOddColor.at(slot(n)) = c; }
    TColor RowEvenColor(int n) const { return FRowEvenColor.at(slot(n)); }
    void SetRowEvenColor(int n, TColor c) { FRowEvenColor.at(slot(n)) = c; }
    int RowOffSet(int n) const { return FRowOffSet.at(slot(n)); }
    void SetRowOffSet(int n, int v) { FRowOffSet.at(slot(n)) = v; }
    int ColOffSet(int n) const { return FColOffSet.at(slot(n)); }
    void SetColOffSet(int n, int v) { FColOffSet.at(slot(n)) = v; }
    // Numeric cells with two decimals; True when the currency decimals of
    // the format settings are 2 at creation.
    bool Decimal() const { return FDecimal; }
    void SetDecimal(bool v) { FDecimal = v; }

    TGetGridEvent OnGetGrid;
    TGetCellColorEvent OnGetCellColor;
    TGetCellValueEvent OnGetCellValue;
    TGetCellBorderEvent OnGetCellBorder;
    TGetCellStyleEvent OnGetCellStyle;

protected:
    // Nothing without Grid(1). Grids 1 and 2 are set before the call; grids
    // 3 to 5 may come from OnGetGrid, each only after the one before it was
    // exported. Panes are frozen below and right of grid 1's fixed cells when
    // it is the only grid.
    bool DoExportExecute() override;

private:
    static size_t slot(int n) { return size_t(n - 1); }
    void ExportGrid(int index, bool freeze);
    void FormatCell(int index, const ICurrencyGridView& grid, int col, int row, zk::xlsx::TCellStyle& style);
    void WriteValue(int sheetRow, int sheetCol, const QVariant& value);

    std::array<TColor, GridCount> FRowEvenColor;
    std::array<TColor, GridCount> FRowOddColor;
    std::array<const ICurrencyGridView*, GridCount> FGrid{};
    std::array<TColor, GridCount> FFixedColor;
    std::array<int, GridCount> FRowOffSet{};
    std::array<int, GridCount> FColOffSet{};
};
