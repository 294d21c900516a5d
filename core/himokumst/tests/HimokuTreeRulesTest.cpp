// The category tree editor's rules on a new sample book: building a page's
// tree from the loaded rows, the moves and what each refuses, new and deleted
// rows, and the order, parents and visibility written back into the rows.
#include "HimokuTreeRules.h"

#include "FrameHimokuTree.h"
#include "HimokuDatMod.h"
#include "OpenBookFixture.h"

#include "TestSupport.h"

#include <QCoreApplication>

using namespace zk::ds;

namespace {

class NullSetteiWindow : public IHimokuSetteiWindow {
public:
    THimokuTreeRules* tree = nullptr;
    void SetHimokuList(THimokuSetteiList, THimokuListType, TSyuSiIdo) override {}
    void SetIniValue() override {}
    void SelectNode(int) override {}
    void SetZeiHistoryState(bool) override {}
    void SetAutoPayEnabled(bool) override {}
    void SetUseFurikomi(TBunrui2) override {}
    std::optional<int> SelectedAccountCode() const override { return std::nullopt; }
    int PaymentShiftIndex() const override { return -1; }
    void RevertNameEdit() override {}
    void SetVisibleChecked(bool) override {}
    void ShowFormZeiList(int, const QVariant&, const QVariant&) override {}
    void PostRemoveNode(int) override {}
    std::optional<THimokuNodeInfo> FocusedNode() const override { return std::nullopt; }
    void SetNodeCode(int i, int code) override { if (tree) tree->SetNodeCode(i, code); }
    void SaveTreeToDataSet() override { if (tree) tree->SaveTreeToDataSet(); }
    void SetBusy(bool) override {}
};

}  // namespace

class HimokuTreeBook : public OpenBookFixture {
public:
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        window.tree = &tree;
        mod = std::make_unique<THimokuDatMod>(dm, &window);
    }
    void TearDown() override
    {
        mod.reset();
        OpenBookFixture::TearDown();
    }
    void load(TSyuSiIdo kind, bool visibleOnly = false)
    {
        mod->SetSyuSiIdo(kind);
        mod->ViewDataSet();
        tree.TreeSetHimokuSettei(&mod->HimokuCltClone, kind, visibleOnly);
    }
    static QString dump(const THimokuTreeNode& n, int depth = 0)
    {
        QString s;
        for (const auto& c : n.Children) {
            s += QString(depth * 2, u' ') + QStringLiteral("%1 [%2] k%3 pos%4 oya%5 v%6 b%7%8\n")
                     .arg(c->Data.DataName).arg(c->Data.Code).arg(c->Data.NodeType).arg(c->Data.Pos)
                     .arg(c->Data.OyaCode).arg(c->Data.Visible).arg(c->Data.Bunrui).arg(c->Hidden ? " hidden" : "");
            s += dump(*c, depth + 1);
        }
        return s;
    }

    // The expense page made deeper (the sample book's is flat):
    // 支出 > 食費 (group) > 酒代 (group) > 被服費 (empty group), 教養、娯楽 (group) > 交際費, 交通費.
    void nestExpenses()
    {
        struct Row {
            int code, kind, oya, pos;
        };
        const Row rows[] = {{101, 50, 2, 1},   {102, 50, 101, 2}, {103, 50, 102, 3},
                            {104, 50, 102, 4}, {105, 60, 104, 5}, {106, 60, 102, 6}};
        for (const Row& r : rows)
            sql(QStringLiteral("UPDATE HIMOKU SET NODETYPE = :K, OYACODE = :O, POS = :P WHERE CODE = :C"),
                {{QStringLiteral("K"), r.kind}, {QStringLiteral("O"), r.oya}, {QStringLiteral("P"), r.pos},
                 {QStringLiteral("C"), r.code}});
    }
    THimokuTreeNode* node(int code)
    {
        for (THimokuTreeNode* n : rules->Nodes())
            if (n->Data.Code == code) return n;
        ADD_FAILURE() << "no node " << code;
        return nullptr;
    }
    // The codes of the node's children in order.
    QList<int> children(int code)
    {
        QList<int> out;
        for (const auto& c : node(code)->Children) out << c->Data.Code;
        return out;
    }
    bool focus(int code) { return tree.Focus(node(code)); }
    // The row's value in the tree cursor.
    QVariant row(int code, const char* field)
    {
        TClientDataSet& ds = mod->HimokuCommonClt;
        EXPECT_TRUE(ds.Locate(QStringLiteral("CODE"), code)) << code;
        return ds.FieldByName(QString::fromLatin1(field)).Value();
    }
    // POS of every movable row of the page in tree order, and OYACODE of each.
    void expectRowsFollowTree()
    {
        int expected = 0;
        for (THimokuTreeNode* n : rules->Nodes()) {
            const int kind = n->Data.NodeType;
            if (kind != 40 && kind != 50 && kind != 60) continue;
            SCOPED_TRACE(n->Data.DataName.toStdString());
            EXPECT_EQ(row(n->Data.Code, "POS").toInt(), ++expected);
            EXPECT_EQ(row(n->Data.Code, "OYACODE").toInt(), n->Parent->Data.Code);
        }
    }
    QString lastAsked() const { return prompt.asked.isEmpty() ? QString() : prompt.asked.last(); }

    NullSetteiWindow window;
    std::unique_ptr<THimokuDatMod> mod;
    THimokuTreeRules tree;
    THimokuTreeRules* rules = &tree;  // the tree the helpers look at
};


