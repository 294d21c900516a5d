#include "EventLoopChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <cstdlib>

namespace zk {

namespace {

// A platform-theme plugin that needs nothing of the glib loop: the desktop
// portal's asks the portal for its dialogs over D-Bus.
bool needsNoGlib(const QString& fileName)
{
    return fileName.startsWith(QLatin1String("libqxdgdesktopportal"), Qt::CaseInsensitive);
}

}  // namespace

bool PlainEventLoopFits(const QString& platformTheme, const QStringList& pluginFolders)
{
    if (platformTheme.contains(QLatin1String("gtk"), Qt::CaseInsensitive)) return false;
    for (const QString& folder : pluginFolders) {
        if (folder.isEmpty()) continue;
        const QDir themes(QDir(folder).filePath(QStringLiteral("platformthemes")));
        if (!themes.exists()) continue;
        // Any file: Qt tries every one as a plugin, whatever its name ends in.
        for (const QString& name : themes.entryList(QDir::Files | QDir::System | QDir::Hidden))
            if (!needsNoGlib(name)) return false;
    }
    return true;
}

QStringList QtPluginFolders()
{
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    // Qt also searches beside the program; QCoreApplication, which knows that
    // folder, does not exist yet.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists()) folders << self.canonicalPath();
    return folders;
}

bool ChooseEventLoop()
{
    // Set by the user, even empty: theirs.
    if (std::getenv("QT_NO_GLIB") != nullptr) return false;
    if (!PlainEventLoopFits(qEnvironmentVariable("QT_QPA_PLATFORMTHEME"), QtPluginFolders())) return false;
    ::setenv("QT_NO_GLIB", "1", 0);
    return true;
}

}  // namespace zk
