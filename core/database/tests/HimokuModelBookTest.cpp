// The category model built from a new book's initial data, read through the
// row loader.
#include "CreateDatMod.h"
#include "FbError.h"
#include "HimokuListMaker.h"
#include "HimokuRowsLoader.h"
#include "Query.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <chrono>

namespace zk {
// Amounts in failure messages as text.
[[maybe_unused]] static void PrintTo(const Currency& c, std::ostream* os) { *os << c.toString().toStdString(); }
}  // namespace zk

namespace {

// Runs the category model end to end on a real database: a test edits rows in its own copy of a
// new book, has the model built from them, then checks the resulting trees, lists and records.
// Edits go straight to the tables, so they reach the model at the next build and not before. The
// model itself lives in globals such as MainHimokuTree, HimokuDic and RootHimokuData, not in the
// fixture, and therefore has to be freed after every test. The helpers below the fixture read
// those globals, so they are meaningful after a build.
class HimokuModelBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString file = folder.file(QStringLiteral("家計簿.fdb"));
        ASSERT_TRUE(zk::test::CopyNewBook(file));
        zk::db::ConnectionParams p;
        p.database = file;
        book = std::make_unique<zk::db::Connection>(p);
        book->open();
    }
    void TearDown() override
    {
        // The model is global and would otherwise carry over into the next test, whose book is a
        // different file. googletest calls TearDown even when SetUp failed, so this also runs when
        // no model was built.
        FreeHimokuModel();
        book.reset();
    }

    // Map keys are the parameter names without the colon, so a key must match a :NAME in the
    // statement.
    void exec(const QString& sql, const QVariantMap& params = {})
    {
        zk::db::Query q(*book);
        q.setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
        q.execute();
    }
    void setOpeningBalance(int code, const char* amount)
    {
        exec(QStringLiteral("UPDATE HIMOKU SET SYOKIZAN = :GAKU WHERE CODE = :CODE"),
             {{"GAKU", QVariant::fromValue(zk::Currency::parse(QString::fromLatin1(amount)))}, {"CODE", code}});
    }
    // The closing day goes in raw, including 0 and days that the start month does not have. How
    // such values are read is left to the model build.
    void addClosingDay(int code, QDate start, int simebi, bool deleted = false)
    {
        exec(QStringLiteral("INSERT INTO SIMEBILIST (HIMOKUCODE, STARTDATE, SIMEBI, DELETED, UPDATEUSER, UPDATETIME) "
                            "VALUES (:CODE, :START, :SIMEBI, :DELETED, :USR, CURRENT_TIMESTAMP)"),
             {{"CODE", code}, {"START", start}, {"SIMEBI", simebi}, {"DELETED", deleted}, {"USR", "TEST"}});
    }
    void setParent(int code, int parent)
    {
        exec(QStringLiteral("UPDATE HIMOKU SET OYACODE = :OYA WHERE CODE = :CODE"), {{"OYA", parent}, {"CODE", code}});
    }
    // The loader is handed over as a callback, so the rows are read inside HimokuListSet and a
    // database error there comes out of build(). Calling it again in one test replaces the model,
    // so records and nodes are looked up afresh afterwards.
    void build(const THimokuListOptions& options = {})
    {
        THimokuListMaker maker;
        maker.HimokuListSet([&] { return LoadHimokuBookRows(*book); }, options);
    }

    // Declared before the connection so that it is destroyed after it: the book is closed before
    // its folder goes.
    zk::test::TempFolder folder;
    std::unique_ptr<zk::db::Connection> book;
};

// Direct children only, in tree order, so comparisons check the order as well as the membership.
// The node must not be null.
QList<int> childCodes(const TNode* node)
{
    QList<int> codes;
    for (const TNode* c : node->ChildList()) codes << HimokuOf(c)->Code;
    return codes;
}

// Looks in AllHimokuDic, which also holds records that HimokuDic leaves out, such as a hidden
// account. An unknown code gives null, and most callers dereference the result directly.
PHimokuData rec(int code) { return AllHimokuDic.value(code, nullptr); }

// Gives -1 for a null node or one without a parent, which keeps both apart from 0, the code found
// for a node directly under the top.
int parentCode(const TNode* node) { return node && node->Parent() ? HimokuOf(node->Parent())->Code : -1; }

}  // namespace