const QString kTooDeep = QStringLiteral("階層が深くなりすぎます。（最大4階層まで）");

TEST_F(HimokuTreeBook, PageTreeFollowsParentsAndPositions)
{
    nestExpenses();
    sql(QStringLiteral("UPDATE HIMOKU SET POS = 0 WHERE CODE = 117"));
    QList<const THimokuData*> focused;
    tree.OnFocusChanged = [&](const THimokuData* d) { focused << d; };
    load(ssDeru);
    ASSERT_EQ(tree.Root().Children.size(), 1u);
    EXPECT_EQ(tree.Root().Children[0]->Data.Code, 2);
    EXPECT_EQ(children(2).mid(0, 3), (QList<int>{117, 101, 107}));  // sorted by POS
    EXPECT_EQ(children(101), QList<int>{102});
    EXPECT_EQ(children(102), (QList<int>{103, 104, 106}));
    EXPECT_EQ(children(104), QList<int>{105});
    EXPECT_EQ(node(105)->Level(), 4);
    EXPECT_TRUE(node(104)->Expanded);
    EXPECT_FALSE(node(103)->Expanded);  // nothing to expand
    EXPECT_EQ(node(105)->Data.SyuSiIdo, ssDeru);
    EXPECT_EQ(node(105)->Data.Bunrui1, bu1Deru);
    // The first category in tree order gets the focus and is announced.
    EXPECT_EQ(tree.Focused(), node(117));
    ASSERT_EQ(focused.size(), 1);
    EXPECT_EQ(focused[0]->Code, 117);

    // Accounts hang under the asset and liability groups, also when their
    // parent is their class (which is not loaded).
    sql(QStringLiteral("UPDATE HIMOKU SET OYACODE = 53 WHERE CODE = 100"));
    load(ssKouza);
    EXPECT_TRUE(children(51).contains(100));
    EXPECT_TRUE(children(52).contains(126));
    EXPECT_EQ(node(100)->Level(), 2);
    EXPECT_EQ(tree.Focused(), node(100));
    EXPECT_EQ(tree.CheckHimokuExistName(QStringLiteral("現金")), true);
    EXPECT_EQ(tree.CheckHimokuExistName(QStringLiteral("食費")), false);
    // Building reads the rows and writes none.
    EXPECT_EQ(mod->HimokuCommonClt.ChangeCount(), 0);
}

TEST_F(HimokuTreeBook, ParentLoopInTheRowsStillBuildsEveryNode)
{
    sql(QStringLiteral("UPDATE HIMOKU SET NODETYPE = 50, OYACODE = 102 WHERE CODE = 101"));
    sql(QStringLiteral("UPDATE HIMOKU SET NODETYPE = 50, OYACODE = 101 WHERE CODE = 102"));
    load(ssDeru);
    EXPECT_EQ(tree.Nodes().size(), size_t(mod->HimokuCltClone.RecordCount()));
    // The loop is cut where it closes.
    EXPECT_EQ(node(101)->Parent, node(102));
    EXPECT_EQ(node(102)->Level(), 0);
}

