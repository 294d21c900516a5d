/*
 * Draws three small pixmaps at run time with QPainter. Each public function takes a transparent
 * canvas of fixed size, paints shapes from back to front and returns the pixmap by value. The
 * functions share no state, but QPixmap needs a running GUI application, so none can be called
 * before it exists.
 */
#include "InfoPictures.h"

#include <QFile>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A new QPixmap holds undefined pixels until it is filled; the transparent fill also lets the
// window behind show around the shapes.
QPixmap canvas(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

}  // namespace

QPixmap EngineLogoPicture()
{
    QPixmap pm = canvas(150, 48);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A flame beside the engine's name.
    QPainterPath flame;
    flame.moveTo(22, 44);
    flame.cubicTo(4, 40, 6, 22, 18, 6);
    flame.cubicTo(18, 18, 26, 20, 26, 12);
    flame.cubicTo(38, 24, 40, 40, 22, 44);
    // y grows downwards, so the gradient starts dark red at the base (44) and ends amber at the
    // tip (6).
    QLinearGradient g(0, 44, 0, 6);
    g.setColorAt(0, QColor(0xD9, 0x2B, 0x12));
    g.setColorAt(1, QColor(0xF7, 0xB0, 0x23));
    p.fillPath(flame, g);
    QFont f;
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x9A, 0x1F, 0x0E));
    p.drawText(QRect(44, 0, 106, 48), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Firebird"));
    return pm;
}

QPixmap PoweredByPicture()
{
    // The toolkit's own mark, which it carries in its resources.
    const QString logo = QStringLiteral(":/qt-project.org/qmessagebox/images/qtlogo-64.png");
    // A null mark, from a missing resource or a failed load, selects the drawn substitute below.
    QPixmap mark = QFile::exists(logo) ? QPixmap(logo) : QPixmap();
    QPixmap pm = canvas(150, 48);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f;
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(0x40, 0x40, 0x40));
    // Right-aligned to x = 80, which leaves 8 pixels before the mark at 88 whatever the font's
    // width.
    p.drawText(QRect(0, 0, 80, 48), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("Powered by"));
    if (!mark.isNull()) {
        p.drawPixmap(QRect(88, 4, 40, 40), mark);
    } else {
        p.setBrush(QColor(0x41, 0xCD, 0x52));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRect(88, 4, 40, 40), 6, 6);
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        // The box was drawn without a pen; text needs one again or nothing would appear.
        p.setPen(Qt::white);
        p.drawText(QRect(88, 4, 40, 40), Qt::AlignCenter, QStringLiteral("Qt"));
    }
    return pm;
}

QPixmap PhonePicture()
{
    QPixmap pm = canvas(40, 64);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    p.setBrush(QColor(0x50, 0x50, 0x50));
    p.drawRoundedRect(QRectF(3, 2, 34, 60), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9F, 0xD8, 0xF5));
    p.drawRect(QRectF(7, 9, 26, 42));
    p.setBrush(QColor(0xDD, 0xDD, 0xDD));
    p.drawEllipse(QPointF(20, 56), 3, 3);
    // A page of the account book on its screen.
    p.setPen(QPen(QColor(0x2B, 0x6C, 0xB0), 1.5));
    // Six lines, at y = 15, 21, 27, 33, 39 and 45, inside the screen's 9 to 51.
    for (int y = 15; y <= 45; y += 6) p.drawLine(QPointF(10, y), QPointF(30, y));
    return pm;
}
