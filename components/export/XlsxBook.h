#pragma once
// A workbook built in memory and written as an .xlsx file.
//
// The exports work the way a user works in a spreadsheet: write values, then
// set a column's format, fill the header, draw lines around ranges, fit the
// columns. An .xlsx cell, though, carries one finished style, and the writer
// (libxlsxwriter) takes a cell's value and style together. So the exports
// work on this model, which merges every such step into each cell's style,
// and Save turns the model into a file at the end.
//
// Rows and columns count from 0 here. Colours are 0xRRGGBB.
#include "Currency.h"
#include "Exceptions.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zk::xlsx {

// The number format that keeps a cell as text.
inline const QString TextFormat = QStringLiteral("@");

// A table does not fit the sheet (more rows or columns than a sheet holds).
class ESpreadsheetError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

inline constexpr int MaxRows = 1048576;
inline constexpr int MaxCols = 16384;
// Texts longer than this are cut: a cell holds no more.
inline constexpr int MaxTextLength = 32767;

// The line styles of a cell's frame, in the order the file format numbers them.
enum class TBorderStyle : std::uint8_t {
    None,
    Thin,
    Medium,
    Dashed,
    Dotted,
    Thick,
    Double,
    Hair,
    MediumDashed,
    DashDot,
    MediumDashDot,
    DashDotDot,
    MediumDashDotDot,
    SlantDashDot,
};

struct TBorder {
    TBorderStyle Style = TBorderStyle::None;
    quint32 Rgb = 0;
    bool operator==(const TBorder&) const = default;
};

enum class THAlign : std::uint8_t { General, Left, Center, Right };
enum class TSide : std::uint8_t { Left, Top, Right, Bottom };

struct TCellStyle {
    QString NumFormat;               // empty: General; "@": text
    bool Bold = false;
    std::optional<quint32> FontRgb;  // none: the automatic colour
    std::optional<quint32> FillRgb;  // a solid fill
    THAlign Align = THAlign::General;
    int Indent = 0;
    TBorder Left, Top, Right, Bottom;

    TBorder& Side(TSide side);
    bool operator==(const TCellStyle&) const = default;
};

// Value: invalid (blank), QString, zk::Currency, double, qint64/int, bool,
// QDate, QDateTime or QTime.
struct TCell {
    QVariant Value;
    TCellStyle Style;
};

struct TRange {
    int Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
    bool operator==(const TRange&) const = default;
};

class TSheet {
public:
    explicit TSheet(QString name) : m_name(std::move(name)) {}

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    // The cell, made on first use with its column's style. Throws
    // ESpreadsheetError outside the sheet.
    TCell& Cell(int row, int col);
    const TCell* FindCell(int row, int col) const;
    const std::map<std::pair<int, int>, TCell>& Cells() const { return m_cells; }
    // The smallest range holding every cell made; none for an empty sheet.
    std::optional<TRange> UsedRange() const;

    // Stores the value as given. A date or time in a cell of the General
    // format gets a date format, as it would when typed.
    void SetValue(int row, int col, const QVariant& value);
    // The text as if typed into the cell: unless the cell's format is text
    // ("@"), a text that reads as a number, a percentage or a date becomes
    // that value, and a cell of the General format takes the format the
    // typing implies ("1,500" gives "#,##0", "12.5%" gives "0.0%").
    void SetTyped(int row, int col, const QString& text);

    // The column's format for cells made later, and for its cells now.
    void SetColumnNumFormat(int col, const QString& format);
    const std::map<int, TCellStyle>& ColumnStyles() const { return m_columnStyles; }

