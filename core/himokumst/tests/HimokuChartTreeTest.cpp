// The category tree's chart modes over the category model of a new sample
// book: building from the main and the simulation tree, check boxes and the
// enabled state of descendants, simulation drags, the grey look, and
// emptying every tree before the model is rebuilt.
#include "FrameHimokuTree.h"
#include "HimokuSetteiServices.h"
#include "HimokuTree.h"
#include "HimokuTreeRules.h"
#include "OpenBookFixture.h"

#include <QCoreApplication>

#include <set>

namespace {

class ChartTreeBook : public OpenBookFixture {
protected:
    THimokuTreeNode* node(int code) const
    {
        for (THimokuTreeNode* n : rules->Nodes())
            if (n->Data.Code == code) return n;
        ADD_FAILURE() << "no node " << code;
        return nullptr;
    }
    std::vector<int> topCodes() const
    {
        std::vector<int> codes;
        for (const auto& c : rules->Root().Children) codes.push_back(c->Data.Code);
        return codes;
    }
    // 支出 > まとめ (group) > 食費, 酒代 in the book and the rebuilt model.
    void addGroup()
    {
        sql(QStringLiteral("INSERT INTO HIMOKU (CODE, POS, NAME, NODETYPE, BUNRUI, OYACODE, VISIBLE, SYSTEM, "
                           "DELETED, TOKUBETU, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (300, 1, 'まとめ', 50, 2, 2, "
                           "TRUE, FALSE, FALSE, FALSE, 0, 'T', CURRENT_TIMESTAMP)"));
        sql(QStringLiteral("UPDATE HIMOKU SET OYACODE = 300 WHERE CODE IN (101, 102)"));
        dm.LoadSetting(false);
    }

