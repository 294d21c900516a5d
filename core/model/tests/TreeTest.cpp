/*
 * Checks that a tree of nodes keeps child order, levels and parent links right while nodes are
 * added, moved, copied, sorted and removed. Most tests start from a fixture that builds five named
 * nodes under the top node, change them through the tree or a node, and read back names, levels
 * and counts. The fixture's raw pointers are borrowed: the nodes belong to the tree. Sorting uses
 * a tree of its own, with a callback that orders by name length.
 */
#include "Tree.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The names of a node's children, in order.
QStringList childNames(const TNode* n)
{
    QStringList names;
    for (const TNode* c : n->ChildList()) names << c->Name;
    return names;
}

TNode* named(TTree& t, TNode* parent, const char* name)
{
    TNode* n = t.AddChild(parent);
    n->Name = QString::fromLatin1(name);
    return n;
}

// Top with children a, b, c; a has a1, and a1 has a11.
struct OrderedTreeTest : ::testing::Test {
    // Declared first because members are initialised in order and the pointers below add to this
    // tree; a1 likewise needs a, and a11 needs a1.
    TTree tree;
    TNode* a = named(tree, tree.TopNode(), "a");
    TNode* b = named(tree, tree.TopNode(), "b");
    TNode* c = named(tree, tree.TopNode(), "c");
    TNode* a1 = named(tree, a, "a1");
    TNode* a11 = named(tree, a1, "a11");
};

}  // namespace

TEST_F(OrderedTreeTest, AddChildInsertsAtAPositionAndAppendsAtOrBeyondTheEnd)
{
    TNode* top = tree.TopNode();
    TNode* x = tree.AddNode(nullptr, nullptr, naAdd, nullptr);
    x->Name = "x";
    // Positions count from zero, so 1 lands between a and b.
    top->AddChild(x, taInsert, 1);
    EXPECT_EQ(childNames(top), (QStringList{"a", "x", "b", "c"}));
    top->AddChild(x, taInsert, 3);  // the position counts without x: the end
    EXPECT_EQ(childNames(top), (QStringList{"a", "b", "c", "x"}));
    top->AddChild(x, taInsert, 99);
    EXPECT_EQ(childNames(top), (QStringList{"a", "b", "c", "x"}));
    top->AddChild(x, taAddFirst);
    EXPECT_EQ(childNames(top), (QStringList{"x", "a", "b", "c"}));
    EXPECT_EQ(x->Level(), 1);
}

TEST_F(OrderedTreeTest, AddChildOfANodeWithAParentTakesItOutOfTheOldList)
{
    b->AddChild(a1);
    EXPECT_TRUE(a->ChildList().empty());
    EXPECT_FALSE(a->HasChildren());
    EXPECT_EQ(a1->Parent(), b);
    EXPECT_EQ(a1->Level(), 2);
    EXPECT_EQ(a11->Level(), 3);
    // The count covers all descendants but not the top node itself: a, b, c, a1 and a11. A move
    // must neither lose nor double one.
    EXPECT_EQ(tree.TopNode()->AllCount(), 5);
}

