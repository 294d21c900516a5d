#pragma once
// The main data module: the one connection to the open book, its single
// writing transaction, new key numbers from the book's generators and the
// server time with which rows are stamped.
#include "Connection.h"
#include "CommonState.h"
#include "DatModServices.h"
#include "DefineUnit.h"
#include "EventListener.h"
#include "Query.h"
#include "Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class TDBUtility;
namespace zk::ds {
class TClientDataSet;
class TDataSetProvider;
}  // namespace zk::ds

// Flags the change events set and the idle handlers read (and clear).
extern bool RefreshImmediateFlag;
extern bool ListChangedFlag;
extern bool ReserveListChangedFlag;
extern bool EventWaitingFlag;
extern bool RefreshScreensFlag;
extern bool StatusTotalFlag;
// All of them but StatusTotalFlag to False.
void ClearEventFlags();

enum TPostEvent { peRefreshImmediate, peRefreshData };
QString PostEventName(TPostEvent e);

// ---- card repayments, day rows and name caches (DatModCredit.cpp, DataUtility.cpp)
namespace zk::ds {
enum class TUpdateKind;
}
// The cards and months whose automatic repayment a save recomputes.
using TCreditAutoPayList = std::vector<TCreditAutoPayData>;
// Empties the item, shop and person name caches of DataUtility; the data
// module calls it whenever a book is connected or closed.
void ClearNameCaches();
// ---- end of card repayments, day rows and name caches


// One entry of a pick list: its text and the code attached to it (none for
// a fixed entry such as "すべて").
struct TStringListItem {
    QString Text;
    std::optional<int> Code;
    bool operator==(const TStringListItem&) const = default;
};
using TStringListItems = QList<TStringListItem>;

// The journal filter of the account summary. The codes count only while
// JyoukenON; 0 is no filter.
struct TJyouken {
    int HimokuCode = 0;
    int HinmeiCode = 0;
    int ShopCode = 0;
    int PersonCode = 0;
    int KouzaCode = 0;
    QDate StartDate;  // invalid: no lower bound
    QDate EndDate;    // invalid: no upper bound
    bool IncludeReserve = false;
    bool JyoukenON = false;
};

class TDatMod;
class TDBIniFile;
class TMyDBGrid;
namespace zk::ds {
class TClientDataSet;
class TDataSetProvider;
}
class TDateEngine;
class TDateListCalendar;
class TNenSyukeiData;
class INenSyukeiSource;

// The parts of the book's model that live as long as the data module.
struct TDatModModel {
    explicit TDatModModel(TDatMod& dm);
    ~TDatModModel();
    std::unique_ptr<TDateListCalendar> Calendar;
    std::unique_ptr<INenSyukeiSource> Source;
    std::unique_ptr<TDateEngine> DateEngine;
    std::unique_ptr<TNenSyukeiData> NenSyukei;
};

class TDatMod : public QObject, public ICommonStateHost {
    Q_OBJECT
public:
    explicit TDatMod(QObject* parent = nullptr);
    ~TDatMod() override;

    // The services of windows and subsystems above this module.
    TDatModServices& Services() { return m_services; }

    // ---- opening a book, login and logout
    bool OpenKakeibo(const QString& ConnectionStr);
    bool ConnectDataBase(const QString& inDataName);
    QString GetConnectString(const QString& inDataName);
    bool OpenConnection(const QString& connectionString, const QString& bookName);
    void MainConnectionOpen();
    void MainConnectionClose();
    bool LogIn(bool inNoCheckPassWord);
    bool CheckPassWord();
    void AfterLogIn();
    void LogOut(bool inAutoBackUp, bool inClosing);
    void DisConnectDB(bool inRemovePassword);
    void DoAutoBackUp(bool inClosing);
    bool CheckDataBaseOpened();
    // For the book chooser, before the open book is logged out: the
    // connection string with which the registered book opens, its server
    // password asked for when missing or refused, proved by an attachment
    // of its own that is closed again. nullopt, after the messages, when it
    // does not open or the user gave up.
    std::optional<QString> ReachBook(const QString& inDataName);
    // The open book is reached through a server.
    bool IsServerBook() const;
    // What the user reads when a server book cannot be reached.
    static QString ServerUnreachableText();
    // The "Zumika.ini" override of the default database login.
    static void ReadIniLogin();
    // The attach of the book OpenKakeibo(QString()) opens without a question:
    // the only registered book, when it is a file on this machine. Begun now
    // on a thread of its own, for MainConnection().offer; null when the user
    // has no book, several, or one on a server.
    static std::unique_ptr<zk::db::AttachAhead> AttachTheOnlyBookAhead();

