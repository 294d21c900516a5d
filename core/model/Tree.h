#pragma once
// A general tree of ordered nodes with an untyped data reference each. The
// tree owns every node it makes; a node's Data is never owned, its OwnData is.
// The category trees derive from it, and screens use it directly for the
// category subsets they build and drop.
//
// Moves and attachments never let a node become its own ancestor: a book
// whose parent codes form a loop must still give a finite tree, and every
// walk over the tree relies on the child lists being free of cycles.
// Main thread only.
#include "Exceptions.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TTree;
class TNode;

enum TNodeAttachMode : int {
    naAdd = 0,            // beside the relative (MoveTo: last child of the destination)
    naAddFirst = 1,       // beside the relative (MoveTo: first child of the destination)
    naAddChild = 2,       // last child of the relative
    naAddChildFirst = 3,  // first child of the relative
    naInsertBefore = 4,   // sibling just before the relative
    naInsertAfter = 5,    // sibling just after the relative
};

// Where a child goes in its parent's list.
enum TAddMode : int {
    taAddFirst = 0,
    taAddLast = 1,
    taInsert = 2,
};

// Compare below 0, 0 or above 0 orders Node1 before, equal to or after Node2.
using TTreeCompareEvent = std::function<void(TTree* Sender, TNode* Node1, TNode* Node2, int& Compare)>;
// Receives the node whose Expanded changed.
using TTreeNodeEvent = std::function<void(TNode* Node)>;

// An index outside a child list.
class EListError : public zk::Exception {
public:
    using Exception::Exception;
};

class TNode {
public:
    explicit TNode(TTree* AOwerTree);
    ~TNode();
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;

    // Range-checked access to the child list; EListError outside it.
    TNode* GetChildren(int Index) const;
    // Replaces one entry of the child list. A node that would become its own
    // ancestor (this node or one of its ancestors) is refused and nothing changes.
    void SetChildren(int Index, TNode* Value);
    TNode* Children(int Index) const { return GetChildren(Index); }
    const std::vector<TNode*>& ChildList() const { return FChildren; }

    TNode* Parent() const { return FParent; }
    void* Data() const { return FData; }
    void SetData(void* Value) { FData = Value; }
    // An object the node owns and frees with itself.
    QObject* OwnData() const { return FOwnData.get(); }
    void SetOwnData(std::unique_ptr<QObject> Value) { FOwnData = std::move(Value); }
    TTree* Tree() const { return FOwerTree; }
    int ChildCount() const { return int(FChildren.size()); }
    bool HasChildren() const { return FHasChildren; }
    void SetHasChildren(bool Value) { FHasChildren = Value; }
    bool Expanded() const { return FExpanded; }
    // A changed value is reported through the tree's ExpandChange.
    void SetExpanded(bool Value);
    int Level() const { return FLevel; }
    // Moves every descendant by the same difference.
    void SetLevel(int Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value) { FChecked = Value; }
    // Visible, Checked and Enabled all set.
    bool Vaild() const { return FVisible && FChecked && FEnabled; }

    QString Name = QStringLiteral("TNode");

    // Attaches inNode as a child; taInsert at inPos, appended when inPos is
    // not a position inside the list. A node listed by another parent is
    // taken out of that list first, so it is never a child twice. Nothing
    // happens for a missing node, for this node and for its ancestors.
    void AddChild(TNode* inNode, TAddMode inAddMode = taAddLast, int inPos = 0);
    // Removes the first occurrence from the child list; the removed node
    // keeps its Parent reference.
    void RemoveChild(TNode* inNode);
    // Sorts the children by the tree's OnCompare (a stable sort, so equal
    // nodes keep their order), and with ARecurse their children too.
    void AlphaSort(bool ARecurse);
    // Moves the node with its subtree (see TNodeAttachMode). Nothing happens
    // for a missing destination, a mode above 5, an insert beside a node
    // without parent, or when the new parent would be this node or one of
    // its descendants.
    void MoveTo(TNode* Destination, TNodeAttachMode Mode);
    void DoAllCount(int& outCount) const;
    int AllCount() const;
    // Position among the parent's children; 0 without parent, -1 when the
    // parent does not list it.
    int GetIndex() const;
    // Copies FromNode's Data and Name, its level and, as new nodes of this
    // node's tree, its whole subtree. OwnData is not copied. Copying a node
    // into its own subtree copies the subtree as it was before the copy.
    void Copy(TNode* FromNode);
    // Sets Visible on the node and on every ancestor that lists its child.
    void SetVisibleAllParent(bool inVisible);

