// The delta applier on a real book, with a second attachment playing another
// program that writes the same rows meanwhile.
#include "DBUtility.h"

#include "Connection.h"
#include "FbError.h"
#include "Prompt.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <gtest/gtest.h>

using namespace zk::ds;

namespace {

// A fixed time in whole seconds, so it compares equal after a trip through a TIMESTAMP column. It
// differs from the May stamps of the rows in the book, which makes a new stamp easy to tell from
// an old one.
const QDateTime kStamp(QDate(2024, 6, 1), QTime(10, 0, 0));
constexpr TTableNo kSiwake = 2;
constexpr TTableNo kDiary = 15;

// Gives each test a new book with four journal lines and one soft-deleted diary page, and the
// lines already open in a dataset. The applier, its statement object and the provider share one
// connection and one transaction, as in a real save, while "other" writes over a second
// connection.
class DBUtilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        params.database = folder.file(QStringLiteral("book.fdb"));
        // An ASSERT that fails in SetUp also keeps the test body from running, so no test works on
        // a missing book.
        ASSERT_TRUE(zk::test::CopyEmptyDatabase(params.database));
        db = std::make_unique<zk::db::Connection>(params);
        db->open();
        for (const char* sql : {
                 "CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY, GYONO SMALLINT, KINGAKU DOUBLE PRECISION, "
                 "BIKOU VARCHAR(40), FIXED BOOLEAN, DELETED BOOLEAN NOT NULL, UPDATEUSER VARCHAR(20) NOT NULL, "
                 "UPDATETIME TIMESTAMP NOT NULL)",
                 "CREATE TABLE DIARY (RECDATE DATE NOT NULL PRIMARY KEY, PLAINMEMO VARCHAR(80), "
                 "DELETED BOOLEAN NOT NULL, UPDATEUSER VARCHAR(20) NOT NULL, UPDATETIME TIMESTAMP NOT NULL)",
                 "CREATE EXCEPTION E_FIXED 'locked row'",
                 "CREATE TRIGGER SIWAKE_BU FOR SIWAKE BEFORE UPDATE AS BEGIN IF (OLD.FIXED) THEN EXCEPTION E_FIXED; END",
                 "INSERT INTO SIWAKE VALUES (1, 1, 1000, 'line1', FALSE, FALSE, 'hanako', TIMESTAMP '2024-05-01 12:00:00')",
                 "INSERT INTO SIWAKE VALUES (2, 2, 2000, 'line2', FALSE, FALSE, 'hanako', TIMESTAMP '2024-05-01 12:00:00')",
                 "INSERT INTO SIWAKE VALUES (3, 3, 3000, 'line3', TRUE, FALSE, 'hanako', TIMESTAMP '2024-05-01 12:00:00')",
                 "INSERT INTO SIWAKE VALUES (4, 4, 4000, 'line4', FALSE, FALSE, 'hanako', TIMESTAMP '2024-05-01 12:00:00')",
                 "INSERT INTO DIARY VALUES (DATE '2024-05-01', 'old page', TRUE, 'hanako', TIMESTAMP '2024-05-01 12:00:00')",
             })
            exec(*db, sql);
        // Only created here; save() starts it. Until then it holds no lock that could stop the
        // other program's writes.
        tx = std::make_unique<zk::db::Transaction>(*db);
        // Runs on the same transaction as the provider, so the soft deletes and "update or insert"
        // statements made through it are undone together with the provider's updates.
        applySql = std::make_unique<zk::db::Query>(*db, tx.get());
        util = std::make_unique<TDBUtility>(*applySql);
        provider = std::make_unique<TDataSetProvider>(*db, tx.get());
        openLines();
    }
    // Takes things down from the user to the used: the datasets point to the provider, the applier
    // holds a reference to applySql, which works on the transaction, which needs the connection.
    // Another order would leave one of them with a dangling reference.
    void TearDown() override
    {
        lines.Close();
        diary.Close();
        provider.reset();
        util.reset();
        applySql.reset();
        tx.reset();
        other.reset();
        db.reset();
    }
    // The query gets no transaction, so its statement stands apart from tx and a rollback in
    // save() does not undo it.
    static void exec(zk::db::Connection& c, const char* sql)
    {
        zk::db::Query q(c);
        q.setSql(QString::fromUtf8(sql));
        q.execute();
    }
    // Reads outside tx and therefore sees what is committed in the book, not what the dataset
    // holds. Without a row the result is an invalid QVariant, which converts to 0, false or an
    // empty string.
    QVariant value(const QString& sql)
    {
        zk::db::Query q(*db);
        q.setSql(sql);
        q.open();
        const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
        q.close();
        return v;
    }
    // Does not filter on DELETED, so soft-deleted lines can be looked at too.
    QVariant column(int dataNo, const char* col)
    {
        return value(QStringLiteral("SELECT %1 FROM SIWAKE WHERE DATANO = %2").arg(QString::fromLatin1(col)).arg(dataNo));
    }
    // Another program on the same book, writing through its own attachment.
    void otherWrites(const char* sql)
    {
        // The second connection is opened at its first use and kept until TearDown.
        if (!other) {
            other = std::make_unique<zk::db::Connection>(params);
            other->open();
        }
        exec(*other, sql);
    }
    // Fields as the journal screens set them: the key and the two stamps take
    // part in updates, the WHERE clause and the key; the rest in updates only;
    // the display position in none.
    void openLines()
    {
        // Tests call this again to start over. Clearing the fields keeps them from being added
        // twice, and the reopened dataset has the current rows and stamps and an empty change log.
        lines.Close();
        lines.ClearFields();
        lines.SetName(QStringLiteral("MeisaiClt"));
        const TProviderFlags key = pfInUpdate | pfInWhere | pfInKey;
        lines.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger).SetProviderFlags(key);
        lines.AddField(QStringLiteral("GYONO"), TFieldType::ftSmallint).SetProviderFlags(pfInUpdate);
        lines.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency).SetProviderFlags(pfInUpdate);
        lines.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 40).SetProviderFlags(pfInUpdate);
        lines.AddField(QStringLiteral("FIXED"), TFieldType::ftBoolean).SetProviderFlags(pfInUpdate);
        lines.AddField(QStringLiteral("DELETED"), TFieldType::ftBoolean).SetProviderFlags(pfInUpdate);
        lines.AddField(QStringLiteral("UPDATEUSER"), TFieldType::ftString, 20).SetProviderFlags(key);
        lines.AddField(QStringLiteral("UPDATETIME"), TFieldType::ftDateTime).SetProviderFlags(key);
        // SIWAKE has no such column; the value lives in the dataset only and must stay out of
        // every statement.
        lines.AddField(QStringLiteral("RecPos"), TFieldType::ftInteger, 0, TFieldKind::fkInternalCalc);
        lines.SetProvider(provider.get());
        lines.SetCommandText(QStringLiteral("SELECT * FROM SIWAKE WHERE DELETED = FALSE ORDER BY GYONO"));
        lines.Open();
    }
    void openDiary()
    {
        diary.Close();
        diary.ClearFields();
        const TProviderFlags key = pfInUpdate | pfInWhere | pfInKey;
        diary.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate).SetProviderFlags(key);
        diary.AddField(QStringLiteral("PLAINMEMO"), TFieldType::ftString, 80).SetProviderFlags(pfInUpdate);
        diary.AddField(QStringLiteral("DELETED"), TFieldType::ftBoolean).SetProviderFlags(pfInUpdate);
        diary.AddField(QStringLiteral("UPDATEUSER"), TFieldType::ftString, 20).SetProviderFlags(key);
        diary.AddField(QStringLiteral("UPDATETIME"), TFieldType::ftDateTime).SetProviderFlags(key);
        diary.SetProvider(provider.get());
        // The filter hides the soft-deleted page, so the dataset cannot know that its date is
        // taken.
        diary.SetCommandText(QStringLiteral("SELECT * FROM DIARY WHERE DELETED = FALSE"));
        diary.Open();
    }
    // With `stamp` off the line keeps its old user and time, as a line does that merely moved to
    // another place. A failed Locate ends only this helper, not the calling test.
    void edit(int dataNo, const char* field, const QVariant& v, bool stamp = true)
    {
        ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), dataNo));
        lines.Edit();
        lines.FieldByName(QString::fromLatin1(field)).SetValue(v);
        if (stamp) {
            lines.FieldByName(QStringLiteral("UPDATEUSER")).SetAsString(QStringLiteral("taro"));
            lines.FieldByName(QStringLiteral("UPDATETIME")).SetAsDateTime(kStamp);
        }
        lines.Post();
    }
    // Fills every column that must not be NULL, so that the number is the only thing that can be
    // wrong with the line.
    void appendLine(int dataNo)
    {
        lines.Append();
        lines.FieldByName(QStringLiteral("DATANO")).SetAsInteger(dataNo);
        lines.FieldByName(QStringLiteral("GYONO")).SetAsInteger(9);
        lines.FieldByName(QStringLiteral("DELETED")).SetAsBoolean(false);
        lines.FieldByName(QStringLiteral("UPDATEUSER")).SetAsString(QStringLiteral("taro"));
        lines.FieldByName(QStringLiteral("UPDATETIME")).SetAsDateTime(kStamp);
        lines.Post();
    }
    // A writer's save: its own transaction, the apply, the commit and then
    // the merge; any failure rolls back and comes back to the caller.
    void save(TClientDataSet& ds, TTableNo table, bool updateOrInsert = false)
    {
        tx->start();
        try {
            util->DeltaApplyUpdates(table, ds, updateOrInsert, kStamp, QStringLiteral("taro"), *provider);
            tx->commit();
        } catch (...) {
            // A failed commit ends up here as well, not just a failed apply.
            tx->rollback();
            throw;
        }
        // Reached only after the commit. Merging earlier would drop the changes from the log
        // although the book might never get them.
        ds.MergeChangeLog();
    }
    // Turns the outcome into one text to compare: the message of the failure, or a marker that
    // equals none of the messages. Exceptions of other kinds pass through and fail the test.
    QString saveError(TClientDataSet& ds, TTableNo table, bool updateOrInsert = false)
    {
        try {
            save(ds, table, updateOrInsert);
        } catch (const zk::Exception& e) {
            return e.message();
        }
        return QStringLiteral("(saved)");
    }

    // Declared first and so destroyed last, when the connections to the book in it are closed.
    zk::test::TempFolder folder;
    zk::db::ConnectionParams params;
    std::unique_ptr<zk::db::Connection> db, other;
    std::unique_ptr<zk::db::Transaction> tx;
    std::unique_ptr<zk::db::Query> applySql;
    std::unique_ptr<TDBUtility> util;
    std::unique_ptr<TDataSetProvider> provider;
    TClientDataSet lines, diary;
};

