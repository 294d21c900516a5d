/*
 * Runs TDatMod against real database files to check opening, settings, events, yearly moves,
 * logout and the SQL log switch. The fixture copies a new book into a temporary folder and
 * registers it as わが家, so OpenKakeibo with an empty name has a single book to choose. Messages go
 * to a scripted prompt, whose recorded texts the tests compare. The helper sql() works on a
 * connection of its own, so its changes reach TDatMod as those of another program would. Much of
 * what a login fills, such as CommonState(), MainHimokuTree and the event flags, is global and
 * outlasts a single call.
 */
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BookList.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "DataUtilityHoliday.h"
#include "DateEngine.h"
#include "FormBase.h"
#include "NenSyukei.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "Tree.h"
#include "Prompt.h"
#include "Query.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A new book registered under a name, with the settings folder of this test.
class DatModBook : public ::testing::Test {
protected:
    // The settings are reset before the book is registered, since the tests that pass an empty
    // name need わが家 to be the single entry in the list.
    void SetUp() override
    {
        zk::test::ResetAppSettings();
        file = folder.file(QStringLiteral("家計簿.fdb"));
        ASSERT_TRUE(zk::test::CopyNewBook(file));
        // The leading false marks a book opened as a local file; the server case further down
        // passes true together with a host and a user. The path goes in the sixth place either
        // way.
        connectionString = MakeConnectionString(false, {}, {}, {}, {}, file, false);
        AppBookList().Write(QStringLiteral("わが家"), connectionString);
    }
    // Opens a connection for this one statement and drops it on return. The query is given no
    // transaction, so the change is stored at once and stays outside whatever transaction a
    // TDatMod has open.
    void sql(const QString& text)
    {
        zk::db::Connection c(params());
        c.open();
        zk::db::Query q(c);
        q.setSql(text);
        q.execute();
    }
    zk::db::ConnectionParams params() const
    {
        zk::db::ConnectionParams p;
        p.database = file;
        return p;
    }
    // Runs Qt events between two checks, so that handlers queued for this thread get a chance to
    // change what done() reads; a plain sleep would keep them waiting. done() is asked once more
    // after the time limit, so a condition met in the last pass still counts.
    static bool waitUntil(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // Each test's TDatMod is a local variable and so is destroyed before the fixture's members,
    // which means the folder is still there while the book is being closed.
    zk::test::TempFolder folder;
    QString file;
    QString connectionString;
    // Collects messages in asked and password questions in passwordMessages, and answers the
    // latter from the passwords list in order.
    zk::ScriptedPrompt prompt;
};

}  // namespace

TEST_F(DatModBook, TheOnlyRegisteredBookOpensAndLoadsItsSettings)
{
    // Declared ahead of dm, so it outlives dm and the scripted prompt is still in place while dm
    // is destroyed.
    zk::PromptScope scope(prompt);
    // With these rows gone the login finds no stored value in either section, so the rows read
    // back further down must have been written by the login itself.
    sql(QStringLiteral("DELETE FROM SETTING WHERE SECTION IN ('Sime', 'State')"));
    // A font chosen meanwhile (by another program of the suite) is taken at login.
    AppSettings().WriteInteger(QStringLiteral("MainForm"), QStringLiteral("FontSize"), 12);
    TDatMod dm;
    ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(AppliFont().pointSize(), 12);
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_TRUE(dm.DataBaseOpened());
    EXPECT_FALSE(dm.SelectDataCanceled());
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("わが家"));
    // The name of the opened book is also kept in the application settings, apart from the copy
    // that dm holds.
    EXPECT_EQ(ReadCurrentDataName(AppSettings()), QStringLiteral("わが家"));
    EXPECT_TRUE(dm.UniAlerter1().isActive());
    // Every key was written with its default.
    zk::db::Query q(dm.MainConnection());
    // Joins each row into one text such as Sime/LockDate=0. ORDER BY 1 sorts by that text, so the
    // expected list has to be in the same order.
    q.setSql(QStringLiteral("SELECT SECTION || '/' || IDENT || '=' || SETVALUE FROM SETTING "
                            "WHERE SECTION IN ('Sime', 'State') AND IDENT NOT LIKE 'Title%' ORDER BY 1"));
    q.open();
    QStringList rows;
    while (q.next()) rows << q.field(0).asString();
    EXPECT_EQ(rows, (QStringList{"Sime/LockDate=0", "Sime/ShiftNendo=0", "Sime/SimeTuki=12",
                                 "State/CurrencyDecimals=0", "State/IncludeReseved=False", "State/KouzaUse=True",
                                 "State/TaxCalc=0", "State/TokubetuShow=False"}));
    // The values in memory must agree with the rows just read: IncludeReseved=False and
    // KouzaUse=True.
    EXPECT_FALSE(CommonState().IncludeReseved());
    EXPECT_TRUE(CommonState().KouzaUse());
    dm.LogOut(false, true);
    EXPECT_FALSE(dm.DataBaseConnected());
    CreateAppliFont();
}

