#pragma once
// Small helpers for widgets.
class QColor;
class QPainter;
class QRect;
class QWidget;

// False for no widget; otherwise gives the widget the focus when it can
// take it (enabled, visible, accepting focus) and returns whether it has it.
bool SafeSetFocus(QWidget* widget);

// A one-pixel frame: topLeft on the top and left edges, bottomRight on the others.
void DrawFrame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight);
