/*
 * Keeps a tree of category nodes in memory, built either from the rows of a data set or from a
 * model tree, and applies the rules for focusing, adding, moving and checking them. With a data
 * set, structural edits change the nodes first and then write position, parent code and visibility
 * back to the rows. With a model tree there is no data set: nodes point at the model's records,
 * and drops, expansion and ticks are passed on to the model nodes. The parent owns its children,
 * so a plain node pointer lasts only until that node is deleted or the tree is cleared. Loading
 * must come before the rest, because it sets the mode, the kind and the data source that the later
 * checks read.
 */
#include "HimokuTreeRules.h"

#include "HimokuFields.h"
#include "DataUtility.h"
#include "HimokuTree.h"
#include "Prompt.h"

#include <algorithm>

using namespace zk::ds;

namespace {

const QString kPos = QStringLiteral("POS");
const QString kOyaCode = QStringLiteral("OYACODE");
const QString kVisible = QStringLiteral("VISIBLE");

// One test decides both what may be dragged and which nodes get a running POS, so widening it
// changes dragging and saved positions together.
bool isMovableKind(THimokuNodeType t) { return t == 40 || t == 50 || t == 60; }

// Appends the descendants depth first, each parent before its children and without n itself. The
// saved numbering rests on this order.
void collect(const THimokuTreeNode& n, std::vector<THimokuTreeNode*>& out)
{
    for (const auto& c : n.Children) {
        out.push_back(c.get());
        collect(*c, out);
    }
}

// maxLevel is only ever raised and hasCategory only ever set, so the caller has to seed both
// before the first call.
void deepest(const THimokuTreeNode& n, int level, int& maxLevel, bool& hasCategory)
{
    maxLevel = std::max(maxLevel, level);
    if (n.Data.NodeType == 60) hasCategory = true;
    for (const auto& c : n.Children) deepest(*c, level + 1, maxLevel, hasCategory);
}

// The sort is stable, so equal positions keep their load order: positions 3, 1, 1 become the first
// 1, the second 1, then 3.
void sortByPos(THimokuTreeNode& n)
{
    std::stable_sort(n.Children.begin(), n.Children.end(),
                     [](const auto& a, const auto& b) { return a->Data.Pos < b->Data.Pos; });
    for (auto& c : n.Children) sortByPos(*c);
}

// Keeps the cursor's row and its views quiet while the tree reads or writes.
class CursorGuard {
public:
    explicit CursorGuard(TClientDataSet& ds) : m_ds(ds)
    {
        // Browse state is settled before the bookmark is taken, since the moves that follow must
        // not start in the middle of an edit. An empty set gets no bookmark.
        m_ds.CheckBrowseMode();
        m_ds.DisableControls();
        if (!m_ds.IsEmpty()) m_here = m_ds.GetBookmark();
        m_hasHere = !m_ds.IsEmpty();
    }
    ~CursorGuard()
    {
        // The row is restored before the controls come back on, so the views do not follow the
        // moves in between. The bookmark is tested first because the row may no longer be there.
        if (m_hasHere && m_ds.BookmarkValid(m_here)) m_ds.GotoBookmark(m_here);
        m_ds.EnableControls();
    }

private:
    TClientDataSet& m_ds;
    TBookmark m_here{};
    bool m_hasHere = false;
};

}  // namespace

// ------------------------------------------------------------------ node

int THimokuTreeNode::Level() const
{
    // Counting starts at -1, so the record-less root has level -1, its children 0 and their
    // children 1.
    int level = -1;
    for (const THimokuTreeNode* p = Parent; p; p = p->Parent) ++level;
    return level;
}

int THimokuTreeNode::ChildIndex() const
{
    if (!Parent) return -1;
    for (size_t i = 0; i < Parent->Children.size(); ++i)
        if (Parent->Children[i].get() == this) return int(i);
    return -1;
}

// A node counts as shown only if neither it nor an ancestor is hidden, so hiding a group takes its
// whole subtree out of view without marking the children.
bool THimokuTreeNode::Shown() const
{
    for (const THimokuTreeNode* n = this; n; n = n->Parent)
        if (n->Hidden) return false;
    return true;
}

// A node is in its own subtree, so callers that refuse such a target also refuse the node itself.
bool THimokuTreeNode::IsInSubtreeOf(const THimokuTreeNode* top) const
{
    for (const THimokuTreeNode* n = this; n; n = n->Parent)
        if (n == top) return true;
    return false;
}

