/*
 * Takes new books back to the state of earlier versions, lets TUpdateDatMod::CheckDbVersion climb
 * them to version 9 and checks the result. A Book opens a database file, downgrade undoes the
 * later steps in it, and expectClimbed compares it with what the steps must deliver, using the
 * calendar of an untouched book. The other tests decline questions, repeat a half-done step, hold
 * a lock on the version row and kill a writer process in mid-climb. A ScriptedPrompt has to be in
 * scope before each check, because the upgrade asks questions.
 */
#include "CreateDatMod.h"
#include "CrashHarness.h"
#include "DatMod.h"
#include "FbError.h"
#include "Prompt.h"
#include "Query.h"
#include "Resources.h"
#include "Script.h"
#include "TestBook.h"
#include "TestSupport.h"
#include "UpdateDatMod.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <thread>

namespace {

// A database file with a data module connected to it. The order of the members matters: file is
// made from folder, and dm, declared last, is destroyed first, before the temporary folder goes.
struct Book {
    zk::test::TempFolder folder;
    QString file = folder.file(QStringLiteral("old.fdb"));
    TDatMod dm;

    // A new book.
    Book()
    {
        // A fatal assertion cannot be used in a constructor, so the failure is only recorded and
        // open() is still tried.
        if (!zk::test::CopyNewBook(file)) ADD_FAILURE() << "no book";
        open();
    }
    // The book at `existing`.
    explicit Book(const QString& existing) : file(existing) { open(); }
    // Connects straight to the file, so that the tests decide when CheckDbVersion is called.
    void open()
    {
        zk::db::ConnectionParams p;
        p.database = file;
        dm.MainConnection().setParams(p);
        dm.MainConnection().open();
    }
    // Runs a script in a transaction of its own. If a statement throws, the commit is not reached.
    void run(const QString& script, bool autoDDL = true)
    {
        zk::db::Transaction t(dm.MainConnection());
        zk::db::Script s(dm.MainConnection(), t);
        s.setAutoDDL(autoDDL);
        s.execute(script);
        t.commit();
    }
    // The first column of the first row, or an invalid QVariant when there is no row. Callers that
    // use toInt() see 0 in that case.
    QVariant value(const QString& sql)
    {
        zk::db::Query q(dm.MainConnection());
        q.setSql(sql);
        q.open();
        return q.next() ? q.field(0).asVariant() : QVariant();
    }
    // Each row becomes one string such as "101|True|150". As a set, the result ignores order and
    // folds equal rows together, so duplicates have to be checked with a COUNT query.
    QSet<QString> rows(const QString& sql)
    {
        zk::db::Query q(dm.MainConnection());
        q.setSql(sql);
        q.open();
        QSet<QString> out;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.fieldCount(); ++i) cells << q.field(i).asString();
            out.insert(cells.join(u'|'));
        }
        return out;
    }
    QString version() { return TUpdateDatMod::ReadVersion(dm); }
    void setVersion(int v)
    {
        // This changes an existing row only. A book taken down to version 1 has no such row, and
        // the update would do nothing there.
        run(QStringLiteral("UPDATE SETTING SET SETVALUE = '%1' WHERE SECTION = 'Data' AND IDENT = 'Version';").arg(v));
    }
};

// Both queries name their columns and leave out record numbers and update stamps, so a climbed
// calendar can equal a new one even where those differ.
const char* kDays = "SELECT RECDATE, NAME FROM DATELIST WHERE DELETED = FALSE";
const char* kRules = "SELECT NAME, AYEAR, AMONTH, ADAY, AWEEK, YOBI, STARTDAY, ENDDAY FROM DATEMST WHERE DELETED = FALSE";