TEST_F(OrderedTreeTest, AttachingANodeBelowItselfIsRefused)
{
    a11->AddChild(a);   // an ancestor as a child
    a->MoveTo(a11, naAdd);  // onto a descendant
    a->MoveTo(a1, naInsertAfter);  // beside a descendant, i.e. under a itself
    a->MoveTo(a, naAddChild);
    // Would replace a11 with a, its own grandparent; the refusal must leave a11 in the slot.
    a1->SetChildren(0, a);
    EXPECT_EQ(childNames(tree.TopNode()), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(a11->ChildCount(), 0);
    EXPECT_EQ(a1->GetChildren(0), a11);
    EXPECT_EQ(a->Parent(), tree.TopNode());
    EXPECT_EQ(tree.TopNode()->AllCount(), 5);
}

TEST_F(OrderedTreeTest, AddBesideTheTopNodeGivesADetachedNodeInTheNodeList)
{
    // The top node has no parent whose list could take a sibling, so the new node stays
    // unattached.
    TNode* d = tree.Add(tree.TopNode());
    EXPECT_EQ(d->Parent(), nullptr);
    EXPECT_EQ(d->Level(), 0);
    EXPECT_EQ(tree.NodeList().back().get(), d);
    EXPECT_EQ(tree.TopNode()->ChildCount(), 3);
    EXPECT_EQ(d->GetIndex(), 0);
}

TEST_F(OrderedTreeTest, MoveToInsertAfterASiblingInTheSameList)
{
    b->MoveTo(a, naInsertAfter);  // its previous sibling: stays
    EXPECT_EQ(childNames(tree.TopNode()), (QStringList{"a", "b", "c"}));
    b->MoveTo(c, naInsertAfter);  // its next sibling: the two swap
    EXPECT_EQ(childNames(tree.TopNode()), (QStringList{"a", "c", "b"}));
    b->MoveTo(a, naInsertBefore);
    EXPECT_EQ(childNames(tree.TopNode()), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(b->Level(), 1);
}

TEST_F(OrderedTreeTest, MoveToAnotherNodeShiftsTheLevelsOfTheSubtree)
{
    TNode* c1 = named(tree, c, "c1");
    a->MoveTo(c, naAdd);  // naAdd in MoveTo attaches under the destination
    EXPECT_EQ(childNames(c), (QStringList{"c1", "a"}));
    EXPECT_EQ(childNames(tree.TopNode()), (QStringList{"b", "c"}));
    EXPECT_EQ(a->Level(), 2);
    EXPECT_EQ(a1->Level(), 3);
    EXPECT_EQ(a11->Level(), 4);
    // The deepest path is now top 0, c 1, a 2, a1 3, a11 4.
    EXPECT_EQ(tree.MaxLevel(), 4);
    a1->MoveTo(c1, naInsertBefore);
    EXPECT_EQ(childNames(c), (QStringList{"a1", "c1", "a"}));
    EXPECT_EQ(a11->Level(), 3);
    a1->MoveTo(b, naAddFirst);
    EXPECT_EQ(a1->Parent(), b);
    EXPECT_EQ(a11->Level(), 3);
}

TEST(OrderedTreeSortTest, AlphaSortAsksTheTreeAndLeavesEqualNodesInOrder)
{
    TTree tree;
    int calls = 0;
    tree.SetOnCompare([&](TTree* sender, TNode* x, TNode* y, int& result) {
        EXPECT_EQ(sender, &tree);
        ++calls;
        // Negative puts x first, so shorter names lead; equal lengths give 0, which puts the
        // stability of the sort to the test.
        result = int(x->Name.size()) - int(y->Name.size());
    });
    TNode* first = tree.AddTop();
    tree.AddChild(first)->Name = "only";
    tree.AlphaSort(true);
    EXPECT_EQ(calls, 0);  // one child: nothing to compare

    const char* names[] = {"ccc", "b2", "a", "b1", "dddd"};
    TNode* inner = first->GetChildren(0);
    for (const char* n : names) tree.AddChild(inner)->Name = n;
    // Goes under "ccc", the first child before sorting; after the sort that node is found at index
    // 3.
    TNode* deep = tree.AddChild(inner->GetChildren(0));
    deep->Name = "zz";
    tree.AddChild(inner->GetChildren(0))->Name = "y";
    tree.AlphaSort(false);
    EXPECT_EQ(childNames(inner), (QStringList{"ccc", "b2", "a", "b1", "dddd"}));  // not recursed
    tree.AlphaSort(true);
    // The lengths 3, 2, 1, 2, 4 become 1, 2, 2, 3, 4, and b2 stays ahead of b1 because it came
    // first.
    EXPECT_EQ(childNames(inner), (QStringList{"a", "b2", "b1", "ccc", "dddd"}));
    EXPECT_EQ(childNames(inner->GetChildren(3)), (QStringList{"y", "zz"}));
    EXPECT_EQ(TMyCompare(nullptr).Compare(first, inner), 0);
}

TEST_F(OrderedTreeTest, ClearLeavesOnlyANewTopNode)
{
    // The checks below go through the tree alone, since the fixture's nodes are no longer in its
    // list.
    tree.Clear();
    EXPECT_EQ(tree.MaxLevel(), 0);
    EXPECT_TRUE(tree.NodeList().empty());
    EXPECT_EQ(tree.TopNode()->Name, QStringLiteral("Top"));
    EXPECT_EQ(tree.TopNode()->ChildCount(), 0);
    EXPECT_EQ(tree.TopNode()->GetIndex(), 0);
}

TEST_F(OrderedTreeTest, ExpandedReportsOnlyAChange)
{
    std::vector<TNode*> seen;
    tree.SetOnExpandChanged([&](TNode* n) { seen.push_back(n); });
    // Nodes start out expanded, so this changes nothing and must not be reported.
    a->SetExpanded(true);
    EXPECT_TRUE(seen.empty());
    a->SetExpanded(false);
    a->SetExpanded(false);
    b->SetExpanded(false);
    EXPECT_EQ(seen, (std::vector<TNode*>{a, b}));
}

TEST_F(OrderedTreeTest, ChildrenOutsideTheListRaise)
{
    // a has one child, so 1 is just past its list; b has none, so even 0 is outside and
    // SetChildren cannot be used to append.
    EXPECT_THROW(a->GetChildren(1), EListError);
    EXPECT_THROW(a->GetChildren(-1), EListError);
    EXPECT_THROW(b->SetChildren(0, c), EListError);
}

TEST_F(OrderedTreeTest, RemoveChildKeepsTheParentReferenceButNoWalkFollowsIt)
{
    a->RemoveChild(a1);
    EXPECT_EQ(a1->Parent(), a);
    EXPECT_EQ(a1->GetIndex(), -1);
    EXPECT_FALSE(a->HasChildren());
    // a now moves under its old child: the stale link must not make a circle.
    a->MoveTo(a1, naAdd);
    // The walk up from a11 must stop at a1. Following a1's stale parent link would reach a, which
    // now sits under a1, and so go round for ever.
    a11->SetVisibleAllParent(false);
    EXPECT_FALSE(a1->Visible());
    EXPECT_TRUE(a->Visible());
}

TEST_F(OrderedTreeTest, CopyTakesDataNamesAndTheWholeSubtree)
{
    int payload = 7;
    a1->SetData(&payload);
    TNode* copy = tree.AddChild(b);
    copy->Copy(a);
    EXPECT_EQ(copy->Name, QStringLiteral("a"));
    EXPECT_EQ(copy->Level(), 1);  // the source's level
    ASSERT_EQ(copy->ChildCount(), 1);
    EXPECT_EQ(copy->GetChildren(0)->Data(), &payload);
    EXPECT_EQ(copy->GetChildren(0)->GetChildren(0)->Name, QStringLiteral("a11"));

    // Into its own subtree: the subtree as it was, once.
    a11->Copy(a);
    // Before the copy a held a1 and a11, so a11 gains just those two; reading the source while it
    // grows would never finish.
    EXPECT_EQ(a11->AllCount(), 2);
    // Five fixture nodes, three for the copy under b with its descendants, and two new ones under
    // a11.
    EXPECT_EQ(tree.TopNode()->AllCount(), 5 + 3 + 2);
}

TEST_F(OrderedTreeTest, RemoveNodeTakesTheSubtreeOutButKeepsItsNodesAlive)
{
    tree.RemoveNode(a);
    EXPECT_EQ(childNames(tree.TopNode()), (QStringList{"b", "c"}));
    EXPECT_EQ(tree.NodeList().size(), 2u);
    for (const auto& n : tree.NodeList()) EXPECT_TRUE(n.get() != a && n.get() != a1 && n.get() != a11);
    EXPECT_EQ(a1->Name, QStringLiteral("a1"));  // still a valid node
    EXPECT_EQ(a1->GetChildren(0), a11);
}
