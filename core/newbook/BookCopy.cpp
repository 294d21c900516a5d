#include "BookCopy.h"

#include "AppRegistry.h"
#include "BookList.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "DatabaseLogin.h"
#include "Exceptions.h"
#include "FbError.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

struct TParsed {
    TServerType ServerType = stLocal;
    QString ServerName, Port, UserId, Password, Database;
    bool InterBase = false;
};

TParsed parse(const QString& cs)
{
    TParsed p;
    ParseConnectionString(cs, p.ServerType, p.ServerName, p.Port, p.UserId, p.Password, p.Database, p.InterBase);
    return p;
}

// Removes the temporary dump however the copy ends.
struct TTempFile {
    QString Path;
    ~TTempFile()
    {
        if (!Path.isEmpty()) QFile::remove(Path);
    }
};

}  // namespace

bool IsServerConnectionString(const QString& ConnectionString)
{
    return parse(ConnectionString).ServerType == stServer;
}

TOdsVersion OdsVersionOf(const QString& ConnectionString)
{
    return parse(ConnectionString).InterBase ? ovInterbase2020 : ovFireBied3;
}

bool CopyBookFile(TDatMod& DatMod, TCopyMethod Method, const QString& File, const QString& UserId,
                  const QString& Password, TOdsVersion OdsVersion)
{
    // A copy must not get round the source's book password.
    DatMod.DisConnectDB(true);
    if (!DatMod.LogIn(false)) return false;
    const QString source = DatMod.ConnectionStr();
    DatMod.DisConnectDB(true);

    // As a new book: made under a name of its own and renamed when complete,
    // so that a crash leaves no half copy, nor one with its source's
    // identity, under the book's name.
    if (QFileInfo::exists(File)) {
        zk::showError(QStringLiteral("ファイルが存在します。\r") + File);
        return false;
    }
    const QString making = TCreateDatMod::MakingName(File);
    QFile::remove(making);  // left by a copy that was cut short
    TWaitCursor wait;
    {
        TTempFile dump;
        GbakBackUpToTemp(source, dump.Path);
        if (!GbakRestore(stLocal, QString(), QString(), dump.Path, making, UserId, Password,
                         IsInterbaseOds(OdsVersion))) {
            QFile::remove(making);
            return false;
        }
    }

    try {
        TCreateDatMod dm;
        if (Method != TCopyMethod::cmAll) {
            dm.EmptySiwakeTable(making, UserId, OdsVersion, Password);
            dm.EmptyYosanTable(making, UserId, OdsVersion, Password);
            dm.EmptyDiaryTable(making, UserId, OdsVersion, Password);
            dm.EmptyMemoTable(making, UserId, OdsVersion, Password);
            if (Method == TCopyMethod::cmSettingsOnly) dm.EmptyReseveTable(making, UserId, OdsVersion, Password);
        }
        dm.SetNewDataBaseID(making, UserId, OdsVersion, Password);
        dm.SetSequence(IsInterbaseOds(OdsVersion));
        dm.Commit();
        dm.Close();
    } catch (const zk::Exception&) {
        QFile::remove(making);
        throw;
    }
    if (!QFile::rename(making, File)) {
        QFile::remove(making);
        throw zk::Exception(QStringLiteral("家計簿ファイルを作成できません: ") + File);
    }
    return true;
}

int CopyNewData(TDatMod& DatMod, TMyRegistryIniFile& Settings, const QString& SourceName, TCopyMethod Method,
                QString& NewName, QWidget* Parent)
{
    NewName.clear();
    const QString cs = Settings.ReadString(RegKeys::DataBaseList, SourceName, QString());
    if (IsServerConnectionString(cs)) {
        zk::showMessage(QStringLiteral("サーバー共有モードのデータからはコピーできません。"), zk::MsgType::Warning);
        return 0;
    }
    // Connecting a second book always lets go of the first.
    if (DatMod.DataBaseConnected()) DatMod.DisConnectDB(true);
    if (!DatMod.ConnectDataBase(SourceName)) return 0;

    // The copy keeps its source's format, whatever the dialog's check box says.
    const TOdsVersion ods = OdsVersionOf(DatMod.ConnectionStr());
    auto copy = [&DatMod, Method](const QString& File, const QString& UserId, const QString& Password,
                                  TOdsVersion OdsVersion, const TNewDBOption&) {
        return CopyBookFile(DatMod, Method, File, UserId, Password, OdsVersion);
    };
    QString name, file;
    const int result =
        CreateNewDataExe(Settings, name, file, copy, ndCopy, ods, DefaultPassword(), DefaultUserId(), Parent);
    if (result == mrOK) {
        if (DatMod.DataBaseConnected()) DatMod.DisConnectDB(true);
        if (DatMod.ConnectDataBase(name)) NewName = name;
    }
    return result;
}
