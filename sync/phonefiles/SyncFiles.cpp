#include "SyncFiles.h"

#include "AppRegistry.h"
#include "Exceptions.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCannotBackUp = QStringLiteral("バックアップできません。");
const QString kPartSuffix = QStringLiteral(".part");

// The user's data folder (no roaming profile here: local and roaming alike).
QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString settingFolder(const QString& key, const QString& defaultFolder)
{
    const QString stored = AppSettings().GetData(SyncKeys::Section, key, defaultFolder);
    return QDir::cleanPath(stored.trimmed().isEmpty() ? defaultFolder : stored);
}

// Copies the whole device from its start into `out`; false on a short read
// or write.
bool copyAll(QIODevice& in, QIODevice& out)
{
    if (!in.isSequential() && !in.seek(0)) return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0) return false;
        if (n == 0) return true;
        if (out.write(block.constData(), n) != n) return false;
    }
}

}  // namespace

TOdsVersion SyncVersionToOdsVersion(int syncVersion)
{
    switch (syncVersion) {
    case 1: return ovInterbase2017;
    case 2: return ovInterbase2020;
    default: throw zk::Exception(QStringLiteral("SmSyncVersionが不正です。:") + QString::number(syncVersion));
    }
}

TOdsVersion BackupVersionToOdsVersion(TBackUpVersion version)
{
    switch (version) {
    case buVersion1: return ovInterbase2017;
    case buVersion2: return ovInterbase2020;
    }
    throw zk::Exception(QStringLiteral("BackUpVersionが不正です。:") + QString::number(int(version)));
}

bool MakeOwnFolder(const QString& folder)
{
    if (folder.isEmpty()) return false;
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir()) return true;
    // Parent by parent, so that every folder made here is made 0700 (the
    // umask only takes rights away).
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        if (QFileInfo(current).isDir()) continue;
        if (::mkdir(QFile::encodeName(current).constData(), S_IRWXU) != 0 && !QFileInfo(current).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}

QString GetWorkFolder()
{
    const QString folder =
        settingFolder(SyncKeys::WorkDir, dataFolder() + QStringLiteral("/ZumiSmPhone/Temp"));
    if (!MakeOwnFolder(folder)) throw zk::Exception(QStringLiteral("指定された作業フォルダは使用できません。"));
    return folder;
}

namespace {
QString autoBackupFolderPath()
{
    return settingFolder(SyncKeys::BackUpPlace, dataFolder() + QStringLiteral("/ZumiSmPhone/AutoBackUp"));
}
}  // namespace

QString GetAutoBackupFolder()
{
    const QString folder = autoBackupFolderPath();
    MakeOwnFolder(folder);
    return folder;
}

int GetAutoBackupCount()
{
    return std::max(0, AppSettings().GetData(SyncKeys::Section, SyncKeys::AutoBackUpCount,
                                             qint32(DefaultAutoBackUpCount)));
}

qint64 GetMaxInflateSize()
{
    const qint32 mb = AppSettings().GetData(SyncKeys::Section, SyncKeys::MaxInflateMB, qint32(DefaultMaxInflateMB));
    return qint64(std::max(1, mb)) * 1024 * 1024;
}

QString FmxTempFolder()
{
    const QString folder = dataFolder() + QStringLiteral("/ZumiFmxTemp");
    MakeOwnFolder(folder);
    return folder;
}

QString CompressFileName()
{
    return FmxTempFolder() + QStringLiteral("/CompessFile.dat");
}

QString DefaultBackupFileName()
{
    return FmxTempFolder() + QStringLiteral("/TmpBackupFile.ibzbk");
}

QString GetBackupFolder(TBackUpType backUpType)
{
    QString base;
    QString sub;
    switch (backUpType) {
    case btManual: base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); break;
    case btSend:
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        sub = QStringLiteral("ZumiSendTemp");
        break;
    case btAutoStart:
    case btAutoEnd:
        base = dataFolder();
        sub = QStringLiteral("ZumiAutoBackup");
        break;
    case btInbox: base = dataFolder(); break;
    }
    if (base.isEmpty()) throw zk::Exception(QStringLiteral("共有ドキュメントフォルダはサポートされていません。"));
    const QString folder = sub.isEmpty() ? QDir::cleanPath(base) : QDir::cleanPath(base + u'/' + sub);
    if (!MakeOwnFolder(folder)) throw zk::Exception(kCannotBackUp);
    return folder;
}

QString MakeTempDBName()
{
    return GetWorkFolder() + u'/' + QUuid::createUuid().toString(QUuid::Id128).toUpper() +
           QStringLiteral("Zumika.ib");
}

