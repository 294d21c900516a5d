// The event loop a started program runs on, as its widget probe reports it:
// glib's where a GTK platform theme is installed, Qt's own where none is.
#include "EventLoopChoice.h"
#include "ProgramHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Starts the converter with a plugin folder of its own (a GTK theme file in
// it or not) and returns the dispatcher class its probe names.
QString dispatcherOfAStart(bool gtkThemeInstalled)
{
    zk::test::TempFolder home;
    QDir().mkpath(home.file(QStringLiteral("plugins/platformthemes")));
    if (gtkThemeInstalled) {
        QFile f(home.file(QStringLiteral("plugins/platformthemes/libqgtk3.so")));
        if (!f.open(QIODevice::WriteOnly)) return QStringLiteral("no plugin file");
    }
    QProcessEnvironment env = zk::test::ProgramEnvironment(home);
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), home.file(QStringLiteral("plugins")));
    env.remove(QStringLiteral("QT_NO_GLIB"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    const QString probe = home.file(QStringLiteral("probe.sock"));
    env.insert(QStringLiteral("ZK_WIDGET_PROBE"), probe);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProgram(QStringLiteral(ZK_CONVERTER_EXE));
    program.start();
    if (!program.waitForStarted()) return QStringLiteral("not started");
    QString answer = QStringLiteral("no answer");
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && program.state() == QProcess::Running) {
        QLocalSocket s;
        s.connectToServer(probe);
        if (s.waitForConnected(200)) {
            s.write("widgets\n");
            while (!s.canReadLine() && s.waitForReadyRead(2000)) {}
            const QJsonObject o = QJsonDocument::fromJson(s.readLine()).object();
            answer = o.value(QStringLiteral("dispatcher")).toString();
            break;
        }
        QThread::msleep(50);
    }
    program.kill();
    program.waitForFinished();
    return answer;
}

TEST(converter_event_loop, GlibWhereAGtkThemeIsInstalledQtsOwnWhereNone)
{
    const QString glib = dispatcherOfAStart(true);
    EXPECT_TRUE(glib.contains(QLatin1String("Glib"))) << glib.toStdString();
    // Without one in its own folder the program still sees Qt's folder.
    if (!zk::PlainEventLoopFits(QString(), {QLibraryInfo::path(QLibraryInfo::PluginsPath)}))
        GTEST_SKIP() << "a platform theme is installed in Qt's plugin folder";
    const QString plain = dispatcherOfAStart(false);
    EXPECT_FALSE(plain.isEmpty() || plain.contains(QLatin1String("Glib")) || plain.startsWith(QLatin1String("no ")))
        << plain.toStdString();
}

}  // namespace
