// The client dataset in memory: cursors and clones over one store, the
// change log and its undo, filters, index orders and aggregates.
#include "ClientDataSet.h"
#include "DataFormat.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zk::ds;

namespace {

zk::Currency yen(int64_t v)
{
    return zk::Currency::fromInt(v);
}

// Journal-like lines: DATANO, GYONO, KINGAKU, BIKOU; rows 1..n with GYONO = n
// and KINGAKU = 100 * DATANO.
class LinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.SetName(QStringLiteral("Lines"));
        ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger).SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
        ds.AddField(QStringLiteral("GYONO"), TFieldType::ftSmallint);
        ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency);
        ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 40);
        ds.CreateDataSet();
        for (int i = 1; i <= 4; ++i) add(i, 5 - i, 100 * i, QStringLiteral("line%1").arg(i));
        ds.MergeChangeLog();
        ds.First();
    }
    void add(int dataNo, int gyoNo, int64_t kingaku, const QString& bikou)
    {
        ds.Append();
        f("DATANO").SetAsInteger(dataNo);
        f("GYONO").SetAsInteger(gyoNo);
        f("KINGAKU").SetAsCurrency(yen(kingaku));
        if (!bikou.isNull()) f("BIKOU").SetAsString(bikou);
        ds.Post();
    }
    TField& f(const char* name, TClientDataSet* on = nullptr) { return (on ? on : &ds)->FieldByName(QString::fromLatin1(name)); }
    // DATANO of every row in the cursor's order.
    static std::vector<int> order(TClientDataSet& d)
    {
        std::vector<int> out;
        const TBookmark here = d.GetBookmark();
        for (d.First(); !d.Eof(); d.Next()) out.push_back(d.FieldByName(QStringLiteral("DATANO")).AsInteger());
        if (d.BookmarkValid(here)) d.GotoBookmark(here);
        return out;
    }
    void edit(TClientDataSet& d, int dataNo, const char* field, const QVariant& v)
    {
        ASSERT_TRUE(d.Locate(QStringLiteral("DATANO"), dataNo));
        d.Edit();
        d.FieldByName(QString::fromLatin1(field)).SetValue(v);
        d.Post();
    }

    TClientDataSet ds;
};

TEST_F(LinesTest, AClonesSharesRowsAndOneChangeLogWithItsSource)
{
    TClientDataSet clone;
    clone.CloneCursor(ds);
    EXPECT_EQ(clone.RecordCount(), 4);

    edit(ds, 2, "BIKOU", QStringLiteral("through the source"));
    ASSERT_TRUE(clone.Locate(QStringLiteral("DATANO"), 2));
    EXPECT_EQ(f("BIKOU", &clone).AsString(), QStringLiteral("through the source"));
    EXPECT_EQ(f("BIKOU", &clone).OldValue().toString(), QStringLiteral("line2"));

    clone.Append();
    f("DATANO", &clone).SetAsInteger(9);
    clone.Post();
    ASSERT_TRUE(clone.Locate(QStringLiteral("DATANO"), 3));
    clone.Delete();

    EXPECT_EQ(order(ds), (std::vector<int>{1, 2, 4, 9}));
    EXPECT_EQ(ds.ChangeCount(), 3);
    EXPECT_EQ(clone.ChangeCount(), 3);
    const TDeltaDataSet delta = ds.Delta();
    ASSERT_EQ(delta.RecordCount(), 3);

    // The clone's own cursor did not move when the source moved.
    ASSERT_TRUE(clone.Locate(QStringLiteral("DATANO"), 4));
    ds.First();
    EXPECT_EQ(f("DATANO", &clone).AsInteger(), 4);

    // Merging through one cursor merges for all; closing the source keeps the clone's rows.
    clone.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);
    ds.Close();
    EXPECT_EQ(order(clone), (std::vector<int>{1, 2, 4, 9}));
}

