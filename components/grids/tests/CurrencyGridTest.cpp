/*
 * Checks the money grid from the amounts set in its cells, through the text planned for them, to
 * the pixels drawn. Text and layout rules are tested by direct calls, drawing by counting red or
 * dark pixels in an image, editing and repainting on a shown grid. Tests that need a grid build a
 * fresh one, so cell data does not carry over, but the number format lives outside the grid and
 * has to be put back after a change. Order matters within a test, because changing the row or
 * column count empties the cells.
 */
#include "CurrencyGrid.h"

#include "GridTestSupport.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <gtest/gtest.h>

using namespace gridtest;
using zk::Currency;

namespace {

// A year of months: a name column, twelve months, and heading row 0.
struct MonthGrid : TCurrencyGrid {
    MonthGrid()
    {
        // The counts come before the headings, since a change of size clears the strings in the
        // cells.
        SetColCount(13);
        SetRowCount(6);
        SetDefaultColWidth(72);
        SetColWidths(0, 90);
        Headings();
    }
    // Set again after anything that rebuilds the cell data.
    void Headings()
    {
        for (int m = 1; m <= 12; ++m) SetCells(m, 0, QStringLiteral("%1月").arg(m));
    }
    using TCurrencyGrid::DrawCellEX;
};

int countRed(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 1 or 0. Pure red (255, 0, 0) counts, while a pale edge pixel
            // such as (255, 128, 128) does not, so the result is lower than the number of pixels
            // the text touches.
            n += c.red() > 160 && c.green() < 90 && c.blue() < 90;
        }
    return n;
}

// With the limit at 128, black text counts but a light grey such as (192, 192, 192) does not.
int countDark(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y).lightness() < 128;
    return n;
}

