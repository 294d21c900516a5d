#pragma once
// The exchanges of phone books that run on files: making a phone book file
// from a PC book, merging a phone book file into a PC book and rewriting the
// file from the merged book (mode 6), and opening a phone book file in the
// account book and saving the edit back into the file (mode 7). The window
// prepares an exchange (books, files, first questions) and shows what this
// reports through ISyncProgress and the prompt; the exchanges over the phone
// link attach to the same object later.
//
// Temporary databases live in the work folder; each is deleted once it is
// no longer needed, and those an earlier run left are removed at start.
#include "FmxBackup.h"
#include "SyncProgress.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TDatMod;

namespace SyncDataText {
inline const QString Unzipping = QStringLiteral("データ解凍中");
inline const QString Creating = QStringLiteral("データベース作成中");
inline const QString Saved = QStringLiteral("保存しました");
inline const QString SavedInfo = QStringLiteral("保存しました。");
inline const QString MakeFailed = QStringLiteral("データの作成に失敗しました。");
inline const QString ChildFailed = QStringLiteral("スマホ用データの生成に失敗しました。");
inline const QString Merging = QStringLiteral("マージ処理中");
inline const QString FromPc = QStringLiteral("このファイルはPCにより生成されたデータです。\r\nスマホのデータは含まれていません。");
inline const QString MergeCancelled = QStringLiteral("データ統合がキャンセルされました。");
inline const QString MergeFailed = QStringLiteral("データの統合に失敗しました。");
inline const QString Importing = QStringLiteral("家計簿を取り込みます");
inline const QString SaveMerged = QStringLiteral("統合したデータを元のファイルに保存しますか？");
inline const QString SaveEdited = QStringLiteral("ずみか君で編集したデータを元のファイルに保存しますか？");
inline const QString AlreadyRunning = QStringLiteral("すでに ずみか君は起動中です。");
inline const QString Starting = QStringLiteral("ずみか君を起動します");
inline const QString Waiting = QStringLiteral("ずみか君待機中");
inline const QString StartFailed = QStringLiteral("ずみか君の起動に失敗しました。");
inline const QString EditKept = QStringLiteral("編集したデータは次のファイルに残してあります。");
}  // namespace SyncDataText

// The question that shows a phone book file's header, ending with `lastLine`.
QString FileInfoQuestion(const TBackupInfo& header, const QString& lastLine);

// What the exchanges need of the window and of the account book.
struct TSyncHooks {
    // The main actions suspended (true) or back to normal (false).
    std::function<void(bool busy)> SetBusy;
    // The hourglass cursor on or off.
    std::function<void(bool wait)> SetWaitCursor;
    // A line for the window's log (the exchanges over the link write there).
    std::function<void(const QString& text)> AddLog;
    // Brings the main window to the front.
    std::function<void()> BringToFront;
    // Whether the account book runs now.
    std::function<bool()> IsKakeiboRunning;
    // Runs the account book on a database and waits for it (the wait
    // window); true when it ended by itself, false when it was not started
    // or was ended by force.
    std::function<bool(const QString& dbFileName)> RunKakeibo;
    // Chooses the PC book a merge goes into; false on cancel. The merge's
    // own list dialog when empty.
    std::function<bool(QString& ioDataName)> ChooseBook;
};

class TSyncData {
    // The exchanges over the phone link (sync/link) run the same steps.
    friend class TSyncLink;
public:
    explicit TSyncData(ISyncProgress& progress, TSyncHooks hooks = {});
    // Deletes the temporary database of a direct open (not an edit kept
    // because its save-back failed).
    ~TSyncData();
    TSyncData(const TSyncData&) = delete;
    TSyncData& operator=(const TSyncData&) = delete;

    TSyncMode SyncMode() const { return FSyncMode; }
    void SetSyncMode(TSyncMode mode) { FSyncMode = mode; }
    QString DataName() const { return FDataName; }
    int SmSyncVersion() const { return FSmSyncVersion; }
    void SetSmSyncVersion(int v) { FSmSyncVersion = v; }
    QString FileDirectDBFileName() const { return FFileDirectDBFileName; }
    // The direct open's database is an edit whose save-back failed: it stays
    // on the disk, under a name the cleanup at start leaves alone.
    bool FileDirectKept() const { return FFileDirectKept; }
    const TBackupInfo& FileDirectInfo() const { return FFileDirectInfo; }
    const QByteArray& ReceiveData() const { return FReceive; }

    void ClearReceiveData();
    // The receive buffer from a file; raises when it cannot be read.
    void LoadZipDbFile(const QString& fileName);
    // The second half of an exchange on the stream in the receive buffer
    // (modes 6 and 7 here).
    void AfterReceiveData(TSyncMode mode);

    // Builds a phone book from the PC book and writes it as a backup file
    // (written whole or not at all). False when nothing was written.
    bool PcToNewSmFile(const QString& selectedName, const QString& dataName, const QString& fileName,
                       const QString& childDBId, const QString& dbTerminalId, TOdsVersion odsVersion);
    // Packs a phone-format database into a backup file, the same way.
    bool IBFileToSmFile(const QString& dataName, const QString& ibDBFileName, const QString& fileName);
    // Modes 7 and 6 on a file; every failure is shown, none raised.
    void FileDirectOpen(const QString& fileName);
    void FileMerge(const QString& fileName);
    // Unpacks a backup stream into a database file; the header.
    TBackupInfo UnZipSaveToFile(const QByteArray& stream, const QString& fileName);
    // A new temporary database name in the work folder for the modes that
    // unpack a stream; empty for the others.
    static QString GetTempDBFileName(TSyncMode mode);
    // Removes what an earlier run left when it ended before tidying up
    // (LeftoverFiles); the temporary databases only while the account book
    // does not run (it may have one open).
    static void RemoveLeftoverTempDBs();

    // What writes the user's files (a test makes it fail midway).
    void SetWriteHook(std::function<void(qint64)> hook) { FWriteHook = std::move(hook); }

private:
    QString MakeChildData(const QString& fromDataName, const QString& childDBId, TOdsVersion odsVersion,
                          const QString& dbTerminalId);
    void MergeReceivedData(const QByteArray& stream, TSyncMode mode);
    bool DoMergeKakeibo(const QString& dbFileName, const QString& recDate, QString& childDBId, QString& dataName,
                        int& updateCount, int& insertCount, QString& dbTerminalId, bool keepParent = false);
    void DoFileDirectOpen(const QByteArray& stream);
    void DirectOpenKakeibo(const QString& tempFileName, const std::function<void()>& succProc);
    bool WaitKakeibo(const QString& tempFileName, const std::function<void()>& succProc);
    void keepEdit(const QString& db, const std::exception& e);
    void writeStreamFile(const QString& terminalId, const QString& dataName, const QString& dbFile,
                         const QString& fileName);
    void setBusy(bool busy) const;
    void setWait(bool wait) const;

    ISyncProgress& FProgress;
    TSyncHooks FHooks;
    TBackupInfo FFileDirectInfo;
    QString FDataName;
    QString FFileDirectMotoFileName;
    QString FFileDirectDBFileName;
    QString FFileMergeMotoFileName;
    // The PC book as the file merge left it connected, for the phone book
    // made from it right after; closed at the end of the merge.
    std::unique_ptr<TDatMod> FMergedParent;
    QString FLoadFileName;
    TSyncMode FSyncMode = smNon;
    QByteArray FReceive;
    int FSmSyncVersion = -1;
    bool FFileDirectKept = false;
    std::function<void(qint64)> FWriteHook;
};