TEST_F(LinesTest, UndoRevertAndCancelRestoreTheOldValues)
{
    edit(ds, 1, "KINGAKU", QVariant::fromValue(yen(111)));
    edit(ds, 1, "KINGAKU", QVariant::fromValue(yen(222)));
    const int savePoint = ds.SavePoint();
    edit(ds, 2, "BIKOU", QStringLiteral("changed"));
    add(5, 9, 500, QStringLiteral("new"));
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 3));
    ds.Delete();
    EXPECT_EQ(ds.ChangeCount(), 4);

    // Undo takes back the latest change first: the delete.
    EXPECT_TRUE(ds.UndoLastChange(true));
    EXPECT_EQ(f("DATANO").AsInteger(), 3);
    EXPECT_EQ(order(ds), (std::vector<int>{1, 2, 3, 4, 5}));

    // Back to the save point: the new row goes, line 2 is as read.
    ds.SetSavePoint(savePoint);
    EXPECT_EQ(order(ds), (std::vector<int>{1, 2, 3, 4}));
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 2));
    EXPECT_EQ(f("BIKOU").AsString(), QStringLiteral("line2"));
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::usUnmodified);

    // Undo of the second edit gives the first edit's value, not the read one.
    EXPECT_TRUE(ds.UndoLastChange(true));
    EXPECT_EQ(f("KINGAKU").AsCurrency(), yen(111));
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::usModified);

    // Revert goes back to what was read, whatever happened in between.
    ds.RevertRecord();
    EXPECT_EQ(f("KINGAKU").AsCurrency(), yen(100));
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_FALSE(ds.UndoLastChange(true));

    // Cancel of everything: edits, inserts and deletes alike.
    edit(ds, 4, "GYONO", 7);
    add(6, 1, 600, QString());
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 1));
    ds.Delete();
    ds.CancelUpdates();
    EXPECT_EQ(order(ds), (std::vector<int>{1, 2, 3, 4}));
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 4));
    EXPECT_EQ(f("GYONO").AsInteger(), 1);
    EXPECT_EQ(ds.ChangeCount(), 0);

    // An edit not yet posted is what undo takes back first.
    ds.Edit();
    f("GYONO").SetAsInteger(50);
    EXPECT_TRUE(ds.UndoLastChange(false));
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(f("GYONO").AsInteger(), 1);
}

TEST_F(LinesTest, TheDeltaHoldsWhatChangedInTheOrderItFirstChanged)
{
    edit(ds, 3, "BIKOU", QStringLiteral("x"));
    add(7, 1, 700, QString());           // BIKOU never assigned
    edit(ds, 3, "BIKOU", QStringLiteral("line3"));  // back to the read value: still a modified row
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 1));
    ds.Delete();
    add(8, 1, 800, QString());
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 8));
    ds.Delete();                          // inserted and deleted: nothing to write

    TDeltaDataSet d = ds.Delta();
    ASSERT_EQ(d.RecordCount(), 3);
    EXPECT_EQ(ds.ChangeCount(), 3);
    d.First();
    EXPECT_EQ(d.UpdateStatus(), TUpdateStatus::usModified);
    EXPECT_EQ(d.FieldByName(QStringLiteral("DATANO")).OldValue().toInt(), 3);
    EXPECT_FALSE(d.FieldByName(QStringLiteral("BIKOU")).HasNewValue());
    d.Next();
    EXPECT_EQ(d.UpdateStatus(), TUpdateStatus::usInserted);
    EXPECT_TRUE(d.FieldByName(QStringLiteral("KINGAKU")).HasNewValue());
    EXPECT_FALSE(d.FieldByName(QStringLiteral("BIKOU")).HasNewValue());
    d.Next();
    EXPECT_EQ(d.UpdateStatus(), TUpdateStatus::usDeleted);
    EXPECT_EQ(d.FieldByName(QStringLiteral("KINGAKU")).OldValue().value<zk::Currency>(), yen(100));
    EXPECT_EQ(d.FieldByName(QStringLiteral("DATANO")).ProviderFlags(), pfInUpdate | pfInWhere | pfInKey);
    // A delta is read while the rows are as it found them, never after.
    edit(ds, 4, "BIKOU", QStringLiteral("later"));
    EXPECT_THROW(d.FieldByName(QStringLiteral("KINGAKU")).OldValue(), EDataSetError);
}

