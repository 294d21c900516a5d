#pragma once
// What the backup dialog does, apart from its widgets: the backup of the
// open book into a container file and the restore of a container, with the
// questions that decide which book a restore replaces or registers.
//
// A restore never takes its target from the container: the container's
// connection string names a path and maybe a server of the computer it was
// made on. The target is the registered book's file (from this computer's
// book list), the file the new-book wizard chose, or the data folder; the
// restored book is registered with the target's connection string. Nothing
// is written into a book folder before the whole container has been read
// and checked, and the old book keeps its name until the restored file is
// complete and opens as a book.
#include "BackUpFile.h"

#include <QDateTime>
#include <QString>

#include <functional>

class TDatMod;
class QObject;
class QWidget;

struct TBackUpDialogs {
    // The new-book wizard in its restore mode: (proposed name) -> true on OK
    // with the chosen name and file.
    std::function<bool(const QString& Name, QString& OutName, QString& OutFile)> AskNewDataName;
    // A one-line input: (caption, prompt, in/out text) -> true on OK.
    std::function<bool(const QString& Caption, const QString& Message, QString& Text)> InputString;
    // Runs work on the wait window's worker; true when it ended normally,
    // false when it threw (its message in Failure).
    std::function<bool(const std::function<void()>& Work, QString& Failure)> RunWork;
};

// The real dialogs (the wizard, the input dialog, the wait window), owned by Parent.
TBackUpDialogs StandardBackUpDialogs(QWidget* Parent);

class TBackUpRunner {
public:
    TBackUpRunner(TDatMod& DatMod, TBackUpDialogs Dialogs);

    // The file the dialog shows first: with a book connected its setting
    // "BackUp"/"BackUpFileName" (default: the book's name made file-safe +
    // ".zfk" on the desktop), else the registry's (default "ZumiBackUp.fbk"
    // on the desktop). Remembered as the old name.
    QString InitialFileName();

    // The backup of the open book into File (its extension made ".zfk").
    // True when the container was written.
    bool SaveBackUpToFile(const QString& File);
    // The restore of File; ends with the restored book, or on any failure
    // the book open before, connected and logged in. True on success.
    bool RestoreFromBackUpFile(const QString& File);

    // The container's before-write event: decides the target book.
    void FileBackUpBeforeWriteRestore(const QString& BackUpId, QString& DataName, bool& CanContinue);

    const QString& RestoreDBFile() const { return FRestoreDBFile; }
    const QString& RestoreDataName() const { return FRestoreDataName; }
    const QString& BackUpOldDBFile() const { return FBackUpOldDBFile; }
    bool DataNameChanged() const { return FDataNameChanged; }

    // The form whose queries a successful restore makes writable again.
    void SetOwnerForm(QObject* Form) { FOwnerForm = Form; }

    // The time stamp of aside names (now, unless a test sets it).
    void SetClock(std::function<QDateTime()> f) { FClock = std::move(f); }

private:
    void storeBackUpFileName(const QString& File, bool InBook);
    bool restoreSteps(const QString& File, const QString& RestoreDir, QString& DataName);
    void reopen(const QString& Name);
    bool askNewName(QString& DataName);
    static bool targetWritable(const QString& File);

    TDatMod& FDatMod;
    TBackUpDialogs FDialogs;
    QObject* FOwnerForm = nullptr;
    std::function<QDateTime()> FClock;
    QString FOldBackUpFileName;
    QString FBackUpOldDBFile;
    QString FRestoreDBFile;
    QString FRestoreDataName;
    QString FRestoreConnection;  // the target's connection string
    bool FDataNameChanged = false;
    bool FTargetRegistered = false;
};
