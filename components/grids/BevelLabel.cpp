/*
 * Draws a caption with an optional frame, face, hot colour and engraved disabled look, on a QLabel
 * whose own painting is not used. The setters store a value and ask for a repaint; paintEvent then
 * fills the face, draws the frame and calls DrawBevelText. The text's place comes from
 * TextBlockRect, which combines the two functions of BevelLabelRules with a measurement. Measuring
 * and drawing share textFlags, so both wrap the text alike.
 */
#include "BevelLabel.h"

#include "GridPaint.h"

#include <QEnterEvent>
#include <QPainter>

namespace BevelLabelRules {

QRect TextRect(QSize client, TBevelStyle style, int bevelWidth, int offsetWidth)
{
    QRect r(QPoint(0, 0), client);
    // Without a bevel the width is ignored. A client of 100 by 20 with a bevel of 1 and an offset
    // of 4 leaves 90 by 18.
    if (style != bsNone) r.adjust(bevelWidth, bevelWidth, -bevelWidth, -bevelWidth);
    r.adjust(offsetWidth, 0, -offsetWidth, 0);
    return r;
}

int TextShift(TBevelStyle style, TTextLayout layout, const QRect& rect, int textHeight)
{
    const int bottom = GridPaint::Bottom(rect);
    const int measuredBottom = rect.top() + textHeight;
    switch (layout) {
    case tlTop: return 0;
    case tlBottom: return bottom - rect.top() - measuredBottom;
    case tlCenter: {
        const int room = bottom - measuredBottom;
        // A raised face drops the half pixel, the others keep it.
        if (style == bsRaised) return room / 2;
        // A room of 5 gives 3 here and 2 for a raised face. Text taller than the rectangle makes
        // room negative and moves up, -3 giving -1.
        return room >= 0 ? (room + 1) / 2 : room / 2;
    }
    }
    return 0;
}

}  // namespace BevelLabelRules

TBevelLabel::TBevelLabel(QWidget* parent)
    : QLabel(parent)
{
    setAutoFillBackground(false);
}

void TBevelLabel::SetShadowColor(TColor color)
{
    m_shadowColor = color;
    update();
}

void TBevelLabel::SetHighlightColor(TColor color)
{
    m_highlightColor = color;
    update();
}

void TBevelLabel::SetBevelStlye(TBevelStyle style)
{
    m_bevelStyle = style;
    update();
}

void TBevelLabel::SetBevelWidth(int width)
{
    // Zero and negative widths leave the old one in place; a label without a frame is made with
    // bsNone.
    if (width <= 0) return;
    m_bevelWidth = width;
    update();
}

void TBevelLabel::SetOffsetWidth(int width)
{
    m_offsetWidth = width;
    update();
}

void TBevelLabel::SetHotTrack(bool on)
{
    m_hotTrack = on;
    update();
}

void TBevelLabel::SetHotColor(TColor color)
{
    m_hotColor = color;
    update();
}

void TBevelLabel::SetColor(TColor color)
{
    m_color = color;
    update();
}

void TBevelLabel::SetTransparent(bool on)
{
    m_transparent = on;
    update();
}

void TBevelLabel::SetLayout(TTextLayout layout)
{
    m_layout = layout;
    update();
}

void TBevelLabel::SetShowAccelChar(bool on)
{
    m_showAccelChar = on;
    update();
}

int TBevelLabel::textFlags() const
{
    int flags = Qt::TextExpandTabs;
    const Qt::Alignment a = alignment();
    if (a & Qt::AlignRight)
        flags |= Qt::AlignRight;
    else if (a & Qt::AlignHCenter)
        flags |= Qt::AlignHCenter;
    else
        flags |= Qt::AlignLeft;
    // QLabel's vertical alignment is not used: the text hangs from the top of its rectangle, and
    // TextShift moves that rectangle.
    flags |= Qt::AlignTop;
    if (wordWrap()) flags |= Qt::TextWordWrap;
    if (m_showAccelChar) flags |= Qt::TextShowMnemonic;
    return flags;
}

// Serves the measurement alone; DrawBevelText draws text() as it is.
QString TBevelLabel::measuredText() const
{
    // An empty caption, or a lone accelerator mark, still takes a line.
    const QString t = text();
    if (t.isEmpty() || (m_showAccelChar && t == u"&")) return t + u' ';
    return t;
}

QRect TBevelLabel::TextBlockRect() const
{
    QRect r = BevelLabelRules::TextRect(size(), m_bevelStyle, m_bevelWidth, m_offsetWidth);
    const QRect measured = fontMetrics().boundingRect(r, textFlags(), measuredText());
    // The rectangle is moved, not resized, so it can reach past the inner area while the text
    // starts at its top.
    r.translate(0, BevelLabelRules::TextShift(m_bevelStyle, m_layout, r, measured.height()));
    return r;
}

void TBevelLabel::DrawBevelText(QPainter& p)
{
    const QRect r = TextBlockRect();
    const int flags = textFlags();
    p.setFont(font());
    p.setBrush(Qt::NoBrush);
    QColor color = palette().color(QPalette::WindowText);
    if (m_hotTrack && m_mouseInside) color = ToQColor(m_hotColor);
    if (isEnabled()) {
        p.setPen(color);
        p.drawText(r, flags, text());
    } else {
        // The light copy goes first, so that the dark text lies over it. The hot colour has no
        // part in this branch.
        p.setPen(ToQColor(clBtnHighlight));
        p.drawText(r.translated(1, 1), flags, text());
        p.setPen(ToQColor(clBtnShadow));
        p.drawText(r, flags, text());
    }
}

void TBevelLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Transparent leaves out face and frame, but TextRect still insets by the bevel, so the text
    // does not move when it is switched.
    if (!m_transparent) {
        p.fillRect(rect(), ToQColor(m_color));
        if (m_bevelStyle == bsRaised)
            GridPaint::Frame3D(p, rect(), ToQColor(m_highlightColor), ToQColor(m_shadowColor), m_bevelWidth);
        else if (m_bevelStyle == bsLowered)
            GridPaint::Frame3D(p, rect(), ToQColor(m_shadowColor), ToQColor(m_highlightColor), m_bevelWidth);
    }
    DrawBevelText(p);
}

void TBevelLabel::enterEvent(QEnterEvent* event)
{
    // Kept up to date even with hot tracking off, so switching it on under the mouse takes effect
    // at once.
    m_mouseInside = true;
    if (m_hotTrack) update();
    QLabel::enterEvent(event);
}

void TBevelLabel::leaveEvent(QEvent* event)
{
    m_mouseInside = false;
    if (m_hotTrack) update();
    QLabel::leaveEvent(event);
}

void TBevelLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}