TEST_F(LinesTest, FiltersAndIndexOrdersKeepTheChangeLogRight)
{
    TClientDataSet view;
    view.CloneCursor(ds);
    const TField& kingaku = f("KINGAKU", &view);
    view.SetFilter([&kingaku](const TRecordRef& r) { return r.Value(kingaku).value<zk::Currency>() >= yen(200); });
    view.SetFiltered(true);
    view.SetIndexFieldNames(QStringLiteral("GYONO"));
    EXPECT_EQ(order(view), (std::vector<int>{4, 3, 2}));

    // An edit that moves a row in the index, one that takes a row out of the
    // filter, and a delete in the filtered view: each is logged once and the
    // unfiltered source sees them all.
    edit(view, 4, "GYONO", 10);
    EXPECT_EQ(order(view), (std::vector<int>{3, 2, 4}));
    edit(view, 3, "KINGAKU", QVariant::fromValue(yen(50)));
    EXPECT_EQ(order(view), (std::vector<int>{2, 4}));
    ASSERT_TRUE(view.Locate(QStringLiteral("DATANO"), 2));
    view.Delete();
    EXPECT_EQ(order(view), (std::vector<int>{4}));
    // A row appended through the source joins the view at its place.
    add(5, 0, 900, QString());
    EXPECT_EQ(order(view), (std::vector<int>{5, 4}));

    EXPECT_EQ(order(ds), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(ds.ChangeCount(), 4);
    TDeltaDataSet d = ds.Delta();
    std::vector<std::pair<int, TUpdateStatus>> rows;
    for (d.First(); !d.Eof(); d.Next())
        rows.emplace_back(d.FieldByName(QStringLiteral("DATANO")).Value().toInt(), d.UpdateStatus());
    EXPECT_EQ(rows, (std::vector<std::pair<int, TUpdateStatus>>{{4, TUpdateStatus::usModified},
                                                                 {3, TUpdateStatus::usModified},
                                                                 {2, TUpdateStatus::usDeleted},
                                                                 {5, TUpdateStatus::usInserted}}));

    // Undoing the filter-leaving edit brings row 3 back into the view.
    ds.UndoLastChange(false);  // the insert of 5
    ds.UndoLastChange(false);  // the delete of 2
    ds.UndoLastChange(false);  // KINGAKU of 3
    EXPECT_EQ(order(view), (std::vector<int>{3, 2, 4}));
    view.SetFiltered(false);
    view.SetIndexFieldNames(QString());
    EXPECT_EQ(order(view), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(LinesTest, InsertPlacesTheRowBeforeTheCurrentOne)
{
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 3));
    ds.Insert();
    EXPECT_EQ(ds.CurrentDisplayRow(), 2);
    EXPECT_EQ(ds.DisplayRowCount(), 5);
    f("DATANO").SetAsInteger(30);
    ds.Post();
    EXPECT_EQ(f("DATANO").AsInteger(), 30);
    EXPECT_EQ(order(ds), (std::vector<int>{1, 2, 30, 3, 4}));
    // A new row left untouched is dropped when the cursor moves on.
    ds.Insert();
    ds.Next();
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.ChangeCount(), 1);
}

TEST_F(LinesTest, AggregatesFollowEdits)
{
    TClientDataSet view;
    view.CloneCursor(ds);
    view.AddAggregate(QStringLiteral("SUM_KINGAKU"), TAggregateKind::akSum, QStringLiteral("KINGAKU"));
    view.AddAggregate(QStringLiteral("MAX_KINGAKU"), TAggregateKind::akMax, QStringLiteral("KINGAKU"));
    auto sum = [&] { return view.AggregateValue(QStringLiteral("SUM_KINGAKU")); };
    EXPECT_EQ(sum().value<zk::Currency>(), yen(1000));

    edit(ds, 2, "KINGAKU", QVariant::fromValue(zk::Currency::parse(u"250.5")));
    EXPECT_EQ(sum().value<zk::Currency>(), zk::Currency::parse(u"1050.5"));
    add(5, 1, 1000, QString());
    EXPECT_EQ(sum().value<zk::Currency>(), zk::Currency::parse(u"2050.5"));
    EXPECT_EQ(view.AggregateValue(QStringLiteral("MAX_KINGAKU")).value<zk::Currency>(), yen(1000));
    edit(ds, 5, "KINGAKU", QVariant());  // NULL counts for nothing
    EXPECT_EQ(sum().value<zk::Currency>(), zk::Currency::parse(u"1050.5"));
    EXPECT_EQ(view.AggregateValue(QStringLiteral("MAX_KINGAKU")).value<zk::Currency>(), yen(400));
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 4));
    ds.Delete();
    EXPECT_EQ(sum().value<zk::Currency>(), zk::Currency::parse(u"650.5"));

    const TField& datano = f("DATANO", &view);
    view.SetFilter([&datano](const TRecordRef& r) { return r.Value(datano).toInt() <= 2; });
    view.SetFiltered(true);
    EXPECT_EQ(sum().value<zk::Currency>(), zk::Currency::parse(u"350.5"));
    ds.CancelUpdates();
    EXPECT_EQ(sum().value<zk::Currency>(), yen(300));
    view.SetFilter([](const TRecordRef&) { return false; });
    EXPECT_FALSE(sum().isValid());  // SUM of no rows is NULL
}

