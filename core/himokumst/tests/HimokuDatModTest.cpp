// The category master data module on a new sample book: loading per page
// kind, text conversions, edit rules, new rows, deleting and saving.
#include "HimokuDatMod.h"

#include "DBUtility.h"
#include "FieldDispInfo.h"
#include "HimokuListMaker.h"
#include "OpenBookFixture.h"
#include "Rounding.h"

#include <QDate>

using namespace zk::ds;

namespace {

// The settings window as the module sees it; records what it was told.
class FakeSetteiWindow : public IHimokuSetteiWindow {
public:
    // Appended to, not replaced, so a test that wants the lists of a single load must clear this
    // first. The first test does so before each of its loads.
    QList<THimokuSetteiList> lists;
    int iniLoads = 0;
    QList<int> selectedNodes;
    // These stay empty until the module calls the matching setter. Comparing with
    // std::optional<bool>(true) therefore proves both that the call was made and what value it
    // carried.
    std::optional<bool> zeiHistory, autoPay;
    std::optional<TBunrui2> useFurikomi;
    // Not a record but an answer: the test sets it and SelectedAccountCode() hands it to the
    // module. The same goes for paymentShift and focused. Empty means that no account is selected.
    std::optional<int> accountCode;
    int paymentShift = -1;
    int nameReverts = 0;
    std::optional<bool> visibleChecked;
    struct ZeiCall {
        int code;
        QVariant oldRate, newRate;
    };
    QList<ZeiCall> zeiCalls;
    QList<int> removedNodes;
    // The tree node the module is told has the focus: the load number of its row and whether it
    // has children. When empty, the module has no tree to ask and must find children among the
    // loaded rows.
    std::optional<THimokuNodeInfo> focused;
    QMap<int, int> nodeCodes;  // load number -> real code
    int treeSaves = 0;
    std::function<void()> onSaveTree;  // what the tree writes into the rows
    QList<bool> busy;

    void SetHimokuList(THimokuSetteiList list, THimokuListType, TSyuSiIdo) override { lists << list; }
    void SetIniValue() override { ++iniLoads; }
    void SelectNode(int himokuIndex) override { selectedNodes << himokuIndex; }
    void SetZeiHistoryState(bool hasHistory) override { zeiHistory = hasHistory; }
    void SetAutoPayEnabled(bool enabled) override { autoPay = enabled; }
    void SetUseFurikomi(TBunrui2 bunrui2) override { useFurikomi = bunrui2; }
    std::optional<int> SelectedAccountCode() const override { return accountCode; }
    int PaymentShiftIndex() const override { return paymentShift; }
    void RevertNameEdit() override { ++nameReverts; }
    void SetVisibleChecked(bool checked) override { visibleChecked = checked; }
    void ShowFormZeiList(int code, const QVariant& oldRate, const QVariant& newRate) override
    {
        zeiCalls << ZeiCall{code, oldRate, newRate};
    }
    void PostRemoveNode(int himokuIndex) override { removedNodes << himokuIndex; }
    std::optional<THimokuNodeInfo> FocusedNode() const override { return focused; }
    void SetNodeCode(int himokuIndex, int code) override { nodeCodes.insert(himokuIndex, code); }
    // The count goes up before the hook runs. The hook runs inside TryApplyUpdates(), so a test
    // can use it to change rows as the real tree would, at the moment of saving.
    void SaveTreeToDataSet() override
    {
        ++treeSaves;
        if (onSaveTree) onSaveTree();
    }
    // Kept as a list so that a test can check order and pairing: one save must give true and then
    // false, also when it fails, and a save with nothing pending must add nothing.
    void SetBusy(bool on) override { busy << on; }
};

const QString kEmptyPage = QStringLiteral("設定を空にしないでください");
const QString kInUse = QStringLiteral(
    "このデータは既に使用されていますので削除できません。\r「表示する」のチェックをはずして非表示にしてくだい。");
const QString kNoVisible = QStringLiteral("表示する費目・口座がなくなりますので変更できません。");

// Runs the real module on the book's database with the fake window in place of the user interface.
// Tests load a page, edit through one of two cursors over the same rows, save, and then compare
// the database, the questions asked and what the window recorded. HimokuClt applies the edit rules
// and shows one page; HimokuCommonClt has no rules and holds the rows of every page.
class HimokuDatModBook : public OpenBookFixture {
public:
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        mod = std::make_unique<THimokuDatMod>(dm, &window);
    }
    void TearDown() override
    {
        // The module was built on the fixture's dm, so it is destroyed before the base class takes
        // the book down.
        mod.reset();
        OpenBookFixture::TearDown();
    }
    void load(TSyuSiIdo kind)
    {
        // The kind has to be set before ViewDataSet(), which loads the page for it. Loading again
        // also drops edits that were not saved, and the tests with several cases rely on that to
        // start fresh.
        mod->SetSyuSiIdo(kind);
        mod->ViewDataSet();
    }
    // Reads the row HimokuClt stands on, so call go() first. cf() does the same for
    // HimokuCommonClt, which has a position of its own: moving one cursor does not bring the other
    // to that row.
    TField& f(const char* name) { return mod->HimokuClt.FieldByName(QString::fromLatin1(name)); }
    TField& cf(const char* name) { return mod->HimokuCommonClt.FieldByName(QString::fromLatin1(name)); }
    // A failed ASSERT leaves this helper but not the calling test, which would carry on with the
    // cursor on some other row. The code in the message tells which row was missing.
    void go(int code) { ASSERT_TRUE(mod->HimokuClt.Locate(QStringLiteral("CODE"), code)) << code; }
    // Edits a row through the cursor that has no rules (the window's tree and list do so).
    void setCommon(int code, const char* field, const QVariant& v)
    {
        // Leaving here when the code is not found keeps the edit below from landing on whatever
        // row the cursor stands on. The cursor stays on the edited row afterwards.
        ASSERT_TRUE(mod->HimokuCommonClt.Locate(QStringLiteral("CODE"), code)) << code;
        mod->HimokuCommonClt.Edit();
        cf(field).SetValue(v);
        mod->HimokuCommonClt.Post();
    }
    QVariant dbValue(int code, const char* column)
    {
        // A column name cannot be a bound parameter in SQL, so it is put into the text, while the
        // code is bound as :C. This reads the saved state; edits still pending in the module do
        // not show.
        return value(QStringLiteral("SELECT %1 FROM HIMOKU WHERE CODE = :C").arg(QString::fromLatin1(column)),
                     {{QStringLiteral("C"), code}});
    }
    int count(const QString& where)
    {
        // The condition is added right after WHERE, so it must not be empty.
        return value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE ") + where).toInt();
    }
    // The delete never reaches the dataset: it ends in a silent abort.
    void del() { EXPECT_THROW(mod->HimokuClt.Delete(), EAbort); }
    // Gives an empty string when nothing was asked, because last() must not be called on an empty
    // list. That lets it serve as the failure text of any save.
    QString lastAsked() const { return prompt.asked.isEmpty() ? QString() : prompt.asked.last(); }
    // Hides every visible expense category but the one given, without the rules.
    void hideExpenseBut(int keep)
    {
        // The codes come from the database but the hiding happens in the loaded rows, so nothing
        // is written until a save. A code that matches no row, such as -99, hides them all.
        for (const QVariant& c : column(QStringLiteral(
                 "SELECT CODE FROM HIMOKU WHERE BUNRUI = 2 AND NODETYPE = 60 AND VISIBLE AND NOT DELETED")))
            if (c.toInt() != keep) setCommon(c.toInt(), "VISIBLE", false);
    }