// Undoes what the steps above `version` add, so the book looks as that version left it.
void downgrade(Book& b, int version)
{
    if (version <= 8) {
        // Lines that used items, for the item-use table the last step fills.
        b.run(QStringLiteral(
            "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, HINMEICODE, DELETED, IDENTKEY, "
            "UPDATEUSER, UPDATETIME) VALUES (1, '2024-01-05', 101, 100, 300, 150, FALSE, 1, 'T', CURRENT_TIMESTAMP);\n"
            "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, HINMEICODE, DELETED, IDENTKEY, "
            "UPDATEUSER, UPDATETIME) VALUES (2, '2024-01-06', 101, 100, 200, 150, FALSE, 1, 'T', CURRENT_TIMESTAMP);\n"
            "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, HINMEICODE, DELETED, IDENTKEY, "
            "UPDATEUSER, UPDATETIME) VALUES (3, '2024-01-07', 102, 100, 200, 50, FALSE, 1, 'T', CURRENT_TIMESTAMP);\n"
            "DROP PROCEDURE HIMOKU_HINMEILIST_PROC;\nDROP TABLE HIMOKU_HINMEILIST;\n"));
    }
    if (version <= 7) b.run(QStringLiteral("DELETE FROM ZEILIST WHERE STARTDATE = '2019-10-01';"));
    // This has to come after the journal lines above, because their INSERT statements fill the
    // IDENTKEY column that is dropped here.
    if (version <= 6) {
        b.run(zk::resources::sqlScript(QStringLiteral("UpDateDB1")));
        b.run(QStringLiteral("DROP TABLE MERGED_DB;\nDROP TABLE RELATION;\nDROP TABLE TEMP_HIMOKU;\n"
                             "DROP TABLE TEMP_SIWAKE_HEADER;\nDROP TABLE TEMP_SIWAKE;\nDROP TABLE TEMP_CODE_NAME;\n"
                             "ALTER TABLE HIMOKU DROP IDENTKEY;\nALTER TABLE SIWAKE DROP IDENTKEY;\n"
                             "ALTER TABLE SIWAKE_HEADER DROP IDENTKEY;\n"
                             "DELETE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID';\n"));
    }
    // Some holidays are moved and not deleted, so the step must find and move them again: the row
    // of 2020-02-23, for instance, goes back to 2020-12-23. Rules that ended in 2018 or 2019
    // become open-ended again.
    if (version <= 5) {
        // The calendar before the holiday changes of 2019 and 2020.
        b.run(QStringLiteral(
            "DELETE FROM DATEMST WHERE STARTDAY >= '2019-01-01';\n"
            "UPDATE DATEMST SET ENDDAY = NULL WHERE NAME IN ('天皇誕生日', '海の日', '山の日', '体育の日') "
            "AND ENDDAY IN ('2018-12-31', '2019-12-31');\n"
            "DELETE FROM DATELIST WHERE RECDATE IN ('2019-04-30', '2019-05-01', '2019-05-02', '2019-10-22');\n"
            "DELETE FROM DATELIST WHERE RECDATE = '2020-02-24';\n"
            "UPDATE DATELIST SET RECDATE = '2020-12-23' WHERE RECDATE = '2020-02-23';\n"
            "INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, DELETED, UPDATEUSER, UPDATETIME) "
            "VALUES (900, '2019-12-23', '天皇誕生日', 1, FALSE, 'SYSTEM', '2000-01-01');\n"
            "UPDATE DATELIST SET RECDATE = '2020-07-20' WHERE RECDATE = '2020-07-23';\n"
            "UPDATE DATELIST SET RECDATE = '2020-08-11' WHERE RECDATE = '2020-08-10';\n"
            "UPDATE DATELIST SET RECDATE = '2020-10-12', NAME = '体育の日' WHERE RECDATE = '2020-07-24';\n"));
    }
    // Version 1 is marked by having no version row at all, and ReadVersion reports such a book as
    // "1".
    if (version <= 1) {
        b.run(QStringLiteral("DELETE FROM BUNRUI WHERE CODE = 4;\nUPDATE HIMOKU SET BUNRUI = 0 WHERE CODE = 99;\n"
                             "DELETE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'Version';\n"));
    } else {
        b.setVersion(version);
    }
}