TEST_F(LinesTest, ARefusedPostKeepsTheRowInEditWithTheHandlersMessage)
{
    f("BIKOU").SetRequired(true);
    f("BIKOU").SetDisplayLabel(QStringLiteral("備考"));
    f("GYONO").OnValidate = [](TField& g) {
        if (g.AsInteger() < 0) throw zk::Exception(QStringLiteral("行番号が負です"));
    };
    ds.BeforePost = [this](TClientDataSet&) {
        if (f("KINGAKU").AsCurrency() > yen(1000000)) throw zk::Exception(QStringLiteral("金額が大きすぎます"));
    };
    struct Case {
        const char* field;
        QVariant value;
        QString message;
    };
    const Case cases[] = {
        {"BIKOU", QVariant(), QStringLiteral("フィールド '備考' には値が必要です")},
        {"KINGAKU", QVariant::fromValue(yen(2000000)), QStringLiteral("金額が大きすぎます")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ds.Edit();
        f(c.field).SetValue(c.value);
        try {
            ds.Post();
            ADD_FAILURE() << "posted";
        } catch (const zk::Exception& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
        ds.Cancel();
    }
    EXPECT_EQ(ds.ChangeCount(), 0);

    // A refused value never reaches the row.
    ds.Edit();
    EXPECT_THROW(f("GYONO").SetAsInteger(-1), zk::Exception);
    EXPECT_EQ(f("GYONO").AsInteger(), 4);
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    ds.Cancel();
    EXPECT_THROW(f("GYONO").SetAsInteger(3), EDataSetError);  // not in edit state
    f("GYONO").SetReadOnly(true);
    ds.Edit();
    EXPECT_THROW(f("GYONO").SetAsInteger(3), EDataSetError);
    ds.Cancel();
    // Editors let only a number's characters into a number, unless told otherwise.
    EXPECT_FALSE(f("KINGAKU").IsValidChar(u'*'));
    EXPECT_TRUE(f("KINGAKU").IsValidChar(u'.'));
    f("KINGAKU").SetValidChars(QStringLiteral("0123456789.,+-*/"));
    EXPECT_TRUE(f("KINGAKU").IsValidChar(u'*'));
    EXPECT_FALSE(f("KINGAKU").IsValidChar(u'e'));
    f("DATANO").SetValidChars(QString());
    EXPECT_TRUE(f("DATANO").IsValidChar(u'店'));
    EXPECT_TRUE(f("BIKOU").IsValidChar(u'店'));
    // Text that is no number is refused as such.
    ds.Edit();
    EXPECT_THROW(f("KINGAKU").SetText(QStringLiteral("abc")), zk::EConvertError);
    f("KINGAKU").SetText(QStringLiteral("1,234.5"));
    EXPECT_EQ(f("KINGAKU").AsCurrency(), zk::Currency::parse(u"1234.5"));
}

namespace {

// The lookup table of the lookup tests: shop 1 "駅前店", shop 2 "本店".
void FillShops(TClientDataSet& shops)
{
    shops.AddField(QStringLiteral("CODE"), TFieldType::ftInteger);
    shops.AddField(QStringLiteral("NAME"), TFieldType::ftString, 40);
    shops.CreateDataSet();
    for (auto [code, name] : {std::pair{1, "駅前店"}, std::pair{2, "本店"}}) {
        shops.Append();
        shops.FieldByName(QStringLiteral("CODE")).SetAsInteger(code);
        shops.FieldByName(QStringLiteral("NAME")).SetAsString(QString::fromUtf8(name));
        shops.Post();
    }
}

}  // namespace

TEST(DataSetLookup, LookupAndCalculatedFieldsAreComputedPerRow)
{
    TClientDataSet shops;
    FillShops(shops);

    TClientDataSet lines;
    lines.AddField(QStringLiteral("SHOPCODE"), TFieldType::ftInteger);
    lines.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency);
    lines.AddLookupField(QStringLiteral("ShopName"), TFieldType::ftString, 40, QStringLiteral("SHOPCODE"), &shops,
                         QStringLiteral("CODE"), QStringLiteral("NAME"));
    lines.AddField(QStringLiteral("Tax"), TFieldType::ftCurrency, 0, TFieldKind::fkCalculated);
    lines.OnCalcFields = [](TClientDataSet& d) {
        d.FieldByName(QStringLiteral("Tax")).SetAsCurrency(d.FieldByName(QStringLiteral("KINGAKU")).AsCurrency() *
                                                           zk::Currency::parse(u"0.1"));
    };
    lines.CreateDataSet();
    for (int code : {2, 99, 1}) {
        lines.Append();
        lines.FieldByName(QStringLiteral("SHOPCODE")).SetAsInteger(code);
        lines.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(zk::Currency::fromInt(code * 10));
        lines.Post();
    }
    lines.First();
    TField& name = lines.FieldByName(QStringLiteral("ShopName"));
    TField& tax = lines.FieldByName(QStringLiteral("Tax"));
    // Rows other than the current one, as a view reads them.
    EXPECT_EQ(lines.DisplayTextAt(0, name), QStringLiteral("本店"));
    EXPECT_EQ(lines.DisplayTextAt(1, name), QString());  // no shop 99: empty
    EXPECT_EQ(lines.DisplayTextAt(2, name), QStringLiteral("駅前店"));
    EXPECT_EQ(lines.DisplayValue(1, tax).value<zk::Currency>(), zk::Currency::fromInt(99));
    // The current row follows an edit at once.
    lines.Edit();
    lines.FieldByName(QStringLiteral("SHOPCODE")).SetAsInteger(1);
    EXPECT_EQ(name.AsString(), QStringLiteral("駅前店"));
    lines.Post();
    // A closed lookup table shows nothing, and nothing fails.
    shops.Close();
    EXPECT_TRUE(name.IsNull());
    EXPECT_EQ(lines.DisplayTextAt(2, name), QString());
    EXPECT_TRUE(lines.Locate(QStringLiteral("SHOPCODE"), QStringLiteral("1")));
    EXPECT_FALSE(lines.Locate(QStringLiteral("SHOPCODE"), QStringLiteral("x")));
}

// Moving the cursor does not look the lookup fields up; reading them does,
// so a walk, a renamed name and a search by the looked-up name all see the
// lookup table as it is.
TEST(DataSetLookup, LookupFieldsAreReadLiveOnTheCurrentRow)
{
    TClientDataSet shops;
    FillShops(shops);
    TClientDataSet lines;
    lines.AddField(QStringLiteral("SHOPCODE"), TFieldType::ftInteger);
    lines.AddLookupField(QStringLiteral("ShopName"), TFieldType::ftString, 40, QStringLiteral("SHOPCODE"), &shops,
                         QStringLiteral("CODE"), QStringLiteral("NAME"));
    lines.CreateDataSet();
    for (int code : {2, 1, 2}) {
        lines.Append();
        lines.FieldByName(QStringLiteral("SHOPCODE")).SetAsInteger(code);
        lines.Post();
    }
    TField& name = lines.FieldByName(QStringLiteral("ShopName"));
    QStringList walked;
    for (lines.First(); !lines.Eof(); lines.Next()) walked << name.AsString();
    EXPECT_EQ(walked, (QStringList{QStringLiteral("本店"), QStringLiteral("駅前店"), QStringLiteral("本店")}));

    lines.First();
    ASSERT_TRUE(shops.Locate(QStringLiteral("CODE"), 2));
    shops.Edit();
    shops.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("新本店"));
    shops.Post();
    EXPECT_EQ(name.AsString(), QStringLiteral("新本店"));  // without a move

    ASSERT_TRUE(lines.Locate(QStringLiteral("ShopName"), QStringLiteral("駅前店")));
    EXPECT_EQ(lines.RecNo(), 2);
    EXPECT_FALSE(lines.Locate(QStringLiteral("ShopName"), QStringLiteral("本店")));
}

