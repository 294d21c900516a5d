#pragma once
// The rules of the sizable string grid that decide sizes, cursors and
// accepted keys, apart from any widget: TSoftStringGrid asks them and
// applies the answers.
#include "GridLayout.h"

#include <QChar>
#include <QStringView>
#include <Qt>

#include <bitset>

// How dragging header boundaries behaves.
enum TSizingOption : unsigned {
    soFixedColSizing = 1u << 0,   // column boundaries can be dragged in the header bands
    soFixedRowSizing = 1u << 1,   // row boundaries likewise
    soSameColSize = 1u << 2,      // a dragged data column gives its width to every data column
    soSameRowSize = 1u << 3,      // a dragged row gives its height to every row from SameRowSizeStartRow
    soSameAllColSize = 1u << 4,   // a dragged column's width becomes every column's
    soSameAllRowSize = 1u << 5,   // a dragged row's height becomes every row's
};
Q_DECLARE_FLAGS(TSizingOptions, TSizingOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSizingOptions)

// The characters a cell editor accepts: a set of the 256 8-bit codes. An
// empty set accepts every character; a non-empty one refuses every code
// above 255.
class TValidChars {
public:
    TValidChars() = default;
    static TValidChars Of(QStringView chars);
    void Include(QChar c);
    bool Contains(QChar c) const { return c.unicode() <= 255 && m_bits[c.unicode()]; }
    bool IsEmpty() const { return m_bits.none(); }
    bool Accepts(QChar c) const { return IsEmpty() || Contains(c); }
    friend bool operator==(const TValidChars&, const TValidChars&) = default;

private:
    std::bitset<256> m_bits;
};

namespace SoftGridRules {

inline constexpr int MinColWidth = 10;
inline constexpr int MaxColWidth = 200;
inline constexpr int MinRowHeight = 10;
inline constexpr int MaxRowHeight = 100;

// The bands of header cells: no-select (never selectable) and edge (whose
// boundaries stay put), counted from the first column and row.
struct TBands {
    int NoSelectCols = 1;
    int NoSelectRows = 1;
    int EdgeCols = 0;
    int EdgeRows = 0;
};

// A boundary found under a press.
struct TSizingHit {
    TGridState State = gsNormal;  // gsColSizing, gsRowSizing or gsNormal
    int Index = -1;
    int Pos = 0;     // where the boundary lies
    int Offset = 0;  // boundary minus pointer
};

// Which header boundary a left press at `pos` grabs. Only the header bands
// offer boundaries (the pointer inside the no-select columns or above the
// end of the no-select rows), never inside the edge bands, and never the end
// of an edge cell. Row boundaries need the pointer 10 pixels further from
// the edge bands, and are searched only when no column boundary is found.
TSizingHit FindSizing(const TGridLayout& layout, TSizingOptions sizing, TGridOptions options, const TBands& bands,
                      QPoint pos);

// What a dropped boundary changes.
struct TSizeDrop {
    int Size = 0;           // the dragged cell's new size, clamped
    bool AllCells = false;  // the default size (every cell) takes it
    int From = -1;          // the other cells that take it: From .. To
    int To = -1;
};
// A column: 10 .. 200 pixels; soSameAllColSize sets every column,
// soSameColSize with a data column sets every data column.
TSizeDrop DropColumn(const TGridLayout& layout, int index, int boundaryPos, TSizingOptions sizing);
// A row: 10 .. 100 pixels; soSameAllRowSize sets every row, soSameRowSize
// with a row at or below `sameRowStart` sets every row from there on.
TSizeDrop DropRow(const TGridLayout& layout, int index, int boundaryPos, TSizingOptions sizing, int sameRowStart);

// The cursor over a cell before the owner's last word: the default cursor
// in a no-select band, the hand without the editing option or in the corner
// of fixed cells, else the hand when `cursorNoEdit` and the text cursor
// otherwise.
Qt::CursorShape CellCursor(const TGridLayout& layout, TGridOptions options, const TBands& bands, bool cursorNoEdit,
                           int col, int row);

}  // namespace SoftGridRules
