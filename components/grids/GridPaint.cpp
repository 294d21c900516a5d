/*
 * Draws the lines, frames, gradients and focus marks of the grids with plain QPainter calls.
 * Polyline is built from Line, and FrameRect from Frame3D. Straight edges are filled as one-pixel
 * rectangles, so their exact pixels do not depend on the painter's pen.
 */
#include "GridPaint.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace GridPaint {

void Line(QPainter& p, QPoint from, QPoint to, const QColor& color)
{
    if (from.y() == to.y()) {
        if (from.x() == to.x()) return;
        // Drawing backwards shifts the start by one, so `from` is covered and `to` is not: 10 to 5
        // fills 6 through 10.
        const int x0 = from.x() < to.x() ? from.x() : to.x() + 1;
        p.fillRect(QRect(x0, from.y(), std::abs(to.x() - from.x()), 1), color);
    } else if (from.x() == to.x()) {
        const int y0 = from.y() < to.y() ? from.y() : to.y() + 1;
        p.fillRect(QRect(from.x(), y0, 1, std::abs(to.y() - from.y())), color);
    } else {
        p.save();
        p.setPen(QPen(color, 1));
        p.drawLine(from, to);
        p.restore();
    }
}

void Polyline(QPainter& p, std::initializer_list<QPoint> points, const QColor& color)
{
    const QPoint* prev = nullptr;
    for (const QPoint& pt : points) {
        if (prev) Line(p, *prev, pt, color);
        prev = &pt;
    }
}

void Frame3D(QPainter& p, const QRect& rect, const QColor& topLeft, const QColor& bottomRight, int width)
{
    QRect r = rect;
    // Each ring takes two pixels off both dimensions, so a 5-pixel-wide rectangle holds at most
    // three rings, whatever `width` says.
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        p.fillRect(QRect(r.x(), r.y(), r.width(), 1), topLeft);
        p.fillRect(QRect(r.x(), r.y(), 1, r.height()), topLeft);
        // Drawn after the top and left edges, so the top-right and bottom-left corners take this
        // colour.
        p.fillRect(QRect(r.x(), Bottom(r) - 1, r.width(), 1), bottomRight);
        p.fillRect(QRect(Right(r) - 1, r.y(), 1, r.height()), bottomRight);
        r.adjust(1, 1, -1, -1);
    }
}

void FrameRect(QPainter& p, const QRect& rect, const QColor& color) { Frame3D(p, rect, color, color, 1); }

void Gradient(QPainter& p, const QRect& rect, const QColor& from, const QColor& to, bool vertical)
{
    if (rect.isEmpty()) return;
    if (from == to) {
        p.fillRect(rect, from);
        return;
    }
    QLinearGradient g(rect.topLeft(), vertical ? QPointF(rect.left(), Bottom(rect)) : QPointF(Right(rect), rect.top()));
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(rect, g);
}

void FocusRect(QPainter& p, const QRect& rect)
{
    p.save();
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen outlines one pixel more than the rectangle's width and height, hence the
    // reduction.
    p.drawRect(rect.adjusted(0, 0, -1, -1));
    p.restore();
}

}  // namespace GridPaint
