/*
 * Takes a phone book file through unpacking, a merge or an edit in the account book, and packing
 * back into the same file. FileMerge and FileDirectOpen load the bytes into FReceive;
 * AfterReceiveData then suspends the main actions and passes them to MergeReceivedData or
 * DoFileDirectOpen. Both unpack into a temporary database first. The merge can go on to
 * PcToNewSmFile while the PC book is still connected through FMergedParent; the direct open waits
 * for the account book to end and then packs the edited database. Scope guards do the cleanup, so
 * the order in which they are declared matters.
 */
#include "SyncData.h"
#include "DatMod.h"
#include "DatModMerge.h"
#include "DatModNewChild.h"
#include "Exceptions.h"
#include "Prompt.h"
#include "SingleInstance.h"
#include "StreamFile.h"
#include "SyncFiles.h"
#include <QBuffer>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace {
// zk::Exception carries its text as a QString; what() of other exceptions is read as UTF-8.
void syncDataShow(const std::exception& e)
{
    if (const auto* z = dynamic_cast<const zk::Exception*>(&e))
        zk::showError(z->message());
    else
        zk::showError(QString::fromUtf8(e.what()));
}

// Runs `f` on every way out of a scope.
template <class F>
class SyncDataFinally {
public:
    explicit SyncDataFinally(F f) : m_f(std::move(f)) {}
    // A destructor is noexcept by default, so an exception that escapes `f` ends the program; a
    // callable that may raise has to catch it itself, as closeParent does in MergeReceivedData.
    ~SyncDataFinally() { m_f(); }
    // A copy would run `f` a second time.
    SyncDataFinally(const SyncDataFinally&) = delete;
    SyncDataFinally& operator=(const SyncDataFinally&) = delete;

private:
    F m_f;
};
}  // namespace

QString FileInfoQuestion(const TBackupInfo& header, const QString& lastLine)
{
    return QStringLiteral("ファイル情報：\r\n  家計簿名：") + header.DataName + QStringLiteral("\r\n  作成日時：") +
           header.RecDate + QStringLiteral("\r\n  作成マシン：") + header.MachineName +
           QStringLiteral("\r\n  作成ユーザ：") + header.UserName + QStringLiteral("\r\n") + lastLine;
}

TSyncData::TSyncData(ISyncProgress& progress, TSyncHooks hooks) : FProgress(progress), FHooks(std::move(hooks)) {}

TSyncData::~TSyncData()
{
    if (!FFileDirectKept) DeleteFileRetry(FFileDirectDBFileName);
    FFileDirectDBFileName.clear();
}

void TSyncData::setBusy(bool busy) const
{
    // Hooks are optional, and calling an empty std::function raises std::bad_function_call.
    if (FHooks.SetBusy) FHooks.SetBusy(busy);
}

void TSyncData::setWait(bool wait) const
{
    if (FHooks.SetWaitCursor) FHooks.SetWaitCursor(wait);
}

void TSyncData::ClearReceiveData()
{
    FReceive.clear();
}

void TSyncData::LoadZipDbFile(const QString& fileName)
{
    FLoadFileName = fileName;
    // Emptied before the open, so a file that cannot be read leaves an empty buffer and not the
    // bytes of the file before it.
    ClearReceiveData();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw zk::Exception(QStringLiteral("ファイルを開けません。\r\n") + fileName + QStringLiteral("\r\n") +
                            f.errorString());
    FReceive = f.readAll();
}

QString TSyncData::GetTempDBFileName(TSyncMode mode)
{
    switch (mode) {
        case smDirect:
        case smSaveFile:
        case smMerge:
        case smMergeFromFile:
        case smFileDirect: return MakeTempDBName();
        default: return {};
    }
}

void TSyncData::RemoveLeftoverTempDBs()
{
    // The account book may have a temporary database of a direct open open.
    for (const QString& file : LeftoverFiles(!IsAccountBookRunning())) DeleteFileRetry(file);
    // Only this program, of which one runs at a time, works in these.
    for (const QString& folder : LeftoverFolders()) QDir(folder).removeRecursively();
}

