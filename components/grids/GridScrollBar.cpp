#include "GridScrollBar.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

void TGridScrollBar::paintEvent(QPaintEvent* event)
{
    // Hover and press states live in the bar's private data; Qt paints them.
    // Across a horizontal bar the stroked edges of a band would end at its
    // sides a shade apart from Qt's, so a horizontal bar is Qt's too.
    const bool vertical = orientation() == Qt::Vertical;
    if (!vertical || height() <= kBand || devicePixelRatioF() != 1.0 || underMouse() || isSliderDown() ||
        QGuiApplication::mouseButtons() != Qt::NoButton) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    // Each band is drawn whole into an image of its own pixels: the style
    // sets clip rectangles of its own, so only the image's edges keep the
    // drawing inside the band.
    QPainter p(this);
    const QRect dirty = event->rect().intersected(rect());
    const int from = vertical ? dirty.top() : dirty.left(), to = vertical ? dirty.bottom() : dirty.right();
    QImage band;
    for (int start = from; start <= to; start += kBand) {
        const int length = std::min(kBand, to + 1 - start);
        const QSize size = vertical ? QSize(width(), length) : QSize(length, height());
        if (band.size() != size) band = QImage(size, QImage::Format_ARGB32_Premultiplied);
        band.fill(Qt::transparent);
        {
            QPainter bp(&band);
            bp.translate(vertical ? 0 : -start, vertical ? -start : 0);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &bp, this);
        }
        p.drawImage(vertical ? QPoint(0, start) : QPoint(start, 0), band);
    }
}