TEST_F(LinesTest, DisabledControlsSendOneNoticeAtTheEnd)
{
    struct Counter : TDataSetObserver {
        std::vector<TDataEvent> seen;
        void DataSetEvent(TClientDataSet&, TDataEvent e, int, int) override { seen.push_back(e); }
    } counter;
    ds.AddObserver(&counter);
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        f("GYONO").SetAsInteger(f("GYONO").AsInteger() + 10);
        ds.Post();
    }
    EXPECT_TRUE(counter.seen.empty());
    ds.EnableControls();
    ASSERT_FALSE(counter.seen.empty());
    EXPECT_EQ(counter.seen.front(), TDataEvent::deDataSetChanged);
    ds.RemoveObserver(&counter);
    EXPECT_EQ(ds.ChangeCount(), 4);
}

TEST_F(LinesTest, LogChangesOffKeepsNothingToApply)
{
    ds.SetLogChanges(false);
    edit(ds, 1, "BIKOU", QStringLiteral("display only"));
    add(5, 1, 1, QString());
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.SetLogChanges(true);
    edit(ds, 1, "BIKOU", QStringLiteral("logged"));
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(f("BIKOU").OldValue().toString(), QStringLiteral("display only"));
}

}  // namespace

namespace {

// Calculated values are made when read, from the row current at that time:
// a walk over the rows runs no handler, yet every read sees its own row,
// also after an edit here or a change made through a clone.
TEST_F(LinesTest, CalculatedFieldsAreComputedWhenReadForTheCurrentRow)
{
    TClientDataSet calc;
    calc.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency);
    calc.AddField(QStringLiteral("Double"), TFieldType::ftCurrency, 0, TFieldKind::fkCalculated);
    int runs = 0;
    calc.OnCalcFields = [&runs](TClientDataSet& d) {
        ++runs;
        d.FieldByName(QStringLiteral("Double")).SetAsCurrency(d.FieldByName(QStringLiteral("KINGAKU")).AsCurrency() +
                                                              d.FieldByName(QStringLiteral("KINGAKU")).AsCurrency());
    };
    calc.CreateDataSet();
    for (int v : {1, 2, 3}) {
        calc.Append();
        calc.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(yen(v));
        calc.Post();
    }
    TField& twice = calc.FieldByName(QStringLiteral("Double"));
    runs = 0;
    for (calc.First(); !calc.Eof(); calc.Next()) {}
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(twice.AsCurrency(), yen(6));
    EXPECT_EQ(twice.AsCurrency(), yen(6));
    EXPECT_EQ(runs, 1) << "read twice, computed once";
    calc.Edit();
    calc.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(yen(10));
    EXPECT_EQ(twice.AsCurrency(), yen(20));
    calc.Cancel();
    EXPECT_EQ(twice.AsCurrency(), yen(6));
    TClientDataSet clone;
    clone.CloneCursor(calc);
    clone.Last();
    clone.Edit();
    clone.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(yen(7));
    clone.Post();
    EXPECT_EQ(twice.AsCurrency(), yen(14));
    calc.Prior();
    EXPECT_EQ(twice.AsCurrency(), yen(4));
    EXPECT_EQ(calc.DisplayValue(2, twice).value<zk::Currency>(), yen(14));
}

