// Where a banded record puts its columns: rows side by side and stacked,
// tall columns, empty rows and bands, and merged runs of equal values.
#include "BandLayout.h"

#include <gtest/gtest.h>

namespace {

TBandColumn Col(const char* field, int band, int row, int width, int lines = 1)
{
    TBandColumn c;
    c.FieldName = QString::fromLatin1(field);
    c.Band = band;
    c.Row = row;
    c.Width = width;
    c.Lines = lines;
    return c;
}

// Band 0: A over B and C; band 1: D two lines high; band 2: E in row 2 only.
TBandLayout Sample()
{
    TBandLayout l;
    l.Bands.resize(3);
    l.Columns = {Col("A", 0, 0, 100), Col("B", 0, 1, 30), Col("C", 0, 1, 20), Col("D", 1, 0, 40, 2),
                 Col("E", 2, 2, 10)};
    return l;
}

QRect RectOf(const std::vector<TBandCell>& cells, const TBandLayout& l, const char* field)
{
    for (const TBandCell& c : cells)
        if (l.Columns[size_t(c.Column)].FieldName == QLatin1String(field)) return c.Rect;
    return {};
}

}  // namespace

TEST(BandLayout, RowsStackColumnsSideBySideAndWidenToTheBand)
{
    const TBandLayout l = Sample();
    EXPECT_EQ(l.Describe(), (QStringList{"A / B,C", "D*2", "E"}));
    EXPECT_EQ(l.RecordLines(), 2);
    EXPECT_EQ(l.BandWidth(0), 100);
    const auto cells = l.Place(0, 100, 40);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(RectOf(cells, l, "A"), QRect(0, 0, 100, 20));
    // B and C share the band's width 30 : 20.
    EXPECT_EQ(RectOf(cells, l, "B"), QRect(0, 20, 60, 20));
    EXPECT_EQ(RectOf(cells, l, "C"), QRect(60, 20, 40, 20));
    // A tall column fills its band; a band of one line stretches to the record.
    EXPECT_EQ(RectOf(l.Place(1, 40, 40), l, "D"), QRect(0, 0, 40, 40));
    EXPECT_EQ(RectOf(l.Place(2, 10, 40), l, "E"), QRect(0, 0, 10, 40));
}

TEST(BandLayout, HiddenColumnsGiveUpTheirRowsAndBands)
{
    TBandLayout l = Sample();
    l.SetVisible(QStringLiteral("A"), false);
    l.SetVisible(QStringLiteral("E"), false);
    EXPECT_EQ(l.Describe(), (QStringList{"B,C", "D*2"}));
    EXPECT_EQ(l.ShownBands(), (std::vector<int>{0, 1}));
    EXPECT_EQ(l.BandWidth(0), 50);
    EXPECT_EQ(RectOf(l.Place(0, 50, 40), l, "B"), QRect(0, 0, 30, 40));
    l.Bands[1].Visible = false;
    EXPECT_EQ(l.Describe(), (QStringList{"B,C"}));
    EXPECT_EQ(l.RecordLines(), 1);
    // Three rows of one line each.
    TBandLayout three;
    three.Bands.resize(1);
    three.Columns = {Col("X", 0, 0, 10), Col("Y", 0, 1, 10), Col("Z", 0, 2, 10)};
    EXPECT_EQ(three.RecordLines(), 3);
    EXPECT_EQ(RectOf(three.Place(0, 10, 60), three, "Z"), QRect(0, 40, 10, 20));
    EXPECT_FALSE(three.SetVisible(QStringLiteral("NONE"), false));
}

TEST(BandLayout, AMergedRunWritesItsValueOnceAndClosesOnlyAtItsEnd)
{
    // Dates of the rows on screen, the first one the top row; row 2 is
    // scrolled to the top in the second case.
    const int dates[] = {8, 8, 9, 9, 9, 12};
    const auto shows = [&](int topRow) {
        std::vector<int> out;
        for (int r = topRow; r < 6; ++r)
            if (MergedCellShowsText(r, topRow, r > 0 && dates[r] == dates[r - 1])) out.push_back(r);
        return out;
    };
    EXPECT_EQ(shows(0), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(shows(3), (std::vector<int>{3, 5}));
    std::vector<int> closes;
    for (int r = 0; r < 6; ++r)
        if (MergedCellClosesBelow(r + 1 < 6 && dates[r] == dates[r + 1])) closes.push_back(r);
    EXPECT_EQ(closes, (std::vector<int>{1, 4, 5}));
}