    // True when Other is this node or lies below it.
    bool Contains(const TNode* Other) const;

private:
    friend class TTree;
    void attach(TNode* inNode, TAddMode inAddMode, int inPos);
    void detachFromParent();

    TTree* FOwerTree = nullptr;
    TNode* FParent = nullptr;
    std::vector<TNode*> FChildren;  // not owned
    void* FData = nullptr;          // not owned
    bool FHasChildren = false;
    bool FExpanded = true;
    int FLevel = 0;
    bool FEnabled = true;
    bool FVisible = true;
    std::unique_ptr<QObject> FOwnData;
    bool FChecked = true;
};

// Asks the owning tree's OnCompare; 0 when the tree has none.
class TMyCompare {
public:
    explicit TMyCompare(TTree* Tree) : FTree(Tree) {}
    int Compare(TNode* Left, TNode* Right) const;

private:
    TTree* FTree;
};

class TTree {
public:
    TTree();
    virtual ~TTree();
    TTree(const TTree&) = delete;
    TTree& operator=(const TTree&) = delete;

    // A new tree of the same kind as this one (the virtual constructor).
    virtual std::unique_ptr<TTree> Create() const { return std::make_unique<TTree>(); }

    TNode* TopNode() const { return FTopNode.get(); }
    // Every node the tree made, in order of creation; the top node is never in it.
    const std::vector<std::unique_ptr<TNode>>& NodeList() const { return FNodeList; }
    const TTreeCompareEvent& OnCompare() const { return FOnCompare; }
    void SetOnCompare(TTreeCompareEvent Value) { FOnCompare = std::move(Value); }
    const TTreeNodeEvent& OnExpandChanged() const { return FOnExpandChanged; }
    void SetOnExpandChanged(TTreeNodeEvent Value) { FOnExpandChanged = std::move(Value); }
    // Highest Level over NodeList, 0 when it is empty.
    int MaxLevel() const;

    QString Name = QStringLiteral("TTree");

    TNode* Add(TNode* Sibling);
    TNode* AddChild(TNode* Parent);
    TNode* AddChildObject(TNode* Parent, void* Ptr);
    // Places Node (or, when null, a new node of this tree) relative to
    // Relative by Method and gives it Ptr as data.
    TNode* AddNode(TNode* Node, TNode* Relative, TNodeAttachMode Method, void* Ptr);
    TNode* AddTop();
    // Frees every node and the top node, then makes a new top node "Top".
    void Clear();
    // AlphaSort of NodeList's first node.
    void AlphaSort(bool ARecurse);
    void ExpandChange(TNode* inNode);

    // Takes a node and its subtree out of the tree: it is no longer reachable
    // from the top node or listed in NodeList. The nodes stay alive, owned by
    // the tree, until Clear or the tree's end, so a record that still points
    // at one of them reads a valid node. The top node cannot be removed.
    void RemoveNode(TNode* Node);

    // Exchanges all nodes (top node, NodeList and removed nodes) with another
    // tree; names and events stay with each tree object.
    void SwapNodes(TTree& Other) noexcept;

private:
    std::unique_ptr<TNode> newTopNode();

    std::unique_ptr<TNode> FTopNode;
    TTreeCompareEvent FOnCompare;
    TTreeNodeEvent FOnExpandChanged;
    std::vector<std::unique_ptr<TNode>> FNodeList;
    std::vector<std::unique_ptr<TNode>> FRemovedNodes;
};
