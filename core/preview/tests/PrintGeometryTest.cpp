// Page geometry and table layout rules, without windows or printers.
#include "MyRegistryIniFile.h"
#include "PreviewLayout.h"
#include "PrintGeometry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A4 landscape at 600 dpi with a 4.2 mm unprintable strip on every edge.
TPrinterExtents a4Landscape()
{
    // The printable page is the sheet less 100 dots on each side, 6816 x 4760. The sizes in tenths
    // of a millimetre are set on their own rather than worked out from the dots; the limits in
    // millimetres are checked against them.
    TPrinterExtents e;
    e.DpiX = e.DpiY = 600;
    e.PaperWidth = 7016;
    e.PaperHeight = 4960;
    e.PageLeft = e.PageTop = 100;
    e.PageWidth = 7016 - 200;
    e.PageHeight = 4960 - 200;
    e.PaperWidthTenthMM = 2970;
    e.PaperHeightTenthMM = 2100;
    return e;
}

}  // namespace

TEST(PrintGeometry, UnitConversions)
{
    TPrinterExtents e = a4Landscape();
    // Different resolutions across and down expose a conversion that reads the wrong axis.
    e.DpiY = 300;
    struct Case {
        double mm;
        // Fractions of a dot are dropped, not rounded: 297 mm at 600 dpi is 7015.7 and gives 7015,
        // one less than the 7016 dots of PaperWidth.
        int h, v;
    } cases[] = {{25.4, 600, 300}, {0, 0, 0}, {10, 236, 118}, {0.1, 2, 1}, {297, 7015, 3507}};
    for (const auto& c : cases) {
        EXPECT_EQ(DotsH(e, c.mm), c.h) << c.mm;
        EXPECT_EQ(DotsV(e, c.mm), c.v) << c.mm;
    }
    // Back to mm to a tenth: 100 dots at 600 dpi are 4.2 mm (42.33 tenths, truncated).
    EXPECT_DOUBLE_EQ(MmH(e, 100), 4.2);
    EXPECT_DOUBLE_EQ(MmV(e, 300), 25.4);
    // What is left of the sheet beyond the printable page: 7016 - 100 - 6816 = 100 dots, or 4.2
    // mm.
    EXPECT_DOUBLE_EQ(RightStripMM(a4Landscape()), 4.2);
    EXPECT_EQ(RoundToInt(2.5), 3);
    // Halves round away from zero on both sides, so -2.5 becomes -3 and not -2.
    EXPECT_EQ(RoundToInt(-2.5), -3);
    EXPECT_EQ(RoundToInt(-2.4), -2);
}

TEST(PrintGeometry, ViewAreaFromMargins)
{
    const TPrinterExtents e = a4Landscape();
    // The order is left, top, right, bottom, header, footer. Left, top, right and header differ
    // here, so mixing up two of those would show.
    const TMarginsMM m{15, 20, 10, 10, 13, 3};
    const TViewArea v = ViewFromMargins(e, m, true, false);
    // Margins count from the edge of the sheet, the view from the corner of the printable page. 15
    // mm are 354 dots, less the strip of 100 gives 254.
    EXPECT_EQ(v.ViewLeft, DotsH(e, 15) - 100);
    EXPECT_EQ(v.ViewTop, DotsV(e, 20) - 100);
    EXPECT_EQ(v.ViewWidth, 7016 - DotsH(e, 15) - DotsH(e, 10));
    // The printable offset and ViewTop together make up the top margin again: 4960 - 100 - 372 -
    // 236 = 4252.
    EXPECT_EQ(v.ViewHeight, 4960 - 100 - v.ViewTop - DotsV(e, 10));
    EXPECT_EQ(v.HeaderHeight, DotsV(e, 13));
    // The footer keeps its height of 70 dots although it is switched off; FooterOn decides whether
    // that height counts.
    EXPECT_EQ(v.FooterHeight, DotsV(e, 3));
    EXPECT_TRUE(v.HeaderOn);
    EXPECT_FALSE(v.FooterOn);

    // The image: main area below the header band only, the footer being off.
    const TImageSizes s = CalcImageSize(e, v, 496);
    // An image 496 pixels high for a sheet of 4960 dots gives the scale 0.1, which then applies
    // across as well.
    EXPECT_DOUBLE_EQ(s.PaperScale, 0.1);
    EXPECT_EQ(s.PageLeft, 10);
    EXPECT_EQ(s.ViewTop, RoundToInt(v.ViewTop * 0.1));
    EXPECT_EQ(s.MainTop, s.ViewTop + s.HeaderHeight);
    // With the footer off its height is not taken away here, and the main area reaches down to the
    // end of the view.
    EXPECT_EQ(s.MainHeight, s.ViewHeight - s.HeaderHeight);
    EXPECT_EQ(s.MainWidth, s.ViewWidth);

    // A larger sheet widens the view by the difference.
    TPrinterExtents a3 = e;
    // Just the sheet grows. The margins stay the same in dots, so the whole gain goes to the view:
    // 6426 becomes 7426 wide and 4252 becomes 4752 high.
    a3.PaperWidth += 1000;
    a3.PaperHeight += 500;
    const TViewArea grown = ViewAfterPaperChange(v, e, a3);
    EXPECT_EQ(grown.ViewWidth, v.ViewWidth + 1000);
    EXPECT_EQ(grown.ViewHeight, v.ViewHeight + 500);
}

