// The diary's memo-list report: pages and footer per report kind, the date
// colours and texts, the cell layout by column count, the owner checks, and
// a month printed to PDF and to a picture.
#include "FormLrpPreView.h"
#include "FrameLrpMemoList.h"
#include "LrpFixture.h"
#include "PdfInfo.h"
#include "PreviewFixture.h"

#include <QDir>
#include <QPainter>
#include <QSet>

#include <algorithm>

namespace {

// A diary screen: displayed days from a Sunday, the range inside them.
class TTestDiary : public QObject, public ILrpDiaryScreen {
public:
    // Must stay declared before the view, which is initialised with a reference to it.
    zk::ds::TClientDataSet ds;
    TDataSetGridView view{ds};
    QDate start, end;
    QSet<QDate> holidays;

    // Appends one record per day and leaves the cursor on the first. The holidays must be set
    // beforehand, because their names are written into the records here. A second call adds to the
    // records already there instead of replacing them.
    void fill(const QDate& first, int days, const QDate& rangeStart, const QDate& rangeEnd)
    {
        using zk::ds::TFieldType;
        // The fields can be defined only once, before the dataset is created.
        if (!ds.Active()) {
            ds.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate);
            ds.AddField(QStringLiteral("MEMO"), TFieldType::ftString, 80);
            ds.AddField(QStringLiteral("DataName"), TFieldType::ftString, 40);
            ds.CreateDataSet();
        }
        start = rangeStart;
        end = rangeEnd;
        for (int i = 0; i < days; ++i) {
            const QDate d = first.addDays(i);
            ds.Append();
            ds.FieldByName(QStringLiteral("RECDATE")).SetAsDate(d);
            // Days 1, 5, 9 and so on up to 29 get a memo; the others leave the field unset, so
            // both kinds of cell occur.
            if (d.day() % 4 == 1) ds.FieldByName(QStringLiteral("MEMO")).SetAsString(QStringLiteral("予定 %1").arg(d.day()));
            if (holidays.contains(d)) ds.FieldByName(QStringLiteral("DataName")).SetAsString(QStringLiteral("春分の日"));
            ds.Post();
        }
        ds.First();
    }
    // March 2024 as the calendar shows it: 2024-02-25 .. 2024-04-06.
    void march()
    {
        holidays = {QDate(2024, 3, 20)};
        // 42 days are six full weeks: 5 in February, 31 in March and 6 in April. The range covers
        // March alone, which makes the other 11 days placeholders.
        fill(QDate(2024, 2, 25), 42, QDate(2024, 3, 1), QDate(2024, 3, 31));
    }

    zk::ds::TClientDataSet* LrpDiaryListClt() override { return &ds; }
    IGridTableView* LrpCardView() override { return &view; }
    QDate LrpStartDate() override { return start; }
    QDate LrpEndDate() override { return end; }
    QString LrpTitleText() override { return QStringLiteral("2024年 3月"); }
    QFont LrpGridFont() override
    {
        // The size comes back in MonthPrintedToPdfAndPicture as the size of the memo font.
        QFont f(QStringLiteral("Sans"));
        f.setPointSize(10);
        return f;
    }
    bool LrpPublicHoliday(const QDate& day) override { return holidays.contains(day); }
};

// A QObject without the diary interface, so it compiles as an owner but has to be refused at run
// time.
class TNotADiaryScreen : public QObject {};

class LrpMemoList : public PreviewFixture {
protected:
    std::unique_ptr<TFormLrpPreView> make(QObject* owner, TLrpRepKind kind)
    {
        return std::make_unique<TFormLrpPreView>(owner, kind, nullptr, settings.get());
    }
    // Draws one page into an image the way the preview would. Drawing reads on from the dataset's
    // current record, so the cursor has to be placed first and stands behind the page's last cell
    // afterwards.
    static QImage page(TFormLrpPreView& f, int page)
    {
        TLightRep* rep = f.TargetLrp();
        QImage image(rep->Width(), rep->Height(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::white);
        zk::ds::TClientDataSet* ds = f.LrpFrame()->GetTargetDataSet();
        ds->First();
        // MoveBy is relative, hence the First() before it. Page 2 of a 7 × 3 grid starts 21
        // records in.
        ds->MoveBy(f.GyouCount() * (page - 1));
        QPainter p(&image);
        rep->DrawPage(p, page, rep->Width(), false);
        return image;
    }
};

}  // namespace