// ------------------------------------------------------------------ tree

THimokuTreeRules::THimokuTreeRules() { Clear(); }

void THimokuTreeRules::Clear()
{
    // Replacing the root destroys the old nodes, which is why the focus pointer has to be dropped
    // here as well. HasRecord stays false on the root alone, and the walks up through the
    // ancestors stop at it.
    FRoot = std::make_unique<THimokuTreeNode>();
    FRoot->HasRecord = false;
    FRoot->Expanded = true;
    FFocused = nullptr;
}

std::vector<THimokuTreeNode*> THimokuTreeRules::Nodes() const
{
    // The result is a snapshot of pointers. Moving nodes while looping over it is possible because
    // a move hands over ownership and leaves the node at its address; deleting one would leave a
    // dangling entry.
    std::vector<THimokuTreeNode*> out;
    collect(*FRoot, out);
    return out;
}

THimokuTreeNode* THimokuTreeRules::NodeByIndex(int himokuIndex) const
{
    for (THimokuTreeNode* n : Nodes())
        if (n->Data.Index == himokuIndex) return n;
    return nullptr;
}

THimokuTreeNode* THimokuTreeRules::nodeByCode(int code) const
{
    for (THimokuTreeNode* n : Nodes())
        if (n->Data.Code == code) return n;
    return nullptr;
}

// Gives the node's own copy of the record, unlike GetNodeHimokuData, which prefers the model's
// record when the node has one.
THimokuData* THimokuTreeRules::GetNodeDataByIndex(int himokuIndex) const
{
    THimokuTreeNode* n = NodeByIndex(himokuIndex);
    return n ? &n->Data : nullptr;
}

THimokuData* THimokuTreeRules::GetNodeHimokuData(THimokuTreeNode* node)
{
    if (!node || !node->HasRecord) return nullptr;
    return node->Record ? node->Record : &node->Data;
}

bool THimokuTreeRules::CheckHimokuExistName(const QString& name) const
{
    // Hidden nodes and system rows take part, and the comparison is exact, so a name can be taken
    // by a row the user does not see.
    for (THimokuTreeNode* n : Nodes())
        if (n->Data.DataName == name) return true;
    return false;
}

// Reads the row under the cursor, so the caller must have positioned the data set. The two class
// parts, the kind and the debit side are not read from fields of their own but derived from
// BUNRUI.
void THimokuTreeRules::fillFromRow(THimokuData& d) const
{
    TClientDataSet& ds = *FHimokuDataSet;
    auto f = [&](const QString& name) -> TField& { return ds.FieldByName(name); };
    d.NodeType = THimokuNodeType(f(QStringLiteral("NODETYPE")).AsInteger());
    d.Index = f(HimokuIndexField).AsInteger();
    d.Code = f(HimokuCodeField).AsInteger();
    d.Pos = f(kPos).AsInteger();
    d.DataName = f(QStringLiteral("NAME")).AsString();
    const int bunrui = f(QStringLiteral("BUNRUI")).AsInteger();
    d.Bunrui = THimokuBunrui(bunrui);
    d.Bunrui1 = GetBu1(bunrui);
    d.Bunrui2 = GetBu2(bunrui);
    d.SyuSiIdo = BunruiToSyuSiIdo(bunrui);
    d.Kari = GetBunruiKari(bunrui) == kkKari;
    d.OyaCode = f(kOyaCode).AsInteger();
    d.Visible = f(kVisible).AsBoolean();
}

