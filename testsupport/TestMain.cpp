// One main for every test binary. It fixes the environment first, so a test
// never touches the developer's own settings, documents or engine folder and
// needs no display: everything lives under <build>/test-home, except the
// settings folder, which is a fresh one of this process (the settings store
// is made once per process, and test programs run side by side must not
// share one settings file). Then it starts a
// QApplication on the offscreen platform, so tests of data code and of
// widgets alike get an event loop. Run with a crash writer's name, the
// binary runs that writer instead of its tests (see CrashHarness.h).
#include "CrashHarness.h"
#include "TestSupport.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A writer of a kill test ends by SIGKILL and cannot remove its folder:
    // it makes it inside the settings folder of the test that started it,
    // which that test's run removes.
    const QString parent = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = zk::test::IsCrashWriterCall(argc, argv) && QFileInfo(parent).isDir() &&
            QFileInfo(parent).isWritable()
        ? parent
        : QDir::tempPath();
    const QTemporaryDir config(base + QStringLiteral("/zk-test-config-XXXXXX"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    zk::test::FixEnvironment(QByteArray(ZK_BUILD_DIR) + "/test-home", QFile::encodeName(config.path()));
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (const int writer = zk::test::RunCrashWriterIfAsked(argc, argv); writer >= 0) return writer;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
