/*
 * Works out where the cells of a grid lie along each axis and turns pixels back into cells. Each
 * axis answers by summing cell sizes and line widths on demand, so there are no cached positions
 * to refresh after a change. The scroll position m_first is shared by these walks: they cover the
 * fixed cells first, then jump to m_first. SetCount, SetFixed and SetDefaultSize re-clamp it
 * through SetFirst, while a new single size, line width or client extent leaves it as it was until
 * SetFirst is called. TGridLayout pairs two axes and combines their answers into rectangles and
 * coordinates.
 */
#include "GridLayout.h"

#include <algorithm>

namespace {

QString outOfRange(const char* what, int index, int count)
{
    // The last argument is the highest valid index, so 5 cells are reported as 0 to 4.
    return QStringLiteral("グリッドの%1 %2 は範囲外です（0〜%3）。")
        .arg(QString::fromUtf8(what))
        .arg(index)
        .arg(count - 1);
}

}  // namespace

// m_fixed is clamped against m_count, which works because m_count is declared, and so initialised,
// before it.
TGridAxis::TGridAxis(int count, int fixed, int defaultSize)
    : m_count(std::max(1, count)),
      m_fixed(std::clamp(fixed, 0, m_count - 1)),
      m_defaultSize(defaultSize),
      m_first(m_fixed),
      m_sizes(size_t(m_count), defaultSize)
{
}

void TGridAxis::CheckIndex(int index, const char* what) const
{
    if (index < 0 || index >= m_count) throw EGridError(outOfRange(what, index, m_count));
}

void TGridAxis::SetCount(int count)
{
    count = std::max(1, count);
    // m_sizes and m_count must both be updated before SetFirst below, since MaxFirst reads the
    // size at m_count - 1.
    m_sizes.resize(size_t(count), m_defaultSize);
    m_count = count;
    if (m_fixed >= count) m_fixed = count - 1;
    SetFirst(m_first);
}

void TGridAxis::SetFixed(int fixed)
{
    // With at most Count() - 1 fixed cells, at least one scrolled cell remains; a one-cell axis
    // accepts only 0.
    if (fixed < 0 || fixed >= m_count)
        throw EGridError(QStringLiteral("固定セルの数 %1 は 0〜%2 でなければなりません。").arg(fixed).arg(m_count - 1));
    m_fixed = fixed;
    SetFirst(m_first);
}

void TGridAxis::SetDefaultSize(int size)
{
    m_defaultSize = std::max(0, size);
    std::fill(m_sizes.begin(), m_sizes.end(), m_defaultSize);
    SetFirst(m_first);
}

int TGridAxis::Size(int index) const
{
    CheckIndex(index, "セル");
    return m_sizes[size_t(index)];
}

void TGridAxis::SetSize(int index, int size)
{
    CheckIndex(index, "セル");
    m_sizes[size_t(index)] = std::max(0, size);
}

void TGridAxis::SetFirst(int first)
{
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    m_first = std::clamp(first, m_fixed, std::max(m_fixed, MaxFirst()));
}

// Walks back from the last cell while the one before it still fits. With 5 cells of 64, one fixed,
// line width 1 and an extent of 200, room is 200 - 65 = 135; cells 4 and 3 need 129, a third would
// need 194, so the result is 3. If even the last cell does not fit, its own index is returned.
int TGridAxis::MaxFirst() const
{
    if (m_count <= m_fixed) return m_fixed;
    // The first cell from which the last one still ends inside the window.
    const int room = m_client - FixedBoundary();
    int used = m_sizes[size_t(m_count - 1)];
    int first = m_count - 1;
    while (first > m_fixed && used + m_lineWidth + m_sizes[size_t(first - 1)] <= room) {
        used += m_lineWidth + m_sizes[size_t(first - 1)];
        --first;
    }
    return first;
}

int TGridAxis::FixedBoundary() const
{
    int line = 0;
    for (int i = 0; i < m_fixed; ++i) line += m_sizes[size_t(i)] + m_lineWidth;
    return line;
}

// With the same 64-pixel cells, an extent of 200 and First() at 3, cell 3 starts at 65, cell 4 at
// 130, and cell 2 gives -1.
int TGridAxis::Start(int index) const
{
    CheckIndex(index, "セル");
    int pos = 0;
    if (index < m_fixed) {
        for (int i = 0; i < index; ++i) pos += m_sizes[size_t(i)] + m_lineWidth;
    } else {
        if (index < m_first) return -1;
        pos = FixedBoundary();
        for (int i = m_first; i < index; ++i) {
            pos += m_sizes[size_t(i)] + m_lineWidth;
            if (pos >= m_client) return -1;
        }
    }
    return pos < m_client ? pos : -1;
}

// Each step adds the cell and its line before comparing, so with a 64-pixel first cell and line
// width 1, pixel 64 still belongs to cell 0 and pixel 65 to the next one shown.
int TGridAxis::CellAt(int pos) const
{
    if (pos < 0 || pos >= m_client) return -1;
    int line = 0;
    for (int i = 0; i < m_fixed; ++i) {
        line += m_sizes[size_t(i)] + m_lineWidth;
        if (pos < line) return i;
    }
    for (int i = m_first; i < m_count; ++i) {
        line += m_sizes[size_t(i)] + m_lineWidth;
        if (pos < line) return i;
        if (line >= m_client) break;
    }
    return -1;
}

