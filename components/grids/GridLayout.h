#pragma once
// The geometry of a grid, apart from any painting: cell counts and sizes,
// the fixed (heading) cells, the scroll position and where each cell lies in
// the window. The painted grids own one and ask it for every rectangle and
// hit test, so all of this is testable without a widget.
//
// Each axis is laid out the same way: the fixed cells from pixel 0, then the
// scrolled cells from First() on. Every cell is followed by a grid line of
// LineWidth() pixels (0 when the grid draws no lines).
#include "GridTypes.h"

#include <QRect>
#include <vector>

class TGridAxis {
public:
    explicit TGridAxis(int count = 5, int fixed = 1, int defaultSize = 64);

    int Count() const { return m_count; }
    // At least 1. Cells that stay keep their size, new ones take the default;
    // the fixed count drops below the new count when needed.
    void SetCount(int count);
    int Fixed() const { return m_fixed; }
    // 0 .. Count() - 1; EGridError otherwise.
    void SetFixed(int fixed);
    int DefaultSize() const { return m_defaultSize; }
    // Every cell takes the new size.
    void SetDefaultSize(int size);
    // EGridError outside 0 .. Count() - 1.
    int Size(int index) const;
    void SetSize(int index, int size);  // a negative size becomes 0
    int LineWidth() const { return m_lineWidth; }
    void SetLineWidth(int width) { m_lineWidth = width < 0 ? 0 : width; }
    int ClientExtent() const { return m_client; }
    void SetClientExtent(int extent) { m_client = extent < 0 ? 0 : extent; }

    // The first scrolled cell shown; kept within Fixed() .. MaxFirst().
    int First() const { return m_first; }
    void SetFirst(int first);
    int MaxFirst() const;

    // Pixels taken by the fixed cells and their lines.
    int FixedBoundary() const;
    // Where cell `index` starts in the window; -1 when it is scrolled away or
    // starts beyond the window. EGridError outside the cells.
    int Start(int index) const;
    // The cell under a pixel, -1 when none (a line counts with the cell before it).
    int CellAt(int pos) const;
    // The last cell that starts inside the window.
    int LastVisible() const;
    // The last scrolled cell that ends inside the window (at least First()).
    int LastFullVisible() const;
    // Full scrolled cells in view (at least 1 while scrolled cells exist).
    int FullVisibleCount() const;
    // Where the drawn cells end, at most the window's extent.
    int GridBoundary() const;
    // The first scrolled cell that shows cell `index` entirely: `index`
    // itself when it lies before the view, the smallest first cell that lets
    // it end inside the view when it lies after it, else First().
    int FirstToShow(int index) const;

    // A boundary under a pointer position, for dragging it. The cells in view
    // are walked from pixel 0 (fixed ones, then scrolled ones from First());
    // a boundary lying at the end of a cell (Line) is hit when
    // Line - Back <= pos <= Line - Back + Range, where Range is the line width
    // and Back 0, or Range 7 and Back (7 - line width) div 2 when the line is
    // thinner than 7 pixels, so thin lines stay easy to grab. The outer edge
    // counts too when the grid fills the window up to its end.
    struct TBoundaryHit {
        bool Found = false;
        int Index = -1;   // the cell whose end boundary it is
        int Line = 0;     // the boundary's position
        int Offset = 0;   // Line - pos
    };
    TBoundaryHit HitBoundary(int pos) const;
    // Pixels taken by the cells in view before cell `index`, lines included:
    // the start of a boundary drag's cell, to turn a dropped line into a size.
    int SpanBefore(int index) const;

    void CheckIndex(int index, const char* what) const;

private:
    int m_count;
    int m_fixed;
    int m_defaultSize;
    int m_lineWidth = 1;
    int m_client = 0;
    int m_first;
    std::vector<int> m_sizes;
};

class TGridLayout {
public:
    TGridLayout();

    TGridAxis Cols;  // sizes are widths
    TGridAxis Rows;  // sizes are heights

    // The rectangle of a cell in the window (right and bottom exclusive, the
    // grid line not included); an empty rectangle when the cell is scrolled
    // away or lies beyond the window. EGridError outside the grid.
    QRect CellRect(int col, int row) const;
    // The cell under a point; X or Y is -1 where no cell lies.
    TGridCoord MouseCoord(int x, int y) const;
    bool IsFixed(int col, int row) const { return col < Cols.Fixed() || row < Rows.Fixed(); }
    bool Contains(int col, int row) const
    {
        return col >= 0 && row >= 0 && col < Cols.Count() && row < Rows.Count();
    }
    // EGridError naming the cell when it lies outside the grid.
    void CheckCell(int col, int row) const;
};