void THimokuTreeRules::TreeSetHimokuSettei(TClientDataSet* dataSet, TSyuSiIdo syuSiIdo, bool visibleOnly)
{
    // While this flag is on, SetExpanded does not report changes and SetChecked does nothing, so
    // loading is not taken for a user's action.
    FNowSetting = true;
    FTreeMode = tmNormal;
    FSyuSiIdo = syuSiIdo;
    FHimokuDataSet = dataSet;
    Clear();
    if (FHimokuDataSet && FHimokuDataSet->Active()) {
        TClientDataSet& ds = *FHimokuDataSet;
        // Reading runs through the rows twice and changes the index; the guard brings the cursor
        // back to its row when this block ends.
        CursorGuard guard(ds);
        // Rows first go flat under the root, because a row's parent may be loaded after it. The
        // hanging below needs the nodes to exist.
        auto addRow = [&] {
            auto n = std::make_unique<THimokuTreeNode>();
            fillFromRow(n->Data);
            n->Parent = FRoot.get();
            FRoot->Children.push_back(std::move(n));
        };
        // The system rows in their loaded order, then the user's rows by position.
        for (ds.First(); !ds.Eof(); ds.Next())
            if (const int code = ds.FieldByName(HimokuCodeField).AsInteger(); code >= 0 && code < 100) addRow();
        // The caller's index order is remembered and put back after the second pass, as the guard
        // restores only the row.
        const QString order = ds.IndexFieldNames();
        ds.SetIndexFieldNames(QStringLiteral("POS;CODE"));
        for (ds.First(); !ds.Eof(); ds.Next())
            if (const int code = ds.FieldByName(HimokuCodeField).AsInteger(); code < 0 || code >= 100) addRow();
        ds.SetIndexFieldNames(order);

        // Each node under the node of its parent code, else under the node of
        // its classification's parent (an account whose parent is its class,
        // which is not loaded, hangs under the asset or liability group).
        for (THimokuTreeNode* n : Nodes()) {
            THimokuTreeNode* target = nodeByCode(n->Data.OyaCode);
            // A row that names itself or an unknown code as its parent falls back to its
            // classification's parent. If that gives no other node either, the row stays under the
            // root.
            if (!target || target == n) target = nodeByCode(GetBunruiParent(n->Data.Bunrui));
            // A parent inside the node's own subtree (a loop in the rows) is ignored.
            if (!target || target == n->Parent || target->IsInSubtreeOf(n)) continue;
            moveTo(n, target, int(target->Children.size()));
        }
        // Children were appended in load order, so siblings are put in POS order only now that
        // each has its final parent.
        sortByPos(*FRoot);
    }
    for (THimokuTreeNode* n : Nodes()) {
        n->Expanded = !n->Children.empty();
        // The row whose code equals the kind's number stays unhidden even when it is marked
        // invisible; otherwise it would hide everything below it.
        n->Hidden = visibleOnly && !n->Data.Visible && n->Data.Code != int(syuSiIdo);
    }
    FNowSetting = false;
    // The first category the user can see.
    THimokuTreeNode* first = nullptr;
    for (THimokuTreeNode* n : Nodes())
        if (n->Data.NodeType == 60 && n->Shown()) {
            first = n;
            break;
        }
    FFocused = first;
    // The focus is set without asking OnFocusChanging, as the old nodes are gone. The handler gets
    // null when no category can be seen.
    if (OnFocusChanged) OnFocusChanged(GetNodeHimokuData(first));
}

void THimokuTreeRules::addModelChildren(THimokuTreeNode* parent, const TNode* modelNode)
{
    for (TNode* child : modelNode->ChildList()) {
        PHimokuData record = HimokuOf(child);
        // A model node without a record is left out together with its whole subtree, because the
        // recursion is skipped too.
        if (!record) continue;
        auto n = std::make_unique<THimokuTreeNode>();
        // Data is a copy made now, while Record still points into the model. The model's records
        // must therefore stay alive as long as this tree shows them.
        n->Data = *record;
        n->Record = record;
        n->ModelNode = child;
        THimokuTreeNode* added = n.get();
        insertAt(parent, int(parent->Children.size()), std::move(n));
        addModelChildren(added, child);
    }
}

void THimokuTreeRules::TreeSetSim(const TTree* himokuTree, const std::vector<int>& topCodes, bool simulation)
{
    FSyuSiIdo = ssNon;
    Clear();
    // Without a data set, writeNode and SaveTreeToDataSet return at once, so nothing done in this
    // mode reaches the rows.
    FHimokuDataSet = nullptr;
    FNowSetting = true;
    FTreeMode = simulation ? tmSimilation : tmFixSimulation;
    if (himokuTree) {
        if (topCodes.empty()) {
            addModelChildren(FRoot.get(), himokuTree->TopNode());
        } else {
            // The given codes name the tops whose children are shown, not the tops themselves. The
            // children of several tops become siblings under one root and are then sorted together
            // by POS.
            for (int code : topCodes)
                if (const TNode* top = FindNodeByCode(himokuTree, code)) addModelChildren(FRoot.get(), top);
        }
        sortByPos(*FRoot);
    }
    for (THimokuTreeNode* n : Nodes()) {
        // Nodes() leaves out the root, and addModelChildren gives each node its model node, so no
        // null test is needed here.
        const TNode* m = n->ModelNode;
        n->Expanded = m->Expanded() && !n->Children.empty();
        n->Checked = m->Checked();
        n->Hidden = !m->Visible();
        n->Enabled = m->Enabled();
    }
    FNowSetting = false;
}

