#pragma once
// Printing a rich-text page: the text is laid out anew for the printer's
// resolution inside a rectangle of the printable page and painted page by
// page, so fonts keep their point sizes and pictures their size on paper.
#include <QRect>
#include <QSize>

#include <functional>

class QPaintDevice;
class QPainter;
class QTextDocument;

namespace zk::dayinfo {

// The rectangle the text takes on a printable page of `page` device pixels:
// left 8 %, top 5 %, right 95 % and bottom 98 % of it, the fractions dropped.
QRect RichPrintRect(const QSize& page);
// Paints `source` with `painter` on pages of `page` device pixels of `device`
// (whose resolution sets the layout); `newPage` is called between pages and
// stops the job when it answers False. Answers the number of pages painted.
int PaintRichPages(const QTextDocument& source, QPaintDevice& device, QPainter& painter, const QSize& page,
                   const std::function<bool()>& newPage);

}  // namespace zk::dayinfo
