#include "WidgetUtils.h"

#include <QWidget>

bool SafeSetFocus(QWidget* widget)
{
    if (!widget) return false;
    if (widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus)
        widget->setFocus(Qt::OtherFocusReason);
    return widget->hasFocus();
}