TEST_F(HimokuTreeBook, DepthRuleKeepsCategoriesAtLevelFourAndEmptyGroupsAtThree)
{
    nestExpenses();
    load(ssDeru);
    struct Case {
        int moving, target;
        THimokuDropMode mode;
        bool allowed;
    };
    const Case cases[] = {
        {103, 102, THimokuDropMode::OnNode, true},    // empty group to level 3
        {103, 104, THimokuDropMode::OnNode, false},   // empty group to level 4
        {103, 105, THimokuDropMode::Above, false},    // beside a level-4 node
        {103, 106, THimokuDropMode::Below, true},     // beside a level-3 node
        {104, 103, THimokuDropMode::OnNode, false},   // its category would reach level 5
        {104, 101, THimokuDropMode::OnNode, true},
        {101, 2, THimokuDropMode::OnNode, true},      // three levels under level 0
        {101, 102, THimokuDropMode::Below, false},
        {106, 105, THimokuDropMode::OnNode, true},    // categories are never refused by depth
        {106, 105, THimokuDropMode::Nowhere, true},
        {103, 102, THimokuDropMode::Nowhere, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2 mode %3").arg(c.moving).arg(c.target).arg(int(c.mode)).toStdString());
        EXPECT_EQ(tree.CheckDepth(node(c.target), node(c.moving), c.mode, false), c.allowed);
    }
    EXPECT_FALSE(tree.CheckDepth(nullptr, node(103), THimokuDropMode::OnNode, false));
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(HimokuTreeBook, IndentAndOutdentFollowTheDepthRuleAndRenumber)
{
    nestExpenses();
    load(ssDeru);
    // A group at level 3 holding a category is not indented, with the message.
    ASSERT_TRUE(focus(104));
    EXPECT_FALSE(tree.NodeLevelUpDown(false));
    EXPECT_EQ(lastAsked(), kTooDeep);
    EXPECT_EQ(children(102), (QList<int>{103, 104, 106}));
    EXPECT_EQ(mod->HimokuCommonClt.ChangeCount(), 0);
    prompt.asked.clear();

    // A category from level 3 to 4, under its previous sibling, expanded.
    ASSERT_TRUE(focus(106));
    EXPECT_TRUE(tree.NodeLevelUpDown(false));
    EXPECT_EQ(children(104), (QList<int>{105, 106}));
    EXPECT_EQ(node(106)->Level(), 4);
    EXPECT_TRUE(node(104)->Expanded);
    EXPECT_EQ(row(106, "OYACODE").toInt(), 104);
    expectRowsFollowTree();
    // A node at level 4 is not indented; without a previous sibling neither.
    ASSERT_TRUE(focus(106));
    EXPECT_FALSE(tree.NodeLevelUpDown(false));
    ASSERT_TRUE(focus(103));
    EXPECT_FALSE(tree.NodeLevelUpDown(false));
    EXPECT_TRUE(prompt.asked.isEmpty());

    // Outdenting makes the node its parent's next sibling.
    ASSERT_TRUE(focus(106));
    EXPECT_TRUE(tree.NodeLevelUpDown(true));
    EXPECT_EQ(children(102), (QList<int>{103, 104, 106}));
    // A node at level 1 is not outdented.
    ASSERT_TRUE(focus(101));
    EXPECT_FALSE(tree.NodeLevelUpDown(true));
    EXPECT_EQ(children(2).first(), 101);
    expectRowsFollowTree();
    // The system rows keep their own positions.
    EXPECT_EQ(row(2, "POS").toInt(), 2);

    // The module saves what the tree wrote.
    ASSERT_TRUE(focus(105));
    EXPECT_TRUE(tree.NodeLevelUpDown(true));  // 105 beside 104 at level 3
    ASSERT_TRUE(mod->TryApplyUpdates()) << lastAsked().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT OYACODE FROM HIMOKU WHERE CODE = 105")).toInt(), 102);
    EXPECT_EQ(value(QStringLiteral("SELECT POS FROM HIMOKU WHERE CODE = 105")).toInt(),
              row(105, "POS").toInt());
}

TEST_F(HimokuTreeBook, UpAndDownStayAmongSiblings)
{
    nestExpenses();
    load(ssDeru);
    ASSERT_TRUE(focus(104));
    EXPECT_TRUE(tree.NodeUpDown(true));
    EXPECT_EQ(children(102), (QList<int>{104, 103, 106}));
    EXPECT_FALSE(tree.NodeUpDown(true));  // first among its siblings
    EXPECT_TRUE(tree.NodeUpDown(false));
    EXPECT_TRUE(tree.NodeUpDown(false));
    EXPECT_EQ(children(102), (QList<int>{103, 106, 104}));
    EXPECT_FALSE(tree.NodeUpDown(false));  // last
    expectRowsFollowTree();
    // The page's root never moves.
    ASSERT_TRUE(focus(2));
    EXPECT_FALSE(tree.NodeUpDown(true));
    EXPECT_FALSE(tree.NodeUpDown(false));
}

TEST_F(HimokuTreeBook, AccountsGoOnlyUnderAssetsOrLiabilities)
{
    load(ssKouza);
    struct Case {
        int moving, target;
        THimokuDropMode mode;
        bool allowed;
    };
    const Case cases[] = {
        {100, 124, THimokuDropMode::OnNode, false},  // onto another account
        {100, 3, THimokuDropMode::OnNode, false},    // onto "口座"
        {100, 52, THimokuDropMode::OnNode, true},    // onto "負債"
        {126, 51, THimokuDropMode::OnNode, true},    // onto "資産"
        {100, 126, THimokuDropMode::Above, true},    // beside an account under "負債"
        {100, 51, THimokuDropMode::Below, false},    // beside "資産": under "口座"
        {100, 100, THimokuDropMode::OnNode, false},  // onto itself
        {51, 52, THimokuDropMode::OnNode, false},    // a system row is not dragged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2 mode %3").arg(c.moving).arg(c.target).arg(int(c.mode)).toStdString());
        EXPECT_EQ(tree.CanDragOver(node(c.target), node(c.moving), c.mode), c.allowed);
    }
    // A refused drop moves nothing; an accepted one moves and writes the parent.
    int changes = 0;
    tree.OnTreeChanged = [&] { ++changes; };
    EXPECT_FALSE(tree.Drop(node(124), node(100), THimokuDropMode::OnNode));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(mod->HimokuCommonClt.ChangeCount(), 0);
    EXPECT_TRUE(tree.Drop(node(52), node(100), THimokuDropMode::OnNode));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(children(52).first(), 100);
    EXPECT_EQ(row(100, "OYACODE").toInt(), 52);
    EXPECT_TRUE(tree.Drop(node(126), node(124), THimokuDropMode::Below));
    EXPECT_EQ(children(52).mid(0, 3), (QList<int>{100, 126, 124}));
    expectRowsFollowTree();
}

TEST_F(HimokuTreeBook, CategoryDropsRefuseCategoriesAsParents)
{
    nestExpenses();
    load(ssDeru);
    EXPECT_FALSE(tree.CanDragOver(node(105), node(107), THimokuDropMode::OnNode));
    EXPECT_TRUE(tree.CanDragOver(node(105), node(107), THimokuDropMode::Below));
    EXPECT_TRUE(tree.CanDragOver(node(103), node(107), THimokuDropMode::OnNode));
    EXPECT_TRUE(tree.CanDragOver(node(2), node(107), THimokuDropMode::OnNode));
    // Not into its own subtree.
    EXPECT_FALSE(tree.CanDragOver(node(104), node(101), THimokuDropMode::OnNode));
    EXPECT_FALSE(tree.CanDragOver(node(105), node(101), THimokuDropMode::Below));
    // Not beside the page's root (the invisible root has no record).
    EXPECT_FALSE(tree.CanDragOver(node(2), node(107), THimokuDropMode::Above));
    EXPECT_TRUE(tree.Drop(node(103), node(107), THimokuDropMode::OnNode));
    EXPECT_TRUE(node(103)->Expanded);
    EXPECT_EQ(row(107, "OYACODE").toInt(), 103);
}

TEST_F(HimokuTreeBook, SimulationRuleKeepsIncomeExpenseAndBalanceApart)
{
    // Every page in one tree, as the simulation tree has them.
    mod->SetSyuSiIdo(ssDeru);
    mod->ViewDataSet();
    tree.TreeSetHimokuSettei(&mod->HimokuCommonClt, ssNon, false);
    // In the chart trees the asset and liability groups are top classifications.
    node(51)->Data.NodeType = 20;
    node(52)->Data.NodeType = 20;
    struct Case {
        int moving, target;
        bool allowed;
    };
    const Case cases[] = {
        {118, 2, false},  // income into expenses
        {118, 1, true},
        {101, 1, false},  // expense into income
        {101, 115, true},  // the chart rule looks at the classifications only
        {100, 52, true},  // an asset into the liabilities
        {126, 51, true},
        {100, 2, false},  // an asset into expenses
        {100, 1, false},  // an asset into income
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.moving).arg(c.target).toStdString());
        EXPECT_EQ(tree.CanDrop(node(c.target), node(c.moving), THimokuDropMode::OnNode, true), c.allowed);
    }
}