// Calls TextDraw for one cell whose rectangle fills the whole image, so no window is needed. The
// ground is white and the pen black, so red text means that TextDraw chose the colour itself.
QImage paintCell(MonthGrid& g, int col, int row, bool force, QSize size = {120, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    g.TextDraw(p, col, row, QRect(QPoint(0, 0), size), {}, force);
    return image;
}

TEST(MoneyGridText, AmountsShowWithSeparatorsAndStringsWin)
{
    MonthGrid g;
    struct Case {
        int64_t amount;
        const char* shown;
    };
    // 999 and 1000 lie on either side of the first separator, and a zero amount gives an empty
    // text, not "0".
    const Case cases[] = {{1500000, "1,500,000"}, {-1234, "-1,234"}, {999, "999"}, {1000, "1,000"}, {0, ""}};
    for (const Case& c : cases) {
        g.SetData(1, 1, yen(c.amount));
        EXPECT_EQ(g.GetCellText(1, 1), QString::fromUtf8(c.shown)) << c.amount;
    }
    // Two decimals when the book asks for them.
    const TGridNumberFormat saved = GridNumberFormat();
    GridNumberFormat().CurrencyDecimals = 2;
    // Raw values count ten-thousandths: 15000005000 / 10000 = 1500000.5, which two decimals show
    // as .50.
    g.SetData(1, 1, Currency::fromRaw(15000005000));  // 1500000.5
    EXPECT_EQ(g.GetCellText(1, 1), QStringLiteral("1,500,000.50"));
    GridNumberFormat() = saved;

    // A string beside an amount is what shows; SetData removes the string.
    g.SetCells(1, 1, QStringLiteral("予算"));
    EXPECT_EQ(g.GetTextData(1, 1), QStringLiteral("予算"));
    g.SetData(1, 1, yen(20));
    EXPECT_EQ(g.Cells(1, 1), QString());
    EXPECT_EQ(g.GetCellText(1, 1), QStringLiteral("20"));
    // Switching DataDraw off hides the text but keeps the amount: the 20 is back once it is on
    // again.
    g.SetDataDraw(false);
    EXPECT_EQ(g.GetCellText(1, 1), QString());
    g.SetDataDraw(true);
    // The handler gets the finished text by reference, so its star is added after the formatting.
    g.OnGetText = [](TCurrencyGrid&, int, int, QString& text) { text += u'*'; };
    EXPECT_EQ(g.GetCellText(1, 1), QStringLiteral("20*"));

    // The second layer: only with Stack, in the CurrencyFormat style.
    g.SetData2(2, 2, yen(5000));
    // Without Stack the call above stored nothing, which is why the amount is set a second time
    // once Stack is on.
    EXPECT_EQ(g.GetData2(2, 2), Currency());
    g.SetStack(true);
    g.SetData2(2, 2, yen(5000));
    EXPECT_EQ(g.GetTextData2(2, 2), QStringLiteral("5,000"));
    g.SetCurrencyFormat(ffFixed);
    EXPECT_EQ(g.GetTextData2(2, 2), QStringLiteral("5000"));
    // This call reports a bad cell with EAssertionFailed, whereas GetData and SetData throw
    // EGridError.
    EXPECT_THROW(g.GetTextData(-1, -1), zk::EAssertionFailed);
}

// Runs PlanCellText without a grid. It returns one piece for each layer to be drawn, so an empty
// list in the table below means that the cell stays blank.
TEST(MoneyGridText, PlanHidesZerosUnlessForced)
{
    TCellTextInput in;
    in.Rect = QRect(0, 0, 100, 40);
    in.CharOffset = 3;
    in.CharVOffset = 2;
    // Marker texts show which layer a piece came from. A forced zero comes out as "0" and not as a
    // marker, so its text does not come from these functions.
    auto text = [] { return QStringLiteral("T1"); };
    auto text2 = [] { return QStringLiteral("T2"); };
    struct Case {
        const char* name;
        bool stack, force;
        int64_t a1, a2;
        std::vector<QString> texts;
        std::vector<bool> negative;
    };
    const Case cases[] = {
        {"zero hidden", false, false, 0, 0, {}, {}},
        {"zero forced", false, true, 0, 0, {QStringLiteral("0")}, {false}},
        {"negative", false, false, -5, 0, {QStringLiteral("T1")}, {true}},
        {"two layers", true, false, 7, -3, {QStringLiteral("T1"), QStringLiteral("T2")}, {false, true}},
        {"first layer zero", true, false, 0, 4, {QStringLiteral("T2")}, {false}},
        {"second layer zero", true, false, 4, 0, {QStringLiteral("T1")}, {false}},
        {"both forced", true, true, 0, 0, {QStringLiteral("0"), QStringLiteral("0")}, {false, false}},
    };
    for (const Case& c : cases) {
        // The same input is used for all cases, so each case sets all four fields that vary.
        in.Stack = c.stack;
        in.ForceDraw = c.force;
        in.Amount = yen(c.a1);
        in.Amount2 = yen(c.a2);
        const auto pieces = PlanCellText(in, text, text2);
        ASSERT_EQ(pieces.size(), c.texts.size()) << c.name;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].Text, c.texts[i]) << c.name;
            EXPECT_EQ(pieces[i].Negative, c.negative[i]) << c.name;
            EXPECT_TRUE(pieces[i].Flags & Qt::AlignRight) << c.name;
            // The cell's right edge is 99; one pixel in gives 98, and CharOffset 3 gives 95.
            EXPECT_EQ(pieces[i].Rect.right(), 100 - 2 - 3) << c.name;  // one pixel in, then CharOffset
        }
    }
    // Two layers: the first at the top, the second at the bottom, each moved
    // in by CharVOffset.
    in.Stack = true;
    in.ForceDraw = false;
    in.Amount = yen(1);
    in.Amount2 = yen(2);
    const auto stacked = PlanCellText(in, text, text2);
    EXPECT_TRUE(stacked[0].Flags & Qt::AlignTop);
    // The cell's top and bottom are 0 and 39. One pixel in gives 1 and 38, and CharVOffset 2 then
    // gives 3 for the first layer and 36 for the second.
    EXPECT_EQ(stacked[0].Rect.top(), 1 + 2);
    EXPECT_TRUE(stacked[1].Flags & Qt::AlignBottom);
    EXPECT_EQ(stacked[1].Rect.bottom(), 38 - 2);

    // A string goes by the cell's alignment.
    in.HasString = true;
    in.Alignment = taCenter;
    const auto centred = PlanCellText(in, text, text2);
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_TRUE(centred[0].IsText);
    EXPECT_TRUE(centred[0].Flags & Qt::AlignHCenter);
    EXPECT_EQ(centred[0].Rect.left(), 2);
    in.Alignment = taLeftJustify;
    EXPECT_EQ(PlanCellText(in, text, text2)[0].Rect.left(), 1 + 3);
}