    // ---- the book password (kept in the book's SETTING table only)
    // The line shown above the next password entry. CheckPassWord asks with
    // it; a wrong entry changes it, and closing the connection resets it to
    // "パスワードを入力してください。". The password procedure sets it first.
    const QString& PasswordMessage() const { return m_passwordMessage; }
    void SetPasswordMessage(const QString& s) { m_passwordMessage = s; }
    // Asks for a password with the message line: the AskBookPassword
    // service, or the prompt when none is installed. nullopt: cancelled.
    std::optional<QString> AskPassWord(const QString& messageLine);
    // Stores the book's password ("User"/"Password") and saves it at once;
    // an empty text removes the protection. Throws when it cannot be stored.
    void SaveDataPassword(const QString& text);
    static void SetSqlLog(bool on) { s_sqlLog = on; }
    static bool SqlLog() { return s_sqlLog; }
    // The "D" switch (with "-" or "/", any case) turns the SQL log on: an
    // empty log file named by the start time in the folder "ZumiLog" of the
    // user's data folder. Returns the file, empty when the switch is off.
    static QString InitSqlLog(const QStringList& arguments);

    // ---- book settings (loaded after login and on request)
    bool LoadSetting(bool iniOnly);
    void LoadCommonOption();
    // The book's SETTING values (section, key); a missing one is written
    // with its default on first read.
    QString ReadBookString(const QString& section, const QString& ident, const QString& defaultValue);
    int ReadBookInteger(const QString& section, const QString& ident, int defaultValue);
    bool ReadBookBool(const QString& section, const QString& ident, bool defaultValue);
    void WriteBookString(const QString& section, const QString& ident, const QString& value);
    // The book's settings store over table SETTING (open while a book is).
    TDBIniFile& DBIniFile();
    zk::ds::TClientDataSet& SettingTbl();
    // Rebuilds the category lists, dictionaries and trees of the open book.
    void HimokuListSet();
    // Closing periods, accounting months and payment days over the book's
    // categories and calendar (current after each settings load).
    TDateEngine& DateEngine();
    // The yearly totals of the open book.
    TNenSyukeiData& NenSyukeiData();
    // Called after every settings load, full or settings only (the edit
    // resources rebind: the book's decimals may have changed either way).
    void SetOnRebuildLists(std::function<void()> f) { m_onRebuildLists = std::move(f); }
    // Called when the connection to a book has been closed (the edit
    // resources drop that book's lists).
    void SetOnBookClosed(std::function<void()> f) { m_onBookClosed = std::move(f); }

    // The font dialog's choice: when its name or size differs from the
    // application font, or with inReset (the default font), the application
    // font changes and its change time is stamped; the font is stored in
    // every case.
    void SetAppliFont(const QFont& inFont, bool inReset);
    // A data grid takes the application font, titles and columns included.
    static void SetAppliFontToGrid(TMyDBGrid* inGrid);

    // ---- the row copy buffer of the journal screens: the copied lines, the
    // copied voucher header and what was copied (ssNon, dsNon, msNon until a
    // copy sets them).
    zk::ds::TClientDataSet& CopyClt() { return *m_copyClt; }
    zk::ds::TClientDataSet& CopyHeaderClt() { return *m_copyHeaderClt; }
    TSyuSiIdo CopyCltCltSyuSiIdo = ssNon;
    TDataStyle CopyCltCltDataStyle = dsNon;
    TMeisaiMode CopyCltCltMeisaiMode = msNon;

    // ICommonStateHost
    void WriteBookSetting(const QString& section, const QString& ident, bool value) override;
    void StampLastUpdateTime() override;
    bool DataModuleExists() const override { return true; }

    // ---- lock date, card repayments, day rows, holiday check, bulk tools
    void SetFixed(bool inFix, const QDate& inDate);
    // Years from start to end with fewer than 10 public holidays make the
    // missing-holidays dialog appear; its result (1 when nothing is missing).
    int CheckHolidyList(int inStartYear, int inEndYear, bool inThisYear, int& outSelectYear);
    void AddSampleData();
    void AddYear();