TEST(PrintGeometry, MarginsTurnWithThePaper)
{
    const TMarginsMM m{10, 20, 30, 40, 13, 3};
    // A clockwise quarter turn: the old left margin becomes the top, the old top the right, and
    // the old bottom (40) the left. The header and footer heights do not take part.
    EXPECT_EQ(TurnMargins(m, true), (TMarginsMM{40, 10, 20, 30, 13, 3}));
    EXPECT_EQ(TurnMargins(m, false), (TMarginsMM{20, 30, 40, 10, 13, 3}));
    // The two directions undo each other, so turning the paper there and back loses no margin.
    EXPECT_EQ(TurnMargins(TurnMargins(m, true), false), m);
}

TEST(PrintGeometry, PaperImageAtEachZoomStep)
{
    const TPrinterExtents land = a4Landscape();
    TPrinterExtents port = land;
    // The strips are 100 dots on all edges, so PageLeft and PageTop need no swap.
    std::swap(port.PaperWidth, port.PaperHeight);
    std::swap(port.PageWidth, port.PageHeight);
    // The fitted sheet takes 90% of the client in the direction that binds: 900 of 1000 across for
    // landscape, 720 of 800 down for portrait. Each zoom step doubles or halves that, so step 2 is
    // 3600 wide and step -2 is 225.
    const QSize client(1000, 800);
    struct Case {
        const TPrinterExtents* e;
        int mag;
        int w, h;  // paper image without the shadow
    } cases[] = {
        {&land, 0, 900, RoundToInt(900.0 * 4960 / 7016)},
        {&land, 2, 3600, RoundToInt(3600.0 * 4960 / 7016)},
        {&land, -2, 225, RoundToInt(225.0 * 4960 / 7016)},
        {&port, 0, RoundToInt(720.0 * 4960 / 7016), 720},
        {&port, 1, RoundToInt(1440.0 * 4960 / 7016), 1440},
    };
    for (const auto& c : cases) {
        const TPaperImageLayout l = LayoutPaperImage(*c.e, client, c.mag, false);
        // The shadow is a hundredth of the paper image's height and is added on both axes. The
        // fitted landscape sheet is 900 x 636 with a shadow of 6, so the panel is 906 x 642.
        EXPECT_EQ(l.KageWidth, RoundToInt(c.h / 100.0)) << c.mag;
        EXPECT_EQ(l.Panel.width(), c.w + l.KageWidth) << c.mag;
        EXPECT_EQ(l.Panel.height(), c.h + l.KageWidth) << c.mag;
        EXPECT_GE(l.Panel.left(), 0);
        EXPECT_GE(l.Panel.top(), 0);
        // A panel narrower than the client is centred, (1000 - 906) / 2 = 47 for the fitted
        // landscape sheet. For a wider one, the check is that it does not start at a negative
        // position, where scrolling could not reach it.
        if (l.Panel.width() < client.width()) {
            EXPECT_EQ(l.Panel.left(), (client.width() - l.Panel.width()) / 2);
        }
    }
    // In actual size one dot is one pixel and the panel covers the printable page, not the sheet.
    // The shadow of 48 is 4760 / 100, rounded.
    const TPaperImageLayout actual = LayoutPaperImage(land, client, 0, true);
    EXPECT_EQ(actual.Panel, QRect(0, 0, land.PageWidth + 48, land.PageHeight + 48));

    // Three steps either way stop at four times and a quarter of the fitted size.
    int mag = 0;
    // The third step in is swallowed at 2. From there four steps out reach -2 and the fifth is
    // swallowed too.
    for (int i = 0; i < 3; ++i) mag = ZoomInStep(mag);
    EXPECT_EQ(mag, 2);
    for (int i = 0; i < 5; ++i) mag = ZoomOutStep(mag);
    EXPECT_EQ(mag, -2);
}

