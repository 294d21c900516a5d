/*
 * Carries out a backup or a restore for the backup dialog and settles which book file a restore
 * writes. A backup logs the book out, dumps it to a temporary file, packs the dump into the
 * container and logs in again. A restore disconnects, unpacks into a temporary folder, asks for
 * the target on the way and then restores the dump there. The slow work runs through RunWork.
 * FileBackUpBeforeWriteRestore leaves its choice in the FRestore fields, which restoreSteps and
 * RestoreFromBackUpFile read later. InitialFileName has to run before a backup, because a failed
 * one puts back the name it remembered.
 */
#include "BackUpRunner.h"

#include "AppRegistry.h"
#include "BackUp.h"
#include "BackupMod.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "DBIniFile.h"
#include "DatMod.h"
#include "Exceptions.h"
#include "InputStringDlg.h"
#include "MainThreadPrompt.h"
#include "NewBook.h"
#include "Prompt.h"
#include "WaitCursor.h"
#include "WaitForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

namespace txt {
const QString CannotBackUp = QStringLiteral("バックアップできません。");
const QString NoFile = QStringLiteral("指定されたファイルは存在しません。");
const QString NoTempFolder = QStringLiteral("一時フォルダに書き込みする事ができません。\r\n復元できません。");
const QString BadData = QStringLiteral("データが不正です。");
const QString Done = QStringLiteral("終了しました。");
const QString Cancelled = QStringLiteral("キャンセルしました。");
// Ends in a line break because the folder's path is appended; NotWritable takes the database path
// in the same way.
const QString NoDataFolder = QStringLiteral("データフォルダが作れません。\r");
const QString Remote = QStringLiteral(
    "リモートマシンへの復元はできません。\r\nローカルマシンでの家計簿名と復元先ファイル名を指定してください。");
const QString NotWritable = QStringLiteral(
    "復元先へファイルの書き込みができません。\r\n別の家計簿名と復元先ファイル名を指定してください。\r\n");
const QString NewBook = QStringLiteral("は新規データベースです。登録しますか？");
const QString Register = QStringLiteral("データベース登録");
const QString AskName = QStringLiteral("データの名称を入力してください。");
const QString NameUsed = QStringLiteral("この名称はすでに使われています。");
}  // namespace txt

// Replaces the last extension or adds a missing one: "book.2024.fbk" becomes "book.2024.zfk",
// because completeBaseName cuts at the last dot, and "book" becomes "book.zfk". The folder is
// kept.
QString withExtension(const QString& file, const QString& ext)
{
    const QFileInfo info(file);
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return QDir(info.path()).filePath(base + ext);
}

// A local connection to the file, with server, port, user and password left empty.
QString localConnection(const QString& file)
{
    return MakeConnectionString(false, {}, {}, {}, {}, file, false);
}

// The folder a new file would go into, or the nearest one above it that exists.
QString nearestFolder(const QString& file)
{
    // For "D:/a/b/new.fdb" where just "D:/a" exists, the loop steps from "D:/a/b" up to "D:/a". It
    // stops at the root even if that is missing, so it always ends.
    QFileInfo info(QFileInfo(file).absolutePath());
    while (!info.isDir() && !info.isRoot()) info = QFileInfo(info.absolutePath());
    return info.absoluteFilePath();
}

// Removes the temporary dump on leaving the scope, also when an exception passes through. An empty
// Path means there is nothing to remove.
struct TDumpFile {
    QString Path;
    ~TDumpFile()
    {
        if (!Path.isEmpty()) QFile::remove(Path);
    }
};

}  // namespace

// The functions keep the bare Parent pointer, so Parent must live as long as they may be called.
TBackUpDialogs StandardBackUpDialogs(QWidget* Parent)
{
    TBackUpDialogs d;
    d.AskNewDataName = [Parent](const QString& Name, QString& OutName, QString& OutFile) {
        // The wizard only asks: the restore makes the book.
        auto accept = [](const QString&, const QString&, const TNewDBOption&) { return true; };
        return ShowInputNewDataName(AppSettings(), Name, false, accept, ndCopy, OutFile, OutName, Parent) == mrOK;
    };
    // Text is the proposal on the way in and changes on OK alone; a cancel leaves it as it was.
    d.InputString = [Parent](const QString& Caption, const QString& Message, QString& Text) {
        TInputStringDlg dlg(Parent);
        dlg.setWindowTitle(Caption);
        dlg.SetMessageStr(Message);
        dlg.SetResultStr(Text);
        if (dlg.exec() != QDialog::Accepted) return false;
        Text = dlg.ResultStr();
        return true;
    };
    // Notes the message for the caller, then throws again so that the wait window ends with
    // something other than WaitOk. An exception of neither caught type leaves Failure empty, so
    // callers must cope with a failure that has no text.
    d.RunWork = [Parent](const std::function<void()>& Work, QString& Failure) {
        TFormWait wait(Parent);
        wait.SetPrc([&Work, &Failure] {
            try {
                Work();
            } catch (const zk::Exception& e) {
                Failure = e.message();
                throw;
            } catch (const std::exception& e) {
                Failure = QString::fromUtf8(e.what());
                throw;
            }
        });
        return wait.exec() == TFormWait::WaitOk;
    };
    return d;
}