// What the steps above `from` promise, in a book at version 9 now; `days`
// and `rules` are the calendar of a new book.
void expectClimbed(Book& b, int from, const QSet<QString>& days, const QSet<QString>& rules)
{
    EXPECT_EQ(b.version(), QStringLiteral("9"));
    // Item uses come from the journal, each pair once, user items only.
    EXPECT_EQ(b.rows(QStringLiteral("SELECT HIMOKUCODE, KARI, HINMEICODE FROM HIMOKU_HINMEILIST")),
              (QSet<QString>{QStringLiteral("101|True|150"), QStringLiteral("100|False|150")}));
    // The 10 % rate once.
    EXPECT_EQ(b.value(QStringLiteral("SELECT COUNT(*) FROM ZEILIST WHERE STARTDATE = '2019-10-01' AND ZEIRITU = 10"))
                  .toInt(),
              1);
    // COUNT(DISTINCT) skips NULL, so 1 means that the column was filled and that the filled rows
    // share one key.
    if (from <= 6) {
        EXPECT_EQ(b.value(QStringLiteral("SELECT COUNT(DISTINCT IDENTKEY) FROM HIMOKU")).toInt(), 1);
        EXPECT_EQ(b.value(QStringLiteral("SELECT COUNT(*) FROM SETTING WHERE IDENT = 'DataBaseID'")).toInt(), 1);
        EXPECT_EQ(b.value(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'MERGED_DB'"))
                      .toInt(),
                  1);
    }
    if (from <= 5) {
        EXPECT_EQ(b.rows(QString::fromLatin1(kDays)), days);
        // Kept in a variable so that a failure can list the differences in both directions.
        const QSet<QString> climbed = b.rows(QString::fromLatin1(kRules));
        EXPECT_EQ(climbed, rules) << "missing: " << QStringList((rules - climbed).values()).join(u'\n').toStdString()
                                  << "\nextra: " << QStringList((climbed - rules).values()).join(u'\n').toStdString();
    }
    // downgrade set this category to 0 and removed class 4, so the climb must have restored the
    // link.
    if (from <= 2) EXPECT_EQ(b.value(QStringLiteral("SELECT BUNRUI FROM HIMOKU WHERE CODE = 99")).toInt(), 4);
}

}  // namespace

// The parameter is the version the book starts from.
class UpgradeLadder : public ::testing::TestWithParam<int> {};

TEST_P(UpgradeLadder, OlderBooksClimbToNineWithWhatEachStepPromises)
{
    // The expected calendar is read from a book that is never downgraded, so the test needs no
    // list of holidays of its own.
    Book fresh;
    const QSet<QString> days = fresh.rows(QString::fromLatin1(kDays));
    const QSet<QString> rules = fresh.rows(QString::fromLatin1(kRules));

    Book b;
    const int from = GetParam();
    downgrade(b, from);
    // Makes sure the downgrade took effect; otherwise the climb could pass without having done
    // anything.
    ASSERT_EQ(b.version(), QString::number(from == 1 ? 1 : from));

    zk::ScriptedPrompt prompt;  // agrees to every question
    zk::PromptScope scope(prompt);
    ASSERT_TRUE(TUpdateDatMod::CheckDbVersion(b.dm, false)) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(b.version(), QStringLiteral("9"));
    // A transaction left open here would carry over into whatever the data module does next.
    EXPECT_FALSE(b.dm.InTransaction());
    EXPECT_TRUE(prompt.asked.value(0).startsWith(QStringLiteral("データベースのアップデートを行います。")));

    expectClimbed(b, from, days, rules);

    // A second check finds nothing to do and asks nothing.
    prompt.asked.clear();
    ASSERT_TRUE(TUpdateDatMod::CheckDbVersion(b.dm, false));
    EXPECT_TRUE(prompt.asked.isEmpty());
}

// The value becomes part of the test name, as in FromVersion5.
INSTANTIATE_TEST_SUITE_P(Versions, UpgradeLadder, ::testing::Values(1, 5, 6, 8),
                         [](const auto& info) { return "FromVersion" + std::to_string(info.param); });

