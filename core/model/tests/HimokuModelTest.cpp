// The category model and trees built from plain rows of a small book.
#include "HimokuListMaker.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace zk {
// Amounts in failure messages as text.
[[maybe_unused]] static void PrintTo(const Currency& c, std::ostream* os) { *os << c.toString().toStdString(); }
}  // namespace zk

namespace {

// Fills the columns the tests vary and gives the same SIMEBI and YOSANWARN to each row. Other
// columns, such as SYOKIZAN and SYUSIHANDLE, keep the defaults of THimokuRow until a test sets
// them through row().
THimokuRow himoku(int code, int pos, const QString& name, int nodeType, int bunrui, int oya, bool visible = true)
{
    THimokuRow r;
    r.CODE = code;
    r.POS = pos;
    r.NAME = name;
    r.NODETYPE = nodeType;
    r.BUNRUI = bunrui;
    r.OYACODE = oya;
    r.SIMEBI = 31;
    r.VISIBLE = visible;
    r.YOSANWARN = true;
    return r;
}

// A few classifications with their system rows, two expense categories, an
// income category, cash, a bank account and a card.
THimokuBookRows smallBook()
{
    THimokuBookRows rows;
    rows.Bunrui = {
        {1, 1, 1, 1, 0, 1, false},   {2, 2, 2, 2, 0, 1, false},    {3, 3, 0, 0, 0, 1, false},
        {4, 0, 0, 0, 0, 1, false},   {51, 3, 3, 0, 0, 1, false},   {52, 3, 4, 0, 0, 1, false},
        {53, 3, 3, 3, 51, 3, false}, {55, 3, 3, 4, 51, 3, false},  {59, 3, 4, 6, 52, 3, false},
    };
    // The last number is the parent's code. Accounts 100 and 124 hang directly under 51, not under
    // their classifications 53 and 55, and siblings are ordered by the second argument. Many
    // expected lists below depend on both.
    rows.Himoku = {
        himoku(1, 1, "収入", 20, 1, 0),       himoku(2, 2, "支出", 20, 2, 0),
        himoku(3, 3, "口座", 20, 3, 0),       himoku(4, 4, "資産未使用", 0, 0, 3),
        himoku(51, 51, "資産", 30, 51, 3),    himoku(52, 52, "負債", 30, 52, 3),
        himoku(53, 53, "現金", 40, 53, 51),   himoku(55, 55, "銀行", 40, 55, 51),
        himoku(59, 59, "クレジット", 40, 59, 52), himoku(99, 99, "諸口", 0, 4, 0, false),
        himoku(100, 1, "現金", 60, 53, 51),   himoku(101, 1, "食費", 60, 2, 2),
        himoku(102, 2, "酒代", 60, 2, 2),     himoku(103, 3, "被服費", 60, 2, 2),
        himoku(118, 1, "賃金", 60, 1, 1),     himoku(124, 2, "普通預金", 60, 55, 51),
        himoku(126, 1, "カード", 60, 59, 52),
    };
    return rows;
}

// An unknown code throws, so a mistyped number fails the test instead of changing nothing. The
// result refers into rows.Himoku: use it at once, as a later push_back may move the rows.
THimokuRow& row(THimokuBookRows& rows, int code)
{
    for (THimokuRow& r : rows.Himoku)
        if (r.CODE == code) return r;
    throw std::out_of_range("no such row");
}

// The maker is gone when this returns. The tests read the result from the process-wide trees and
// dictionaries that the build filled.
void build(const THimokuBookRows& rows, const THimokuListOptions& options = {})
{
    THimokuListMaker maker;
    maker.HimokuListSet(rows, options);
}

QList<int> codesOf(const TPHimokuArray& list)
{
    QList<int> codes;
    for (const PHimokuData r : list) codes << r->Code;
    return codes;
}

// Direct children only, in tree order; deeper levels need a call of their own.
QList<int> childCodes(const TNode* node)
{
    QList<int> codes;
    for (const TNode* c : node->ChildList()) codes << HimokuOf(c)->Code;
    return codes;
}

// 0 means that the parent is the root record, -1 that the node is missing or has no parent.
int parentCode(const TNode* node) { return node && node->Parent() ? HimokuOf(node->Parent())->Code : -1; }

class HimokuModelTest : public ::testing::Test {
protected:
    // The model is process wide, so it is freed here to keep one test's book from reaching the
    // next.
    void TearDown() override { FreeHimokuModel(); }
};

}  // namespace

