// The grid report frame: columns from a grid view or a data grid, pages,
// the carried-forward row, rows after the data, repeated dates and colours.
#include "DataGrid.h"
#include "DataSource.h"
#include "FrameAutoLightRep.h"
#include "LrpFixture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

class FrameAutoLightRepTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after the frame and the view that work on it.
    zk::ds::TClientDataSet ds;
    TFrameAutoLightRep frame;

    // Each record lowers the balance by 3,000 from start, and perDay records in a row share a
    // date. The sum and comment fields supply the carried-forward row.
    void passbook(int count, qint64 start = 100000, int perDay = 2)
    {
        fillPassbook(ds, count, start, perDay);
        frame.SetSumField(ds.FindField(QStringLiteral("ZANGAKU")));
        frame.SetCommentField(ds.FindField(QStringLiteral("HINMEI")));
        view = std::make_unique<TDataSetGridView>(ds);
        frame.SetTargetGridView(view.get());
    }
    // Positions the records for a page as the preview does.
    TFrameAutoLightRep::TPageContent page(int no)
    {
        // MoveBy counts from the current record, so First has to come before it. With 62 rows a
        // page, page 2 moves 62 records on and starts at record 63.
        frame.First();
        ds.MoveBy(LrpFirstRecordOfPage(frame.GetGridRowCount(), no));
        return frame.BuildPage(no);
    }
    std::unique_ptr<TDataSetGridView> view;
};

}  // namespace

TEST_F(FrameAutoLightRepTest, PassbookPagesCarryTheBalanceForward)
{
    // Chosen to overflow one page: 62 records fill the first and 58 are left for the second.
    passbook(120);
    // A4 portrait, font -12: rows of 15, (1123 - 80 - 16 - 54) div 15 = 64, less headings and carried row.
    ASSERT_EQ(frame.GetGridRowCount(), 62);
    EXPECT_EQ(frame.GetPageCount(), 2);
    EXPECT_EQ(frame.GetTargetDataSet(), &ds);
    EXPECT_EQ(frame.GetRecordCount(), 120);
    ASSERT_EQ(frame.LRItemList().size(), 4u);
    EXPECT_EQ(frame.LRItemList()[3].Caption, QStringLiteral("口座残高"));
    // The columns fill the grid panel.
    const auto& last = frame.LRItemList().back().Placed;
    EXPECT_EQ(last.Left + last.Width, frame.GetLightRep()->Body().width());

    const auto p1 = page(1);
    // The first page has no page before it, so its carried row stays empty.
    EXPECT_TRUE(p1.Carried.Comment.isEmpty());
    EXPECT_TRUE(p1.Carried.Sum.isEmpty());
    EXPECT_EQ(p1.Rows[0].Cells[1].Text, QStringLiteral("品名1"));
    EXPECT_EQ(p1.PageText, QStringLiteral("- 1/2 -"));

    const auto p2 = page(2);
    EXPECT_EQ(p2.Carried.Comment, QStringLiteral("前ページより繰越"));
    // The balance after record 62: 100,000 - 62 × 3,000.
    const int start = ds.RecNo();
    // Record 62 is the last row of page 1. Its own display text serves as the expected value, so
    // the test does not depend on how the currency is formatted; the record position is put back
    // afterwards.
    ds.SetRecNo(62);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ZANGAKU")).AsCurrency(), zk::Currency::fromInt(-86000));
    EXPECT_EQ(p2.Carried.Sum, ds.FieldByName(QStringLiteral("ZANGAKU")).DisplayText());
    ds.SetRecNo(start);
    EXPECT_TRUE(p2.Carried.Negative);
    EXPECT_EQ(p2.Rows[0].Cells[1].Text, QStringLiteral("品名63"));
    // 58 records on the last page, then lined rows without text.
    EXPECT_FALSE(p2.Rows[57].LineOnly);
    EXPECT_EQ(p2.Rows[57].Cells[1].Text, QStringLiteral("品名120"));
    for (size_t r = 58; r < p2.Rows.size(); ++r) {
        EXPECT_TRUE(p2.Rows[r].LineOnly) << r;
        EXPECT_TRUE(p2.Rows[r].Cells.empty()) << r;
    }
    // Every fifth line is single, counted from the rows printed before it.
    EXPECT_FALSE(p2.Rows[0].TopLineSingle);
    // The count runs on from page 1 instead of starting again: after its 62 rows, rows 1 and 6
    // here are numbers 63 and 68 counted from zero, five apart.
    EXPECT_TRUE(p2.Rows[1].TopLineSingle);
    EXPECT_TRUE(p2.Rows[6].TopLineSingle);
    EXPECT_FALSE(p2.Rows[5].TopLineSingle);
}

