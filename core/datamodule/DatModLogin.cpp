// Opening a book, login and logout.
#include "AppRegistry.h"
#include "BookList.h"
#include "ConnectionFailure.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "DatabaseLogin.h"
#include "Exceptions.h"
#include "FbError.h"
#include "IniLogin.h"
#include "Prompt.h"
#include "UpdateDatMod.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

bool TDatMod::s_sqlLog = false;

namespace {

bool terminating()
{
    return QCoreApplication::closingDown();
}

const QString kPasswordAsk = QStringLiteral("パスワードを入力してください。");
const QString kPasswordWrong = QStringLiteral("パスワードが違います。もう一度。");
const QString kCannotConnect = QStringLiteral("データベースに接続できませんでした。");
const QString kServerPasswordAsk =
    QStringLiteral("家計簿「%1」のサーバーに接続します。\rユーザー名：%2\rパスワードを入力してください。");
const QString kServerPasswordRefused =
    QStringLiteral("サーバーがパスワードを受け付けませんでした。\r家計簿「%1」　ユーザー名：%2\rもう一度入力してください。");

// What a connection string says about logging in.
struct TLoginOf {
    TServerType type = stLocal;
    QString server, port, user, password, database;
    bool interBase = false;

    explicit TLoginOf(const QString& connectionString)
    {
        ParseConnectionString(connectionString, type, server, port, user, password, database, interBase);
    }
    // An InterBase-form book is a local file (the smartphone copy).
    bool serverBook() const { return type == stServer && !interBase; }
    zk::db::ConnectionParams params() const
    {
        // A phone-form book is attached without its database triggers.
        return BookConnectionParams(type, server, port, user, password, database, interBase);
    }
};

}  // namespace

std::optional<QString> TDatMod::askServerPassword(const QString& connectionString, const QString& bookName,
                                                  bool refused)
{
    const TLoginOf login(connectionString);
    const QString line = (refused ? kServerPasswordRefused : kServerPasswordAsk).arg(bookName, login.user);
    for (;;) {
        const std::optional<QString> typed = zk::prompt().askPassword(line);
        if (!typed) return std::nullopt;
        try {
            // Only in memory: the typed password is never written to the book list.
            return MakeConnectionString(true, login.server, login.port, login.user, *typed, login.database,
                                        login.interBase);
        } catch (const zk::Exception& e) {
            zk::showError(e.message());
        }
    }
}

std::optional<QString> TDatMod::logInLoop(QString connectionString, const QString& bookName,
                                          const std::function<void(const QString&)>& attempt)
{
    bool refused = false;
    for (;;) {
        const TLoginOf login(connectionString);
        // A server book whose password could not be kept, or that the
        // server refused, asks for it; cancelling opens nothing.
        if (login.serverBook() && (refused || login.password.isEmpty())) {
            const std::optional<QString> withPassword = askServerPassword(connectionString, bookName, refused);
            if (!withPassword) return std::nullopt;
            connectionString = *withPassword;
        }
        try {
            attempt(connectionString);
            return connectionString;
        } catch (const zk::db::DatabaseError& e) {
            if (login.serverBook() && e.isLoginRefused()) {
                refused = true;
                continue;
            }
            ShowConnectionFailure(e, login.serverBook());
        } catch (const zk::Exception& e) {
            zk::showError(e.message());
        }
        zk::showError(kCannotConnect);
        return std::nullopt;
    }
}

std::optional<QString> TDatMod::ReachBook(const QString& inDataName)
{
    const QString cs = GetConnectString(inDataName);
    if (cs.isEmpty()) {
        zk::showError(QStringLiteral("指定された接続設定が見つかりません。： ") + inDataName);
        return std::nullopt;
    }
    return logInLoop(cs, inDataName, [](const QString& connectionString) {
        const zk::db::ConnectionParams p = TLoginOf(connectionString).params();
        zk::db::Connection probe(p);
        probe.open();
        // A book whose making on a server broke off is not a book yet.
        if (!p.server.isEmpty() && IsHalfMadeBook(probe)) throw zk::Exception(HalfMadeBookMessage());
        probe.close();
    });
}

std::unique_ptr<zk::db::AttachAhead> TDatMod::AttachTheOnlyBookAhead()
{
    try {
        ReadIniLogin();
        TBookList books = AppBookList();
        if (books.Count() != 1) return nullptr;
        const QString name = books.Names().first();
        // A server book is not read further: its password may have to move
        // to the secret store or be asked, which is the open's to do.
        if (TLoginOf(AppSettings().ReadString(RegKeys::DataBaseList, name, QString())).type != stLocal) return nullptr;
        const TLoginOf login(books.ConnectString(name));
        if (login.type != stLocal) return nullptr;
        return std::make_unique<zk::db::AttachAhead>(login.params());
    } catch (const zk::Exception&) {
        // The open reads the list again and says what is wrong.
        return nullptr;
    }
}

QString TDatMod::GetConnectString(const QString& inDataName)
{
    TBookList books = AppBookList();
    if (!books.Contains(inDataName)) return {};
    return books.ConnectString(inDataName);
}

