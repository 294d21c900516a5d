/*
 * Keeps a hierarchy of nodes whose ownership is separate from its shape. TTree owns the nodes it
 * creates in FNodeList, while parents and children refer to each other by plain pointers.
 * AddChild, MoveTo and AddNode link a node to a new parent through attach, which sets parent,
 * level and the has-children flag together, and they check for cycles first. Removed nodes move to
 * FRemovedNodes and live on until the tree is cleared or destroyed. Sorting and expanding call
 * back into the handlers held by the owning tree.
 */
#include "Tree.h"

#include <algorithm>
#include <unordered_set>

namespace {

[[noreturn]] void listIndexError(int index)
{
    throw EListError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
}

}  // namespace

// ---------------------------------------------------------------------------
// TNode

TNode::TNode(TTree* AOwerTree) : FOwerTree(AOwerTree) {}

// The children are only forgotten, not deleted, because the tree owns them. No other node is
// touched, so the tree can destroy its nodes in whatever order its list holds them.
TNode::~TNode()
{
    FChildren.clear();
    FParent = nullptr;
    FOwerTree = nullptr;
}

TNode* TNode::GetChildren(int Index) const
{
    if (Index < 0 || Index >= ChildCount()) listIndexError(Index);
    return FChildren[std::size_t(Index)];
}

void TNode::SetChildren(int Index, TNode* Value)
{
    if (Index < 0 || Index >= ChildCount()) listIndexError(Index);
    // A Value that contains this node would close a cycle and is ignored. Null is accepted, which
    // is why the walks over FChildren test each child. Only the slot changes: parent and level of
    // the old and the new node stay as they were.
    if (Value && Value->Contains(this)) return;
    FChildren[std::size_t(Index)] = Value;
}

void TNode::SetExpanded(bool Value)
{
    if (FExpanded == Value) return;
    FExpanded = Value;
    if (FOwerTree) FOwerTree->ExpandChange(this);
}

void TNode::SetLevel(int Value)
{
    // The whole subtree moves by the same distance. A node at level 2 with a child at 3, set to 5,
    // has shift 3 and puts the child at 6.
    const int shift = Value - FLevel;
    FLevel = Value;
    if (shift == 0) return;
    for (TNode* child : FChildren)
        if (child) child->SetLevel(child->FLevel + shift);
}

bool TNode::Contains(const TNode* Other) const
{
    if (!Other) return false;
    if (Other == this) return true;
    for (const TNode* child : FChildren)
        if (child && child->Contains(Other)) return true;
    return false;
}

// Expects a node that is not null, is already out of its old list and does not contain this one;
// the callers see to that. An insert position outside the list appends: with three children,
// position 3 goes to the end.
void TNode::attach(TNode* inNode, TAddMode inAddMode, int inPos)
{
    switch (inAddMode) {
    case taAddFirst:
        FChildren.insert(FChildren.begin(), inNode);
        break;
    case taInsert:
        if (inPos >= 0 && inPos < ChildCount()) {
            FChildren.insert(FChildren.begin() + inPos, inNode);
            break;
        }
        [[fallthrough]];
    case taAddLast:
    default:
        FChildren.push_back(inNode);
        break;
    }
    inNode->FParent = this;
    inNode->SetLevel(FLevel + 1);
    FHasChildren = true;
}

void TNode::detachFromParent()
{
    // FParent keeps its value after this, so the caller must set it anew or clear it.
    if (FParent) FParent->RemoveChild(this);
}

void TNode::AddChild(TNode* inNode, TAddMode inAddMode, int inPos)
{
    // An ancestor (or the node itself) as a child would close a cycle.
    if (!inNode || inNode->Contains(this)) return;
    if (inNode->FParent == this) {
        // Re-adding to the same list: the position counts in the list without it.
        RemoveChild(inNode);
    } else {
        inNode->detachFromParent();
    }
    // With children A, B, C, re-adding A by taInsert at 1 works on B, C and gives B, A, C.
    attach(inNode, inAddMode, inPos);
}

void TNode::RemoveChild(TNode* inNode)
{
    // Only the list is changed; inNode still names this node as its parent. GetIndex answers -1
    // for such a node, which is how the other methods recognize the broken link.
    const auto it = std::find(FChildren.begin(), FChildren.end(), inNode);
    if (it != FChildren.end()) FChildren.erase(it);
    FHasChildren = !FChildren.empty();
}

void TNode::AlphaSort(bool ARecurse)
{
    if (FChildren.size() >= 2) {
        const TMyCompare comparer(FOwerTree);
        // The sort is stable, so children that compare equal keep their order, and without an
        // OnCompare handler nothing moves. The handler must give a consistent order, as
        // std::stable_sort requires.
        std::stable_sort(FChildren.begin(), FChildren.end(),
                         [&](TNode* a, TNode* b) { return comparer.Compare(a, b) < 0; });
    }
    if (ARecurse)
        for (TNode* child : FChildren)
            if (child) child->AlphaSort(true);
}