TEST(PrintGeometry, StoredSettingsAndTheirDefaults)
{
    zk::test::TempFolder dir;
    TMyRegistryIniFile s(TIniFileName{dir.file("s.ini")});
    const TPrinterExtents e = a4Landscape();
    // The ini file is still empty, so what comes back are the defaults. Right and bottom fall back
    // to the printer's unprintable strip of 4.2 mm, while left and top have fixed values.
    const TPageSettings first = LoadPageSettings(s, "FormPrintPreView", e, true, true, false);
    EXPECT_EQ(first.PaperSize, 9);
    EXPECT_EQ(first.Margins, (TMarginsMM{15, 20, 4.2, 4.2, 13, 3}));
    EXPECT_TRUE(first.HeaderOn);
    EXPECT_FALSE(first.Portrait);
    // Each kind keeps its own section.
    TPageSettings p{PaperSizes::B5, {10, 11, 12, 13, 8, 0}, true, false, true};
    SavePageSettings(s, "PreViewHyouX", p);
    // The three fallback flags are the opposite of the saved ones, so a value that was not read
    // from the store would show up.
    const TPageSettings back = LoadPageSettings(s, "PreViewHyouX", e, false, true, false);
    EXPECT_EQ(back.PaperSize, PaperSizes::B5);
    EXPECT_EQ(back.Margins, p.Margins);
    EXPECT_TRUE(back.HeaderOn);
    EXPECT_FALSE(back.FooterOn);
    EXPECT_TRUE(back.Portrait);
    // Reading the first section again shows that saving the other one left its margins alone.
    EXPECT_EQ(LoadPageSettings(s, "FormPrintPreView", e, true, true, false).Margins, first.Margins);
}

TEST(PrintGeometry, PageSetupLimits)
{
    const TPrinterExtents e = a4Landscape();  // 297 x 210 mm
    const TMarginsMM m{15, 20, 10, 12, 13, 3};
    struct Case {
        bool head, foot;
        double topMax, bottomMax, headMax, footMax;
    } cases[] = {
        {false, false, 198, 190, 178, 178},
        {true, false, 185, 177, 178, 165},
        {true, true, 182, 174, 175, 165},
    };
    // Each limit is the sheet height of 210 less everything else that shares it, with a band
    // counted when it is on. Top with both bands: 210 - 12 - 13 - 3 = 182. A value never reduces
    // its own limit, so the header's maximum stays 178 when the header is switched on and drops to
    // 175 with the footer.
    for (const auto& c : cases) {
        const TPageSetLimits l = CalcPageSetLimits(e, m, c.head, c.foot);
        EXPECT_DOUBLE_EQ(l.Top.Max, c.topMax);
        EXPECT_DOUBLE_EQ(l.Bottom.Max, c.bottomMax);
        EXPECT_DOUBLE_EQ(l.Head.Max, c.headMax);
        EXPECT_DOUBLE_EQ(l.Foot.Max, c.footMax);
        // The top margin cannot go below the unprintable strip, but a header height may be zero.
        EXPECT_DOUBLE_EQ(l.Top.Min, 4.2);
        EXPECT_DOUBLE_EQ(l.Head.Min, 0);
    }
    // The right margin's upper limit follows the left margin.
    TMarginsMM wide = m;
    wide.Left = 100;
    // 297 - 15 = 282; with the left margin at 100 it is 297 - 100 = 197.
    EXPECT_DOUBLE_EQ(CalcPageSetLimits(e, m, true, true).Right.Max, 282);
    EXPECT_DOUBLE_EQ(CalcPageSetLimits(e, wide, true, true).Right.Max, 197);
    // The dialog's defaults differ from those of a first load: the top margin is the strip of 4.2
    // here, not 20.
    EXPECT_EQ(DefaultDialogMargins(e), (TMarginsMM{15, 4.2, 4.2, 4.2, 13, 3}));
}

