#pragma once
// Dumps of a book's database and restores of a dump, through the engine's
// backup service in this process (no external tool, no credentials on a
// command line). A restore never leaves the book without its file: the dump
// is restored into a new file beside the target, opened as a book, and only
// then is the old file kept under its aside name and the new one renamed
// over the target in one step. A kill at any moment leaves the old book
// under its own name (or the new one whole), and at most a stray temporary
// file, which the next restore into that folder removes.
#include "ConnectionString.h"

#include <QDateTime>
#include <QString>

#include <functional>

// "<temporary folder>/<32 hex digits>" + Ext (Ext with its dot, ".fbk").
void MakeTempFileName(const QString& Ext, QString& Path);

// A server name that means this machine: "localhost" (any case) or a
// loopback address (127.0.0.0 as it always counted, 127.0.0.1 and the rest
// of 127.0.0.0/8, ::1).
bool IsLocalHostName(const QString& ServerName);

// True when another program or connection holds the database file. A
// missing file or one that is no database is free; any other failure to
// look counts as in use.
bool DatabaseInUse(const QString& DBFileName);

class TBackupMod {
public:
    TBackupMod();

    // Dumps the book the connection string names into FileName (which must
    // not exist). Raises "バックアップ実行できませんでした。" with the
    // engine's message when the service fails.
    void BackUpExecute(const QString& ConnectionString, const QString& FileName);

    // Restores the dump into DBFileName with the checks and questions of a
    // restore: a book another program holds is refused; an existing file is
    // kept (by default in the folder "BackUp" beside it, under its name with
    // the time stamp "yyyyMMddhhmmss"). False, with everything as it was,
    // when a check, a question or the service ended it (the message shown).
    bool RestoreExecute(TServerType ServerType, const QString& ServerName, const QString& Port,
                        const QString& BackUpFileName, const QString& DBFileName, const QString& UserId,
                        const QString& PassWord);

    // Where an existing target is kept instead of the "BackUp" folder rule
    // (a file path beside the target); a failure to keep it there shows
    // "復元先のファイルは使用中です。\r" and the target, and the restore fails.
    void SetKeepOldAs(const QString& File) { FKeepOldAs = File; }
    // Where the old file was kept by the last restore; empty when none.
    const QString& MovedAsideFile() const { return FMovedAside; }
    // The file the last restore wrote (another one when the user chose to
    // restore elsewhere).
    const QString& RestoredFile() const { return FRestoredFile; }

    // The save dialog for another restore target (starting folder) -> the
    // chosen file, empty when cancelled. Runs on the main thread.
    void SetChooseOtherFile(std::function<QString(const QString& StartFolder)> f) { FChooseOtherFile = std::move(f); }

    // The time stamp aside names use (now, unless a test sets it).
    void SetClock(std::function<QDateTime()> f) { FClock = std::move(f); }

    // The dump is of a book in the phone edition's form: the restored book
    // is checked without running its database triggers.
    void SetPhoneForm(bool PhoneForm) { FPhoneForm = PhoneForm; }

private:
    enum class TKeep { Kept, Failed, Elsewhere };
    bool restoreLocal(const QString& dump, const QString& target, const QString& user, const QString& password,
                      bool second);
    // Keeps the existing target also under its time-stamped name in "BackUp"
    // beside it; when that fails, asks whether to restore elsewhere.
    TKeep MoveAsideDatabaseFile(const QString& target, QString& kept, QString& other, bool second);
    QString stamp() const;

    QString FKeepOldAs;
    QString FMovedAside;
    QString FRestoredFile;
    std::function<QString(const QString&)> FChooseOtherFile;
    std::function<QDateTime()> FClock;
    bool FPhoneForm = false;
};

// The dump of a book into a new temporary ".fbk" file, whose name is
// returned in FileName (also when the dump fails, so the caller can remove
// what was left). Failures raise.
void GbakBackUpToTemp(const QString& ConnectionString, QString& FileName);
// TBackupMod::RestoreExecute with a module of its own (PhoneForm: see
// TBackupMod::SetPhoneForm).
bool GbakRestore(TServerType ServerType, const QString& ServerName, const QString& Port,
                 const QString& BackUpFileName, const QString& DBFileName, const QString& UserId,
                 const QString& PassWord, bool PhoneForm = false);

// A file a restore writes first, in the target's folder ("~<hex>.zkrestore");
// such files left by a killed restore are removed by the next one there.
bool IsRestoreTempFile(const QString& FileName);
// Opens the file as a book (its SETTING table read); false when it does not.
// With NoDatabaseTriggers its database triggers do not run (the login must
// then be the book's owner or SYSDBA).
bool OpensAsBook(const QString& DBFileName, const QString& UserId, const QString& PassWord,
                 bool NoDatabaseTriggers = false);
// Keeps `existing` also under `kept` (a hard link, or a copy where the file
// system has none); false when neither works. Both names then hold the book.
bool KeepFileAs(const QString& existing, const QString& kept);
// Renames `from` over `to` in one step (the directory entry replaced).
bool ReplaceFile(const QString& from, const QString& to);
