/*
 * Tells for a target folder what sort of medium it lies on and how much room is left, using
 * QStorageInfo and Linux's sysfs. Both questions first climb to an existing ancestor, because a
 * folder yet to be created has no storage to ask about. Nothing is cached, so a medium swapped
 * between calls is seen by the next one.
 */
#include "BackUpMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace zk {
namespace {

QString nearestExisting(const QString& folder)
{
    QString path = QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath();
    while (!QFileInfo::exists(path)) {
        const QString up = QFileInfo(path).path();
        // The root is its own parent; without this stop the climb could loop forever.
        if (up == path) break;
        path = up;
    }
    return path;
}

bool sysFlagSet(const QString& file)
{
    QFile f(file);
    // A flag that cannot be read counts as not set. The trim drops the newline sysfs puts after
    // the digit.
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
}

bool blockDeviceRemovable(const QByteArray& device)
{
    if (!device.startsWith("/dev/")) return false;
    // /dev/disk/by-uuid/... and /dev/mapper/... are links to the real node.
    const QString node = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath();
    if (node.isEmpty()) return false;
    // Resolving the link nests a partition under its disk, as in .../block/sdb/sdb1, so the parent
    // folder is sdb's.
    const QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(node).fileName()).canonicalFilePath();
    if (sys.isEmpty()) return false;
    // A partition's flag lives on the disk it belongs to.
    if (QFileInfo::exists(sys + QStringLiteral("/partition")))
        return sysFlagSet(QFileInfo(sys).path() + QStringLiteral("/removable"));
    return sysFlagSet(sys + QStringLiteral("/removable"));
}

}  // namespace

TMediaKind TSystemBackUpMedia::Kind(const QString& folder)
{
    const QStorageInfo storage(nearestExisting(folder));
    if (!storage.isValid()) return TMediaKind::Fixed;
    const QByteArray type = storage.fileSystemType();
    // Tested before the mount point, so a share mounted under /media/ is Network, not Removable.
    if (type.startsWith("nfs") || type == "cifs" || type.startsWith("smb") || type == "fuse.sshfs" || type == "9p")
        return TMediaKind::Network;
    const QString root = storage.rootPath();
    if (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/")))
        return TMediaKind::Removable;
    return blockDeviceRemovable(storage.device()) ? TMediaKind::Removable : TMediaKind::Fixed;
}

qint64 TSystemBackUpMedia::BytesAvailable(const QString& folder)
{
    const QStorageInfo storage(nearestExisting(folder));
    // Unknown storage reports 0, the same as a full disk.
    return storage.isValid() ? storage.bytesAvailable() : 0;
}

IBackUpMedia& systemBackUpMedia()
{
    static TSystemBackUpMedia media;
    return media;
}

}  // namespace zk
