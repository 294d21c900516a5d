/*
 * Paints the overview's records page by page from the grid's layout and cell texts, for the
 * preview and for the printer alike. DrawPage picks the pages and drawList paints one of them. The
 * rows per page and the page count are worked out during painting, because they depend on the
 * canvas and font sizes of that moment.
 */
#include "ItiranPrint.h"

#include "BandedGrid.h"

#include <QPainter>

#include <cmath>

// The grid is held by reference and must outlive the preview. The record count is fixed here while
// the cell texts are read live, so the rows should not change in between.
TFormItiranPreView::TFormItiranPreView(const TBandedGrid& grid, int recordCount, QWidget* parent)
    : TFormPrintPreView(parent), FGrid(grid), FRecordCount(recordCount)
{
    SetTitle(QStringLiteral("ずみか君　一覧"));
    SetSaveSection(QStringLiteral("FrameItiran"));
    SetPaperSize(9);  // A4
    SetViewSize({12.7, 12.7, 12.7, 12.7, 6.35, 6.35}, true, true, true);
    SetPrintFontSize(8);
    QFont f = PrintFont();
    f.setPointSize(8);
    SetPrintFont(f);
}

void TFormItiranPreView::DrawPage(QPainter& c)
{
    if (!Printing()) {
        drawList(c, DrawingPageNo());
        return;
    }
    for (int page = StartPage(); page <= EndPage(); ++page) {
        SetDrawingPageNo(page);
        // The first page is already open; a new one is begun only between pages, so pages 2 to 4
        // take two calls.
        if (page > StartPage()) PrinterKit().NewPage();
        drawList(c, page);
    }
}

void TFormItiranPreView::drawList(QPainter& c, int page)
{
    const TImageSizes& s = Sizes();
    const TBandLayout& layout = FGrid.Layout();
    c.fillRect(CanvasRect(), Qt::white);
    DrawHeader(c);
    DrawFooter(c);
    const std::vector<int> bands = layout.ShownBands();
    int total = 0;
    for (int b : bands) total += std::max(1, layout.BandWidth(b));
    if (bands.empty() || s.MainWidth <= 0) return;
    // Two pixels are kept back because drawing starts one pixel in. With a MainWidth of 1002 and
    // bands totalling 500 the scale is 2, and a band of 120 is drawn 240 wide.
    const double scale = double(s.MainWidth - 2) / std::max(1, total);
    const int fontHeight = std::max(1, AskDrawFontHeight(PrintFont()));
    const int lineHeight = std::max(2, int(std::lround(fontHeight * 1.4)));
    const int recordHeight = lineHeight * layout.RecordLines();
    // One record's height goes to the captions. A font height of 10 gives lines of 14 and a
    // two-line record of 28, so a height of 700 holds 25 - 1 = 24 records.
    FRowsPerPage = std::max(1, s.MainHeight / recordHeight - 1);
    // Rounds up: 50 records at 24 a page make 3 pages. An empty list still has one page, with the
    // captions alone.
    SetPageCount(std::max(1, (FRecordCount + FRowsPerPage - 1) / FRowsPerPage));
    // The count may just have shrunk below the page asked for.
    page = std::clamp(page, 1, std::max(1, PageCount()));

    QFont f = PrintFont();
    f.setPixelSize(fontHeight);
    c.setFont(f);
    c.setPen(QPen(Qt::black, std::max(1, fontHeight / 16)));
    const int first = (page - 1) * FRowsPerPage;
    const int last = std::min(FRecordCount, first + FRowsPerPage);
    const int pad = std::max(1, fontHeight / 4);
    int y = s.MainTop;
    // Both grid lines around every cell of the record; -1 draws the captions.
    const auto drawRecord = [&](int record) {
        double x = s.MainLeft + 1;
        for (int b : bands) {
            // The rounded width is also what x advances by, so neighbouring bands meet without
            // gaps.
            const int w = int(std::lround(std::max(1, layout.BandWidth(b)) * scale));
            for (const TBandCell& cell : layout.Place(b, w, recordHeight)) {
                const TBandColumn& col = layout.Columns[size_t(cell.Column)];
                const QRectF r = QRectF(cell.Rect).translated(x, y);
                c.drawRect(r);
                const QString text = record < 0 ? col.Caption : FGrid.CellText(record, col);
                // Only the horizontal part is taken from the column, since the vertical one is
                // chosen separately below.
                const int a = record < 0 ? int(Qt::AlignHCenter) : int(col.Alignment & Qt::AlignHorizontal_Mask);
                const int v = col.Lines > 1 || text.contains(u'\n') ? int(Qt::AlignTop) : int(Qt::AlignVCenter);
                c.drawText(r.adjusted(pad, 0, -pad, 0), a | v, text);
            }
            x += w;
        }
        y += recordHeight;
    };
    drawRecord(-1);
    for (int r = first; r < last; ++r) drawRecord(r);
}

bool TFormItiranPreView::WritePdf(const QString& fileName)
{
    Prepare();
    PrinterKit().SetOutputFile(fileName);
    SetStartPage(1);
    SetEndPage(std::max(1, PageCount()));
    return PrintExecute();
}