    FakeSetteiWindow window;
    std::unique_ptr<THimokuDatMod> mod;
};

TEST_F(HimokuDatModBook, EachPageShowsItsRowsNumberedWithTheirHistories)
{
    sql(QStringLiteral("INSERT INTO ZEILIST (DATANO, HIMOKUCODE, STARTDATE, ZEIRITU, DELETED, UPDATEUSER, UPDATETIME) "
                       "VALUES (990001, 101, DATE '2019-10-01', 10, FALSE, 'T', CURRENT_TIMESTAMP)"));
    // A deleted history is none.
    sql(QStringLiteral("INSERT INTO ZEILIST (DATANO, HIMOKUCODE, STARTDATE, ZEIRITU, DELETED, UPDATEUSER, UPDATETIME) "
                       "VALUES (990002, 102, DATE '2019-10-01', 10, TRUE, 'T', CURRENT_TIMESTAMP)"));
    // This history belongs to code 2, the expense page's own row. Its flag is therefore expected
    // on PageSimebiClt, while row 102 must still report none.
    sql(QStringLiteral("INSERT INTO SIMEBILIST (DATANO, HIMOKUCODE, STARTDATE, SIMEBI, DELETED, UPDATEUSER, UPDATETIME) "
                       "VALUES (990001, 2, DATE '2020-01-01', 20, FALSE, 'T', CURRENT_TIMESTAMP)"));
    struct Case {
        TSyuSiIdo kind;
        int page;
        QString where;
    };
    // The income and expense pages hold their own top row, 1 or 2, besides the rows classified
    // under it. The accounts page takes every classification above 2.
    const Case cases[] = {
        {ssIri, 1, QStringLiteral("(CODE = 1 OR BUNRUI = 1)")},
        {ssDeru, 2, QStringLiteral("(CODE = 2 OR BUNRUI = 2)")},
        {ssKouza, 3, QStringLiteral("BUNRUI > 2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        window.lists.clear();
        load(c.kind);
        EXPECT_EQ(mod->PageHimokuCode(), c.page);
        EXPECT_EQ(window.lists, QList<THimokuSetteiList>{THimokuSetteiList::AccountCombo});
        // Counted from the database, so the test does not depend on how many rows the sample book
        // has. The check for more than one row keeps two empty results from passing as equal.
        const int expected = count(QStringLiteral("NOT DELETED AND NODETYPE <> 40 AND ") + c.where);
        ASSERT_GT(expected, 1);
        EXPECT_EQ(mod->HimokuClt.RecordCount(), expected);
        EXPECT_EQ(mod->HimokuCltList.RecordCount(), expected);
        ASSERT_EQ(mod->PageSimebiClt.RecordCount(), 1);
        EXPECT_EQ(mod->PageSimebiClt.FieldByName(QStringLiteral("CODE")).AsInteger(), c.page);
        // Every loaded row of every page has its own load number; loading writes nothing.
        const int all = count(QStringLiteral("NOT DELETED AND NODETYPE <> 40"));
        EXPECT_EQ(mod->HimokuCommonClt.RecordCount(), all);
        // A set drops duplicates, so its size equals the row count only if no number is used
        // twice. With 40 rows there must be 40 different numbers, the highest being 39.
        QSet<int> numbers;
        for (mod->HimokuCommonClt.First(); !mod->HimokuCommonClt.Eof(); mod->HimokuCommonClt.Next())
            numbers.insert(cf("HimokuIndex").AsInteger());
        EXPECT_EQ(numbers.size(), all);
        EXPECT_EQ(*std::max_element(numbers.begin(), numbers.end()), all - 1);
        EXPECT_EQ(mod->HimokuCommonClt.ChangeCount(), 0);
        EXPECT_FALSE(dm.InTransaction());
        // Account classes stay out.
        EXPECT_FALSE(mod->HimokuCommonClt.Locate(QStringLiteral("NODETYPE"), 40));
    }
    // The loop ended on the accounts page, and rows 101 and 102 are expenses, so that page has to
    // be loaded again before going to them.
    load(ssDeru);
    go(101);
    EXPECT_TRUE(f("ZeiHistory").AsBoolean());
    // Nothing but the cursor move in go() has happened since the load, yet the window has been
    // told the history state of row 101.
    EXPECT_EQ(window.zeiHistory, std::optional<bool>(true));
    go(102);
    EXPECT_FALSE(f("ZeiHistory").AsBoolean());
    EXPECT_FALSE(f("SimeHistory").AsBoolean());
    // The page's own closing day, shown as the combos show it.
    EXPECT_TRUE(mod->PageSimebiClt.FieldByName(QStringLiteral("SimeHistory")).AsBoolean());
    EXPECT_EQ(mod->PageSimebiClt.FieldByName(QStringLiteral("SIMEBI")).DisplayText(), QStringLiteral("月末"));
    EXPECT_EQ(mod->PageSimebiClt.FieldByName(QStringLiteral("SIMESHIFT")).DisplayText(), QStringLiteral("そのまま"));
    // The edit is not posted here: TryApplyUpdates() must take in a row that is still being
    // edited. SetText() goes through the text conversion, so 25 is stored as 25 and さらにその前日 as -1.
    mod->PageSimebiClt.Edit();
    mod->PageSimebiClt.FieldByName(QStringLiteral("SIMEBI")).SetText(QStringLiteral("25"));
    mod->PageSimebiClt.FieldByName(QStringLiteral("SIMEADDDAY")).SetText(QStringLiteral("さらにその前日"));
    ASSERT_TRUE(mod->TryApplyUpdates()) << lastAsked().toStdString();
    EXPECT_EQ(dbValue(2, "SIMEBI").toInt(), 25);
    EXPECT_EQ(dbValue(2, "SIMEADDDAY").toInt(), -1);
    // After a save the window is asked to select the node of the row the cursor stands on, named
    // by its load number.
    EXPECT_EQ(window.selectedNodes.last(), f("HimokuIndex").AsInteger());

    // The common-settings page loads no rows and fills the other lists.
    window.lists.clear();
    // With no page of rows there is nothing to save, and TryApplyUpdates() must count that as
    // success, not as an error.
    load(ssNon);
    EXPECT_FALSE(mod->HimokuClt.Active());
    EXPECT_EQ(window.lists.size(), 3);
    EXPECT_TRUE(mod->TryApplyUpdates());
}

TEST_F(HimokuDatModBook, CodedColumnsShowTheirTextsAndTakeThemBack)
{
    load(ssKouza);
    go(126);  // a credit card
    EXPECT_EQ(window.autoPay, std::optional<bool>(true));
    EXPECT_EQ(window.useFurikomi, std::optional<TBunrui2>(bu2Credit));
    EXPECT_EQ(f("Karigata").AsString(), QStringLiteral("貸方"));
    EXPECT_EQ(f("Bu1Name").AsString(), QStringLiteral("負債"));
    EXPECT_EQ(f("Bu2Name").AsString(), QStringLiteral("クレジット"));
    // The list has a cursor of its own, so it is moved to 126 separately before its calculated
    // names are compared.
    ASSERT_TRUE(mod->HimokuCltList.Locate(QStringLiteral("CODE"), 126));
    EXPECT_EQ(mod->HimokuCltList.FieldByName(QStringLiteral("Bu2Name")).AsString(), QStringLiteral("クレジット"));
    EXPECT_EQ(mod->HimokuCltList.FieldByName(QStringLiteral("Karigata")).AsString(), QStringLiteral("貸方"));
    // One edit covers all the values tried below, and the Cancel() at the end throws them away, so
    // none of the odd ones such as account 999 is ever posted.
    mod->HimokuClt.Edit();
    struct Case {
        const char* field;
        QVariant stored;
        QString shown;
    };
    // Each row is checked both ways: the stored value must show as the text, and typing that text
    // must give the value back, except for the fields skipped in the loop.
    const Case shown[] = {
        {"SIMEBI", 0, QStringLiteral("月末")},
        {"SIMEBI", 31, QStringLiteral("月末")},
        {"SIMEBI", -1, QStringLiteral("なし")},
        {"FURIKOMIBI", 27, QStringLiteral("27")},
        {"CYCLE", -1, QStringLiteral("なし")},
        {"CYCLE", 0, QStringLiteral("当月")},
        {"CYCLE", 3, QStringLiteral("3ヵ月後")},
        {"CYCLE", 12, QStringLiteral("一年後")},
        {"SIMESHIFT", 0, QStringLiteral("そのまま")},
        {"SIMESHIFT", -1, QStringLiteral("一ヶ月前")},
        {"SIMESHIFT", 1, QStringLiteral("一ヶ月後")},
        {"SIMEADDDAY", -1, QStringLiteral("さらにその前日")},
        {"SIMEADDDAY", 1, QStringLiteral("さらにその翌日")},
        {"SIMEHOLIDAYSHIFT", 2, QStringLiteral("日曜祝日の後")},
        {"HOLIDAYSHIFT", 4, QStringLiteral("土日曜祝日の後")},
        {"ZEIATUKAI", 2, QStringLiteral("外税")},
        {"AITECODE", 100, QStringLiteral("現金")},
        {"AITECODE", 0, QString()},
        {"AITECODE", 999, QStringLiteral("不明なコード:999")},
    };
    for (const Case& c : shown) {
        SCOPED_TRACE(std::string(c.field) + " " + c.shown.toStdString());
        f(c.field).SetValue(c.stored);
        EXPECT_EQ(f(c.field).DisplayText(), c.shown);
        if (c.stored.toInt() == 0 && QByteArray(c.field) == "SIMEBI") continue;  // 0 comes back as 31
        if (QByteArray(c.field) == "AITECODE" || QByteArray(c.field) == "HOLIDAYSHIFT") continue;  // from the combos
        // Emptied first, because the field still holds the expected value from the step above and
        // the reading back would pass even if SetText() did nothing.
        f(c.field).SetValue(QVariant());
        f(c.field).SetText(c.shown);
        EXPECT_EQ(f(c.field).AsInteger(), c.stored.toInt());
    }
    // Texts that match no entry do not raise an error but fall to a fixed value for each field: 1
    // for SIMEADDDAY and SIMESHIFT, 0 for SIMEHOLIDAYSHIFT and ZEIATUKAI.
    const Case typed[] = {
        {"SIMEBI", 31, QStringLiteral("月末")},
        {"SIMEBI", 20, QStringLiteral("20")},
        {"SIMEADDDAY", 1, QStringLiteral("どこか")},   // an unknown text: the next day
        {"SIMEHOLIDAYSHIFT", 0, QStringLiteral("どこか")},
        {"ZEIATUKAI", 1, QStringLiteral("内税")},
        {"ZEIATUKAI", 0, QStringLiteral("どこか")},
        {"SIMESHIFT", 1, QStringLiteral("どこか")},
    };
    for (const Case& c : typed) {
        SCOPED_TRACE(std::string(c.field) + " " + c.shown.toStdString());
        f(c.field).SetText(c.shown);
        EXPECT_EQ(f(c.field).AsInteger(), c.stored.toInt());
    }
    // The account and the payment-day shift come from the window's combos.
    window.accountCode = 124;
    window.paymentShift = 3;
    // The text itself is ignored for these two fields. Both get "whatever", yet the stored values
    // are 124 and 3, as the window answered.
    f("AITECODE").SetText(QStringLiteral("whatever"));
    f("HOLIDAYSHIFT").SetText(QStringLiteral("whatever"));
    EXPECT_EQ(f("AITECODE").AsInteger(), 124);
    EXPECT_EQ(f("HOLIDAYSHIFT").AsInteger(), 3);
    // The opening balance takes a formula and is rounded to the book's decimals.
    const bool formula = CommonState().InupuFormula();
    // This setting is shared by the whole program, so the old value is kept and put back below.
    // The checks in between are EXPECTs, which do not leave the test, so the restoring line is
    // reached even when one fails.
    CommonState().SetInupuFormula(true);
    f("SYOKIZAN").SetText(QStringLiteral("1000*3"));
    EXPECT_EQ(f("SYOKIZAN").AsCurrency(), zk::Currency::fromInt(3000));
    // A formula that begins with an operator works on the value already in the field: 3000 / 7 is
    // 428.57..., which is then rounded by RoundGaku().
    f("SYOKIZAN").SetText(QStringLiteral("/7"));
    EXPECT_EQ(f("SYOKIZAN").AsCurrency(), RoundGaku(zk::Currency::fromInt(3000) / zk::Currency::fromInt(7)));
    CommonState().SetInupuFormula(formula);
    EXPECT_TRUE(f("SYOKIZAN").IsValidChar(u'*'));
    mod->HimokuClt.Cancel();
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
}

TEST_F(HimokuDatModBook, ClosingDayTypedAsMonthEndIsSavedAs31)
{
    load(ssKouza);
    go(124);
    mod->HimokuClt.Edit();
    // Saved as 15 first, so that the 31 found later must come from typing 月末 and cannot be a value
    // the row already had.
    f("SIMEBI").SetText(QStringLiteral("15"));
    mod->HimokuClt.Post();
    ASSERT_TRUE(mod->TryApplyUpdates());
    EXPECT_EQ(dbValue(124, "SIMEBI").toInt(), 15);
    go(124);
    mod->HimokuClt.Edit();
    f("SIMEBI").SetText(QStringLiteral("月末"));
    // No Post() before this save, unlike the first one: the module has to post the open edit
    // itself.
    ASSERT_TRUE(mod->TryApplyUpdates());
    EXPECT_EQ(dbValue(124, "SIMEBI").toInt(), 31);
    EXPECT_EQ(dbValue(124, "UPDATEUSER").toString(), QStringLiteral("tester"));
    EXPECT_TRUE(mod->DataChanged());
}

TEST_F(HimokuDatModBook, NewRowsGetPageDefaultsAndCountingTemporaryCodes)
{
    load(ssDeru);
    // Load numbers start at 0, so the highest equals the row count less one, and the next new row
    // must get maxIndex + 1.
    const int maxIndex = mod->HimokuCommonClt.RecordCount() - 1;
    mod->HimokuClt.Append();
    EXPECT_EQ(f("CODE").AsInteger(), -1);
    EXPECT_EQ(f("NAME").AsString(), QStringLiteral("新規"));
    EXPECT_EQ(f("BUNRUI").AsInteger(), 2);
    EXPECT_EQ(f("OYACODE").AsInteger(), 2);
    EXPECT_EQ(f("ZEIATUKAI").AsInteger(), int(zaUti));
    EXPECT_EQ(f("FURIKOMIBI").AsInteger(), -1);
    EXPECT_EQ(f("CYCLE").AsInteger(), -1);
    EXPECT_EQ(f("AITECODE").AsInteger(), 100);
    EXPECT_TRUE(f("VISIBLE").AsBoolean());
    EXPECT_TRUE(f("ZEIRITU").IsNull());
    EXPECT_EQ(f("HimokuIndex").AsInteger(), maxIndex + 1);
    EXPECT_FALSE(mod->DoTreeNameChange());
    mod->HimokuClt.Post();
    mod->HimokuCommonClt.Append();  // the window's way of adding
    EXPECT_EQ(cf("CODE").AsInteger(), -2);
    EXPECT_EQ(cf("HimokuIndex").AsInteger(), maxIndex + 2);
    // Cancelling the row does not give its code back: -2 is used up, and the next new row, on
    // another page, gets -3.
    mod->HimokuCommonClt.Cancel();

    // Temporary codes keep counting across loads; load numbers restart.
    load(ssKouza);
    mod->HimokuClt.Append();
    EXPECT_EQ(f("CODE").AsInteger(), -3);
    EXPECT_EQ(f("BUNRUI").AsInteger(), 53);
    EXPECT_EQ(f("OYACODE").AsInteger(), 51);
    EXPECT_EQ(f("FURIKOMIBI").AsInteger(), 31);
    EXPECT_EQ(f("ZEIATUKAI").AsInteger(), 0);
    // Unlike the temporary codes, load numbers start over with each load. With n loaded rows the
    // highest is n - 1, so the new row gets n; it is not posted yet and does not count itself.
    EXPECT_EQ(f("HimokuIndex").AsInteger(), mod->HimokuCommonClt.RecordCount());
    mod->HimokuClt.Cancel();
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
}

TEST_F(HimokuDatModBook, NewParentAndChildAreSavedWithRealCodes)
{
    load(ssDeru);
    mod->HimokuCommonClt.Append();
    cf("NAME").SetAsString(QStringLiteral("娯楽"));
    cf("NODETYPE").SetAsInteger(50);
    cf("BUNRUI").SetAsInteger(2);
    mod->HimokuCommonClt.Post();
    // Kept now, while the cursor stands on the new row. The temporary code disappears with the
    // save, and this number is the one by which the window is later told the real code.
    const int parentIndex = cf("HimokuIndex").AsInteger();
    mod->HimokuCommonClt.Append();
    cf("NAME").SetAsString(QStringLiteral("映画"));
    cf("NODETYPE").SetAsInteger(60);
    // The parent is the first row added by this module, so its temporary code is -1. The child
    // points at it before either has a real code, and the save must translate the link.
    cf("OYACODE").SetAsInteger(-1);
    mod->HimokuCommonClt.Post();
    const int childIndex = cf("HimokuIndex").AsInteger();
    // A new row moved to the accounts by its classification is saved all the same.
    mod->HimokuCommonClt.Append();
    cf("NAME").SetAsString(QStringLiteral("財布"));
    cf("NODETYPE").SetAsInteger(60);
    cf("BUNRUI").SetAsInteger(53);
    cf("OYACODE").SetAsInteger(51);
    mod->HimokuCommonClt.Post();
    // The argument is read before setCommon() moves the cursor, so it is the temporary code of the
    // wallet row just posted. This makes an existing row refer to a new one, which the save must
    // translate too.
    setCommon(101, "AITECODE", cf("CODE").AsInteger());

    ASSERT_TRUE(mod->TryApplyUpdates()) << lastAsked().toStdString();
    const int parent = value(QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = '娯楽'")).toInt();
    const int child = value(QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = '映画'")).toInt();
    EXPECT_GE(parent, 100);
    EXPECT_GE(child, 100);
    EXPECT_NE(parent, child);
    EXPECT_EQ(dbValue(child, "OYACODE").toInt(), parent);
    EXPECT_EQ(dbValue(child, "AIMAI").toString(), dm.GetAimai(QStringLiteral("映画")));
    EXPECT_EQ(dbValue(child, "ZEIATUKAI").toInt(), int(zaUti));
    EXPECT_NE(dbValue(child, "IDENTKEY").toInt(), 0);
    EXPECT_EQ(window.nodeCodes.value(parentIndex), parent);
    EXPECT_EQ(window.nodeCodes.value(childIndex), child);
    const int wallet = value(QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = '財布'")).toInt();
    EXPECT_GE(wallet, 100);
    EXPECT_EQ(dbValue(101, "AITECODE").toInt(), wallet);
    // The temporary codes are negative, so one query over the three columns that can hold them
    // shows whether any reached the database.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE CODE < 0 OR OYACODE < 0 OR AITECODE < 0")).toInt(), 0);
    // One save asks the tree to write its state twice. Whatever is done in SaveTreeToDataSet()
    // must therefore bear being repeated.
    EXPECT_EQ(window.treeSaves, 2);
    EXPECT_EQ(window.busy, (QList<bool>{true, false}));
    EXPECT_EQ(mod->HimokuCommonClt.ChangeCount(), 0);
    EXPECT_FALSE(dm.InTransaction());
    // Nothing pending: the next save writes nothing and succeeds.
    EXPECT_TRUE(mod->TryApplyUpdates());
    // Still the two entries of the first save: with nothing pending the window is not set busy at
    // all.
    EXPECT_EQ(window.busy.size(), 2);
}

TEST_F(HimokuDatModBook, APageThatCannotBeSavedSaysWhyAndWritesNothing)
{
    struct Case {
        const char* what;
        TSyuSiIdo kind;
        // Gets the fixture as an argument, so the edits in the table need no capture and can be
        // run later, once the page of their case is loaded.
        std::function<void(HimokuDatModBook&)> edit;
        QString message;
    };
    // The order matters: the check after the loop takes its expected message from cases[4], the
    // asset under the liabilities. Add new cases at the end.
    const Case cases[] = {
        {"all hidden", ssDeru,
         [](HimokuDatModBook& t) {
             t.hideExpenseBut(-99);
         },
         kEmptyPage},
        {"existing row without a name", ssDeru, [](HimokuDatModBook& t) { t.setCommon(103, "NAME", QStringLiteral("  ")); },
         QStringLiteral("費目・口座名を入力してください。\r\nCODE:103")},
        {"new row without a name", ssDeru,
         [](HimokuDatModBook& t) {
             t.mod->HimokuCommonClt.Append();
             t.cf("NAME").SetAsString(QString());
             t.mod->HimokuCommonClt.Post();
         },
         QStringLiteral("費目・口座名を入力してください。")},
        {"own parent", ssDeru, [](HimokuDatModBook& t) { t.setCommon(104, "OYACODE", 104); },
         QStringLiteral("CODE,OYACODEが同じです。104")},
        {"asset under liabilities", ssKouza, [](HimokuDatModBook& t) { t.setCommon(124, "OYACODE", 52); },
         QStringLiteral("資産口座：普通預金 が負債ツリー下にあります。\r\n費目分類を変更するか、資産ツリー下に移動してください。")},
        {"liability under assets", ssKouza, [](HimokuDatModBook& t) { t.setCommon(126, "OYACODE", 51); },
         QStringLiteral("負債口座：ショッピングカード が資産ツリー下にあります。\r\n費目分類を変更するか、負債ツリー下に移動してください。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading drops the refused edits of the case before, which would otherwise still be
        // pending and fail this one with the wrong message.
        load(c.kind);
        prompt.asked.clear();
        c.edit(*this);
        EXPECT_FALSE(mod->TryApplyUpdates());
        EXPECT_EQ(prompt.asked, QStringList{c.message});
        // A refused save keeps the edits pending, so the user can correct them and try again.
        EXPECT_GT(mod->HimokuCommonClt.ChangeCount(), 0);
        // Each row the module saves is stamped with the user, who is "tester" here. No row with
        // that stamp means that nothing was written.
        EXPECT_EQ(count(QStringLiteral("UPDATEUSER = 'tester'")), 0);
        EXPECT_FALSE(mod->PosChanging());
    }
    // An account moved in the tree only: the check sees the tree's parent.
    load(ssKouza);
    prompt.asked.clear();
    // The row is changed from within the save, when the tree writes its parents. The message can
    // appear only if the checks run after the tree was written.
    window.onSaveTree = [this] { setCommon(124, "OYACODE", 52); };
    EXPECT_FALSE(mod->TryApplyUpdates());
    EXPECT_EQ(prompt.asked, QStringList{cases[4].message});
    EXPECT_EQ(count(QStringLiteral("UPDATEUSER = 'tester'")), 0);
    // Taken out again, since otherwise the next save would move account 124 once more.
    window.onSaveTree = nullptr;
    // Reclassified and moved under the matching group, the account saves.
    load(ssKouza);
    setCommon(126, "OYACODE", 52);
    setCommon(124, "BUNRUI", 59);  // reclassified as a liability, moved under the liabilities
    setCommon(124, "OYACODE", 52);
    EXPECT_TRUE(mod->TryApplyUpdates()) << lastAsked().toStdString();
    EXPECT_EQ(dbValue(124, "BUNRUI").toInt(), 59);
}

TEST_F(HimokuDatModBook, TheLastVisibleCategoryCannotBeHiddenNorMadeSpecial)
{
    load(ssDeru);
    hideExpenseBut(101);
    prompt.asked.clear();
    go(101);
    mod->HimokuClt.Edit();
    // The rule throws a silent abort after telling the user, and the field must keep its old
    // value. Both attempts below leave the row in edit mode.
    EXPECT_THROW(f("VISIBLE").SetAsBoolean(false), EAbort);
    EXPECT_TRUE(f("VISIBLE").AsBoolean());
    // A special category does not count as a visible one, so marking the last one special is
    // refused with the same message as hiding it.
    EXPECT_THROW(f("TOKUBETU").SetAsBoolean(true), EAbort);
    EXPECT_FALSE(f("TOKUBETU").AsBoolean());
    EXPECT_EQ(prompt.asked, (QStringList{kNoVisible, kNoVisible}));
    mod->HimokuClt.Cancel();
    // With another one visible both are allowed.
    setCommon(102, "VISIBLE", true);
    go(101);
    mod->HimokuClt.Edit();
    f("TOKUBETU").SetAsBoolean(true);
    EXPECT_TRUE(f("TOKUBETU").AsBoolean());
    mod->HimokuClt.Cancel();
    EXPECT_EQ(prompt.asked.size(), 2);
}

TEST_F(HimokuDatModBook, AnAccountNamedAsCounterAccountCannotBeHidden)
{
    load(ssKouza);
    // The accounts page is loaded, but 101 is an expense. The rule has to look through the rows of
    // every page, and it sees this change although it is not saved yet.
    setCommon(101, "AITECODE", 125);  // an expense category of another page pays from it
    go(125);
    mod->HimokuClt.Edit();
    // Stands for the check box the user has just cleared. The module must set it back to true when
    // it refuses, or the window would show a state the row does not have.
    window.visibleChecked = false;
    EXPECT_THROW(f("VISIBLE").SetAsBoolean(false), EAbort);
    EXPECT_TRUE(f("VISIBLE").AsBoolean());
    EXPECT_EQ(window.visibleChecked, std::optional<bool>(true));
    EXPECT_EQ(prompt.asked,
              QStringList{QStringLiteral("この口座は [食費] で主な相手口座に指定されていますので、非表示にできません。")});
    mod->HimokuClt.Cancel();
    // A row marked deleted names nothing.
    setCommon(101, "DELETED", true);
    go(125);
    mod->HimokuClt.Edit();
    f("VISIBLE").SetAsBoolean(false);
    EXPECT_FALSE(f("VISIBLE").AsBoolean());
    mod->HimokuClt.Cancel();
    EXPECT_EQ(prompt.asked.size(), 1);
}

TEST_F(HimokuDatModBook, RowsInUseAreNotDeleted)
{
    // 117 starts unused; each use alone keeps it.
    const int code = 117;
    // One way of using the row: use puts it into the database and undo takes it out again. The
    // message defaults to the general "in use" text, and the parent case gives its own because
    // children are reported separately.
    struct Case {
        const char* what;
        QString use;
        QString undo;
        QString message = kInUse;
    };
    const Case cases[] = {
        {"journal line",
         QStringLiteral("INSERT INTO SIWAKE (DATANO, KARICODE, KASICODE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) "
                        "VALUES (990001, 100, :X, FALSE, 0, 'T', CURRENT_TIMESTAMP)"),
         QStringLiteral("DELETE FROM SIWAKE WHERE DATANO = 990001")},
        {"voucher",
         QStringLiteral("INSERT INTO SIWAKE_HEADER (DATANO, HIMOKUCODE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) "
                        "VALUES (990001, :X, FALSE, 0, 'T', CURRENT_TIMESTAMP)"),
         QStringLiteral("DELETE FROM SIWAKE_HEADER WHERE DATANO = 990001")},
        {"budget",
         QStringLiteral("INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, UPDATETIME) "
                        "VALUES (DATE '2030-01-01', :X, 2, 1000, FALSE, 'T', CURRENT_TIMESTAMP)"),
         QStringLiteral("DELETE FROM YOSAN WHERE RECDATE = DATE '2030-01-01'")},
        {"scheduled entry",
         QStringLiteral("INSERT INTO RESERVELIST (DATANO, KARICODE, KASICODE, DELETED, UPDATEUSER, UPDATETIME) "
                        "VALUES (990001, :X, 100, FALSE, 'T', CURRENT_TIMESTAMP)"),
         QStringLiteral("DELETE FROM RESERVELIST WHERE DATANO = 990001")},
        {"other code", QStringLiteral("UPDATE HIMOKU SET OTHERCODE = :X WHERE CODE = 102"),
         QStringLiteral("UPDATE HIMOKU SET OTHERCODE = 0 WHERE CODE = 102")},
        {"parent", QStringLiteral("UPDATE HIMOKU SET OYACODE = :X WHERE CODE = 102"),
         QStringLiteral("UPDATE HIMOKU SET OYACODE = 2 WHERE CODE = 102"),
         QStringLiteral("子費目があります。\r子費目を先にすべて削除してください。")},
        {"counter account", QStringLiteral("UPDATE HIMOKU SET AITECODE = :X WHERE CODE = 102"),
         QStringLiteral("UPDATE HIMOKU SET AITECODE = 100 WHERE CODE = 102")},
    };
    // Without this a row already in use would make every case below pass, whatever table it means
    // to test.
    ASSERT_FALSE(mod->UsingCheck(code));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written before the load and bound as :X, so the same code 117 goes into a different
        // table or column each time. UsingCheck() must see it in the database.
        sql(c.use, {{QStringLiteral("X"), code}});
        EXPECT_TRUE(mod->UsingCheck(code));
        load(ssDeru);
        prompt.asked.clear();
        go(code);
        del();
        EXPECT_EQ(prompt.asked, QStringList{c.message});
        EXPECT_TRUE(mod->HimokuClt.Locate(QStringLiteral("CODE"), code));
        EXPECT_FALSE(f("DELETED").AsBoolean());
        // A refused deletion must leave no trace: the row is neither marked nor pending, so a
        // later save would not write it.
        EXPECT_EQ(mod->HimokuCommonClt.ChangeCount(), 0);
        // Undone at once, so that in the next round the row is kept by that round's use and not by
        // this one. The check below confirms it is free again.
        sql(c.undo);
        EXPECT_FALSE(mod->UsingCheck(code));
    }
    EXPECT_TRUE(window.removedNodes.isEmpty());

    // The program's own rows and rows with children stay too.
    load(ssKouza);
    prompt.asked.clear();
    go(100);
    del();
    go(124);
    // The module learns of the children from the tree here: the node carries the load number of
    // the current row, 124, and says that it has some.
    window.focused = THimokuNodeInfo{f("HimokuIndex").AsInteger(), true};
    del();
    EXPECT_EQ(prompt.asked, (QStringList{QStringLiteral("システム予約費目です。削除できません。\r非表示にしてくだい。"),
                                         QStringLiteral("子費目があります。\r子費目を先にすべて削除してください。")}));
    // Without the tree's node the loaded rows tell the children.
    load(ssDeru);
    // This link exists in the loaded rows but not in the database, so a query alone would miss it.
    // With no focused node the module has to search its own rows.
    setCommon(102, "OYACODE", 117);
    window.focused.reset();
    prompt.asked.clear();
    go(117);
    del();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("子費目があります。\r子費目を先にすべて削除してください。")});
}

TEST_F(HimokuDatModBook, AnUnusedRowIsMarkedDeletedAndSavedSo)
{
    load(ssDeru);
    go(117);
    const int index = f("HimokuIndex").AsInteger();
    window.focused = THimokuNodeInfo{index, false};
    del();
    // del() ends in an abort for an accepted deletion as well as for a refused one. The difference
    // shows here: the window is told to remove the node.
    EXPECT_EQ(window.removedNodes, QList<int>{index});
    ASSERT_TRUE(mod->HimokuCommonClt.Locate(QStringLiteral("CODE"), 117));
    EXPECT_TRUE(cf("DELETED").AsBoolean());
    // Deleting sets the DELETED flag, so the row counts as modified and is saved as an update. It
    // stays in the database and other records can still refer to its code.
    EXPECT_EQ(mod->HimokuCommonClt.UpdateStatus(), TUpdateStatus::usModified);
    // A new row deleted before its first save is written as a deleted row.
    mod->HimokuClt.Append();
    f("NAME").SetAsString(QStringLiteral("一時"));
    mod->HimokuClt.Post();
    // The focused node still describes row 117. It is cleared so that the new row is not judged by
    // another row's node.
    window.focused.reset();
    del();
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    ASSERT_TRUE(mod->TryApplyUpdates()) << lastAsked().toStdString();
    EXPECT_TRUE(dbValue(117, "DELETED").toBool());
    EXPECT_EQ(value(QStringLiteral("SELECT DELETED FROM HIMOKU WHERE NAME = '一時'")).toBool(), true);
}

TEST_F(HimokuDatModBook, ADeletionThatBecameAUseMeanwhileIsNotSaved)
{
    load(ssDeru);
    // The row is unused at this point, so the deletion is accepted and waits for the save, which
    // must check the use once more.
    go(117);
    del();
    // Another copy books a line on it before this save.
    sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, KARICODE, KASICODE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) "
                       "VALUES (990002, 117, 100, FALSE, 0, 'T', CURRENT_TIMESTAMP)"));
    prompt.asked.clear();
    EXPECT_FALSE(mod->TryApplyUpdates());
    EXPECT_EQ(prompt.asked, QStringList{kInUse});
    EXPECT_FALSE(dbValue(117, "DELETED").toBool());
    // The deletion is still pending after the refusal, while the database row is untouched and the
    // transaction has been closed.
    EXPECT_GT(mod->HimokuCommonClt.ChangeCount(), 0);
    EXPECT_FALSE(dm.InTransaction());
}

TEST_F(HimokuDatModBook, ARowChangedByAnotherCopyFailsTheWholeSave)
{
    load(ssDeru);
    // Done after the load, so the module holds an older state of row 105 than the database and its
    // update of that row must be refused.
    sql(QStringLiteral("UPDATE HIMOKU SET MEMO = 'other', UPDATETIME = CURRENT_TIMESTAMP WHERE CODE = 105"));
    setCommon(104, "MEMO", QStringLiteral("mine"));
    go(105);
    mod->HimokuClt.Edit();
    f("MEMO").SetAsString(QStringLiteral("mine too"));
    mod->HimokuClt.Post();
    EXPECT_FALSE(mod->TryApplyUpdates());
    EXPECT_EQ(prompt.asked, QStringList{UpdateConflictMessage()});
    // Row 104 has no conflict of its own, but it belongs to the same save. All rows are written or
    // none, so its change must not be in the database either.
    EXPECT_NE(dbValue(104, "MEMO").toString(), QStringLiteral("mine"));
    // Both edits, 104 and 105, are pending again, as if the save had not been tried.
    EXPECT_EQ(mod->HimokuCommonClt.ChangeCount(), 2);
    EXPECT_FALSE(mod->DataChanged());
    EXPECT_EQ(window.busy, (QList<bool>{true, false}));
}

TEST_F(HimokuDatModBook, ASaveWhileAnotherTransactionIsOpenFailsAndLeavesItOpen)
{
    load(ssDeru);
    setCommon(104, "MEMO", QStringLiteral("mine"));
    // Opened by the test on the same data module, so it is not the save's to end. The save must
    // fail and tell the user, without committing or rolling back what someone else began.
    dm.StartTransaction();
    EXPECT_FALSE(mod->TryApplyUpdates());
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(dm.InTransaction());
    dm.RollBack();
    // The edit survived the failed attempt: once the other transaction is gone, the same call
    // succeeds with no need to enter it again.
    EXPECT_TRUE(mod->TryApplyUpdates()) << lastAsked().toStdString();
    EXPECT_EQ(dbValue(104, "MEMO").toString(), QStringLiteral("mine"));
}

TEST_F(HimokuDatModBook, ADuplicateNameIsToldAndRefused)
{
    load(ssDeru);
    go(101);
    const QString own = f("NAME").AsString();
    const QString aimai = f("AIMAI").AsString();
    mod->HimokuClt.Edit();
    EXPECT_THROW(f("NAME").SetAsString(QStringLiteral("酒代")), zk::ds::EAbort);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("\"酒代\" この名称は既に使用されていますので登録できません。")});
    EXPECT_EQ(window.nameReverts, 1);
    EXPECT_EQ(f("NAME").AsString(), own);
    // The row can still be posted after the refusal, and AIMAI must be the one of the old name. A
    // refused name may not leave its derived value behind.
    mod->HimokuClt.Post();
    EXPECT_EQ(f("AIMAI").AsString(), aimai);
    // Its own name is no duplicate.
    EXPECT_TRUE(mod->CheckNewName(102, QStringLiteral("酒代")));
    // The first argument is the code that wants the name. 102 bears 酒代 itself and may keep it,
    // while for 101 it is taken.
    EXPECT_FALSE(mod->CheckNewName(101, QStringLiteral("酒代")));
}

