#pragma once
// Helpers every test binary shares: a temporary folder per test and the
// folder where tests leave pictures for a reviewer.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class QWidget;

#include <functional>
#include <string>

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

// A text as UTF-8, for the messages of failed checks.
inline std::string str(const QString& s) { return s.toStdString(); }

// The bytes of a file; empty when it cannot be read.
QByteArray FileBytes(const QString& path);

// Saves a picture of the window `w` as it is on the screen (a display's
// compositor included) under outputFolder(); false when it cannot.
bool ShootWindow(QWidget& w, const QString& fileName);

// Runs the event loop for ms milliseconds.
void Spin(int ms);

// Runs the event loop until `done` is true or ms milliseconds have passed;
// gives `done` at the end.
bool SpinUntil(const std::function<bool()>& done, int ms = 10000);

// Copies to `target` (which must not exist) a file that is made once per
// test run: `make` writes it to the path it is given, under the build's
// test-templates folder, the first time a test of any binary asks for
// `name`. A template older than the running binary is made again, so it is
// never staler than the code that would have made it. Returns false when the
// copy fails; a failure of `make` fails the test.
bool CopyTemplateFile(const QString& name, const std::function<void(const QString& path)>& make,
                      const QString& target);

// The largest resident size of this process (in KiB) since the last
// ResetPeakResident, or since it started; -1 when the system does not tell.
qint64 PeakResidentKiB();
void ResetPeakResident();

}  // namespace zk::test