TBackupInfo TSyncData::UnZipSaveToFile(const QByteArray& stream, const QString& fileName)
{
    FProgress.SetStatusText(SyncDataText::Unzipping);
    setWait(true);
    SyncDataFinally restore([this] {
        FProgress.SetStatusText({});
        setWait(false);
    });
    QBuffer in;
    in.setData(stream);
    in.open(QIODevice::ReadOnly);
    // Inflated into the file as it comes, never whole in memory, up to the
    // cap a phone book can reach. A scratch database under a new name,
    // deleted after use: it appears only when written whole (a refusal or a
    // failure leaves nothing), but is not synced to the disk (a crash loses
    // nothing the user keeps, and the leftover is removed at the next start).
    // Hence a temporary file renamed into place rather than a QSaveFile,
    // whose commit syncs the file.
    const auto cannotSave = [&fileName](const QFileDevice& f) {
        return zk::Exception(QStringLiteral("ファイルに保存できません。\r\n") + fileName + QStringLiteral("\r\n") +
                             f.errorString());
    };
    // Qt replaces the six X with random characters, so book.ib is first written as something like
    // book.ib.aB3dE9. Being in the same folder, it can take its final name by a plain rename.
    QTemporaryFile file(fileName + QStringLiteral(".XXXXXX"));
    if (!file.open()) throw cannotSave(file);
    // Removed with `file` on every way out until it has its name.
    const TBackupInfo info = TFmxBackup::ReadDecompessBackupStream(in, file);
    // The flush brings out a late write error, such as a full disk, before the file gets the name
    // that marks it as whole.
    if (!file.flush() || !file.rename(fileName)) throw cannotSave(file);
    // The object follows the rename, so without this its destructor would delete the finished
    // database.
    file.setAutoRemove(false);
    return info;
}

void TSyncData::writeStreamFile(const QString& terminalId, const QString& dataName, const QString& dbFile,
                                const QString& fileName)
{
    // The backup is built in memory first, so a failure while packing comes before the target is
    // touched.
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TFmxBackup::MakeBackupStream(terminalId, dataName, dbFile, buf, false);
    StreamFile::WriteWhole(fileName, buf.data(), FWriteHook);
}

// Returns the file name of the new phone database, or an empty string after showing the reason;
// PcToNewSmFile takes the empty string as failure.
QString TSyncData::MakeChildData(const QString& fromDataName, const QString& childDBId, TOdsVersion odsVersion,
                                 const QString& dbTerminalId)
{
    setWait(true);
    FProgress.SetStatusText(SyncDataText::Creating);
    SyncDataFinally restore([this] {
        FProgress.SetProgressVisible(false);
        setWait(false);
    });
    try {
        // The book a merge left connected is used only when it is the one asked for; in other
        // cases the child maker gets nullptr.
        TDatMod* parent =
            FMergedParent && FMergedParent->CurrentDataName() == fromDataName ? FMergedParent.get() : nullptr;
        TDatModNewChild child(parent);
        child.SetProgress(&FProgress);
        return child.CreateChildData_PCtoSM(fromDataName, childDBId, dbTerminalId, odsVersion);
    } catch (const std::exception& e) {
        syncDataShow(e);
        zk::showError(SyncDataText::ChildFailed);
    }
    return {};
}

