/*
 * Prints diary records as a grid of FRowCount by FColCount cells, each with a date part and a memo
 * part. CalcItemSzie works out the panel, one template cell and the footer boxes, and printPage
 * shifts that template to each position. The records come from FTargetDataSet, which ReadPageCells
 * advances, so each page continues where the last one stopped. Seven columns select a calendar
 * layout with the date above the memo; any other count puts the date to its left.
 */
#include "FrameLrpMemoList.h"

#include "ClientDataSet.h"
#include "Exceptions.h"
#include "Field.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int kBaseMarginLeft = 78;
constexpr int kPageItemWidth = 100, kPrintDateItemWidth = 120;
const QColor kSilver(0xC0, 0xC0, 0xC0);

// A font of the screen (in points) in report units.
QFont reportFont(const QFont& f)
{
    QFont r = f;
    // A font that already has a pixel size passes unchanged. The lower bound of 1 is needed
    // because Qt accepts only pixel sizes above zero.
    if (f.pixelSize() <= 0 && f.pointSizeF() > 0) r.setPixelSize(std::max(1, int(std::lround(f.pointSizeF() * LrUnitsPerInch / 72.0))));
    return r;
}

int fontHeight(const QFont& f) { return f.pixelSize() > 0 ? f.pixelSize() : reportFont(f).pixelSize(); }

// The weekday as the calendar abbreviates it, whatever the locale.
QString weekdayText(const QDate& day)
{
    // Starts with Monday to match Qt's day numbers 1 to 7 less one. The day must be valid, since
    // Qt returns 0 for an invalid date and the index would be -1.
    static const char* const names[] = {"月", "火", "水", "木", "金", "土", "日"};
    return QString::fromUtf8(names[day.dayOfWeek() - 1]);
}
}  // namespace

TFrameLrpMemoList::TFrameLrpMemoList(QWidget* owner) : QWidget(owner)
{
    setVisible(false);
    FRep.Paper = TLrPaper::A4;
    FRep.Landscape = false;
    FRep.MarginLeft = kBaseMarginLeft;
    FRep.MarginRight = 30;
    FRep.MarginBottom = 30;
    ItemRecDateFont = LrFont(-12);
    ItemMemoFont = LrFont(-12);
    FRep.OnPrintPage = [this](QPainter& p, int page) { printPage(p, page); };
    // Comes last because the layout depends on the paper, margins and fonts set above.
    CalcItemSzie();
}

TFrameLrpMemoList::~TFrameLrpMemoList()
{
    FTargetDataSet = nullptr;
    FTargetGridView = nullptr;
}

void TFrameLrpMemoList::SetTargetFrame(QObject* screen)
{
    // A null pointer fails the cast as well and throws. The members are assigned only after the
    // check, so a failed call leaves the earlier target in place.
    auto* diary = dynamic_cast<ILrpDiaryScreen*>(screen);
    if (!diary) throw zk::Exception(QStringLiteral("TFrameDiaryではありません。"));
    FTargetFrame = diary;
    FTargetDataSet = diary->LrpDiaryListClt();
}

int TFrameLrpMemoList::bodyHeight() const
{
    // Clamped at zero so that margins larger than the paper give an empty body instead of a
    // negative height.
    return std::max(0, FRep.Height() - FRep.MarginTop - FRep.MarginBottom - TitleHeight - FooterHeight);
}

void TFrameLrpMemoList::SetRowCount(int n)
{
    // At least one row, since the cell size and the page count work with this number.
    FRowCount = std::max(1, n);
    CalcItemSzie();
    recountPages();
}

void TFrameLrpMemoList::SetColCount(int n)
{
    FColCount = std::max(1, n);
    CalcItemSzie();
    recountPages();
}

// Every record takes one cell: a page holds rows × columns of them, and the
// count follows the grid whenever it changes, so the footer's "n/m" is the
// number of pages actually printed.
void TFrameLrpMemoList::recountPages()
{
    // The record count is taken from the view, so without one there is nothing to count pages
    // from.
    if (!FTargetGridView) return;
    FPageCount = LrpPageCount(FRecordCount, FRowCount * FColCount);
}