TEST(PreviewLayout, ColumnsOfEachPage)
{
    struct Case {
        int pages, page;
        TColRange range;
        int fixed;
        TColRange out;
    } cases[] = {
        {1, 1, {0, 13}, 1, {0, 13}},
        {2, 1, {1, 12}, 1, {1, 6}},
        {2, 2, {1, 12}, 1, {7, 12}},
        {2, 1, {2, 8}, 1, {2, 4}},   // odd count: the second page gets the larger half
        {2, 2, {2, 8}, 1, {5, 8}},
        {2, 1, {0, 13}, 2, {0, 7}},  // from inside the fixed columns
        {2, 2, {0, 13}, 2, {8, 13}},
    };
    // The columns after the fixed ones are halved, with the odd one going to page two: 2 to 8 are
    // seven columns, split into three and four. A range from 0 with two fixed columns splits 2 to
    // 13 into six and six, and the first page still starts at 0.
    for (const auto& c : cases) {
        EXPECT_EQ(PageColRange(c.pages, c.page, c.range, c.fixed), c.out) << c.range.Start << ".." << c.range.End;
    }
    const auto widths = [](int col) { return col == 0 ? 120 : 60; };
    // Each width carries 2 extra on top of its columns. The second range does not contain column 0
    // but pays its 120 all the same, since that column is repeated on the later page.
    EXPECT_EQ(PrintedRangeWidth(widths, {0, 3}), 2 + 120 + 180);
    EXPECT_EQ(PrintedRangeWidth(widths, {4, 6}), 2 + 180 + 120);  // column 0 on every page
}

TEST(PreviewLayout, RowBudgetAndFontFit)
{
    struct Case {
        int lines, mainH, pageH;
        double marginTop;
        int font;
        TRowMetrics out;
    } cases[] = {
        // Plenty of room: the row shrinks to 1.2 fonts.
        {10, 1002, 1100, 0, 40, {48, 40, 4, 2}},
        // Crowded: the font shrinks to 85% of the row.
        {50, 1002, 1100, 0, 40, {20, 17, 2, 1}},
        // Space above the first table comes off the budget.
        {10, 1002, 1000, 0.1, 100, {90, 76, 9, 4}},
    };
    // The room per row is the main height less 2 and less the top space, divided by the lines.
    // Third case: the space is 0.1 * 1000 = 100, so (1002 - 2 - 100) / 10 = 90, and 85% of that is
    // 76.5, cut to 76. The first case has 100 per row but needs 1.2 * 40 = 48. The last two
    // results match a tenth and a twentieth of the row, fractions dropped.
    for (const auto& c : cases) {
        EXPECT_EQ(CalcRowMetrics(c.lines, c.mainH, c.pageH, c.marginTop, c.font), c.out) << c.lines;
    }
    // Text of width 80 fits into 100 and keeps its font; text of width 195 needs about twice the
    // room, and the font goes down from 20 to 10.
    EXPECT_EQ(FitFontHeight(20, 100, 80, 5), 20);
    EXPECT_EQ(FitFontHeight(20, 100, 195, 5), 10);
}

TEST(PreviewLayout, PageTexts)
{
    // A month and day of one digit tell the formats apart: the footer writes them without a zero,
    // the other two texts pad them, and the chart shortens the year to two digits. The chart text
    // also has a full-width space after "Print".
    const QDate d(2024, 3, 5);
    EXPECT_EQ(PreviewFooterText(d, 1, 2), QStringLiteral("2024年3月5日 作成     1/2 Page"));
    EXPECT_EQ(HyouPrintedText(d), QStringLiteral("2024/03/05 印刷"));
    EXPECT_EQ(ChartFooterText(d), QStringLiteral("Print　24.03.05"));
    EXPECT_EQ(PreviewCaption(QStringLiteral("年間表"), 1, 3), QStringLiteral("年間表  1/3"));
}

TEST(PreviewLayout, CellBackgroundsByRowKind)
{
    struct Case {
        bool fixed;
        int kind, row;
        THyouFill fill;
    } cases[] = {
        {true, 0, 1, THyouFill::Fix},        {true, 0, 2, THyouFill::FixEven},
        {true, 40, 1, THyouFill::FixBunrui}, {true, 60, 2, THyouFill::FixEven},
        {false, 50, 3, THyouFill::Bunrui},   {false, 60, 2, THyouFill::Even},
        {false, 0, 3, THyouFill::None},      {false, 20, 2, THyouFill::Bunrui},
    };
    // A category row wins over the even-row shading, as kind 20 on row 2 shows. Kind 60 is not a
    // category and falls back to the row's parity, just like kind 0.
    for (const auto& c : cases) EXPECT_EQ(HyouCellFill(c.fixed, c.kind, c.row), c.fill) << c.kind << "/" << c.row;
    EXPECT_FALSE(HyouCategoryRow(0));
    EXPECT_FALSE(HyouCategoryRow(60));
    EXPECT_TRUE(HyouCategoryRow(40));
}