TEST_F(DBUtilityTest, AnUpdateOfARowChangedMeanwhileFailsAndCanBeRetried)
{
    edit(1, "BIKOU", QStringLiteral("mine 1"));
    edit(2, "BIKOU", QStringLiteral("mine 2"));
    otherWrites("UPDATE SIWAKE SET BIKOU = 'theirs', UPDATEUSER = 'jiro', UPDATETIME = TIMESTAMP '2024-05-02 09:00:00' "
                "WHERE DATANO = 2");
    try {
        save(lines, kSiwake);
        // Leaves the test at once, since the checks below make sense only after a failed save. The
        // catch names EUpdateError, so a conflict raised as another type fails the test too.
        FAIL() << "saved over another program's change";
    } catch (const EUpdateError& e) {
        EXPECT_EQ(e.message(), UpdateConflictMessage());
    }
    EXPECT_EQ(column(2, "BIKOU").toString(), QStringLiteral("theirs"));
    EXPECT_EQ(column(2, "UPDATEUSER").toString(), QStringLiteral("jiro"));
    EXPECT_EQ(column(1, "BIKOU").toString(), QStringLiteral("line1"));  // nothing half-written stays
    // Both edits are still pending, also the one whose update had gone through before the
    // rollback.
    EXPECT_EQ(lines.ChangeCount(), 2);

    // The change log is whole: once the other change is gone, the same save goes through.
    otherWrites("UPDATE SIWAKE SET BIKOU = 'line2', UPDATEUSER = 'hanako', UPDATETIME = TIMESTAMP '2024-05-01 12:00:00' "
                "WHERE DATANO = 2");
    save(lines, kSiwake);
    EXPECT_EQ(column(1, "BIKOU").toString(), QStringLiteral("mine 1"));
    EXPECT_EQ(column(2, "BIKOU").toString(), QStringLiteral("mine 2"));
    EXPECT_EQ(column(2, "UPDATETIME").toDateTime(), kStamp);
    EXPECT_EQ(lines.ChangeCount(), 0);
}