// Every record takes a cell, and a page holds rows × columns of them: the
// footer counts those pages, whatever order the preview sets the grid in.
TEST_F(LrpMemoList, PagesAndFooterFollowRowsAndColumns)
{
    // The record counts sit on both sides of a page boundary: 21 records fill one page of 7 × 3,
    // and the 22nd opens a second.
    struct Case {
        TLrpRepKind kind;
        int records, rows, cols, pages;
        const char *first, *last;
    } cases[] = {
        {lpNikkiAMonth, 35, 7, 3, 2, "- 1/2 -", "- 2/2 -"},
        {lpNikkiAMonth, 42, 7, 3, 2, "- 1/2 -", "- 2/2 -"},
        {lpNikkiAMonth, 21, 7, 3, 1, "- 1 -", "- 1 -"},
        {lpNikkiAMonth, 22, 7, 3, 2, "- 1/2 -", "- 2/2 -"},
        {lpNikkiAWeek, 7, 7, 1, 1, "- 1 -", "- 1 -"},
        {lpNikkiAWeek, 35, 7, 1, 5, "- 1/5 -", "- 5/5 -"},
        {lpNikkiADay, 1, 1, 1, 1, "- 1 -", "- 1 -"},
        {lpNikkiADay, 7, 1, 1, 7, "- 1/7 -", "- 7/7 -"},
        {lpNikki, 31, 31, 1, 1, "- 1 -", "- 1 -"},
        {lpNikki, 42, 31, 1, 2, "- 1/2 -", "- 2/2 -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << LrpRepKindName(c.kind).toStdString() << " " << c.records);
        // Declared before the preview, so the owner is still alive when the preview is destroyed.
        TTestDiary screen;
        screen.fill(QDate(2024, 2, 25), c.records, QDate(2024, 2, 25), QDate(2024, 2, 25).addDays(c.records - 1));
        auto f = make(&screen, c.kind);
        TFrameLrpMemoList* m = f->MemoFrame();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->RowCount(), c.rows);
        EXPECT_EQ(m->ColCount(), c.cols);
        EXPECT_EQ(m->GetPageCount(), c.pages);
        EXPECT_EQ(f->PageCount(), c.pages);
        // GyouCount is the number of records on a page, not of lines: 7 rows of 3 columns make 21.
        EXPECT_EQ(f->GyouCount(), c.rows * c.cols);
        EXPECT_EQ(m->PageText(1), QString::fromUtf8(c.first));
        EXPECT_EQ(m->PageText(c.pages), QString::fromUtf8(c.last));
        // The last page starts after the cells of the pages before it.
        page(*f, c.pages);
        // What is left for the last page: 22 - 1 × 21 = 1, or 35 - 4 × 7 = 7.
        const int printed = c.records - (c.pages - 1) * c.rows * c.cols;
        // Having drawn the last page, the cursor must have run off the end; a record left over
        // would mean the page count is too low.
        EXPECT_TRUE(screen.ds.Eof());
        screen.ds.First();
        // The drawing moved the cursor, so it is put back to the start of the last page before its
        // cells are read.
        screen.ds.MoveBy(f->GyouCount() * (c.pages - 1));
        EXPECT_EQ(m->ReadPageCells().size(), size_t(printed));
    }
    // Changing the grid later counts again.
    TTestDiary screen;
    screen.march();
    auto f = make(&screen, lpNikkiAMonth);
    // Seven columns on the seven rows of this kind make 49 cells, enough for all 42 days.
    f->MemoFrame()->SetColCount(7);
    EXPECT_EQ(f->MemoFrame()->GetPageCount(), 1);
    // Two rows of seven make 14 cells, and 42 ÷ 14 = 3 pages.
    f->MemoFrame()->SetRowCount(2);
    EXPECT_EQ(f->MemoFrame()->GetPageCount(), 3);
}