// Reads the PC book `selectedName`, while `dataName` is the name given to the backup. An empty
// selection returns false without a message. A failure in writing the file is raised to the
// caller, after the temporary database is deleted and the progress bar hidden.
bool TSyncData::PcToNewSmFile(const QString& selectedName, const QString& dataName, const QString& fileName,
                              const QString& childDBId, const QString& dbTerminalId, TOdsVersion odsVersion)
{
    if (selectedName.isEmpty()) return false;
    FProgress.SetProgress(0);
    FProgress.SetProgressVisible(true);
    FDataName = selectedName;
    // Declared outside the try so that the catch can delete it.
    QString temp;
    try {
        temp = MakeChildData(selectedName, childDBId, odsVersion, dbTerminalId);
        if (temp.isEmpty()) {
            zk::showError(SyncDataText::MakeFailed);
            FProgress.SetProgressVisible(false);
            return false;
        }
        writeStreamFile(FmxBackupText::ParentTerminal, dataName, temp, fileName);
    } catch (...) {
        DeleteFileRetry(temp);
        FProgress.SetProgressVisible(false);
        throw;
    }
    DeleteFileRetry(temp);
    FProgress.SetProgressVisible(false);
    FProgress.SetStatusText(SyncDataText::Saved);
    zk::showMessage(SyncDataText::SavedInfo);
    return true;
}

// Leaves `ibDBFileName` on the disk, as it belongs to the caller. The result is true whenever it
// returns; a failure leaves as an exception, which the direct open answers with keepEdit.
bool TSyncData::IBFileToSmFile(const QString& dataName, const QString& ibDBFileName, const QString& fileName)
{
    FDataName = dataName;
    writeStreamFile(FmxBackupText::PcDummyTerminal, dataName, ibDBFileName, fileName);
    FProgress.SetStatusText(SyncDataText::Saved);
    zk::showMessage(SyncDataText::SavedInfo);
    return true;
}

void TSyncData::FileMerge(const QString& fileName)
{
    FFileMergeMotoFileName = fileName;
    try {
        LoadZipDbFile(fileName);
    } catch (const std::exception& e) {
        syncDataShow(e);
        return;
    }
    // Set only once the file is loaded, so a failed load keeps the previous mode.
    FSyncMode = smMergeFromFile;
    AfterReceiveData(smMergeFromFile);
}

void TSyncData::FileDirectOpen(const QString& fileName)
{
    setWait(true);
    SyncDataFinally restore([this] { setWait(false); });
    FFileDirectMotoFileName = fileName;
    try {
        LoadZipDbFile(fileName);
    } catch (const std::exception& e) {
        syncDataShow(e);
        return;
    }
    FSyncMode = smFileDirect;
    AfterReceiveData(smFileDirect);
}

void TSyncData::AfterReceiveData(TSyncMode mode)
{
    setBusy(true);
    setWait(true);
    // Declared outside the try, so the error box in the catch still shows with the main actions
    // suspended; they come back only afterwards.
    SyncDataFinally restore([this] {
        setWait(false);
        setBusy(false);
    });
    try {
        switch (mode) {
            case smMergeFromFile: MergeReceivedData(FReceive, mode); break;
            case smFileDirect: DoFileDirectOpen(FReceive); break;
            default: break;  // the exchanges over the link come with the link
        }
    } catch (const std::exception& e) {
        FProgress.SetStatusText({});
        syncDataShow(e);
    }
}