TEST_F(HimokuDatModBook, ReclassifyingWarnsOfAPageOrSideChange)
{
    load(ssDeru);
    go(101);
    mod->HimokuClt.Edit();
    f("BUNRUI").SetText(BunruiTable[53].Name);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral(
                                "支出 のページから 口座 のページに設定が移動します。\r正しく集計されなくなる危険性があります。")});
    // The change of page posts the row by itself, so the edit is over once SetText() returns.
    EXPECT_EQ(mod->HimokuClt.State(), TDataSetState::dsBrowse);
    // The row has left the expense page, so it is looked up through the cursor that holds all
    // pages.
    ASSERT_TRUE(mod->HimokuCommonClt.Locate(QStringLiteral("CODE"), 101));
    EXPECT_EQ(cf("BUNRUI").AsInteger(), 53);
    // The parent follows the new classification and becomes 53 as well, not 51 as for a new
    // account row.
    EXPECT_EQ(cf("OYACODE").AsInteger(), 53);

    load(ssKouza);
    prompt.asked.clear();
    go(124);  // an asset
    mod->HimokuClt.Edit();
    f("BUNRUI").SetText(BunruiTable[59].Name);  // a liability class
    // A text that names no classification is ignored: the value stays 59 and no second question is
    // asked.
    f("BUNRUI").SetText(QStringLiteral("どこにもない分類"));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("以前の設定とは資産⇔負債 の区分をが異なります。")});
    EXPECT_EQ(f("BUNRUI").AsInteger(), 59);
    // A new row is not warned.
    mod->HimokuClt.Append();
    mod->HimokuClt.Post();
    mod->HimokuClt.Edit();
    f("BUNRUI").SetText(BunruiTable[59].Name);
    // Still the one question from account 124. The new row gets a liability class too, but it has
    // no earlier setting to differ from.
    EXPECT_EQ(prompt.asked.size(), 1);
}