// Without a log, edits of clean rows keep them clean; a row changed while
// logging still goes through its merge.
TEST_F(LinesTest, LogChangesOffEditsLeaveRowsUnmodifiedAndCloneSeesThem)
{
    TClientDataSet clone;
    clone.CloneCursor(ds);
    edit(ds, 2, "BIKOU", QStringLiteral("pending"));
    EXPECT_EQ(ds.ChangeCount(), 1);
    ds.SetLogChanges(false);
    edit(ds, 3, "KINGAKU", QVariant::fromValue(yen(333)));
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::usUnmodified);
    EXPECT_EQ(ds.ChangeCount(), 1);
    edit(ds, 2, "BIKOU", QStringLiteral("merged"));
    EXPECT_EQ(ds.ChangeCount(), 0);
    ASSERT_TRUE(clone.Locate(QStringLiteral("DATANO"), 3));
    EXPECT_EQ(f("KINGAKU", &clone).AsCurrency(), yen(333));
    ASSERT_TRUE(clone.Locate(QStringLiteral("DATANO"), 2));
    EXPECT_EQ(f("BIKOU", &clone).AsString(), QStringLiteral("merged"));
    EXPECT_FALSE(ds.UndoLastChange(false));
}

// Values written in place while browsing: refused while the log runs or a
// row is being edited; otherwise the row reads them at once, a clone sees
// them and nothing waits to be applied.
TEST_F(LinesTest, CurrentValuesAreWrittenInPlaceOnlyWithoutALog)
{
    TClientDataSet clone;
    clone.CloneCursor(ds);
    const TClientDataSet::TFieldValue amount[] = {{&f("KINGAKU"), QVariant::fromValue(yen(55))},
                                                  {&f("BIKOU"), QString()}};
    edit(ds, 3, "BIKOU", QStringLiteral("pending"));
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 2));
    EXPECT_THROW(ds.SetCurrentValues(amount), EDataSetError);
    ds.SetLogChanges(false);
    ds.Edit();
    EXPECT_THROW(ds.SetCurrentValues(amount), EDataSetError);
    ds.Cancel();
    const TClientDataSet::TFieldValue other[] = {{&f("KINGAKU", &clone), QVariant::fromValue(yen(1))}};
    EXPECT_THROW(ds.SetCurrentValues(other), EDataSetError);
    ds.SetCurrentValues(amount);
    EXPECT_EQ(f("KINGAKU").AsCurrency(), yen(55));
    EXPECT_TRUE(f("BIKOU").IsNull()) << "an empty text is no value";
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::usUnmodified);
    EXPECT_EQ(ds.ChangeCount(), 1);
    ASSERT_TRUE(clone.Locate(QStringLiteral("DATANO"), 2));
    EXPECT_EQ(f("KINGAKU", &clone).AsCurrency(), yen(55));
    // The row changed while logging is merged with its new value.
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 3));
    ds.SetCurrentValues(amount);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(f("KINGAKU").AsCurrency(), yen(55));
}

