/*
 * Stateless helpers that move the keyboard focus to a widget and draw a two-coloured frame from
 * four one-pixel fills.
 */
#include "WidgetUtils.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QWidget>

bool SafeSetFocus(QWidget* widget)
{
    if (!widget) return false;
    if (widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus)
        widget->setFocus(Qt::OtherFocusReason);
    return widget->hasFocus();
}

void DrawFrame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    // Drawn last, so the bottom-left and top-right corner pixels take bottomRight.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}
