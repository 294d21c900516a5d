#pragma once
// The folders, settings and file names of the sync program, deleting a file
// with one retry, the automatic backups of books in rotated generations, and
// the mapping of the phone's version numbers onto book formats.
//
// Settings live in section "DataSync" of the per-user settings store; a
// missing value is written with its default on first read, and an empty
// stored folder counts as the default. There is no roaming profile here:
// what the phone edition's PC side kept in the local and in the roaming
// application-data folders both goes under the user's data folder. Every
// folder made here is its owner's only (0700); a folder that exists already
// keeps its permissions.
#include "DefineUnit.h"

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

// Kind of a phone backup file.
enum TBackUpType : std::uint8_t {
    btManual = 0,     // saved by the user
    btSend = 1,       // made to be sent to the phone
    btAutoStart = 2,  // kept before a phone book is replaced
    btAutoEnd = 3,    // kept after it was replaced
    btInbox = 4,      // received
};

// Version of a phone backup stream (its magic text).
enum TBackUpVersion : std::uint8_t {
    buVersion1 = 0,  // "ZumiFmxData001"
    buVersion2 = 1,  // "ZumiFmxData002"
};

namespace SyncKeys {
inline const QString Section = QStringLiteral("DataSync");
inline const QString WorkDir = QStringLiteral("WorkDir");
inline const QString BackUpPlace = QStringLiteral("BackUpPlace_Sm");
inline const QString AutoBackUpCount = QStringLiteral("AutoBackUpCount_Sm");
// The largest database a phone backup stream may inflate to, in MiB.
inline const QString MaxInflateMB = QStringLiteral("MaxInflateMB");
}  // namespace SyncKeys

inline constexpr int DefaultAutoBackUpCount = 10;
// Far above what a phone book reaches (a million journal lines, a hundred
// years of daily use, take some 200 MB), far below what a crafted stream
// could claim.
inline constexpr int DefaultMaxInflateMB = 1024;

// The phone's sync version 1 or 2 as a book format; anything else raises
// "SmSyncVersionが不正です。:" and the number.
TOdsVersion SyncVersionToOdsVersion(int syncVersion);
// The same for a backup stream's version ("BackUpVersionが不正です。:").
TOdsVersion BackupVersionToOdsVersion(TBackUpVersion version);

// "WorkDir": temporary databases; default "ZumiSmPhone/Temp" under the
// user's data folder. Created when missing; raises "指定された作業フォルダは
// 使用できません。" when it cannot be.
QString GetWorkFolder();
// "BackUpPlace_Sm": automatic backups; default "ZumiSmPhone/AutoBackUp"
// under the user's data folder. Created when missing (the caller checks
// that it exists).
QString GetAutoBackupFolder();
// "AutoBackUpCount_Sm": generations kept per book, 0 (also for a negative
// value) for none.
int GetAutoBackupCount();
// "MaxInflateMB" in bytes (at least 1 MiB).
qint64 GetMaxInflateSize();

// The folder "ZumiFmxTemp" under the user's data folder, made when missing
// (at program start, and again whenever it is asked for), and its two files.
QString FmxTempFolder();
QString CompressFileName();       // "CompessFile.dat": the compression scratch file
QString DefaultBackupFileName();  // "TmpBackupFile.ibzbk"

// The folder a backup file of a kind goes to, made when missing:
// btManual the user's documents folder, btSend "ZumiSendTemp" under the
// user's cache folder (a folder of the user's own, not the shared temporary
// one), btAutoStart and btAutoEnd "ZumiAutoBackup" under the user's data
// folder, btInbox the data folder itself. An unknown base folder raises
// "共有ドキュメントフォルダはサポートされていません。", a folder that
// cannot be made "バックアップできません。".
QString GetBackupFolder(TBackUpType backUpType);

// A new name in the work folder: 32 hexadecimal digits of a new GUID,
// "Zumika" and ".ib".
QString MakeTempDBName();

// Deletes a file; when it still exists, waits 500 ms and tries once more.
// Nothing for an empty name; never raises.
void DeleteFileRetry(const QString& fileName);
// The same with the deleting step given (what a test uses to make the first
// try fail).
void DeleteFileRetry(const QString& fileName, const std::function<bool(const QString&)>& removeFile);

// Stores the whole stream (from its start, whatever its length) as the
// newest automatic backup of the book `name`: "<safe name>_1" and ".ibzbk"
// for a phone backup, ".fdb" otherwise, in the automatic-backup folder, the
// older generations moved up by one and the one beyond the count removed.
// With the count 0 nothing happens. The new generation is written in full
// under a temporary name first, and the oldest is removed only once the
// others have moved: a failure leaves every generation as it was and raises
// "バックアップできません。".
void AutoBackupStream(QIODevice& stream, const QString& name, bool isPhoneBackup);
// The same with the renaming step given (what a test uses to make one fail).
void AutoBackupStream(QIODevice& stream, const QString& name, bool isPhoneBackup,
                      const std::function<bool(const QString& from, const QString& to)>& renameFile);

// What a run of the program that ended before tidying up leaves behind,
// under the names only the program makes: the temporary databases and
// phone books of the work folder (only with `withDatabases`: the account
// book may have one open), the unfinished or set-aside generation of an
// automatic backup, and the compression scratch file.
QStringList LeftoverFiles(bool withDatabases);
// The work folder's folders in which a merge copies the PC book for its
// automatic backup ("merge-backup-" and six letters or digits); one that is
// still there at the start of the program was left by a merge cut short.
inline const QString MergeBackupFolderPrefix = QStringLiteral("merge-backup-");
QStringList LeftoverFolders();

// Creates a folder (with every missing parent) for its owner only; true
// when it exists afterwards.
bool MakeOwnFolder(const QString& folder);
