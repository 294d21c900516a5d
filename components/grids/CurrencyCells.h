#pragma once
// What a money grid keeps per cell and how it turns amounts into text,
// apart from any widget: amounts (a second layer and kept amounts when
// asked), alignments, cell states, change marks and the two-layer row
// marks, and the rules that decide which texts a cell shows where.
//
// Every access outside the tables throws EGridError.
#include "Currency.h"
#include "GridTypes.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

// The kind of a cell: data, heading, or an empty spacer.
enum TCellState { csNormal, csFixed, csClear };
// How a money grid paints cell backgrounds.
enum TFixCellStyle { fsRect, fsRoundRect, fsFrame };
// Horizontal place of a cell's text.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// Number styles for amount texts.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The program's number format as the grids use it. The book core sets it
// from its own format settings (a book may raise the decimals to 2).
struct TGridNumberFormat {
    int CurrencyDecimals = 0;
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
};
TGridNumberFormat& GridNumberFormat();

// An amount in a number style with `decimals` places: ffCurrency and
// ffNumber with thousands separators (1500000 gives "1,500,000"), ffFixed
// without, ffGeneral the shortest plain text, ffExponent in scientific form.
QString FormatGridAmount(zk::Currency value, TFloatFormat format, int decimals,
                         const TGridNumberFormat& numberFormat = GridNumberFormat());

class TCurrencyCells {
public:
    // Fresh tables: amounts 0, alignment left, state csNormal except the
    // fixed columns and rows (csFixed), no change marks; row marks True with
    // `stack`, else False.
    void Reset(int cols, int rows, int fixedCols, int fixedRows, bool stack, bool useOldData);

    int Cols() const { return m_cols; }
    int Rows() const { return m_rows; }
    bool Stack() const { return m_stack; }
    bool UseOldData() const { return m_useOld; }

    zk::Currency Data(int col, int row) const;
    // True when the amount changed (the cell is then marked).
    bool SetData(int col, int row, zk::Currency value);
    // Without Stack: 0, and setting does nothing.
    zk::Currency Data2(int col, int row) const;
    bool SetData2(int col, int row, zk::Currency value);
    // Without UseOldData: 0, and setting does nothing.
    zk::Currency OldData(int col, int row) const;
    void SetOldData(int col, int row, zk::Currency value);
    // Only with Stack and UseOldData.
    zk::Currency OldData2(int col, int row) const;
    void SetOldData2(int col, int row, zk::Currency value);
    // With UseOldData only: amounts to kept amounts (or back) for every cell
    // from (startCol, startRow) to the ends, the second layer too with Stack.
    void CopyNewToOld(int startCol, int startRow);
    void CopyOldToNew(int startCol, int startRow);
    // Every amount 0, kept and second layers included.
    void ClearAmounts();

    TAlignment Alignment(int col, int row) const;
    void SetAlignment(int col, int row, TAlignment value);
    TCellState CellState(int col, int row) const;
    void SetCellState(int col, int row, TCellState value);
    bool Changed(int col, int row) const;
    void ClearChanged(int col, int row);
    std::vector<TGridCoord> ChangedCells() const;
    bool RowStack(int row) const;
    void SetRowStack(int row, bool value);

    void Check(int col, int row) const;

private:
    size_t at(int col, int row) const { return size_t(col) * size_t(m_rows) + size_t(row); }
    void copy(std::vector<zk::Currency>& to, const std::vector<zk::Currency>& from, int startCol, int startRow);

    int m_cols = 0, m_rows = 0;
    bool m_stack = false, m_useOld = false;
    std::vector<zk::Currency> m_data, m_data2, m_old, m_old2;
    std::vector<TAlignment> m_alignment;
    std::vector<TCellState> m_state;
    std::vector<char> m_changed;
    std::vector<char> m_rowStack;
};

// One text a cell draws: where, how aligned, and whether it is a negative
// amount (drawn in red whatever colour the cell chose).
struct TCellTextPiece {
    QString Text;
    QRect Rect;
    int Flags = 0;  // Qt alignment flags | Qt::TextSingleLine
    bool Negative = false;
    bool IsText = false;  // the string path rather than an amount
};

// What decides a cell's texts.
struct TCellTextInput {
    bool HasString = false;  // the cell's own string is not empty
    bool DataDraw = true;
    bool Stack = false;
    bool ForceDraw = false;  // print: a 0 amount shows "0"
    zk::Currency Amount, Amount2;
    TAlignment Alignment = taLeftJustify;
    int CharOffset = 3;
    int CharVOffset = 0;
    QRect Rect;  // the cell's rectangle
};

// The texts of a cell in drawing order. A cell with a string, or without
// DataDraw, shows one text placed by its alignment; otherwise amounts stand
// right (or centred) in the cell shrunk by one pixel: a 0 amount is left out
// unless forced, a second layer sits at the bottom under the first at the top.
// `text` gives the cell's shown text, `text2` its second-layer text; each is
// asked only when needed.
// A number as it is drawn into `width` pixels: whole when it fits, else a
// row of "#" that fills the width, so a cut number never passes for a
// smaller one.
QString FitNumberText(const QString& text, const QFontMetrics& metrics, int width);

// The widths of the numbers a grid draws, by font and device resolution: a
// repaint draws the same amounts again, and measuring one shapes its text.
// A few fonts are kept at once (a grid mixes plain and bold rows).
class TNumberWidthCache {
public:
    int Width(const QFont& font, int dpi, const QString& text);

private:
    struct Entry {
        QFont Font;
        int Dpi = 0;
        QHash<QString, int> Widths;
    };
    static constexpr size_t kFonts = 4;
    static constexpr qsizetype kTexts = 8192;  // per font, then it starts again
    std::vector<Entry> m_entries;
    size_t m_next = 0;
};

std::vector<TCellTextPiece> PlanCellText(const TCellTextInput& in, const std::function<QString()>& text,
                                         const std::function<QString()>& text2);
