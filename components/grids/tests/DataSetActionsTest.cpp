// The dataset actions: when each is enabled, what each does, and an apply
// on a real book in which one row fails.
#include "DataSetActions.h"

#include "Connection.h"
#include "DataGridTestData.h"
#include "Prompt.h"
#include "Provider.h"
#include "Query.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

using namespace zk::ds;

namespace {

// One action of each kind on a single data source, so that a test can compare all the enabled
// states at once as one string.
struct Actions {
    explicit Actions(TDataSource* source)
    {
        for (TDataSetAction* a : all()) a->SetDataSource(source);
    }
    std::vector<TDataSetAction*> all()
    {
        // The order must match the names in enabled(), which pairs the two by index. An action
        // added here needs its name at the same place there.
        return {&apply, &cancel, &revert, &remove, &undo, &copy, &paste, &append};
    }
    QString enabled()
    {
        static const char* const names[] = {"apply", "cancel", "revert", "delete", "undo", "copy", "paste", "append"};
        QStringList out;
        int i = 0;
        for (TDataSetAction* a : all()) {
            if (a->isEnabled()) out << QLatin1String(names[i]);
            ++i;
        }
        return out.join(u' ');
    }
    TDataSetApplyUpdates apply;
    TDataSetCancelUpdates cancel;
    TDataSetRevertRecord revert;
    TDataSetConfirmDelete remove;
    TDataSetUndo undo;
    TDataSetCopy copy;
    TDataSetPaste paste;
    TDataSetAppend append;
};

// The actions are bound to the source before SetUp gives it a dataset, so they have to pick the
// dataset up when it is attached. Members are destroyed in reverse order: the actions go before
// the source, and the source before the dataset.
class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records 1 and 2 get 交通費 and record 3 gets 食費, since only 3 divides by 3. The log is
        // merged, so ChangeCount starts from 0 with record 1 current.
        FillJournal(ds, 3);
        source.SetDataSet(&ds);
    }
    // Changes the current record and posts it, so the change reaches the log. The text is read as
    // UTF-8.
    void setBikou(const char* text)
    {
        ds.Edit();
        ds.FieldByName(QStringLiteral("BIKOU")).SetAsString(QString::fromUtf8(text));
        ds.Post();
    }
    QString bikou() { return ds.FieldByName(QStringLiteral("BIKOU")).AsString(); }

    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TClientDataSet ds;
    TDataSource source;
    Actions actions{&source};
};

TEST_F(ActionsTest, EnabledStatesFollowTheDataSet)
{
    // With an empty change log the four actions that work on changes are off. The other four
    // depend only on the records and the position.
    EXPECT_EQ(actions.enabled(), QStringLiteral("delete copy paste append"));
    ds.Next();
    setBikou("変更");
    EXPECT_EQ(actions.enabled(), QStringLiteral("apply cancel revert delete undo copy paste append"));
    ds.Next();  // a record without changes of its own
    // Revert looks at the current record and goes off here, while apply, cancel and undo look at
    // the whole log and stay on.
    EXPECT_EQ(actions.enabled(), QStringLiteral("apply cancel delete undo copy paste append"));
    ds.Last();
    QCoreApplication::processEvents();  // Last settles the end mark after its notice
    EXPECT_EQ(actions.enabled(), QStringLiteral("apply cancel delete undo copy paste"));
    ds.SetReadOnly(true);
    // The test refreshes each action itself after the read-only switch and does not count on a
    // notice from the dataset.
    for (TDataSetAction* a : actions.all()) a->Update();
    // Read-only takes away delete and paste, which would change records. The logged change is
    // still there, so apply, cancel and undo stay.
    EXPECT_EQ(actions.enabled(), QStringLiteral("apply cancel undo copy"));
    ds.SetReadOnly(false);
    for (TDataSetAction* a : actions.all()) a->Update();
    EXPECT_EQ(actions.enabled(), QStringLiteral("apply cancel delete undo copy paste"));

    // Emptying also drops the logged change, so apply, cancel and undo go off along with the
    // actions that need a record.
    ds.EmptyDataSet();
    QCoreApplication::processEvents();
    EXPECT_EQ(actions.enabled(), QStringLiteral("paste"));  // empty counts as at the end
    ds.Close();
    EXPECT_EQ(actions.enabled(), QString());

    // Without a dataset a trigger only disables the action.
    Actions loose(nullptr);
    // Enabled by hand, so that the check below shows Execute itself turning the action off.
    loose.copy.setEnabled(true);
    EXPECT_FALSE(loose.copy.Execute());
    EXPECT_FALSE(loose.copy.isEnabled());
}

