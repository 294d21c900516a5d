/*
 * Dumps a book's database and restores a dump through the engine's service API, showing failures
 * of a restore to the user and raising failures of a dump. A restore to this machine goes through
 * a temporary file in the target's folder: restore the dump there, open the result as a book, keep
 * the old file under a second name, then rename the new file over the target. That order matters,
 * because the target is not touched until the new file has proved usable. A restore to another
 * host is left to that host's service and skips these steps.
 */
#include "BackupMod.h"

#include "AppRegistry.h"
#include "Connection.h"
#include "DatabaseLogin.h"
#include "Exceptions.h"
#include "FbError.h"
#include "MainThreadPrompt.h"
#include "Prompt.h"
#include "Query.h"
#include "Services.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHostAddress>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <unistd.h>

namespace {

namespace txt {
const QString BackUpFailed = QStringLiteral("バックアップ実行できませんでした。");
const QString RestoreFailed = QStringLiteral("リストア実行できませんでした。");
const QString NotABook = QStringLiteral("復元したファイルを家計簿として開けません。");
const QString InUse = QStringLiteral("他のパソコンで使用しているこのソフトはすべて終了してください。");
const QString ForceRestore =
    QStringLiteral("使用中のデータベースファイルの自動退避に失敗しました。\r\n\r\n復元を強行しますか？");
const QString RestoreElsewhere =
    QStringLiteral("使用中のデータベースファイルの自動退避に失敗しました。\r\n別の場所に復元しますか？");
const QString OtherAsideFailed = QStringLiteral(
    "使用中のデータベースファイルの退避に失敗しました。\r\n他の端末で使用中のこのソフトを終了してください。"
    "復元先にファイルの書込み権限があるか確認してください。");
const QString AsideFolderFailed = QStringLiteral(
    "使用中のデータベースファイルの退避に失敗しました。\r\n復元先にファイルの書込み権限があるか確認してください。");
const QString KeepOldFailed = QStringLiteral("復元先のファイルは使用中です。\r");
// Both builds the temporary names and recognises them for clean-up, so strays written under
// another suffix would no longer be removed.
const QString TempSuffix = QStringLiteral(".zkrestore");
}  // namespace txt

// Server and port are passed on only for stServer; otherwise they keep the defaults of
// ServiceParams. An empty user likewise leaves the default user in place, while the password is
// always overwritten, even with an empty one.
zk::db::ServiceParams serviceParams(TServerType type, const QString& server, const QString& port,
                                    const QString& user, const QString& password)
{
    zk::db::ServiceParams s;
    if (type == stServer) {
        s.server = server;
        s.port = port;
    }
    if (!user.isEmpty()) s.user = user;
    s.password = password;
    return s;
}

void showErrorOnMainThread(const QString& text)
{
    zk::askOnMainThread(text, zk::MsgType::Error, {zk::MsgButton::OK}, zk::MsgButton::OK);
}

// Only an explicit Yes returns true, so any other answer takes the cautious path.
bool askYesNo(const QString& text)
{
    return zk::askOnMainThread(text, zk::MsgType::Warning, {zk::MsgButton::Yes, zk::MsgButton::No},
                               zk::MsgButton::No) == zk::MsgButton::Yes;
}

// Flushes the directory entry itself, since a rename may otherwise be lost in a power failure. It
// is a best effort: a folder that cannot be opened or synced is ignored, because the rename has
// already happened.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// "<folder>/<base><stamp><ext>", with "_2", "_3", ... when that name is taken.
QString stampedName(const QString& folder, const QFileInfo& file, const QString& stamp, const QString& ext)
{
    // completeBaseName drops only the last suffix, so "a.b.fdb" with stamp "20240101093000"
    // becomes "a.b20240101093000" before the extension is added back.
    const QString base = QDir(folder).filePath(file.completeBaseName() + stamp);
    QString name = base + ext;
    for (int n = 2; QFileInfo::exists(name); ++n) name = base + QLatin1Char('_') + QString::number(n) + ext;
    return name;
}

}  // namespace