    // ---- card repayments and day rows (DatModCredit.cpp)
    // Adds to the list every automatically repaid card and month that the
    // dataset's pending changes (every row with inAll) touch, new values and
    // old ones, deleted rows included; month column PAYGETUDO with inSiyou,
    // else CREDITGETUDO. A null month counts as inCurrentPayGetudo when that
    // is valid. Instalment and bonus lines that stay so are left to their own
    // screen. Rows still being edited are not seen: post them first.
    void MakeCreditAutoPayInfo(TCreditAutoPayList& outTCreditAutoPayList, zk::ds::TClientDataSet& inDataSet,
                               bool inSiyou, bool inAll, const QDate& inCurrentPayGetudo);
    // Both month columns into the list, which is returned.
    TCreditAutoPayList& MakeCreditAutoPayInfo(zk::ds::TClientDataSet& inDataSet, TCreditAutoPayList& inPayList,
                                              bool inAll, const QDate& inCurrentPayGetudo);
    TCreditAutoPayList MakeCreditAutoPayInfo(zk::ds::TClientDataSet& inDataSet, bool inAll,
                                             const QDate& inCurrentPayGetudo);
    // Recomputes the repayment line and month marker of each listed card that
    // is still visible with automatic repayment. The caller owns the transaction.
    void DoApplyCreditAutoPay(const TCreditAutoPayList& inList);
    // Writes the day's DIARY / SCHEDULE row for an insert or a modify (a
    // delete writes nothing): an existing row, soft-deleted or not, is
    // updated, otherwise one is inserted; inFunc fills the statement's
    // parameters (the columns by name; RECDATE is always inRecdate, so the
    // row written is the row looked for). The caller owns the transaction.
    using TDayRowParams = std::function<void(zk::db::Query& sql)>;
    void DiaryApplyUpdate(zk::ds::TUpdateKind UpdateKind, const QDate& inRecdate, const TDayRowParams& inFunc);
    void ScheduleApplyUpdate(zk::ds::TUpdateKind UpdateKind, const QDate& inRecdate, const TDayRowParams& inFunc);
    // ---- end of card repayments and day rows

    // ---- pick-list statements and query services
    QString MakeHimokuSql(THimokuListType inHimokuListType, TSyuSiIdo inSyuSiIdo, TKariKasi inKari,
                          bool inTokubetuShou);
    QString MakeHinmeiSql(THimokuBunrui inBunrui, int inHimokuCode);
    QString MakeShopSql(THimokuBunrui inBunrui, int inHimokuCode);
    QString MakePersonSql();
    // The pick list of a category list type: the statement of MakeHimokuSql
    // (special categories as the common state shows them), inAddText as the
    // one fixed entry, names without codes, inOmmitCode (-1: none) left out.
    void SetHimokuList(TStringListItems& inStrings, THimokuListType inHimokuListType, TSyuSiIdo inSyuSiIdo,
                       const QString& inAddText, TKariKasi inKari, int inOmmitCode);
    // Fills a list from a statement with the columns CODE and NAME: the
    // non-empty fixed entries first (without codes), then every row with a
    // non-empty NAME but the omitted code (-1: none), as "code: name" when
    // inWithCode, else the name, each with its code. The list keeps what it
    // held when the statement fails.
    void SetStringList(TStringListItems& inStrings, const QString& inCommnadText, const QStringList& inAddList,
                       bool inWithCode, int inOmmitCode);
    // The account summary's journal statement (lines aliased M) into the
    // dataset, which is closed first: head, join, the joins a top class
    // needs, the where lines (or " WHERE 0 = 0"), the filter's conditions,
    // tail; the parameters the conditions use are given their values.
    void SetJyoukenSql(zk::ds::TClientDataSet& inDataSet, const TJyouken& inJyouken, const QStringList& inHead,
                       const QStringList& inTail, const QStringList& inWhere, const QStringList& inJoin);
    // Every dataset behind the data sources among the owner's children
    // accepts any value: no read-only fields, no required-field checks.
    static void SetQueryFieldsWritable(QObject* inOwner);
    bool LookUpMeisai(int inDataNo);
    static int GetMaxLength(TSelecterItem inSelecterItem);
    QString GetAimai(const QString& inText);
    void RemakeAimai();