TEST_F(DBUtilityTest, ADeleteMarksTheRowDeletedWithNewStampsAndKeepsIt)
{
    ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), 4));
    lines.Delete();
    save(lines, kSiwake);
    // Counts without a filter on DELETED: the row is still there.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(), 4);
    EXPECT_EQ(column(4, "DELETED").toBool(), true);
    // The user and time come from the arguments of DeltaApplyUpdates, because Delete() on the
    // dataset sets no stamps.
    EXPECT_EQ(column(4, "UPDATEUSER").toString(), QStringLiteral("taro"));
    EXPECT_EQ(column(4, "UPDATETIME").toDateTime(), kStamp);
    EXPECT_EQ(lines.RecordCount(), 3);

    // A row another program stamped since it was read is not deleted.
    otherWrites("UPDATE SIWAKE SET UPDATETIME = TIMESTAMP '2024-05-03 08:00:00' WHERE DATANO = 1");
    // The user is still 'hanako' here; the changed time alone is enough to stop the delete.
    ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), 1));
    lines.Delete();
    EXPECT_EQ(saveError(lines, kSiwake), UpdateConflictMessage());
    EXPECT_EQ(column(1, "DELETED").toBool(), false);
    EXPECT_EQ(lines.ChangeCount(), 1);
}

TEST_F(DBUtilityTest, WithOmitGyoNoALineOnlyRenumberedIsUpdatedByItsKeyAlone)
{
    // `omit` is the applier's switch, `contentToo` adds a change of BIKOU to the new line number,
    // and `saves` tells whether the save is expected to go through.
    struct Case {
        const char* name;
        bool omit;
        bool contentToo;
        bool saves;
    };
    const Case cases[] = {
        {"renumbered, OmitGyoNo on", true, false, true},
        {"renumbered, OmitGyoNo off", false, false, false},
        {"content changed, OmitGyoNo on", true, true, false},
    };
    int tick = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the change log a failed case left behind and reads the stamps as they are now.
        openLines();
        // Another program stamps line 4 after it was read.
        ++tick;
        // Each case needs a stamp that differs from the one just read: the cases write 4, 5 and 6
        // May. With one fixed date the second case would find the stamp it had read, and the
        // expected conflict would not occur.
        otherWrites(QStringLiteral("UPDATE SIWAKE SET UPDATEUSER = 'jiro', UPDATETIME = TIMESTAMP '2024-05-0%1 08:00:00' "
                                   "WHERE DATANO = 4")
                        .arg(tick + 3)
                        .toUtf8()
                        .constData());
        // Line 2 goes; line 4 moves up into place 3, keeping its old stamp.
        ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), 2));
        lines.Delete();
        // Only GYONO differs from its old value. With the switch on the row is found by DATANO = 4
        // despite the new stamp; a changed BIKOU brings the full guard back, and the save fails.
        edit(4, "GYONO", 3, false);
        if (c.contentToo) edit(4, "BIKOU", QStringLiteral("changed"), false);
        util->SetOmitGyoNo(c.omit);
        const QString result = saveError(lines, kSiwake);
        // The switch belongs to the applier and stays as set, so it is turned off before the next
        // case.
        util->SetOmitGyoNo(false);
        if (c.saves) {
            EXPECT_EQ(result, QStringLiteral("(saved)"));
            EXPECT_EQ(column(4, "GYONO").toInt(), 3);
            // Renumbering must not replace the other program's stamp with the old one this dataset
            // read.
            EXPECT_EQ(column(4, "UPDATEUSER").toString(), QStringLiteral("jiro"));
            EXPECT_EQ(column(2, "DELETED").toBool(), true);
            // Back as it was for the next case.
            otherWrites("UPDATE SIWAKE SET GYONO = 4, DELETED = FALSE WHERE DATANO IN (2, 4)");
            otherWrites("UPDATE SIWAKE SET GYONO = 2 WHERE DATANO = 2");
        } else {
            EXPECT_EQ(result, UpdateConflictMessage());
            EXPECT_EQ(column(4, "GYONO").toInt(), 4);
            EXPECT_EQ(column(2, "DELETED").toBool(), false);
            EXPECT_EQ(lines.ChangeCount(), 2);
        }
    }
}