TEST_F(HimokuModelBookTest, TreesOfANewBook)
{
    build();
    // The checks below dereference the trees, so a missing one has to end the test here.
    ASSERT_TRUE(MainHimokuTree && SimuHimokuTree && FixbHimokuTree);

    // 口座, the row of code 4, 収入, 支出, 資産, 負債.
    for (const THimokuTree* t : {MainHimokuTree.get(), SimuHimokuTree.get()})
        EXPECT_EQ(childCodes(t->TopNode()), (QList<int>{3, 4, 1, 2, 51, 52})) << t->Name.toStdString();
    EXPECT_EQ(MainHimokuTree->TopNode()->Name, QStringLiteral("TopNode"));
    // The top node carries the global root record instead of one loaded from the book, and the
    // link is checked in both directions.
    EXPECT_EQ(MainHimokuTree->TopNode()->Data(), &RootHimokuData);
    EXPECT_EQ(RootHimokuData.MainNode, MainHimokuTree->TopNode());
    EXPECT_EQ(MainHimokuTree->GetNodeByCode(4)->Name, QStringLiteral("資産未使用"));
    EXPECT_EQ(MainHimokuTree->IriNode()->Name, QStringLiteral("収入"));
    EXPECT_EQ(MainHimokuTree->FusaiNode(), MainHimokuTree->GetNodeByCode(52));
    EXPECT_EQ(parentCode(MainHimokuTree->GetNodeByCode(101)), 2);
    EXPECT_EQ(parentCode(MainHimokuTree->GetNodeByCode(124)), 51);

    // 諸口 is a record but never a node.
    ASSERT_NE(rec(99), nullptr);
    // The sub-trees are searched too, since a record kept out of the full tree could still turn up
    // in one of them.
    for (const THimokuTree* t : {MainHimokuTree.get(), SimuHimokuTree.get(), FixbHimokuTree.get()}) {
        EXPECT_EQ(FindNodeByCode(t, 99), nullptr);
        for (TSyuSiIdo s : {ssIri, ssDeru, ssKouza}) EXPECT_EQ(FindNodeByCode(t->GetSyuSiIdoHimokuTree(s), 99), nullptr);
    }

    // The accounts of a new book sit under 資産 and 負債, so every account
    // class is empty in the main tree and left out. In the fixed tree each
    // account lies under its class; classes without accounts are left out.
    EXPECT_EQ(FindNodeByNodeType(MainHimokuTree.get(), {40}), nullptr);
    const TNode* bank = FixbHimokuTree->GetNodeByCode(55);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->Parent(), FixbHimokuTree->TopNode());
    EXPECT_EQ(childCodes(bank), QList<int>{124});
    EXPECT_EQ(parentCode(FixbHimokuTree->GetNodeByCode(126)), 59);
    EXPECT_EQ(FixbHimokuTree->GetNodeByCode(57), nullptr);  // 証券: no account
    EXPECT_EQ(parentCode(FixbHimokuTree->GetNodeByCode(51)), 0);
    EXPECT_EQ(rec(55)->FixbNode, bank);
    EXPECT_FALSE(rec(55)->Visible);  // account classes end hidden
    EXPECT_FALSE(rec(3)->Visible);   // 口座 holds no node in any tree

    // Code lists and ancestors.
    EXPECT_TRUE(rec(2)->IsChild(101));
    EXPECT_EQ(rec(2)->ChildHimokuList.front(), 2);
    // The list starts with the record's own code. Account 124 is under 51 in the main tree, so its
    // place here comes from the fixed tree.
    EXPECT_EQ(rec(55)->ChildHimokuListStr, QStringLiteral("55,124"));
    // Ancestors from both placements: 51 and the top's 0 from the main tree, then class 55 from
    // the fixed tree, whose top does not add a second 0.
    EXPECT_EQ(rec(124)->ParentHimokuList, (TCodeList{51, 0, 55}));

    // Sub-trees: the expense tree holds 支出 with its categories under it.
    const TTree* deru = MainHimokuTree->GetSyuSiIdoHimokuTree(ssDeru);
    ASSERT_NE(deru, nullptr);
    EXPECT_EQ(childCodes(deru->TopNode()), QList<int>{2});
    EXPECT_EQ(deru->TopNode()->GetChildren(0)->ChildCount(), 17);
}