TEST_F(LrpMemoList, DatesColouredAsTheCalendarAndSilverAroundTheMonth)
{
    TTestDiary screen;
    screen.march();
    // The frame is used here without a preview, so the test hands it the view and the screen
    // itself.
    TFrameLrpMemoList m;
    m.SetTargetGridView(&screen.view);
    m.SetTargetFrame(&screen);
    m.SetColCount(7);
    m.SetRowCount(6);
    ASSERT_EQ(m.GetPageCount(), 1);
    m.First();
    // Reading starts at the current record, which First() has just set.
    const std::vector<TFrameLrpMemoList::TCell> cells = m.ReadPageCells();
    // An ASSERT, because cells[5] is read further down.
    ASSERT_EQ(cells.size(), 42u);
    const QColor silver(0xC0, 0xC0, 0xC0);
    // Being outside the month outranks the weekday: 25 February is a Sunday and still silver.
    // Inside the month a public holiday is red even on a Wednesday, and its name follows the date
    // after a space.
    struct Case {
        QDate day;
        QColor color;
        const char* text;
    } cases[] = {
        {QDate(2024, 2, 25), silver, "25日(日)"},          // placeholder Sunday
        {QDate(2024, 2, 29), silver, "29日(木)"},          // placeholder weekday
        {QDate(2024, 3, 1), Qt::black, "1日(金)"},
        {QDate(2024, 3, 2), Qt::blue, "2日(土)"},
        {QDate(2024, 3, 3), Qt::red, "3日(日)"},
        {QDate(2024, 3, 20), Qt::red, "20日(水) 春分の日"},  // public holiday
        {QDate(2024, 3, 31), Qt::red, "31日(日)"},
        {QDate(2024, 4, 6), silver, "6日(土)"},            // placeholder Saturday
    };
    for (const Case& c : cases) {
        const auto it = std::find_if(cells.begin(), cells.end(), [&](const auto& cell) { return cell.Day == c.day; });
        // Stops here when the day is missing, since the iterator is dereferenced next.
        ASSERT_NE(it, cells.end()) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(it->DateColor, c.color) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(it->DateText, QString::fromUtf8(c.text));
    }
    // Index 5, because five February days come before 1 March.
    EXPECT_EQ(cells[5].Memo, QStringLiteral("予定 1"));  // 2024-03-01
    // Beside the memo the holiday name takes a line of its own.
    EXPECT_EQ(TFrameLrpMemoList::DateText(QDate(2024, 3, 20), QStringLiteral("春分の日"), 3),
              QStringLiteral("20日(水)\n\r春分の日"));
}

TEST_F(LrpMemoList, DateAboveTheMemoWithSevenColumnsBesideOtherwise)
{
    for (int cols : {7, 3, 1}) {
        SCOPED_TRACE(cols);
        // A new frame for each column count, with no dataset behind it: the cell geometry depends
        // only on rows, columns and the page.
        TFrameLrpMemoList m;
        m.SetRowCount(7);
        m.SetColCount(cols);
        const QSize cell = m.CellSize();
        const QRect date = m.DateItemRect(), memo = m.MemoItemRect();
        if (cols == 7) {
            EXPECT_EQ(date, QRect(0, 0, cell.width(), 17));  // round(12 × 1.4)
            // The memo takes what the date strip leaves, so the two rectangles cover the cell
            // without a gap or an overlap.
            EXPECT_EQ(memo, QRect(0, 17, cell.width(), cell.height() - 17));
            // The width must divide evenly by seven, otherwise the columns could not all be
            // equally wide.
            EXPECT_EQ(m.GridPanel().width() % 7, 0);
        } else {
            // Beside the memo the date has a fixed width, and only the memo grows or shrinks with
            // the column count.
            EXPECT_EQ(date, QRect(0, 0, TFrameLrpMemoList::DateItemWidth, cell.height()));
            EXPECT_EQ(memo, QRect(TFrameLrpMemoList::DateItemWidth, 0, cell.width() - TFrameLrpMemoList::DateItemWidth,
                                  cell.height()));
        }
        // The panel is equally wide for all three column counts.
        EXPECT_EQ(m.GridPanel().width(), m.GetLightRep()->Width() - m.GetLightRep()->MarginLeft - 30);
        EXPECT_LE(m.GridPanel().bottom(), m.PageItemRect().top());
        EXPECT_EQ(m.PageItemRect().center().x() - m.GridPanel().center().x(), 0);
        EXPECT_LT(m.PrintDateItemRect().right(), m.GridPanel().right());
    }
}