void TNode::MoveTo(TNode* Destination, TNodeAttachMode Mode)
{
    if (!Destination || Destination == this || int(Mode) < 0 || int(Mode) > 5) return;

    TNode* newParent = nullptr;
    TAddMode addMode = taAddLast;
    int pos = 0;
    switch (Mode) {
    // Here naAdd and naAddFirst put the node below Destination, whereas AddNode takes the same
    // modes to mean a sibling of Relative.
    case naAdd:
    case naAddChild:
        newParent = Destination;
        addMode = taAddLast;
        break;
    case naAddFirst:
    case naAddChildFirst:
        newParent = Destination;
        addMode = taAddFirst;
        break;
    case naInsertBefore:
    case naInsertAfter:
        newParent = Destination->FParent;
        // A node without a parent has no sibling list to insert into.
        if (!newParent) return;
        addMode = taInsert;
        pos = Destination->GetIndex() + (Mode == naInsertAfter ? 1 : 0);
        break;
    }
    // The node cannot move below itself: that would cut its subtree off the
    // tree and make a cycle of child lists.
    if (Contains(newParent)) return;

    if (addMode == taInsert && FParent == newParent) {
        const int current = GetIndex();
        if (current >= 0) {
            // pos was counted with this node still in the list, so it drops by one when the node
            // stood before it. Moving A after C in A, B, C, D gives pos 3, current 0 and target 2,
            // hence B, C, A, D.
            const int target = pos > current ? pos - 1 : pos;
            auto& list = newParent->FChildren;
            list.erase(list.begin() + current);
            if (target >= 0 && target < int(list.size()))
                list.insert(list.begin() + target, this);
            else
                list.push_back(this);
            // Parent and level are unchanged within the same list, so attach is not needed.
            return;
        }
    }
    detachFromParent();
    newParent->attach(this, addMode, pos);
}

// Adds to outCount without resetting it, so the caller starts it at 0. The node itself is not
// counted.
void TNode::DoAllCount(int& outCount) const
{
    for (const TNode* child : FChildren) {
        if (!child) continue;
        ++outCount;
        child->DoAllCount(outCount);
    }
}

int TNode::AllCount() const
{
    int n = 0;
    DoAllCount(n);
    return n;
}

// A node without a parent gives 0, the same as a first child; -1 means that the parent no longer
// lists it.
int TNode::GetIndex() const
{
    if (!FParent) return 0;
    const auto& list = FParent->FChildren;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int(it - list.begin());
}

void TNode::Copy(TNode* FromNode)
{
    // The new children are created by the owning tree, so a node without one cannot take a copy.
    if (!FromNode || !FOwerTree) return;
    // The shape of the source is taken first, so that copying a node into
    // its own subtree does not copy the nodes the copy itself adds.
    struct Shape {
        void* data;
        QString name;
        std::vector<Shape> children;
    };
    const std::function<Shape(const TNode*)> shapeOf = [&](const TNode* n) {
        // The data pointer is shared with the source, not duplicated. Expanded and visible states
        // are not taken over.
        Shape s{n->FData, n->Name, {}};
        for (const TNode* child : n->FChildren)
            if (child) s.children.push_back(shapeOf(child));
        return s;
    };
    const Shape source = shapeOf(FromNode);
    const int level = FromNode->FLevel;

    const std::function<void(TNode*, const Shape&)> build = [&](TNode* into, const Shape& s) {
        into->FData = s.data;
        into->Name = s.name;
        for (const Shape& child : s.children) build(FOwerTree->AddChildObject(into, child.data), child);
    };
    // Set before building, because each added child derives its level from its parent. Children
    // this node already has are kept, and the copies follow them.
    SetLevel(level);
    build(this, source);
}

void TNode::SetVisibleAllParent(bool inVisible)
{
    TNode* n = this;
    FVisible = inVisible;
    // Only real links are followed: a node taken out of its parent's list
    // keeps a stale Parent, which must not lead the walk round in a circle.
    while (n->FParent && n->GetIndex() >= 0) {
        n = n->FParent;
        n->FVisible = inVisible;
    }
}

// ---------------------------------------------------------------------------
// TMyCompare

int TMyCompare::Compare(TNode* Left, TNode* Right) const
{
    int result = 0;
    // Without a handler the result stays 0, so all nodes count as equal.
    if (FTree && FTree->OnCompare()) FTree->OnCompare()(FTree, Left, Right, result);
    return result;
}

// ---------------------------------------------------------------------------
// TTree

TTree::TTree() : FTopNode(newTopNode()) {}

TTree::~TTree()
{
    FNodeList.clear();
    FRemovedNodes.clear();
    FTopNode.reset();
}

// The top node is held apart from FNodeList, so walks over that list, such as MaxLevel, do not see
// it.
std::unique_ptr<TNode> TTree::newTopNode()
{
    auto top = std::make_unique<TNode>(this);
    top->Name = QStringLiteral("Top");
    return top;
}

int TTree::MaxLevel() const
{
    int result = 0;
    for (const auto& n : FNodeList) result = std::max(result, n->Level());
    return result;
}