void DeleteFileRetry(const QString& fileName, const std::function<bool(const QString&)>& removeFile)
{
    if (fileName.isEmpty()) return;
    try {
        if (!QFileInfo::exists(fileName)) return;
        removeFile(fileName);
        if (!QFileInfo::exists(fileName)) return;
        QThread::msleep(500);
        removeFile(fileName);
    } catch (...) {
        // Deleting is tidying up; a file that stays is left for the next time.
    }
}

void DeleteFileRetry(const QString& fileName)
{
    DeleteFileRetry(fileName, [](const QString& f) { return QFile::remove(f); });
}

void AutoBackupStream(QIODevice& stream, const QString& name, bool isPhoneBackup)
{
    AutoBackupStream(stream, name, isPhoneBackup,
                     [](const QString& from, const QString& to) { return QFile::rename(from, to); });
}

void AutoBackupStream(QIODevice& stream, const QString& name, bool isPhoneBackup,
                      const std::function<bool(const QString& from, const QString& to)>& renameFile)
{
    const QString ext = isPhoneBackup ? QStringLiteral(".ibzbk") : QStringLiteral(".fdb");
    const int count = GetAutoBackupCount();
    if (count == 0) return;
    QString safe = MakeSafeFileName(name);
    // Room for "_<count>", the extension and a temporary suffix in a
    // 255-byte file name.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..") ||
        QFile::encodeName(safe).size() > 200)
        safe = QStringLiteral("ずみか君AutoBackUp") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString folder = GetAutoBackupFolder();
    if (!QFileInfo(folder).isDir()) throw zk::Exception(kCannotBackUp);
    const QDir dir(folder);
    auto generation = [&](int k) { return dir.filePath(safe + u'_' + QString::number(k) + ext); };

    // The new generation first, whole, under a name of its own: the ring is
    // moved only once there is something to put at its head.
    const QString fresh = dir.filePath(safe + QStringLiteral("_new") + ext + kPartSuffix);
    {
        QFile out(fresh);
        const bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && copyAll(stream, out) &&
                             out.flush() && ::fsync(out.handle()) == 0;
        out.close();
        if (!written || out.error() != QFileDevice::NoError) {
            QFile::remove(fresh);
            throw zk::Exception(kCannotBackUp);
        }
    }
    // The oldest generation is only set aside while the others move up, and
    // goes last: a step that fails puts every moved file back, so a failed
    // backup leaves every generation where it was.
    const QString aside = dir.filePath(safe + QStringLiteral("_old") + ext + kPartSuffix);
    QFile::remove(aside);  // what a run that ended midway set aside: the generation it dropped
    QList<std::pair<QString, QString>> moved;
    auto move = [&](const QString& from, const QString& to) {
        if (renameFile(from, to)) {
            moved.append({from, to});
            return;
        }
        for (auto it = moved.crbegin(); it != moved.crend(); ++it) renameFile(it->second, it->first);
        QFile::remove(fresh);
        throw zk::Exception(kCannotBackUp);
    };
    if (QFileInfo::exists(generation(count))) move(generation(count), aside);
    for (int k = count - 1; k >= 1; --k)
        if (QFileInfo::exists(generation(k))) move(generation(k), generation(k + 1));
    move(fresh, generation(1));
    QFile::remove(aside);
}

QStringList LeftoverFiles(bool withDatabases)
{
    QStringList found;
    auto collect = [&found](const QString& folder, const QRegularExpression& names) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            if (names.match(name).hasMatch()) found << dir.filePath(name);
    };
    if (withDatabases) {
        try {
            // Temporary databases ("...Zumika.ib") and phone books (".ib")
            // under a new GUID, and a save of one cut short.
            static const QRegularExpression work(
                QStringLiteral("^[0-9A-Fa-f]{32}(Zumika)?\\.ib(\\.[A-Za-z0-9]{6})?$"));
            collect(GetWorkFolder(), work);
        } catch (const zk::Exception&) {
            // The first exchange reports an unusable work folder.
        }
    }
    // The new or set-aside generation of an automatic backup.
    static const QRegularExpression backups(QStringLiteral("^.+_(new|old)\\.(ibzbk|fdb)\\.part$"));
    collect(autoBackupFolderPath(), backups);
    if (QFileInfo::exists(CompressFileName())) found << CompressFileName();
    return found;
}

QStringList LeftoverFolders()
{
    QStringList found;
    try {
        const QDir work(GetWorkFolder());
        static const QRegularExpression names(QStringLiteral("^") + MergeBackupFolderPrefix +
                                              QStringLiteral("[A-Za-z0-9]{6}$"));
        for (const QString& name : work.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            if (names.match(name).hasMatch()) found << work.filePath(name);
    } catch (const zk::Exception&) {
        // The first exchange reports an unusable work folder.
    }
    return found;
}
