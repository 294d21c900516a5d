/*
 * Creates a new book from the name and file entered in the wizard: it proposes and checks the
 * pair, has the database file made, then registers the book and makes it the current one.
 * CreateNewDataExe ties this together by keeping a closure alive while the modal wizard runs and
 * calls back into it. Proposals and checks work on a snapshot of the registered names and files,
 * read from the settings beforehand. The function that makes the file is passed in, so the flow
 * does not depend on how the database is built.
 */
#include "NewBook.h"

#include "AppRegistry.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "FormInputNewDataName.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

const QString DefaultBaseName = QStringLiteral("新規家計簿");

// Without a folder the bare name comes back, not a path from the root. Cleaning removes doubled
// slashes: "/data/" and "a.fdb" give "/data/a.fdb".
QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty()) return name;
    return QDir::cleanPath(folder + u'/' + name);
}

// The file name without its folder; the stored path of a server book may
// use either separator.
QString fileNameOf(const QString& path)
{
    // With no separator both searches give -1, so the whole text is returned; a path ending in a
    // separator gives an empty name.
    const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(at + 1);
}

// Returns an empty string for a bare file name. A file directly under the root keeps the slash:
// "/a.fdb" gives "/", while "/data/a.fdb" gives "/data".
QString folderOf(const QString& path)
{
    const qsizetype at = path.lastIndexOf(u'/');
    return at < 0 ? QString() : path.left(at == 0 ? 1 : at);
}

// Ignores case, so two names differing only in upper and lower case count as the same.
bool containsName(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

}  // namespace

QString NewBookExtension(bool InterBase)
{
    return InterBase ? QStringLiteral(".ib") : QStringLiteral(".fdb");
}

// Takes the snapshot the naming functions work on. It is not updated afterwards, so books
// registered later need a fresh one.
TNewDataContext ReadNewDataContext(TMyRegistryIniFile& Settings, bool InterBase)
{
    TNewDataContext c;
    c.DataPlace = ReadDataPlace(Settings);
    while (c.DataPlace.size() > 1 && c.DataPlace.endsWith(u'/')) c.DataPlace.chop(1);
    c.InterBase = InterBase;
    c.BookNames = Settings.ReadSection(RegKeys::DataBaseList);
    for (const QString& name : std::as_const(c.BookNames)) {
        // Only the file is wanted: the stored text is enough, no password needed.
        TConnectionStringUtil util;
        util.SetConnectionString(Settings.ReadString(RegKeys::DataBaseList, name, QString()));
        // One entry is added per name, even an empty one, so both lists keep the same length and
        // order.
        c.BookFiles << util.GetValue(u"Database");
    }
    return c;
}

QString NewDataFileFor(const TNewDataContext& Context, const QString& Name)
{
    return joinPath(Context.DataPlace, MakeSafeFileName(Name) + NewBookExtension(Context.InterBase));
}

// A given name is only trimmed and paired with its file; whether it is free is left to
// CheckNewDataName. Without one, the first number is taken that is free as a registered name, as a
// registered file and on disk.
TNewDataName MakeDefaultNewDataName(const TNewDataContext& Context, const QString& Name)
{
    const QString given = Name.trimmed();
    if (!given.isEmpty()) return {given, NewDataFileFor(Context, given)};

    QStringList usedFiles;
    for (const QString& f : Context.BookFiles) usedFiles << fileNameOf(f);
    // Name and file always share the number. If 新規家計簿1 is registered and another book uses
    // 新規家計簿_2.fdb, 1 fails on the name and 2 on the file, so the proposal is 新規家計簿3 with
    // 新規家計簿_3.fdb, provided that file does not exist.
    for (int n = 1;; ++n) {
        const QString name = DefaultBaseName + QString::number(n);
        if (containsName(Context.BookNames, name)) continue;
        const QString fileName = DefaultBaseName + u'_' + QString::number(n) + NewBookExtension(Context.InterBase);
        if (containsName(usedFiles, fileName)) continue;
        const QString file = joinPath(Context.DataPlace, fileName);
        if (QFileInfo::exists(file)) continue;
        return {name, file};
    }
}