// ------------------------------------------------------------------ focus

bool THimokuTreeRules::Focus(THimokuTreeNode* node)
{
    // Focusing the current node again succeeds without calling either handler. For another node
    // OnFocusChanging can refuse, and then the old focus stays.
    if (node == FFocused) return true;
    if (OnFocusChanging && !OnFocusChanging(GetNodeHimokuData(node), GetNodeHimokuData(FFocused))) return false;
    FFocused = node;
    if (OnFocusChanged) OnFocusChanged(GetNodeHimokuData(node));
    return true;
}

// Calls no handler, so AddHimoku and DeleteHimoku report the change themselves once the tree is in
// its final shape.
void THimokuTreeRules::setFocusedQuietly(THimokuTreeNode* node) { FFocused = node; }

void THimokuTreeRules::SelectNode(int himokuIndex)
{
    if (THimokuTreeNode* n = NodeByIndex(himokuIndex)) Focus(n);
}

int THimokuTreeRules::SelectedNodeType() const { return FFocused ? FFocused->Data.NodeType : 0; }

bool THimokuTreeRules::CanAddBunrui() const
{
    if (!FFocused || !FFocused->HasRecord || FSyuSiIdo == ssKouza) return false;
    // Levels 0 to 2 qualify, so the root at -1 and nodes from level 3 down do not. The account
    // kind is refused outright.
    const int level = FFocused->Level();
    return level >= 0 && level <= 2;
}

// ------------------------------------------------------------------ structure

std::unique_ptr<THimokuTreeNode> THimokuTreeRules::takeOut(THimokuTreeNode* node)
{
    // The node must have a parent: the root has none, and the search result is used without a
    // test. The caller receives ownership of the whole subtree, and ignoring the result destroys
    // it.
    auto& sibs = node->Parent->Children;
    auto it = std::find_if(sibs.begin(), sibs.end(), [node](const auto& p) { return p.get() == node; });
    std::unique_ptr<THimokuTreeNode> owned = std::move(*it);
    sibs.erase(it);
    owned->Parent = nullptr;
    return owned;
}

void THimokuTreeRules::insertAt(THimokuTreeNode* parent, int pos, std::unique_ptr<THimokuTreeNode> node)
{
    node->Parent = parent;
    // Positions past either end are clamped, so a too large one appends.
    pos = std::clamp(pos, 0, int(parent->Children.size()));
    parent->Children.insert(parent->Children.begin() + pos, std::move(node));
}

void THimokuTreeRules::moveTo(THimokuTreeNode* node, THimokuTreeNode* parent, int pos)
{
    // Within one parent, taking the node out shifts the later siblings left. With A, B, C, moving
    // A to position 2 becomes position 1 in B, C and gives B, A, C.
    if (node->Parent == parent && node->ChildIndex() < pos) --pos;
    insertAt(parent, pos, takeOut(node));
}