TEST_F(DatModBook, IniOnlyLoadStampsOnlyWhenAClosingValueChanged)
{
    zk::PromptScope scope(prompt);
    TDatMod dm;
    ASSERT_TRUE(dm.OpenKakeibo(QString()));
    // An hour in the past leaves a gap wide enough that a fresh stamp is greater even if the
    // clocks differ by some seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
    dm.SetLastUpdateTime(before);
    // Nothing has changed since the login, so the load returns false and the stamp stays exactly
    // as it was set.
    EXPECT_FALSE(dm.LoadSetting(true));
    EXPECT_EQ(dm.LastUpdateTime(), before);
    // Written behind dm's back: CommonState() goes on holding 12 until the next LoadSetting reads
    // the 3, and that difference makes the load return true and move the stamp.
    sql(QStringLiteral("UPDATE SETTING SET SETVALUE = '3' WHERE SECTION = 'Sime' AND IDENT = 'SimeTuki'"));
    EXPECT_TRUE(dm.LoadSetting(true));
    EXPECT_GT(dm.LastUpdateTime(), before);
    EXPECT_EQ(CommonState().MainSimeTuki(), 3);
    // Puts 12 back and loads it, so that the 3 does not stay in CommonState() for whatever runs
    // next in this process.
    sql(QStringLiteral("UPDATE SETTING SET SETVALUE = '12' WHERE SECTION = 'Sime' AND IDENT = 'SimeTuki'"));
    dm.LoadSetting(true);
}

TEST_F(DatModBook, UnknownBookAndFailedConnectionStayOffline)
{
    zk::PromptScope scope(prompt);
    TDatMod dm;
    // A name that is not in the list ends with one message and no connection attempt message after
    // it.
    EXPECT_FALSE(dm.ConnectDataBase(QStringLiteral("ない家計簿")));
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked[0], QStringLiteral("指定された接続設定が見つかりません。： ない家計簿"));

    prompt.asked.clear();
    AppBookList().Write(QStringLiteral("消えた"),
                        MakeConnectionString(false, {}, {}, {}, {}, folder.file(QStringLiteral("gone.fdb")), false));
    // This name is registered but its file does not exist, so the failure comes from the
    // connection. Two messages are recorded, and the general one comes last.
    EXPECT_FALSE(dm.ConnectDataBase(QStringLiteral("消えた")));
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(prompt.asked[1], QStringLiteral("データベースに接続できませんでした。"));
    EXPECT_FALSE(dm.DataBaseConnected());
    // Trying to connect must not create the missing file, or a mistyped path would leave an empty
    // book behind.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("gone.fdb"))));
}