TEST_F(HimokuModelBookTest, ListsWithAndWithoutAccounts)
{
    const auto has = [](const TPHimokuArray& list, int code) {
        return std::any_of(list.begin(), list.end(), [&](PHimokuData r) { return r->Code == code; });
    };
    THimokuListOptions o;
    o.KouzaUse = false;
    build(o);
    EXPECT_TRUE(has(IriHimokuList, 1) && has(IriHimokuList, 118));
    EXPECT_FALSE(has(IriHimokuList, 51) || has(IriHimokuList, 124) || has(IriHimokuList, 55));
    // With accounts off, the tree's income list and the income-only list have the same length.
    EXPECT_EQ(MainHimokuTree->IriAllHimokuTreeList().size(), IriOnlyHimokuList.size());

    o.KouzaUse = true;
    build(o);
    // 資産 and the account classes come along even though no account is
    // handled as income or expense; the accounts themselves do not.
    EXPECT_TRUE(has(IriHimokuList, 51) && has(IriHimokuList, 55) && has(DeruHimokuList, 52));
    EXPECT_FALSE(has(IriHimokuList, 124) || has(DeruHimokuList, 126));
    // The account list takes accounts but not the group above them, so 51 is out while 124 and 126
    // are in.
    EXPECT_FALSE(has(KouzaHimokuList, 51));
    EXPECT_TRUE(has(KouzaHimokuList, 124) && has(KouzaHimokuList, 126));
    // The income-only list stays free of account groups even with KouzaUse on, unlike
    // IriHimokuList above.
    EXPECT_FALSE(has(IriOnlyHimokuList, 51));
    EXPECT_TRUE(HimokuDic.contains(118) && !HimokuDic.contains(11));
}

// Balances are set on the accounts alone; the group totals come from the build. 51 gets 200 +
// 1000.25 = 1200.25, 52 gets 300 + 50 = 350, and 3 gets 1200.25 - 350 = 850.25. Had the hidden 999
// been counted, 51 would show 2199.25.
TEST_F(HimokuModelBookTest, OpeningBalancesRollUpWithTheSignOfEachSide)
{
    setOpeningBalance(100, "200");      // 現金
    setOpeningBalance(124, "1000.25");  // 普通預金
    setOpeningBalance(126, "300");      // ショッピングカード (a liability)
    setOpeningBalance(132, "50");       // 自動車ローン
    setOpeningBalance(125, "999");      // 郵便貯金, hidden below
    exec(QStringLiteral("UPDATE HIMOKU SET VISIBLE = :V WHERE CODE = :CODE"), {{"V", false}, {"CODE", 125}});
    build();

    const auto balance = [](int code) { return rec(code)->SyokiZan; };
    EXPECT_EQ(balance(124), zk::Currency::parse(u"1000.25"));
    EXPECT_EQ(balance(51), zk::Currency::parse(u"1200.25"));
    EXPECT_EQ(balance(52), zk::Currency::parse(u"350"));
    EXPECT_EQ(balance(3), zk::Currency::parse(u"850.25"));  // assets less liabilities
    EXPECT_EQ(balance(55), zk::Currency::parse(u"1000.25"));
    EXPECT_EQ(balance(59), zk::Currency::parse(u"300"));
    EXPECT_EQ(balance(56), zk::Currency());  // the hidden account adds nothing
    // Hiding an account removes it from HimokuDic and the main tree, but its record remains in
    // AllHimokuDic.
    ASSERT_NE(rec(125), nullptr);
    EXPECT_FALSE(HimokuDic.contains(125));
    EXPECT_EQ(MainHimokuTree->GetNodeByCode(125), nullptr);
}

