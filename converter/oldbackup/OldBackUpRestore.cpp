/*
 * Unpacks a backup container into a hidden folder beside its target and then renames that folder
 * into place. For a user's backup, Restore closes the open book and starts the container, whose
 * before-write callback settles the name and the target and leaves them in FRestoreDir, FStaging
 * and FDataNameChanged. Restore then swaps the folder in, writes the registry and opens the book,
 * in that order; when the unpacking or the swap fails it drops the staging folder and tries to
 * reopen the earlier book. The template book goes through RestoreIntoFolder, which asks nothing.
 */
#include "OldBackUpRestore.h"

#include "AppRegistry.h"
#include "BDEDatMod.h"
#include "BackUp.h"
#include "ConnectionString.h"
#include "FolderUtils.h"
#include "MyMemIniFile.h"
#include "MyRegistryIniFile.h"
#include "Prompt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace zk::conv {

namespace OldRestoreTxt {
const QString DataFolders = QStringLiteral("DataFolders");
const QString CurrentFolders = QStringLiteral("CurrentFolders");
const QString BackUpSection = QStringLiteral("BackUp");
const QString BackUpFileName = QStringLiteral("BackUpFileName");
const QString IniFileName = QStringLiteral("ZumiVantorData.ini");
const QString Canceled = QStringLiteral("キャンセルしました。");
const QString Finished = QStringLiteral("終了しました。");
// This text and the next two end in a carriage return because a folder path is appended to them.
const QString InUse = QStringLiteral("復元先のフォルダは使用中です。\r");
const QString NoSafetyCopy = QStringLiteral("自動バックアップフォルダが作れません。\r");
const QString NoDataFolder = QStringLiteral("データフォルダが作れません。\r");
const QString NameCaption = QStringLiteral("データベース登録");
const QString NamePrompt = QStringLiteral("データの名称を入力してください。");
const QString NameUsed = QStringLiteral("この名称はすでに使われています。");
}  // namespace OldRestoreTxt

using namespace OldRestoreTxt;

QString OldBackUpValues::DataKind()
{
    return QStringLiteral("VantorBackUp_100 ");
}
QString OldBackUpValues::BackUpId()
{
    return QStringLiteral("BackUp");
}
QString OldBackUpValues::DataName()
{
    return QStringLiteral("DataBase");
}
QString OldBackUpValues::DefaultFileName()
{
    return QStringLiteral("ZumiBackUp.zbk");
}
QString OldBackUpValues::TemplateFileName()
{
    return QStringLiteral("NewZumiVantor.zbk");
}

void SetOldBackUpValues(TBackUp& container)
{
    container.SetDataKind(OldBackUpValues::DataKind());
    container.SetAutoBackUpId(false);
    container.SetBackUpId(OldBackUpValues::BackUpId());
    container.SetDataName(OldBackUpValues::DataName());
    container.SetCompressMode(cmZlib);
    container.SetCompressLevel(OldBackUpValues::CompressLevel);
    // Callers with a file of their own must set its name after this call, which would overwrite
    // it.
    container.SetBackUpFileName(OldBackUpValues::DefaultFileName());
}

// ---------------------------------------------------------------------------
// The staging folder

