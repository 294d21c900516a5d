/*
 * Runs the life of one old book, from choosing its folder to deleting the working copy.
 * SetDataBaseDir must succeed before LogIn, which fills FWorkDataBaseDir, settles the password,
 * runs the maintenance and then opens the tables. The path FWorkDataBaseDir, the typed passwords
 * and the flags FPassWordCanceled, FLevelRefused and FDataBaseOpened are shared by these steps,
 * and LogIn decides from the flags whether to go on. Closing the tables comes before deleting the
 * copy throughout. The numbering and row-default methods work on the tables once a book is in
 * place.
 */
#include "BDEDatMod.h"

#include "Currency.h"
#include "FolderUtils.h"
#include "OldFormatTypes.h"
#include "ParadoxFolder.h"
#include "ParadoxPassword.h"
#include "Prompt.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using zk::px::TParadoxTable;

namespace {

const QString kDataFolders = QStringLiteral("DataFolders");
const QString kCurrentFolders = QStringLiteral("CurrentFolders");
const QString kBDEFolders = QStringLiteral("BDEFolders");
// Used both as the name of the work folder and as the value name under "BDEFolders" that stores
// its parent.
const QString kZumiTempDir = QStringLiteral("ZumiTempDir");
const QString kIniFileName = QStringLiteral("ZumiVantorData.ini");
const QString kCopyPrefix = QStringLiteral("Book-");
const QString kFirstPrompt = QStringLiteral("パスワードの入力 :");
const QString kRetryPrompt = QStringLiteral("パスワードが違います。もう一度 :");

// The work folder and its parent must be the user's own: the folder holds
// a copy of a book, and a parent others may write to (without the sticky
// bit) would let them swap the folder.
bool OwnedPrivately(const QString& folder)
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(folder);
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test instead of being judged by its target.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    // Any right for group or others is taken away: mode 0755 leaves 0055 under the mask, so the
    // folder is set to 0700. If that fails, the folder is refused.
    if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    struct stat parent {};
    const QByteArray up = QFile::encodeName(QFileInfo(folder).absolutePath());
    if (::stat(up.constData(), &parent) != 0) return false;
    // A temporary folder of mode 1777 owned by root passes through its sticky bit. Another user's
    // folder of mode 0775 does not, since 0775 & 0022 leaves 0020.
    return parent.st_uid == geteuid() || (parent.st_mode & S_ISVTX) != 0 || (parent.st_mode & 0022) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life of the module

TBDEDatMod::TBDEDatMod() : FRegistry(QString::fromLatin1(RegistryKey))
{
    for (const TBDETableDef& def : BDETableDefs()) FTables.push_back(std::make_unique<TBDETable>(*this, def));
    FWorkFolder = QDir(GetTempFolder()).filePath(kZumiTempDir);
}

TBDEDatMod::~TBDEDatMod()
{
    // A destructor must not let an exception out, and CloseDataSet can still raise one when its
    // second attempt to close a table fails.
    try {
        CloseDataSet(true);
    } catch (...) {
    }
    FIniFile.reset();
    // Nothing is deleted unless this object prepared the folder, and the name check keeps the
    // recursive delete below away from a folder with another name.
    if (!FWorkFolderPrepared || !QDir::cleanPath(FWorkFolder).endsWith(kZumiTempDir)) return;
    RemoveWorkCopy();
    RemoveDeadCopies();
    // Another converter may still be working in the folder.
    if (QDir(FWorkFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        DeleteFolder(FWorkFolder, true);
}

TBDETable& TBDEDatMod::Table(const QString& fileName)
{
    // Case is ignored because callers spell the names differently, as in "himoku.db" and
    // "Himoku.db".
    for (auto& table : FTables)
        if (table->TableName().compare(fileName, Qt::CaseInsensitive) == 0) return *table;
    throw zk::px::EParadoxError(QStringLiteral("テーブル「%1」はありません。").arg(fileName));
}

std::optional<QString> TBDEDatMod::BrowseFolder(const QString& caption, const QString& start)
{
    // With no handler installed the question counts as cancelled, so callers need only one test.
    if (!OnBrowseFolder) return std::nullopt;
    return OnBrowseFolder(caption, start);
}

// ---------------------------------------------------------------------------
// The work folder

bool TBDEDatMod::TryWorkFolder(const QString& folder)
{
    // The writable check comes first, as OwnedPrivately refuses a folder that does not exist.
    if (!CheckWritableFolder(folder)) return false;
    if (!OwnedPrivately(folder)) {
        zk::showError(QStringLiteral("指定されたフォルダは使用できません。\rファイル操作権限など確認してください。"));
        return false;
    }
    return true;
}

// Tries three places in turn: the user's temporary folder, the parent stored by an earlier run,
// and one the user picks now. The first that passes TryWorkFolder becomes FWorkFolder, and later
// calls return at once. A refused place shows its own message before the next is tried.
bool TBDEDatMod::PrepareWorkFolder()
{
    if (FWorkFolderPrepared) return true;
    if (TryWorkFolder(FWorkFolder)) {
        FWorkFolderPrepared = true;
        return true;
    }
    const QString stored = FRegistry.ReadString(kBDEFolders, kZumiTempDir, QString());
    if (!stored.isEmpty()) {
        const QString folder = QDir(stored).filePath(kZumiTempDir);
        if (TryWorkFolder(folder)) {
            FWorkFolder = folder;
            FWorkFolderPrepared = true;
            return true;
        }
    }
    const std::optional<QString> chosen =
        BrowseFolder(QStringLiteral("作業用フォルダの場所を指定してください。"), GetTempFolder());
    if (!chosen) return false;
    const QString folder = QDir(*chosen).filePath(kZumiTempDir);
    if (!TryWorkFolder(folder)) {
        zk::showError(QStringLiteral("指定されたフォルダは使用できせん。\rファイル操作権限など確認してください。"));
        return false;
    }
    // The parent is stored, not the work folder itself, because the folder name is added again on
    // reading. An empty text stands for the temporary folder, which the next run tries first
    // anyway.
    FRegistry.SetData(kBDEFolders, kZumiTempDir, SameFolder(*chosen, GetTempFolder()) ? QString() : *chosen);
    FWorkFolder = folder;
    FWorkFolderPrepared = true;
    return true;
}

bool TBDEDatMod::MakeWorkCopy()
{
    // Has to run before FWorkDataBaseDir gets a new value, or the path of the previous copy would
    // be lost.
    RemoveWorkCopy();
    if (FWorkInPlace) {
        FWorkDataBaseDir = FCurrentDataBaseDir;
        return true;
    }
    RemoveDeadCopies();
    // Each running converter has a copy of its own.
    const QString copy = QDir(FWorkFolder).filePath(kCopyPrefix + QString::number(QCoreApplication::applicationPid()));
    // A folder left by an earlier process with the same id survives RemoveDeadCopies, because that
    // id is now running. It must go first, since QFile::copy does not overwrite an existing file.
    bool ok = DeleteFolder(copy, true) && QDir().mkpath(copy);
    if (ok) {
        const QDir from(FCurrentDataBaseDir), to(copy);
        // Only files directly in the book's folder are copied; subfolders are not entered.
        for (const QFileInfo& file : from.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            if (IsParadoxLockFile(file.fileName())) continue;
            const QString target = to.filePath(file.fileName());
            // QFile::copy carries the permissions over, so a read-only book would give a copy that
            // the maintenance could not change. The copy is therefore set to read and write for
            // the owner alone.
            if (!QFile::copy(file.filePath(), target) ||
                !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        // A half-made copy is removed at once. FWorkDataBaseDir is still empty here, so
        // RemoveWorkCopy would not find it later.
        DeleteFolder(copy, true);
        zk::showError(QStringLiteral("家計簿のデータを作業用フォルダにコピーできません。\r\n\r\n%1")
                          .arg(QDir::toNativeSeparators(FCurrentDataBaseDir)));
        return false;
    }
    FWorkDataBaseDir = copy;
    return true;
}

// Copies whose converter no longer runs (it crashed or was killed).
void TBDEDatMod::RemoveDeadCopies()
{
    const QDir work(FWorkFolder);
    for (const QString& name : work.entryList({kCopyPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        // "Book-1234" gives 1234. Names such as "Book-abc" or "Book-0" are skipped, also because
        // kill treats zero and negative ids as process groups.
        const qint64 pid = name.mid(kCopyPrefix.size()).toLongLong(&number);
        if (!number || pid <= 0) continue;
        // Signal 0 sends nothing and only tests whether the process exists. Only ESRCH proves it
        // is gone; EPERM means it runs under another user, so its copy stays.
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) DeleteFolder(work.filePath(name), true);
    }
}

void TBDEDatMod::RemoveWorkCopy()
{
    // Only a copy goes, never the book worked on in place.
    if (!FWorkDataBaseDir.isEmpty() && !SameFolder(FWorkDataBaseDir, FCurrentDataBaseDir))
        DeleteFolder(FWorkDataBaseDir, true);
    FWorkDataBaseDir.clear();
}

void TBDEDatMod::SetWorkInPlace(bool inPlace)
{
    // MakeWorkCopy reads the choice at login, so a change while a book is open would no longer
    // match the folder in use.
    if (FDataBaseOpened) throw zk::Exception(QStringLiteral("開いている家計簿の作業場所は変えられません。"));
    FWorkInPlace = inPlace;
}

// ---------------------------------------------------------------------------
// Pointing at a book and logging in

bool TBDEDatMod::SetDataBaseDir(const QString& inDataName, QString& inDBaseDir, bool inNoFileCheck)
{
    // Cleared first so that LogIn refuses to run after any early return below.
    FBDEOpened = false;
    if (!PrepareWorkFolder()) return false;
    QString folder = inDBaseDir;
    // Each pass checks the current choice, so a folder the user picks goes through the same tests
    // as the first one. Answering No or cancelling the folder question leaves the previously set
    // book and inDBaseDir unchanged.
    for (;;) {
        QString error;
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            error = QStringLiteral("家計簿のデータフォルダが見つかりません。\r\n\r\n") + inDBaseDir;
        } else if (!inNoFileCheck) {
            for (const TBDETableDef& def : BDETableDefs())
                if (!zk::px::TableFileExists(folder, def.FileName)) {
                    error = QStringLiteral("テーブルが見つかりません。\r") + def.FileName;
                    break;
                }
        }
        if (error.isEmpty()) break;
        zk::showError(error);
        if (zk::prompt().ask(QStringLiteral("データフォルダの設定を修正しますか？"), zk::MsgType::Confirmation,
                             {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::Yes) != zk::MsgButton::Yes)
            return false;
        const std::optional<QString> picked =
            BrowseFolder(inDataName + QStringLiteral("　のデータフォルダを指定してください。"), folder);
        if (!picked) return false;
        folder = *picked;
    }
    // If the user declines to save, the picked folder is still used for this book, but neither the
    // registry nor inDBaseDir changes.
    if (folder != inDBaseDir && zk::confirmYesNo(QStringLiteral("修正したデータフォルダの設定を保存しますか"))) {
        FRegistry.SetData(kDataFolders, inDataName, folder);
        inDBaseDir = folder;
    }
    // The book's folder is only read: its lock files stay (the copy leaves
    // them out).
    CloseDataSet(false);
    FCurrentDataBaseDir = folder;
    FCurrentDataName = inDataName;
    if (!QDir(folder).isReadable()) {
        zk::showError(QStringLiteral("データベースエンジンのテスト失敗"));
        zk::showError(QStringLiteral("フォルダ「%1」を読めません。").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    FBDEOpened = true;
    return true;
}

// Starts from a clean state, with no passwords kept from an earlier book, and makes the copy
// before any table is read. Unless the tables end up open, everything is closed and the copy
// removed.
bool TBDEDatMod::LogIn()
{
    if (!PrepareWorkFolder() || !FBDEOpened) return false;
    FPassWordCanceled = false;
    FDataBaseOpened = false;
    FLevelRefused = false;
    FPassword.clear();
    FPasswordPrompt = kFirstPrompt;
    // Also closes the settings file, which would otherwise stay bound to the previous copy.
    CloseDataSet(true);
    if (!MakeWorkCopy()) return false;

    const bool opened = TryOpenTable();
    if (opened) {
        // The result is not used: only a cancelled password or a refused data level ends the login
        // here. After any other maintenance failure, such as a key used twice, opening the tables
        // is still tried.
        AlterTableReMakeIndexs(FWorkDataBaseDir);
        if (!FPassWordCanceled && !FLevelRefused) {
            try {
                // Both branches open the tables; the first also closes them beforehand and clears
                // FDataChanged.
                if (FDataChanged) RefreshAfterChanges();
                else OpenDataSet(false);
                AfterLogIn();
            } catch (const EPasswordCanceled&) {
            } catch (const zk::Exception& e) {
                zk::showError(e.message());
            }
        }
    }
    // OpenDataSet sets the flag last, so tables opened before a failing one are closed here too.
    if (!FDataBaseOpened) {
        CloseDataSet(true);
        RemoveWorkCopy();
    }
    return FDataBaseOpened;
}

// Asks for the password at the start, with one small table, so that the maintenance does not begin
// on a book the user cannot open. A cancelled prompt returns false without a message; other errors
// are shown.
bool TBDEDatMod::TryOpenTable()
{
    FPassWordCanceled = false;
    try {
        const QString path = zk::px::FindTableFile(FWorkDataBaseDir, QStringLiteral("AutoInc.db"));
        if (path.isEmpty())
            throw zk::px::EParadoxError(QStringLiteral("テーブルが見つかりません。\rAutoInc.db"));
        RequirePassword(TParadoxTable::Read(path).Encryption());
        return true;
    } catch (const EPasswordCanceled&) {
        return false;
    } catch (const zk::Exception& e) {
        if (!FPassWordCanceled) zk::showError(e.message());
        return false;
    }
}

// Returns normally only when the table is unprotected or some text typed in this login opens it.
// Texts already typed are tried first, so tables sharing one password cause a single prompt.
void TBDEDatMod::RequirePassword(quint32 encryption)
{
    if (encryption == 0) return;
    for (const QString& known : FSessionPasswords)
        if (zk::px::PasswordOpens(encryption, known)) return;
    // Closing the dialog other than by its Cancel button submits its text;
    // the text is checked here, so a wrong one only brings the prompt back.
    for (;;) {
        const std::optional<QString> typed = zk::prompt().askPassword(FPasswordPrompt);
        if (!typed) {
            // The flag outlives the exception: AlterTableReMakeIndexs swallows the exception, and
            // LogIn then learns of the cancellation from the flag.
            FPassWordCanceled = true;
            throw EPasswordCanceled(QStringLiteral("パスワードの入力が取り消されました。"));
        }
        FPassword = *typed;
        // Wrong texts are kept as well. That does no harm, as each is tested against the table's
        // own encryption value, and a text wrong for one table may open another.
        FSessionPasswords.append(*typed);
        FPasswordPrompt = kRetryPrompt;
        if (zk::px::PasswordOpens(encryption, *typed)) return;
    }
}

void TBDEDatMod::AfterLogIn()
{
    if (FRememberLogin) FRegistry.SetData(kCurrentFolders, QStringLiteral("Current"), FCurrentDataName);
    TMyMemIniFile& ini = OpenIniFile();
    // These go into variables outside this object, so they describe the book logged in last. The
    // defaults passed are 12 and 0.
    OldFormat::SimeTuki = ini.GetData(QStringLiteral("Sime"), QStringLiteral("SimeTuki"), 12);
    OldFormat::ShiftNendo = ini.GetData(QStringLiteral("Sime"), QStringLiteral("ShiftNendo"), 0);
    ini.GetData(QStringLiteral("Sime"), QStringLiteral("LockDate"), 0);
}

// The argument is ignored. The tables close first because their files lie in the copy being
// removed.
void TBDEDatMod::LogOut(bool)
{
    CloseDataSet(true);
    RemoveWorkCopy();
}

// ---------------------------------------------------------------------------
// Opening and closing the tables

TMyMemIniFile& TBDEDatMod::OpenIniFile()
{
    // The path is fixed when the object is made, so FWorkDataBaseDir must be set before, and the
    // file closed before the folder changes.
    if (!FIniFile) FIniFile = std::make_unique<TMyMemIniFile>(QDir(FWorkDataBaseDir).filePath(kIniFileName));
    return *FIniFile;
}

void TBDEDatMod::CloseIniFile()
{
    FIniFile.reset();
}

// Passwords are kept when inRemovePassword is false, so that reopening the same book does not ask
// again.
void TBDEDatMod::CloseDataSet(bool inRemovePassword)
{
    FDataBaseOpened = false;
    for (auto& table : FTables) {
        // Each table has its own try, so one that fails does not keep the rest open. On failure
        // its edit is cancelled and the close tried once more; an error from that second close
        // reaches the caller.
        try {
            table->Close();
        } catch (const zk::Exception& e) {
            table->Cancel();
            table->Close();
            zk::showError(e.message());
        }
    }
    if (inRemovePassword) FSessionPasswords.clear();
    // Every change of the settings file was written when it was made.
    CloseIniFile();
}

void TBDEDatMod::OpenDataSet(bool)
{
    for (auto& table : FTables) table->Open();
    OpenIniFile();
    // Reads the rows of the journal table, so it must follow the loop that opens the tables.
    SetDupList();
    // Set last, so the flag is true only when every table opened.
    FDataBaseOpened = true;
}

void TBDEDatMod::RefreshAfterChanges()
{
    CloseDataSet(false);
    OpenDataSet(false);
    FDataChanged = false;
}

// ---------------------------------------------------------------------------
// Maintenance

void TBDEDatMod::UpdateOldData()
{
    // An installed handler replaces the level check entirely; the test below applies only without
    // one.
    if (OnUpdateOldData) {
        OnUpdateOldData(*this);
        return;
    }
    const int level = OpenIniFile().GetData(QStringLiteral("DataLevel"), QStringLiteral("DataLevel"), 0);
    // Closed again before the level is judged, so the file does not stay open through the rest of
    // the maintenance, whether or not the book is refused.
    CloseIniFile();
    if (level < LastDataLevel)
        throw EOldDataLevel(QStringLiteral("このデータは古い形式（データレベル %1）のため、開くことができません。").arg(level));
}

// Works in a fixed order: delete the index files, upgrade the data, check the category codes,
// write the primary indexes. The tables must be closed meanwhile, but the passwords are kept for
// the RequirePassword calls below.
bool TBDEDatMod::AlterTableReMakeIndexs(const QString& inTargetDir)
{
    CloseDataSet(false);
    try {
        TBDETable& autoInc = AutoIncTbl();
        // Opening this table is a trial: if it fails, the exception ends the maintenance before
        // any file is deleted.
        autoInc.Open();
        autoInc.Close();

        // Index and validity files: the primary indexes are written again
        // below; secondary indexes are not (nothing here reads them).
        for (const TBDETableDef& def : BDETableDefs()) {
            for (const QString& file : zk::px::TableFamilyFiles(QDir(inTargetDir).filePath(def.FileName))) {
                const QString ext = QFileInfo(file).suffix();
                // The "db" file holds the rows and the "mb" file their memo contents, so these two
                // must survive; the other family files go.
                if (ext.compare(QLatin1String("db"), Qt::CaseInsensitive) == 0 ||
                    ext.compare(QLatin1String("mb"), Qt::CaseInsensitive) == 0)
                    continue;
                if (!QFile::remove(file)) {
                    zk::showMessage(def.FileName + QStringLiteral("を削除できません。"));
                    return false;
                }
            }
        }

        // Runs before the checks below so that they see the tables as the upgrade left them.
        UpdateOldData();

        // Category codes used twice keep "Himoku.db" without its index.
        const QString himokuPath = HimokuTbl().FilePath();
        TParadoxTable himoku = TParadoxTable::Read(himokuPath);
        RequirePassword(himoku.Encryption());
        const QList<QVariant> repeated = himoku.RepeatedValues(QStringLiteral("CODE"));
        if (!repeated.isEmpty()) {
            QStringList codes;
            for (const QVariant& code : repeated) codes << code.toString();
            zk::showMessage(QStringLiteral("下記の費目・口座の内部コードが重複しています。\r") + codes.join(QLatin1Char(',')) +
                            QStringLiteral("\r") + QStringLiteral("修正が必要です。"));
            // Raises the stored number to the highest code so that new codes do not collide. With
            // a highest code of 120 and MAXNO 95, MAXNO becomes 120 and GetAutoIncNo next returns
            // 121. A larger MAXNO is kept, and a missing row is not added.
            const int highest = himoku.MaxValue(QStringLiteral("CODE")).toInt();
            autoInc.Open();
            const int row = autoInc.Locate(QStringLiteral("NAME"), QStringLiteral("himoku.db"));
            if (row >= 0 && autoInc.Value(row, QStringLiteral("MAXNO")).toInt() < highest) {
                autoInc.SetValue(row, QStringLiteral("MAXNO"), highest);
                autoInc.Post();
            }
            autoInc.Close();
        }

        for (const TBDETableDef& def : BDETableDefs()) {
            const int keys = def.PrimaryKeyCount();
            // Tables without a key need no index. The category table is recognised by the address
            // of its definition, which relies on the table object referring to the same entry of
            // BDETableDefs().
            if (keys == 0 || (!repeated.isEmpty() && &def == &HimokuTbl().Def())) continue;
            const QString path = Table(def.FileName).FilePath();
            TParadoxTable table = TParadoxTable::Read(path);
            RequirePassword(table.Encryption());
            // A matching key count alone is not enough, because a primary index describes rows
            // stored in key order. Otherwise the whole table is written again with the key count
            // from its definition.
            if (table.KeyFieldCount() == keys && table.RowsInKeyOrder()) {
                table.WritePrimaryIndex(path);  // the rows are in place: only the index is missing
            } else {
                table.SetKeyFieldCount(keys);
                table.Write(path);  // refuses a key used twice
            }
        }
    } catch (const EOldDataLevel& e) {
        FLevelRefused = true;
        zk::showMessage(e.message());
        // Ends silently; a key used twice in one table also leaves the tables after it without a
        // new index.
        return false;
    } catch (const zk::Exception&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Numbering and duplicates

int TBDEDatMod::NumberLoop(const QString& inTableName, std::optional<int> inMaxNo)
{
    TBDETable& autoInc = AutoIncTbl();
    // Rows are found by lower-case file name without a path, so "Master.DB" is looked up as
    // "master.db".
    const QString name = QFileInfo(inTableName).fileName().toLower();
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The first try runs at once, so 20 failures cost 19 pauses, 950 ms in all, before the
        // exception.
        if (attempt > 0) SleepMs(50);
        try {
            autoInc.Open();
            int row = autoInc.Locate(QStringLiteral("NAME"), name);
            int number = 0;
            if (row >= 0) {
                // A stored 41 gives 42. A table without a row gets one below and starts at 1.
                number = inMaxNo ? *inMaxNo : autoInc.Value(row, QStringLiteral("MAXNO")).toInt() + 1;
            } else {
                row = autoInc.Append();
                autoInc.SetValue(row, QStringLiteral("NAME"), name);
                number = inMaxNo ? *inMaxNo : 1;
            }
            autoInc.SetValue(row, QStringLiteral("MAXNO"), number);
            autoInc.Post();
            return number;
        } catch (const zk::Exception&) {
            // Drops the unfinished edit, including a row just appended, before the next try.
            autoInc.Cancel();
        }
    }
    throw zk::Exception(inMaxNo ? QStringLiteral("データ番号を設定できません") : QStringLiteral("データ番号を取得できません"));
}

int TBDEDatMod::GetAutoIncNo(const QString& inTableName)
{
    return NumberLoop(inTableName, std::nullopt);
}

void TBDEDatMod::SetAutoIncNo(const QString& inTableName, int inMaxNo)
{
    // The value counts as already used: after setting 5, GetAutoIncNo returns 6.
    NumberLoop(inTableName, inMaxNo);
}

void TBDEDatMod::SetDupList()
{
    // The table must be open, as its loaded rows are searched.
    TBDETable& master = MasterTbl();
    FDupList.clear();
    for (const QVariant& number : master.Data().RepeatedValues(QStringLiteral("DATANO"))) FDupList.append(number.toInt());
    if (FDupList.isEmpty()) return;
    // Only reached when there are duplicates; otherwise FSiwakeMaxNo keeps its earlier value. With
    // DATANO 3, 5, 5 and 9, the 5 is listed and the maximum is 9.
    FSiwakeMaxNo = master.Data().MaxValue(QStringLiteral("DATANO")).toInt();
    QString text = QStringLiteral("仕訳データの下記のDATANOでデータ重複が見つかりました。\r");
    for (int number : FDupList) text += QString::number(number) + QStringLiteral("\r\n");
    zk::showMessage(text);
}

QString TBDEDatMod::GetDataPlace()
{
    const QString place = FRegistry.GetData(kCurrentFolders, QStringLiteral("DataPlace"), QString());
    if (!place.isEmpty()) return place;
    // Only the path is built here; the folder is neither created nor stored.
    return QDir(GetSpecialFolderPath(TSpecialFolder::Documents)).filePath(QStringLiteral("ZumiVantorDir"));
}

// ---------------------------------------------------------------------------
// Defaults of new old-format rows

void TBDEDatMod::SetHimokuDefault(TBDETable& table, int row, TSyuSiIdo inSyuSiIdo)
{
    // The row must already exist, and posting it is left to the caller.
    auto set = [&](const char* field, const QVariant& value) { table.SetValue(row, QString::fromLatin1(field), value); };
    set("POS", 50);
    set("NAME", QVariant());
    set("MEMO", QVariant());
    set("BUNRUI", 3);
    set("SYOKIZAN", QVariant::fromValue(zk::Currency()));
    set("SIMEBI", 31);
    set("SIMEHOLIDAYSHIFT", 0);
    set("CYCLE", 0);
    set("FURIKOMIBI", 31);
    set("HOLIDAYSHIFT", 0);
    set("VISIBLE", true);
    set("SYSTEM", false);
    set("STARTDATE", QDate::currentDate());
    set("TOKUBETU", false);
    set("AITECODE", 100);
    set("SIMEHISTROY", false);
    set("SIMESHIFT", 0);
    set("SIMEADDDAY", 0);
    set("OTHERCODE", 0);
    set("ZEIATUKAI", 0);
    set("YOSANWARN", true);
    // ssNon keeps the general values. The other kinds override four fields: ssKouza gets 31 and 0
    // for FURIKOMIBI and CYCLE, the rest get -1 for both, and only ssDeru gets ZEIATUKAI 1.
    if (inSyuSiIdo == ssNon) return;
    set("BUNRUI", int(inSyuSiIdo));
    set("FURIKOMIBI", inSyuSiIdo == ssKouza ? 31 : -1);
    set("CYCLE", inSyuSiIdo == ssKouza ? 0 : -1);
    set("ZEIATUKAI", inSyuSiIdo == ssDeru ? 1 : 0);
}

void TBDEDatMod::SetMasterTblDefault(TBDETable& table, int row)
{
    // Date, amount and both account codes start as null, not zero, so an unfilled field stays
    // distinguishable. DATANO is not set here, so the caller must supply it.
    auto set = [&](const char* field, const QVariant& value) { table.SetValue(row, QString::fromLatin1(field), value); };
    set("GYONO", 0);
    set("RECDATE", QVariant());
    set("KINGAKU", QVariant());
    set("HINMEICODE", 0);
    set("SHOPCODE", 0);
    set("PERSONCODE", 0);
    set("KARISIDE", QVariant());
    set("KARICODE", QVariant());
    set("KASICODE", QVariant());
    set("QUANTITY", 1.0);
    set("ZEIATUKAI", 0);
    set("RECEIPTNO", 0);
    set("LOOKUPNO", 0);
    set("RECKIND", 1);
    set("STYLE", 1);
    set("ORIGIN", 3);
    set("RESERVED", false);
}
