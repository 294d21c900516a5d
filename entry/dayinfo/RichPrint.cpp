/*
 * Lays a private copy of the text out to fit the usable rectangle of a page. The result is one
 * tall strip, cut into slices of the rectangle's height. For each page the strip is shifted up by
 * the slices already painted and clipped to the rectangle.
 */
#include "RichPrint.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <memory>

namespace zk::dayinfo {

QRect RichPrintRect(const QSize& page)
{
    const int left = int(page.width() * 0.08);
    const int top = int(page.height() * 0.05);
    const int right = int(page.width() * 0.95);
    const int bottom = int(page.height() * 0.98);
    // QRect counts both corners as inside, hence the minus one: a width of 1000 gives 80 to 949,
    // 870 pixels.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int PaintRichPages(const QTextDocument& source, QPaintDevice& device, QPainter& painter, const QSize& page,
                   const std::function<bool()>& newPage)
{
    const QRect rect = RichPrintRect(page);
    if (rect.width() <= 0 || rect.height() <= 0) return 0;
    // A copy, so the editor's own layout (and its zoom) stays as it is.
    std::unique_ptr<QTextDocument> doc(source.clone());
    doc->documentLayout()->setPaintDevice(&device);
    doc->setDocumentMargin(0);
    doc->setPageSize(QSizeF(rect.size()));
    const int pages = qMax(1, doc->pageCount());
    int painted = 0;
    for (int i = 0; i < pages; ++i) {
        // Not called before the first page, so the painter must already stand on it.
        if (i > 0 && newPage && !newPage()) break;
        painter.save();
        painter.setClipRect(rect);
        painter.translate(rect.left(), rect.top() - qreal(i) * rect.height());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(0, qreal(i) * rect.height(), rect.width(), rect.height());
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc->documentLayout()->draw(&painter, ctx);
        painter.restore();
        ++painted;
    }
    return painted;
}

}  // namespace zk::dayinfo