// Rows written elsewhere that no longer belong to what was read leave every
// cursor at once, in its own order, with nothing to apply; refused while
// the log holds a change or a row is being edited.
TEST_F(LinesTest, DroppedRowsLeaveEveryCursorWithoutALogEntry)
{
    for (int i = 5; i <= 8; ++i) add(i, 20 - i, 100 * i, QStringLiteral("line%1").arg(i));
    ds.MergeChangeLog();
    TClientDataSet clone;
    clone.CloneCursor(ds, true);
    clone.SetIndexFieldNames(QStringLiteral("GYONO"));
    const TField& no = f("DATANO");
    auto even = [&](const TRecordRef& r) { return r.Value(no).toInt() % 2 == 0; };

    edit(ds, 3, "BIKOU", QStringLiteral("pending"));
    EXPECT_THROW(ds.DropRows(even), EDataSetError);
    ds.CancelUpdates();
    ds.Edit();
    EXPECT_THROW(ds.DropRows(even), EDataSetError);
    ds.Cancel();

    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 5));
    EXPECT_EQ(ds.DropRows(even), 4);
    EXPECT_EQ(order(ds), (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(order(clone), (std::vector<int>{3, 1, 7, 5}));
    EXPECT_EQ(f("DATANO").AsInteger(), 5) << "the current row stays when it is kept";
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_TRUE(ds.Delta().IsEmpty());
    EXPECT_FALSE(ds.UndoLastChange(false));
    // The rows left are edited and logged as before.
    edit(ds, 7, "BIKOU", QStringLiteral("after"));
    EXPECT_EQ(ds.ChangeCount(), 1);
    ds.CancelUpdates();
    EXPECT_EQ(order(ds), (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(ds.DropRows([](const TRecordRef&) { return false; }), 0);
}

// Lines with a day, a number, a flag and an amount, some of them NULL, many
// of them alike: the orders an index gives.
class IndexOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.AddField(QStringLiteral("ID"), TFieldType::ftInteger);
        ds.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate);
        ds.AddField(QStringLiteral("NO"), TFieldType::ftInteger);
        ds.AddField(QStringLiteral("FLAG"), TFieldType::ftBoolean);
        ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency);
        ds.CreateDataSet();
    }
    void add(int id, const QVariant& day, const QVariant& no, const QVariant& flag, const QVariant& kingaku)
    {
        ds.Append();
        ds.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        ds.FieldByName(QStringLiteral("RECDATE")).SetValue(day);
        ds.FieldByName(QStringLiteral("NO")).SetValue(no);
        ds.FieldByName(QStringLiteral("FLAG")).SetValue(flag);
        ds.FieldByName(QStringLiteral("KINGAKU")).SetValue(kingaku);
        ds.Post();
    }
    static std::vector<int> ids(TClientDataSet& d)
    {
        std::vector<int> out;
        for (d.First(); !d.Eof(); d.Next()) out.push_back(d.FieldByName(QStringLiteral("ID")).AsInteger());
        return out;
    }
    TClientDataSet ds;
};

