#pragma once
// Small helpers for widgets.
class QWidget;

// False for no widget; otherwise gives the widget the focus when it can
// take it (enabled, visible, accepting focus) and returns whether it has it.
bool SafeSetFocus(QWidget* widget);