    THimokuTreeRules own;
    THimokuTreeRules* rules = &own;
};

TEST_F(ChartTreeBook, TopCodesChooseTheTopLevel)
{
    struct Case {
        const char* name;
        std::vector<int> topCodes;
        std::set<int> top;
    };
    const Case cases[] = {
        {"none", {}, {1, 2, 3, 4, 51, 52}},
        {"two", {1, 52}, {118, 119, 120, 121, 133, 126, 131, 132}},
        {"an unknown one", {9999, 52}, {126, 131, 132}},
    };
    for (const Case& c : cases) {
        rules->TreeSetSim(SimuHimokuTree.get(), c.topCodes, true);
        const std::vector<int> codes = topCodes();
        EXPECT_EQ(std::set<int>(codes.begin(), codes.end()), c.top) << c.name;
        EXPECT_EQ(codes.size(), c.top.size()) << c.name;
        EXPECT_EQ(rules->TreeMode(), tmSimilation);
    }
    // Each node refers to the model's record and node, and takes its state.
    rules->TreeSetSim(MainHimokuTree.get(), {}, false);
    EXPECT_EQ(rules->TreeMode(), tmFixSimulation);
    THimokuTreeNode* food = node(101);
    ASSERT_NE(food->Record, nullptr);
    EXPECT_EQ(THimokuTreeRules::GetNodeHimokuData(food), food->Record);
    EXPECT_EQ(food->Record->MainNode, food->ModelNode);
    EXPECT_EQ(food->Parent, node(2));
    EXPECT_TRUE(node(2)->Expanded);
    EXPECT_TRUE(food->Checked);
}

TEST_F(ChartTreeBook, ACheckDisablesAndReenablesTheDescendants)
{
    addGroup();
    TFrameHimokuTree frame;
    rules = &frame.Rules();
    int changes = 0;
    frame.OnTreeChanged = [&] { ++changes; };
    frame.TreeSetSim(SimuHimokuTree.get(), {}, true);
    auto item = [&](int code) {
        for (const auto& c : frame.VSTree()->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
            if (frame.GetNodeHimokuData(c) && frame.GetNodeHimokuData(c)->Code == code) return c;
        ADD_FAILURE() << "no item " << code;
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    auto model = [&](int code) { return node(code)->ModelNode; };
    ASSERT_EQ(node(101)->Parent, node(300));
    EXPECT_EQ(item(2)->checkState(0), Qt::Checked);

    item(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(model(2)->Checked());
    for (int code : {300, 101, 102, 103}) {
        EXPECT_FALSE(node(code)->Enabled) << code;
        EXPECT_FALSE(model(code)->Enabled()) << code;
        EXPECT_FALSE(item(code)->flags() & Qt::ItemIsEnabled) << code;
    }
    EXPECT_TRUE(model(1)->Enabled());

    // The group's own check keeps what is below it off when the top comes back.
    item(300)->setCheckState(0, Qt::Unchecked);
    item(2)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(model(2)->Checked());
    EXPECT_TRUE(model(300)->Enabled());
    EXPECT_TRUE(model(103)->Enabled());
    EXPECT_FALSE(model(300)->Checked());
    EXPECT_FALSE(model(101)->Enabled());
    item(300)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(model(101)->Enabled());
    EXPECT_TRUE(item(101)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(changes, 4);

    // Open groups are no series of their own: grey and italic.
    item(300)->setExpanded(true);
    EXPECT_TRUE(model(300)->Expanded());
    EXPECT_TRUE(rules->IsGreyed(node(300)));
    EXPECT_TRUE(item(300)->font(0).italic());
    EXPECT_FALSE(rules->IsGreyed(node(101)));
    item(300)->setExpanded(false);
    EXPECT_FALSE(model(300)->Expanded());
    EXPECT_FALSE(rules->IsGreyed(node(300)));
    EXPECT_FALSE(item(300)->font(0).italic());
    item(300)->setExpanded(true);
    item(52)->setCheckState(0, Qt::Unchecked);

    frame.resize(280, 700);
    frame.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame.grab().save(zk::test::outputFolder() + QStringLiteral("/HimokuTreeSimulation.png")));
}

TEST_F(ChartTreeBook, SimulationDragsRegroupTheModelAndTheFixedTreeDragsNothing)
{
    rules->TreeSetSim(SimuHimokuTree.get(), {}, true);
    int changes = 0;
    rules->OnTreeChanged = [&] { ++changes; };
    // An income category into the expenses: refused, nothing moves.
    EXPECT_FALSE(rules->Drop(node(2), node(118), THimokuDropMode::OnNode));
    EXPECT_EQ(node(118)->Parent, node(1));
    EXPECT_EQ(changes, 0);

    // An asset under the liabilities: moved, the simulation's node too.
    rules->SetChecked(node(52), false);
    THimokuTreeNode* cash = node(100);
    ASSERT_EQ(cash->Record->SimuNode, cash->ModelNode);
    EXPECT_TRUE(rules->Drop(node(126), cash, THimokuDropMode::Above));
    EXPECT_EQ(cash->Parent, node(52));
    EXPECT_EQ(cash->ChildIndex(), node(126)->ChildIndex() - 1);
    EXPECT_EQ(cash->Record->SimuNode->Parent(), node(52)->Record->SimuNode);
    EXPECT_EQ(cash->Record->SimuNode->GetIndex(), node(126)->Record->SimuNode->GetIndex() - 1);
    // Its new siblings are series only while the liabilities are checked.
    EXPECT_FALSE(cash->Enabled);
    EXPECT_FALSE(cash->Record->SimuNode->Enabled());
    EXPECT_EQ(changes, 2);
    // The main tree keeps the account where it was.
    EXPECT_EQ(HimokuOf(cash->Record->MainNode->Parent())->Code, 51);

    rules->TreeSetSim(MainHimokuTree.get(), {}, false);
    EXPECT_FALSE(rules->CanDragOver(node(52), node(100), THimokuDropMode::OnNode));
    EXPECT_FALSE(rules->Drop(node(52), node(100), THimokuDropMode::OnNode));
    EXPECT_EQ(node(100)->Parent, node(51));
    EXPECT_FALSE(rules->IsGreyed(node(100)));
}

TEST_F(ChartTreeBook, SettingsReloadAndLogoutEmptyEveryTree)
{
    InstallHimokuSetteiServices(dm, nullptr);
    TFrameHimokuTree alone;
    QWidget window;
    auto* inside = new TFrameHimokuTree(&window);
    auto fill = [&] {
        alone.TreeSetSim(SimuHimokuTree.get(), {}, true);
        inside->TreeSetSim(MainHimokuTree.get(), {}, false);
        ASSERT_FALSE(alone.Rules().Nodes().empty());
        ASSERT_FALSE(inside->Rules().Nodes().empty());
    };
    fill();
    dm.LoadSetting(false);
    EXPECT_TRUE(alone.Rules().Nodes().empty());
    EXPECT_TRUE(inside->Rules().Nodes().empty());
    EXPECT_EQ(inside->VSTree()->topLevelItemCount(), 0);
    fill();
    dm.LogOut(false, false);
    EXPECT_TRUE(alone.Rules().Nodes().empty());
    EXPECT_TRUE(inside->Rules().Nodes().empty());
}

}  // namespace
