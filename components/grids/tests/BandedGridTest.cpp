// Banded records and merged dates drawn in a data grid: a run of equal
// dates writes its date once and keeps no line inside the run.
#include "BandedGrid.h"
#include "DataGrid.h"
#include "DataGridTestData.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets its own six-row journal in a visible grid and checks the drawing by reading
// pixels from a grab. The grid uses the source and the source uses the data set, so they are
// declared in that order and destroyed in reverse.
class MergedGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillJournal(ds, 6);  // dates in pairs: rows 0-1, 2-3, 4-5
        source.SetDataSet(&ds);
        grid.SetDataSource(&source);
        grid.resize(520, 260);
        grid.show();
        // A failed assertion in SetUp keeps the test body from running, so pixels are read only
        // once the window has been exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    // Grabs the whole grid, titles included, so a viewport position has to be mapped to the grid
    // before its pixel is looked up, as darkest and at do.
    QImage shot() { return grid.grab().toImage(); }
    // The darkest grey inside a rectangle of the viewport.
    int darkest(const QImage& im, const QRect& r) const
    {
        // Starts at white, so an empty rectangle gives 255 and counts as blank. The tests take
        // less than 100 as text and more than 200 as bare background.
        int level = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                level = std::min(level, qGray(im.pixel(grid.viewport()->mapTo(&grid, QPoint(x, y)))));
        return level;
    }
    int columnOf(const char* field) const
    {
        for (int c = 0; c < grid.ColumnCount(); ++c)
            if (grid.Columns(c).FieldName() == QLatin1String(field)) return c;
        return -1;
    }
    QColor at(const QImage& im, QPoint p) const { return im.pixelColor(grid.viewport()->mapTo(&grid, p)); }

    zk::ds::TClientDataSet ds;
    TDataSource source;
    TMyDBGrid grid;
};

}  // namespace

TEST_F(MergedGrid, APlainGridsMergedDateIsWrittenOnceARun)
{
    const int col = columnOf("HIZUKE");
    ASSERT_GE(col, 0);
    grid.OnDrawColumnCell = [](TMyDBGrid& g, QPainter& p, const QRect& r, int, TDBGridColumn& c, TGridDrawState) {
        if (c.FieldName() == QLatin1String("HIZUKE")) DrawMergedCell(g, p, r, c);
    };
    grid.viewport()->update();
    const QImage im = shot();
    // Trims one pixel at the left and top and two at the right and bottom, so that a cell line is
    // not taken for text.
    const auto inner = [&](int row) { return grid.CellRect(col, row).adjusted(1, 1, -2, -2); };
    // Rows 0 and 2 begin a run of equal dates and show it; rows 1 and 3 repeat the date above and
    // must stay blank.
    EXPECT_LT(darkest(im, inner(0)), 100);
    EXPECT_GT(darkest(im, inner(1)), 200);
    EXPECT_LT(darkest(im, inner(2)), 100);
    EXPECT_GT(darkest(im, inner(3)), 200);
    // No line inside a run, a line where the date changes.
    const int x = grid.CellRect(col, 0).center().x();
    const QColor back = ToQColor(grid.Columns(col).Color());
    EXPECT_EQ(at(im, {x, grid.CellRect(col, 0).bottom()}), back);
    EXPECT_NE(at(im, {x, grid.CellRect(col, 1).bottom()}), back);
    // Another column keeps its line between the same rows.
    const int bikou = columnOf("BIKOU");
    EXPECT_NE(at(im, {grid.CellRect(bikou, 0).center().x(), grid.CellRect(bikou, 0).bottom()}),
              ToQColor(grid.Columns(bikou).Color()));
}