TEST_F(HimokuTreeBook, HiddenRowsStayNumberedAndKeepTheirParents)
{
    nestExpenses();
    sql(QStringLiteral("UPDATE HIMOKU SET VISIBLE = FALSE WHERE CODE IN (2, 104, 108)"));
    load(ssDeru, true);
    EXPECT_FALSE(node(2)->Hidden);  // the page's root stays
    EXPECT_TRUE(node(104)->Hidden);
    EXPECT_FALSE(node(105)->Shown());
    EXPECT_TRUE(node(108)->Hidden);
    EXPECT_EQ(THimokuTreeRules::StateImageIndex(node(104)), 8);  // hidden, expanded group
    EXPECT_EQ(THimokuTreeRules::StateImageIndex(node(105)), 4);  // category under a hidden group
    EXPECT_EQ(THimokuTreeRules::StateImageIndex(node(106)), 4);  // under the hidden root row
    // The first category shown gets the focus.
    EXPECT_EQ(tree.Focused(), node(106));
    // Nothing is indented under a hidden sibling.
    EXPECT_FALSE(tree.NodeLevelUpDown(false));
    ASSERT_TRUE(focus(107));
    EXPECT_TRUE(tree.NodeUpDown(false));  // past the hidden 108
    EXPECT_EQ(children(2).mid(1, 3), (QList<int>{108, 107, 109}));
    expectRowsFollowTree();
    EXPECT_FALSE(row(104, "VISIBLE").toBool());
    EXPECT_FALSE(row(108, "VISIBLE").toBool());
    EXPECT_EQ(row(105, "OYACODE").toInt(), 104);

    // A row hidden in the window after the build stays hidden through a move.
    ASSERT_TRUE(mod->HimokuCommonClt.Locate(QStringLiteral("CODE"), 109));
    mod->HimokuCommonClt.Edit();
    mod->HimokuCommonClt.FieldByName(QStringLiteral("VISIBLE")).SetAsBoolean(false);
    mod->HimokuCommonClt.Post();
    ASSERT_TRUE(focus(107));
    EXPECT_TRUE(tree.NodeUpDown(true));
    EXPECT_FALSE(row(109, "VISIBLE").toBool());
    EXPECT_FALSE(node(109)->Data.Visible);
}