TEST_F(DBUtilityTest, UpdateOrInsertRevivesASoftDeletedDiaryPage)
{
    openDiary();
    EXPECT_EQ(diary.RecordCount(), 0);
    // Another program writes the next day's page after this screen read the diary.
    otherWrites("INSERT INTO DIARY VALUES (DATE '2024-05-02', 'their page', FALSE, 'jiro', TIMESTAMP '2024-05-02 09:00:00')");
    // The two dates are taken in different ways: the first by the soft-deleted page, the second by
    // a live page written after the dataset was read.
    for (const QDate day : {QDate(2024, 5, 1), QDate(2024, 5, 2)}) {
        diary.Append();
        diary.FieldByName(QStringLiteral("RECDATE")).SetAsDate(day);
        diary.FieldByName(QStringLiteral("PLAINMEMO")).SetAsString(QStringLiteral("new page"));
        diary.FieldByName(QStringLiteral("DELETED")).SetAsBoolean(false);
        diary.FieldByName(QStringLiteral("UPDATEUSER")).SetAsString(QStringLiteral("taro"));
        diary.FieldByName(QStringLiteral("UPDATETIME")).SetAsDateTime(kStamp);
        diary.Post();
    }
    // As plain inserts both dates hit the primary key.
    EXPECT_EQ(saveError(diary, kDiary, false), KeyViolationMessage());
    EXPECT_EQ(diary.ChangeCount(), 2);

    // The same change log is applied again; the failed attempt has used up none of it.
    save(diary, kDiary, true);
    // Both pages went into rows that existed, so the count stays at 2.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DIARY")).toInt(), 2);
    for (const char* day : {"2024-05-01", "2024-05-02"}) {
        const QString where = QStringLiteral(" FROM DIARY WHERE RECDATE = DATE '%1'").arg(QString::fromLatin1(day));
        EXPECT_EQ(value(QStringLiteral("SELECT DELETED") + where).toBool(), false) << day;
        // The second page replaces 'their page': an "update or insert" finds its row by the
        // primary key and does not compare the old stamps.
        EXPECT_EQ(value(QStringLiteral("SELECT PLAINMEMO") + where).toString(), QStringLiteral("new page")) << day;
        EXPECT_EQ(value(QStringLiteral("SELECT UPDATEUSER") + where).toString(), QStringLiteral("taro")) << day;
    }
    EXPECT_EQ(diary.ChangeCount(), 0);
    // The applier borrows this object from the data module, so its parameter setting and its empty
    // SQL text must be back after the save.
    EXPECT_TRUE(applySql->paramCheck());  // the statement object is as the data module left it
    EXPECT_TRUE(applySql->sql().isEmpty());
}