void TSyncData::MergeReceivedData(const QByteArray& stream, TSyncMode mode)
{
    FProgress.SetStatusText(SyncDataText::Merging);
    const QString temp = GetTempDBFileName(mode);
    // Set before the unpacking, so the file also goes when that raises or the user says no.
    // Declared before closeParent, it runs after it: the PC book is released first, then the file
    // is deleted.
    SyncDataFinally removeTemp([&temp] { DeleteFileRetry(temp); });
    // Unpacking comes before the question because it yields the header the question shows.
    const TBackupInfo header = UnZipSaveToFile(stream, temp);
    if (mode == smMergeFromFile) {
        // PcToNewSmFile writes this id into the files it makes, so a file still bearing it has not
        // been packed anew by a phone.
        if (header.TerminalId == FmxBackupText::ParentTerminal) {
            zk::showError(SyncDataText::FromPc);
            return;
        }
        const QString question = FileInfoQuestion(header, QStringLiteral("このデータを統合してよろしいですか？"));
        if (zk::prompt().ask(question, zk::MsgType::Information, {zk::MsgButton::Yes, zk::MsgButton::No},
                             zk::MsgButton::Yes) == zk::MsgButton::No) {
            FProgress.SetStatusText({});
            zk::showMessage(SyncDataText::MergeCancelled, zk::MsgType::Warning);
            return;
        }
    }
    QString childDBId, dataName, terminalId;
    int updateCount = 0, insertCount = 0;
    // Set before DoMergeKakeibo fills FMergedParent, so the book is closed on the ways out from
    // here on, including a failed save-back. The inner catch is needed because this runs in a
    // destructor; the reset follows even when disconnecting raises.
    SyncDataFinally closeParent([this] {
        try {
            if (FMergedParent && FMergedParent->DataBaseConnected()) FMergedParent->DisConnectDB(true);
        } catch (...) {
        }
        FMergedParent.reset();
    });
    if (!DoMergeKakeibo(temp, header.RecDate, childDBId, dataName, updateCount, insertCount, terminalId,
                        mode == smMergeFromFile)) {
        zk::showError(SyncDataText::MergeFailed);
        FProgress.SetStatusText({});
        return;
    }
    // The steps below work from the merged PC book, so the file need not wait for the user's
    // answer. The guard above repeats the call on the way out.
    DeleteFileRetry(temp);
    FProgress.SetStatusText(QStringLiteral("追加: %1件 更新: %2件").arg(insertCount).arg(updateCount));
    // The mode is tested first, so only a file merge asks. The source file is then replaced by a
    // phone book built from the merged PC book, with the ids the merge reported and the database
    // version that follows from the header's backup version.
    if (mode == smMergeFromFile &&
        zk::prompt().ask(SyncDataText::SaveMerged, zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) != zk::MsgButton::No)
        PcToNewSmFile(dataName, dataName, FFileMergeMotoFileName, childDBId, terminalId,
                      BackupVersionToOdsVersion(header.BackUpVersion));
}

// Turns an exception into a message and false; the caller then adds its own general message. The
// reference parameters are filled by the merge and are meant for use only when the result is true.
bool TSyncData::DoMergeKakeibo(const QString& dbFileName, const QString& recDate, QString& childDBId,
                               QString& dataName, int& updateCount, int& insertCount, QString& dbTerminalId,
                               bool keepParent)
{
    FProgress.SetStatusText(SyncDataText::Importing);
    bool ok = false;
    try {
        TDatModMerge merge;
        merge.SetProgress(&FProgress);
        if (FHooks.ChooseBook) merge.SetChooseBook(FHooks.ChooseBook);
        merge.SetKeepParent(keepParent);
        ok = merge.MergeKakeibo(dbFileName, recDate, childDBId, dataName);
        // Ownership has to move before `merge` goes out of scope at the end of the try. A merge
        // that returns false leaves FMergedParent as it was.
        if (ok) FMergedParent = merge.TakeParent();
        updateCount = merge.UpdateCount();
        insertCount = merge.InsertCount();
        dbTerminalId = merge.DbTerminalId();
    } catch (const std::exception& e) {
        syncDataShow(e);
        ok = false;
    }
    FProgress.SetProgressVisible(false);
    return ok;
}

