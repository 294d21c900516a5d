#pragma once
// What the choice grid and the sub-item panel draw alike: the current
// panel's gradient in the shared selection colours, and their bar buttons.
#include <QRect>
#include <QString>

class QPainter;
class QToolButton;
class QWidget;

void PaintCurrentPanel(QPainter& p, const QRect& r, bool focused);
QToolButton* MakeBarButton(QWidget* parent, const QString& text, const char* name);
