/*
 * Fills a rectangle with a top-to-bottom gradient, taking the focused or the off-focus pair of
 * shared colours, and makes text-only tool buttons, which the parent widget owns and deletes.
 */
#include "SelecterPaint.h"

#include "ComMod.h"

#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

void PaintCurrentPanel(QPainter& p, const QRect& r, bool focused)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, ToQColor(focused ? SelectedColor : OffSelectedColor));
    g.setColorAt(1, ToQColor(focused ? SelectedEndColor : OffSelectedEndColor));
    p.fillRect(r, g);
}

QToolButton* MakeBarButton(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}