void TFrameLrpMemoList::SetTargetGridView(IGridTableView* view)
{
    FTargetGridView = view;
    if (!view) return;
    // An open dataset of the view replaces the one taken from the diary screen. Otherwise only the
    // count comes from the view, and the cells are still read from FTargetDataSet.
    if (zk::ds::TClientDataSet* ds = view->DataSet(); ds && ds->Active()) {
        FTargetDataSet = ds;
        FRecordCount = ds->RecordCount();
    } else {
        FRecordCount = view->RecordCount();
    }
    recountPages();
    CalcItemSzie();
}

QSize TFrameLrpMemoList::CellSize() const
{
    // Integer division: a panel 700 wide with 3 columns gives cells of 233 and leaves 1 unit free
    // at the right.
    return QSize(FGridPanel.width() / std::max(1, FColCount), FGridPanel.height() / std::max(1, FRowCount));
}

void TFrameLrpMemoList::CalcItemSzie()
{
    // Starts again from the base margin; otherwise each call would add the remainder for seven
    // columns once more.
    FRep.MarginLeft = kBaseMarginLeft;
    int width = FRep.Width() - FRep.MarginLeft - FRep.MarginRight;
    // For example, a width of 689 leaves 3 over: the margin grows from 78 to 81, the panel becomes
    // 686 and each cell 98. The right edge stays where it was.
    if (FColCount == 7) {
        // Seven equal cells fill the panel; the odd units go to the left margin.
        FRep.MarginLeft += width % 7;
        // Has to follow the margin change, because afterwards the remainder is 0.
        width -= width % 7;
    }
    const int rows = std::max(1, FRowCount);
    // Rounds down to a multiple of the rows, so 1000 with 6 rows becomes 996, or 166 each.
    const int height = bodyHeight() / rows * rows;
    FGridPanel = QRect(FRep.MarginLeft, FRep.MarginTop + TitleHeight, width, height);
    // CellSize reads FGridPanel, so the panel must be set before this.
    const QSize cell = CellSize();
    if (FColCount == 7) {
        // A font height of 12 gives 16.8, rounded to 17. The cap below keeps the memo part from
        // getting a negative height in very low cells.
        const int dateHeight = int(std::nearbyint(std::abs(fontHeight(ItemRecDateFont)) * 1.4));
        FDateItem = QRect(0, 0, cell.width(), std::min(dateHeight, cell.height()));
        FMemoItem = QRect(0, FDateItem.height(), cell.width(), cell.height() - FDateItem.height());
    } else {
        const int dateWidth = std::min(DateItemWidth, cell.width());
        FDateItem = QRect(0, 0, dateWidth, cell.height());
        FMemoItem = QRect(dateWidth, 0, cell.width() - dateWidth, cell.height());
    }
    const int footerTop = FRep.Height() - FRep.MarginBottom - FooterHeight;
    FPageItem = QRect(FGridPanel.left() + (width - kPageItemWidth) / 2, footerTop, kPageItemWidth, FooterHeight);
    // Ends 15 units, an eighth of its width, inside the right edge of the panel.
    FPrintDateItem = QRect(FGridPanel.left() + width - kPrintDateItemWidth - kPrintDateItemWidth / 8, footerTop,
                           kPrintDateItemWidth, FooterHeight);
}

void TFrameLrpMemoList::First()
{
    if (FTargetDataSet && FTargetDataSet->Active()) FTargetDataSet->First();
}

// The third on a Monday gives "3日(月)". A holiday name follows after a space in the seven-column
// layout and on a new line otherwise; printPage drops the carriage return before drawing.
QString TFrameLrpMemoList::DateText(const QDate& day, const QString& holidayName, int colCount)
{
    QString t = QStringLiteral("%1日(%2)").arg(day.day()).arg(weekdayText(day));
    if (!holidayName.isEmpty()) t += (colCount == 7 ? QStringLiteral(" ") : QStringLiteral("\n\r")) + holidayName;
    return t;
}