int TGridAxis::LastVisible() const
{
    // Stays -1 when the client extent is 0, as neither loop then runs.
    int line = 0, last = -1;
    for (int i = 0; i < m_fixed && line < m_client; ++i) {
        last = i;
        line += m_sizes[size_t(i)] + m_lineWidth;
    }
    for (int i = m_first; i < m_count && line < m_client; ++i) {
        last = i;
        line += m_sizes[size_t(i)] + m_lineWidth;
    }
    return last;
}

int TGridAxis::LastFullVisible() const
{
    int line = FixedBoundary();
    // Starting from m_first gives a valid answer even when that cell is itself too large for the
    // window.
    int last = m_first;
    for (int i = m_first; i < m_count; ++i) {
        // Only the cell has to fit; the line after it may fall outside the window.
        if (line + m_sizes[size_t(i)] > m_client) break;
        last = i;
        line += m_sizes[size_t(i)] + m_lineWidth;
    }
    return std::min(last, m_count - 1);
}

int TGridAxis::FullVisibleCount() const
{
    if (m_first >= m_count) return 0;
    return LastFullVisible() - m_first + 1;
}

int TGridAxis::GridBoundary() const
{
    int line = 0;
    for (int i = 0; i < m_fixed; ++i) line += m_sizes[size_t(i)] + m_lineWidth;
    for (int i = m_first; i < m_count && line < m_client; ++i) line += m_sizes[size_t(i)] + m_lineWidth;
    return std::min(line, m_client);
}

int TGridAxis::FirstToShow(int index) const
{
    CheckIndex(index, "セル");
    // Fixed cells are in place at any scroll position, so the view need not move.
    if (index < m_fixed) return m_first;
    if (index < m_first) return index;
    if (index <= LastFullVisible()) return m_first;
    // The same backward walk as in MaxFirst, but ending at `index`. With five 64-pixel cells, one
    // fixed, extent 200 and First() at 1, cells 1 and 2 are full; asking for cell 4 gives 3.
    const int room = m_client - FixedBoundary();
    int used = m_sizes[size_t(index)];
    int first = index;
    while (first > m_fixed && used + m_lineWidth + m_sizes[size_t(first - 1)] <= room) {
        used += m_lineWidth + m_sizes[size_t(first - 1)];
        --first;
    }
    return first;
}

TGridAxis::TBoundaryHit TGridAxis::HitBoundary(int pos) const
{
    TBoundaryHit hit;
    int range = m_lineWidth, back = 0;
    if (m_lineWidth < 7) {
        range = 7;
        back = (7 - m_lineWidth) / 2;
    }
    const int boundary = GridBoundary();
    int line = 0;
    int last = -1;
    // Returns false to stop both loops, either past the drawn area or at a hit. Where grab ranges
    // overlap, the first cell walked wins.
    auto visit = [&](int i) {
        last = i;
        line += m_sizes[size_t(i)];
        if (line > boundary) return false;
        if (line - back <= pos && pos <= line - back + range) {
            hit = {true, i, line, line - pos};
            return false;
        }
        line += m_lineWidth;
        return true;
    };
    bool go = true;
    for (int i = 0; go && i < m_fixed; ++i) go = visit(i);
    for (int i = m_first; go && i < m_count; ++i) go = visit(i);
    // The end of the last cell when the whole grid ends inside the window.
    if (go && !hit.Found && last >= 0) {
        const int extent = line - m_lineWidth;
        if (extent <= m_client && extent - back <= pos && pos <= extent) hit = {true, last, extent, extent - pos};
    }
    return hit;
}

// Unlike Start, this does not stop at the window's end or return -1; a scrolled cell before
// m_first gets just the fixed boundary.
int TGridAxis::SpanBefore(int index) const
{
    CheckIndex(index, "セル");
    int span = 0;
    if (index < m_fixed) {
        for (int i = 0; i < index; ++i) span += m_sizes[size_t(i)] + m_lineWidth;
        return span;
    }
    span = FixedBoundary();
    for (int i = m_first; i < index; ++i) span += m_sizes[size_t(i)] + m_lineWidth;
    return span;
}

TGridLayout::TGridLayout()
    : Cols(5, 1, 64),
      Rows(5, 1, 24)
{
}

void TGridLayout::CheckCell(int col, int row) const
{
    if (!Contains(col, row))
        throw EGridError(QStringLiteral("グリッドのセル (列 %1, 行 %2) は範囲外です（列 0〜%3、行 0〜%4）。")
                             .arg(col)
                             .arg(row)
                             .arg(Cols.Count() - 1)
                             .arg(Rows.Count() - 1));
}

QRect TGridLayout::CellRect(int col, int row) const
{
    // Checked here first so that the error names both column and row, where Start would report one
    // index alone.
    CheckCell(col, row);
    const int x = Cols.Start(col), y = Rows.Start(row);
    if (x < 0 || y < 0) return {};
    // The size is not cut at the window, so a partly visible last cell reaches beyond it.
    return QRect(x, y, Cols.Size(col), Rows.Size(row));
}

TGridCoord TGridLayout::MouseCoord(int x, int y) const
{
    return {Cols.CellAt(x), Rows.CellAt(y)};
}