bool TDatMod::ConnectDataBase(const QString& inDataName)
{
    const QString cs = GetConnectString(inDataName);
    if (cs.isEmpty()) {
        zk::showError(QStringLiteral("指定された接続設定が見つかりません。： ") + inDataName);
        return false;
    }
    return OpenConnection(cs, inDataName);
}

bool TDatMod::OpenConnection(const QString& connectionString, const QString& bookName)
{
    m_connectionStr = connectionString;
    m_currentDataName = bookName;
    const bool opened = logInLoop(connectionString, bookName, [this](const QString& cs) {
                            m_connectionStr = cs;
                            MainConnectionOpen();
                        }).has_value();
    return opened && m_dataBaseOpened;
}

void TDatMod::connectionParamsFromString()
{
    const TLoginOf login(m_connectionStr);
    m_serverType = login.type;
    m_connection.setParams(login.params());
    m_interBase = login.interBase;
}

void TDatMod::MainConnectionOpen()
{
    if (!m_connection.isConnected()) {
        ClearNameCaches();  // codes cached for another book must never reach this one
        connectionParamsFromString();
        m_connection.open();
        // A book whose making on a server broke off is not a book yet.
        if (!m_connection.params().server.isEmpty() && IsHalfMadeBook(m_connection)) {
            m_connection.close();
            throw zk::Exception(HalfMadeBookMessage());
        }
        m_lastUpdateTime = m_lastDiaryUpdateTime = QDateTime::currentDateTime();
        if (!TUpdateDatMod::CheckDbVersion(*this, m_interBase)) {
            MainConnectionClose();
            return;
        }
        openSettings();
    }
    m_dataBaseOpened = true;
    startAlerter();
    TDatModServices::call(m_services.CalcStatusTotals, "status totals");
}

void TDatMod::MainConnectionClose()
{
    const bool wasUp = m_connection.isConnected();
    if (wasUp) {
        try {
            m_alerter->stop();
            TDatModServices::call(m_services.ClearCategoryTreeViews, "category tree views");
            closeDataSets();
        } catch (...) {
            // The disconnect below must happen whatever the close work met.
        }
    }
    try {
        if (m_transaction->isActive()) m_transaction->rollback();
    } catch (...) {
    }
    m_connection.close();
    m_dataBaseOpened = false;
    m_unreachableTold = false;
    if (wasUp) {
        ClearEventFlags();
        clearBookCaches();
        if (m_onBookClosed) m_onBookClosed();
        m_passwordMessage = kPasswordAsk;
        if (!terminating()) TDatModServices::call(m_services.ShowOffline, "offline status");
    }
}

std::optional<QString> TDatMod::AskPassWord(const QString& messageLine)
{
    return m_services.AskBookPassword ? m_services.AskBookPassword(messageLine)
                                      : zk::prompt().askPassword(messageLine);
}

bool TDatMod::CheckPassWord()
{
    const QString stored = bookPassword();
    if (stored.isEmpty()) return true;
    for (;;) {
        const std::optional<QString> entry = AskPassWord(m_passwordMessage);
        if (!entry) return false;
        // Compared with the stored text read again: another program may just have changed it.
        if (*entry == bookPassword()) return true;
        m_passwordMessage = kPasswordWrong;
    }
}

bool TDatMod::LogIn(bool inNoCheckPassWord)
{
    try {
        MainConnectionOpen();
        if (m_connection.isConnected()) {
            if (!inNoCheckPassWord && !CheckPassWord()) {
                MainConnectionClose();
                return false;
            }
            AfterLogIn();
        }
        return m_connection.isConnected();
    } catch (const zk::Exception& e) {
        if (m_connection.isConnected()) MainConnectionClose();
        zk::showError(e.message());
        return false;
    }
}

void TDatMod::AfterLogIn()
{
    if (!m_syncBuild) TDatModServices::call(m_services.SetCaption, "main window caption", m_currentDataName);
    if (!m_interBase) WriteCurrentDataName(AppSettings(), m_currentDataName);
    LoadSetting(false);
    if (m_syncBuild) return;
    TDatModServices::call(m_services.BuildScreenTabs, "screen tabs");
    int selectYear = QDate::currentDate().year();
    const int year = QDate::currentDate().year();
    if (CheckHolidyList(year, year, true, selectYear) == 6)
        TDatModServices::call(m_services.ShowCalendarSettings, "calendar settings", year, year, selectYear);
}

