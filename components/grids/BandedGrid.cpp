/*
 * Shows a TBandLayout on a TMyDBGrid by giving the grid one column per shown band and painting the
 * band's columns inside that cell. Apply writes the layout into the grid and installs the draw
 * callbacks; these turn a grid column back into a band through FShown, let the layout place the
 * cells and paint them. FShown and the grid's columns are built together in Apply, so after a
 * change made through Layout() it has to run again before drawing matches. DrawMergedCell stands
 * apart and uses no layout.
 */
#include "BandedGrid.h"

#include "DataFormat.h"
#include "DataGrid.h"

#include <QHeaderView>
#include <QPainter>

#include <algorithm>

using zk::ds::TClientDataSet;
using zk::ds::TField;

TBandedGrid::TBandedGrid(TMyDBGrid& grid) : FGrid(grid) {}

void TBandedGrid::SetLayout(const TBandLayout& layout)
{
    FLayout = layout;
    Apply();
}

int TBandedGrid::LineHeight() const { return FGrid.fontMetrics().height() + 2; }

int TBandedGrid::BandOfGridColumn(int gridColumn) const
{
    return gridColumn >= 0 && gridColumn < int(FShown.size()) ? FShown[size_t(gridColumn)] : -1;
}

void TBandedGrid::Apply()
{
    FShown = FLayout.ShownBands();
    // The property holds a copy of the layout, so it shows later changes after the next Apply.
    FGrid.setProperty("BandLayout", QVariant::fromValue(FLayout));
    FGrid.ClearColumns();
    for (int b : FShown) {
        const auto rows = FLayout.BandRows(b);
        // The grid column takes the field of the band's first shown column. Both front() calls
        // have an element, because ShownBands lists just the bands whose BandRows is not empty.
        TDBGridColumn& col = FGrid.AddColumn(FLayout.Columns[size_t(rows.front().front())].FieldName);
        col.SetTitleCaption(QString());
        col.SetWidth(std::max(8, FLayout.BandWidth(b)));
    }
    // The fixed bands on the left stay in place when the rest scrolls sideways.
    int fixed = 0;
    while (fixed < int(FShown.size()) && FLayout.Bands[size_t(FShown[size_t(fixed)])].Fixed) ++fixed;
    // Counting stops at the first band that is not fixed: flags of true, true, false, true give 2,
    // and the last band scrolls.
    FGrid.SetFrozenColumns(fixed);
    const int lines = FLayout.RecordLines();
    FGrid.SetOptions(FGrid.Options() & ~TDBGridOptions(dgColLines | dgRowLines));
    FGrid.SetDefaultDrawing(false);
    FGrid.setWordWrap(true);
    // With a font 14 pixels high and a record of two lines this is 2 * 16 + 4 = 36 pixels.
    FGrid.verticalHeader()->setDefaultSectionSize(lines * LineHeight() + 4);
    FGrid.SetTitleLines(lines);
    // The callbacks hold this object's address, so it has to outlive their use by the grid.
    FGrid.OnDrawColumnCell = [this](TMyDBGrid&, QPainter& p, const QRect& r, int column, TDBGridColumn&,
                                    TGridDrawState state) { drawBand(p, r, column, state); };
    FGrid.OnDrawTitleCell = [this](TMyDBGrid&, QPainter& p, const QRect& r, int column, TDBGridColumn&) {
        drawTitle(p, r, column);
    };
    // A merged value moves to the new top row when the list scrolls.
    FGrid.OnTopLeftChanged = [this](TMyDBGrid&) { FGrid.viewport()->update(); };
    FGrid.viewport()->update();
}

QString TBandedGrid::CellText(int row, const TBandColumn& column) const
{
    // Fixed text needs no data set and is the same for any row, so it is answered before the
    // checks below.
    if (column.FieldName.isEmpty()) return column.Text;
    TClientDataSet* ds = FGrid.DataSet();
    if (!ds || !ds->Active()) return {};
    TField* f = ds->FindField(column.FieldName);
    if (!f || row < 0 || row >= FGrid.Model().rowCount()) return {};
    return ds->DisplayTextAt(row, *f);
}

bool TBandedGrid::sameAs(int row, int other, const TBandColumn& column) const
{
    TClientDataSet* ds = FGrid.DataSet();
    if (!ds || !ds->Active() || column.FieldName.isEmpty()) return false;
    // A row outside the data equals nothing, so the first and last records end their runs without
    // a special case in the callers.
    if (other < 0 || other >= FGrid.Model().rowCount()) return false;
    TField* f = ds->FindField(column.FieldName);
    if (!f) return false;
    return zk::ds::SameValue(ds->DisplayValue(row, *f), ds->DisplayValue(other, *f));
}