TFrameLrpMemoList::TCell TFrameLrpMemoList::CurrentCell() const
{
    TCell c;
    if (!FTargetDataSet || !FTargetDataSet->Active() || FTargetDataSet->Eof()) return c;
    c.Day = FTargetDataSet->FieldByName(QStringLiteral("RECDATE")).AsDate();
    c.DateColor = Qt::black;
    if (c.Day.dayOfWeek() == 7) c.DateColor = Qt::red;
    else if (c.Day.dayOfWeek() == 6) c.DateColor = Qt::blue;
    // The order of the tests sets the priority: a holiday overrides the weekend colour, and a day
    // outside the screen's period turns silver whatever it was before.
    if (FTargetFrame && FTargetFrame->LrpPublicHoliday(c.Day)) c.DateColor = Qt::red;
    if (FTargetFrame && (c.Day < FTargetFrame->LrpStartDate() || c.Day > FTargetFrame->LrpEndDate()))
        c.DateColor = kSilver;
    // DataName is optional; without it the date simply carries no holiday name.
    TField* name = FTargetDataSet->FindField(QStringLiteral("DataName"));
    c.DateText = DateText(c.Day, name ? name->AsString() : QString(), FColCount);
    c.Memo = FTargetDataSet->FieldByName(QStringLiteral("MEMO")).AsString();
    return c;
}

// Returns fewer cells than the page holds when the data ends, and leaves the cursor on the first
// record of the next page. Calling it twice for one page would therefore skip records.
std::vector<TFrameLrpMemoList::TCell> TFrameLrpMemoList::ReadPageCells()
{
    std::vector<TCell> cells;
    if (!FTargetDataSet || !FTargetDataSet->Active()) return cells;
    for (int i = 0; i < FRowCount * FColCount && !FTargetDataSet->Eof(); ++i) {
        cells.push_back(CurrentCell());
        FTargetDataSet->Next();
    }
    return cells;
}

QString TFrameLrpMemoList::PageText(int page) const { return LrpPageText(page, FPageCount); }

QString TFrameLrpMemoList::PrintDateText() const { return LrpPrintDateText(Today()); }

void TFrameLrpMemoList::printPage(QPainter& p, int page)
{
    const QColor line = Qt::black;
    LrDrawText(p, QRectF(FGridPanel.left(), FRep.MarginTop, FGridPanel.width(), TitleHeight), LRItemTitle,
               Qt::AlignLeft, LrFont(-16, true), Qt::black, 2);
    const std::vector<TCell> cells = ReadPageCells();
    const QSize cs = CellSize();
    const QFont dateFont = reportFont(ItemRecDateFont), memoFont = reportFont(ItemMemoFont);
    const TLrLines half{TLrLine::Half, TLrLine::Half, TLrLine::Half, TLrLine::Half};
    // Runs over all positions, not just the cells read, so the empty ones on the last page still
    // get their frame.
    for (int i = 0; i < FRowCount * FColCount; ++i) {
        // Fills row by row: with 7 columns, index 9 lands in column 2 of row 1, both counted from
        // zero.
        const QRect cell(FGridPanel.left() + (i % FColCount) * cs.width(), FGridPanel.top() + (i / FColCount) * cs.height(),
                         cs.width(), cs.height());
        LrDrawLines(p, cell, half, line);
        if (i >= int(cells.size())) continue;
        const TCell& c = cells[size_t(i)];
        // Both template rectangles are relative to the cell's corner, so one layout serves every
        // position.
        const QRect date = FDateItem.translated(cell.topLeft()), memo = FMemoItem.translated(cell.topLeft());
        LrDrawLines(p, date,
                    FColCount == 7 ? TLrLines{TLrLine::None, TLrLine::None, TLrLine::None, TLrLine::Half}
                                   : TLrLines{TLrLine::None, TLrLine::None, TLrLine::Half, TLrLine::None},
                    line);
        QString dateText = c.DateText;
        dateText.remove(QLatin1Char('\r'));
        LrDrawText(p, date, dateText, Qt::AlignLeft, dateFont, c.DateColor, 3, FColCount == 7 ? Qt::AlignVCenter : Qt::AlignTop,
                   true);
        LrDrawText(p, memo.adjusted(0, 2, 0, -2), c.Memo, Qt::AlignLeft, memoFont, Qt::black, 3, Qt::AlignTop, true);
    }
    const QFont footerFont = LrFont(-11);
    LrDrawText(p, FPageItem, PageText(page), Qt::AlignHCenter, footerFont, Qt::black, 0);
    LrDrawText(p, FPrintDateItem, PrintDateText(), Qt::AlignRight, footerFont, Qt::black, 0);
}
