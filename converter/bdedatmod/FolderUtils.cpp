/*
 * Wraps the file system steps needed around a working copy of a book: finding a private temporary
 * folder, copying and deleting folders, probing for write access and clearing lock files. Failures
 * come back as an empty path or False; only DeleteFolder without `quiet` and CheckWritableFolder
 * also show a message.
 */
#include "FolderUtils.h"

#include "Prompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

QString GetSpecialFolderPath(TSpecialFolder folder)
{
    const auto location =
        folder == TSpecialFolder::Desktop ? QStandardPaths::DesktopLocation : QStandardPaths::DocumentsLocation;
    return QStandardPaths::writableLocation(location);
}

QString GetTempFolder()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("zumi-%1").arg(geteuid()));
    const QByteArray native = QFile::encodeName(path);
    // A folder left by an earlier run is accepted here and then examined below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // lstat does not follow links, so a symbolic link under this name is refused even when it
    // points to a folder of the user.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) return {};
    return path;
}

bool CopyFolderFiles(const QString& source, const QString& target)
{
    const QDir from(source);
    if (!from.exists() || !QDir().mkpath(target)) return false;
    const QDir to(target);
    bool ok = true;
    for (const QFileInfo& file : from.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString copy = to.filePath(file.fileName());
        // QFile::copy never overwrites, so an existing target has to go first.
        if (QFileInfo::exists(copy) && !QFile::remove(copy)) {
            ok = false;
            continue;
        }
        // The copy stands left of && so that it still runs after an earlier file has failed.
        ok = QFile::copy(file.filePath(), copy) && ok;
    }
    return ok;
}

bool DeleteFolder(const QString& path, bool quiet)
{
    QDir dir(path);
    // A folder that is already missing counts as deleted.
    if (!dir.exists()) return true;
    const bool gone = dir.removeRecursively();
    if (!gone && !quiet) zk::showError(QStringLiteral("フォルダ「%1」を削除できません。").arg(QDir::toNativeSeparators(path)));
    return gone;
}

bool CheckWritableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() && !QDir().mkpath(folder)) {
        zk::showError(QStringLiteral("指定されたフォルダは作成できません。"));
        return false;
    }
    const QString probe = QDir(folder).filePath(QStringLiteral("Writetest.Txt"));
    bool ok = !QFileInfo::exists(probe) || QFile::remove(probe);
    if (ok) {
        QFile file(probe);
        ok = file.open(QIODevice::WriteOnly);
        file.close();
        // The probe is removed even when opening it failed, and a probe that cannot be removed
        // fails the check as well.
        ok = QFile::remove(probe) && ok;
    }
    if (!ok) zk::showError(QStringLiteral("指定されたフォルダは使用できません。\rファイル操作権限など確認してください。"));
    return ok;
}

bool IsParadoxLockFile(const QString& fileName)
{
    for (const char* lock : {"Pdoxusrs.net", "PDOXUSRS.LCK", "PARADOX.LCK"})
        if (fileName.compare(QLatin1String(lock), Qt::CaseInsensitive) == 0) return true;
    return false;
}

void RemoveParadoxLockFiles(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (IsParadoxLockFile(name)) QFile::remove(dir.filePath(name));
}

void SleepMs(int milliseconds)
{
    QThread::msleep(ulong(milliseconds));
}

// Compares the paths as text: "/a/Book/" equals "/A/book", but links are not resolved.
bool SameFolder(const QString& a, const QString& b)
{
    auto clean = [](const QString& p) {
        QString c = QDir::cleanPath(QDir::fromNativeSeparators(p));
        while (c.size() > 1 && c.endsWith(QLatin1Char('/'))) c.chop(1);
        return c;
    };
    return clean(a).compare(clean(b), Qt::CaseInsensitive) == 0;
}