bool TDatMod::OpenKakeibo(const QString& ConnectionStr)
{
    if (terminating()) return false;
    try {
        m_selectDataCanceled = false;
        // The user's options of the last run (the assistant's writing mode,
        // the extra edit buttons, ...) before any screen opens.
        if (!m_syncBuild) LoadCommonOption();
        if (!ConnectionStr.isEmpty()) {
            if (!OpenConnection(ConnectionStr, QStringLiteral("Mobile"))) return false;
            if (!m_connection.isConnected()) return false;
            if (!CheckPassWord()) {
                MainConnectionClose();
                return false;
            }
            AfterLogIn();
            return true;
        }
        TBookList books = AppBookList();
        const int count = books.Count();
        if (count == 0) {
            const TWizardResult r =
                TDatModServices::ask(m_services.RunNewBookWizard, "new book wizard", TWizardResult::Cancel);
            if (r == TWizardResult::Convert) {
                if (TDatModServices::ask(m_services.ExecDataConverter, "data converter", false)) return false;
            } else if (r != TWizardResult::OK) {
                return false;
            }
            LoadCommonOption();
            if (m_connection.isConnected()) LogIn(false);
            return true;
        }
        if (count == 1) {
            if (!ConnectDataBase(books.Names().first())) return false;
            if (m_connection.isConnected()) LogIn(false);
            return true;
        }
        m_selectDataCanceled = true;
        if (TDatModServices::ask(m_services.RunBookChooser, "book chooser", false)) m_selectDataCanceled = false;
        return true;
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        return false;
    }
}

void TDatMod::DisConnectDB(bool)
{
    if (m_connection.isConnected()) MainConnectionClose();
}

void TDatMod::LogOut(bool inAutoBackUp, bool inClosing)
{
    if (m_syncBuild) {
        DisConnectDB(true);
        return;
    }
    saveOpenNodes();
    TDatModServices::call(m_services.CloseScreens, "close screens", inClosing);
    TDatModServices::call(m_services.CloseOtherWindows, "close windows");
    DisConnectDB(true);
    TDatModServices::call(m_services.FocusMainWindow, "focus main window");
    if (inAutoBackUp && !m_interBase) DoAutoBackUp(inClosing);
    TDatModServices::call(m_services.SetCaption, "main window caption", QStringLiteral("オフライン"));
}

void TDatMod::DoAutoBackUp(bool inClosing)
{
    if (m_interBase) return;
    TDatModServices::call(m_services.SetCaption, "main window caption", QStringLiteral("自動バックアップ中"));
    TDatModServices::call(m_services.RunAutoBackUp, "automatic backup", m_currentDataName, m_connectionStr,
                          !inClosing);
}

bool TDatMod::CheckDataBaseOpened()
{
    // A server may have gone away since the last request without anything
    // noticing; one round trip tells.
    if (m_dataBaseOpened && m_connection.isConnected() && IsServerBook() && !m_connection.ping()) dropLostConnection();
    if (m_dataBaseOpened && !m_connection.isConnected() && !reattach()) tellServerUnreachable();
    return m_connection.isConnected();
}

bool TDatMod::IsServerBook() const
{
    return m_serverType == stServer && !m_interBase;
}

void TDatMod::dropLostConnection()
{
    // The dropped state: the book stays opened, the screens keep their rows
    // and edits, and the next request makes a new attachment.
    try {
        m_alerter->stop();
    } catch (...) {
    }
    m_connection.close();  // lets go of every handle; a lost link is no error here
}

bool TDatMod::reattach()
{
    // The same settings, a new attachment: the datasets, queries and the
    // main transaction of the screens stay and use it.
    try {
        m_connection.open();
    } catch (const zk::Exception&) {
        return false;
    }
    m_unreachableTold = false;
    // Others may have saved while this program was cut off: the screens
    // reload when next shown, the status bar at the next idle turn.
    m_lastUpdateTime = m_lastDiaryUpdateTime = QDateTime::currentDateTime();
    StatusTotalFlag = true;
    startAlerter();
    return true;
}

void TDatMod::tellServerUnreachable()
{
    if (m_unreachableTold) return;
    m_unreachableTold = true;
    zk::showError(ServerUnreachableText());
}

QString TDatMod::ServerUnreachableText()
{
    return QStringLiteral("サーバーに接続できません。サーバーが動いているか、ネットワークにつながっているか"
                          "確認してください。\r入力中のデータは画面に残っています。つながってから、もう一度保存してください。");
}

QString TDatMod::InitSqlLog(const QStringList& arguments)
{
    s_sqlLog = false;
    for (const QString& a : arguments.mid(1))
        if (a.compare(QLatin1String("/D"), Qt::CaseInsensitive) == 0 || a.compare(QLatin1String("-D"), Qt::CaseInsensitive) == 0)
            s_sqlLog = true;
    if (!s_sqlLog) return {};
    // Under the user's own folder, never a fixed drive path; the file never
    // receives connection strings or passwords.
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Zumika/ZumiLog");
    QDir().mkpath(dir);
    const QString file =
        dir + u'/' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")) + QStringLiteral(".log");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.close();
    return file;
}

void TDatMod::ReadIniLogin()
{
    // The login override lives beside the program; it never reaches a log.
    QString user = DefaultUserId();
    QString password = DefaultPassword();
    ::ReadIniLogin(ProgramFolder() + QStringLiteral("Zumika.ini"), user, password);
    SetDefaultUserId(user);
    SetDefaultPassword(password);
}