THimokuData* THimokuTreeRules::AddHimoku(int himokuIndex, const QString& name, THimokuNodeType nodeType)
{
    THimokuTreeNode* sel = FFocused;
    if (!sel) return nullptr;
    THimokuTreeNode* parent;
    int pos;
    const THimokuNodeType kind = sel->HasRecord ? sel->Data.NodeType : 0;
    // A selected group kind takes the new node as its last child. A selected category gets it
    // directly before itself, and for other kinds it goes directly after the selection.
    if (kind == 20 || kind == 30 || kind == 40 || kind == 50) {
        parent = sel;
        pos = int(sel->Children.size());
    } else if (kind == 60) {
        parent = sel->Parent;
        pos = sel->ChildIndex();
    } else {
        parent = sel->Parent;
        pos = sel->ChildIndex() + 1;
    }
    auto n = std::make_unique<THimokuTreeNode>();
    // Copying the parent's record gives the new node its classification and kind. The copied Pos
    // is the parent's as well, until SaveTreeToDataSet numbers the tree again.
    n->Data = parent->Data;
    n->Data.Index = himokuIndex;
    n->Data.DataName = name;
    n->Data.NodeType = nodeType;
    n->Data.Visible = true;
    // The node carries its own row's (temporary) code, not its parent's: rows
    // placed under it before the save must name it as their parent.
    if (FHimokuDataSet && FHimokuDataSet->Active()) {
        // This guard ends with the block, so the cursor is back on its former row before writeNode
        // locates the new one.
        CursorGuard guard(*FHimokuDataSet);
        if (FHimokuDataSet->Locate(HimokuIndexField, himokuIndex))
            n->Data.Code = FHimokuDataSet->FieldByName(HimokuCodeField).AsInteger();
    }
    THimokuTreeNode* added = n.get();
    insertAt(parent, pos, std::move(n));
    if (!sel->Children.empty()) sel->Expanded = true;
    // The ancestors are unhidden too, since one hidden ancestor is enough to keep the new node out
    // of view.
    for (THimokuTreeNode* p = added; p; p = p->Parent) p->Hidden = false;
    writeNode(added);
    // The row is already the window's current one: no asking before the move.
    setFocusedQuietly(added);
    if (OnFocusChanged) OnFocusChanged(&added->Data);
    return &added->Data;
}

void THimokuTreeRules::DeleteHimoku(int himokuIndex)
{
    THimokuTreeNode* n = NodeByIndex(himokuIndex);
    if (!n) return;
    // The node after its subtree in tree order.
    THimokuTreeNode* next = nullptr;
    // Without a later sibling the search climbs to the parent's. In A(B, C), D, deleting C finds
    // none after C, then D after A.
    for (const THimokuTreeNode* p = n; p && p->Parent && !next; p = p->Parent) {
        const int i = p->ChildIndex();
        if (i + 1 < int(p->Parent->Children.size())) next = p->Parent->Children[size_t(i) + 1].get();
    }
    // Must be worked out before takeOut, which cuts the parent link and, with its result unused,
    // destroys the subtree the focus may be in.
    const bool hadFocus = FFocused && FFocused->IsInSubtreeOf(n);
    takeOut(n);
    if (next)
        setFocusedQuietly(next);
    else if (hadFocus)
        setFocusedQuietly(nullptr);
    else
        return;
    // Reached whenever a following node took the focus or the focused node was deleted; in the
    // second case without a successor the handler gets null.
    if (OnFocusChanged) OnFocusChanged(GetNodeHimokuData(FFocused));
}

void THimokuTreeRules::HimokuNameChange(int himokuIndex, const QString& name)
{
    if (THimokuData* d = GetNodeDataByIndex(himokuIndex)) d->DataName = name;
}

void THimokuTreeRules::SetNodeCode(int himokuIndex, int code)
{
    // Only this node's code changes. Its children's rows receive it as OYACODE when they are next
    // written, because writeNode reads the parent's code at that time.
    if (THimokuData* d = GetNodeDataByIndex(himokuIndex)) d->Code = code;
}

// ------------------------------------------------------------------ moves

bool THimokuTreeRules::NodeUpDown(bool up)
{
    THimokuTreeNode* n = FFocused;
    if (!n || !n->Parent) return false;
    const int i = n->ChildIndex();
    auto& sibs = n->Parent->Children;
    if (up) {
        if (i <= 0 || n->Level() == 0) return false;
        sibs[size_t(i) - 1]->Expanded = !sibs[size_t(i) - 1]->Children.empty() || sibs[size_t(i) - 1]->Expanded;
        // Only the owning pointers trade places, so the focus stays on the moved node. The
        // neighbour with children is opened first, which lets its content be seen beside the node.
        std::swap(sibs[size_t(i) - 1], sibs[size_t(i)]);
    } else {
        if (i + 1 >= int(sibs.size())) return false;
        sibs[size_t(i) + 1]->Expanded = !sibs[size_t(i) + 1]->Children.empty() || sibs[size_t(i) + 1]->Expanded;
        std::swap(sibs[size_t(i) + 1], sibs[size_t(i)]);
    }
    // Positions run through the whole tree, so even a swap of two neighbours renumbers all movable
    // nodes rather than just these two.
    SaveTreeToDataSet();
    return true;
}

