#pragma once
// A data grid shown as banded records: each shown band is one grid column as
// wide as the band, each record one grid row as high as its tallest band,
// and the band's columns are drawn inside the cell as the layout places
// them, the header likewise with the columns' captions. Merged columns
// write a value once for a run of equal values and leave out the lines
// between them. The fixed bands at the left end stay in place when the
// grid scrolls sideways (the grid's frozen columns). The grid's own cell and row lines are replaced by the
// lines drawn here: a horizontal line below each column's cell and a
// vertical one along its right edge.
#include "BandLayout.h"
#include "ColorUtils.h"
#include "GridTypes.h"

#include <QColor>
#include <QStringList>

#include <functional>
#include <optional>

class QPainter;
class TMyDBGrid;
class TDBGridColumn;

// What a cell is drawn in (GridGetContentStyle's answer for it).
struct TBandCellStyle {
    std::optional<QColor> Background;
    std::optional<QColor> FontColor;
};

class TBandedGrid {
public:
    explicit TBandedGrid(TMyDBGrid& grid);

    TBandLayout& Layout() { return FLayout; }
    const TBandLayout& Layout() const { return FLayout; }
    // Takes a layout and rebuilds the grid's columns, widths and heights.
    void SetLayout(const TBandLayout& layout);
    // Rebuilds after the layout's visibility, lines or widths changed.
    void Apply();

    // The text a column shows for a display row (the field's text, or the
    // column's fixed text).
    QString CellText(int row, const TBandColumn& column) const;
    // The layout band a grid column shows, -1 for none.
    int BandOfGridColumn(int gridColumn) const;
    // Pixels per line of a record.
    int LineHeight() const;

    // The look of a cell (the line grids' content style).
    std::function<TBandCellStyle(int row, const TBandColumn& column)> OnCellStyle;
    // Colour of the lines drawn.
    QColor LineColor = QColor(0xC0, 0xC0, 0xC0);
    // Grid lines below every column of a row too (the printed look); off:
    // only below the record.
    bool InnerRowLines = true;

private:
    void drawBand(QPainter& p, const QRect& rect, int gridColumn, TGridDrawState state);
    void drawTitle(QPainter& p, const QRect& rect, int gridColumn);
    bool sameAs(int row, int other, const TBandColumn& column) const;

    TMyDBGrid& FGrid;
    TBandLayout FLayout;
    std::vector<int> FShown;  // layout band of each grid column
};

// A merged column of a plain data grid, drawn from its OnDrawColumnCell
// with the rect it gets: the value only on the first row of a run of equal
// values (or the top row on screen), in the column's colour (or the style's
// where it gives one), and no row line to the next row while the run goes on.
void DrawMergedCell(TMyDBGrid& grid, QPainter& painter, const QRect& rect, TDBGridColumn& column,
                    const TBandCellStyle& style = {});