    // Applies `change` to every cell of the range (made as needed).
    template <typename F>
    void ForRange(const TRange& r, F&& change)
    {
        for (int row = r.Row1; row <= r.Row2; ++row)
            for (int col = r.Col1; col <= r.Col2; ++col) change(Cell(row, col).Style);
    }
    // One side of a cell; the neighbour that shares that line (when it
    // exists) gets the same line on its facing side, so the two never disagree.
    void SetBorder(int row, int col, TSide side, TBorder border);
    // The range's outer edge on one side.
    void SetEdge(const TRange& r, TSide side, TBorder border);
    // The lines between the range's columns (vertical) or rows (horizontal).
    void SetInsideVertical(const TRange& r, TBorder border);
    void SetInsideHorizontal(const TRange& r, TBorder border);

    // Widths in characters of the default font.
    void SetColumnWidth(int col, double width) { m_widths[col] = width; }
    const std::map<int, double>& ColumnWidths() const { return m_widths; }
    // Fits each column from col1 to col2 to the widest text it shows
    // (full-width characters count two); a column showing nothing keeps its
    // width. `fontSize` scales the width from the default 11 points.
    void AutoFitColumns(int col1, int col2, double fontSize);

    // The top-left cell of the part that scrolls; none: no frozen panes.
    void FreezePanes(int row, int col) { m_freeze = std::make_pair(row, col); }
    void Unfreeze() { m_freeze.reset(); }
    const std::optional<std::pair<int, int>>& Frozen() const { return m_freeze; }
    void SetActiveCell(int row, int col) { m_active = std::make_pair(row, col); }
    const std::optional<std::pair<int, int>>& ActiveCell() const { return m_active; }

    void Merge(const TRange& r) { m_merges.push_back(r); }
    const std::vector<TRange>& Merges() const { return m_merges; }

    // The text the cell shows (numbers and dates by its format, roughly).
    static QString ShownText(const TCell& cell);

private:
    QString m_name;
    std::map<std::pair<int, int>, TCell> m_cells;  // (row, col)
    std::map<int, TCellStyle> m_columnStyles;
    std::map<int, double> m_widths;
    std::optional<std::pair<int, int>> m_freeze;
    std::optional<std::pair<int, int>> m_active;
    std::vector<TRange> m_merges;
};

class TWorkbook {
public:
    explicit TWorkbook(QString name = QString()) : m_name(std::move(name)) {}

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    // The font size of every cell written.
    double FontSize() const { return m_fontSize; }
    void SetFontSize(double size) { m_fontSize = size; }

    int SheetCount() const { return int(m_sheets.size()); }
    TSheet& Sheet(int index) const { return *m_sheets.at(size_t(index)); }
    // A new sheet after the last one; the name is made valid (ValidSheetName)
    // and, when another sheet has it, unique (UniqueSheetName).
    TSheet& AddSheet(const QString& name);
    // Names compare without regard to case, as spreadsheets compare them.
    TSheet* FindSheet(const QString& name) const;
    void RemoveSheet(const TSheet* sheet);
    int IndexOf(const TSheet* sheet) const;
    // The sheet shown when the file opens.
    void SetActiveSheet(const TSheet* sheet) { m_active = IndexOf(sheet); }
    int ActiveSheet() const { return m_active; }

    // Writes the file, replacing an existing one only once the new one is
    // complete. Throws EExportFileError.
    void Save(const QString& fileName) const;

    // At most 31 characters, none of []:*?/\ (each becomes "_"), no
    // apostrophe at either end; "Sheet" for nothing left.
    static QString ValidSheetName(const QString& name);
    // The valid name, or, when a sheet has it, the name + "_" + the first free n.
    QString UniqueSheetName(const QString& name) const;

private:
    QString m_name;
    double m_fontSize = 11;
    std::vector<std::unique_ptr<TSheet>> m_sheets;
    int m_active = 0;
};

// "1,500", "-20.5", "12.5%", "2024/04/01" and "2024-04-01 9:30" as a typed
// value, with the format typing implies (empty when none); nullopt for any
// other text.
struct TTypedValue {
    QVariant Value;
    QString NumFormat;
};
std::optional<TTypedValue> ReadTyped(const QString& text);

}  // namespace zk::xlsx
