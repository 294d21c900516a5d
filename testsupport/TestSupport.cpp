/*
 * Helpers shared by test binaries: environment setup, file and window capture, timed event-loop
 * runs, cached template files and memory readings. FixEnvironment sets ZK_TEST_OUTPUT, which
 * outputFolder reads again at each call, so pictures saved by ShootWindow land in the build only
 * after it has run. CopyTemplateFile relies on freshTemplate, which uses a lock file and a rename
 * to let several test processes share one template. The peak memory functions work through Linux's
 * /proc.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <cstdio>
#include <exception>
#include <gtest/gtest.h>

namespace zk::test {

TempFolder::TempFolder()
    : m_dir(QDir::tempPath() + QStringLiteral("/zktest-XXXXXX"))
{
    // ADD_FAILURE marks the test failed but does not stop it, so the rest of the test still runs.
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
    // The XDG rules want the runtime folder open to its owner alone, and Qt checks this.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    // A missing file and an empty one look the same to the caller.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ShootWindow(QWidget& w, const QString& fileName)
{
    const QPixmap pm = w.screen()->grabWindow(w.winId());
    return pm.save(outputFolder() + u'/' + fileName);
}

void Spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool SpinUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // At the deadline `done` is asked a second time, so a change since the loop's check still
        // counts. It can therefore run twice in a row and must bear repeated calls; with ms = 0 no
        // events are processed at all.
        if (t.elapsed() >= ms) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

namespace {

// The template's path, made when it is missing or older than this binary.
QString freshTemplate(const QString& name, const std::function<void(const QString& path)>& make)
{
    const QString folder = QStringLiteral(ZK_BUILD_DIR "/test-templates");
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    const QDateTime binary = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    // Looks at the disk anew on each call, because another process may have put the template in
    // place in between. Equal times count as fresh.
    const auto fresh = [&] {
        const QFileInfo t(path);
        return t.exists() && t.lastModified() >= binary;
    };
    if (fresh()) return path;
    // One process makes it while the others wait; a lock left by a killed
    // process is taken over (its owner is gone), never by age.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        ADD_FAILURE() << "cannot lock the template " << path.toStdString();
        return {};
    }
    // Whoever waited for the lock usually finds the template made by its previous holder and must
    // not make it again.
    if (fresh()) return path;
    const QString making = path + QStringLiteral(".making");
    // A maker killed half way leaves its partial file behind; `make` has to start without it.
    QFile::remove(making);
    try {
        make(making);
    } catch (const std::exception& e) {
        QFile::remove(making);
        ADD_FAILURE() << "cannot make the template " << name.toStdString() << ": " << e.what();
        return {};
    }
    // A rename: a process copying the old one meanwhile still reads it whole.
    if (::rename(QFile::encodeName(making).constData(), QFile::encodeName(path).constData()) != 0) {
        ADD_FAILURE() << "cannot put the template in place: " << path.toStdString();
        return {};
    }
    return path;
}

}  // namespace

bool CopyTemplateFile(const QString& name, const std::function<void(const QString& path)>& make,
                      const QString& target)
{
    // Twice: a test run starting meanwhile removes the templates.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString path = freshTemplate(name, make);
        if (path.isEmpty()) return false;
        if (QFile::copy(path, target)) return true;
        // QFile::copy never overwrites, so with a target present a second attempt would fail as
        // well. The retry is for a template that vanished between the check and the copy.
        if (QFileInfo::exists(target)) return false;
    }
    return false;
}

qint64 PeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // For "VmHWM:    5120 kB", mid(6) drops the label, trimmed leaves "5120 kB" and the first
    // piece gives 5120.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void ResetPeakResident()
{
    // Linux resets the peak when asked through this file.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // When the file cannot be opened nothing is reported, and the peak goes on counting from
    // before.
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace zk::test
