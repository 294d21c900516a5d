#pragma once
// Helpers every test binary shares: a temporary folder per test and the
// folder where tests leave pictures for a reviewer.
#include <QByteArray>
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

// Points HOME and the XDG folders under home (the settings under
// configHome), the engine and picture folders into the build and the
// locale at C.UTF-8, so a test never touches the developer's own files.
void FixEnvironment(const QByteArray& home, const QByteArray& configHome);

// Runs the event loop for ms milliseconds.
void Spin(int ms);

}  // namespace zk::test
