#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace zk::test {

TempFolder::TempFolder()
    : m_dir(QDir::tempPath() + QStringLiteral("/zktest-XXXXXX"))
{
    if (!m_dir.isValid()) ADD_FAILURE() << "cannot make a temporary folder";
}

QString outputFolder()
{
    QString dir = qEnvironmentVariable("ZK_TEST_OUTPUT");
    if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/zk-test-output");
    QDir().mkpath(dir);
    return dir;
}

void FixEnvironment(const QByteArray& home, const QByteArray& configHome)
{
    const QByteArray build = ZK_BUILD_DIR;
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", configHome);
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    qputenv("XDG_RUNTIME_DIR", home + "/runtime");
    qputenv("ZUMIKA_ENGINE_DIR", build + "/test-engine");
    qputenv("ZK_TEST_OUTPUT", build + "/test-output");
    qputenv("LC_ALL", "C.UTF-8");
    const QString runtime = QFile::decodeName(home + "/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void Spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace zk::test
