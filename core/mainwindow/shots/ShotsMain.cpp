/*
 * Runs a gtest program inside a prepared application. Home folder and locale are settled before
 * QApplication is built, and formats, resources, font and look before the first test.
 */
#include "ShotsMain.h"

#include "AppRegistry.h"
#include "ComMod.h"
#include "CommonState.h"
#include "Resources.h"
#include "StartFormats.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

int RunDisplayShots(int argc, char** argv, const char* homeName)
{
    const QByteArray home = QByteArray(ZK_BUILD_DIR) + '/' + homeName;
    QDir(QFile::decodeName(home)).removeRecursively();
    zk::test::FixEnvironment(home, home + "/config");
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    // A platform plugin other than xcb ends the program with 1 before a test has run.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "These pictures need a real display (run under xvfb-run).\n");
        return 1;
    }
    FixFormatSettings();
    QApplication::setApplicationName(QStringLiteral("ずみか君v5"));
    zk::resources::init();
    LoadAppliFont(AppSettings());
    QApplication::setFont(AppliFont());
    // Declared after app, so it is destroyed first, once the tests have returned.
    TComMod comMod(AppSettings());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