namespace OldRestoreStaging {

// For /books/travel this gives /books/.travel.restoring. The path is cleaned first, as a trailing
// slash would make fileName() empty. Sharing the parent folder is what lets a plain rename put the
// result in place.
QString StagingFolder(const QString& target)
{
    const QFileInfo t(QDir::cleanPath(target));
    return QDir(t.absolutePath()).filePath(QLatin1Char('.') + t.fileName() + QStringLiteral(".restoring"));
}

// A fresh staging folder (a killed restore's is dropped first), started
// from the target's files when asked.
QString Prepare(const QString& target, bool keepTargetFiles)
{
    const QString staging = StagingFolder(target);
    if (!DeleteFolder(staging, true) || !QDir().mkpath(staging))
        throw zk::Exception(NoDataFolder + QDir::toNativeSeparators(staging));
    // Files the container does not hold outlive the swap through this copy. A target that does not
    // exist yet is no error; the staging folder just starts empty.
    if (keepTargetFiles && QFileInfo(target).isDir() && !CopyFolderFiles(target, staging)) {
        DeleteFolder(staging, true);
        throw zk::Exception(NoDataFolder + QDir::toNativeSeparators(staging));
    }
    return staging;
}

// The complete staging folder takes the target's place in one step; the
// target's old files go with the staging folder.
void SwapIn(const QString& staging, const QString& target)
{
    const QByteArray from = QFile::encodeName(staging), to = QFile::encodeName(QDir::cleanPath(target));
    if (!QFileInfo::exists(target)) {
        if (::rename(from.constData(), to.constData()) != 0)
            throw zk::Exception(NoDataFolder + QDir::toNativeSeparators(target));
        return;
    }
    // The exchange leaves no moment without a target. Afterwards the staging path names the old
    // files, so deleting it removes the old book and not the new one.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        DeleteFolder(staging, true);
        return;
    }
    // A file system without the exchange: two renames.
    const QString aside = StagingFolder(target) + QStringLiteral("-old");
    // A filled folder left under this name would make the next rename fail.
    DeleteFolder(aside, true);
    const QByteArray old = QFile::encodeName(aside);
    // A folder cannot be renamed over a filled one, so the target has to move aside first.
    if (::rename(to.constData(), old.constData()) != 0) throw zk::Exception(NoDataFolder + QDir::toNativeSeparators(target));
    // If the second rename fails, the first is undone before the exception is raised.
    if (::rename(from.constData(), to.constData()) != 0) {
        ::rename(old.constData(), to.constData());
        throw zk::Exception(NoDataFolder + QDir::toNativeSeparators(target));
    }
    DeleteFolder(aside, true);
}

// Copies a folder's files to `copy`, which appears only when complete.
// The part-done copy has one name per folder, so the next copy drops
// what a killed one left.
bool CopyWhole(const QString& folder, const QString& copy)
{
    const QString part = StagingFolder(folder) + QStringLiteral("-copy");
    if (!DeleteFolder(part, true) || !CopyFolderFiles(folder, part)) {
        DeleteFolder(part, true);
        return false;
    }
    // An existing `copy` counts as a failure, because rename would quietly take over an empty
    // folder of that name.
    if (QFileInfo::exists(copy) || ::rename(QFile::encodeName(part).constData(), QFile::encodeName(copy).constData()) != 0) {
        DeleteFolder(part, true);
        return false;
    }
    return true;
}

// True for an empty name as well. In a path "." would mean the data place itself and ".." its
// parent, so such names cannot stand for a book's folder.
bool DotsOnly(const QString& name)
{
    for (QChar c : name)
        if (c != u'.') return false;
    return true;
}

}  // namespace OldRestoreStaging

using namespace OldRestoreStaging;

// `staging` must lie on the same file system as `target`, since a rename cannot cross to another
// one.
void PutFolderInPlace(const QString& staging, const QString& target)
{
    SwapIn(staging, target);
}

bool RestoreIntoFolder(TBackUp& container, const QString& target, bool keepTargetFiles)
{
    const QString staging = Prepare(target, keepTargetFiles);
    container.SetRestoreDir(staging);
    container.SetCheckOverWrite(false);
    bool ok = false;
    try {
        ok = container.RestoreExecue();
        // The swap stands inside the try block so that a failed swap drops the staging folder too.
        if (ok) SwapIn(staging, target);
    } catch (...) {
        DeleteFolder(staging, true);
        throw;
    }
    // A container that reports failure without an exception needs the same cleanup.
    if (!ok) DeleteFolder(staging, true);
    return ok;
}

bool RestoreTemplateBook(const QString& targetFolder)
{
    // Just the folder of the found path is passed on; the other overload appends the template's
    // file name again.
    return RestoreTemplateBook(targetFolder,
                               QFileInfo(ProgramDataFile(OldBackUpValues::TemplateFileName())).absolutePath());
}