TEST_F(HimokuModelTest, UserGroupsHiddenEmptyAndReopened)
{
    THimokuBookRows rows = smallBook();
    rows.Himoku.push_back(himoku(140, 5, "生活費", 50, 2, 2));
    rows.Himoku.push_back(himoku(141, 6, "空の分類", 50, 2, 2));
    rows.Himoku.push_back(himoku(142, 7, "隠し分類", 50, 2, 2, false));
    // Group 140 gets two categories and the hidden group 142 one, while 141 stays empty.
    row(rows, 101).OYACODE = 140;
    row(rows, 102).OYACODE = 140;
    row(rows, 103).OYACODE = 142;
    build(rows);

    const TNode* deru = MainHimokuTree->DeruNode();
    // Category 103 does not move up to 2 when its group 142 is hidden. The empty group 141 still
    // has its node here although its record is marked invisible below.
    EXPECT_EQ(childCodes(deru), (QList<int>{140, 141}));
    // A hidden group goes with everything under it; an empty one is hidden.
    EXPECT_EQ(MainHimokuTree->GetNodeByCode(142), nullptr);
    EXPECT_EQ(MainHimokuTree->GetNodeByCode(103), nullptr);
    EXPECT_FALSE(AllHimokuDic.value(141)->Visible);
    EXPECT_TRUE(AllHimokuDic.value(140)->Visible);
    EXPECT_TRUE(UseHimokuGroup);

    // Groups start collapsed, and a collapsed node hides its subtree from
    // the open-node list.
    const TNode* group = MainHimokuTree->GetNodeByCode(140);
    EXPECT_FALSE(group->Expanded());
    const QStringList open = MainHimokuTree->GetOpenNodeCodeList().split(u',');
    EXPECT_TRUE(open.contains("2") && !open.contains("140") && !open.contains("101"));

    // Reopened from the stored text; items that are no code are skipped.
    int changes = 0;
    THimokuListOptions o;
    // Just 140 names a node of this book: "x" and the empty item are no numbers, and 999 is a
    // number without a record.
    o.OpenNodes = QStringLiteral("140,x,,999");
    o.ExpandChanged = [&] { ++changes; };
    build(rows, o);
    EXPECT_TRUE(MainHimokuTree->GetNodeByCode(140)->Expanded());
    // The stored text opens the same group in the simulation tree as well, not just in the tree it
    // is read from.
    EXPECT_TRUE(SimuHimokuTree->GetNodeByCode(140)->Expanded());
    EXPECT_GT(changes, 0);
    const QString text = MainHimokuTree->GetOpenNodeCodeList();
    // A category without children is listed too once the nodes above it are open, so 101 appears
    // together with its opened group.
    EXPECT_TRUE(text.split(u',').contains("101"));
    o.OpenNodes = text;
    build(rows, o);
    // Text that was read back in has to come out unchanged, otherwise the stored state would drift
    // with each reload.
    EXPECT_EQ(MainHimokuTree->GetOpenNodeCodeList(), text);

    // Collapsing the children of the top node hides everything below them. The top node itself is
    // not listed, so the text is empty.
    for (TNode* top : MainHimokuTree->TopNode()->ChildList()) top->SetExpanded(false);
    EXPECT_EQ(MainHimokuTree->GetOpenNodeCodeList(), QString());
}