TEST_F(HimokuModelBookTest, TaxRatesOfTheExpenseRootAndItsCategories)
{
    build();
    // Pairs the last day of one rate with the first day of the next, so a start date that is off
    // by one day, or treated as exclusive, shows up.
    const struct {
        QDate day;
        double rate;
    } cases[] = {
        {QDate(1998, 12, 31), 0}, {QDate(1999, 1, 1), 5},   {QDate(2014, 3, 31), 5},
        {QDate(2014, 4, 1), 8},   {QDate(2019, 9, 30), 8},  {QDate(2019, 10, 1), 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetZeirituByCode(2, c.day), c.rate) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(GetZeirituByCode(101, c.day), c.rate);  // no history of its own: the root's
    }
    // Before the first entry the lookup itself finds nothing, while GetZeirituByCode turns that
    // into 0.
    EXPECT_TRUE(FindZeiritu(HimokuDic.value(2), QDate(1998, 12, 31)).isNull());
    // Compares pointers: a category without its own history shares the root's list instead of
    // holding a copy.
    EXPECT_EQ(rec(101)->ZeiList, rec(2)->ZeiList);
    EXPECT_EQ(rec(118)->ZeiList, nullptr);  // income has none, and falls back to the root
    EXPECT_EQ(GetZeirituByCode(118, QDate(2020, 1, 1)), 10);
    // A code with no record at all also falls back to the root's rate.
    EXPECT_EQ(GetZeirituByCode(12345, QDate(2020, 1, 1)), 10);

    // A category's own rate without ZEILIST rows holds from 1900/1/1; once it
    // has ZEILIST rows, the HIMOKU value no longer counts.
    exec(QStringLiteral("UPDATE HIMOKU SET ZEIRITU = :R WHERE CODE IN (:A, :B)"), {{"R", 3.0}, {"A", 102}, {"B", 103}});
    // Both categories now have 3 in HIMOKU, but only 103 gets a history row, which separates the
    // two cases below.
    exec(QStringLiteral("INSERT INTO ZEILIST (HIMOKUCODE, STARTDATE, ZEIRITU, DELETED, UPDATEUSER, UPDATETIME) "
                        "VALUES (:CODE, :D, :R, :DELETED, :USR, CURRENT_TIMESTAMP)"),
         {{"CODE", 103}, {"D", QDate(2020, 1, 1)}, {"R", 12.0}, {"DELETED", false}, {"USR", "TEST"}});
    build();
    ASSERT_NE(rec(102)->ZeiList, nullptr);
    EXPECT_EQ(rec(102)->ZeiList->front().StartDate, QDate(1900, 1, 1));
    EXPECT_EQ(GetZeirituByCode(102, QDate(1950, 1, 1)), 3);
    // Neither 103's own list, starting in 2020, nor the root's, starting in 1999, covers 1950, so
    // the result is 0 and not the 3 from HIMOKU.
    EXPECT_EQ(GetZeirituByCode(103, QDate(1950, 1, 1)), 0);
    EXPECT_EQ(GetZeirituByCode(103, QDate(2019, 12, 31)), 10);  // before its own entry: the root's
    EXPECT_EQ(GetZeirituByCode(103, QDate(2020, 1, 1)), 12);
}