TEST_F(DatModBook, TheOnlyBookIsAttachedAheadAndAFailureSaysWhatTheOpenSays)
{
    zk::PromptScope scope(prompt);
    {
        // Called on the class, before any TDatMod exists. The result is owned by the caller until
        // offer() takes it over.
        std::unique_ptr<zk::db::AttachAhead> ahead = TDatMod::AttachTheOnlyBookAhead();
        ASSERT_TRUE(ahead);
        // Copied now because ahead is null once it has been moved into offer().
        const zk::db::ConnectionParams begun = ahead->params();
        TDatMod dm;
        dm.MainConnection().offer(std::move(ahead));
        ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
        EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
        // The parameters the open attached with are those begun with, so the
        // open took that attachment.
        EXPECT_TRUE(dm.MainConnection().params() == begun);
        dm.LogOut(false, true);
    }

    // A book that is gone, or not a database: the same messages, ahead or not.
    const QString gone = folder.file(QStringLiteral("消えた.fdb"));
    const QString broken = folder.file(QStringLiteral("壊れた.fdb"));
    {
        // The file object closes at the end of this block, so the 16384 bytes are on disk before a
        // login tries to open them as a database.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(16384, 'x'));
    }
    for (const QString& book : {gone, broken}) {
        // The old entry goes first and the same name is written again with another path, which
        // keeps the list at one book. With two entries AttachTheOnlyBookAhead would return null.
        AppBookList().Remove(AppBookList().Names().first());
        AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, book, false));
        // Indexed by aheadToo: said[0] holds the messages of a plain open, said[1] those of an
        // open that was offered an attachment.
        QStringList said[2];
        for (bool aheadToo : {false, true}) {
            prompt.asked.clear();
            TDatMod dm;
            if (aheadToo) {
                std::unique_ptr<zk::db::AttachAhead> ahead = TDatMod::AttachTheOnlyBookAhead();
                // An object comes back even for a book that cannot be opened. The failure shows up
                // later, in OpenKakeibo.
                ASSERT_TRUE(ahead);
                dm.MainConnection().offer(std::move(ahead));
            }
            EXPECT_FALSE(dm.OpenKakeibo(QString()));
            EXPECT_FALSE(dm.DataBaseConnected());
            said[aheadToo] = prompt.asked;
        }
        EXPECT_FALSE(said[0].isEmpty());
        EXPECT_EQ(said[1], said[0]) << book.toStdString();
        // The missing file has not been created by either attempt, and the unreadable one has not
        // been deleted.
        EXPECT_EQ(QFile::exists(book), book == broken);
    }

    // Nothing is begun when the start asks first: several books, one on a
    // server, none.
    AppBookList().Write(QStringLiteral("二冊目"), connectionString);
    // The list now holds わが家 and 二冊目, so there is no single book to begin with.
    EXPECT_FALSE(TDatMod::AttachTheOnlyBookAhead());
    for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
    // One entry again, but on a server, which is enough to get null.
    AppBookList().Write(QStringLiteral("サーバー"),
                        MakeConnectionString(true, QStringLiteral("localhost"), {}, QStringLiteral("SYSDBA"), {}, file, false));
    EXPECT_FALSE(TDatMod::AttachTheOnlyBookAhead());
    AppBookList().Remove(QStringLiteral("サーバー"));
    EXPECT_FALSE(TDatMod::AttachTheOnlyBookAhead());
}

TEST_F(DatModBook, WrongPasswordAsksAgainAndCancelLeavesTheBookClosed)
{
    // A stored password is what makes the login ask for one; the other tests open without a
    // question.
    sql(QStringLiteral("INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('User', 'Password', 'abc12345')"));
    zk::PromptScope scope(prompt);
    TDatMod dm;
    // Two answers in turn: a wrong password, then nullopt for Cancel. The first question is the
    // plain one, and the second says that the password was wrong.
    prompt.passwords = {QStringLiteral("wrong"), std::nullopt};
    EXPECT_TRUE(dm.OpenKakeibo(QString()));  // the chooser-less start goes on, but nothing is open
    EXPECT_FALSE(dm.DataBaseConnected());
    EXPECT_EQ(prompt.passwordMessages,
              (QStringList{"パスワードを入力してください。", "パスワードが違います。もう一度。"}));

    prompt.passwords = {QStringLiteral("abc12345")};
    // LogIn is given no book name, so dm must still know the book whose login was cancelled. The
    // right password then opens it.
    EXPECT_TRUE(dm.LogIn(false));
    EXPECT_TRUE(dm.DataBaseConnected());
}

TEST_F(DatModBook, ChangesOfAnotherProgramRaiseTheFlagsHere)
{
    zk::PromptScope scope(prompt);
    TDatMod dm;
    ASSERT_TRUE(dm.OpenKakeibo(QString()));
    // The login may have left flags raised. Cleared here, a flag seen later must have been raised
    // after this point.
    ClearEventFlags();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
    dm.SetLastUpdateTime(before);

    // A separate process writes the journal line, so the news can reach this one only through the
    // database.
    QProcess other;
    other.start(QStringLiteral(ZK_FB_EXEC),
                {file, QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, DELETED, "
                                      "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (1, '2024-01-05', 101, 100, 300, "
                                      "FALSE, 1, 'T', CURRENT_TIMESTAMP)")});
    // The writer has to finish with exit code 0 first; otherwise a failed insert would look like
    // an event that did not arrive.
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return ListChangedFlag; }, 10000));
    EXPECT_GT(dm.LastUpdateTime(), before);

    // Another attachment asks every program to reload.
    {
        // This time the sender is a second connection inside the same process, which the event
        // must reach dm from just as well.
        zk::db::Connection c(params());
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("EXECUTE PROCEDURE POST_EVENT_PROC('REFRESH_IMMEDIATE')"));
        q.execute();
    }
    EXPECT_TRUE(waitUntil([&] { return RefreshImmediateFlag; }, 10000));
    // Loading the settings answers the request.
    dm.LoadSetting(false);
    EXPECT_FALSE(RefreshImmediateFlag);
}