// Only a name is made here, no file is created. Id128 gives the UUID as 32 hex digits without
// braces or dashes.
void MakeTempFileName(const QString& Ext, QString& Path)
{
    Path = QDir(QDir::tempPath()).filePath(QUuid::createUuid().toString(QUuid::Id128) + Ext);
}

bool IsLocalHostName(const QString& ServerName)
{
    const QString name = ServerName.trimmed();
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    if (name == QLatin1String("127.0.0.0")) return true;
    // Only literal addresses parse here and no name lookup is made. A host name such as "server"
    // gives a null address and counts as remote, even if it would resolve to this machine.
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

// Opens the file with the default login and counts the attachments besides its own. When the
// attempt itself fails, the answer leans towards "in use", so that a restore stops instead of
// replacing a file it could not examine.
bool DatabaseInUse(const QString& DBFileName)
{
    if (!QFileInfo(DBFileName).isFile()) return false;
    try {
        zk::db::ConnectionParams p;
        p.database = DBFileName;
        p.user = DefaultUserId();
        p.password = DefaultPassword();
        zk::db::Connection c(p);
        c.open();
        const bool used = c.otherAttachmentCount() > 0;
        c.close();
        return used;
    } catch (const zk::db::DatabaseError& e) {
        if (e.hasCode(zk::db::gds::bad_db_format)) return false;
        // The file may have vanished between the first check and the connection; then nobody holds
        // it under this name.
        if (!QFileInfo(DBFileName).isFile()) return false;
        return true;
    } catch (...) {
        return true;
    }
}

bool IsRestoreTempFile(const QString& FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    // The length must be exact: 1 for "~", 32 for the digits and 10 for the suffix, 43 in all. A
    // shorter name like "~notes.zkrestore" is therefore not taken for a stray and deleted.
    return name.startsWith(QLatin1Char('~')) && name.endsWith(txt::TempSuffix) &&
           name.size() == 1 + 32 + txt::TempSuffix.size();
}

bool OpensAsBook(const QString& DBFileName, const QString& UserId, const QString& PassWord,
                 bool NoDatabaseTriggers)
{
    try {
        zk::db::ConnectionParams p;
        p.database = DBFileName;
        if (!UserId.isEmpty()) p.user = UserId;
        p.password = PassWord;
        p.noDatabaseTriggers = NoDatabaseTriggers;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM SETTING"));
        q.open();
        // COUNT(*) gives one row even for an empty table, so an empty SETTING still passes. A
        // database without that table raises instead and ends in the catch below.
        const bool ok = q.next();
        q.close();
        c.close();
        return ok;
    } catch (const zk::Exception&) {
        return false;
    }
}

// With a hard link both names point to the same file data. When the target's name is later renamed
// over, the data lives on under the kept name, and at no point is the target's name missing.
bool KeepFileAs(const QString& existing, const QString& kept)
{
    if (QFileInfo::exists(kept)) return false;
    const QByteArray from = QFile::encodeName(existing);
    const QByteArray to = QFile::encodeName(kept);
    if (::link(from.constData(), to.constData()) == 0) return true;
    // A copy would not help in these cases: either the kept name has been taken meanwhile, or the
    // source or the destination folder does not exist.
    if (errno == EEXIST || errno == ENOENT) return false;
    // No hard links here (a FAT medium): a whole copy under a passing name
    // first, so the kept name never holds half a book.
    const QString passing = kept + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a partial copy left by an earlier run would block this
    // one.
    QFile::remove(passing);
    if (!QFile::copy(existing, passing)) {
        QFile::remove(passing);
        return false;
    }
    if (::rename(QFile::encodeName(passing).constData(), to.constData()) != 0) {
        QFile::remove(passing);
        return false;
    }
    return true;
}

// rename replaces the target atomically, but only within one file system. Callers must therefore
// put `from` on the same one as `to`, as restoreLocal does by using the same folder.
bool ReplaceFile(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) return false;
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

// ---------------------------------------------------------------------------

TBackupMod::TBackupMod()
{
    // Default dialog and clock; the setters can replace both, which lets a caller run without a
    // real dialog or with a fixed time.
    FChooseOtherFile = [](const QString& start) {
        return QFileDialog::getSaveFileName(nullptr, QString(), start, QStringLiteral("*.fdb"));
    };
    FClock = [] { return QDateTime::currentDateTime(); };
}

QString TBackupMod::stamp() const
{
    return FClock().toString(QStringLiteral("yyyyMMddhhmmss"));
}

void TBackupMod::BackUpExecute(const QString& ConnectionString, const QString& FileName)
{
    TServerType type = stLocal;
    QString server, port, user, password, database;
    bool interBase = false;
    ParseConnectionString(ConnectionString, type, server, port, user, password, database, interBase);
    try {
        zk::db::Services svc(serviceParams(type, server, port, user, password));
        // A book in the phone edition's form came from a phone: none of its
        // own code runs here.
        svc.backupToFile(database, FileName, interBase);
    } catch (const zk::Exception& e) {
        throw zk::Exception(txt::BackUpFailed + QStringLiteral("\r\n") + e.message());
    }
}

bool TBackupMod::RestoreExecute(TServerType ServerType, const QString& ServerName, const QString& Port,
                                const QString& BackUpFileName, const QString& DBFileName, const QString& UserId,
                                const QString& PassWord)
{
    // Cleared first so that a failed restore does not report the files of an earlier one.
    FMovedAside.clear();
    FRestoredFile.clear();
    // A loopback server name is treated as local, so the file is handled directly, with the in-use
    // check and the keeping of the old book.
    const bool local = ServerType == stLocal || IsLocalHostName(ServerName);
    if (local && DatabaseInUse(DBFileName)) {
        showErrorOnMainThread(txt::InUse);
        return false;
    }
    if (!local) {
        // A book on another computer: its server writes the file, which this
        // program cannot reach to keep the old one; an existing file is
        // refused by the server.
        try {
            zk::db::Services svc(serviceParams(ServerType, ServerName, Port, UserId, PassWord));
            svc.restoreFromFile(BackUpFileName, DBFileName, false);
            FRestoredFile = DBFileName;
            return true;
        } catch (const zk::Exception& e) {
            showErrorOnMainThread(txt::RestoreFailed + QStringLiteral("\r\n") + e.message());
            return false;
        }
    }
    return restoreLocal(BackUpFileName, DBFileName, UserId, PassWord, false);
}

// Returns false after showing a message or after the user declined to go on. `second` is true when
// the target is the user's alternative choice; it stops another alternative from being offered, so
// the recursion goes one level deep at most.
bool TBackupMod::restoreLocal(const QString& dump, const QString& target, const QString& user,
                              const QString& password, bool second)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    QDir().mkpath(folder);
    // What a killed restore left here.
    for (const QString& name : QDir(folder).entryList({QStringLiteral("~*") + txt::TempSuffix}, QDir::Files))
        if (IsRestoreTempFile(name)) QFile::remove(QDir(folder).filePath(name));

    // Placed beside the target so that the final rename stays within one file system.
    const QString temp = QDir(folder).filePath(QLatin1Char('~') + QUuid::createUuid().toString(QUuid::Id128) +
                                               txt::TempSuffix);
    // Deletes the temporary file on every way out, including early returns and exceptions, until
    // its path is cleared.
    struct TTemp {
        QString path;
        void remove()
        {
            if (!path.isEmpty()) QFile::remove(path);
            path.clear();
        }
        ~TTemp() { remove(); }
    } guard{temp};

    try {
        zk::db::ServiceParams s;
        if (!user.isEmpty()) s.user = user;
        s.password = password;
        zk::db::Services svc(s);
        svc.restoreFromFile(dump, temp, false);
    } catch (const zk::Exception& e) {
        showErrorOnMainThread(txt::RestoreFailed + QStringLiteral("\r\n") + e.message());
        return false;
    }
    // Checked before the old file is touched, since a dump can restore without error and still
    // hold no book.
    if (!OpensAsBook(temp, user, password, FPhoneForm)) {
        showErrorOnMainThread(txt::RestoreFailed + QStringLiteral("\r\n") + txt::NotABook);
        return false;
    }

    QString kept;
    if (QFileInfo::exists(target)) {
        // A caller's own name for the old file allows no fallback: if it cannot be used, the
        // restore ends without a question.
        if (!FKeepOldAs.isEmpty()) {
            if (!KeepFileAs(target, FKeepOldAs)) {
                showErrorOnMainThread(txt::KeepOldFailed + target);
                return false;
            }
            kept = FKeepOldAs;
        } else {
            QString other;
            const TKeep k = MoveAsideDatabaseFile(target, kept, other, second);
            if (k == TKeep::Elsewhere) {
                // The dump is restored afresh beside the newly chosen target, so this temporary
                // file goes now and does not stay on disk during the second restore.
                guard.remove();
                return restoreLocal(dump, other, user, password, true);
            }
            if (k == TKeep::Failed) {
                // Yes goes on without a kept copy, and the rename below then replaces the old book
                // for good. No leaves the target alone and the guard removes the new file.
                if (!askYesNo(txt::ForceRestore)) return false;
                kept.clear();
            }
        }
    }
    if (!ReplaceFile(temp, target)) {
        // The target still has its old content after a failed rename, so the extra name is only a
        // leftover.
        if (!kept.isEmpty()) QFile::remove(kept);
        showErrorOnMainThread(txt::RestoreFailed + QStringLiteral("\r\n") + target);
        return false;
    }
    // The temporary name became the target's name, so the guard has nothing left to delete.
    guard.path.clear();
    FMovedAside = kept;
    FRestoredFile = target;
    return true;
}