void TBandedGrid::drawBand(QPainter& p, const QRect& rect, int gridColumn, TGridDrawState state)
{
    const int band = BandOfGridColumn(gridColumn);
    if (band < 0) return;
    const int row = FGrid.DrawingRow();
    // Both colours are read before the loop, because setPen below changes the painter's pen and
    // the next cell has to start from the original one.
    const QColor brush = p.brush().color();
    const QColor pen = p.pen().color();
    const bool selected = state.testFlag(gdSelected);
    for (const TBandCell& cell : FLayout.Place(band, rect.width(), rect.height())) {
        const TBandColumn& c = FLayout.Columns[size_t(cell.Column)];
        const QRect r = cell.Rect.translated(rect.topLeft());
        QColor back = brush, font = pen;
        // With InnerRowLines off, just the cells that reach the record's bottom edge get a line.
        bool showText = true, lineBelow = InnerRowLines || r.bottom() >= rect.bottom();
        if (c.Merged) {
            // One cell over the run: the grid's colour, not the current row's.
            back = ToQColor(FGrid.Color());
            showText = MergedCellShowsText(row, FGrid.TopRow(), sameAs(row, row - 1, c));
            // This replaces the InnerRowLines choice: a merged cell has no line inside its run and
            // closes with one after the last record.
            lineBelow = MergedCellClosesBelow(sameAs(row, row + 1, c));
        }
        // A selected cell keeps the painter's colours and its style is not asked for; merged cells
        // are asked even then.
        if (OnCellStyle && (c.Merged || !selected)) {
            const TBandCellStyle s = OnCellStyle(row, c);
            if (s.Background) back = *s.Background;
            if (s.FontColor) font = *s.FontColor;
        }
        // The background goes first, since both lines lie on pixels inside r and would be covered
        // by a later fill.
        p.fillRect(r, back);
        if (lineBelow) p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), LineColor);
        // The min keeps the start inside the cell: a RightLineTop beyond its height still leaves
        // one pixel at the bottom.
        const int lineTop = std::min(r.bottom(), r.top() + c.RightLineTop);
        p.fillRect(QRect(r.right(), lineTop, 1, r.bottom() - lineTop + 1), LineColor);
        // Skipped after the fill and the lines, so the repeated rows of a run are blank but still
        // painted.
        if (!showText) continue;
        p.setPen(font);
        const QString text = CellText(row, c);
        const int flags = int(c.Alignment & Qt::AlignHorizontal_Mask) |
                          (c.Lines > 1 || text.contains(u'\n') ? int(Qt::AlignTop) : int(Qt::AlignVCenter));
        p.drawText(r.adjusted(2, 1, -3, -1), flags, text);
    }
}

void TBandedGrid::drawTitle(QPainter& p, const QRect& rect, int gridColumn)
{
    const int band = BandOfGridColumn(gridColumn);
    if (band < 0) return;
    const QColor pen = p.pen().color();
    // The same Place call as for the records, so captions stand over their columns at equal
    // widths.
    for (const TBandCell& cell : FLayout.Place(band, rect.width(), rect.height())) {
        const TBandColumn& c = FLayout.Columns[size_t(cell.Column)];
        const QRect r = cell.Rect.translated(rect.topLeft());
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), LineColor.darker(130));
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), LineColor.darker(130));
        p.setPen(pen);
        p.drawText(r.adjusted(2, 1, -3, -1), int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine), c.Caption);
    }
}

void DrawMergedCell(TMyDBGrid& grid, QPainter& p, const QRect& rect, TDBGridColumn& column, const TBandCellStyle& style)
{
    TClientDataSet* ds = grid.DataSet();
    TField* f = column.Field();
    if (!ds || !ds->Active() || !f) return;
    const int row = grid.DrawingRow();
    const int rows = grid.Model().rowCount();
    const auto same = [&](int other) {
        return other >= 0 && other < rows && zk::ds::SameValue(ds->DisplayValue(row, *f), ds->DisplayValue(other, *f));
    };
    const QColor back = style.Background.value_or(ToQColor(column.Color()));
    p.fillRect(rect, back);
    // The grid's row line lies one pixel below rect, so it is painted over in the cell's colour
    // while the next record has the same value. Without dgRowLines there is nothing to cover.
    if (!MergedCellClosesBelow(same(row + 1)) && (grid.Options() & dgRowLines))
        p.fillRect(QRect(rect.left(), rect.bottom() + 1, rect.width(), 1), back);
    if (!MergedCellShowsText(row, grid.TopRow(), same(row - 1))) return;
    // A disabled grid's grey takes precedence over the style's font colour.
    p.setPen(!grid.isEnabled() ? ToQColor(clGrayText) : style.FontColor.value_or(ToQColor(column.FontColor())));
    p.setFont(column.Font());
    p.drawText(rect.adjusted(2, 2, -3, 0), int(column.Alignment() & Qt::AlignHorizontal_Mask) | int(Qt::AlignTop),
               ds->DisplayTextAt(row, *f));
}