TEST_F(DatModBook, PostingAnEventLeavesTheCallersTransactionAlone)
{
    zk::PromptScope scope(prompt);
    TDatMod dm;
    ASSERT_TRUE(dm.OpenKakeibo(QString()));
    dm.StartTransaction();
    // Bound to the main transaction by the second argument. The check query below leaves it out
    // and so reads what is stored, not what is pending here.
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    q.setSql(QStringLiteral("UPDATE PERSON SET NAME = 'かわった' WHERE CODE = 101"));
    q.execute();
    QElapsedTimer t;
    t.start();
    dm.PostEvent(peRefreshImmediate);
    EXPECT_LT(t.elapsed(), 5000);  // its own copy came back
    EXPECT_TRUE(dm.InTransaction());
    // Had PostEvent committed the open transaction, this rollback would come too late and the name
    // would read かわった instead of 共同.
    dm.RollBack();
    zk::db::Query check(dm.MainConnection());
    check.setSql(QStringLiteral("SELECT NAME FROM PERSON WHERE CODE = 101"));
    check.open();
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.field(0).asString(), QStringLiteral("共同"));
}

TEST_F(DatModBook, LockDateAndYearShiftFailLoudlyAndChangeNothing)
{
    zk::PromptScope scope(prompt);
    TDatMod dm;
    ASSERT_TRUE(dm.OpenKakeibo(QString()));
    sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, DELETED, FIXED, IDENTKEY, "
                       "UPDATEUSER, UPDATETIME) VALUES (1, '2024-01-05', 101, 100, 300, FALSE, FALSE, 1, 'T', "
                       "CURRENT_TIMESTAMP)"));
    // The line is dated exactly on the lock date, 2024-01-05, so this also shows that the given
    // day itself is included.
    dm.SetFixed(true, QDate(2024, 1, 5));
    zk::db::Query q(dm.MainConnection());
    q.setSql(QStringLiteral("SELECT FIXED FROM SIWAKE WHERE DATANO = 1"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.field(0).asBool());
    q.close();

    // Two diary days that one year later fall on the same day.
    sql(QStringLiteral("INSERT INTO DIARY (RECDATE, DELETED, UPDATEUSER, UPDATETIME) VALUES ('2024-02-28', FALSE, 'T', "
                       "CURRENT_TIMESTAMP)"));
    // One year on, 2024-02-28 and 2024-02-29 both become 2025-02-28, because 2025 has no 29
    // February.
    sql(QStringLiteral("INSERT INTO DIARY (RECDATE, DELETED, UPDATEUSER, UPDATETIME) VALUES ('2024-02-29', FALSE, 'T', "
                       "CURRENT_TIMESTAMP)"));
    // This day is where 2024-02-28 is going, while it moves on itself to 2026-02-28. The later
    // successful run must therefore cope with a target day that is still occupied when the move
    // begins.
    sql(QStringLiteral("INSERT INTO DIARY (RECDATE, DELETED, UPDATEUSER, UPDATETIME) VALUES ('2025-02-28', FALSE, 'T', "
                       "CURRENT_TIMESTAMP)"));
    prompt.asked.clear();
    dm.AddYear();
    ASSERT_EQ(prompt.asked.size(), 1);
    // The message names the table that clashed, so the user can tell where to look.
    EXPECT_TRUE(prompt.asked[0].contains(QStringLiteral("DIARY"))) << prompt.asked[0].toStdString();
    q.setSql(QStringLiteral("SELECT RECDATE FROM SIWAKE WHERE DATANO = 1"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asDate(), QDate(2024, 1, 5));  // rolled back with the rest
    q.close();

    // Consecutive years without a leap-day clash move cleanly.
    sql(QStringLiteral("DELETE FROM DIARY WHERE RECDATE = '2024-02-29'"));
    prompt.asked.clear();
    dm.AddYear();
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    // The inner SELECT sorts the days and LIST joins them, so both remaining days are checked in
    // one string: 2024-02-28 became 2025-02-28, and 2025-02-28 became 2026-02-28.
    q.setSql(QStringLiteral("SELECT LIST(RECDATE, ',') FROM (SELECT RECDATE FROM DIARY ORDER BY RECDATE)"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), QStringLiteral("2025-02-28,2026-02-28"));
    q.close();

    dm.MainConnectionClose();
    // On a closed connection the call throws, so a caller cannot take a lock that was not stored
    // for a success.
    EXPECT_THROW(dm.SetFixed(true, QDate(2024, 1, 1)), zk::Exception);
}

TEST_F(DatModBook, LoginBuildsTheModelAndLogoutKeepsTheOpenNodes)
{
    zk::PromptScope scope(prompt);
    {
        TDatMod dm;
        ASSERT_TRUE(dm.OpenKakeibo(QString()));
        // The category tree, the dictionary by code and the holiday list are globals that the
        // login fills, so code outside dm can read them.
        ASSERT_TRUE(MainHimokuTree);
        ASSERT_TRUE(AllHimokuDic.contains(101));
        EXPECT_EQ(AllHimokuDic.value(101)->DataName, QStringLiteral("食費"));
        EXPECT_FALSE(HoliDayList.empty());
        EXPECT_EQ(GetHoliDayName(QDate(2019, 5, 1)), QStringLiteral("即位の日"));
        TNode* food = MainHimokuTree->GetNodeByCode(101);
        ASSERT_TRUE(food);
        TNode* parent = food->Parent();
        ASSERT_TRUE(parent);
        // The parent is expanded because the open-node list needs at least one open node for the
        // comparison below to mean anything.
        parent->SetExpanded(true);
        // Taken before LogOut, which stores the same text in the application settings with the
        // book name as its key.
        const QString open = MainHimokuTree->GetOpenNodeCodeList();
        ASSERT_FALSE(open.isEmpty());
        dm.LogOut(false, true);
        EXPECT_EQ(AppSettings().ReadString(QStringLiteral("DataOpenNodes"), QStringLiteral("わが家"), QString()), open);
    }
    // Looked at after dm is gone: the global tree must not outlive the module. The pointers food
    // and parent lead into that tree, which is why they stay inside the block.
    EXPECT_FALSE(MainHimokuTree);
}

TEST_F(DatModBook, SyncBuildLogsInWithoutWindowsAndLogsOutByDisconnecting)
{
    zk::PromptScope scope(prompt);
    // Begins with an empty section, so the ValueExists check at the end speaks only of this
    // logout.
    AppSettings().EraseSection(QStringLiteral("DataOpenNodes"));
    TDatMod dm;
    // Set before connecting, so that the whole login and logout run in this mode.
    dm.SetSyncBuild(true);
    // Each service below is replaced by one that notes its own name here. The list must still be
    // empty after login and logout, and a failure prints which window was asked for.
    QStringList used;
    TDatModServices& s = dm.Services();
    s.SetCaption = [&](const QString& c) { used << QStringLiteral("caption ") + c; };
    s.BuildScreenTabs = [&] { used << QStringLiteral("tabs"); };
    s.ShowCalendarSettings = [&](int, int, int) { used << QStringLiteral("calendar"); };
    s.ShowNonHolidayList = [&](const QList<int>&, bool, int&) {
        used << QStringLiteral("holidays");
        return TNonHolidayResult::Cancel;
    };
    s.CloseScreens = [&](bool) { used << QStringLiteral("screens"); };
    s.CloseOtherWindows = [&] { used << QStringLiteral("windows"); };
    s.RunAutoBackUp = [&](const QString&, const QString&, bool) { used << QStringLiteral("backup"); };
    // No holidays at all: the account book's build would ask.
    sql(QStringLiteral("DELETE FROM DATELIST"));
    ASSERT_TRUE(dm.ConnectDataBase(QStringLiteral("わが家")));
    ASSERT_TRUE(dm.LogIn(false));
    EXPECT_EQ(ReadCurrentDataName(AppSettings()), QStringLiteral("わが家"));
    EXPECT_TRUE(AllHimokuDic.contains(101)) << "the settings and categories are loaded";
    EXPECT_FALSE(dm.UniAlerter1().isActive());
    ASSERT_TRUE(MainHimokuTree);
    // Opens a node so that there is something a normal logout would store; the last check shows
    // that this mode stores nothing.
    MainHimokuTree->GetNodeByCode(101)->Parent()->SetExpanded(true);
    dm.LogOut(true, false);
    EXPECT_FALSE(dm.DataBaseConnected());
    EXPECT_EQ(used, QStringList()) << used.join(u',').toStdString();
    EXPECT_FALSE(AppSettings().ValueExists(QStringLiteral("DataOpenNodes"), QStringLiteral("わが家")));
}

TEST_F(DatModBook, TheDateEngineAndTheYearlyTotalsFollowTheOpenBook)
{
    zk::PromptScope scope(prompt);
    TDatMod dm;
    ASSERT_TRUE(dm.OpenKakeibo(QString()));
    // The card 126 pays on the 10th, before a Saturday, Sunday or holiday.
    QDate unshifted;
    // For a use on 2024-04-20 the day is 2024-05-10, a Friday, so no shift is expected. The checks
    // test the relation rather than the date: a payment may move earlier than the unshifted day
    // but not later.
    const QDate pay = dm.DateEngine().GetFurikomiDate(126, unshifted, QDate(2024, 4, 20));
    EXPECT_TRUE(pay.isValid());
    EXPECT_LE(pay, unshifted);
    EXPECT_NE(pay.dayOfWeek(), Qt::Sunday);
    EXPECT_NO_THROW(dm.NenSyukeiData());
}

TEST_F(DatModBook, ASettingWrittenDuringASaveNeverCommitsHalfOfIt)
{
    zk::PromptScope scope(prompt);
    TDatMod dm;
    ASSERT_TRUE(dm.OpenKakeibo(QString()));
    dm.StartTransaction();
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    q.setSql(QStringLiteral("UPDATE PERSON SET NAME = 'かわった' WHERE CODE = 101"));
    q.execute();
    const bool before = CommonState().IncludeReseved();
    // Storing the switch while a save is open throws, and the value in memory stays as it was.
    // Otherwise the write could commit the half-finished save together with the switch.
    EXPECT_THROW(CommonState().SetIncludeReseved(!before), zk::Exception);
    EXPECT_EQ(CommonState().IncludeReseved(), before);
    ASSERT_TRUE(dm.InTransaction());
    dm.RollBack();
    zk::db::Query check(dm.MainConnection());
    check.setSql(QStringLiteral("SELECT NAME FROM PERSON WHERE CODE = 101"));
    check.open();
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.field(0).asString(), QStringLiteral("共同"));
    // Outside a save the switch is stored.
    CommonState().SetIncludeReseved(!before);
    // Read from the book with before as the default, which is the opposite of what is expected, so
    // a row that was not written fails the test too.
    EXPECT_EQ(dm.ReadBookBool(QStringLiteral("State"), QStringLiteral("IncludeReseved"), before), !before);
}

TEST(DatModSqlLog, TheSwitchMakesAnEmptyLogUnderTheUsersFolder)
{
    zk::test::TempFolder folder;
    // Has to be set before InitSqlLog works out the path, so the log lands in the temporary folder
    // and not under the real user's data.
    qputenv("XDG_DATA_HOME", folder.path().toLocal8Bit());
    EXPECT_TRUE(TDatMod::InitSqlLog({QStringLiteral("Zumikakun5")}).isEmpty());
    EXPECT_FALSE(TDatMod::SqlLog());
    // The first argument is the program name and /d is the switch. Without it, as in the call
    // above, the returned path is empty and logging stays off.
    const QString file = TDatMod::InitSqlLog({QStringLiteral("Zumikakun5"), QStringLiteral("/d")});
    EXPECT_TRUE(TDatMod::SqlLog());
    EXPECT_TRUE(file.startsWith(folder.path() + QStringLiteral("/Zumika/ZumiLog/")));
    EXPECT_EQ(QFileInfo(file).size(), 0);
    // The switch belongs to the class and not to an object, so it would stay on for later tests in
    // this process.
    TDatMod::SetSqlLog(false);
}