TEST_F(HimokuModelTest, FixedTreeHangsAccountsUnderTheirClassWhateverGroupHoldsThem)
{
    THimokuBookRows rows = smallBook();
    // OYACODE and BUNRUI of account 124 now point to different parents, 143 and 55. The main tree
    // follows the first, the fixed tree the second.
    rows.Himoku.push_back(himoku(143, 9, "家族の口座", 50, 51, 51));
    row(rows, 124).OYACODE = 143;
    build(rows);

    EXPECT_EQ(parentCode(MainHimokuTree->GetNodeByCode(124)), 143);
    EXPECT_EQ(parentCode(MainHimokuTree->GetNodeByCode(143)), 51);
    EXPECT_EQ(parentCode(FixbHimokuTree->GetNodeByCode(124)), 55);
    // Here the classifications lie flat under the root, even 53, 55 and 59, whose rows name 51 or
    // 52 as parent.
    for (int code : {51, 52, 53, 55, 59}) EXPECT_EQ(parentCode(FixbHimokuTree->GetNodeByCode(code)), 0) << code;
    // In the main tree every class is empty and left out.
    EXPECT_EQ(MainHimokuTree->GetNodeByCode(55), nullptr);
    // Both trees share one record, which keeps a separate pointer to its node in each of them.
    const PHimokuData account = AllHimokuDic.value(124);
    EXPECT_EQ(account->FixbNode, FixbHimokuTree->GetNodeByCode(124));
    EXPECT_EQ(account->MainNode, MainHimokuTree->GetNodeByCode(124));

    // The fixed tree's asset tree follows the same rule.
    const TTree* sisan = FixbHimokuTree->GetBu1HimokuTree(bu1Sisan);
    EXPECT_EQ(parentCode(FindNodeByCode(sisan, 124)), 55);
    EXPECT_EQ(parentCode(FindNodeByCode(MainHimokuTree->GetBu1HimokuTree(bu1Sisan), 124)), 143);
}

TEST_F(HimokuModelTest, IncomeListsTakeOnlyAccountsHandledAsIncomeOrExpense)
{
    THimokuBookRows rows = smallBook();
    row(rows, 124).SYUSIHANDLE = true;
    build(rows);

    // 51 is in the list as the parent of 124. Account 100 lacks the flag and is left out, although
    // it hangs under the same 51.
    EXPECT_EQ(codesOf(MainHimokuTree->IriAllHimokuTreeList()), (QList<int>{1, 118, 51, 124}));
    const TTree* iri = MainHimokuTree->GetSyuSiIdoHimokuTree(ssIri);
    EXPECT_EQ(childCodes(iri->TopNode()), (QList<int>{1, 51}));
    EXPECT_EQ(childCodes(FindNodeByCode(iri, 51)), QList<int>{124});
    EXPECT_TRUE(codesOf(IriHimokuList).contains(124));
    EXPECT_FALSE(codesOf(IriHimokuList).contains(100));
    // The list starts with the record's own code, followed by the flagged account; 100 is missing
    // again.
    EXPECT_EQ(AllHimokuDic.value(51)->ChildHimokuList_SyusiHandle, (TCodeList{51, 124}));

    THimokuListOptions noAccounts;
    // The flag of 124 is still set, but with accounts switched off it no longer counts, and 51
    // goes as well.
    noAccounts.KouzaUse = false;
    build(rows, noAccounts);
    EXPECT_EQ(codesOf(MainHimokuTree->IriAllHimokuTreeList()), (QList<int>{1, 118}));
    EXPECT_EQ(codesOf(IriHimokuList), (QList<int>{1, 118}));
}

TEST_F(HimokuModelTest, FilteredCopyDropsUncheckedSimulationNodesWithTheirSubtree)
{
    THimokuBookRows rows = smallBook();
    rows.Himoku.push_back(himoku(140, 5, "生活費", 50, 2, 2));
    row(rows, 101).OYACODE = 140;
    row(rows, 102).OYACODE = 140;
    build(rows);
    SimuHimokuTree->GetNodeByCode(140)->SetChecked(false);

    // The check mark is set in the simulation tree, yet it filters a copy of the main tree when
    // the third argument is true. Without 140 and its categories 101 and 102, just 103 is left
    // under 2.
    const auto copy = MainHimokuTree->GetBu1SetHimokuTree(TBunrui1Set{bu1Deru}, true, true, false);
    ASSERT_EQ(childCodes(copy->TopNode()), QList<int>{2});
    EXPECT_EQ(childCodes(copy->TopNode()->GetChildren(0)), QList<int>{103});
    // The copy has nodes of its own but refers to the one shared root record, hence the comparison
    // of addresses.
    EXPECT_EQ(copy->TopNode()->Data(), &RootHimokuData);

    const auto all = MainHimokuTree->GetBu1SetHimokuTree(TBunrui1Set{bu1Deru}, true, false, false);
    // With the third argument false the mark is ignored. The list is in pre-order, and 103 with
    // position 3 comes before group 140 with position 5.
    EXPECT_EQ(GetNodeCodeList(all->TopNode()), (TCodeList{0, 2, 103, 140, 101, 102}));

    // Accounts: everything from the first asset or liability classification on.
    const auto accounts = MainHimokuTree->GetBu1SetHimokuTree(TBunrui1Set{bu1Sisan, bu1Fusai}, false, false, false);
    // Record 3, the parent of 51 and 52 in the book, is not carried into the copy; both hang
    // directly under its top node.
    EXPECT_EQ(childCodes(accounts->TopNode()), (QList<int>{51, 52}));
}