TBackUpRunner::TBackUpRunner(TDatMod& DatMod, TBackUpDialogs Dialogs)
    : FDatMod(DatMod), FDialogs(std::move(Dialogs)), FClock([] { return QDateTime::currentDateTime(); })
{
}

QString TBackUpRunner::InitialFileName()
{
    if (FDatMod.DataBaseConnected()) {
        const QString byName = QDir(DesktopFolder()).filePath(MakeSafeFileName(FDatMod.CurrentDataName()) +
                                                              QStringLiteral(".zfk"));
        FOldBackUpFileName = FDatMod.ReadBookString(BackUpKeys::Section, BackUpKeys::BackUpFileName, byName);
    } else {
        FOldBackUpFileName = AppSettings().GetData(BackUpKeys::Section, BackUpKeys::BackUpFileName,
                                                   QDir(DesktopFolder()).filePath(QStringLiteral("ZumiBackUp.fbk")));
    }
    return FOldBackUpFileName;
}

// The registry gets the name in both cases, as InitialFileName reads it there when no book is
// connected. The book's own setting is written just while it is connected.
void TBackUpRunner::storeBackUpFileName(const QString& File, bool InBook)
{
    if (InBook && FDatMod.DataBaseConnected())
        FDatMod.WriteBookString(BackUpKeys::Section, BackUpKeys::BackUpFileName, File);
    AppSettings().WriteString(BackUpKeys::Section, BackUpKeys::BackUpFileName, File);
}

// Takes the name, connection string and entry settings before LogOut, then works from these
// copies. Both ways out of a failed dump or container log the book in again and put back the old
// file name.
bool TBackUpRunner::SaveBackUpToFile(const QString& File)
{
    const QString file = withExtension(File, QStringLiteral(".zfk"));
    // Stored before LogOut, while the book can still take the setting.
    storeBackUpFileName(file, true);
    const QString name = FDatMod.CurrentDataName();
    const QString connection = FDatMod.ConnectionStr();
    const TBackUpInputSettings settings = TBackUpInputSettings::Current();
    FDatMod.LogOut(false, false);

    TDumpFile dump;
    QString failure;
    // A normal end is not enough: the dump must also exist as a file before it is packed.
    const bool dumped =
        FDialogs.RunWork([&] { GbakBackUpToTemp(connection, dump.Path); }, failure) && QFileInfo(dump.Path).isFile();
    if (!dumped) {
        zk::showError(failure.isEmpty() ? txt::CannotBackUp : txt::CannotBackUp + QStringLiteral("\r\n") + failure);
        // The login comes before the name is put back, because storeBackUpFileName skips the
        // book's setting while no book is connected.
        FDatMod.LogIn(true);
        storeBackUpFileName(FOldBackUpFileName, true);
        return false;
    }
    // Stays false when SaveBackUpFile throws as well as when the user refuses a question. Just the
    // first case shows an error here.
    bool written = false;
    failure.clear();
    if (!FDialogs.RunWork([&] { written = SaveBackUpFile(name, connection, file, false, dump.Path, settings); },
                          failure))
        zk::showError(failure);
    QFile::remove(dump.Path);
    // Cleared so that the destructor does not try to remove the file a second time.
    dump.Path.clear();
    FDatMod.LogIn(true);
    if (!written) storeBackUpFileName(FOldBackUpFileName, true);
    return written;
}

