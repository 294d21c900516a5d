#pragma once
// Window places kept in a settings section named after the window: "Top",
// "Left", "Width" and "Height" of the normal (not maximized) bounds and
// "Maximized". Bounds are the window's client geometry.
#include "MyRegistryIniFile.h"

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// Writes the window's normal bounds and whether it is maximized.
void SaveFormPlacement(const QWidget& Form, const QString& Section, TMyRegistryIniFile& Settings);
void SaveFormPlacement(const QWidget& Form, const QString& Section);  // on AppSettings()

// When the section holds "Top": the stored bounds (each missing one taken
// from the window), moved and shrunk to lie fully on the monitor that shows
// most of them, then the maximized state. The window keeps those bounds for
// restoring when it is maximized. Nothing changes without a stored place.
// Does not show the window.
void RestoreFormPlacement(QWidget& Form, const QString& Section, TMyRegistryIniFile& Settings);
void RestoreFormPlacement(QWidget& Form, const QString& Section);  // on AppSettings()

// `rect` moved (and shrunk when larger) to lie inside the monitor among
// `monitors` it overlaps most, or inside `primary` when it overlaps none.
QRect FitOnMonitors(const QRect& rect, const QList<QRect>& monitors, const QRect& primary);