TEST_F(ActionsTest, EachActionDoesItsOneThing)
{
    // The changes are logged in the order of records 1, 2, 3, so the latest one belongs to record
    // 3.
    setBikou("一");
    ds.Next();
    setBikou("二");
    ds.Last();
    setBikou("三");

    // Undo takes back the latest change and follows it.
    ds.First();
    // Triggered from record 1, undo moves to record 3 and restores its 食費, leaving the changes of
    // records 1 and 2.
    actions.undo.trigger();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(bikou(), QStringLiteral("食費"));
    EXPECT_EQ(ds.ChangeCount(), 2);

    // Revert only the current record.
    ds.First();
    // Record 1 gets its merged text back and the log falls from 2 to 1. With no change of its own
    // left, the record no longer enables revert.
    actions.revert.trigger();
    EXPECT_EQ(bikou(), QStringLiteral("交通費"));
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_FALSE(actions.revert.isEnabled());

    // Cancel every change.
    actions.cancel.trigger();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_FALSE(actions.apply.isEnabled());

    // Delete asks; Cancel keeps the record.
    prompt.answers = {zk::MsgButton::Cancel, zk::MsgButton::OK};
    // The answers are used in order: Cancel for the first trigger, OK for the second. Both
    // triggers ask, so the question is recorded twice.
    actions.remove.trigger();
    EXPECT_EQ(ds.RecordCount(), 3);
    actions.remove.trigger();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(prompt.asked, QStringList(2, QStringLiteral("レコードを削除してもよいですか？")));

    // Append goes to the end and adds a record there.
    ds.First();
    actions.append.trigger();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    // Two records are left at display rows 0 and 1, so the new one stands at row 2.
    EXPECT_EQ(ds.CurrentDisplayRow(), 2);
    // Drops the unposted record, which would otherwise add to the change count checked at the end.
    ds.Cancel();

    // A window's own handler replaces the action's work.
    int copies = 0;
    actions.copy.OnExecute = [&](TDataSetAction& a) {
        EXPECT_EQ(a.DataSet(), &ds);
        ++copies;
    };
    actions.copy.trigger();
    EXPECT_EQ(copies, 1);
    // Even an empty handler replaces the built-in undo, so the edit that follows survives the
    // trigger.
    actions.undo.OnExecute = [](TDataSetAction&) {};
    setBikou("残る");
    actions.undo.trigger();
    EXPECT_EQ(bikou(), QStringLiteral("残る"));

    // A dataset without a provider cannot save: the failure is shown.
    prompt.asked.clear();
    EXPECT_FALSE(actions.apply.Execute());
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(ds.ChangeCount(), 2);  // the deleted record and the edit
}

TEST_F(ActionsTest, RecordButtonsPostCancelAndMove)
{
    TDataSetPost post;
    TDataSetCancel cancel;
    TDataSetPrior prior;
    TDataSetNext next;
    // Same order as the names in the lambda below, which pairs them by index.
    std::vector<TDataSetAction*> record{&post, &cancel, &prior, &next};
    for (TDataSetAction* a : record) a->SetDataSource(&source);
    auto enabled = [&] {
        static const char* const names[] = {"post", "cancel", "prior", "next"};
        QStringList out;
        for (size_t i = 0; i < record.size(); ++i)
            if (record[i]->isEnabled()) out << QLatin1String(names[i]);
        return out.join(u' ');
    };
    // Lets pending notices arrive first, because the begin and end marks decide prior and next.
    QCoreApplication::processEvents();
    EXPECT_EQ(enabled(), QStringLiteral("next")) << "at the first record";
    next.trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(enabled(), QStringLiteral("prior next"));

    ds.Edit();
    ds.FieldByName(QStringLiteral("BIKOU")).SetAsString(QStringLiteral("登録"));
    EXPECT_EQ(enabled(), QStringLiteral("post cancel prior next"));
    post.trigger();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(bikou(), QStringLiteral("登録"));
    ds.Edit();
    ds.FieldByName(QStringLiteral("BIKOU")).SetAsString(QStringLiteral("取消"));
    // Cancel goes back to the last posted text, 登録, and not to the 交通費 the record was filled with.
    cancel.trigger();
    EXPECT_EQ(bikou(), QStringLiteral("登録"));
    EXPECT_FALSE(post.isEnabled());

    // The first step goes from record 2 to 3, and the second runs past the end and turns next off.
    // The cursor still stands on record 3, so prior then lands on 2.
    next.trigger();
    QCoreApplication::processEvents();
    next.trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(enabled(), QStringLiteral("prior")) << "past the last record";
    prior.trigger();
    EXPECT_EQ(ds.RecNo(), 2);
}