TEST_F(DBUtilityTest, BadInputFailsWithItsMessageAndKeepsTheChangeLog)
{
    // `change` is a function because it has to run inside the loop, after openLines() has reset
    // the dataset.
    struct Case {
        const char* name;
        std::function<void()> change;
        QString message;
    };
    const std::vector<Case> cases = {
        {"a new line without a number", [&] { appendLine(0); }, QStringLiteral("DATANO <= 0")},
        {"a new line with a temporary number", [&] { appendLine(-3); }, QStringLiteral("DATANO <= 0")},
        {"a number already used", [&] { appendLine(2); }, KeyViolationMessage()},
        {"a locked line", [&] { edit(3, "KINGAKU", QVariant::fromValue(zk::Currency::fromInt(1))); },
         LockedDataMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openLines();
        // A valid edit goes first, so each failure has something written that must be undone.
        edit(1, "BIKOU", QStringLiteral("written first"));
        c.change();
        EXPECT_EQ(saveError(lines, kSiwake), c.message);
        EXPECT_EQ(lines.ChangeCount(), 2);
        EXPECT_EQ(column(1, "BIKOU").toString(), QStringLiteral("line1"));
        // save() starts the same transaction object again in the next case, so a failure must not
        // leave it open.
        EXPECT_FALSE(tx->isActive());
    }
}

TEST_F(DBUtilityTest, AnEmptyChangeLogWritesNothingAndHooksNothing)
{
    int calls = 0;
    // Counts calls to the provider's own handler, which shows whether the applier ran any row
    // through it.
    provider->BeforeUpdateRecord = [&](TDeltaDataSet&, TUpdateKind, bool&) { ++calls; };
    // Left empty on purpose: a handler of the applier that stayed behind would be noticed below.
    provider->OnUpdateError = nullptr;
    // Calls the applier directly and not through save(), which would also commit and merge.
    tx->start();
    util->DeltaApplyUpdates(kSiwake, lines, false, kStamp, QStringLiteral("taro"), *provider);
    lines.Close();
    // The first call had an open dataset without changes, this one has a closed dataset.
    util->DeltaApplyUpdates(kSiwake, lines, false, kStamp, QStringLiteral("taro"), *provider);
    tx->rollback();
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(provider->BeforeUpdateRecord);
    EXPECT_FALSE(provider->OnUpdateError);

    // After a real apply the provider's own handlers are back, unused meanwhile.
    openLines();
    edit(1, "BIKOU", QStringLiteral("x"));
    save(lines, kSiwake);
    // One row was really written and the count is still 0: during the apply the applier's handler
    // stands in for this one, which comes back afterwards.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(provider->BeforeUpdateRecord);
    EXPECT_FALSE(provider->OnUpdateError);
    EXPECT_FALSE(provider->OnUpdateData);
}

TEST_F(DBUtilityTest, WhatCountsAsChangedAndTheUpdateOrInsertStatement)
{
    ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), 1));
    lines.Edit();
    // The line number, the position and the stamp do not count as content, so three changed fields
    // still leave the record unmodified until KINGAKU changes.
    lines.FieldByName(QStringLiteral("GYONO")).SetAsInteger(7);
    lines.FieldByName(QStringLiteral("RecPos")).SetAsInteger(70001);
    lines.FieldByName(QStringLiteral("UPDATETIME")).SetAsDateTime(kStamp);
    EXPECT_FALSE(TDBUtility::IsRecordModified(lines));
    lines.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(zk::Currency::fromInt(5));
    EXPECT_TRUE(TDBUtility::IsRecordModified(lines));
    lines.Post();
    edit(2, "GYONO", 8, false);
    TDeltaDataSet delta = lines.Delta();
    delta.First();
    EXPECT_TRUE(TDBUtility::IsDeltaRecordChanged(delta));
    delta.Next();
    EXPECT_FALSE(TDBUtility::IsDeltaRecordChanged(delta));

    // The statement names the fields that take part, in field order.
    TClientDataSet page;
    // The first two fields belong in the statement; each later one has a different reason to be
    // left out: a tag, the hidden flag, no flags, read-only, no value, or being calculated.
    page.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate).SetProviderFlags(pfInUpdate | pfInKey);
    page.AddField(QStringLiteral("PLAINMEMO"), TFieldType::ftString, 80).SetProviderFlags(pfInUpdate);
    page.AddField(QStringLiteral("NOTE"), TFieldType::ftString, 10).SetTag(1);
    page.AddField(QStringLiteral("SECRET"), TFieldType::ftString, 10).SetProviderFlags(pfInUpdate | pfHidden);
    page.AddField(QStringLiteral("SHOWN"), TFieldType::ftString, 10).SetProviderFlags({});
    page.AddField(QStringLiteral("LOCKED"), TFieldType::ftString, 10);
    page.AddField(QStringLiteral("NEVERSET"), TFieldType::ftString, 10);
    page.AddField(QStringLiteral("RecPos"), TFieldType::ftInteger, 0, TFieldKind::fkInternalCalc);
    page.CreateDataSet();
    page.Append();
    // NEVERSET is missing from this list on purpose, so it reaches the delta without a new value.
    for (const char* f : {"PLAINMEMO", "NOTE", "SECRET", "SHOWN", "LOCKED"})
        page.FieldByName(QString::fromLatin1(f)).SetAsString(QStringLiteral("v"));
    page.FieldByName(QStringLiteral("RECDATE")).SetAsDate(QDate(2024, 5, 1));
    page.FieldByName(QStringLiteral("RecPos")).SetAsInteger(1);
    page.Post();
    // Set only after the field has its value and before the delta is taken, so the delta holds a
    // changed field that is read-only.
    page.FieldByName(QStringLiteral("LOCKED")).SetReadOnly(true);
    TDeltaDataSet pageDelta = page.Delta();
    pageDelta.First();
    QVariantList values;
    EXPECT_EQ(TDBUtility::MakeUpdateOrInsertSql(pageDelta, u"DIARY", values),
              QStringLiteral("update or insert into DIARY\n  (\"RECDATE\", \"PLAINMEMO\")\nvalues\n  (?, ?)"));
    // The values stand in the order of the question marks, the date first.
    EXPECT_EQ(values, (QVariantList{QDate(2024, 5, 1), QStringLiteral("v")}));
}