bool THimokuTreeRules::NodeLevelUpDown(bool up)
{
    THimokuTreeNode* n = FFocused;
    if (!n || !n->Parent) return false;
    const int level = n->Level();
    if (up) {
        // A node at level 2 or deeper becomes the next sibling of its parent: one at level 2 ends
        // at level 1. No depth check is needed, as the subtree only gets shallower.
        if (level < 2) return false;
        THimokuTreeNode* parent = n->Parent;
        moveTo(n, parent->Parent, parent->ChildIndex() + 1);
    } else {
        if (level < 0 || level > 3) return false;
        const int i = n->ChildIndex();
        if (i <= 0) return false;
        // Moving down a level makes the node the last child of the sibling before it, so a first
        // child cannot move. A sibling out of view is refused, or the node would vanish into it.
        THimokuTreeNode* prev = n->Parent->Children[size_t(i) - 1].get();
        if (!CheckDepth(prev, n, THimokuDropMode::OnNode, true) || !prev->Shown()) return false;
        moveTo(n, prev, int(prev->Children.size()));
        prev->Expanded = true;
    }
    SaveTreeToDataSet();
    return true;
}

bool THimokuTreeRules::CheckDepth(const THimokuTreeNode* target, const THimokuTreeNode* moving,
                                  THimokuDropMode mode, bool showMessage) const
{
    if (!target || !moving) return false;
    // A category passes at any depth; the limit applies to the other kinds with what hangs below
    // them.
    if (moving->Data.NodeType == 60) return true;
    int maxLevel = moving->Level();
    bool hasCategory = false;
    deepest(*moving, moving->Level(), maxLevel, hasCategory);
    const int height = maxLevel - moving->Level() + 1;
    // A group without a category keeps one level free for a later one. On a target at level 2, an
    // empty group has height 1 and needs 3 + 1 = 4, the same as a group holding one category, with
    // height 2 and 4 + 0.
    const int reserve = hasCategory ? 0 : 1;
    int depth;
    switch (mode) {
    case THimokuDropMode::OnNode: depth = target->Level() + height; break;
    // depth is the level the deepest moved node would get. Beside the target the moved node shares
    // the target's level instead of lying one below it, hence the 1 less.
    case THimokuDropMode::Above:
    case THimokuDropMode::Below: depth = target->Level() + height - 1; break;
    default: return false;
    }
    if (depth + reserve <= MaxDepth) return true;
    if (showMessage)
        zk::showMessage(QStringLiteral("階層が深くなりすぎます。（最大%1階層まで）").arg(MaxDepth));
    return false;
}

bool THimokuTreeRules::CanDrop(const THimokuTreeNode* target, const THimokuTreeNode* moving,
                               THimokuDropMode mode, bool chart) const
{
    if (!target || !moving) return false;
    // p is the parent the node would get. A null one or the record-less root is refused, so
    // nothing can be dropped at the top level.
    const THimokuTreeNode* p = nullptr;
    if (mode == THimokuDropMode::OnNode)
        p = target;
    else if (mode == THimokuDropMode::Above || mode == THimokuDropMode::Below)
        p = target->Parent;
    if (!p || !p->HasRecord) return false;
    if (chart) {
        const int a = moving->Data.Bunrui1;
        int b = 0;
        // The nearest ancestor of kind 20, the new parent included, decides the side. Income and
        // expense may not cross over to each other, while assets and liabilities may mix.
        for (const THimokuTreeNode* q = p; q && q->HasRecord; q = q->Parent)
            if (q->Data.NodeType == 20) {
                b = q->Data.Bunrui1;
                break;
            }
        switch (a) {
        case bu1Iri: return b != bu1Deru;
        case bu1Deru: return b != bu1Iri;
        case bu1Sisan:
        case bu1Fusai: return b == bu1Sisan || b == bu1Fusai;
        default: return false;
        }
    }
    // Kind 40 is settled first and goes only under a kind 30 node of the same class. For the other
    // movable kinds a group accepts and a category refuses, and on the account page only kind 30
    // remains besides groups.
    if (moving->Data.NodeType == 40) return p->Data.NodeType == 30 && p->Data.Bunrui1 == moving->Data.Bunrui1;
    if (p->Data.NodeType == 50) return true;
    if (p->Data.NodeType == 60) return false;
    if (FSyuSiIdo == ssKouza) return p->Data.NodeType == 30;
    return true;
}