// The checks for the file and the temporary folder come before the disconnect, so failing them
// leaves the open book untouched. The result tells whether the restore itself succeeded; a connect
// or login that fails afterwards does not change it.
bool TBackUpRunner::RestoreFromBackUpFile(const QString& File)
{
    if (!QFileInfo(File).isFile()) {
        zk::showError(txt::NoFile);
        return false;
    }
    const QString oldName = FDatMod.DataBaseConnected() ? FDatMod.CurrentDataName() : QString();
    FBackUpOldDBFile.clear();
    FRestoreDBFile.clear();
    FRestoreDataName.clear();
    FRestoreConnection.clear();
    FDataNameChanged = false;
    FTargetRegistered = false;
    // A fresh UUID names the folder, so two restores never unpack into the same one.
    const QString restoreDir = QDir(QDir::tempPath()).filePath(QUuid::createUuid().toString(QUuid::WithBraces));
    if (!QDir().mkpath(restoreDir)) {
        zk::showMessage(txt::NoTempFolder, zk::MsgType::Warning);
        return false;
    }

    bool ok = false;
    {
        TWaitCursor wait;
        // Closed before any restoring, since the open book may be the very one that gets replaced.
        FDatMod.DisConnectDB(true);
        QString dataName;
        ok = restoreSteps(File, restoreDir, dataName);
        if (ok) {
            // The list entry must be written before ConnectDataBase, which is given nothing but
            // the book's name.
            AppBookList().Write(dataName, FRestoreConnection);
            WriteCurrentDataName(AppSettings(), dataName);
            AppSettings().WriteString(BackUpKeys::Section, BackUpKeys::BackUpFileName, File);
            // Field rules the owning form's queries took from the old book.
            TDatMod::SetQueryFieldsWritable(FOwnerForm);
            zk::showMessage(txt::Done, zk::MsgType::Information);
            if (FDatMod.ConnectDataBase(dataName) && FDatMod.LogIn(false)) {
                // The restored book brings along the file name stored in the dumped one. Under a
                // newly registered name that key is deleted, so InitialFileName falls back to a
                // default made from the new name.
                if (FDataNameChanged)
                    FDatMod.DBIniFile().DeleteKey(BackUpKeys::Section, BackUpKeys::BackUpFileName);
                else
                    FDatMod.WriteBookString(BackUpKeys::Section, BackUpKeys::BackUpFileName, File);
            }
        } else {
            FDatMod.DisConnectDB(true);
            zk::showMessage(txt::Cancelled, zk::MsgType::Information);
            if (!oldName.isEmpty() && FDatMod.ConnectDataBase(oldName)) FDatMod.LogIn(true);
        }
    }
    QDir(restoreDir).removeRecursively();
    return ok;
}

// Unpacks and checks the container, then restores its dump into the target chosen during the
// event. Returns false without a message of its own when the user declined; other failures that
// have a text show it first.
bool TBackUpRunner::restoreSteps(const QString& File, const QString& RestoreDir, QString& DataName)
{
    TBackUp container;
    container.SetDataKind(BookBackUpDataKind);
    container.SetBackUpFileName(File);
    container.SetRestoreDir(RestoreDir);
    container.SetCheckOverWrite(true);
    // The container has been checked whole when it asks: a book's backup
    // holds its one dump, so a container of no file or of more is refused
    // before anybody is asked to replace a book with it.
    bool badData = false;
    // Called on RunWork's worker, whereas the questions open widgets, which Qt allows on the main
    // thread alone.
    container.SetOnBeforeWriteRestore([&](const QString& id, QString& name, bool& canContinue) {
        if (container.CheckedFileCount() != 1) {
            badData = true;
            canContinue = false;
            return;
        }
        zk::runOnMainThread([&] { FileBackUpBeforeWriteRestore(id, name, canContinue); });
    });
    bool read = false;
    QString failure;
    if (!FDialogs.RunWork([&] { read = container.RestoreExecue(); }, failure)) {
        zk::showError(failure);
        return false;
    }
    // Not read and not bad means the user stopped it, so no error is shown.
    if (!read && !badData) return false;
    if (badData || container.FileCount() == 0 || FRestoreDBFile.isEmpty()) {
        zk::showError(txt::BadData);
        return false;
    }
    const TBackUpInputSettings settings = TBackUpInputSettings::FromOptions(container.OptionList());
    DataName = container.DataName();

    TServerType type = stLocal;
    QString server, port, user, password, database;
    bool interBase = false;
    ParseConnectionString(FRestoreConnection, type, server, port, user, password, database, interBase);
    // Server, port, user and password come from the target's connection string; the file is the
    // one the event chose.
    database = FRestoreDBFile;
    const QString dump = QDir(RestoreDir).filePath(container.FileList().first());

    // targetWritable tests the nearest existing folder, so the target's own folder may still have
    // to be made.
    const QString folder = QFileInfo(database).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        zk::showError(txt::NoDataFolder + folder);
        return false;
    }
    TBackupMod mod;
    // An existing target is kept under a stamped name: "Book.fdb" at 14:07:09 on 5 March 2024
    // gives "Book20240305140709.fdb".
    if (QFileInfo::exists(database)) {
        const QFileInfo info(database);
        FBackUpOldDBFile = QDir(info.absolutePath())
                               .filePath(info.completeBaseName() +
                                         FClock().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".fdb"));
        mod.SetKeepOldAs(FBackUpOldDBFile);
    }
    bool restored = false;
    failure.clear();
    if (!FDialogs.RunWork([&] { restored = mod.RestoreExecute(type, server, port, dump, database, user, password); },
                          failure)) {
        if (!failure.isEmpty()) zk::showError(failure);
        return false;
    }
    if (!restored) return false;
    // Replaces the planned aside name with the one TBackupMod reports.
    FBackUpOldDBFile = mod.MovedAsideFile();
    FRestoreConnection = MakeConnectionString(type == stServer, server, port, user, password, database, false);
    // Stored last, so a failed restore leaves the program's entry settings alone.
    settings.Store();
    return true;
}

