/*
 * Paints the loaded diary days as one calendar page or one page per day, for paper, PDF and an
 * on-screen preview. TDiaryPrint picks and sorts row numbers of the list's dataset when it is
 * constructed and reads the fields only while painting, so the list must outlive it and keep its
 * rows unchanged until then. The geometry methods and PaintPage work in units of 96 per inch;
 * paintAll scales each device's painter to them, so every output shares one layout code. The
 * preview dialog draws and prints through Print on a printer that SetupPrinter has prepared, and
 * writes PDF through ExportPdf.
 */
#include "DiaryPrint.h"

#include "Currency.h"
#include "DataFormat.h"
#include "DataUtilityHoliday.h"
#include "DiaryList.h"
#include "Prompt.h"
#include "RtfReader.h"

#include <QAction>
#include <QFileDialog>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using zk::ds::TField;

namespace {
// All boxes, gaps and font pixel sizes below are in these units; a painter handed to PaintPage
// must already be scaled to them.
constexpr double kUnitsPerInch = 96.0;
const QColor kDefaultBack(0xFD, 0xFC, 0xF9);  // the placeholder cells
const QColor kCellLine(0xE8, 0xE9, 0xFF);     // under the memo, over the amounts
const QColor kCardFrame(0xA0, 0xA0, 0xA0);
const QColor kTitleBack(0xFF, 0xF6, 0xE0);
const QColor kPrintSilver(0xC0, 0xC0, 0xC0);
constexpr int kHeaderColumn = 40, kThumbColumn = 22;

// GetDayColor packs red in the lowest byte, so the bytes are taken out one by one: 0x0000FF
// becomes QColor(255, 0, 0).
QColor dayColor(const QDate& day)
{
    const quint32 bgr = GetDayColor(0, day);
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// A font in the 96-units-per-inch space, whatever the device.
QFont unitFont(const QFont& f, double points = 0)
{
    QFont r = f;
    // A font set in pixels reports a point size of -1 and falls back to 9 points. At 96 units per
    // inch 9 points become 12 pixels and 14 points 19; the lower bound of 1 is there because Qt
    // refuses a pixel size of 0.
    const double pt = points > 0 ? points : (f.pointSizeF() > 0 ? f.pointSizeF() : 9);
    r.setPixelSize(std::max(1, int(std::lround(pt * kUnitsPerInch / 72.0))));
    return r;
}

// Needs a valid date: dayOfWeek runs from 1 for Monday to 7 for Sunday, and the table starts with
// Monday.
QString weekday(const QDate& d)
{
    static const char* const names[] = {"月", "火", "水", "木", "金", "土", "日"};
    return QString::fromUtf8(names[d.dayOfWeek() - 1]);
}

// A null amount prints as nothing, while a stored zero still goes through the format.
QString money(const QVariant& v)
{
    return v.isNull() ? QString() : zk::ds::FormatCurrency(QStringLiteral("#,##0"), v.value<zk::Currency>());
}

// Text is inset by 2 units left and right and cut off at the box, so a long text can't run into
// the neighbouring cell. The clip replaces the painter's current one until restore.
void drawText(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& color,
              int flags = int(Qt::AlignLeft | Qt::AlignVCenter))
{
    if (text.isEmpty() || r.width() <= 0 || r.height() <= 0) return;
    p.save();
    p.setClipRect(r);
    p.setFont(font);
    p.setPen(color);
    p.drawText(r.adjusted(2, 0, -2, 0), flags, text);
    p.restore();
}

// The stored rich text, laid out for a width and drawn clipped to the box.
void drawRich(QPainter& p, const QRectF& r, const QByteArray& rtf, const QFont& font)
{
    if (rtf.isEmpty() || r.width() <= 0 || r.height() <= 0) return;
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(2);
    zk::rtf::ReadRtf(rtf, doc);
    // The width must be set before drawing, since it decides where the lines wrap. The document
    // draws from its own origin, hence the translate to the box's corner.
    doc.setTextWidth(r.width());
    p.save();
    p.translate(r.topLeft());
    doc.drawContents(&p, QRectF(0, 0, r.width(), r.height()));
    p.restore();
}

// Bytes that are empty or can't be decoded draw nothing. The picture is fitted to the box,
// enlarged if need be, and centred: 400 by 200 in a box of 100 by 100 becomes 100 by 50, starting
// 25 below the top.
void drawPicture(QPainter& p, const QRectF& r, const QByteArray& bytes)
{
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes) || r.width() <= 0 || r.height() <= 0) return;
    const QSizeF s = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(r.left() + (r.width() - s.width()) / 2, r.top() + (r.height() - s.height()) / 2, s.width(), s.height()),
                image);
}
}  // namespace

