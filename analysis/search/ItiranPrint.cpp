#include "ItiranPrint.h"

#include <QPainter>

#include <cmath>

TFormItiranPreView::TFormItiranPreView(IGridTableView& view, QWidget* parent) : TFormPrintPreView(parent), FView(view)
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
        if (page > StartPage()) PrinterKit().NewPage();
        drawList(c, page);
    }
}

void TFormItiranPreView::drawList(QPainter& c, int page)
{
    const TImageSizes& s = Sizes();
    c.fillRect(CanvasRect(), Qt::white);
    DrawHeader(c);
    DrawFooter(c);
    QList<int> cols;
    int total = 0;
    for (int i = 0; i < FView.ColumnCount(); ++i) {
        cols << i;
        total += std::max(1, FView.ColumnWidth(i));
    }
    if (cols.isEmpty() || s.MainWidth <= 0) return;
    const double scale = double(s.MainWidth - 2) / std::max(1, total);
    const int fontHeight = std::max(1, AskDrawFontHeight(PrintFont()));
    const int rowHeight = std::max(2, int(std::lround(fontHeight * 1.4)));
    FRowsPerPage = std::max(1, s.MainHeight / rowHeight - 1);
    const int rows = FView.RecordCount();
    SetPageCount(std::max(1, (rows + FRowsPerPage - 1) / FRowsPerPage));
    page = std::clamp(page, 1, std::max(1, PageCount()));

    QFont f = PrintFont();
    f.setPixelSize(fontHeight);
    c.setFont(f);
    c.setPen(QPen(Qt::black, std::max(1, fontHeight / 16)));
    const int first = (page - 1) * FRowsPerPage;
    const int last = std::min(rows, first + FRowsPerPage);
    const int pad = std::max(1, fontHeight / 4);
    int y = s.MainTop;
    const auto drawRow = [&](int record) {
        double x = s.MainLeft + 1;
        for (int col : cols) {
            const double w = std::max(1, FView.ColumnWidth(col)) * scale;
            const QRectF cell(x, y, w, rowHeight);
            c.drawRect(cell);
            const QString text = record < 0 ? FView.ColumnCaption(col) : FView.DisplayText(record, col);
            const Qt::Alignment a = record < 0 ? Qt::AlignHCenter : FView.ColumnAlignment(col);
            c.drawText(cell.adjusted(pad, 0, -pad, 0), int(a | Qt::AlignVCenter), text.split(u'\n').join(u' '));
            x += w;
        }
        y += rowHeight;
    };
    drawRow(-1);
    for (int r = first; r < last; ++r) drawRow(r);
}

bool TFormItiranPreView::WritePdf(const QString& fileName)
{
    Prepare();
    PrinterKit().SetOutputFile(fileName);
    SetStartPage(1);
    SetEndPage(std::max(1, PageCount()));
    return PrintExecute();
}