bool THimokuTreeRules::CanDrag(const THimokuTreeNode* node)
{
    return node && node->HasRecord && node->Enabled && isMovableKind(node->Data.NodeType);
}

bool THimokuTreeRules::CanDragOver(const THimokuTreeNode* target, const THimokuTreeNode* moving,
                                   THimokuDropMode mode) const
{
    // A target inside the moved subtree would make the node its own descendant and cut both off
    // from the root.
    if (!target || !CanDrag(moving) || target->IsInSubtreeOf(moving)) return false;
    switch (FTreeMode) {
    case tmFixSimulation: return false;
    case tmSimilation: return CanDrop(target, moving, mode, true);
    // Asked repeatedly during a drag, so the depth check shows no message here. The simulation
    // above skips the depth limit altogether.
    default: return CheckDepth(target, moving, mode, false) && CanDrop(target, moving, mode, false);
    }
}

bool THimokuTreeRules::Drop(THimokuTreeNode* target, THimokuTreeNode* moving, THimokuDropMode mode)
{
    // The frame asks before it accepts; asked again so that no drop breaks the rules.
    if (!CanDragOver(target, moving, mode)) return false;
    switch (mode) {
    // The target's index is taken while the moved node is still in place; moveTo corrects it when
    // both share a parent.
    case THimokuDropMode::Above: moveTo(moving, target->Parent, target->ChildIndex()); break;
    case THimokuDropMode::OnNode:
        moveTo(moving, target, 0);
        target->Expanded = true;
        if (target->ModelNode) target->ModelNode->SetExpanded(true);
        break;
    case THimokuDropMode::Below: moveTo(moving, target->Parent, target->ChildIndex() + 1); break;
    default: return false;
    }
    moving->Enabled = true;
    if (FTreeMode == tmNormal) {
        SaveTreeToDataSet();
    } else {
        // The simulation's own tree is regrouped the same way.
        TNode* movingModel = moving->Record && moving->Record->SimuNode ? moving->Record->SimuNode : moving->ModelNode;
        TNode* targetModel = target->Record && target->Record->SimuNode ? target->Record->SimuNode : target->ModelNode;
        if (movingModel && targetModel) {
            // The model move mirrors the node move above: before, as first child, or after. The
            // two must stay paired, or the model's order would differ from the tree's.
            const TNodeAttachMode how = mode == THimokuDropMode::Above   ? naInsertBefore
                                        : mode == THimokuDropMode::OnNode ? naAddChildFirst
                                                                          : naInsertAfter;
            movingModel->MoveTo(targetModel, how);
        }
        // The new siblings are series only while every ancestor is checked.
        bool allChecked = true;
        for (const THimokuTreeNode* q = moving->Parent; q && q->HasRecord; q = q->Parent)
            if (!q->Checked) allChecked = false;
        for (auto& c : moving->Parent->Children) {
            c->Enabled = allChecked;
            if (c->ModelNode) c->ModelNode->SetEnabled(allChecked);
            // What lies under each sibling depends on that sibling's new state, so the change is
            // carried down through the subtree.
            enableChildren(c.get(), c->Checked && c->Enabled);
        }
    }
    if (OnTreeChanged) OnTreeChanged();
    return true;
}

void THimokuTreeRules::SetExpanded(THimokuTreeNode* node, bool expanded)
{
    // An unchanged state returns early, so no change is reported for it. During loading the node
    // is set but the model is left alone.
    if (!node || node->Expanded == expanded) return;
    node->Expanded = expanded;
    if (FNowSetting) return;
    if (node->ModelNode) node->ModelNode->SetExpanded(expanded);
    if (OnTreeChanged) OnTreeChanged();
}

void THimokuTreeRules::enableChildren(THimokuTreeNode* node, bool parentOn)
{
    for (auto& c : node->Children) {
        // A node is enabled only if its parent is both checked and enabled. The ticks themselves
        // are kept: unticking A disables B and the C below it, and ticking A again enables B, and
        // C too if B is still ticked.
        c->Enabled = parentOn;
        if (c->ModelNode) c->ModelNode->SetEnabled(parentOn);
        enableChildren(c.get(), c->Checked && c->Enabled);
    }
}

