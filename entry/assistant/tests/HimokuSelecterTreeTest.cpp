// The tree page: which categories it shows, the focus rules and the plain
// list it fills, on the book's category tree.
#include "AssistBookFixture.h"

#include "HimokuSelecterTree.h"
#include "HimokuTree.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace zk::assisttest;

namespace {

// A candidate list of these codes, in this order.
void fill(zk::ds::TClientDataSet& ds, const QList<int>& codes)
{
    // Closed and stripped of its fields first, because tests refill the same data set with other
    // codes and the columns are added anew each time.
    ds.Close();
    ds.ClearFields();
    ds.AddField(QStringLiteral("CODE"), zk::ds::TFieldType::ftInteger);
    ds.AddField(QStringLiteral("NAME"), zk::ds::TFieldType::ftString, 20);
    ds.CreateDataSet();
    for (int c : codes) {
        ds.Append();
        ds.FieldByName(QStringLiteral("CODE")).SetValue(c);
        // The made-up name differs from the one in the book on purpose of comparison: a text like
        // 費目142 must come from the row, 精肉 from the tree.
        ds.FieldByName(QStringLiteral("NAME")).SetValue(QStringLiteral("費目%1").arg(c));
        ds.Post();
    }
    // Appending leaves the cursor on the last row, and ItemsSet reads from the current row on, so
    // the list has to start at the front.
    ds.First();
}

// Tests the tree logic mostly without a widget: fill() makes the candidate list, TreeSet()
// combines it with the book's tree, and shownCodes() reads back what is visible. The list is a
// member so that it stays alive while the logic works with it.
class HimokuSelecterTree : public AssistBookFixture {
protected:
    QList<int> shownCodes() const
    {
        QList<int> out;
        // ShownNodes() holds positions in Nodes(), top to bottom as displayed, so comparing the
        // codes also checks the order.
        for (int i : logic.ShownNodes()) out << logic.Nodes()[size_t(i)].Data->Code;
        return out;
    }
    static int kouzaTop() { return 51; }  // the assets
    void TearDown() override
    {
        // One test hides the special accounts in CommonState(), which is shared beyond this
        // fixture; showing them is restored here even if that test fails.
        CommonState().SetTokubetuShow(true);
        AssistBookFixture::TearDown();
    }

