#pragma once
// Helpers every test binary shares: a temporary folder per test and the
// folder where tests leave pictures for a reviewer.
#include <QString>
#include <QTemporaryDir>

namespace zk::test {

// A fresh folder removed at the end of the test.
class TempFolder {
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// <build>/test-output, created on demand.
QString outputFolder();

}  // namespace zk::test