TEST_F(IndexOrderTest, AnIndexPutsNullFirstThenTheValuesThenRowsAsTheyWereAdded)
{
    const QDate d1(2024, 1, 5), d2(2024, 3, 1);
    add(1, d2, 7, true, QVariant::fromValue(yen(30)));
    add(2, QVariant(), 3, false, QVariant::fromValue(yen(10)));
    add(3, d1, QVariant(), QVariant(), QVariant::fromValue(yen(30)));
    add(4, d2, 3, false, QVariant());
    add(5, d1, 7, true, QVariant::fromValue(yen(-5)));
    add(6, d2, 3, true, QVariant::fromValue(yen(10)));
    ds.MergeChangeLog();
    const struct {
        std::vector<TIndexField> index;
        std::vector<int> ids;
    } cases[] = {
        {{{QStringLiteral("RECDATE")}}, {2, 3, 5, 1, 4, 6}},
        {{{QStringLiteral("RECDATE")}, {QStringLiteral("NO")}}, {2, 3, 5, 4, 6, 1}},
        {{{QStringLiteral("RECDATE"), true}, {QStringLiteral("NO"), true}}, {1, 4, 6, 5, 3, 2}},
        {{{QStringLiteral("NO")}, {QStringLiteral("RECDATE"), true}}, {3, 4, 6, 2, 1, 5}},
        {{{QStringLiteral("FLAG")}, {QStringLiteral("ID"), true}}, {3, 4, 2, 6, 5, 1}},
        // Amounts are not whole numbers: the same order through the values.
        {{{QStringLiteral("KINGAKU")}, {QStringLiteral("RECDATE")}}, {4, 5, 2, 6, 3, 1}},
    };
    for (const auto& c : cases) {
        QStringList names;
        for (const TIndexField& f : c.index) names << f.name + (f.descending ? QStringLiteral(" desc") : QString());
        SCOPED_TRACE(names.join(u';').toStdString());
        ds.SetIndex(c.index);
        EXPECT_EQ(ids(ds), c.ids);
        // The same index set before the rows are read gives the same order.
        TClientDataSet fresh;
        fresh.SetIndex(c.index);
        fresh.CloneCursor(ds, false, true);
        EXPECT_EQ(ids(fresh), c.ids);
    }
}

// A clone in its source's order takes the source's rows as they stand: the
// same order as sorting them anew after rows were moved, added and deleted,
// and every row when the source shows only some.
TEST_F(IndexOrderTest, ACloneInItsSourcesOrderHasTheOrderASortGives)
{
    for (int i = 1; i <= 40; ++i)
        add(i, QDate(2024, 1, 1).addDays((i * 7) % 13), (i * 5) % 9, i % 2 == 0, QVariant::fromValue(yen(i)));
    ds.MergeChangeLog();
    const QString order = QStringLiteral("RECDATE;NO");
    ds.SetIndexFieldNames(order);
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 12));
    ds.Edit();
    ds.FieldByName(QStringLiteral("RECDATE")).SetAsDate(QDate(2023, 12, 31));
    ds.Post();
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 20));
    ds.Delete();
    add(41, QDate(2024, 1, 4), 2, false, QVariant());
    add(42, QVariant(), 0, false, QVariant());

    auto sortedAnew = [&](bool filtered) {
        TClientDataSet c;
        c.CloneCursor(ds, true);
        if (filtered) {
            const TField& flag = c.FieldByName(QStringLiteral("FLAG"));
            c.SetFilter([&flag](const TRecordRef& r) { return r.Value(flag).toBool(); });
            c.SetFiltered(true);
        }
        c.SetIndexFieldNames(order);
        return ids(c);
    };
    auto cloneInOrder = [&] {
        TClientDataSet c;
        c.SetIndexFieldNames(order);
        c.CloneCursor(ds, false, true);
        return ids(c);
    };
    const std::vector<int> all = sortedAnew(false);
    ASSERT_EQ(all.size(), 41u);
    EXPECT_EQ(all.front(), 42);
    EXPECT_EQ(all[1], 12);
    EXPECT_EQ(ids(ds), all);
    EXPECT_EQ(cloneInOrder(), all);

    // The source shows only some rows: the clone still has every row.
    const TField& flag = ds.FieldByName(QStringLiteral("FLAG"));
    ds.SetFilter([&flag](const TRecordRef& r) { return r.Value(flag).toBool(); });
    ds.SetFiltered(true);
    EXPECT_EQ(ids(ds), sortedAnew(true));
    EXPECT_EQ(cloneInOrder(), all);
    ds.SetFiltered(false);

    // A clone of another order sorts its rows itself.
    TClientDataSet byNo;
    byNo.SetIndexFieldNames(QStringLiteral("NO;ID"));
    byNo.CloneCursor(ds, false, true);
    const std::vector<int> noOrder = ids(byNo);
    std::vector<int> expected = all;
    std::vector<std::pair<int, int>> keyed;
    for (ds.First(); !ds.Eof(); ds.Next())
        keyed.emplace_back(ds.FieldByName(QStringLiteral("NO")).AsInteger(), ds.FieldByName(QStringLiteral("ID")).AsInteger());
    std::sort(keyed.begin(), keyed.end());
    expected.clear();
    for (const auto& k : keyed) expected.push_back(k.second);
    EXPECT_EQ(noOrder, expected);
}

}  // namespace