// Rows are inserted newest first, so the expected order depends on sorting by start date. The
// first closing date is cut to the month's length while the day itself is kept: 30 from February
// 2023 stays 30 but first falls on the 28th. A stored 0 reads as 31, giving 29 February 2024. The
// deleted June row leaves no entry.
TEST_F(HimokuModelBookTest, ClosingDayHistories)
{
    addClosingDay(126, QDate(2024, 2, 1), 0);
    addClosingDay(126, QDate(2023, 2, 1), 30);
    addClosingDay(126, QDate(2023, 6, 1), 15, /*deleted*/ true);
    addClosingDay(131, QDate(2024, 2, 1), 31);
    addClosingDay(131, QDate(2023, 4, 1), 15);
    build();

    const struct {
        int code;
        std::vector<TSimebiChangeData> expected;
    } cases[] = {
        {126, {{QDate(2023, 2, 1), 30, QDate(2023, 2, 28)}, {QDate(2024, 2, 1), 31, QDate(2024, 2, 29)}}},
        {131, {{QDate(2023, 4, 1), 15, QDate(2023, 4, 15)}, {QDate(2024, 2, 1), 31, QDate(2024, 2, 29)}}},
        {124, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const PHimokuData r = rec(c.code);
        EXPECT_EQ(r->SimeHistory, !c.expected.empty());
        EXPECT_EQ(r->SimebiCount, int(c.expected.size()));
        // Must stop the test on a mismatch, because the loop indexes both lists up to the expected
        // size.
        ASSERT_EQ(r->SimebiChangeList.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(r->SimebiChangeList[i].StartGetudo, c.expected[i].StartGetudo);
            EXPECT_EQ(r->SimebiChangeList[i].Simebi, c.expected[i].Simebi);
            EXPECT_EQ(r->SimebiChangeList[i].FirstSimeDate, c.expected[i].FirstSimeDate);
        }
    }
}

// Covers three kinds of bad parent: 101 and 102 naming each other, 103 naming itself, and 104
// naming a code that does not exist. The loop is broken at 102, which goes under the top with 101
// still below it; 103 and 104 go directly under the top.
TEST_F(HimokuModelBookTest, ParentCodesInALoopOrNamingNothingStillBuild)
{
    setParent(101, 102);
    setParent(102, 101);
    setParent(103, 103);
    setParent(104, 9999);
    setOpeningBalance(101, "10");
    setOpeningBalance(102, "20");

    const auto started = std::chrono::steady_clock::now();
    build();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    for (const THimokuTree* t : {MainHimokuTree.get(), SimuHimokuTree.get(), FixbHimokuTree.get()}) {
        // Every node is still reachable from the top, each exactly once.
        EXPECT_EQ(t->TopNode()->AllCount(), int(t->NodeList().size())) << t->Name.toStdString();
        const TNode* n101 = t->GetNodeByCode(101);
        const TNode* n102 = t->GetNodeByCode(102);
        EXPECT_EQ(n101->Parent(), n102);
        EXPECT_EQ(n102->Parent(), t->TopNode());
        EXPECT_EQ(t->GetNodeByCode(103)->Parent(), t->TopNode());
        EXPECT_EQ(t->GetNodeByCode(104)->Parent(), t->TopNode());
    }
    // The balances went once round the loop.
    EXPECT_EQ(rec(101)->SyokiZan, zk::Currency::parse(u"30"));
    EXPECT_EQ(rec(102)->SyokiZan, zk::Currency::parse(u"30"));
    EXPECT_EQ(rec(102)->ChildHimokuList, (TCodeList{102, 101}));
}

TEST_F(HimokuModelBookTest, AFailedRebuildKeepsThePreviousModel)
{
    build();
    // These are kept as raw pointers so the checks after the failure can tell that the same
    // objects are still in place, not equal ones built anew.
    const PHimokuData food = HimokuDic.value(101);
    TNode* foodNode = MainHimokuTree->GetNodeByCode(101);
    THimokuTree* tree = MainHimokuTree.get();
    const std::size_t records = HimokuRecords.size();
    const PZeiList rates = food->ZeiList;

    // The rename succeeds before the load is made to fail, so a model updated halfway would show
    // the new name.
    exec(QStringLiteral("UPDATE HIMOKU SET NAME = :N WHERE CODE = :CODE"), {{"N", QStringLiteral("食料品")}, {"CODE", 101}});
    {
        zk::db::Transaction t(*book);
        zk::db::TransactionGuard g(t);
        zk::db::Query q(*book, &t);
        q.setSql(QStringLiteral("DROP TABLE SIMEBILIST"));
        q.execute();
        // In Firebird a DROP TABLE takes effect at commit, so the rebuild below would still find
        // the table without this.
        g.commit();
    }
    EXPECT_THROW(build(), zk::db::DatabaseError);

    EXPECT_EQ(HimokuRecords.size(), records);
    EXPECT_EQ(HimokuDic.value(101), food);
    EXPECT_EQ(food->DataName, QStringLiteral("食費"));
    EXPECT_EQ(food->ZeiList, rates);
    EXPECT_EQ(GetZeirituByCode(101, QDate(2020, 1, 1)), 10);
    EXPECT_EQ(MainHimokuTree.get(), tree);
    EXPECT_EQ(MainHimokuTree->GetNodeByCode(101), foodNode);
    EXPECT_EQ(HimokuOf(foodNode), food);
    EXPECT_EQ(foodNode->Parent(), MainHimokuTree->DeruNode());
    // The root record is a global shared by successive builds, so a failed one could leave it tied
    // to a discarded tree.
    EXPECT_EQ(MainHimokuTree->TopNode()->Data(), &RootHimokuData);
}