void TSyncData::DoFileDirectOpen(const QByteArray& stream)
{
    // The database of the previous direct open goes before a new one is made. A kept edit stays on
    // the disk and is only forgotten here, which frees the flag for the new database.
    if (!FFileDirectKept) DeleteFileRetry(FFileDirectDBFileName);
    FFileDirectDBFileName.clear();
    FFileDirectKept = false;
    const QString db = GetTempDBFileName(smFileDirect);
    try {
        FFileDirectInfo = UnZipSaveToFile(stream, db);
    } catch (const std::exception& e) {
        // A temporary database nobody will ask for again goes at once.
        DeleteFileRetry(db);
        syncDataShow(e);
        return;
    }
    // Published only after the unpacking succeeded, so FileDirectDBFileName() does not name a file
    // that was never completed.
    FFileDirectDBFileName = db;
    // Runs after the callback below has finished, whether the edit was saved, declined or never
    // begun. When keepEdit has set the flag, the database is the only copy of the edit and must
    // stay.
    SyncDataFinally removeTemp([this, &db] {
        if (FFileDirectKept) return;
        DeleteFileRetry(db);
        if (FFileDirectDBFileName == db) FFileDirectDBFileName.clear();
    });
    // Called before DirectOpenKakeibo returns, so capturing the local `db` by reference holds. It
    // runs only if the account book ended by itself; answering No drops the edit, as removeTemp
    // then deletes the database.
    DirectOpenKakeibo(db, [this, &db] {
        FProgress.SetStatusText({});
        if (FHooks.BringToFront) FHooks.BringToFront();
        if (zk::prompt().ask(SyncDataText::SaveEdited, zk::MsgType::Confirmation,
                             {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::Yes) == zk::MsgButton::No)
            return;
        try {
            IBFileToSmFile(FFileDirectInfo.DataName, db, FFileDirectMotoFileName);
        } catch (const std::exception& e) {
            // Has to happen before this function is left, since removeTemp looks at the flag
            // keepEdit sets.
            keepEdit(db, e);
        }
    });
}

void TSyncData::keepEdit(const QString& db, const std::exception& e)
{
    // The user's file is as it was (written beside it, never in place), so
    // the edit exists only in the temporary database: it stays, under a
    // name of its own, and can still be saved elsewhere.
    const QFileInfo info(db);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // At 12:00:00 on 10 January 2025 the name is 編集データ_20250110_120000.ib; if that exists,
    // 編集データ_20250110_120000_2.ib is tried, then _3 and so on.
    QString kept = info.dir().filePath(QStringLiteral("編集データ_%1.ib").arg(stamp));
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = info.dir().filePath(QStringLiteral("編集データ_%1_%2.ib").arg(stamp).arg(n));
    // If the rename fails, the edit stays under its old name. The flag is set in both cases, so
    // this object's own cleanups pass over it, and the message shows the name that really holds.
    FFileDirectDBFileName = QFile::rename(db, kept) ? kept : db;
    FFileDirectKept = true;
    const auto* z = dynamic_cast<const zk::Exception*>(&e);
    const QString reason = z ? z->message() : QString::fromUtf8(e.what());
    zk::showError(reason + QStringLiteral("\r\n\r\n") + SyncDataText::EditKept + QStringLiteral("\r\n") +
                  QDir::toNativeSeparators(FFileDirectDBFileName));
}

void TSyncData::DirectOpenKakeibo(const QString& tempFileName, const std::function<void()>& succProc)
{
    // The hook, when set, replaces the real check. If the account book already runs, nothing is
    // started and the caller's guard removes the unpacked database.
    const bool running = FHooks.IsKakeiboRunning ? FHooks.IsKakeiboRunning() : IsAccountBookRunning();
    if (running) {
        zk::showError(SyncDataText::AlreadyRunning);
        return;
    }
    FProgress.SetStatusText(SyncDataText::Starting);
    if (!WaitKakeibo(tempFileName, succProc)) zk::showError(SyncDataText::StartFailed);
}

bool TSyncData::WaitKakeibo(const QString& tempFileName, const std::function<void()>& succProc)
{
    FProgress.SetStatusText(SyncDataText::Waiting);
    // Blocks until the account book has ended, so `succProc` reads the database only after the
    // edit is over. A missing hook counts as a failed start; after a forced end `succProc` is
    // skipped too, and the edit is not offered for saving.
    const bool ended = FHooks.RunKakeibo && FHooks.RunKakeibo(tempFileName);
    FProgress.SetStatusText({});
    if (!ended) return false;
    succProc();
    return true;
}