TEST_F(FrameAutoLightRepTest, CarriedBalanceIsBlackWhenPositive)
{
    // After record 62 the balance is 1,000,000 - 62 × 3,000 = 814,000, still above zero, while 70
    // records are enough to need a second page.
    passbook(70, 1000000);
    const auto p2 = page(2);
    EXPECT_EQ(p2.Carried.Comment, QStringLiteral("前ページより繰越"));
    EXPECT_FALSE(p2.Carried.Negative);
    EXPECT_EQ(p2.Rows[0].Cells[1].Text, QStringLiteral("品名63"));
    // Reading the carried row leaves the dataset where the page starts.
    EXPECT_EQ(frame.GetPageCount(), 2);
}

TEST_F(FrameAutoLightRepTest, DatesPrintOncePerRunAndAgainOnEachPage)
{
    // Three lines a day: page 2 starts with the last line of a day begun on page 1.
    passbook(100, 100000, 3);
    const auto p1 = page(1);
    EXPECT_FALSE(p1.Rows[0].Cells[0].Text.isEmpty());
    EXPECT_TRUE(p1.Rows[1].Cells[0].Text.isEmpty());
    EXPECT_TRUE(p1.Rows[2].Cells[0].Text.isEmpty());
    EXPECT_FALSE(p1.Rows[3].Cells[0].Text.isEmpty());
    // Records 61 to 63 share a day. Row 60 is record 61 and prints the date, and row 61 is record
    // 62 and leaves it out.
    EXPECT_TRUE(p1.Rows[61].Cells[0].Text.isEmpty());
    const auto p2 = page(2);
    // Record 63 continues that day but opens the page, so the date is printed again; record 64
    // below it starts a new day and record 65 repeats it.
    EXPECT_EQ(p2.Rows[0].Cells[0].Text, p1.Rows[60].Cells[0].Text);
    EXPECT_FALSE(p2.Rows[1].Cells[0].Text.isEmpty());
    EXPECT_TRUE(p2.Rows[2].Cells[0].Text.isEmpty());
}

TEST_F(FrameAutoLightRepTest, DayAndAmountColours)
{
    // No records yet, only the fields; the loop appends one record per case.
    fillPassbook(ds, 0);
    view = std::make_unique<TDataSetGridView>(ds);
    frame.SetTargetGridView(view.get());
    // 20 March 2024 is a Wednesday, so its red can only come from this callback and not from the
    // weekday.
    frame.IsPublicHoliday = [](const QDate& d) { return d == QDate(2024, 3, 20); };
    struct Case {
        QDate day;
        qint64 amount;
        QColor dayColor, amountColor;
    } cases[] = {{QDate(2024, 3, 17), 100, Qt::red, Qt::black},    // Sunday
                 {QDate(2024, 3, 16), -100, Qt::blue, Qt::red},    // Saturday
                 {QDate(2024, 3, 20), 0, Qt::red, Qt::black},      // public holiday
                 {QDate(2024, 3, 18), -1, Qt::black, Qt::red}};    // Monday
    for (const Case& c : cases) {
        ds.Append();
        ds.FieldByName(QStringLiteral("DAY")).SetAsDate(c.day);
        ds.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(zk::Currency::fromInt(c.amount));
        ds.Post();
        QColor color;
        // Reads the record just posted, which is the current one. Column 0 is the day and column 2
        // the amount.
        frame.DataItemGetText(0, color);
        EXPECT_EQ(color, c.dayColor) << c.day.toString().toStdString();
        // The variable still holds the day's colour, so the black expected after a red Sunday also
        // proves that the call sets the colour for amounts that are not negative. The amounts 0
        // and -1 test both sides of the limit.
        frame.DataItemGetText(2, color);
        EXPECT_EQ(color, c.amountColor) << c.amount;
    }
}

