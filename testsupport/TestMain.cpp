// One main for every test binary. It fixes the environment first, so a test
// never touches the developer's own settings, documents or engine folder and
// needs no display: everything lives under <build>/test-home, except the
// settings folder, which is a fresh one of this process (the settings store
// is made once per process, and test programs run side by side must not
// share one settings file). Then it starts a
// QApplication on the offscreen platform, so tests of data code and of
// widgets alike get an event loop.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

void fixEnvironment(const QTemporaryDir& config)
{
    const QByteArray build = ZK_BUILD_DIR;
    const QByteArray home = build + "/test-home";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    qputenv("XDG_RUNTIME_DIR", home + "/runtime");
    qputenv("ZUMIKA_ENGINE_DIR", build + "/test-engine");
    qputenv("ZK_TEST_OUTPUT", build + "/test-output");
    qputenv("LC_ALL", "C.UTF-8");
    QDir().mkpath(QString::fromLocal8Bit(home + "/runtime"));
    QFile::setPermissions(QString::fromLocal8Bit(home + "/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir config(QDir::tempPath() + QStringLiteral("/zk-test-config-XXXXXX"));
    fixEnvironment(config);
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