void THimokuTreeRules::SetChecked(THimokuTreeNode* node, bool checked)
{
    // Ticks change only in the adjustable simulation; the fixed one ignores them, as does a node
    // without a record.
    if (!node || !node->HasRecord || FTreeMode != tmSimilation || FNowSetting) return;
    node->Checked = checked;
    if (node->ModelNode) node->ModelNode->SetChecked(checked);
    enableChildren(node, node->Checked && node->Enabled);
    if (OnTreeChanged) OnTreeChanged();
}

bool THimokuTreeRules::IsGreyed(const THimokuTreeNode* node) const
{
    if (FTreeMode == tmNormal || !node || !node->HasRecord) return false;
    // Anything below a category is greyed, because the category already stands for it. An opened
    // group with children is greyed too, since its children are then listed one by one.
    for (const THimokuTreeNode* p = node->Parent; p && p->HasRecord; p = p->Parent)
        if (p->Data.NodeType == 60) return true;
    return node->Expanded && !node->Children.empty() && node->Data.NodeType != 60;
}

// ------------------------------------------------------------------ rows

void THimokuTreeRules::writeNode(THimokuTreeNode* node)
{
    if (!FHimokuDataSet || !FHimokuDataSet->Active()) return;
    TClientDataSet& ds = *FHimokuDataSet;
    // Locate moves the data set's cursor, so a caller that needs its row must hold a CursorGuard.
    if (!ds.Locate(HimokuIndexField, node->Data.Index)) return;
    TField& pos = ds.FieldByName(kPos);
    TField& oya = ds.FieldByName(kOyaCode);
    TField& vis = ds.FieldByName(kVisible);
    const int code = ds.FieldByName(HimokuCodeField).AsInteger();
    const bool system = code >= 0 && code < 100;
    // The parent code comes from the node's link, not from Data.OyaCode, which moves do not
    // update. Under the root it is 0; under a group with code 102 it is 102.
    const int parentCode = node->Parent && node->Parent->HasRecord ? node->Parent->Data.Code : 0;
    // The tree never changes a row's visibility, the window's "表示する" does:
    // the record follows the row, so a move after that edit cannot undo it.
    if (!system && !vis.IsNull()) node->Data.Visible = vis.AsBoolean();
    // Rows that already agree stay out of the change log.
    const bool same = !pos.IsNull() && pos.AsInteger() == node->Data.Pos &&
                      (system || (!oya.IsNull() && oya.AsInteger() == parentCode && !vis.IsNull()));
    if (same) return;
    ds.Edit();
    pos.SetAsInteger(node->Data.Pos);
    if (!system) {
        oya.SetAsInteger(parentCode);
        vis.SetAsBoolean(node->Data.Visible);
    }
    ds.Post();
}

void THimokuTreeRules::SaveTreeToDataSet()
{
    if (!FHimokuDataSet || !FHimokuDataSet->Active()) return;
    CursorGuard guard(*FHimokuDataSet);
    int counter = 0;
    // One counter runs through the tree, hidden nodes included. A group with two categories,
    // followed by a third beside it, gives 1, 2, 3, 4. Kinds 20 and 30 are passed over and keep
    // their POS.
    for (THimokuTreeNode* n : Nodes()) {
        if (!isMovableKind(n->Data.NodeType)) continue;
        n->Data.Pos = ++counter;
        writeNode(n);
    }
}

int THimokuTreeRules::StateImageIndex(const THimokuTreeNode* node)
{
    if (!node || !node->HasRecord) return -1;
    // Judged by the Visible marks of the node and its ancestors, not by Hidden, so a visible row
    // under an invisible group gets the off image even while all rows are listed.
    const bool shown = node->Data.Visible && [&] {
        for (const THimokuTreeNode* p = node->Parent; p && p->HasRecord; p = p->Parent)
            if (!p->Data.Visible) return false;
        return true;
    }();
    switch (node->Data.NodeType) {
    case 20:
    case 30:
    case 40: return shown ? (node->Expanded ? 6 : 5) : (node->Expanded ? 8 : 7);
    case 50: return shown ? (node->Expanded ? 1 : 0) : (node->Expanded ? 8 : 7);
    case 60: return shown ? 2 : 4;
    default: return -1;
    }
}