TEST_F(LrpMemoList, RefusesAnotherScreenAndWaitsForAnOpenList)
{
    TNotADiaryScreen other;
    for (TLrpRepKind kind : {lpNikki, lpNikkiAWeek, lpNikkiADay, lpNikkiAMonth}) {
        // The exception is caught by hand because its message is compared too. ADD_FAILURE only
        // records the miss, so the remaining kinds are still tried.
        try {
            make(&other, kind);
            ADD_FAILURE() << "an owner that is no diary was taken";
        } catch (const zk::Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("オーナーがTFrameDiaryではありません。"));
        }
    }
    TFrameLrpMemoList m;
    try {
        m.SetTargetFrame(&other);
        ADD_FAILURE() << "a target that is no diary was taken";
    } catch (const zk::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("TFrameDiaryではありません。"));
    }
    // A refused target must not be kept.
    EXPECT_EQ(m.TargetFrame(), nullptr);
    // A closed list: no report, nothing to print.
    TTestDiary closed;
    // The owner is of the right class this time, but fill() was not called, so its dataset is not
    // open.
    auto f = make(&closed, lpNikkiAMonth);
    EXPECT_EQ(f->MemoFrame(), nullptr);
    EXPECT_EQ(f->TargetLrp(), nullptr);
    EXPECT_EQ(f->PageCount(), 0);
    EXPECT_NE(f->Title(), QStringLiteral("日記"));
}

TEST_F(LrpMemoList, MonthPrintedToPdfAndPicture)
{
    TTestDiary screen;
    screen.march();
    auto f = make(&screen, lpNikkiAMonth);
    ASSERT_NE(f->MemoFrame(), nullptr);
    EXPECT_EQ(f->Title(), QStringLiteral("日記"));
    EXPECT_EQ(f->MemoFrame()->LRItemTitle, QStringLiteral("2024年 3月"));
    EXPECT_EQ(f->MemoFrame()->ItemMemoFont.pointSize(), 10);
    ASSERT_EQ(f->PageCount(), 2);
    const QImage first = page(*f, 1);
    EXPECT_TRUE(first.save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("diary-memo-list-month.png"))));
    // Takes the place of the print dialog: it accepts and asks for the whole range.
    TPrinterKit::PrintDialogHook() = [](int minPage, int maxPage, int& from, int& to) {
        from = minPage;
        to = maxPage;
        return true;
    };
    const QString file = dir.file(QStringLiteral("memo-list.pdf"));
    f->PrinterKit().SetOutputFile(file);
    f->PrintCommand();
    EXPECT_EQ(pdfPages(file), 2);
    EXPECT_EQ(zk::test::PdfInfoEntry(file, QStringLiteral("Title")), QStringLiteral("日記"));
    const QString tool = zk::test::PdfInfoToolEntry(file, QStringLiteral("Title"));
    // A null result skips this comparison; the title read from the file just above is checked
    // either way.
    if (!tool.isNull()) EXPECT_EQ(tool, QStringLiteral("日記"));
    // The second page alone starts after the 21 cells of the first and
    // prints the last 21 days.
    TPrinterKit::PrintDialogHook() = [](int, int, int& from, int& to) {
        from = to = 2;
        return true;
    };
    const QString second = dir.file(QStringLiteral("memo-list-2.pdf"));
    f->PrinterKit().SetOutputFile(second);
    QDate firstPrinted;
    bool atEnd = false;
    TLightRep* rep = f->TargetLrp();
    // The capture copies the present handler before the assignment replaces it, so the wrapper can
    // pass the page on to it.
    rep->OnPrintPage = [&, inner = rep->OnPrintPage](QPainter& p, int page) {
        // Preview repaints go straight through, so that they can't overwrite what was noted while
        // printing.
        if (!f->Printing()) return inner(p, page);
        // Has to be read before the inner handler runs, because drawing moves the cursor on.
        firstPrinted = f->MemoFrame()->CurrentCell().Day;
        inner(p, page);
        atEnd = screen.ds.Eof();
    };
    f->PrintCommand();
    EXPECT_EQ(pdfPages(second), 1);
    // 21 days after 25 February 2024 is 17 March, the first cell of page 2.
    EXPECT_EQ(firstPrinted, QDate(2024, 2, 25).addDays(21));
    EXPECT_TRUE(atEnd);
}