TEST_F(HimokuDatModBook, ATaxRateOfZeroIsNoRateAndAChangeOffersItsHistory)
{
    load(ssDeru);
    go(103);
    mod->HimokuClt.Edit();
    // The answers are used in order: No for the change to 0, Yes for the change to 8. Only the Yes
    // opens the history form, so one call with the new rate 8 is expected.
    prompt.answers = {zk::MsgButton::No, zk::MsgButton::Yes};
    f("ZEIRITU").SetAsFloat(0);
    EXPECT_TRUE(f("ZEIRITU").IsNull());
    f("ZEIRITU").SetAsFloat(8);
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(prompt.asked.first(),
              QStringLiteral("税率変更の日付指定を行いますか？\r「はい」の場合、税率の変更履歴を管理します。"));
    ASSERT_EQ(window.zeiCalls.size(), 1);
    EXPECT_EQ(window.zeiCalls[0].code, 103);
    EXPECT_EQ(window.zeiCalls[0].newRate.toDouble(), 8.0);
    mod->HimokuClt.Edit();
    f("ZEIRITU").SetAsFloat(0);
    ASSERT_TRUE(mod->TryApplyUpdates()) << lastAsked().toStdString();
    // A rate of 0 is saved as NULL, which comes back as an invalid QVariant. Code that reads the
    // column must expect no value where the user entered zero.
    EXPECT_FALSE(dbValue(103, "ZEIRITU").isValid());
    // A new row is not asked.
    prompt.asked.clear();
    mod->HimokuClt.Append();
    f("ZEIRITU").SetAsFloat(10);
    EXPECT_TRUE(prompt.asked.isEmpty());
    mod->HimokuClt.Cancel();
}