// A book with a keyed table: one row that cannot be written fails the apply.
class ApplyOnBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        params.database = folder.file(QStringLiteral("book.fdb"));
        // A failed copy ends SetUp here, before a connection is opened on the file.
        ASSERT_TRUE(zk::test::CopyEmptyDatabase(params.database));
        db = std::make_unique<zk::db::Connection>(params);
        db->open();
        exec("CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY, BIKOU VARCHAR(40))");
        // arg() replaces both %1 marks, so row 2 becomes (2, 'line2').
        for (int i = 1; i <= 3; ++i) exec(QStringLiteral("INSERT INTO SIWAKE VALUES (%1, 'line%1')").arg(i));
        provider = std::make_unique<TDataSetProvider>(*db);
        provider->SetSQL(QStringLiteral("SELECT * FROM SIWAKE ORDER BY DATANO"));
        ds.SetProvider(provider.get());
        ds.Open();
        source.SetDataSet(&ds);
        apply.SetDataSource(&source);
    }
    void TearDown() override
    {
        // The dataset holds a plain pointer to the provider, and the provider is built on the
        // connection, so they are released in this order.
        ds.Close();
        provider.reset();
        db.reset();
    }
    void exec(const QString& sql)
    {
        zk::db::Query q(*db);
        q.setSql(sql);
        q.execute();
    }
    // Reads the first column of the first row straight from the book, not through the dataset, so
    // the tests see what was really stored. No row gives an invalid QVariant. The value is taken
    // before the query closes.
    QVariant value(const QString& sql)
    {
        zk::db::Query q(*db);
        q.setSql(sql);
        q.open();
        const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
        q.close();
        return v;
    }
    QString bikou(int dataNo)
    {
        return value(QStringLiteral("SELECT BIKOU FROM SIWAKE WHERE DATANO = %1").arg(dataNo)).toString();
    }
    int count() { return value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(); }
    // A good edit of row 1, then a new row whose key row 2 already has.
    void changeGoodThenBad()
    {
        ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 1));
        ds.Edit();
        ds.FieldByName(QStringLiteral("BIKOU")).SetAsString(QStringLiteral("mine"));
        ds.Post();
        ds.Append();
        // The dataset accepts the repeated key when posting. The clash appears only when the apply
        // reaches the table's primary key.
        ds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(2);
        ds.FieldByName(QStringLiteral("BIKOU")).SetAsString(QStringLiteral("twice"));
        ds.Post();
    }
    void mendTheBadRow()
    {
        // Looks by BIKOU because two records now carry DATANO 2. Key 4 is free in the book, so the
        // insert can then succeed.
        ASSERT_TRUE(ds.Locate(QStringLiteral("BIKOU"), QStringLiteral("twice")));
        ds.Edit();
        ds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(4);
        ds.Post();
    }

    zk::test::TempFolder folder;
    zk::db::ConnectionParams params;
    std::unique_ptr<zk::db::Connection> db;
    std::unique_ptr<TDataSetProvider> provider;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TClientDataSet ds;
    TDataSource source;
    TDataSetApplyUpdates apply;
};

TEST_F(ApplyOnBookTest, AFailedRowFailsTheApplyAndKeepsTheChangeLog)
{
    changeGoodThenBad();
    ASSERT_TRUE(apply.isEnabled());
    // Execute shows the error and returns false, whereas ExecuteTarget, used in the next test,
    // lets the exception out.
    EXPECT_FALSE(apply.Execute());
    ASSERT_EQ(prompt.asked.size(), 1);  // the row's error is shown
    EXPECT_EQ(bikou(1), QStringLiteral("line1"));  // the good row was rolled back with it
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_TRUE(apply.isEnabled());

    mendTheBadRow();
    EXPECT_TRUE(apply.Execute());
    EXPECT_EQ(bikou(1), QStringLiteral("mine"));
    EXPECT_EQ(bikou(4), QStringLiteral("twice"));
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_FALSE(apply.isEnabled());
}

TEST_F(ApplyOnBookTest, InTheCallersTransactionAFailureRollsItBack)
{
    zk::db::Transaction tx(*db);
    // From here the provider works in the caller's transaction, which the caller starts and
    // commits.
    provider->SetTransaction(&tx);
    changeGoodThenBad();
    tx.start();
    EXPECT_THROW(apply.ExecuteTarget(ds), zk::Exception);
    EXPECT_FALSE(tx.isActive());  // the good row is not left waiting in it
    EXPECT_EQ(bikou(1), QStringLiteral("line1"));
    EXPECT_EQ(ds.ChangeCount(), 2);

    // Applied again in a new transaction of the caller: each row once.
    mendTheBadRow();
    // The failure ended the first transaction, so the caller has to start another before applying
    // again.
    tx.start();
    apply.ExecuteTarget(ds);
    tx.commit();
    EXPECT_EQ(bikou(1), QStringLiteral("mine"));
    // The three rows of SetUp plus the mended row 4; the edit of row 1 adds none.
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(ds.ChangeCount(), 0);
}

}  // namespace
