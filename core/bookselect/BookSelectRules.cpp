#include "BookSelectRules.h"

#include "AppRegistry.h"
#include "BookFileForm.h"
#include "ConnectionFailure.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "DatabaseLogin.h"
#include "FbError.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QDate>

// ---------------------------------------------------------------------------
TBookConnection TBookConnection::FromConnectionString(const QString& connectionString)
{
    TServerType type = stLocal;
    TBookConnection c;
    ParseConnectionString(connectionString, type, c.ServerName, c.Port, c.UserId, c.Password, c.Database,
                          c.InterBase);
    c.ServerMode = type == stServer;
    if (!c.ServerMode) {
        // The parse hands a local book the default login; it is not the entry's to show.
        c.ServerName.clear();
        c.Port.clear();
        c.UserId.clear();
        c.Password.clear();
    } else if (c.Port.isEmpty()) {
        c.Port = BookSelectText::DefaultPort;
    }
    return c;
}

QString TBookConnection::ToConnectionString() const
{
    return MakeConnectionString(ServerMode, ServerName, Port, UserId, Password, Database, InterBase);
}

void TBookConnection::SetServerMode(bool on)
{
    ServerMode = on;
    if (on && Port.isEmpty()) Port = BookSelectText::DefaultPort;
}

std::optional<zk::db::ConnectionParams> ConnectionTestParams(const TBookConnection& c)
{
    if (c.ServerMode && c.ServerName.trimmed().isEmpty()) {
        zk::showError(BookSelectText::ServerNameEmpty);
        return std::nullopt;
    }
    // As the data module opens the book (a phone-form book is a local file
    // and runs none of its triggers), with the default login off a server.
    const bool onServer = c.ServerMode && !c.InterBase;
    return BookConnectionParams(c.ServerMode ? stServer : stLocal, c.ServerName, c.Port,
                                onServer ? c.UserId : DefaultUserId(), onServer ? c.Password : DefaultPassword(),
                                c.Database, c.InterBase);
}

bool RunConnectionTest(const TBookConnection& c)
{
    const std::optional<zk::db::ConnectionParams> p = ConnectionTestParams(c);
    if (!p) return false;
    if (p->server.isEmpty()) {
        // A file of another engine or no database at all is refused before
        // the engine sees it; a missing file is the engine's to report.
        const TBookFileForm form = BookFileFormOf(p->database);
        if (form == TBookFileForm::InterBase || form == TBookFileForm::NotDatabase) {
            zk::showError(BookFileFormMessage(form, p->database));
            return false;
        }
    }
    const auto askYes = [](const QString& text) {
        return zk::prompt().ask(text, zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No},
                                zk::MsgButton::No) == zk::MsgButton::Yes;
    };
    const auto make = [&p] {
        {
            TWaitCursor wait;
            CreateNewKakeiboDBOnServer(*p, TNewDBOption{}, QDate::currentDate().year());
        }
        zk::showMessage(BookSelectText::MadeOnServer, zk::MsgType::Information);
    };
    try {
        std::optional<zk::db::Connection> connection;
        try {
            TWaitCursor wait;
            connection.emplace(*p);
            connection->open();
        } catch (const zk::db::DatabaseError& e) {
            // A server without a file of that name: the book can be made there.
            if (p->server.isEmpty() || !e.hasCode(zk::db::gds::io_error) ||
                !askYes(BookSelectText::MakeOnServerAsk.arg(p->database)))
                throw;
            make();
            connection.emplace(*p);
            connection->open();
        }
        // A book whose making there broke off is dropped and made again.
        if (!p->server.isEmpty() && IsHalfMadeBook(*connection)) {
            if (!askYes(BookSelectText::RemakeOnServerAsk.arg(p->database))) {
                zk::showError(HalfMadeBookMessage());
                return false;
            }
            connection->dropDatabase();
            make();
            connection.emplace(*p);
            connection->open();
        }
        connection->close();
    } catch (const zk::db::DatabaseError& e) {
        ShowConnectionFailure(e, c.ServerMode);
        return false;
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        return false;
    }
    zk::showMessage(BookSelectText::TestOk, zk::MsgType::Information);
    return true;
}

// ---------------------------------------------------------------------------
TSelectDataModel::TSelectDataModel(TDatMod& dm, TBookList books, TMyRegistryIniFile& settings)
    : FDatMod(dm), FBooks(std::move(books)), FSettings(settings)
{
    FDatMod.SetSelectDataCanceled(true);
    FSelectData = ReadCurrentDataName(FSettings);
}

void TSelectDataModel::Fill()
{
    FNames = FBooks.Names();
    FConnectionStrings.clear();
    for (const QString& name : FNames) FConnectionStrings.append(FBooks.ConnectString(name));
    int index = -1;
    for (int i = 0; i < FNames.size(); ++i)
        if (FNames[i].compare(FSelectData, Qt::CaseInsensitive) == 0) index = i;
    if (index < 0 && !FNames.isEmpty()) index = std::clamp(FItemIndex, 0, int(FNames.size()) - 1);
    FItemIndex = index;
}

