/*
 * Checks the choice of event dispatcher against plugin folders built on disk, and the list of
 * folders to search. pluginFolder lays out one folder per call; the case table pairs two such
 * folders with a theme name and asks PlainEventLoopFits about them. ChooseEventLoop, which changes
 * the environment of the process, is not called here.
 */
#include "EventLoopChoice.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A plugin folder holding the given platform-theme files (none: no
// platformthemes folder at all; "": an empty one).
QString pluginFolder(const QTemporaryDir& root, const QString& name, const QStringList& themes)
{
    const QString folder = root.filePath(name);
    QDir().mkpath(folder);
    if (themes.isEmpty()) return folder;
    QDir().mkpath(folder + QStringLiteral("/platformthemes"));
    for (const QString& t : themes) {
        if (t.isEmpty()) continue;
        // The files stay empty: the decision looks at names and opens no plugin.
        QFile f(folder + QStringLiteral("/platformthemes/") + t);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    return folder;
}

TEST(EventLoopChoice, ThePlainLoopOnlyWhereNoGtkThemeCanComeIn)
{
    struct Case {
        const char* what;
        const char* theme;     // QT_QPA_PLATFORMTHEME
        QStringList first;     // Qt's own plugin folder
        QStringList second;    // a folder of QT_PLUGIN_PATH
        bool plain;
    };
    const Case cases[] = {
        {"no theme plugins anywhere", "", {}, {}, true},
        {"an empty themes folder", "", {QString()}, {}, true},
        {"only the desktop portal's", "", {QStringLiteral("libqxdgdesktopportal.so")}, {}, true},
        {"the portal named", "xdgdesktopportal", {QStringLiteral("libqxdgdesktopportal.so")}, {}, true},
        {"the GTK theme installed", "", {QStringLiteral("libqgtk3.so")}, {}, false},
        {"beside the portal", "", {QStringLiteral("libqxdgdesktopportal.so"), QStringLiteral("libqgtk3.so")}, {}, false},
        {"in a folder of QT_PLUGIN_PATH", "", {}, {QStringLiteral("libqgtk3.so")}, false},
        {"another theme plugin, unknown", "", {QStringLiteral("libqgnomeplatformtheme.so")}, {}, false},
        {"a file of any name", "", {QStringLiteral("theme.so.6")}, {}, false},
        {"GTK named but not installed", "gtk3", {}, {}, false},
        {"GTK named in capitals", "GTK2", {}, {}, false},
        {"another theme named, none installed", "kde", {}, {}, true},
    };
    for (const Case& c : cases) {
        // A fresh root for each case keeps the plugins of one case out of the next.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // The empty string and the folder that does not exist go into every case, so both must be
        // skipped without changing the answer.
        const QStringList folders{pluginFolder(root, QStringLiteral("qt"), c.first),
                                  pluginFolder(root, QStringLiteral("extra"), c.second), QString(),
                                  root.filePath(QStringLiteral("missing"))};
        EXPECT_EQ(zk::PlainEventLoopFits(QString::fromLatin1(c.theme), folders), c.plain) << c.what;
    }
}

TEST(EventLoopChoice, QtsFoldersAreSearched)
{
    qputenv("QT_PLUGIN_PATH", "/nowhere/a:/nowhere/b");
    // Read while the variable is set. QtPluginFolders lists these paths without looking whether
    // they exist, so made-up ones will do.
    const QStringList folders = zk::QtPluginFolders();
    qunsetenv("QT_PLUGIN_PATH");
    EXPECT_TRUE(folders.contains(QStringLiteral("/nowhere/a")));
    EXPECT_TRUE(folders.contains(QStringLiteral("/nowhere/b")));
    EXPECT_TRUE(folders.contains(QLibraryInfo::path(QLibraryInfo::PluginsPath)));
}

}  // namespace
