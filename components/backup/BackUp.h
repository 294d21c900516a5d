#pragma once
// The backup container: a list of files, named options and a few identifying
// lines packed into one file, optionally compressed, or split into volumes of
// the same file name on successive removable media. Book backups are written
// with it and read back; older versions' containers read the same way.
//
// Layout (integers little endian; texts are CP932 lines each ended by CR LF,
// whatever the machine's locale; a reader also accepts a byte order mark):
//
//   volume   "RinBackUpData" (13 bytes) | int64 H | header text (H bytes) |
//            the next slice of the packed image (to the end of the file)
//   header   DATAKIND=, DATANAME=, ID=, DISKNO= (from 1), CONTINUE=TRUE|FALSE,
//            COMPRESS=0|1|2, then the option lines unchanged
//   image    int64 L | file list (L bytes: one "name=size" line a file) |
//            the files' bytes in list order; empty and missing files get
//            neither a line nor bytes
//   packing  COMPRESS 0: the image; 1: a run of k equal bytes b (2..256) as
//            b, b, k-1, longer runs cut into 256s and a rest; 2: one zlib
//            stream (RFC 1950, window 15, memory level 8)
//
// The packed image is streamed, never held whole: a container is written to
// a temporary file beside its target and takes the target's name only when
// complete, so a failed backup leaves the previous container in place.
// A container read is checked to its last byte before the first restored
// file is written.
//
// Every question goes through zk::prompt() on the main thread, also when the
// container runs on a worker thread (see MainThreadPrompt.h).
#include "BackUpError.h"
#include "BackUpMedia.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QFile;

namespace zk::backup {
class ByteSink;
class ByteSource;
}  // namespace zk::backup

enum TCompressMode { cmNone = 0, cmSimple = 1, cmZlib = 2 };

// Called once the container has been read and checked, before any file is
// written: the container's BackUpId and DataName (which the handler may
// change); CanContinue false ends the restore.
using TRestoreEvent = std::function<void(const QString& BackUpId, QString& DataName, bool& CanContinue)>;

class TBackUp {
public:
    TBackUp();
    virtual ~TBackUp();
    TBackUp(const TBackUp&) = delete;
    TBackUp& operator=(const TBackUp&) = delete;

    // True: writing sets BackUpId to the local time as "yyyymmddhhmmsszzz".
    bool AutoBackUpId() const { return FAutoBackUpId; }
    void SetAutoBackUpId(bool v) { FAutoBackUpId = v; }
    const QString& BackUpId() const { return FBackUpId; }
    void SetBackUpId(const QString& v) { FBackUpId = v; }
    // The kind of container; a reader accepts only its own kind, exactly.
    const QString& DataKind() const { return FDataKind; }
    void SetDataKind(const QString& v) { FDataKind = v; }
    const QString& DataName() const { return FDataName; }
    void SetDataName(const QString& v) { FDataName = v; }
    // The container file; every volume bears this name. A name beginning
    // with two backslashes, or one on a network share, is always one file.
    const QString& BackUpFileName() const { return FBackUpFileName; }
    void SetBackUpFileName(const QString& v) { FBackUpFileName = v; }
    int FileCount() const { return int(FFileList.size()); }
    // While a restore asks where to write (OnBeforeWriteRestore): the
    // number of files the checked container holds.
    int CheckedFileCount() const { return int(FEntries.size()); }
    // File entries carry the absolute path instead of the bare name. Such a
    // container cannot be restored: names with folders are refused.
    bool IncludePath() const { return FIncludePath; }
    void SetIncludePath(bool v) { FIncludePath = v; }
    const QString& RestoreDir() const { return FRestoreDir; }
    void SetRestoreDir(const QString& v) { FRestoreDir = v; }
    const TRestoreEvent& OnBeforeWriteRestore() const { return FOnBeforeWriteRestore; }
    void SetOnBeforeWriteRestore(TRestoreEvent v) { FOnBeforeWriteRestore = std::move(v); }
    // Ask before replacing an existing container or restored file.
    bool CheckOverWrite() const { return FCheckOverWrite; }
    void SetCheckOverWrite(bool v) { FCheckOverWrite = v; }
    // No insert-medium prompts.
    bool NoMessage() const { return FNoMessage; }
    void SetNoMessage(bool v) { FNoMessage = v; }
    TCompressMode CompressMode() const { return FCompressMode; }
    // cmZlib caps a level above 3 at 3; cmNone and cmSimple reset it to 0.
    void SetCompressMode(TCompressMode v);
    int CompressLevel() const { return FCompressLevel; }
    // With cmZlib the level is stored, capped at 3 (0 stored, 1 fastest,
    // 2 zlib's default, 3 best; never negative). With cmNone or cmSimple a
    // level other than 0 raises EBackUpError "FCompressLevel not 0".
    void SetCompressLevel(int v);
    // The paths to store; after a restore, the names restored, each once, in
    // the order written.
    QStringList& FileList() { return FFileList; }
    const QStringList& FileList() const { return FFileList; }
    // "name=value" options stored in the header; after a restore, every
    // header line of the last volume read (options included).
    QStringList& OptionList() { return FOptionList; }
    const QStringList& OptionList() const { return FOptionList; }
    // Keep a replaced container as "<name>.~<ext>" instead of dropping it
    // (not for one-file writes to a share).
    bool RenameOldFile() const { return FRenameOldFile; }
    void SetRenameOldFile(bool v) { FRenameOldFile = v; }