TEST(MoneyGridText, NegativeAmountsAreRedWhateverTheColourEvent)
{
    MonthGrid g;
    g.SetData(1, 1, yen(-25000));
    g.SetData(2, 1, yen(25000));
    // The event asks for blue in every cell, so red in the first picture shows that the sign of
    // the amount wins over the event, and the positive amount must have no red at all.
    g.OnDrawColor = [](int, int, TGridDrawState, TColor& font, TColor&, TColor&, TColor&) { font = clBlue; };
    EXPECT_GT(countRed(paintCell(g, 1, 1, false), QRect(0, 0, 120, 30)), 10);
    EXPECT_EQ(countRed(paintCell(g, 2, 1, false), QRect(0, 0, 120, 30)), 0);
    // A zero draws nothing, unless forced (print), which shows "0".
    EXPECT_EQ(countDark(paintCell(g, 3, 1, false), QRect(0, 0, 120, 30)), 0);
    // Cell 3,1 was never given an amount, so both checks draw the zero of an empty cell and only
    // the force argument differs.
    EXPECT_GT(countDark(paintCell(g, 3, 1, true), QRect(0, 0, 120, 30)), 3);
    // On a printer-sized painter the text scales with the device.
    EXPECT_GT(countRed(paintCell(g, 1, 1, false, {480, 120}), QRect(0, 0, 480, 120)), 10);
}

// Collects the regions painted on a widget.
struct PaintSpy : QObject {
    QRegion painted;
    // Adds up the regions of the paint events and returns false, so that the widget still paints
    // as usual.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

TEST(MoneyGridChanges, MarksFollowChangesAndRepaintOnlyThoseCells)
{
    MonthGrid g;
    Show(g, {700, 200});
    g.grab();  // draws every cell, clearing the marks of the first fill
    // These amounts are drawn by the next grab, which clears their marks; only changes made after
    // it can be marked.
    g.SetData(2, 3, yen(10));
    g.SetData(4, 1, yen(20));
    g.grab();
    g.SetData(2, 3, yen(10));  // the same amount: no mark
    EXPECT_FALSE(g.CellTables().Changed(2, 3));
    g.SetData(2, 3, yen(11));
    g.SetData(4, 1, yen(21));
    g.SetData2(5, 2, yen(1));  // ignored without Stack
    // Cell 5,2 is missing from the list because its second layer was refused.
    const auto marked = g.CellTables().ChangedCells();
    ASSERT_EQ(marked.size(), 2u);

    PaintSpy spy;
    g.viewport()->installEventFilter(&spy);
    QApplication::processEvents();
    // Paint events that were already waiting have now been delivered. Emptying the region here
    // leaves only what RefershChanged causes.
    spy.painted = QRegion();
    g.RefershChanged();
    QApplication::processEvents();
    const QRegion expected = QRegion(g.CellRect(2, 3)) + QRegion(g.CellRect(4, 1));
    EXPECT_TRUE((expected - spy.painted).isEmpty());
    // Neighbours at most lose a border pixel to the cell lines.
    EXPECT_FALSE(spy.painted.intersects(g.CellRect(3, 3).adjusted(2, 2, -2, -2)));
    EXPECT_FALSE(spy.painted.intersects(g.CellRect(2, 1).adjusted(2, 2, -2, -2)));
    EXPECT_TRUE(g.CellTables().ChangedCells().empty());  // drawn, so no longer marked
    g.viewport()->removeEventFilter(&spy);
}

TEST(MoneyGridCells, ResizingClearsOnceAndOutOfRangeThrows)
{
    MonthGrid g;
    g.SetData(1, 1, yen(5));
    g.SetCells(2, 2, QStringLiteral("x"));
    g.SetAlignment(1, 1, taRightJustify);
    g.SetCellState(3, 3, csClear);
    // A new row count resets amounts, strings, alignments and states. Afterwards column 0 and row
    // 0 are csFixed again and the inner cells csNormal.
    g.SetRowCount(8);
    EXPECT_EQ(g.GetData(1, 1), Currency());
    EXPECT_EQ(g.Cells(2, 2), QString());
    EXPECT_EQ(g.GetAlignment(1, 1), taLeftJustify);
    EXPECT_EQ(g.GetCellState(3, 3), csNormal);
    EXPECT_EQ(g.GetCellState(0, 5), csFixed);
    EXPECT_EQ(g.GetCellState(5, 0), csFixed);

    g.SetData(1, 1, yen(5));
    // Inside the bracket the cell data keeps its old size: row 19 still throws although 20 rows
    // were asked for. The end of the bracket applies both changes and clears the cells, so 13,19
    // becomes the last valid cell of 14 by 20.
    g.BeginSizeChnage();
    g.SetRowCount(20);
    g.SetColCount(14);
    EXPECT_EQ(g.GetData(1, 1), yen(5));  // kept until the bracket ends
    EXPECT_THROW(g.GetData(1, 19), EGridError);
    g.EndSizeChnage();
    EXPECT_EQ(g.GetData(1, 1), Currency());
    EXPECT_EQ(g.GetData(13, 19), Currency());

    EXPECT_THROW(g.GetData(14, 0), EGridError);
    EXPECT_THROW(g.SetData(0, -1, yen(1)), EGridError);
    EXPECT_THROW(g.SetAlignment(99, 99, taCenter), EGridError);
    EXPECT_THROW(g.GetRowStack(20), EGridError);

    // Kept amounts only with UseOldData.
    g.SetData(2, 2, yen(8));
    g.CopyNewToOld(0, 0);
    EXPECT_EQ(g.GetOldData(2, 2), Currency());
    g.SetUseOldData(true);
    g.SetData(2, 2, yen(8));
    // The 8 is kept, the 9 overwrites the current amount, and copying back brings the 8 again.
    g.CopyNewToOld(1, 1);
    g.SetData(2, 2, yen(9));
    g.CopyOldToNew(1, 1);
    EXPECT_EQ(g.GetData(2, 2), yen(8));
    g.SetCells(3, 3, QStringLiteral("s"));
    // DataClear drops the amounts, kept ones included, but leaves strings alone; Clear removes the
    // strings too.
    g.DataClear();
    EXPECT_EQ(g.GetOldData(2, 2), Currency());
    EXPECT_EQ(g.Cells(3, 3), QStringLiteral("s"));
    g.Clear();
    EXPECT_EQ(g.Cells(3, 3), QString());
}

TEST(MoneyGridEditing, AllowEditDecidesAndOnlyCalculatorKeysPass)
{
    MonthGrid g;
    Show(g, {700, 200});
    g.SetCurrent(2, 2);
    // AllowEdit has not been turned on yet, so neither a double click nor a digit opens the
    // editor.
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, g.CellRect(2, 2).center());
    EXPECT_FALSE(g.EditorMode());
    QTest::keyClicks(&g, QStringLiteral("5"));
    EXPECT_FALSE(g.EditorMode());