TEST_F(HimokuModelTest, SimulationTreeNumbersTheVisibleRecordsForChartColours)
{
    build(smallBook());
    QList<int> colours;
    // Headings use up a number like categories do, so the first expense category 101 gets 4 and
    // not 3.
    for (int code : {1, 118, 2, 101, 102, 103}) colours << AllHimokuDic.value(code)->ColorIndex;
    // Pre-order from the top: 資産未使用 is 0, then 収入 and its category, 支出 ...
    EXPECT_EQ(colours, (QList<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(HimokuModelTest, OpeningBalancesAreCountedOnceWhateverTheOrderOfTheRecords)
{
    // A sub-account visited before the account it belongs to.
    THimokuBookRows rows = smallBook();
    rows.Himoku.push_back(himoku(150, 1, "定期預金", 60, 55, 124));
    row(rows, 150).SYOKIZAN = zk::Currency::fromInt(100);
    row(rows, 124).SYOKIZAN = zk::Currency::fromInt(1000);
    row(rows, 126).SYOKIZAN = zk::Currency::fromInt(30);
    build(rows);

    const auto balance = [](int code) { return AllHimokuDic.value(code)->SyokiZan; };
    EXPECT_EQ(balance(150), zk::Currency::fromInt(100));
    // 1000 of its own plus 100 from sub-account 150. The 100 must reach 51 through 124 alone;
    // added once more directly, 51 would show 1200.
    EXPECT_EQ(balance(124), zk::Currency::fromInt(1100));
    EXPECT_EQ(balance(51), zk::Currency::fromInt(1100));
    // 55 has no children by OYACODE. Its sum comes from the accounts that carry it as their
    // classification.
    EXPECT_EQ(balance(55), zk::Currency::fromInt(1100));
    EXPECT_EQ(balance(52), zk::Currency::fromInt(30));
    // Liabilities are kept as positive amounts and subtracted one level up: 1100 - 30 = 1070.
    EXPECT_EQ(balance(3), zk::Currency::fromInt(1070));
}

TEST_F(HimokuModelTest, ABuildThatFailsHalfWayLeavesThePreviousModel)
{
    build(smallBook());
    const PHimokuData food = HimokuDic.value(101);
    TNode* node = MainHimokuTree->GetNodeByCode(101);
    const std::size_t records = HimokuRecords.size();

    THimokuBookRows broken = smallBook();
    // A record that the first book lacks, so that leftovers of the failed build can be found.
    broken.Himoku.push_back(himoku(160, 9, "新費目", 60, 2, 2));
    // Each of the two amounts is valid by itself. It is their sum for 51 that overflows, so the
    // failure comes while balances are added up and not while rows are read.
    row(broken, 100).SYOKIZAN = zk::Currency::max();
    row(broken, 124).SYOKIZAN = zk::Currency::max();  // 資産 overflows
    EXPECT_THROW(build(broken), zk::EMathError);

    EXPECT_EQ(HimokuRecords.size(), records);
    // Addresses are compared, not contents: a pointer taken before the failed build has to stay
    // usable, for records and nodes alike.
    EXPECT_EQ(HimokuDic.value(101), food);
    EXPECT_FALSE(AllHimokuDic.contains(160));
    EXPECT_EQ(MainHimokuTree->GetNodeByCode(101), node);
    EXPECT_EQ(HimokuOf(node), food);
    EXPECT_EQ(node->Parent(), MainHimokuTree->DeruNode());
    EXPECT_EQ(MainHimokuTree->TopNode()->Data(), &RootHimokuData);
    EXPECT_EQ(BunruiTable[55].Name, QStringLiteral("銀行"));

    THimokuListMaker maker;
    // Here the function that supplies the rows throws before there is anything to build. Its
    // exception has to reach the caller with the model unchanged.
    EXPECT_THROW(maker.HimokuListSet([]() -> THimokuBookRows { throw zk::Exception(QStringLiteral("読めません")); },
                                     THimokuListOptions{}),
                 zk::Exception);
    EXPECT_EQ(HimokuDic.value(101), food);
}