    bool DataBaseConnected() const { return m_connection.isConnected(); }
    bool DataBaseOpened() const { return m_dataBaseOpened; }
    bool InterBase() const { return m_interBase; }
    QString ConnectionStr() const { return m_connectionStr; }
    void SetConnectionStr(const QString& s) { m_connectionStr = s; }
    QString CurrentDataName() const { return m_currentDataName; }
    bool SelectDataCanceled() const { return m_selectDataCanceled; }
    void SetSelectDataCanceled(bool v) { m_selectDataCanceled = v; }

    // ---- change events and refresh flags
    QDateTime LastUpdateTime() const { return m_lastUpdateTime; }
    void SetLastUpdateTime(const QDateTime& t) { m_lastUpdateTime = t; }
    QDateTime LastDiaryUpdateTime() const { return m_lastDiaryUpdateTime; }
    void SetLastDiaryUpdateTime(const QDateTime& t) { m_lastDiaryUpdateTime = t; }
    // Posts the event through the book; for peRefreshImmediate waits until
    // this program's own copy has come back (at most six seconds).
    void PostEvent(TPostEvent inPostEvent);
    // Processes events until the flag is set or six whole seconds have
    // passed; the flag is True afterwards in any case.
    void WaitEventFlag(bool& flag);
    void UniAlerter1Event(const QString& EventName, int EventCount);
    zk::db::EventListener& UniAlerter1() { return *m_alerter; }
    static QStringList EventNames();
    // The sync program's build listens to nothing.
    void SetListenToEvents(bool on) { m_listenToEvents = on; }
    // The sync program's build as a whole: no change events and no stored
    // open tree nodes (as above); after login only the current-book entry
    // and the settings load (no caption, tabs or holiday check); logging out
    // only disconnects.
    void SetSyncBuild(bool on)
    {
        m_syncBuild = on;
        m_listenToEvents = !on;
    }
    bool SyncBuild() const { return m_syncBuild; }

    zk::db::Connection& MainConnection() { return m_connection; }
    zk::db::Transaction& MainTransaction() { return *m_transaction; }
    // The shared scratch query for one-shot statements, on the main transaction.
    zk::db::Query& UniDirectionSql() { return *m_uniDirectionSql; }
    // The shared provider of read-only lists: a dataset given it and its own
    // command text opens that statement on the book's connection.
    zk::ds::TDataSetProvider& CommonPrv() { return *m_commonPrv; }
    // A scratch dataset and its provider for opening and editing single rows
    // by command text; the user closes it when done.
    zk::ds::TClientDataSet& SimpleCDS() { return *m_simpleCDS; }
    zk::ds::TDataSetProvider& SimplePrv() { return *m_simplePrv; }

    // Starts the book's transaction. A transaction that is still open is
    // never discarded silently: that would commit half of a caller's work
    // and lose the rest, so the call fails and the open one stays as it is.
    // A writer whose check and write must see the same rows asks for a
    // snapshot: a row another program commits meanwhile then fails its write.
    void StartTransaction(zk::db::Isolation isolation = zk::db::Isolation::ReadCommitted);
    void StartTransactionSnapShot();
    void Commit();
    void CommitRetaining();
    void RollBack();
    bool InTransaction() const;

    // The next number of a table's generator (table 1 is SIWAKE_HEADER).
    // The number is consumed even when the caller rolls back.
    int GetAutoIncNo(TTableNo tableNo);
    int GetAutoIncNo(TGen_Id genId);
    // Sets a generator to the largest key of a table, so the next number is one above it.
    void SetSequence(const QString& inSequenceName, const QString& inTableName, const QString& inFieldName,
                     bool inInterbase);
    // UpdateTime := the database server's current time.
    void SetServerTime();
    QDateTime UpdateTime() const { return m_updateTime; }