// Returns the message to show, or an empty string when the pair can be used. File is completed in
// place, and stays so even if a later check fails: "my" becomes "my.fdb" and then a path in the
// data folder.
QString CheckNewDataName(const TNewDataContext& Context, const QString& Name, QString& File, bool OnExecute)
{
    if (fileNameOf(File).isEmpty()) return QStringLiteral("ファイル名が不正です。");
    if (QFileInfo(fileNameOf(File)).suffix().isEmpty()) File += NewBookExtension(Context.InterBase);
    if (QDir::isRelativePath(File)) File = joinPath(Context.DataPlace, File);

    if (Name.trimmed().isEmpty()) return QStringLiteral("家計簿の名称を入力してください。");
    const QString folder = folderOf(File);
    if (folder.isEmpty()) return QStringLiteral("家計簿の場所を入力してください。");
    if (containsName(Context.BookNames, Name.trimmed())) return QStringLiteral("この名称はすでに使われています。");
    // A missing folder is created only on execution; a check while the user is still moving
    // through the pages leaves the disk untouched.
    if (OnExecute && !QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return QStringLiteral("データフォルダが作れません。");
    if (QFileInfo::exists(File)) return QStringLiteral("ファイルが存在します。");
    return {};
}

// ---------------------------------------------------------------------------

TNewDataClosure::TNewDataClosure(TMyRegistryIniFile& Settings, TFuncNewDB CreateNewData, TNewDatatype NewDatatype,
                                 TOdsVersion OdsVersion, QString Password, QString UserId)
    : FSettings(Settings), FCreateNewData(std::move(CreateNewData)), FNewDatatype(NewDatatype),
      FOdsVersion(OdsVersion), FPassword(std::move(Password)), FUserId(std::move(UserId))
{
}

// The file is created first and registered only on success, so a failed creation leaves neither a
// list entry nor a changed current book. False tells the caller that no book was made.
bool TNewDataClosure::Execute(const QString& Name, const QString& File, const TNewDBOption& Options)
{
    const bool interBase = IsInterbaseOds(FOdsVersion);
    QString file = File;
    // An empty file falls back to the data folder and a file name made from the book's name.
    if (file.isEmpty()) {
        const QString place = ReadDataPlace(FSettings);
        file = joinPath(place, MakeSafeFileName(Name) + NewBookExtension(interBase));
        if (!QDir().mkpath(place)) {
            zk::showError(QStringLiteral("データフォルダが作れません。\r") + file);
            return false;
        }
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        zk::showError(QStringLiteral("データフォルダが作れません。\r") + folder);
        return false;
    }
    {
        // The inner block ends the wait cursor before the closing message waits for the user.
        TWaitCursor wait;
        if (!FCreateNewData(file, FUserId, FPassword, FOdsVersion, Options)) return false;
    }

    // Only the file and its format are filled in; the other texts of the connection string stay
    // empty.
    TBookList(FSettings, AppSecretStore()).Write(Name, MakeConnectionString(false, {}, {}, {}, {}, file, interBase));
    WriteCurrentDataName(FSettings, Name);
    // Only the first start takes these options over as program settings; books made later leave
    // them as they are. YokoMove sets two keys so that both begin with the same value.
    if (FNewDatatype == ndStart) {
        FSettings.WriteBool(RegKeys::Common, RegKeys::SelecterYokoMove, Options.YokoMove);
        FSettings.WriteBool(RegKeys::Common, RegKeys::YokoMove, Options.YokoMove);
        FSettings.WriteBool(RegKeys::Common, RegKeys::AllBtnShow, Options.AllBtnShow);
    }
    zk::showMessage(Name + QStringLiteral("　を作成しました。"), zk::MsgType::Information);
    return true;
}

TProcNewDBOption TNewDataClosure::Prc()
{
    // The callback holds a plain pointer to this closure, so the closure must outlive every call.
    // CreateNewDataExe ensures that by keeping it as a local until the wizard has returned.
    return [this](const QString& Name, const QString& File, const TNewDBOption& Options) {
        return Execute(Name, File, Options);
    };
}

// ---------------------------------------------------------------------------

int ShowInputNewDataName(TMyRegistryIniFile& Settings, const QString& Name, bool InterBase,
                         const TProcNewDBOption& Prc, TNewDatatype NewDatatype, QString& DataBaseFile,
                         QString& outName, QWidget* Parent)
{
    // The first start has no main window yet: the wizard stands on its own.
    TFormInputNewDataName wizard(NewDatatype, NewDatatype == ndStart ? nullptr : Parent);
    // All of this has to be set before exec, since the wizard fills its name page when first
    // shown.
    wizard.SetAppliIni(&Settings);
    wizard.SetDataName(Name.trimmed());
    wizard.SetPrc(Prc);
    wizard.SetInterBase(InterBase);
    const int result = wizard.exec();
    // On any other result the caller's two strings are left unchanged.
    if (result == mrOK) {
        DataBaseFile = wizard.DataBaseFile();
        outName = wizard.DataName();
    }
    return result;
}

int CreateNewDataExe(TMyRegistryIniFile& Settings, QString& Name, QString& DataBaseFile,
                     const TFuncNewDB& CreateNewData, TNewDatatype NewDatatype, TOdsVersion OdsVersion,
                     const QString& Password, const QString& UserId, QWidget* Parent)
{
    // Name brings in the proposal and takes back the chosen name. After a cancel it holds the
    // trimmed proposal and DataBaseFile is empty.
    TNewDataClosure closure(Settings, CreateNewData, NewDatatype, OdsVersion, Password, UserId);
    Name = Name.trimmed();
    DataBaseFile.clear();
    QString file, name;
    const int result = ShowInputNewDataName(Settings, Name, IsInterbaseOds(OdsVersion), closure.Prc(), NewDatatype,
                                            file, name, Parent);
    if (result == mrOK) {
        Name = name;
        DataBaseFile = file;
    }
    return result;
}

// The standard creator handed to CreateNewDataExe by the dialog. It adds the current year, which
// the callback's signature does not carry.
bool CreateNewBookFile(const QString& NewDB, const QString& UserId, const QString& Password, TOdsVersion OdsVersion,
                       const TNewDBOption& NewDBOption)
{
    TWaitCursor wait;
    return CreateNewKakeiboDB(NewDB, UserId, OdsVersion, Password, NewDBOption, QDate::currentDate().year());
}