    THimokuSelecterTreeLogic logic;
    zk::ds::TClientDataSet list;
};

TEST_F(HimokuSelecterTree, ShowsTheCandidatesWithTheirAncestorsOnly)
{
    fill(list, {kTea, kMeat});
    logic.TreeSet(MainHimokuTree.get(), {2}, &list);
    // The candidates were given as お茶, 精肉 and come out the other way round: the order is that of
    // the tree, with root 2 and the food group added as ancestors.
    EXPECT_EQ(shownCodes(), (QList<int>{2, kFoodGroup, kMeat, kTea}));
    // Only user items are enabled; groups stay silver.
    for (int i : logic.ShownNodes()) {
        const TSelTreeNode& n = logic.Nodes()[size_t(i)];
        EXPECT_EQ(n.Enabled, n.Data->NodeType == 60) << n.Data->Code;
        EXPECT_EQ(n.Expanded, !n.Children.empty());
    }
    // The category list of the expense page, from the book.
    sel->SetSyuSiIdo(ssDeru);
    QStringList sql;
    TSqlParams params;
    sel->MakeHimokuSQL(sql, params, 0, QString(), false, true);
    // The same check on real data: the query made for the expense page fills HimokuClt, which then
    // serves as the candidate list.
    sel->GridSelecterSet(siHimoku, 0, ssDeru, dsNormal, false, false, &sql, &params);
    logic.TreeSet(MainHimokuTree.get(), {2}, &sel->HimokuClt);
    const QList<int> shown = shownCodes();
    for (int code : {kMeat, kTea, kFoodGroup, 101, 134}) EXPECT_TRUE(shown.contains(code)) << code;
    EXPECT_FALSE(shown.contains(kHidden));
}

TEST_F(HimokuSelecterTree, HiddenAndSpecialCategoriesStayOutWithTheirSubtrees)
{
    // The last column counts for root 2 only. The rows for the assets leave it empty and are
    // judged by whether the bank and the special account are shown.
    struct Row {
        const char* name;
        int top;
        bool tokubetuShow;
        QList<int> candidates;
        QList<int> shown;
    };
    const int bank = zk::entrytest::kBank;
    const std::vector<Row> rows{
        {"a hidden category never shows", 2, true, {kHidden, kMeat}, {2, kFoodGroup, kMeat}},
        {"special accounts hidden", kouzaTop(), false, {kSpecial, bank}, {}},
        {"special accounts shown", kouzaTop(), true, {kSpecial, bank}, {}},
        {"no candidate list: nothing", 2, true, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CommonState().SetTokubetuShow(r.tokubetuShow);
        fill(list, r.candidates);
        // An empty candidate list is passed as a null pointer, and the tree must then show
        // nothing, not even the root.
        logic.TreeSet(MainHimokuTree.get(), {r.top}, r.candidates.isEmpty() ? nullptr : &list);
        const QList<int> shown = shownCodes();
        if (r.top == 2) EXPECT_EQ(shown, r.shown);
        else {
            EXPECT_TRUE(shown.contains(bank));
            EXPECT_EQ(shown.contains(kSpecial), r.tokubetuShow);
        }
        bool built = false;
        // Looks through Nodes(), not just the shown ones, since a node may be built and still be
        // hidden.
        for (const TSelTreeNode& n : logic.Nodes()) built = built || n.Data->Code == kHidden;
        EXPECT_FALSE(built) << "a hidden category is not even built";
    }
}

TEST_F(HimokuSelecterTree, OnlyUserItemsTakeTheFocusAndTheArrowsWrapOnce)
{
    fill(list, {kMeat, kTea});
    logic.TreeSet(MainHimokuTree.get(), {2}, &list);
    logic.SelectFirstHimoku();
    // Gives -1 when nothing has the focus, which also keeps a negative position from being used as
    // an index.
    const auto code = [&] { return logic.Focused() < 0 ? -1 : logic.Nodes()[size_t(logic.Focused())].Data->Code; };
    EXPECT_EQ(code(), kMeat);
    // With two items, one step reaches the end and the next one wraps: 精肉, お茶, 精肉, and one step
    // back from there is お茶 again.
    EXPECT_TRUE(logic.Step(true));
    EXPECT_EQ(code(), kTea);
    EXPECT_TRUE(logic.Step(true));
    EXPECT_EQ(code(), kMeat) << "from the last to the first";
    EXPECT_TRUE(logic.Step(false));
    EXPECT_EQ(code(), kTea) << "from the first to the last";
    logic.SelectedCode(kFoodGroup);
    EXPECT_EQ(code(), kTea) << "a group never takes the focus";
    logic.SelectedCode(kMeat);
    EXPECT_EQ(code(), kMeat);
    // Nothing to focus: one pass and back.
    fill(list, {kFoodGroup});
    logic.TreeSet(MainHimokuTree.get(), {2}, &list);
    // The only candidate is a group, which cannot take the focus. The search must stop after one
    // round and return false, or it would run forever.
    EXPECT_FALSE(logic.Step(true));
    EXPECT_FALSE(logic.Step(false));
    EXPECT_EQ(logic.Focused(), -1);
    logic.SelectFirstHimoku();
    EXPECT_EQ(logic.Focused(), -1);
    logic.Enter();
    // Selection and focus are separate: a group may be selected on entering although it is refused
    // the focus.
    EXPECT_EQ(logic.Selected(), logic.ShownNodes().front()) << "entering selects the top shown node";
}

TEST_F(HimokuSelecterTree, SelectFirstSkipsHiddenUserItems)
{
    fill(list, {kTea});  // 141 is built but hidden
    logic.TreeSet(MainHimokuTree.get(), {2}, &list);
    logic.SelectFirstHimoku();
    // Stops here on -1, which as a size_t would become a huge index on the next line.
    ASSERT_GE(logic.Focused(), 0);
    EXPECT_EQ(logic.Nodes()[size_t(logic.Focused())].Data->Code, kTea);
}

TEST_F(HimokuSelecterTree, ItemsKeepTheOrderOfTheRowsFromTheCurrentOne)
{
    fill(list, {zk::entrytest::kWages, kTea, 999, kMeat, 134});
    list.Next();  // from the second row on
    TStringListItems items;
    THimokuSelecterTreeLogic::ItemsSet(MainHimokuTree.get(), items, {2}, list);
    QList<int> got;
    for (const TStringListItem& i : items) got << *i.Code;
    // Of the five rows, the wages lie before the starting row and 999 is dropped, which leaves
    // 142, 141 and 134 in row order, not in tree order.
    EXPECT_EQ(got, (QList<int>{kTea, kMeat, 134}));
    EXPECT_EQ(items.first().Text, QStringLiteral("費目142"));
}

TEST_F(HimokuSelecterTree, TheTextsAndPictures)
{
    fill(list, {kMeat});
    logic.TreeSet(MainHimokuTree.get(), {2}, &list);
    // The shown nodes are root 2, the food group and 精肉, so the last one is the item itself.
    const THimokuData& meat = *logic.Nodes()[size_t(logic.ShownNodes().back())].Data;
    EXPECT_EQ(THimokuSelecterTreeLogic::NodeText(meat), QStringLiteral("精肉"));
    // The text depends on this shared switch at the time of the call, so the same node now reads
    // with its code in front and the tree need not be rebuilt.
    CommonState().SetCodeInput(true);
    EXPECT_EQ(THimokuSelecterTreeLogic::NodeText(meat), QStringLiteral("141:精肉"));
    struct Pic {
        int node;
        bool expanded;
        int picture;
    };
    // Expansion changes the picture of type 20 from 5 to 6 and of type 50 from 0 to 1; an expanded
    // 40 shares picture 6.
    for (const Pic& p : {Pic{20, false, 5}, Pic{20, true, 6}, Pic{40, true, 6}, Pic{50, false, 0}, Pic{50, true, 1},
                         Pic{60, false, 2}}) {
        THimokuData d;
        d.NodeType = THimokuNodeType(p.node);
        EXPECT_EQ(THimokuSelecterTreeLogic::StateImageIndex(d, p.expanded), p.picture) << p.node;
    }
}

TEST_F(HimokuSelecterTree, ThePageReportsClicksAndEnterAndSavesAPicture)
{
    fill(list, {kMeat, kTea, zk::entrytest::kBank, kSpecial});
    TFrameHimokuSelecterTree page;
    page.resize(260, 320);
    page.TreeSet(MainHimokuTree.get(), {2, kouzaTop()}, &list);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    std::vector<std::pair<int, int>> sent;  // code, key
    page.OnNodeSendData = [&](QObject*, int key, Qt::KeyboardModifiers, int, int, PHimokuData d) {
        sent.emplace_back(d->Code, key);
    };
    QTreeView* view = page.VSTree();
    // The group row (second shown row) is reported on a click.
    const QModelIndex top = view->model()->index(0, 0);
    // The first child of the first root is the food group. A group cannot take the focus, but a
    // click on it is still reported.
    const QModelIndex group = view->model()->index(0, 0, top);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(group).center());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, kFoodGroup);
    // Starts the focus on 精肉, so that one press of Down lands on お茶 before Return sends it.
    page.SelectFirstHimoku();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(sent.size(), 2u);
    // The key arrives as 13, the carriage return code, and not as the value of Qt::Key_Return.
    EXPECT_EQ(sent[1], std::make_pair(kTea, 13));
    // Saving a picture does not create missing folders, so the path is made first.
    QDir().mkpath(QStringLiteral(ZK_BUILD_DIR "/test-output"));
    EXPECT_TRUE(page.grab().save(QStringLiteral(ZK_BUILD_DIR "/test-output/assistant-tree.png")));
}

}  // namespace
