#pragma once
// What the container needs to know of the disk it writes to: whether the
// medium can be swapped (then a large container is split into volumes, one a
// medium) and how much room it has. Tests put in their own answers.
#include <QString>

namespace zk {

enum class TMediaKind {
    Fixed,      // a disk that stays: the container is one file, however large
    Removable,  // a medium the user swaps: volumes, with a prompt for each
    Network,    // a share: one file, no room check
};

class IBackUpMedia {
public:
    virtual ~IBackUpMedia() = default;
    // `folder` may not exist yet; the answer is that of the nearest existing
    // folder above it.
    virtual TMediaKind Kind(const QString& folder) = 0;
    virtual qint64 BytesAvailable(const QString& folder) = 0;
};

// This machine's disks: QStorageInfo for room and file system; a medium is
// removable when the kernel flags its block device so (/sys/block/<dev>/
// removable) or when it is mounted under /media or /run/media, where desktops
// mount USB sticks and cards. nfs, cifs, smb and sshfs mounts are shares.
class TSystemBackUpMedia : public IBackUpMedia {
public:
    TMediaKind Kind(const QString& folder) override;
    qint64 BytesAvailable(const QString& folder) override;
};

IBackUpMedia& systemBackUpMedia();

}  // namespace zk