TEST(UpdateErrors, FailuresReadAsTheSystemsMessages)
{
    using zk::db::DatabaseError;
    // The text in front shows that the known message is recognised inside a longer one, not just
    // when it is the whole message.
    const zk::Exception notFound(QStringLiteral("SQL: ") + RecordChangedMessage());
    const zk::Exception eUpdate(QStringLiteral("exception 3\nE_UPDATE\nrow changed"));
    const DatabaseError duplicate(QStringLiteral("violation of PRIMARY or UNIQUE KEY"), -803, 335544665);
    const zk::Exception eFixed(QStringLiteral("exception 2\nE_FIXED\nlocked row"));
    const zk::Exception other(QStringLiteral("ディスクがいっぱいです"));
    const zk::Exception zeroRecords(QStringLiteral("Update failed. Found 0 records"));
    const EUpdateError updateError(QStringLiteral("whatever"));
    struct Case {
        const char* name;
        // A pointer keeps the real type of the error; a copy as std::exception would lose its
        // message and its SQL code.
        const std::exception* error;
        QString raised;  // RaiseUpdateError
        QString shown;   // ShowUpdateError
    };
    // The two functions follow each other in a failed save. A row not found is shown raw when it
    // goes straight to ShowUpdateError, but RaiseUpdateError first turns it into an EUpdateError,
    // and any EUpdateError is shown as the conflict message, as the last row proves.
    const Case cases[] = {
        {"row not found", &notFound, UpdateConflictMessage(), notFound.message()},
        {"procedure E_UPDATE", &eUpdate, UpdateConflictMessage(), eUpdate.message()},
        {"duplicate key", &duplicate, KeyViolationMessage(), KeyViolationMessage()},
        {"procedure E_FIXED", &eFixed, LockedDataMessage(), eFixed.message()},
        {"anything else", &other, other.message(), other.message()},
        {"resolver's zero records", &zeroRecords, zeroRecords.message(), UpdateConflictMessage()},
        {"an update error", &updateError, updateError.message(), UpdateConflictMessage()},
    };
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Does not return, so there is no branch for the case that nothing is thrown.
            RaiseUpdateError(*c.error);
        } catch (const zk::Exception& e) {
            // Also catches EUpdateError, so the type is not checked here; the last line of the
            // test does that.
            EXPECT_EQ(e.message(), c.raised);
        }
        ShowUpdateError(*c.error);
        ASSERT_FALSE(prompt.asked.isEmpty());
        // The scripted prompt collects the texts of all cases, so the newest one belongs to this
        // error.
        EXPECT_EQ(prompt.asked.last(), c.shown);
    }
    // The code is taken over from a database error; an error without one gets 1.
    EXPECT_EQ(MakeUpdateConflictError(duplicate).ErrorCode(), -803);
    EXPECT_EQ(MakeUpdateConflictError(other).ErrorCode(), 1);
    EXPECT_THROW(RaiseUpdateError(notFound), EUpdateError);
}

}  // namespace