bool RestoreTemplateBook(const QString& targetFolder, const QString& programFolder)
{
    const QString file = QDir(programFolder).filePath(OldBackUpValues::TemplateFileName());
    // Checked before any folder is made, so a missing template leaves nothing at the target.
    if (!QFileInfo(file).isFile()) return false;
    TBackUp container;
    SetOldBackUpValues(container);
    container.SetBackUpFileName(file);
    container.SetNoMessage(true);
    // A zk::Exception becomes false here; other exceptions reach the caller, after
    // RestoreIntoFolder has dropped the staging folder.
    try {
        // Only the template: files a folder held before are no part of a new book.
        return RestoreIntoFolder(container, targetFolder, false);
    } catch (const zk::Exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// The restore of a user's backup

TOldBackUpRestorer::TOldBackUpRestorer(TBDEDatMod& dm) : FDM(dm)
{
    // Fourteen digits from year to second, such as 20261216120000, so the copies of one book sort
    // by age.
    Now = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")); };
}

QString TOldBackUpRestorer::InitialFileName()
{
    const QDir desktop(GetSpecialFolderPath(TSpecialFolder::Desktop));
    // An open book named travel without a note of its own gives travel.zbk on the desktop. With no
    // book open the registry's note is used, or else the default file name on the desktop.
    if (FDM.FDataBaseOpened && FDM.IniFile()) {
        const QString byName = desktop.filePath(FDM.FCurrentDataName + QStringLiteral(".zbk"));
        return FDM.IniFile()->ReadString(BackUpSection, BackUpFileName, byName);
    }
    return FDM.Registry().ReadString(BackUpSection, BackUpFileName, desktop.filePath(OldBackUpValues::DefaultFileName()));
}

// Asks until the name is free or the user gives up, offering the last typed text again each time.
// `dataName` and the members change only after the folder exists, so a false return leaves them as
// they were.
bool TOldBackUpRestorer::AskNewName(QString& dataName)
{
    TMyRegistryIniFile& store = FDM.Registry();
    const QDir place(FDM.GetDataPlace());
    QString prompt = NamePrompt, text = dataName, folder;
    for (;;) {
        const std::optional<QString> typed = OnInputQuery ? OnInputQuery(NameCaption, prompt, text) : std::nullopt;
        // An empty answer ends the query just like a cancel.
        if (!typed || typed->isEmpty()) return false;
        text = *typed;
        // The folder's name is made file-safe: the name comes from the
        // file's header or the keyboard, and must not lead elsewhere.
        const QString safe = MakeSafeFileName(text);
        // Only the folder gets the altered name; the registry keeps the typed one. "../外/x" is
        // registered as typed but lives in the folder ".._外_x".
        folder = place.filePath(safe);
        const QFileInfo info(folder);
        // An empty folder holds no book (an interrupted restore may leave one).
        const bool taken = DotsOnly(safe) || (info.exists() && !(info.isDir() && QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)));
        // The registry alone is not enough: "a/b" and "a_b" are two names there but lead to the
        // same folder.
        if (!store.ValueExists(DataFolders, text) && !taken) break;
        prompt = NameUsed;
    }
    if (!QDir().mkpath(folder)) {
        zk::showError(NoDataFolder + QDir::toNativeSeparators(folder));
        return false;
    }
    dataName = text;
    // Set even when the offered name was accepted unchanged. It tells Restore that the book got a
    // folder made for it and did not replace a registered one.
    FDataNameChanged = true;
    FRestoreDir = folder;
    return true;
}

void TOldBackUpRestorer::BeforeWriteRestore(const QString&, QString& dataName, bool& canContinue)
{
    TMyRegistryIniFile& store = FDM.Registry();
    // Refusing is the starting state, so each early return below stops the container before it
    // writes.
    canContinue = false;
    bool replacing = false;
    if (store.ValueExists(DataFolders, dataName)) {
        if (zk::confirmYesNo(QStringLiteral("現在の ") + dataName + QStringLiteral("と置き換えていいですか？"))) {
            const QString folder = QDir::cleanPath(store.ReadString(DataFolders, dataName, QString()));
            const QDir dir(folder);
            // A Pdoxusrs.net that cannot be removed is taken to mean that the folder is in use.
            // The test comes before the copy, so a refusal here leaves no time-stamped folder
            // behind.
            for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                if (name.compare(QLatin1String("Pdoxusrs.net"), Qt::CaseInsensitive) == 0 && !QFile::remove(dir.filePath(name))) {
                    zk::showError(InUse + QDir::toNativeSeparators(folder));
                    return;
                }
            FRestoreDir = folder;
            // The stamp follows the folder's name directly: travel becomes travel20261216120000. A
            // second copy within the same second would get the same name, and CopyWhole refuses
            // it.
            const QString copy = folder + Now();
            if (!CopyWhole(folder, copy)) {
                zk::showError(NoSafetyCopy + QDir::toNativeSeparators(copy));
                FBackUpOldDir.clear();
                return;
            }
            // Set once the copy is complete, so after a restore a filled FBackUpOldDir names a
            // whole copy.
            FBackUpOldDir = copy;
            replacing = true;
        } else if (!AskNewName(dataName)) {
            return;
        }
    } else {
        if (!zk::confirmYesNo(dataName + QStringLiteral("は新規データベースです。登録しますか？"))) return;
        if (!AskNewName(dataName)) return;
    }
    // Just a replaced book starts from its present files; a new one starts from an empty folder.
    FStaging = Prepare(FRestoreDir, replacing);
    // The container has to be pointed at the staging folder before it writes. FContainer is null
    // when this method is called outside Restore.
    if (FContainer) FContainer->SetRestoreDir(FStaging);
    canContinue = true;
}

bool TOldBackUpRestorer::Restore(const QString& fileName)
{
    // Saved before LogOut, because the failure path needs them to open the earlier book again.
    const bool wasOpen = FDM.FDataBaseOpened;
    const QString oldName = FDM.FCurrentDataName, oldDir = FDM.FCurrentDataBaseDir;
    // One restorer can run several times, so nothing of the previous run may decide the cleanup or
    // the note below.
    FBackUpOldDir.clear();
    FDataNameChanged = false;
    FRestoreDir.clear();
    FStaging.clear();
    FDM.LogOut();

    TBackUp container;
    SetOldBackUpValues(container);
    container.SetBackUpFileName(fileName);
    container.SetCheckOverWrite(false);
    container.SetOnBeforeWriteRestore(
        [this](const QString& id, QString& name, bool& canContinue) { BeforeWriteRestore(id, name, canContinue); });
    FContainer = &container;
    bool ok = false;
    try {
        // An empty FStaging means the callback chose no target, so there would be nothing to swap
        // in even if the container reported success.
        ok = container.RestoreExecue() && !FStaging.isEmpty();
        if (ok) SwapIn(FStaging, FRestoreDir);
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        ok = false;
    }
    FContainer = nullptr;

    if (!ok) {
        if (!FStaging.isEmpty()) DeleteFolder(FStaging, true);
        // A folder made for a new name and left empty goes again; a
        // replaced folder was never written.
        if (FDataNameChanged) QDir().rmdir(FRestoreDir);
        FDM.LogOut();
        zk::showMessage(Canceled);
        if (wasOpen) {
            QString dir = oldDir;
            if (FDM.SetDataBaseDir(oldName, dir, false)) FDM.LogIn();
        }
        return false;
    }

    // Read after the restore, since the callback may have replaced the name from the file's header
    // with a new one.
    const QString name = container.DataName();
    TMyRegistryIniFile& store = FDM.Registry();
    // Registered after the swap, so the entry does not point to a folder whose restore failed.
    store.SetData(DataFolders, name, FRestoreDir);
    store.SetData(CurrentFolders, QStringLiteral("Current"), name);
    store.SetData(BackUpSection, BackUpFileName, fileName);
    zk::showMessage(Finished);
    QString dir = FRestoreDir;
    if (FDM.SetDataBaseDir(name, dir, false) && FDM.LogIn()) {
        // The note belongs to the book's own folder, not to the login's copy.
        TMyMemIniFile ini(QDir(dir).filePath(IniFileName));
        // A book under a new name loses any note that came with the unpacked settings file; a
        // replaced book records the file it was restored from.
        if (FDataNameChanged) ini.DeleteKey(BackUpSection, BackUpFileName);
        else ini.SetData(BackUpSection, BackUpFileName, fileName);
    }
    // False here means that the book did not open, although its files are in place and registered.
    // It differs from the false above, where nothing was registered.
    return FDM.FDataBaseOpened;
}

}  // namespace zk::conv