TNode* TTree::Add(TNode* Sibling) { return AddNode(nullptr, Sibling, naAdd, nullptr); }

TNode* TTree::AddChild(TNode* Parent) { return AddNode(nullptr, Parent, naAddChild, nullptr); }

TNode* TTree::AddChildObject(TNode* Parent, void* Ptr) { return AddNode(nullptr, Parent, naAddChild, Ptr); }

TNode* TTree::AddTop() { return AddNode(nullptr, FTopNode.get(), naAddChild, nullptr); }

TNode* TTree::AddNode(TNode* Node, TNode* Relative, TNodeAttachMode Method, void* Ptr)
{
    TNode* node = Node;
    if (!node) {
        // The list owns the new node before it is linked, so the catch block can drop it again
        // with pop_back.
        FNodeList.push_back(std::make_unique<TNode>(this));
        node = FNodeList.back().get();
    }
    try {
        TAddMode addMode = taAddLast;
        TNode* parent = nullptr;
        int level = 0;
        switch (Method) {
        case naAdd:
        case naAddFirst:
            addMode = Method == naAdd ? taAddLast : taAddFirst;
            if (Relative) {
                // A Relative without a parent passes on only its level; the node then joins no
                // child list.
                parent = Relative->Parent();
                level = Relative->Level();
            }
            break;
        case naAddChild:
        case naAddChildFirst:
            addMode = Method == naAddChild ? taAddLast : taAddFirst;
            if (Relative) {
                parent = Relative;
                level = Relative->Level() + 1;
            }
            break;
        case naInsertBefore:
        case naInsertAfter:
            addMode = taInsert;
            if (Relative) {
                parent = Relative->Parent();
                level = Relative->Level();
            }
            break;
        }
        // A given node that would become its own ancestor stays where it is.
        if (parent && node->Contains(parent)) return node;
        // This also applies to a given node: its data is replaced, by null when Ptr is null.
        node->SetData(Ptr);
        // Out of its old list first, so that the position below counts
        // without it.
        node->detachFromParent();
        // Needed for the branch without a parent, where attach does not overwrite the old link.
        node->FParent = nullptr;
        if (parent) {
            int pos = 0;
            // For an existing A placed after B in A, B, C, the list is by now B, C; B has index 0,
            // so pos is 1 and the result is B, A, C.
            if (addMode == taInsert) pos = Relative->GetIndex() + (Method == naInsertAfter ? 1 : 0);
            parent->attach(node, addMode, pos);
        } else {
            node->SetLevel(level);
        }
    } catch (...) {
        if (!Node) FNodeList.pop_back();
        throw;
    }
    return node;
}

void TTree::Clear()
{
    // Every node pointer obtained earlier, removed nodes and the top node included, is invalid
    // after this. The handlers stay set.
    FNodeList.clear();
    FRemovedNodes.clear();
    FTopNode = newTopNode();
}

void TTree::AlphaSort(bool ARecurse)
{
    if (!FNodeList.empty()) FNodeList.front()->AlphaSort(ARecurse);
}

void TTree::ExpandChange(TNode* inNode)
{
    if (FOnExpandChanged) FOnExpandChanged(inNode);
}

void TTree::RemoveNode(TNode* Node)
{
    // The top node and nodes of another tree are ignored.
    if (!Node || Node == FTopNode.get() || Node->Tree() != this) return;
    Node->detachFromParent();
    std::unordered_set<const TNode*> subtree;
    const std::function<void(const TNode*)> collect = [&](const TNode* n) {
        subtree.insert(n);
        for (const TNode* child : n->ChildList())
            if (child) collect(child);
    };
    collect(Node);
    // The partition keeps the remaining nodes in their order. Only the owning pointers move, so
    // the nodes keep their addresses and the links inside the removed subtree stay intact.
    auto removed = std::stable_partition(FNodeList.begin(), FNodeList.end(),
                                         [&](const std::unique_ptr<TNode>& n) { return !subtree.contains(n.get()); });
    // Parked instead of destroyed, so pointers to these nodes held elsewhere remain valid until
    // Clear or the tree's destruction.
    for (auto it = removed; it != FNodeList.end(); ++it) FRemovedNodes.push_back(std::move(*it));
    FNodeList.erase(removed, FNodeList.end());
}

void TTree::SwapNodes(TTree& Other) noexcept
{
    FTopNode.swap(Other.FTopNode);
    FNodeList.swap(Other.FNodeList);
    FRemovedNodes.swap(Other.FRemovedNodes);
    const auto own = [](TTree& tree) {
        // Nodes reach their tree through FOwerTree to report expansion, compare and create copies,
        // so each one must point to its new holder. The handlers are not swapped: the nodes use
        // those of the tree they arrive in.
        tree.FTopNode->FOwerTree = &tree;
        for (auto& n : tree.FNodeList) n->FOwerTree = &tree;
        for (auto& n : tree.FRemovedNodes) n->FOwerTree = &tree;
    };
    own(*this);
    own(Other);
}