    // ---- stamping rows and applying change logs (DatModStamp.cpp)
    // The statement object for the writes the delta applier makes itself,
    // on the book's transaction.
    zk::db::Query& ApplySql();
    TDBUtility& DBUtility();
    // Stamps the current record with UpdateUserName and UpdateTime (the
    // server's time, fetched first when inSetServerTime); a new record also
    // gets a new IDENTKEY. Unless inFoceAll, a modified journal line whose
    // only change is its GYONO (or RecPos, or the stamps) keeps its stamp.
    // A record not being edited is edited and posted.
    void SetUserUpdateTime(zk::ds::TClientDataSet& inDataSet, bool inSetServerTime, bool inFoceAll);
    // The same for every modified or inserted record (every record with inFoceAll).
    void SetUserUpdateTimeAll(zk::ds::TClientDataSet& inDataSet, bool inSetServerTime, bool inFoceAll);
    // Gives the current journal line a number from the SIWAKE generator when
    // its DATANO is 0 or a temporary negative one.
    void SetSiwakeDataNo(zk::ds::TClientDataSet& inDataSet);
    // Numbers and stamps every modified or inserted journal line.
    void SetSiwakeDataNoUserUpdateTimeAll(zk::ds::TClientDataSet& inDataSet, bool inSetServerTime);
    // Before an apply, on a second cursor (the caller's position stays):
    // inserted rows get a key from the table's generator when theirs is 0
    // or less, and modified and inserted rows are stamped when the dataset
    // has UPDATEUSER. Nothing without pending changes.
    void RemakeApplyData(zk::ds::TClientDataSet& inDataSet, TTableNo tableNo, const QString& keyFieldName);
    // The delta applier with this module's user name and UpdateTime; the
    // caller fetched the time, owns the transaction and merges after commit.
    void DeltaApplyUpdates(TTableNo tableNo, zk::ds::TClientDataSet& inDataSet, zk::ds::TDataSetProvider& provider,
                           bool updateOrInsert);

private:
    int nextNumber(QStringView generator);
    void connectionParamsFromString();
    // The server password of the book's user, typed in: the connection
    // string with it, nullopt when cancelled. `refused`: the last one was.
    std::optional<QString> askServerPassword(const QString& connectionString, const QString& bookName, bool refused);
    // Runs `attempt` with the connection string until it opens (asking the
    // server password as needed): the string that opened, or nullopt after
    // the failure was told or the user gave up.
    std::optional<QString> logInLoop(QString connectionString, const QString& bookName,
                                     const std::function<void(const QString&)>& attempt);
    // The server went away under the open book.
    void dropLostConnection();
    // One attempt at a new attachment for a dropped book; true when up again.
    bool reattach();
    // Says once per loss that the server cannot be reached.
    void tellServerUnreachable();
    void setUpAlerter();
    void startAlerter();
    void openSettings();
    void closeDataSets();
    void clearBookCaches();
    void saveOpenNodes();
    void reloadModel();
    void setUpSettingStore();
    void reloadFieldTitles();
    QString bookPassword();

    TDatModServices m_services;
    zk::db::Connection m_connection;
    std::unique_ptr<zk::db::EventListener> m_alerter;
    bool m_dataBaseOpened = false;
    bool m_interBase = false;
    int m_serverType = 0;
    bool m_selectDataCanceled = true;
    bool m_unreachableTold = false;
    QString m_connectionStr;
    QString m_currentDataName;
    QString m_passwordMessage = QStringLiteral("パスワードを入力してください。");
    QDateTime m_lastUpdateTime;
    QDateTime m_lastDiaryUpdateTime;
    static bool s_sqlLog;
    bool m_listenToEvents = true;
    bool m_syncBuild = false;
    std::function<void()> m_onRebuildLists;
    std::function<void()> m_onBookClosed;
    std::unique_ptr<TDatModModel> m_model;
    std::unique_ptr<zk::ds::TDataSetProvider> m_settingPrv;
    std::unique_ptr<zk::ds::TClientDataSet> m_settingTbl;
    std::unique_ptr<TDBIniFile> m_iniFile;
    std::unique_ptr<zk::db::Transaction> m_transaction;
    std::unique_ptr<zk::db::Query> m_uniDirectionSql;
    QDateTime m_updateTime;
    struct DBUtilityDeleter {
        void operator()(TDBUtility* p) const;
    };
    std::unique_ptr<zk::db::Query> m_applySql;
    std::unique_ptr<zk::ds::TClientDataSet> m_copyClt;
    std::unique_ptr<zk::ds::TClientDataSet> m_copyHeaderClt;
    std::unique_ptr<TDBUtility, DBUtilityDeleter> m_dbUtility;
    // Declared last: they go before the transaction they use.
    std::unique_ptr<zk::ds::TDataSetProvider> m_commonPrv;
    std::unique_ptr<zk::ds::TDataSetProvider> m_simplePrv;
    std::unique_ptr<zk::ds::TClientDataSet> m_simpleCDS;
};