TEST_F(FrameAutoLightRepTest, RecordIndexModeReadsTheViewsTexts)
{
    TTextGridTableView v;
    v.Columns = {{QStringLiteral("日付"), 80, Qt::AlignLeft}, {QStringLiteral("金額"), 0, Qt::AlignRight}};
    // Exactly one page of rows, so the one added further down is the first to need a second page.
    for (int i = 0; i < 63; ++i) v.Rows.push_back({QStringLiteral("3/%1").arg(i + 1), QString::number(i)});
    frame.SetTargetGridView(&v);
    EXPECT_EQ(frame.GetTargetDataSet(), nullptr);
    ASSERT_EQ(frame.GetGridRowCount(), 63);  // no carried row
    EXPECT_EQ(frame.GetPageCount(), 1);
    // A width of 0: equal shares.
    EXPECT_EQ(frame.LRItemList()[0].Placed.Width, frame.GetLightRep()->Body().width() / 2);
    frame.First();
    // Without a dataset the position is this index, and BuildPage reads on from it.
    frame.SetRecordIndex(0);
    auto p = frame.BuildPage(1);
    EXPECT_EQ(p.Rows[0].Cells[0].Text, QStringLiteral("3/1"));
    EXPECT_EQ(p.Rows[62].Cells[1].Text, QStringLiteral("62"));
    // Building the page leaves the index one past the last row, whose index is 62.
    EXPECT_EQ(frame.GetRecordIndex(), 63);
    // A single page prints its number alone, without the total that two pages show.
    EXPECT_EQ(p.PageText, QStringLiteral("- 1 -"));
    v.Rows.push_back({QStringLiteral("x"), QStringLiteral("y")});
    TFrameAutoLightRep two;
    two.SetTargetGridView(&v);
    EXPECT_EQ(two.GetPageCount(), 2);
    // Page 2 starts at index 63, the added row. It is the only one there, so the next row is
    // already a lined one without text.
    two.SetRecordIndex(63);
    p = two.BuildPage(2);
    EXPECT_EQ(p.Rows[0].Cells[0].Text, QStringLiteral("x"));
    EXPECT_TRUE(p.Rows[1].LineOnly);
}

TEST_F(FrameAutoLightRepTest, DataGridColumnsAndAGridWithoutSource)
{
    fillPassbook(ds, 10);
    TDataSource source(&ds);
    TMyDBGrid grid;
    grid.SetDataSource(&source);
    // The hidden column drops out of the list and the ones after it move up: the amount, column 2
    // of the grid, becomes item 1.
    grid.Columns(1).SetVisible(false);
    // The heading has to follow the grid's own title, not the name of the field.
    grid.Columns(0).SetTitleCaption(QStringLiteral("日"));
    frame.SetTargetDBGrid(&grid);
    ASSERT_EQ(frame.LRItemList().size(), 3u);
    EXPECT_EQ(frame.LRItemList()[0].Caption, QStringLiteral("日"));
    EXPECT_EQ(frame.LRItemList()[1].Caption, QStringLiteral("金額"));
    EXPECT_EQ(frame.LRItemList()[1].Alignment, Qt::AlignRight);
    EXPECT_EQ(frame.GetRecordCount(), 10);
    EXPECT_EQ(frame.GetPageCount(), 1);
    EXPECT_EQ(frame.TargetDataSource(), &source);

    TMyDBGrid bare;
    TFrameAutoLightRep none;
    none.SetTargetDBGrid(&bare);
    EXPECT_TRUE(none.LRItemList().empty());
    // A grid without a source gives -1, not 0 and not one empty page.
    EXPECT_EQ(none.GetPageCount(), -1);
}

TEST(LightRep, PrintModeShiftsThePictureByMillimetres)
{
    TLightRep rep;
    // A4 at 96 units an inch: 210 mm / 25.4 × 96 = 793.7 and 297 mm / 25.4 × 96 = 1122.5, both
    // rounded.
    EXPECT_EQ(rep.Width(), 794);
    EXPECT_EQ(rep.Height(), 1123);
    rep.Landscape = true;
    EXPECT_EQ(rep.Width(), 1123);
    rep.Landscape = false;
    rep.ShiftX = 25.4;  // one inch: 96 units
    rep.ShiftY = -25.4;
    // The middle of this square is at (5, 205). Shifted by 96 units right and 96 up it comes to
    // (101, 109), the other point of the cases.
    rep.OnPrintPage = [](QPainter& p, int) { p.fillRect(QRect(0, 200, 10, 10), Qt::black); };
    struct Case {
        bool print;
        QPoint black, white;
    } cases[] = {{false, {5, 205}, {101, 109}}, {true, {101, 109}, {5, 205}}};
    for (const Case& c : cases) {
        // Half scale: the paper drawn 397 pixels wide.
        QImage image(397, 562, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, and the test needs a white ground to compare with.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&image);
            rep.DrawPage(p, 1, 397, c.print);
        }
        // The points are in paper units, so they are halved like the picture. Checking the other
        // place for white shows that the square moved and was not drawn twice.
        const QPoint black = c.black / 2, white = c.white / 2;
        EXPECT_EQ(image.pixelColor(black), QColor(Qt::black)) << c.print;
        EXPECT_EQ(image.pixelColor(white), QColor(Qt::white)) << c.print;
    }
}