// Keeps at least 3 units free to the right of the seven columns. A width of 1000 gives 142 with 6
// left over; 996 would leave only 2, so the cards shrink to 141 and leave 9.
int DiaryPrintCardWidth(int pageWidth)
{
    int w = pageWidth / 7;
    if (pageWidth - w * 7 < 3) --w;
    return w;
}

// An inactive dataset leaves FRows empty, which makes PageCount 0 and painting a no-op. The
// calendar keeps the placeholder days because paintGrid derives column and week from a row's
// position alone.
TDiaryPrint::TDiaryPrint(TDiaryList& list, TDiaryPrintKind kind, int year, int month, const TDiaryVisibleRows& rows,
                         bool speedMode, const QFont& font)
    : FList(list), FKind(kind), FYear(year), FMonth(month), FVisible(rows), FSpeedMode(speedMode), FFont(font)
{
    zk::ds::TClientDataSet& ds = FList.DiaryListClt;
    if (!ds.Active()) return;
    const int n = ds.DisplayRowCount();
    for (int row = 0; row < n; ++row) {
        // The layout views and the picture diary show the days of the range only.
        if (FKind != TDiaryPrintKind::GridCalendar && FList.IsPlaceholder(day(row))) continue;
        FRows.push_back(row);
    }
    // The dataset may display its rows in another order; the pages and the calendar cells need
    // them by day. Rows of the same day keep their displayed order.
    std::stable_sort(FRows.begin(), FRows.end(), [this](int a, int b) { return day(a) < day(b); });
}

// Addresses the row by its display number, so painting needs no change of the current row, which
// would save the row being left.
QVariant TDiaryPrint::value(int row, const char* field) const
{
    zk::ds::TClientDataSet& ds = FList.DiaryListClt;
    return ds.DisplayValue(row, ds.FieldByName(QLatin1String(field)));
}

QDate TDiaryPrint::day(int row) const { return value(row, "RECDATE").toDate(); }