    g.SetAllowEdit(true);
    QTest::keyClicks(&g, QStringLiteral("a"));
    EXPECT_FALSE(g.EditorMode());
    // The digit that opens the editor also becomes its first character. The keys typed next lose
    // their "a" and "x", which leaves 12+3*4/5-6.7.
    QTest::keyClicks(&g, QStringLiteral("1"));
    ASSERT_TRUE(g.EditorMode());
    QTest::keyClicks(g.InplaceEditor(), QStringLiteral("2a+3*4/5-6.7x"));
    EXPECT_EQ(g.InplaceEditor()->text(), QStringLiteral("12+3*4/5-6.7"));
    // Escape closes the editor without storing the typed text, so the cell stays empty.
    QTest::keyClick(g.InplaceEditor(), Qt::Key_Escape);
    EXPECT_FALSE(g.EditorMode());
    EXPECT_EQ(g.Cells(2, 2), QString());
}

TEST(MoneyGridRows, SpacerRowsTakeAThirdOfAPassedOnHeight)
{
    MonthGrid g;
    // The csClear state in column 0 makes row 3 a spacer: it gets 60 / 3 = 20, while row 2 gets
    // the full 60. Row 0 lies before the start row 1 and keeps its 24.
    g.SetCellState(0, 3, csClear);
    g.SetSizingOptions(soFixedRowSizing | soSameRowSize);
    g.SetSameRowSizeStartRow(1);
    g.SetSameRowHeight(60);
    g.AdjustSameRowSize();
    EXPECT_EQ(g.RowHeights(2), 60);
    EXPECT_EQ(g.RowHeights(3), 20);
    EXPECT_EQ(g.RowHeights(0), 24);
}

TEST(MoneyGridPicture, TwoLayersAndNegativeAmounts)
{
    MonthGrid g;
    g.SetStack(true);
    g.SetRowCount(5);
    g.SetDefaultRowHeight(36);
    g.SetRowHeights(0, 24);
    g.SetRowOddColor(0xF4F4F4);
    g.SetCharVOffset(2);
    // SetRowCount above cleared the month names, so they are written again.
    g.Headings();
    const QStringList names{QStringLiteral("食費"), QStringLiteral("光熱費"), QStringLiteral("給与"),
                            QStringLiteral("合計")};
    for (int r = 1; r <= 4; ++r) g.SetCells(0, r, names[r - 1]);
    for (int m = 1; m <= 12; ++m) {
        g.SetData(m, 1, yen(-42000 - 500 * m));
        g.SetData2(m, 1, yen(45000));
        g.SetData(m, 2, yen(-8000 - 100 * m));
        // Only June, month 6, is zero, which gives the last check one blank cell in a row of large
        // amounts.
        g.SetData(m, 3, yen(m == 6 ? 0 : 1500000));
        g.SetData(m, 4, yen(1450000 - 600 * m));
        g.SetAlignment(m, 0, taCenter);
    }
    Show(g, {1000, 200});
    // The current cell is none of those whose pixels are counted below.
    g.SetCurrent(3, 4);
    SavePng(g, QStringLiteral("money-grid-two-layers.png"));
    const QImage shot = g.viewport()->grab().toImage();
    EXPECT_GT(countRed(shot, g.CellRect(1, 1)), 5);
    EXPECT_EQ(countRed(shot, g.CellRect(1, 3)), 0);
    EXPECT_EQ(countDark(shot, g.CellRect(6, 3).adjusted(2, 2, -2, -2)), 0);  // the 0 of June stays blank
}

}  // namespace