TEST(UpgradeLadderQuestions, CancelledQuestionsStillMoveTheVersion)
{
    Book b;
    downgrade(b, 5);
    const auto before = b.rows(QString::fromLatin1(kDays));
    zk::ScriptedPrompt prompt;
    // The answers are used in order: OK to the upgrade, Cancel to the calendar, OK to the hint and
    // Cancel to the tax rate. Declining skips the change of data but not the step itself.
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::Cancel, zk::MsgButton::OK, zk::MsgButton::Cancel};
    zk::PromptScope scope(prompt);
    ASSERT_TRUE(TUpdateDatMod::CheckDbVersion(b.dm, false));
    EXPECT_EQ(b.version(), QStringLiteral("9"));
    EXPECT_EQ(b.rows(QString::fromLatin1(kDays)), before);
    // downgrade deleted this rate, so 0 shows that the declined step did not put it back.
    EXPECT_EQ(b.value(QStringLiteral("SELECT COUNT(*) FROM ZEILIST WHERE STARTDATE = '2019-10-01'")).toInt(), 0);
    // The calendar-reset hint comes after the calendar step in any case.
    ASSERT_GE(prompt.asked.size(), 3);
    EXPECT_TRUE(prompt.asked[2].startsWith(QStringLiteral("カレンダーが間違っている場合など")));
}

TEST(UpgradeLadderRecovery, AStepInterruptedAfterItsDdlRunsAgain)
{
    Book b;
    downgrade(b, 6);
    // As if the step had failed after adding one identity column.
    b.run(QStringLiteral("ALTER TABLE HIMOKU ADD IDENTKEY INTEGER;"));
    // The step meets a column that is already there. Adding it a second time would be an error, so
    // the step has to recognise work done before.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    ASSERT_TRUE(TUpdateDatMod::CheckDbVersion(b.dm, false)) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(b.version(), QStringLiteral("9"));
}