// Failed also covers a user who declines another place or cancels the dialog; the caller then asks
// whether to force the restore. On Kept only `kept` is set, on Elsewhere only `other`.
TBackupMod::TKeep TBackupMod::MoveAsideDatabaseFile(const QString& target, QString& kept, QString& other, bool second)
{
    const QFileInfo info(target);
    const QString asideFolder = QDir(info.absolutePath()).filePath(QStringLiteral("BackUp"));
    if (!QDir().mkpath(asideFolder)) {
        showErrorOnMainThread(txt::AsideFolderFailed);
        return TKeep::Failed;
    }
    // A file without a suffix gets no trailing dot.
    const QString aside = stampedName(asideFolder, info, stamp(), info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
    if (KeepFileAs(target, aside)) {
        kept = aside;
        return TKeep::Kept;
    }
    if (second) {
        showErrorOnMainThread(txt::OtherAsideFailed);
        return TKeep::Failed;
    }
    if (!askYesNo(txt::RestoreElsewhere)) return TKeep::Failed;
    QString chosen;
    // The lambda writes to a local variable that is read right after, so this relies on the call
    // returning only once the dialog has closed.
    zk::runOnMainThread([&] { chosen = FChooseOtherFile(GetDataPlace()); });
    if (chosen.isEmpty()) return TKeep::Failed;
    other = chosen;
    return TKeep::Elsewhere;
}

// ---------------------------------------------------------------------------

void GbakBackUpToTemp(const QString& ConnectionString, QString& FileName)
{
    MakeTempFileName(QStringLiteral(".fbk"), FileName);
    TBackupMod mod;
    // The service works in this process: there is no other program to wait for.
    mod.BackUpExecute(ConnectionString, FileName);
}

// The module is discarded on return, so callers cannot learn where the old file was kept. No name
// is set for it, so the "BackUp" folder rule applies.
bool GbakRestore(TServerType ServerType, const QString& ServerName, const QString& Port,
                 const QString& BackUpFileName, const QString& DBFileName, const QString& UserId,
                 const QString& PassWord, bool PhoneForm)
{
    TBackupMod mod;
    mod.SetPhoneForm(PhoneForm);
    return mod.RestoreExecute(ServerType, ServerName, Port, BackUpFileName, DBFileName, UserId, PassWord);
}
