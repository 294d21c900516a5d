/*
 * Paints the tab pictures in code on a 16 by 16 grid centred on (8, 8). TabPicture picks the
 * colour, lays a disc under the active tab's mark and hands the painter to the season's draw
 * function. The pixel ratio changes only the pixmap's resolution, so the draw functions keep to
 * grid coordinates.
 */
#include "TabPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace {

// The season's own colour: winter's snow, spring's cherry blossom, summer's
// morning glory, autumn's (still green) apple.
QColor ownColor(TSeason s)
{
    switch (s) {
    case TSeason::Snow: return QColor(70, 130, 210);
    case TSeason::Spring: return QColor(232, 120, 165);
    case TSeason::Summer: return QColor(105, 90, 205);
    case TSeason::Apple: return QColor(90, 165, 60);
    }
    return QColor(70, 130, 210);
}

// Angle 0 points up and grows clockwise, because 90 is subtracted and y runs downward: polar(6.6,
// 0) is (8, 1.4) and polar(6.6, 90) is (14.6, 8).
QPointF polar(qreal radius, qreal degrees)
{
    const qreal a = qDegreesToRadians(degrees - 90.0);
    return {8.0 + radius * qCos(a), 8.0 + radius * qSin(a)};
}

void drawSnow(QPainter& p, const QColor& c)
{
    QPen pen(c, 1.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    for (int i = 0; i < 6; ++i) {
        const qreal a = 60.0 * i;
        p.drawLine(polar(0.8, a), polar(6.6, a));
        // A small branch on each side of the arm.
        p.drawLine(polar(4.0, a), polar(5.8, a - 22));
        p.drawLine(polar(4.0, a), polar(5.8, a + 22));
    }
}

void drawBlossom(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c.darker(135), 0.8));
    p.setBrush(c);
    for (int i = 0; i < 5; ++i) {
        // Each petal is the same ellipse above the origin, turned by a multiple of 72 degrees.
        // Without save and restore the shifts and turns would add up from petal to petal.
        p.save();
        p.translate(8, 8);
        p.rotate(72.0 * i);
        p.drawEllipse(QRectF(-2.4, -7.2, 4.8, 5.6));
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 215, 60));
    p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
}

void drawMorningGlory(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c.darker(140), 0.8));
    p.setBrush(c);
    p.drawEllipse(QPointF(8, 8), 6.6, 6.6);
    // The pale star at the flower's heart.
    QPainterPath star;
    // Ten points 36 degrees apart alternate between radius 5.0 and 1.6, which gives five tips, the
    // first at (8, 3).
    for (int i = 0; i < 10; ++i) {
        const QPointF pt = polar(i % 2 == 0 ? 5.0 : 1.6, 36.0 * i);
        if (i == 0) star.moveTo(pt);
        else star.lineTo(pt);
    }
    star.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawPath(star);
    p.setBrush(QColor(255, 250, 225));
    p.drawEllipse(QPointF(8, 8), 1.3, 1.3);
}

void drawApple(QPainter& p, const QColor& c)
{
    p.setPen(QPen(QColor(110, 70, 30), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.0, 5.6), QPointF(8.8, 2.0));
    p.setPen(QPen(c.darker(140), 0.8));
    p.setBrush(c);
    QPainterPath body;
    body.addEllipse(QRectF(2.4, 4.6, 6.8, 10.0));
    body.addEllipse(QRectF(6.8, 4.6, 6.8, 10.0));
    // The two halves overlap from x 6.8 to 9.2. The winding rule counts that strip as inside,
    // where the default odd-even rule would leave a hole, and simplified() merges the halves so no
    // outline crosses the middle.
    body.setFillRule(Qt::WindingFill);
    p.drawPath(body.simplified());
    p.save();
    p.translate(11.0, 3.2);
    p.rotate(-30);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 130, 40));
    p.drawEllipse(QRectF(-2.2, -1.0, 4.4, 2.0));
    p.restore();
    // A shine on the skin.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawEllipse(QRectF(4.2, 6.6, 1.8, 3.0));
}

}  // namespace

QColor TabPictureColor(TSeason Season, int Image)
{
    // Out-of-range values take the nearest picture: -1 becomes 0 and 7 becomes 4. Both of those
    // use the default branch, the season's own colour.
    switch (std::clamp(Image, 0, kTabPictureCount - 1)) {
    case 1: return QColor(225, 180, 0);
    case 2: return QColor(240, 128, 0);
    case 3: return QColor(212, 32, 32);
    default: return ownColor(Season);
    }
}

QPixmap TabPicture(TSeason Season, int Image, qreal DevicePixelRatio)
{
    const int image = std::clamp(Image, 0, kTabPictureCount - 1);
    const qreal dpr = DevicePixelRatio > 0 ? DevicePixelRatio : 1.0;
    // A ratio of 2.0 gives 32 by 32 pixels, still addressed as 0 to 16. The ratio has to be set
    // before the painter opens on the pixmap.
    QPixmap pm(qRound(kTabPictureSize * dpr), qRound(kTabPictureSize * dpr));
    pm.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = TabPictureColor(Season, image);
    if (image == kTabPictureCount - 1) {
        // The active tab: the season's mark on a light disc.
        p.setPen(QPen(c.darker(130), 0.8));
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawEllipse(QPointF(8, 8), 7.6, 7.6);
    }
    switch (Season) {
    case TSeason::Snow: drawSnow(p, c); break;
    case TSeason::Spring: drawBlossom(p, c); break;
    case TSeason::Summer: drawMorningGlory(p, c); break;
    case TSeason::Apple: drawApple(p, c); break;
    }
    return pm;
}

QIcon TabPictureIcon(TSeason Season, int Image)
{
    QIcon icon;
    icon.addPixmap(TabPicture(Season, Image, 1.0));
    icon.addPixmap(TabPicture(Season, Image, 2.0));
    return icon;
}