TEST(UpgradeLadderRecovery, AFailedStepRollsBackAndTheNextOpenResumesThere)
{
    Book b;
    downgrade(b, 8);
    // Another program holds the version row while this one upgrades.
    zk::db::Connection other(b.dm.MainConnection().params());
    other.open();
    zk::db::Transaction t(other);
    t.start();
    zk::db::Query q(other, &t);
    // The value stays '8', but the uncommitted update locks the row, so the upgrade has to wait
    // when it writes the new version.
    q.setSql(QStringLiteral("UPDATE SETTING SET SETVALUE = '8' WHERE SECTION = 'Data' AND IDENT = 'Version'"));
    q.execute();
    // Let go of the row only once the upgrade waits for it, however slow the
    // steps before it are on a loaded machine.
    std::thread release([&] {
        zk::db::Connection watch(b.dm.MainConnection().params());
        watch.open();
        // 600 rounds with a pause of 50 ms give the upgrade at least 30 seconds. After that the
        // row is released anyway, so the test cannot hang.
        for (int i = 0; i < 600; ++i) {
            // Firebird's monitoring tables show one snapshot per transaction, so each look needs a
            // new transaction to see the current statements.
            zk::db::Transaction wt(watch);
            wt.start();
            zk::db::Query w(watch, &wt);
            // The watcher's own query contains the word SETTING too, so its connection is
            // excluded; otherwise it would find itself at once.
            w.setSql(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                                    "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                    "AND MON$SQL_TEXT CONTAINING 'SETTING'"));
            w.open();
            const bool waiting = w.next() && w.field(0).asInt() > 0;
            w.close();
            wt.commit();
            if (waiting) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The commit ends the wait, but the row has now been changed by another transaction, so
        // the upgrade's own update is refused.
        t.commit();
    });
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    // Only EXPECT will do here: a fatal assertion would leave the test before join(), and
    // destroying a thread that is still joinable ends the program.
    EXPECT_FALSE(TUpdateDatMod::CheckDbVersion(b.dm, false));
    release.join();
    EXPECT_FALSE(b.dm.InTransaction());
    EXPECT_TRUE(prompt.asked.last().contains(QStringLiteral("他で同じ家計簿を使用しているようです。")))
        << prompt.asked.join(u'\n').toStdString();
    // The version row is written with the step's data, so after the rollback it still names the
    // step to repeat, although the new table exists.
    EXPECT_EQ(b.version(), QStringLiteral("8"));
    EXPECT_EQ(b.value(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'HIMOKU_HINMEILIST'"))
                  .toInt(),
              1);  // its DDL was committed before the failure

    // The row is free now, and the repeated step has to cope with the table left by the first
    // attempt.
    ASSERT_TRUE(TUpdateDatMod::CheckDbVersion(b.dm, false));
    EXPECT_EQ(b.version(), QStringLiteral("9"));
}

namespace {

// Each round copies the version-1 book to the next "work_<n>.fdb" (the
// name comes only once the copy is whole) and climbs it to version 9.
ZK_CRASH_WRITER(ClimbTheLadder)
{
    // The two arguments are the path of the old book and the work folder, in the order in which
    // the test below passes them.
    const QString old = args.value(0), folder = args.value(1);
    zk::ScriptedPrompt prompt;  // agrees to every question
    zk::PromptScope scope(prompt);
    // Numbering goes on after the books already there; in an empty folder the first one is
    // work_1.fdb.
    int n = int(QDir(folder).entryList({QStringLiteral("work_*.fdb")}, QDir::Files).size());
    zk::test::CrashWriterReady();
    for (;;) {
        const QString work = folder + QStringLiteral("/work_%1.fdb").arg(++n);
        // QFile::copy does not overwrite, so a temporary file left under this name would make the
        // copy fail.
        QFile::remove(work + QStringLiteral(".tmp"));
        if (!QFile::copy(old, work + QStringLiteral(".tmp")) || !QFile::rename(work + QStringLiteral(".tmp"), work))
            throw zk::Exception(QStringLiteral("cannot copy the old book to ") + work);
        // The book belongs to one round and is closed at its end. The loop has no exit of its own:
        // it runs until the process is killed or an exception is thrown.
        Book b(work);
        if (!TUpdateDatMod::CheckDbVersion(b.dm, false)) throw zk::Exception(prompt.asked.join(u'\n'));
        zk::test::CrashUnitDone();
    }
}

}  // namespace

TEST(UpgradeLadderRecovery, AClimbKilledInAStepIsFinishedByTheNextOpen)
{
    Book fresh;
    const QSet<QString> days = fresh.rows(QString::fromLatin1(kDays));
    const QSet<QString> rules = fresh.rows(QString::fromLatin1(kRules));
    Book old;
    downgrade(old, 1);
    // Closed before the writer starts, because the writer copies the file itself and no connection
    // should be working on it then.
    old.dm.MainConnection().close();
    zk::test::TempFolder work;

    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("ClimbTheLadder"), {old.file, work.path()}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
            // Only the last book can have been cut short: the writer goes on
            // to the next one once a climb is done.
            const QStringList books = QDir(work.path()).entryList({QStringLiteral("work_*.fdb")}, QDir::Files);
            QString last;
            for (const QString& f : books)
                if (last.isEmpty() || f.mid(5).toInt() > last.mid(5).toInt()) last = f;
            // There may be no book at all, if the writer was killed before its first copy got its
            // final name.
            if (!last.isEmpty()) {
                const QString file = work.file(last);
                // The file is validated before a connection is opened on it, so the check sees the
                // state the kill left behind.
                ASSERT_TRUE(zk::test::ValidateBook(file));
                Book b(file);
                zk::ScriptedPrompt prompt;
                zk::PromptScope scope(prompt);
                ASSERT_TRUE(TUpdateDatMod::CheckDbVersion(b.dm, false)) << prompt.asked.join(u'\n').toStdString();
                // Although the climb was done in two parts, the book must meet the same promises
                // as one upgraded from version 1 in a single run.
                expectClimbed(b, 1, days, rules);
            }
            // The filter is left out so that temporary copies go too, and the next writer starts
            // again with an empty folder. The book above is closed by now, since its block has
            // ended.
            for (const QString& f : QDir(work.path()).entryList(QDir::Files)) QFile::remove(work.file(f));
        });
}