QString TSelectDataModel::SelectedName() const
{
    return FItemIndex >= 0 && FItemIndex < FNames.size() ? FNames[FItemIndex] : QString();
}

TBookConnection TSelectDataModel::Selected() const
{
    if (FItemIndex < 0 || FItemIndex >= FConnectionStrings.size()) return {};
    return TBookConnection::FromConnectionString(FConnectionStrings[FItemIndex]);
}

void TSelectDataModel::Select(int index)
{
    if (index < 0 || index >= FNames.size()) return;
    FItemIndex = index;
    FSelectData = FNames[index];
}

bool TSelectDataModel::Open()
{
    const QString name = SelectedName();
    if (name.isEmpty()) return false;
    try {
        TWaitCursor wait;
        // The book open now stays open until the chosen one is known to
        // open: a refused password or an unreachable server changes nothing.
        const std::optional<QString> connectionString = FDatMod.ReachBook(name);
        if (!connectionString) return false;
        if (FDatMod.DataBaseConnected()) FDatMod.LogOut(true, false);
        if (!FDatMod.OpenConnection(*connectionString, name)) return false;
        if (FDatMod.DataBaseConnected()) FDatMod.LogIn(false);
    } catch (const zk::Exception& e) {
        if (FDatMod.DataBaseConnected()) FDatMod.MainConnectionClose();
        zk::showError(e.message());
    }
    if (!FDatMod.DataBaseConnected()) return false;
    FDatMod.SetSelectDataCanceled(false);
    return true;
}

void TSelectDataModel::Cancel()
{
    FDatMod.SetSelectDataCanceled(true);
}

bool TSelectDataModel::Remove()
{
    const QString name = SelectedName();
    if (name.isEmpty()) return false;
    if (Count() <= 1) {
        zk::showMessage(BookSelectText::CannotEmpty, zk::MsgType::Confirmation);
        return false;
    }
    if (!zk::confirmOkCancel(name + BookSelectText::RemoveAsk + QStringLiteral("\r\n") + BookSelectText::RemoveNote,
                             zk::MsgType::Warning))
        return false;
    // Only the registration goes; the book file is never touched here.
    FBooks.Remove(name);
    FSettings.UpdateFile();
    Fill();
    return true;
}

void TSelectDataModel::AfterSaved(const QString& name)
{
    FSelectData = name;
    Fill();
    if (!FNames.isEmpty() && SelectedName().compare(name, Qt::CaseInsensitive) != 0) FItemIndex = 0;
}

bool TSelectDataModel::TestConnection() const
{
    if (FItemIndex < 0) return false;
    return RunConnectionTest(Selected());
}

// ---------------------------------------------------------------------------
TConnectSetteiModel::TConnectSetteiModel(TBookList books) : FBooks(std::move(books)) {}

void TConnectSetteiModel::SetDataName(const QString& name)
{
    FOriginalName = name;
    Name = name;
    Entry = TBookConnection::FromConnectionString(FBooks.ConnectString(name));
}

bool TConnectSetteiModel::Save()
{
    const QString name = DataName();
    if (name.isEmpty()) {
        zk::showMessage(BookSelectText::NameEmpty, zk::MsgType::Warning);
        return false;
    }
    const bool isNew = FOriginalName.isEmpty();
    // Exactly the same spelling counts as unchanged. A change of case only
    // is refused as a used name: the store would keep the old spelling and
    // removing the old name would then remove the entry itself.
    const bool renamed = !isNew && name != FOriginalName;
    if ((isNew || renamed) && FBooks.Contains(name)) {
        zk::showMessage(BookSelectText::NameUsed, zk::MsgType::Warning);
        return false;
    }
    try {
        // Built before anything is asked or changed: a value that cannot be
        // written leaves the list as it was.
        const QString connectionString = Entry.ToConnectionString();
        if (!isNew && !zk::confirmYesNo(FOriginalName + BookSelectText::ChangeAsk)) return false;
        // The new entry is written before the old one goes, so a failed
        // write never loses the registration.
        const TPasswordKeeping kept = FBooks.Write(name, connectionString);
        if (renamed) {
            FBooks.Remove(FOriginalName);
            // The current book keeps being the current one under its new name;
            // the old name would make the next start choose another book.
            TMyRegistryIniFile& settings = FBooks.Settings();
            if (ReadCurrentDataName(settings).compare(FOriginalName, Qt::CaseInsensitive) == 0)
                WriteCurrentDataName(settings, name);
        }
        if (kept == TPasswordKeeping::NotKept)
            zk::showMessage(BookSelectText::PasswordNotKept, zk::MsgType::Warning);
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        return false;
    }
    return true;
}
