#pragma once
// Which of Qt's two event dispatchers the program runs on. Qt takes the glib
// main loop on Linux unless QT_NO_GLIB is set. The glib loop wakes itself
// with a write() for every event posted to it, and every widget shown posts
// itself a repaint: the input assistant shows and hides a hundred widgets a
// line of a receipt. Qt's own dispatcher wakes once until the loop runs.
//
// The glib loop is what a GTK platform theme needs: its native file dialogs
// get their events only from it inside our modal loops. So the plain
// dispatcher is taken only where no such theme can come in: the user did
// not decide (QT_NO_GLIB unset), QT_QPA_PLATFORMTHEME does not name a GTK
// theme, and no platform-theme plugin but the desktop portal's (which talks
// D-Bus, served on either loop) is installed where Qt looks for plugins.
#include <QString>
#include <QStringList>

namespace zk {

// True when the plain dispatcher fits: the decision alone, from the theme the
// environment names and the plugin folders Qt would search.
bool PlainEventLoopFits(const QString& platformTheme, const QStringList& pluginFolders);

// The folders Qt looks for plugins in: QT_PLUGIN_PATH, Qt's own plugin
// folder, and the program's folder.
QStringList QtPluginFolders();

// Sets QT_NO_GLIB=1 when the plain dispatcher fits and QT_NO_GLIB is not
// set. Call first thing in main(), before the application object exists and
// while the process has a single thread. Returns true when it set it.
bool ChooseEventLoop();

}  // namespace zk