namespace {

// The yearly table's framed look and the rounded one, with hot headings.
TEST(MoneyGridPicture, FramedAndRoundedStyles)
{
    // Each style gets a new grid, so nothing set for the first look can affect the second.
    for (TFixCellStyle style : {fsFrame, fsRoundRect}) {
        MonthGrid g;
        g.SetRowCount(5);
        g.Headings();
        g.SetFixCellStyle(style);
        g.SetFixedColor(0xE8DCD0);
        g.SetRowHotTrack(true);
        g.SetColHotTrack(true);
        g.SetHotTrackColor(0x3399FF);
        for (int r = 1; r < 5; ++r) {
            g.SetCells(0, r, QStringLiteral("行%1").arg(r));
            // Odd rows are positive and even rows negative: month 4 in row 2 is -8000, month 2 in
            // row 3 is 6000.
            for (int m = 1; m <= 12; ++m) g.SetData(m, r, yen((r % 2 ? 1 : -1) * 1000 * m * r));
        }
        Show(g, {1000, 160});
        g.SetCurrent(4, 2);
        // The hot row follows the current cell, here 4,2, and lights the heading at the left of
        // its row and the one at the top of its column.
        EXPECT_EQ(g.HotRow(), 2);
        EXPECT_TRUE(g.IsHotHeader(0, 2));
        EXPECT_TRUE(g.IsHotHeader(4, 0));
        SavePng(g, style == fsFrame ? QStringLiteral("money-grid-framed.png") : QStringLiteral("money-grid-rounded.png"));
    }
}

}  // namespace

// A number that does not fit its cell is not drawn cut (its leading digits
// lost, so that it passes for a smaller one): it becomes a row of "#".
TEST(MoneyGridText, ANumberTooWideForItsCellShowsTheMark)
{
    const QFontMetrics fm(QApplication::font());
    const QString n = QStringLiteral("12,345,678");
    const int w = fm.horizontalAdvance(n);
    EXPECT_EQ(FitNumberText(n, fm, w), n) << "fits exactly";
    EXPECT_EQ(FitNumberText(n, fm, w + 10), n);
    EXPECT_EQ(FitNumberText(QString(), fm, 0), QString());
    // From one pixel short down to no room at all; even at width 0 the mark may not be empty.
    for (int width : {w - 1, w / 2, 3, 0}) {
        const QString mark = FitNumberText(n, fm, width);
        ASSERT_FALSE(mark.isEmpty()) << width;
        EXPECT_EQ(mark, QString(mark.size(), u'#')) << width;
        // The mark has to fit the width unless it is down to a single "#", which is kept even
        // where it is too wide.
        EXPECT_TRUE(mark.size() == 1 || fm.horizontalAdvance(mark) <= width) << width;
    }
}

// The kept widths of numbers are those of their own font: plain and bold,
// small and large, more fonts than are kept at once, asked in turn.
TEST(MoneyGridText, KeptNumberWidthsFollowTheFont)
{
    std::vector<QFont> fonts;
    for (const int size : {8, 9, 12, 20, 32}) {
        QFont f = QApplication::font();
        f.setPointSize(size);
        fonts.push_back(f);
        // The vector already holds a copy of the plain font, so this changes only the bold one
        // added next. Five sizes in two weights make ten fonts.
        f.setBold(true);
        fonts.push_back(f);
    }
    // One cache serves all rounds, so later rounds ask again for fonts seen earlier. A width kept
    // under the wrong font would differ from the fresh QFontMetrics value.
    TNumberWidthCache cache;
    for (int round = 0; round < 3; ++round)
        for (const QFont& f : fonts)
            for (const QString& n : {QStringLiteral("1,234"), QStringLiteral("-98,765,432"), QStringLiteral("0")}) {
                SCOPED_TRACE(testing::Message() << f.pointSize() << (f.bold() ? " bold " : " ") << n.toStdString());
                EXPECT_EQ(cache.Width(f, 96, n), QFontMetrics(f).horizontalAdvance(n));
            }
}
