// The item model over a dataset: edits made in a view reach the dataset's
// change log, and the dataset's changes reach the view row by row.
#include "DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace zk::ds;

namespace {

// Gives row i the values i, i * 1000 and "line" plus i, so row 3 reads 3, 3,000 and line3. Model
// rows count from 0, which puts DATANO 3 in model row 2.
void fill(TClientDataSet& ds, int rows)
{
    ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency).SetDisplayLabel(QStringLiteral("金額"));
    ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 40);
    ds.CreateDataSet();
    ds.DisableControls();
    for (int i = 1; i <= rows; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(i);
        ds.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(zk::Currency::fromInt(i * 1000));
        ds.FieldByName(QStringLiteral("BIKOU")).SetAsString(QStringLiteral("line%1").arg(i));
        ds.Post();
    }
    ds.EnableControls();
    // Without the merge the appended rows would still be logged as inserts, and the tests' change
    // counts would not start from 0.
    ds.MergeChangeLog();
    ds.First();
}

// The rows one dataChanged signal covered, as "first-last".
QStringList changedRows(const QSignalSpy& spy)
{
    // The first two arguments of dataChanged are the top left and bottom right cells; a signal for
    // a single row therefore reads "2-2".
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << QStringLiteral("%1-%2").arg(args[0].toModelIndex().row()).arg(args[1].toModelIndex().row());
    return out;
}

TEST(DataSetModel, AnEditInAViewReachesTheChangeLog)
{
    TClientDataSet ds;
    fill(ds, 3);
    TDataSetModel model(&ds);
    // The tester checks the model's consistency whenever it signals a change, and in Fatal mode
    // the first violation ends the whole test program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("金額"));
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("3,000"));

    QTableView view;
    view.setModel(&model);
    view.resize(400, 200);
    view.show();
    const QModelIndex cell = model.index(1, 2);
    view.setCurrentIndex(cell);
    view.edit(cell);
    // The view creates its editor as a child of the viewport, so it is found there. The assertion
    // stops the test before a null editor is used.
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("line2"));
    // The spies start after the editor is open and therefore record only what the commit causes.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    editor->setText(QStringLiteral("ビューで編集"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits from the event loop

    EXPECT_EQ(ds.ChangeCount(), 1);
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 2));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BIKOU")).AsString(), QStringLiteral("ビューで編集"));
    // The old value is still the one from before the edit, although the row has been posted.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BIKOU")).OldValue().toString(), QStringLiteral("line2"));
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::usModified);
    EXPECT_EQ(model.data(cell, TDataSetModel::UpdateStatusRole).toInt(), int(TUpdateStatus::usModified));
    EXPECT_EQ(resets.count(), 0);
    // How many signals arrive is left open, but each must cover model row 1 alone, the row of
    // DATANO 2.
    for (const QString& rows : changedRows(changed)) EXPECT_EQ(rows, QStringLiteral("1-1"));

    // Money typed as text is read by the field's rules.
    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("1,500")));
    // Locate had left the cursor on DATANO 2. Reading 1500 through ds shows that setData moved it
    // to model row 0, and the second logged change shows that the value was posted.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("KINGAKU")).AsCurrency(), zk::Currency::fromInt(1500));
    EXPECT_EQ(ds.ChangeCount(), 2);
}

