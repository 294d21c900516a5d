#pragma once
// Which buttons of the management screen may be used: the idle handler's
// rules. A book-bound button needs a connected book; the log-in button
// needs none; every other button and tool-bar action is always usable.
// In the rescue state no book is used, so nothing book-bound is enabled
// and there is no log-in; only the check and repair, which works on the
// book that could not be opened, closed as it is.
#include <QString>
#include <QStringList>

enum class TKanriNeed { NotConnected, Connected, ConnectedOrRescue, Always };

// The buttons in their order on the screen, the tool-bar actions last.
const QStringList& KanriControlNames();
TKanriNeed KanriControlNeed(const QString& name);
bool KanriControlEnabled(const QString& name, bool connected, bool rescue);
