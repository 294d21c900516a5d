#include "TestSupport.h"

#include <QDir>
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

}  // namespace zk::test