TEST_F(MergedGrid, ABandedGridDrawsEachBandAsOneColumnOfItsRows)
{
    TBandLayout l;
    l.Bands.resize(2);
    TBandColumn date;
    date.FieldName = QStringLiteral("HIZUKE");
    date.Caption = QStringLiteral("日付");
    date.Lines = 2;
    date.Merged = true;
    date.Width = 90;
    TBandColumn bikou;
    bikou.FieldName = QStringLiteral("BIKOU");
    bikou.Caption = QStringLiteral("備考");
    bikou.Band = 1;
    bikou.Width = 120;
    // Copied from bikou, so it shares band 1 and the width 120; Row 1 then puts it underneath.
    TBandColumn gaku = bikou;
    gaku.FieldName = QStringLiteral("KINGAKU");
    gaku.Caption = QStringLiteral("金額");
    gaku.Row = 1;
    gaku.Alignment = Qt::AlignRight;
    l.Columns = {date, bikou, gaku};
    TBandedGrid banded(grid);
    banded.SetLayout(l);
    // Three columns in two bands make two grid columns. Band 1 is 120 wide, not 240, because its
    // two columns are stacked.
    EXPECT_EQ(grid.ColumnCount(), 2);
    EXPECT_EQ(grid.Columns(0).Width(), 90);
    EXPECT_EQ(grid.Columns(1).Width(), 120);
    // Two text lines plus 4 pixels: a line height of 18 would give a row of 40.
    EXPECT_EQ(grid.rowHeight(0), 2 * banded.LineHeight() + 4);
    EXPECT_EQ(grid.horizontalHeader()->height(), grid.horizontalHeader()->sizeHint().height());
    EXPECT_EQ(grid.TitleLines(), 2);
    EXPECT_EQ(banded.CellText(1, l.Columns[2]), ds.DisplayTextAt(1, ds.FieldByName(QStringLiteral("KINGAKU"))));
    QApplication::processEvents();
    const QImage im = shot();
    // The second record of a day leaves its date out; both rows of band 1 are written.
    EXPECT_LT(darkest(im, grid.CellRect(0, 0).adjusted(1, 1, -2, -2)), 100);
    EXPECT_GT(darkest(im, grid.CellRect(0, 1).adjusted(1, 1, -2, -2)), 200);
    // The halves are checked apart, so that text in one cannot stand in for the other. In a cell
    // 40 high the first strip covers pixel rows 1 to 18 and the second 20 to 37.
    const QRect b = grid.CellRect(1, 1);
    EXPECT_LT(darkest(im, QRect(b.left() + 1, b.top() + 1, b.width() - 3, b.height() / 2 - 2)), 100);
    EXPECT_LT(darkest(im, QRect(b.left() + 1, b.center().y() + 1, b.width() - 3, b.height() / 2 - 2)), 100);
    im.save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("banded-grid.png")));
}

// The bands are 110 + 250 + 250 = 610 wide in a grid of 520, so there is something to scroll.
TEST_F(MergedGrid, TheFixedBandStaysInPlaceWhenTheOthersScrollSideways)
{
    TBandLayout l;
    l.Bands.resize(3);
    l.Bands[0].Fixed = true;
    const auto column = [](const char* field, const char* caption, int band, int width) {
        TBandColumn c;
        c.FieldName = QString::fromLatin1(field);
        c.Caption = QString::fromUtf8(caption);
        c.Band = band;
        c.Width = width;
        return c;
    };
    TBandColumn date = column("HIZUKE", "日付", 0, 110);
    date.Merged = true;
    date.Lines = 2;
    TBandColumn kakutei = column("KAKUTEI", "確定", 1, 250);
    kakutei.Row = 1;
    l.Columns = {date, column("BIKOU", "備考", 1, 250), kakutei, column("KINGAKU", "金額", 2, 250)};
    TBandedGrid banded(grid);
    banded.SetLayout(l);
    // Pending layout work runs first: with a scroll range still at zero, the jump to the maximum
    // below would move nothing and prove nothing.
    QApplication::processEvents();
    EXPECT_EQ(grid.FrozenColumns(), 1);
    EXPECT_EQ(grid.FrozenWidth(), 110);
    const int x0 = grid.ColumnX(0);
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(grid.ColumnX(0), x0);
    const QImage im = shot();
    // The date is still written at its place, once per run; the last band passes beside it.
    EXPECT_LT(darkest(im, grid.CellRect(0, 0).adjusted(1, 1, -2, -2)), 100);
    EXPECT_GT(darkest(im, grid.CellRect(0, 1).adjusted(1, 1, -2, -2)), 200);
    EXPECT_GE(grid.CellRect(2, 0).left(), 110);
    im.save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("banded-grid-fixed-band-scrolled.png")));

    // Without a fixed band nothing stays.
    l.Bands[0].Fixed = false;
    banded.SetLayout(l);
    EXPECT_EQ(grid.FrozenColumns(), 0);
}