QPageLayout::Orientation TDiaryPrint::Orientation() const
{
    return FKind == TDiaryPrintKind::GridCalendar ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// Only the calendar has a page header; the day pages carry the date in their own heading.
QString TDiaryPrint::HeaderText() const
{
    return FKind == TDiaryPrintKind::GridCalendar ? QStringLiteral("%1年 %2月").arg(FYear).arg(FMonth) : QString();
}

// The calendar puts all rows on one page, the other kinds give each row its own. With no rows
// there are no pages, and PaintPage rejects every number.
int TDiaryPrint::PageCount() const
{
    if (FRows.empty()) return 0;
    return FKind == TDiaryPrintKind::GridCalendar ? 1 : int(FRows.size());
}

namespace {
QPageLayout pdfLayout(QPageLayout::Orientation o)
{
    return QPageLayout(QPageSize(QPageSize::A4), o, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}
}  // namespace

// The printable area of the PDF layout in painting units: A4 less 10 mm on each side is about 718
// by 1047 in portrait.
QSize TDiaryPrint::PageUnits() const { return pdfLayout(Orientation()).paintRectPixels(int(kUnitsPerInch)).size(); }

TDiaryPrint::TGridGeometry TDiaryPrint::GridGeometry(const QSize& page) const
{
    TGridGeometry g;
    g.HeaderBand = QFontMetrics(unitFont(FFont, DiaryReportLink::PageHeaderPoints)).height() + 8;
    g.CardWidth = DiaryPrintCardWidth(page.width());
    g.Heights = DiaryMonthRowHeights(QFontMetrics(unitFont(FFont)));
    // Rounds up to whole weeks, with at least one to keep the height division meaningful: 35 rows
    // give 5, 36 give 6.
    const int weeks = std::max(1, int(FRows.size() + 6) / 7);
    // As on the screen, with the page below its header in place of the grid.
    const int height = page.height() - g.HeaderBand;
    g.TextHeight = DiaryMonthTextHeight(height, weeks, g.Heights, FVisible, true);
    // With the diary text shown the memo keeps its fixed height; without it the memo takes over
    // the space the text would have had.
    g.MemoHeight = FVisible.Diary ? g.Heights.Memo : DiaryMonthTextHeight(height, weeks, g.Heights, FVisible, false);
    return g;
}

TDiaryPrint::TDayGeometry TDiaryPrint::DayGeometry(const QSize& page) const
{
    TDayGeometry g;
    g.Root = QRect(0, 0, page.width() - 3, page.height() - 3);
    // The 14 points must match the heading font in paintDay and paintPictureDay, or the heading
    // would be cut off.
    const int dateHeight = QFontMetrics(unitFont(FFont, 14)).height() + 10;
    g.Date = QRect(0, 0, g.Root.width(), dateHeight);
    if (FKind == TDiaryPrintKind::PictureDiary) {
        g.Picture = QRect(0, dateHeight, g.Root.width(), page.height() / 3);
        // QRect::bottom() is the last row inside, so the next box starts one below it. The text is
        // capped at what is left inside Root: at height 1047 with a date strip of 30, two thirds
        // would be 698 but only 665 remain.
        g.Text = QRect(0, g.Picture.bottom() + 1, g.Root.width(), std::min(page.height() / 3 * 2, g.Root.bottom() - g.Picture.bottom()));
    } else {
        // paintDay uses just the height of this picture box and places the picture itself, below
        // the item lines.
        g.Picture = QRect(0, dateHeight, g.Root.width(), page.height() / 4);
        g.Text = QRect(0, g.Picture.bottom() + 1, g.Root.width(), g.Root.bottom() - g.Picture.bottom());
    }
    return g;
}

// Pages count from 1 and a number out of range draws nothing. The painter's state is restored at
// the end, so the caller's scale and hints survive.
void TDiaryPrint::PaintPage(QPainter& p, const QSize& size, int page) const
{
    if (page < 1 || page > PageCount()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    switch (FKind) {
    case TDiaryPrintKind::GridCalendar: paintGrid(p, size); break;
    case TDiaryPrintKind::GridLayout: paintDay(p, size, FRows[size_t(page - 1)]); break;
    case TDiaryPrintKind::PictureDiary: paintPictureDay(p, size, FRows[size_t(page - 1)]); break;
    }
    p.restore();
}

void TDiaryPrint::paintGrid(QPainter& p, const QSize& size) const
{
    const TGridGeometry g = GridGeometry(size);
    drawText(p, QRectF(0, 0, size.width(), g.HeaderBand), HeaderText(), unitFont(FFont, DiaryReportLink::PageHeaderPoints),
             Qt::black, int(Qt::AlignHCenter | Qt::AlignVCenter));
    int cardHeight = g.Heights.Header + g.TextHeight + (FVisible.Memo ? g.MemoHeight : 0) + (FVisible.SyuSi ? g.Heights.SyuSi : 0);
    // Without the diary text its height must drop out of the card, as MemoHeight already contains
    // that space.
    if (!FVisible.Diary) cardHeight = g.Heights.Header + g.MemoHeight + (FVisible.SyuSi ? g.Heights.SyuSi : 0);
    for (size_t i = 0; i < FRows.size(); ++i) {
        // The position in the sorted rows gives the cell: index 9 lands in column 2 of the second
        // week. This holds because the displayed days of a month or week begin on a Sunday and
        // have no gaps.
        const QRect r(int(i % 7) * g.CardWidth, g.HeaderBand + int(i / 7) * cardHeight, g.CardWidth, cardHeight);
        paintCard(p, r, FRows[i], g);
    }
}

void TDiaryPrint::paintCard(QPainter& p, const QRect& r, int row, const TGridGeometry& g) const
{
    const QDate d = day(row);
    // Days outside the range show an empty framed cell, without number or data, so the weeks stay
    // complete.
    if (FList.IsPlaceholder(d)) {
        p.fillRect(r, kDefaultBack);
        p.setPen(QPen(kCardFrame, 0.5));
        p.drawRect(r);
        return;
    }
    const QFont font = unitFont(FFont);
    const QColor date = dayColor(d);
    int y = r.top();
    // The day number, the event and the thumbnail side by side.
    const QRect header(r.left(), y, kHeaderColumn, g.Heights.Header);
    drawText(p, header, QString::number(d.day()), unitFont(FFont, 10), date);
    // The thumbnail column is set aside even when no thumbnail is drawn, so titles line up on all
    // cards: a card 141 wide leaves 79 for the title.
    const QRect title(header.right() + 1, y, r.width() - kHeaderColumn - kThumbColumn, g.Heights.Header);
    const QString titleText = value(row, "TITLE").toString();
    if (!titleText.isEmpty()) p.fillRect(title, kTitleBack);
    drawText(p, title, titleText, font, date);
    // Speed mode skips decoding the picture here and, further down, parsing the rich text, for
    // which it prints the stored plain copy.
    if (FVisible.Diary && !FSpeedMode)
        drawPicture(p, QRect(title.right() + 1, y + 1, kThumbColumn - 2, g.Heights.Header - 2), value(row, "THUMBNAIL").toByteArray());
    y += g.Heights.Header;
    if (FVisible.Memo) {
        const QRect memo(r.left(), y, r.width(), g.MemoHeight);
        drawText(p, memo, value(row, "MEMO").toString(), font, Qt::red, int(Qt::AlignLeft | Qt::AlignTop) | Qt::TextWordWrap);
        p.setPen(QPen(kCellLine, 1));
        p.drawLine(memo.bottomLeft(), memo.bottomRight());
        y += g.MemoHeight;
    }
    if (FVisible.Diary) {
        const QRect text(r.left(), y, r.width(), g.TextHeight);
        if (FSpeedMode)
            drawText(p, text, value(row, "PLAINMEMO").toString(), font, Qt::black, int(Qt::AlignLeft | Qt::AlignTop) | Qt::TextWordWrap);
        else {
            p.save();
            p.setClipRect(text);
            drawRich(p, text, value(row, "RICHMEMO").toByteArray(), font);
            p.restore();
        }
        y += g.TextHeight;
    }
    if (FVisible.SyuSi) {
        // The right half takes the odd unit: 141 splits into 70 and 71. Caption and amount share
        // each half, one aligned left and the other right.
        const int half = r.width() / 2;
        const QRect kasi(r.left(), y, half, g.Heights.SyuSi), kari(r.left() + half, y, r.width() - half, g.Heights.SyuSi);
        p.setPen(QPen(kCellLine, 1));
        p.drawLine(kasi.topLeft(), kari.topRight());
        QFont small = unitFont(FFont, 7);
        drawText(p, kasi, QStringLiteral("収入"), small, Qt::darkGray);
        drawText(p, kari, QStringLiteral("支出"), small, Qt::darkGray);
        drawText(p, kasi, money(value(row, "KASIGAKU")), font, Qt::black, int(Qt::AlignRight | Qt::AlignVCenter));
        drawText(p, kari, money(value(row, "KARIGAKU")), font, Qt::black, int(Qt::AlignRight | Qt::AlignVCenter));
    }
    // The frame comes last so that the title's background and the cell lines lie under it.
    p.setPen(QPen(kCardFrame, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void TDiaryPrint::paintDay(QPainter& p, const QSize& size, int row) const
{
    const TDayGeometry g = DayGeometry(size);
    const QDate d = day(row);
    const QFont font = unitFont(FFont, 11), caption = unitFont(FFont, 9);
    QString heading = d.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" (") + weekday(d) + QStringLiteral(")");
    const QString holiday = value(row, "DataName").toString();
    if (!holiday.isEmpty()) heading += QStringLiteral("  ") + holiday;
    drawText(p, g.Date, heading, unitFont(FFont, 14), dayColor(d));
    // The items as the card shows them: caption, then the value.
    int y = g.Date.bottom() + 4;
    // Captures y by reference: each call draws one line and moves y down, so the order of the
    // calls is the order on the page. An empty value still prints its caption and takes its line.
    const auto item = [&](const QString& cap, const QString& text) {
        const int h = QFontMetrics(font).height() + 6;
        drawText(p, QRect(0, y, 60, h), cap, caption, Qt::darkGray);
        drawText(p, QRect(60, y, g.Root.width() - 60, h), text, font, Qt::black);
        y += h;
    };
    item(QStringLiteral("行事"), value(row, "TITLE").toString());
    item(QStringLiteral("メモ"), value(row, "MEMO").toString());
    item(QStringLiteral("収入"), money(value(row, "KASIGAKU")));
    item(QStringLiteral("支出"), money(value(row, "KARIGAKU")));
    // Starts where the items ended. The space is kept when the day has no picture, so the diary
    // text begins at the same height on every page.
    const QRect picture(0, y, g.Root.width(), g.Picture.height());
    drawPicture(p, picture, value(row, "IMAGE").toByteArray());
    const QRect text(0, picture.bottom() + 6, g.Root.width(), g.Root.bottom() - picture.bottom() - 6);
    drawText(p, QRect(0, text.top(), 60, QFontMetrics(font).height() + 6), QStringLiteral("日記"), caption, Qt::darkGray);
    p.save();
    p.setClipRect(text);
    // Indented by 60 to line up with the values of the items above; the caption stands in the free
    // strip.
    drawRich(p, text.adjusted(60, 0, 0, 0), value(row, "RICHMEMO").toByteArray(), font);
    p.restore();
    p.setPen(QPen(kCardFrame, 0.5));
    p.drawRect(g.Root);
}

void TDiaryPrint::paintPictureDay(QPainter& p, const QSize& size, int row) const
{
    const TDayGeometry g = DayGeometry(size);
    const QDate d = day(row);
    QString heading = d.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" (") + weekday(d) + QStringLiteral(")");
    // The heading carries the day's event here, where paintDay has the holiday name, because this
    // page has no item lines.
    const QString title = value(row, "TITLE").toString();
    if (!title.isEmpty()) heading += QStringLiteral("  ") + title;
    drawText(p, g.Date, heading, unitFont(FFont, 14), dayColor(d));
    // Inset by 2 so the picture doesn't touch its frame, which is drawn even when there is no
    // picture.
    drawPicture(p, g.Picture.adjusted(2, 2, -2, -2), value(row, "IMAGE").toByteArray());
    p.setPen(QPen(kCardFrame, 0.5));
    p.drawRect(g.Picture);
    p.save();
    p.setClipRect(g.Text);
    drawRich(p, g.Text.adjusted(4, 6, -4, 0), value(row, "RICHMEMO").toByteArray(), unitFont(FFont, 12));
    p.restore();
}

// False as soon as the printer is invalid or refuses a setting, and the preview is then not
// opened. Margins stay the printer's own, unlike the fixed 10 mm of the PDF, so the page size in
// units can differ between the two.
bool TDiaryPrint::SetupPrinter(QPrinter& printer) const
{
    printer.setCreator(DiaryReportLink::Creator);
    printer.setDocName(DiaryReportLink::Title);
    if (!printer.isValid()) return false;
    if (!printer.setPageSize(QPageSize(QPageSize::A4))) return false;
    if (!printer.setPageOrientation(Orientation())) return false;
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    return page.width() > 0 && page.height() > 0;
}

namespace {
// Draws every page of `print` onto a paged device, scaled to 96 units per inch.
void paintAll(const TDiaryPrint& print, QPainter& p, QPagedPaintDevice& device, int resolution, const QSizeF& pagePixels)
{
    // At 300 dots per inch the scale is 3.125, and a printable width of 2244 pixels becomes 718
    // units. The size must be divided by the same factor the painter is scaled with, or the page
    // would be over- or underfilled.
    const double scale = resolution / kUnitsPerInch;
    const QSize size(int(pagePixels.width() / scale), int(pagePixels.height() / scale));
    for (int page = 1; page <= print.PageCount(); ++page) {
        // Beginning the painter has already opened the first page; a call for it too would put a
        // blank sheet in front.
        if (page > 1) device.newPage();
        // Restored after each page, as scale multiplies onto the current transform and page 2
        // would otherwise be drawn at 3.125 times 3.125.
        p.save();
        p.scale(scale, scale);
        print.PaintPage(p, size, page);
        p.restore();
    }
}
}  // namespace

// Also called by the preview for every redraw, so it must not change the printer's settings. A
// printer that can't be started is left without a message.
void TDiaryPrint::Print(QPrinter& printer) const
{
    QPainter p;
    if (!p.begin(&printer)) return;
    paintAll(*this, p, printer, printer.resolution(), printer.pageRect(QPrinter::DevicePixel).size());
    p.end();
}

bool TDiaryPrint::ExportPdf(const QString& file) const
{
    QPdfWriter writer(file);
    writer.setCreator(DiaryReportLink::Creator);
    writer.setTitle(DiaryReportLink::Title);
    // Resolution and layout must be set before the painter begins, since the first page is laid
    // out with them. The same resolution is then used for the pixel size and for the scale.
    writer.setResolution(300);
    writer.setPageLayout(pdfLayout(Orientation()));
    QPainter p;
    // Fails when the file can't be opened for writing; the caller shows the message.
    if (!p.begin(&writer)) return false;
    const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
    paintAll(*this, p, writer, writer.resolution(), page.size());
    return p.end();
}

// ---------------------------------------------------------------------------

std::function<int(TDiaryPrintPreview&)>& TDiaryPrintPreview::ShowHook()
{
    static std::function<int(TDiaryPrintPreview&)> hook;
    return hook;
}

// When set, it stands in for the file dialog: it receives the proposed name and returns the path,
// an empty one meaning cancelled.
std::function<QString(const QString&)>& TDiaryPrintPreview::PdfFileHook()
{
    static std::function<QString(const QString&)> hook;
    return hook;
}

// Uses the caller's printer and doesn't own it, so the printer must live longer than the dialog.
TDiaryPrintPreview::TDiaryPrintPreview(const TDiaryPrint& print, QPrinter& printer, QWidget* parent)
    : QDialog(parent), FPrint(print), FPrinter(printer)
{
    setWindowTitle(DiaryReportLink::Caption);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    FPreview = new QPrintPreviewWidget(&FPrinter, this);
    // The widget asks for the pages whenever it needs them, and they are painted by the same code
    // as the real printout.
    connect(FPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { FPrint.Print(*p); });
    bar->addAction(QStringLiteral("印刷"), this, &TDiaryPrintPreview::PrintCommand);
    bar->addAction(QStringLiteral("PDF"), this, &TDiaryPrintPreview::PdfCommand);
    bar->addSeparator();
    bar->addAction(QStringLiteral("拡大"), FPreview, [this] { FPreview->zoomIn(); });
    bar->addAction(QStringLiteral("縮小"), FPreview, [this] { FPreview->zoomOut(); });
    bar->addAction(QStringLiteral("全体"), FPreview, &QPrintPreviewWidget::fitInView);
    bar->addSeparator();
    bar->addAction(QStringLiteral("閉じる"), this, &QDialog::reject);
    v->addWidget(bar);
    v->addWidget(FPreview, 1);
    resize(1000, 760);
}

void TDiaryPrintPreview::PrintCommand()
{
    // The dialog writes the user's choices into the shared printer. Print reads resolution and
    // page area afresh, so another paper size is laid out anew.
    QPrintDialog dialog(&FPrinter, this);
    if (dialog.exec() != QDialog::Accepted) return;
    FPrint.Print(FPrinter);
}

void TDiaryPrintPreview::PdfCommand()
{
    const QString proposed = DiaryReportLink::DefaultFileName + QStringLiteral(".pdf");
    const QString file = PdfFileHook() ? PdfFileHook()(proposed)
                                       : QFileDialog::getSaveFileName(this, DiaryReportLink::Caption, proposed,
                                                                      QStringLiteral("PDF (*.pdf)"));
    // A cancelled choice ends quietly; only a failed write is reported.
    if (file.isEmpty()) return;
    if (!FPrint.ExportPdf(file)) zk::showError(QStringLiteral("ファイルに書き込めません。\n%1").arg(file));
}

int TDiaryPrintPreview::Run()
{
    if (ShowHook()) return ShowHook()(*this);
    return exec();
}

bool DiaryPrintPreview(const TDiaryPrint& print, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!print.SetupPrinter(printer)) {
        zk::showError(QStringLiteral("プリンタの設定ができません。"));
        return false;
    }
    // Declared after the printer and so destroyed before it, as the preview widget still points to
    // it.
    TDiaryPrintPreview preview(print, printer, parent);
    preview.Run();
    // True means the preview was run, whether or not anything was printed.
    return true;
}

std::function<int(TFormLrpPreView&)>& DiaryReportShowHook()
{
    static std::function<int(TFormLrpPreView&)> hook;
    return hook;
}
