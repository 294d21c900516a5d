/*
 * Answers questions about a grid's header boundaries, sizes and cursors from the layout and option
 * flags passed in, and keeps the set of characters an editor takes. Nothing here changes the
 * layout: the functions return values, and the caller applies them. A drag uses FindSizing at the
 * press, then DropColumn or DropRow at the release with the index found at the press.
 */
#include "SoftGridRules.h"

#include <algorithm>

TValidChars TValidChars::Of(QStringView chars)
{
    TValidChars set;
    for (QChar c : chars) set.Include(c);
    return set;
}

void TValidChars::Include(QChar c)
{
    // std::bitset::set throws for a position past its end, so codes above 255 are left out.
    if (c.unicode() <= 255) m_bits.set(c.unicode());
}

namespace SoftGridRules {

namespace {

// Pixels the first `count` cells take, lines included (headers do not scroll).
int bandSpan(const TGridAxis& axis, int count)
{
    int span = 0;
    // Two cells of 40 and 60 pixels with lines of 1 take 102; a count beyond the axis stops at its
    // last cell.
    for (int i = 0; i < std::min(count, axis.Count()); ++i) span += axis.Size(i) + axis.LineWidth();
    return span;
}

}  // namespace

TSizingHit FindSizing(const TGridLayout& layout, TSizingOptions sizing, TGridOptions options, const TBands& bands,
                      QPoint pos)
{
    TSizingHit none;
    if (!(options & (goColSizing | goRowSizing))) return none;
    const int noSelW = bandSpan(layout.Cols, bands.NoSelectCols);
    const int noSelH = bandSpan(layout.Rows, bands.NoSelectRows);
    const int edgeW = bandSpan(layout.Cols, bands.EdgeCols);
    const int edgeH = bandSpan(layout.Rows, bands.EdgeRows);
    const int x = pos.x(), y = pos.y();
    const bool inHeaderBand = x <= noSelW || y < noSelH;

    if ((sizing & soFixedColSizing) && (options & goColSizing) && x > edgeW && y > edgeH && inHeaderBand) {
        const auto hit = layout.Cols.HitBoundary(x);
        // The end of an edge column is passed over, and the row test below still gets its turn.
        if (hit.Found && hit.Index >= bands.EdgeCols) return {gsColSizing, hit.Index, hit.Line, hit.Offset};
    }
    if ((sizing & soFixedRowSizing) && (options & goRowSizing) && x > edgeW + 10 && y > edgeH + 10 && inHeaderBand) {
        const auto hit = layout.Rows.HitBoundary(y);
        if (hit.Found && hit.Index >= bands.EdgeRows) return {gsRowSizing, hit.Index, hit.Line, hit.Offset};
    }
    return none;
}

TSizeDrop DropColumn(const TGridLayout& layout, int index, int boundaryPos, TSizingOptions sizing)
{
    TSizeDrop drop;
    // With 120 pixels before the column, a drop at 170 gives 50, one at 125 gives 5 raised to 10,
    // and one at 400 gives 280 cut to 200.
    drop.Size = std::clamp(boundaryPos - layout.Cols.SpanBefore(index), MinColWidth, MaxColWidth);
    if (sizing & soSameAllColSize) {
        drop.AllCells = true;
    } else if ((sizing & soSameColSize) && index >= layout.Cols.Fixed()) {
        drop.From = layout.Cols.Fixed();
        drop.To = layout.Cols.Count() - 1;
    }
    return drop;
}

TSizeDrop DropRow(const TGridLayout& layout, int index, int boundaryPos, TSizingOptions sizing, int sameRowStart)
{
    TSizeDrop drop;
    drop.Size = std::clamp(boundaryPos - layout.Rows.SpanBefore(index), MinRowHeight, MaxRowHeight);
    if (sizing & soSameAllRowSize) {
        drop.AllCells = true;
    } else if ((sizing & soSameRowSize) && index >= sameRowStart) {
        // A negative start row means the first row.
        drop.From = std::max(0, sameRowStart);
        drop.To = layout.Rows.Count() - 1;
    }
    return drop;
}

Qt::CursorShape CellCursor(const TGridLayout& layout, TGridOptions options, const TBands& bands, bool cursorNoEdit,
                           int col, int row)
{
    if (col < bands.NoSelectCols || row < bands.NoSelectRows) return Qt::ArrowCursor;
    if (!(options & goEditing)) return Qt::PointingHandCursor;
    if (col < layout.Cols.Fixed() && row < layout.Rows.Fixed()) return Qt::PointingHandCursor;
    return cursorNoEdit ? Qt::PointingHandCursor : Qt::IBeamCursor;
}

}  // namespace SoftGridRules