TEST(DataSetModel, DataSetChangesReachTheViewRowByRow)
{
    TClientDataSet ds;
    fill(ds, 4);
    TDataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy states(&model, &TDataSetModel::stateChanged);
    QSignalSpy scrolls(&model, &TDataSetModel::currentRowChanged);

    // An edit through a second cursor shows in the first one's view.
    TClientDataSet clone;
    clone.CloneCursor(ds);
    ASSERT_TRUE(clone.Locate(QStringLiteral("DATANO"), 3));
    clone.Edit();
    clone.FieldByName(QStringLiteral("BIKOU")).SetAsString(QStringLiteral("from the clone"));
    clone.Post();
    // The clone's whole edit amounts to one signal for model row 2, although the cursor of ds
    // never moved there.
    EXPECT_EQ(changedRows(changed), QStringList{QStringLiteral("2-2")});
    EXPECT_EQ(model.data(model.index(2, 2)).toString(), QStringLiteral("from the clone"));

    // A row being inserted shows at once, with what is typed into it.
    ds.Last();
    // The cursor is on the last row, model row 3, so the new row takes that place and DATANO 4
    // moves down to row 4.
    ds.Insert();
    EXPECT_EQ(model.rowCount(), 5);
    ASSERT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row; argument 0 is the parent index.
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    ds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(99);
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), QStringLiteral("99"));
    EXPECT_EQ(model.data(model.index(4, 0)).toString(), QStringLiteral("4"));
    // The new row was never posted, so Cancel takes it out of the model again.
    ds.Cancel();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 4);

    // Under an index a posted key change moves the row; a delete removes it.
    ds.SetIndexFieldNames(QStringLiteral("KINGAKU"));
    // Setting an index is reported as a reset. This is the only one expected up to the later
    // check, since posts and deletes must arrive as row signals.
    EXPECT_EQ(resets.count(), 1);
    ds.First();
    ds.Edit();
    // The amounts are 1000 to 4000, so 10000 sends DATANO 1 from model row 0 to row 3, and the
    // cursor goes with it.
    ds.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(zk::Currency::fromInt(10000));
    ds.Post();
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), QStringLiteral("1"));
    EXPECT_EQ(model.CurrentRow(), 3);
    ds.Delete();
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(resets.count(), 1);
    // Insert, Cancel, Edit and Post each change the state of ds, which accounts for at least four
    // signals.
    EXPECT_GE(states.count(), 4);
    EXPECT_GE(scrolls.count(), 2);

    // The dataset going away leaves an empty model, not a dangling one.
    {
        TClientDataSet temp;
        fill(temp, 2);
        // The model now follows temp, which is destroyed at the end of this block while still
        // attached. The model has to let go by itself, as nothing calls SetDataSet again.
        model.SetDataSet(&temp);
        EXPECT_EQ(model.rowCount(), 2);
    }
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.DataSet(), nullptr);
}

TEST(DataSetModel, ARefusedEditIsReportedAndTheRowStaysInEdit)
{
    TClientDataSet ds;
    fill(ds, 2);
    ds.FieldByName(QStringLiteral("BIKOU")).SetRequired(true);
    // Set only after the rows are filled, because assigning to a read-only field throws.
    ds.FieldByName(QStringLiteral("DATANO")).SetReadOnly(true);
    TDataSetModel model(&ds);
    QSignalSpy errors(&model, &TDataSetModel::errorOccurred);

    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    // The null text is accepted into the field but refused by the post, so setData returns false
    // and the reason arrives through errorOccurred. The message names BIKOU because the field has
    // no display label.
    EXPECT_FALSE(model.setData(model.index(1, 2), QString()));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toString(), QStringLiteral("フィールド 'BIKOU' には値が必要です"));
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    // The cursor stays on the refused row, which is RecNo 2 but model row 1, since RecNo counts
    // from 1.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.ChangeCount(), 0);
    // Moving to another row tries the post again and is refused again.
    EXPECT_FALSE(model.SetCurrentRow(0));
    EXPECT_EQ(errors.count(), 2);
    // Cancel discards the refused edit; with nothing left to post, the same move succeeds.
    ds.Cancel();
    EXPECT_TRUE(model.SetCurrentRow(0));
    EXPECT_EQ(model.CurrentRow(), 0);
}

TEST(DataSetModel, OneEditAmongManyRowsChangesOneRow)
{
    TClientDataSet ds;
    fill(ds, 100000);
    TDataSetModel model(&ds);
    EXPECT_EQ(model.rowCount(), 100000);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Model row 54321 holds DATANO 54322. The signals must stay within that one row however many
    // rows there are, and a reset would count as a failure.
    EXPECT_TRUE(model.setData(model.index(54321, 2), QStringLiteral("one of many")));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_FALSE(changed.isEmpty());
    for (const QString& rows : changedRows(changed)) EXPECT_EQ(rows, QStringLiteral("54321-54321"));
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(model.data(model.index(99999, 0)).toString(), QStringLiteral("100000"));
}

}  // namespace