TEST_F(HimokuDatModBook, PlainRules)
{
    EXPECT_EQ(THimokuDatMod::BunruiPageName(1), QStringLiteral("収入"));
    EXPECT_EQ(THimokuDatMod::BunruiPageName(2), QStringLiteral("支出"));
    EXPECT_EQ(THimokuDatMod::BunruiPageName(55), QStringLiteral("口座"));
    EXPECT_EQ(THimokuDatMod::BunruiPageName(0), QStringLiteral("口座"));
    EXPECT_EQ(mod->DefaultAiteCode(), 100);
    EXPECT_EQ(HimokuCycleNames().size(), 14);
    // Nothing has been loaded yet, so this is the page the module starts with: the expenses.
    EXPECT_EQ(mod->PageHimokuCode(), 2);
    EXPECT_EQ(mod->HimokuClt.FieldByName(QStringLiteral("Karigata")).DisplayLabel(), QStringLiteral("属性"));
    EXPECT_EQ(mod->HimokuClt.FieldByName(QStringLiteral("Bu2Name")).DisplayLabel(), QStringLiteral("小分類"));
    const QString caption = GetFieldCaption(QStringLiteral("NAME"));
    // A field may have no caption defined; the label is then not compared.
    if (!caption.isEmpty()) EXPECT_EQ(mod->HimokuClt.FieldByName(QStringLiteral("NAME")).DisplayLabel(), caption);
    EXPECT_TRUE(mod->TryApplyUpdates());  // nothing loaded

    // Closing the data closes every cursor.
    load(ssKouza);
    mod->CloseData();
    for (TClientDataSet* ds : {&mod->HimokuCommonClt, &mod->HimokuClt, &mod->HimokuCltClone, &mod->HimokuCltList,
                               &mod->PageSimebiClt})
        EXPECT_FALSE(ds->Active()) << ds->Name().toStdString();

    // With cash hidden, a new row pays from the first visible account.
    sql(QStringLiteral("UPDATE HIMOKU SET VISIBLE = FALSE WHERE CODE = 100"));
    // The SQL above changes the database but not the lists in memory. They have to be rebuilt
    // before KouzaHimokuList can show cash as hidden.
    dm.HimokuListSet();
    // Starts at cash, so if no visible account is found the value stays 100 and the EXPECT_NE
    // below reports it. The loop takes the first visible row with node type 60, passing over
    // groups, which have another type.
    int first = 100;
    for (PHimokuData d : KouzaHimokuList)
        if (d->Visible && d->NodeType == 60) {
            first = d->Code;
            break;
        }
    EXPECT_NE(first, 100);
    EXPECT_EQ(mod->DefaultAiteCode(), first);
}

}  // namespace