// Tries a real write by creating and removing a file with a unique name. NewOnly makes the open
// fail rather than overwrite something. An existing target must be writable itself too.
bool TBackUpRunner::targetWritable(const QString& File)
{
    const QString folder = nearestFolder(File);
    const QString probe = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::Id128));
    QFile f(probe);
    if (!f.open(QIODevice::NewOnly | QIODevice::WriteOnly)) return false;
    f.close();
    f.remove();
    return !QFileInfo::exists(File) || QFileInfo(File).isWritable();
}

// Takes over name, file and connection together on OK; on cancel the target fields keep their
// values.
bool TBackUpRunner::askNewName(QString& DataName)
{
    QString name, file;
    if (!FDialogs.AskNewDataName || !FDialogs.AskNewDataName(DataName, name, file)) return false;
    DataName = FRestoreDataName = name;
    FRestoreDBFile = file;
    FRestoreConnection = localConnection(file);
    return true;
}

// A listed book is replaced or swapped for another target through the wizard; an unlisted one is
// registered under a typed name. CanContinue is cleared to stop and otherwise left as it came.
void TBackUpRunner::FileBackUpBeforeWriteRestore(const QString&, QString& DataName, bool& CanContinue)
{
    TBookList books = AppBookList();
    if (books.Contains(DataName)) {
        FTargetRegistered = true;
        FRestoreConnection = books.ConnectString(DataName);
        TServerType type = stLocal;
        QString server, port, user, password, database;
        bool interBase = false;
        ParseConnectionString(FRestoreConnection, type, server, port, user, password, database, interBase);
        FRestoreDBFile = database;
        // A server entry naming this computer counts as local. For a remote one the path belongs
        // to another machine, so targetWritable is not tried.
        const bool local = type == stLocal || IsLocalHostName(server);
        if (local && targetWritable(database)) {
            // Answering no does not cancel yet: it leads to the wizard, and cancelling that stops
            // the restore.
            if (!zk::confirmYesNo(QStringLiteral("現在の ") + DataName + QStringLiteral("と置き換えていいですか？")) &&
                !askNewName(DataName)) {
                CanContinue = false;
                return;
            }
        } else {
            const QString text = local ? txt::NotWritable + database : txt::Remote;
            if (!zk::confirmOkCancel(text, zk::MsgType::Information) || !askNewName(DataName)) {
                CanContinue = false;
                return;
            }
        }
        return;
    }

    if (!zk::confirmYesNo(DataName + txt::NewBook)) {
        CanContinue = false;
        return;
    }
    const QString place = GetDataPlace();
    QString name = DataName;
    QString message = txt::AskName;
    // Repeats until the name is free or the user gives up; a name of blanks counts as giving up.
    for (;;) {
        if (!FDialogs.InputString || !FDialogs.InputString(txt::Register, message, name)) {
            CanContinue = false;
            return;
        }
        name = name.trimmed();
        if (name.isEmpty()) {
            CanContinue = false;
            return;
        }
        const QString file = QDir(place).filePath(MakeSafeFileName(name) + QStringLiteral(".fdb"));
        // The file is tested as well as the list, because a database may lie in the data folder
        // without being registered.
        if (!books.Contains(name) && !QFileInfo::exists(file)) {
            FRestoreDBFile = file;
            break;
        }
        message = txt::NameUsed;
    }
    FRestoreConnection = localConnection(FRestoreDBFile);
    DataName = name;
    FDataNameChanged = true;
}