    // Where removable media and free room are found; not owned; nullptr
    // means this machine's disks.
    void SetMedia(zk::IBackUpMedia* media) { FMedia = media; }
    // Pause between the three attempts to open a listed file (1000 ms).
    void SetLoadRetryPause(int ms) { FLoadRetryPause = ms; }

    // Writes the container. False when the user cancelled or refused a
    // question; true when written. Raises zk::Exception (EBackUpError,
    // ECodecError) when it cannot be written: a listed file that cannot be
    // read, a text CP932 cannot hold, a reserved option name, a full disk.
    // Nothing is replaced then.
    virtual bool SaveExecue();
    // Reads the container and writes its files into RestoreDir. False when
    // cancelled or refused; true when done. A container that is not sound
    // raises EBackUpError (EConvertError for a COMPRESS that is no number)
    // before any file is written; so does one with a name the file system
    // would not store as it is (a folder, a control or format character, a
    // lone surrogate, too many bytes). A name listed twice is written once,
    // with the bytes of its last line, as the later file replaces the
    // earlier one.
    virtual bool RestoreExecue();

protected:
    // Opens every existing, non-empty file of FileList and makes the file
    // list lines; a file that cannot be opened is tried three times.
    virtual void LoadBackUpFiles();
    // Writes the checked image's files into RestoreDir, asking as needed.
    virtual bool WriteRestoreFiles();

private:
    struct TSource;
    // One line of the file list: where its name lies in FNames, its size,
    // and whether it is written (false when a later line names the same
    // file, whose bytes then replace it).
    struct TEntry {
        quint32 start = 0;
        quint32 length : 31 = 0;
        quint32 write : 1 = 1;
        qint64 size = 0;
    };

    zk::IBackUpMedia& media() const;
    QStringList headerLines(int diskNo, bool more) const;
    QByteArray headerText(int diskNo, bool more) const;
    void checkOptions() const;
    void packImage(zk::backup::ByteSink& out);
    void writeVolumeStart(zk::backup::ByteSink& out, int diskNo, bool more) const;
    bool confirmReplace(const QString& target) const;
    void keepOldFile(const QString& target) const;
    bool writeSingleVolume(const QString& target, bool renameOld);
    bool writeVolumes(const QString& target);
    bool isVolumeOfThisBackUp(const QString& file) const;
    // Restore side.
    struct TImageReader;
    bool readVolumes();
    std::unique_ptr<TImageReader> openImage();
    void checkImage();
    void checkFileList(QByteArray list);
    QStringView entryName(const TEntry& e) const { return QStringView(FNames).sliced(e.start, e.length); }

    bool FAutoBackUpId = true;
    QString FBackUpId = QStringLiteral("BackUp");
    QString FDataName = QStringLiteral("DataBase");
    QString FBackUpFileName = QStringLiteral("BackUp.Dat");
    QStringList FDiskInfoList;  // header lines of the last volume read
    QString FRestoreDir;
    TCompressMode FCompressMode = cmNone;
    TRestoreEvent FOnBeforeWriteRestore;
    bool FCheckOverWrite = true;
    bool FNoMessage = false;
    int FCompressLevel = 0;
    QString FDataKind = QStringLiteral("BackUpData");
    bool FRenameOldFile = false;
    QStringList FFileList;
    QStringList FFileInfoList;  // file list lines of the image being written
    QStringList FOptionList;
    bool FIncludePath = false;

    zk::IBackUpMedia* FMedia = nullptr;
    int FLoadRetryPause = 1000;
    // Writing: the opened files and the encoded file list text.
    std::vector<std::unique_ptr<TSource>> FSources;
    QByteArray FFileListText;
    // Reading: where the packed image lies (the single volume itself, or a
    // spool of all volumes), how it is packed, and its checked entries.
    std::unique_ptr<QFile> FLoadFile;
    qint64 FLoadOffset = 0;
    int FLoadCompress = 0;
    QString FLoadId;  // ID of the first volume
    qint64 FLoadListSize = 0;
    qint64 FListTotal = 0;  // the sum of the listed sizes
    // The checked file list: the decoded text its names lie in, one 16-byte
    // entry a line.
    QString FNames;
    std::vector<TEntry> FEntries;
};