TEST_F(HimokuTreeBook, NewAndDeletedRowsKeepTheTreeAndRowsTogether)
{
    nestExpenses();
    load(ssDeru);
    auto append = [&](const QString& name, int kind) {
        mod->HimokuCommonClt.Append();
        mod->HimokuCommonClt.FieldByName(QStringLiteral("NAME")).SetAsString(name);
        mod->HimokuCommonClt.FieldByName(QStringLiteral("NODETYPE")).SetAsInteger(kind);
        mod->HimokuCommonClt.Post();
        return mod->HimokuCommonClt.FieldByName(QStringLiteral("HimokuIndex")).AsInteger();
    };
    // A group under the focused group, a category before the focused category.
    ASSERT_TRUE(focus(103));
    EXPECT_TRUE(tree.CanAddBunrui() == false);  // level 3
    ASSERT_TRUE(focus(101));
    EXPECT_TRUE(tree.CanAddBunrui());
    EXPECT_EQ(tree.SelectedNodeType(), 50);
    const int group = append(QStringLiteral("趣味"), 50);
    const THimokuData* g = tree.AddHimoku(group, QStringLiteral("趣味"), 50);
    ASSERT_TRUE(g);
    EXPECT_EQ(tree.Focused()->Data.Index, group);
    EXPECT_EQ(tree.Focused()->Parent, node(101));
    EXPECT_EQ(g->NodeType, 50);
    EXPECT_TRUE(g->Visible);
    EXPECT_LT(g->Code, 0);  // its own temporary code
    const int groupCode = g->Code;
    const int cat = append(QStringLiteral("釣り"), 60);
    ASSERT_TRUE(tree.AddHimoku(cat, QStringLiteral("釣り"), 60));
    EXPECT_EQ(tree.Focused()->Parent->Data.Code, groupCode);
    const int cat2 = append(QStringLiteral("登山"), 60);
    ASSERT_TRUE(tree.AddHimoku(cat2, QStringLiteral("登山"), 60));  // before 釣り
    EXPECT_EQ(children(groupCode).size(), 2);
    EXPECT_EQ(tree.Focused(), node(groupCode)->Children[0].get());
    tree.HimokuNameChange(cat2, QStringLiteral("山歩き"));
    EXPECT_TRUE(tree.CheckHimokuExistName(QStringLiteral("山歩き")));
    tree.SaveTreeToDataSet();
    expectRowsFollowTree();

    // Saved through the module: the children name their parent's real code.
    ASSERT_TRUE(mod->TryApplyUpdates()) << lastAsked().toStdString();
    const int real = value(QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = '趣味'")).toInt();
    EXPECT_GE(real, 100);
    EXPECT_EQ(value(QStringLiteral("SELECT OYACODE FROM HIMOKU WHERE NAME = '釣り'")).toInt(), real);
    EXPECT_EQ(value(QStringLiteral("SELECT OYACODE FROM HIMOKU WHERE NAME = '趣味'")).toInt(), 101);
    EXPECT_EQ(tree.GetNodeDataByIndex(group)->Code, real);

    // Deleting a node focuses the node after it; nothing focused: nothing added.
    tree.DeleteHimoku(cat2);
    EXPECT_EQ(tree.GetNodeDataByIndex(cat2), nullptr);
    EXPECT_EQ(tree.Focused()->Data.Index, cat);
    tree.DeleteHimoku(node(117)->Data.Index);
    EXPECT_EQ(tree.Focused()->Data.Index, cat);  // the focus stays where it was
    tree.TreeSetHimokuSettei(nullptr, ssDeru, false);
    EXPECT_EQ(tree.AddHimoku(999, QStringLiteral("x"), 60), nullptr);
}

// ------------------------------------------------------------------ the frame

TEST_F(HimokuTreeBook, FrameShowsThePageAndForwardsFocusAndMoves)
{
    nestExpenses();
    sql(QStringLiteral("UPDATE HIMOKU SET VISIBLE = FALSE WHERE CODE IN (110, 103)"));
    TFrameHimokuTree frame;
    rules = &frame.Rules();
    QList<int> focused;
    frame.OnFocusChanged = [&](const THimokuData* d) { focused << (d ? d->Code : 0); };
    bool allow = true;
    frame.OnFocusChanging = [&](const THimokuData*, const THimokuData*) { return allow; };
    mod->SetSyuSiIdo(ssDeru);
    mod->ViewDataSet();
    frame.TreeSetHimokuSettei(&mod->HimokuCltClone, ssDeru, true);
    QTreeWidget& view = *frame.VSTree();
    ASSERT_EQ(view.topLevelItemCount(), 1);
    QTreeWidgetItem* top = view.topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("支出"));
    EXPECT_TRUE(top->isExpanded());
    auto item = [&](int code) { return frame.ItemOf(node(code)->Data.Index); };
    EXPECT_EQ(item(105)->parent(), item(104));
    EXPECT_TRUE(item(110)->isHidden());
    EXPECT_TRUE(item(103)->isHidden());
    EXPECT_EQ(view.currentItem(), item(105));
    EXPECT_EQ(focused, QList<int>{105});

    // A click moves the focus; a refused one puts the highlight back.
    view.setCurrentItem(item(107));
    EXPECT_EQ(frame.Rules().Focused()->Data.Code, 107);
    EXPECT_EQ(focused.last(), 107);
    allow = false;
    view.setCurrentItem(item(108));
    EXPECT_EQ(frame.Rules().Focused()->Data.Code, 107);
    EXPECT_EQ(view.currentItem(), item(107));
    allow = true;

    // The window's buttons go through the rules and the items follow.
    frame.SelectNode(node(106)->Data.Index);
    EXPECT_EQ(view.currentItem(), item(106));
    EXPECT_TRUE(frame.NodeLevelUpDown(false));
    EXPECT_EQ(item(106)->parent(), item(104));
    EXPECT_EQ(view.currentItem(), item(106));
    EXPECT_EQ(row(106, "OYACODE").toInt(), 104);
    EXPECT_FALSE(frame.NodeLevelUpDown(false));
    frame.HimokuNameChange(node(106)->Data.Index, QStringLiteral("交通・移動"));
    EXPECT_EQ(item(106)->text(0), QStringLiteral("交通・移動"));

    frame.resize(260, 420);
    frame.show();
    QCoreApplication::processEvents();
    const QString file = zk::test::outputFolder() + QStringLiteral("/HimokuTreeFrame.png");
    ASSERT_TRUE(frame.grab().save(file));

    // Collapsing reaches the rules and changes the picture.
    const QIcon open = item(104)->icon(0);
    item(104)->setExpanded(false);
    EXPECT_FALSE(node(104)->Expanded);
    EXPECT_NE(item(104)->icon(0).cacheKey(), open.cacheKey());
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(HimokuTreeBook, FrameDropsWhereTheMouseIsAndTakesTallFonts)
{
    nestExpenses();
    TFrameHimokuTree frame;
    rules = &frame.Rules();
    int changes = 0;
    frame.OnTreeChanged = [&] { ++changes; };
    mod->SetSyuSiIdo(ssDeru);
    mod->ViewDataSet();
    frame.TreeSetHimokuSettei(&mod->HimokuCltClone, ssDeru, false);
    frame.resize(260, 600);
    frame.show();
    QCoreApplication::processEvents();
    THimokuTreeView& view = *frame.VSTree();
    auto item = [&](int code) { return frame.ItemOf(node(code)->Data.Index); };
    auto rect = [&](int code) { return view.visualItemRect(item(code)); };
    EXPECT_EQ(view.DropModeAt(rect(103).center()), THimokuDropMode::OnNode);
    EXPECT_EQ(view.DropModeAt(rect(103).topLeft() + QPoint(20, 1)), THimokuDropMode::Above);
    EXPECT_EQ(view.DropModeAt(rect(103).bottomLeft() + QPoint(20, 0)), THimokuDropMode::Below);
    EXPECT_EQ(view.DropModeAt(QPoint(20, view.viewport()->height() - 2)), THimokuDropMode::Nowhere);

    // Onto a category: refused, nothing moves; onto the empty group: moved.
    EXPECT_FALSE(view.DropNodeAt(node(107), rect(105).center()));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(view.DropNodeAt(node(107), rect(103).center()));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(item(107)->parent(), item(103));
    EXPECT_TRUE(item(103)->isExpanded());
    EXPECT_EQ(row(107, "OYACODE").toInt(), 103);
    frame.SelectNode(node(103)->Data.Index);
    ASSERT_TRUE(frame.FocusedNode());
    EXPECT_EQ(frame.FocusedNode()->HimokuIndex, node(103)->Data.Index);
    EXPECT_TRUE(frame.FocusedNode()->HasChildren);

    QFont big = frame.font();
    big.setPixelSize(28);
    frame.setFont(big);
    frame.DoSetFont();
    EXPECT_GT(view.visualItemRect(item(107)).height(), 18);
}
