/*
 * Builds a tree of nodes over the shared category records for one display mode and derives from it
 * seven sub-trees with their record lists. TreeSet drives the work in a fixed order: nodes are
 * built and sorted, saved nodes reopened, code lists written, visibility settled, and only then
 * are the lists and sub-trees drawn from the result. The nodes only point at the records, but a
 * build also writes to them: node pointers, code lists, visibility and color numbers. Trees built
 * over the same records therefore see each other's changes, and the order of the builds matters.
 * The free functions at the end search a tree or collect codes and records from it.
 */
#include "HimokuTree.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <unordered_set>

std::unique_ptr<THimokuTree> MainHimokuTree;
std::unique_ptr<THimokuTree> SimuHimokuTree;
std::unique_ptr<THimokuTree> FixbHimokuTree;
bool UseHimokuGroup = false;

namespace {

// Gives the base name to which the constructor adds each sub-tree's suffix, as in
// "FixbTreeIriHimoku". An unlisted mode counts as main, as it does in nodeField.
QString treeName(THimokuTreeMode mode)
{
    switch (mode) {
    case hmSimu:
        return QStringLiteral("SimuTree");
    case hmFixb:
        return QStringLiteral("FixbTree");
    case hmMain:
    default:
        return QStringLiteral("MainTree");
    }
}

// Orders siblings by their display position; where a position is missing,
// classifying nodes go after categories.
void compareHimoku(TTree*, TNode* node1, TNode* node2, int& compare)
{
    // Stays 0, a tie, when a record is missing or no rule below applies. Positions count only when
    // both are set: two categories with Pos 5 and -1 compare as equal.
    compare = 0;
    const PHimokuData a = HimokuOf(node1);
    const PHimokuData b = HimokuOf(node2);
    if (!a || !b) return;
    if (a->Pos != -1 && b->Pos != -1) {
        compare = a->Pos < b->Pos ? -1 : (a->Pos > b->Pos ? 1 : 0);
    } else if (BunruiNodeSet.Contains(a->NodeType) && b->NodeType == ntCategory) {
        compare = 1;
    } else if (a->NodeType == ntCategory && BunruiNodeSet.Contains(b->NodeType)) {
        compare = -1;
    }
}

bool isAccountSide(TBunrui1 bu1) { return bu1 == bu1Sisan || bu1 == bu1Fusai; }

// The node or a record below it is handled as income or expense.
bool hasSyusiHandle(const TNode* node, bool includeSelf)
{
    // The flag matters only for the node the caller passes; the recursion always includes the
    // child itself. The search goes through unflagged nodes too, so a flag at any depth is found.
    if (includeSelf) {
        const PHimokuData rec = HimokuOf(node);
        if (rec && rec->SyusiHandle) return true;
    }
    for (const TNode* child : node->ChildList())
        if (child && hasSyusiHandle(child, true)) return true;
    return false;
}

// A category lies below the node: as a child, or below classifying children.
bool hasCategoryBelow(const TNode* node)
{
    // Children that are neither categories nor classifying nodes are not searched, and a child
    // without a record ends its branch.
    for (const TNode* child : node->ChildList()) {
        const PHimokuData rec = HimokuOf(child);
        if (!rec) continue;
        if (rec->NodeType == ntCategory) return true;
        if (BunruiNodeSet.Contains(rec->NodeType) && hasCategoryBelow(child)) return true;
    }
    return false;
}

// Keeps the order of first appearance. The search is linear, so the cost grows with the length of
// the list.
void appendUnique(TCodeList& list, int code)
{
    if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
}

}  // namespace

// ---------------------------------------------------------------------------

THimokuTree::THimokuTree(THimokuTreeMode inTreeMode) : FTreeMode(inTreeMode)
{
    // Must be set before the sub-trees are made, because the lambda below reads Name.
    Name = treeName(inTreeMode);
    const auto sub = [this](const char* suffix) {
        auto tree = std::make_unique<TTree>();
        tree->Name = Name + QLatin1String(suffix);
        return tree;
    };
    FIriHimokuTree = sub("IriHimoku");
    FDeruHimokuTree = sub("DeruHimoku");
    FKouzaHimokuTree = sub("KouzaHimoku");
    FBu1IriHimokuTree = sub("Bu1IriHimoku");
    FBu1DeruHimokuTree = sub("Bu1DeruHimoku");
    FBu1SisanHimokuTree = sub("Bu1SisanHimoku");
    FBu1FusaiHimokuTree = sub("Bu1FusaiHimoku");
    // Only this tree gets the comparison. The sub-trees are filled from lists collected after the
    // sort and take their sibling order from there.
    SetOnCompare(compareHimoku);
}

THimokuTree::~THimokuTree()
{
    // These are borrowed pointers to nodes of this tree, so they are cleared and not deleted.
    FIriNode = FDeruNode = FKouzaNode = FSisanNode = FFusaiNode = nullptr;
}

// Returns an empty tree of the same mode; no nodes, lists or root record are carried over.
std::unique_ptr<TTree> THimokuTree::Create() const { return std::make_unique<THimokuTree>(FTreeMode); }

// Each record holds one node pointer per mode, which lets trees of different modes share the same
// records. It returns a reference, so buildMainTree can assign through it.
TNode*& THimokuTree::nodeField(THimokuData& rec) const
{
    switch (FTreeMode) {
    case hmSimu:
        return rec.SimuNode;
    case hmFixb:
        return rec.FixbNode;
    case hmMain:
    default:
        return rec.MainNode;
    }
}

int THimokuTree::parentCodeOf(const THimokuData& rec, bool fixbRule) const
{
    // Under the fixb rule an asset or liability hangs directly under its classification, past any
    // user group. With Bunrui 51 and OyaCode 120 the parent code is 51; without the rule it is
    // 120.
    return fixbRule && isAccountSide(rec.Bunrui1) ? int(rec.Bunrui) : rec.OyaCode;
}

// Scans the nodes in list order and returns the pointer stored in the first matching record for
// this mode. Null when no node has the code, so records left out of the tree are not found.
TNode* THimokuTree::GetNodeByCode(int inCode) const
{
    for (const auto& n : NodeList()) {
        const PHimokuData rec = HimokuOf(n.get());
        if (rec && rec->Code == inCode) return nodeField(*rec);
    }
    return nullptr;
}

void THimokuTree::buildMainTree(const THimokuTreeSource& source)
{
    Clear();
    TNode* top = TopNode();
    top->SetData(source.Root);
    top->SetExpanded(true);
    top->Name = QStringLiteral("TopNode");
    if (source.Root) nodeField(*source.Root) = top;

    // The root is not entered here, so a parent code of 0 finds no entry for it and goes on to the
    // fallback below. With duplicate codes the first record takes the children.
    QHash<int, TNode*> byCode;
    for (const PHimokuData rec : *source.AllList) {
        if (rec->Code == 99) continue;  // the suspense record is never a node
        // Hidden groups still get a node at this point. Were they skipped, their children would
        // find no parent, fall back to the classification and show up there; removeHidden takes
        // them out together later.
        if (!rec->Visible && rec->NodeType == ntCategory) continue;
        TNode* node = AddChildObject(top, rec);
        nodeField(*rec) = node;
        node->Name = rec->DataName;
        if (rec->NodeType == ntUserGroup) node->SetExpanded(false);
        if (!byCode.contains(rec->Code)) byCode.insert(rec->Code, node);
    }

    // Hang every node under its parent. A parent code naming no node falls
    // back to the parent classification, and then the node stays on top; so
    // does a node whose parent lies below it (a loop of parent codes), since
    // MoveTo refuses such a move.
    const bool fixbRule = FTreeMode == hmFixb;
    // A copy of the pointers, so that the loop does not depend on what MoveTo does to the node
    // list.
    std::vector<TNode*> nodes;
    nodes.reserve(NodeList().size());
    for (const auto& n : NodeList()) nodes.push_back(n.get());
    for (TNode* node : nodes) {
        const PHimokuData rec = HimokuOf(node);
        TNode* parent = byCode.value(parentCodeOf(*rec, fixbRule), nullptr);
        // The size check must come before the table is indexed. For example, a record with OyaCode
        // 130 and Bunrui 2, where no node 130 exists, goes under the ParentCode of table entry 2
        // if that code has a node.
        if (!parent && source.Bunrui && rec->Bunrui < BunruiTableSize)
            parent = byCode.value(int((*source.Bunrui)[rec->Bunrui].ParentCode), nullptr);
        if (parent && parent != node) node->MoveTo(parent, naAdd);
    }

    // Hidden groups and categories go with everything below them.
    const std::function<void(TNode*)> removeHidden = [&](TNode* node) {
        // Runs backwards so that removing a child does not shift the indexes still to be visited.
        for (int i = node->ChildCount() - 1; i >= 0; --i) {
            TNode* child = node->GetChildren(i);
            removeHidden(child);
            const PHimokuData rec = HimokuOf(child);
            if (rec && !rec->Visible && (rec->NodeType == ntUserGroup || rec->NodeType == ntCategory))
                RemoveNode(child);
        }
    };
    removeHidden(top);

    // Account classes without accounts are left out.
    const std::function<void(TNode*)> removeEmptyClasses = [&](TNode* node) {
        for (int i = node->ChildCount() - 1; i >= 0; --i) {
            TNode* child = node->GetChildren(i);
            const PHimokuData rec = HimokuOf(child);
            if (rec && rec->NodeType == ntAccountClass && child->ChildCount() == 0)
                RemoveNode(child);
            else
                removeEmptyClasses(child);
        }
    };
    // Has to follow removeHidden, since taking out hidden accounts can leave a class empty.
    removeEmptyClasses(top);

    // Looked up after the removals, so none of these points to a removed node. Each is null when
    // its code is not in the tree.
    FIriNode = GetNodeByCode(1);
    FDeruNode = GetNodeByCode(2);
    FKouzaNode = GetNodeByCode(3);
    FSisanNode = GetNodeByCode(51);
    FFusaiNode = GetNodeByCode(52);
    for (TNode* n : {FIriNode, FDeruNode, FKouzaNode, FSisanNode, FFusaiNode})
        if (n) n->SetExpanded(true);
}

// Writes the code lists into the records. For a node 110 with children 111 and 112, of which only
// 112 has SyusiHandle, the full list is "110,111,112" and the other one "110,112".
void THimokuTree::setCodeLists()
{
    for (const auto& n : NodeList()) {
        TNode* node = n.get();
        const PHimokuData rec = HimokuOf(node);
        if (!rec) continue;
        // A childless node leaves the record's child lists as they were, so lists written by an
        // earlier build over the same records remain.
        if (node->ChildCount() > 0) {
            TCodeList all{rec->Code};
            const std::function<void(const TNode*)> walkAll = [&](const TNode* parent) {
                for (const TNode* child : parent->ChildList()) {
                    if (const PHimokuData c = HimokuOf(child)) appendUnique(all, c->Code);
                    walkAll(child);
                }
            };
            walkAll(node);
            TCodeList syusi{rec->Code};
            const std::function<void(const TNode*)> walkSyusi = [&](const TNode* parent) {
                for (const TNode* child : parent->ChildList()) {
                    const PHimokuData c = HimokuOf(child);
                    // An unflagged child ends its branch here: flagged records below it are not
                    // listed, although hasSyusiHandle would find them.
                    if (!c || !c->SyusiHandle) continue;
                    appendUnique(syusi, c->Code);
                    walkSyusi(child);
                }
            };
            walkSyusi(node);
            rec->ChildHimokuList = std::move(all);
            rec->ChildHimokuListStr = CodeListToStr(rec->ChildHimokuList);
            rec->ChildHimokuList_SyusiHandle = std::move(syusi);
            rec->ChildHimokuListStr_SyusiHandle = CodeListToStr(rec->ChildHimokuList_SyusiHandle);
        }
        // Ancestors, nearest first, up to the root code 0.
        for (const TNode* p = node->Parent(); p; p = p->Parent())
            if (const PHimokuData a = HimokuOf(p)) appendUnique(rec->ParentHimokuList, a->Code);
    }
}

void THimokuTree::collectList(TPHimokuArray& list, TBunrui1 bu1, bool syusiOnly, bool tokubetuShow) const
{
    // Parents are listed before their children, in the sorted order of the tree. A record that
    // fails a test takes its whole branch with it, even if records below would pass.
    const std::function<void(const TNode*)> walk = [&](const TNode* parent) {
        for (const TNode* child : parent->ChildList()) {
            const PHimokuData rec = HimokuOf(child);
            if (!rec || rec->Bunrui1 != bu1 || !rec->Visible || (rec->Tokubetu && !tokubetuShow)) continue;
            // The full mode lists each record that passed and clears its NonParentVisible. The
            // other mode lists only records that are flagged or have a flagged one below, and
            // leaves that field alone.
            if (!syusiOnly) {
                list.push_back(rec);
                rec->NonParentVisible = false;
            } else if (hasSyusiHandle(child, true)) {
                list.push_back(rec);
            }
            // Categories are not descended into, and a classifying node without categories is
            // listed but not searched further.
            if (BunruiNodeSet.Contains(rec->NodeType) && hasCategoryBelow(child)) walk(child);
        }
    };
    walk(TopNode());
}

void THimokuTree::buildSubTree(TTree& tree, const TPHimokuArray& list, bool fixbRule,
                               const std::array<TBunruiRec, BunruiTableSize>* bunrui) const
{
    // The sub-tree gets nodes of its own on the same records. The node pointers in the records are
    // not touched and keep pointing into the mode trees.
    tree.Clear();
    TNode* top = tree.TopNode();
    top->SetData(FRoot);
    for (const PHimokuData rec : list) tree.AddChildObject(top, rec)->Name = rec->DataName;
    std::vector<TNode*> nodes;
    for (const auto& n : tree.NodeList()) nodes.push_back(n.get());
    for (TNode* node : nodes) {
        const PHimokuData rec = HimokuOf(node);
        // The parent is sought inside the sub-tree itself, so a record whose parent was filtered
        // out of the list moves to its classification's parent or stays on top.
        TNode* parent = FindNodeByCode(&tree, parentCodeOf(*rec, fixbRule));
        if (!parent && bunrui && rec->Bunrui < BunruiTableSize)
            parent = FindNodeByCode(&tree, int((*bunrui)[rec->Bunrui].ParentCode));
        if (parent && parent != node) node->MoveTo(parent, naAddChild);
    }
}

void THimokuTree::TreeSet(const THimokuTreeSource& source)
{
    // Set first, because buildSubTree puts FRoot on the top node of every sub-tree.
    FRoot = source.Root;
    FKouzaUse = source.KouzaUse;

    buildMainTree(source);
    // The lists, color numbers and sub-trees below all follow the order set here.
    AlphaSort(true);

    // Takes the form GetOpenNodeCodeList returns and only opens nodes. With "1,x,51" nodes 1 and
    // 51 are opened, while x is looked up as code -1.
    for (const QString& item : source.OpenNodes.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int code = item.trimmed().toInt(&ok);
        if (TNode* node = GetNodeByCode(ok ? code : -1)) node->SetExpanded(true);
    }

    setCodeLists();

    // Classifications and groups are shown only when they hold something.
    for (THimokuData& rec : *source.Records) {
        // Needs the lists from setCodeLists. Those start with the record's own code, so a group
        // needs more than one entry to hold anything. Codes below 100 can be switched on or off
        // here; a group can only be switched off. Code 99 never has a node, so setCodeLists gives
        // it no list.
        if (rec.Code < 100)
            rec.Visible = !rec.ChildHimokuList.empty();
        else if (rec.NodeType != ntCategory)
            rec.Visible = rec.Visible && rec.ChildHimokuList.size() > 1;
    }

    if (FTreeMode == hmMain) {
        FHasVisibleGroup = false;
        for (const auto& n : NodeList()) {
            const PHimokuData rec = HimokuOf(n.get());
            if (rec && rec->NodeType == ntUserGroup && rec->Visible) {
                FHasVisibleGroup = true;
                break;
            }
        }
    }

    if (FTreeMode == hmSimu) {
        // Numbers visible records from 0, parent before children: a first node with two children
        // takes 0, 1 and 2, and its next sibling 3. A hidden record uses no number and ends its
        // branch.
        int color = 0;
        const std::function<void(const TNode*)> number = [&](const TNode* parent) {
            for (const TNode* child : parent->ChildList()) {
                const PHimokuData rec = HimokuOf(child);
                if (!rec || !rec->Visible) continue;
                rec->ColorIndex = color++;
                number(child);
            }
        };
        number(TopNode());
    }

    const bool tokubetu = source.TokubetuShow;
    // collectList only appends, so old entries must be cleared first. That also lets the flagged
    // accounts follow the income or expense records in the same list.
    FIriAllHimokuTreeList.clear();
    FDeruAllHimokuTreeList.clear();
    FKouzaAllHimokuTreeList.clear();
    collectList(FIriAllHimokuTreeList, bu1Iri, false, tokubetu);
    collectList(FDeruAllHimokuTreeList, bu1Deru, false, tokubetu);
    if (source.KouzaUse) {
        for (TPHimokuArray* list : {&FIriAllHimokuTreeList, &FDeruAllHimokuTreeList}) {
            collectList(*list, bu1Sisan, true, tokubetu);
            collectList(*list, bu1Fusai, true, tokubetu);
        }
    }
    collectList(FKouzaAllHimokuTreeList, bu1Sisan, false, tokubetu);
    collectList(FKouzaAllHimokuTreeList, bu1Fusai, false, tokubetu);
    // These three follow OyaCode in every mode. The fixb rule applies only to the asset and
    // liability trees in the table below.
    buildSubTree(*FIriHimokuTree, FIriAllHimokuTreeList, false, source.Bunrui);
    buildSubTree(*FDeruHimokuTree, FDeruAllHimokuTreeList, false, source.Bunrui);
    buildSubTree(*FKouzaHimokuTree, FKouzaAllHimokuTreeList, false, source.Bunrui);

    const bool fixb = FTreeMode == hmFixb;
    const struct {
        TPHimokuArray* list;
        TTree* tree;
        TBunrui1 bu1;
        bool fixbRule;
    } bu1Trees[] = {
        {&FBu1IriAllHimokuTreeList, FBu1IriHimokuTree.get(), bu1Iri, false},
        {&FBu1DeruAllHimokuTreeList, FBu1DeruHimokuTree.get(), bu1Deru, false},
        {&FBu1SisanAllHimokuTreeList, FBu1SisanHimokuTree.get(), bu1Sisan, fixb},
        {&FBu1FusaiAllHimokuTreeList, FBu1FusaiHimokuTree.get(), bu1Fusai, fixb},
    };
    for (const auto& t : bu1Trees) {
        t.list->clear();
        collectList(*t.list, t.bu1, false, tokubetu);
        buildSubTree(*t.tree, *t.list, t.fixbRule, source.Bunrui);
    }
}

QString THimokuTree::GetOpenNodeCodeList() const
{
    QStringList codes;
    const std::function<void(const TNode*)> walk = [&](const TNode* parent) {
        for (const TNode* child : parent->ChildList()) {
            // A closed node ends its branch, so open nodes beneath it are not remembered.
            if (!child->Expanded()) continue;
            if (const PHimokuData rec = HimokuOf(child)) codes << QString::number(rec->Code);
            walk(child);
        }
    };
    walk(TopNode());
    return codes.join(u',');
}

// The returned tree stays owned by this object; other values give null. The sub-tree objects live
// as long as this tree, but their nodes are replaced by each TreeSet.
TTree* THimokuTree::GetSyuSiIdoHimokuTree(TSyuSiIdo inSyuSiIdo) const
{
    switch (inSyuSiIdo) {
    case ssIri:
        return FIriHimokuTree.get();
    case ssDeru:
        return FDeruHimokuTree.get();
    case ssKouza:
        return FKouzaHimokuTree.get();
    default:
        return nullptr;
    }
}

TTree* THimokuTree::GetBu1HimokuTree(TBunrui1 inBu1) const
{
    switch (inBu1) {
    case bu1Iri:
        return FBu1IriHimokuTree.get();
    case bu1Deru:
        return FBu1DeruHimokuTree.get();
    case bu1Sisan:
        return FBu1SisanHimokuTree.get();
    case bu1Fusai:
        return FBu1FusaiHimokuTree.get();
    default:
        return nullptr;
    }
}

// Copies the matching part of this tree, with its node states, into a new tree that the caller
// owns. The records are shared, and their node pointers still lead to the mode trees.
std::unique_ptr<TTree> THimokuTree::GetBu1SetHimokuTree(TBunrui1Set inBu1, bool inSimulation, bool inValidOnly,
                                                        bool inTokubetuShow) const
{
    auto result = std::make_unique<TTree>();
    result->TopNode()->SetData(FRoot);
    const bool accountsOnly = inBu1 == TBunrui1Set{bu1Sisan, bu1Fusai};
    // Shared by the whole copy and never reset. Once an asset or liability node of type 20 is met,
    // later nodes skip the class tests, but still have to pass the visibility, simulation and
    // special-record tests that come first.
    bool accountsReached = false;

    const auto taken = [&](const TNode* node, const THimokuData& rec) {
        if (!rec.Visible) return false;
        // inValidOnly has an effect only together with inSimulation. The state is read from the
        // simulation tree's node, whatever this tree's mode, and a record without such a node is
        // refused.
        if (inValidOnly && inSimulation && !(rec.SimuNode && rec.SimuNode->Checked() && rec.SimuNode->Enabled()))
            return false;
        if (!inTokubetuShow && rec.Tokubetu) return false;
        if (accountsReached) return true;
        if (accountsOnly && rec.NodeType == 20) {
            accountsReached = isAccountSide(rec.Bunrui1);
            return accountsReached;
        }
        if (inBu1.Contains(rec.Bunrui1)) return true;
        // Outside the wanted classes, a node is still taken if it or something below it is
        // flagged. This keeps the path down to a flagged account, because copy does not look below
        // a refused node.
        return FKouzaUse && hasSyusiHandle(node, true);
    };
    const std::function<void(const TNode*, TNode*)> copy = [&](const TNode* from, TNode* into) {
        for (const TNode* child : from->ChildList()) {
            const PHimokuData rec = HimokuOf(child);
            if (!rec || !taken(child, *rec)) continue;
            TNode* node = result->AddChildObject(into, rec);
            node->Name = child->Name;
            node->SetChecked(child->Checked());
            node->SetEnabled(child->Enabled());
            node->SetExpanded(child->Expanded());
            node->SetVisible(child->Visible());
            node->SetHasChildren(child->HasChildren());
            copy(child, node);
        }
    };
    copy(TopNode(), result->TopNode());
    return result;
}

void THimokuTree::SwapContent(THimokuTree& other) noexcept
{
    // The named nodes and lists must change hands together with the nodes they belong to.
    // FTreeMode is not swapped, so both trees need the same mode, or nodeField would read the
    // wrong pointer.
    SwapNodes(other);
    std::swap(FIriNode, other.FIriNode);
    std::swap(FDeruNode, other.FDeruNode);
    std::swap(FKouzaNode, other.FKouzaNode);
    std::swap(FSisanNode, other.FSisanNode);
    std::swap(FFusaiNode, other.FFusaiNode);
    FIriAllHimokuTreeList.swap(other.FIriAllHimokuTreeList);
    FDeruAllHimokuTreeList.swap(other.FDeruAllHimokuTreeList);
    FKouzaAllHimokuTreeList.swap(other.FKouzaAllHimokuTreeList);
    FBu1IriAllHimokuTreeList.swap(other.FBu1IriAllHimokuTreeList);
    FBu1DeruAllHimokuTreeList.swap(other.FBu1DeruAllHimokuTreeList);
    FBu1SisanAllHimokuTreeList.swap(other.FBu1SisanAllHimokuTreeList);
    FBu1FusaiAllHimokuTreeList.swap(other.FBu1FusaiAllHimokuTreeList);
    // Swaps the nodes and not the tree objects, so pointers handed out by GetSyuSiIdoHimokuTree
    // and GetBu1HimokuTree still lead to trees of this object.
    FIriHimokuTree->SwapNodes(*other.FIriHimokuTree);
    FDeruHimokuTree->SwapNodes(*other.FDeruHimokuTree);
    FKouzaHimokuTree->SwapNodes(*other.FKouzaHimokuTree);
    FBu1IriHimokuTree->SwapNodes(*other.FBu1IriHimokuTree);
    FBu1DeruHimokuTree->SwapNodes(*other.FBu1DeruHimokuTree);
    FBu1SisanHimokuTree->SwapNodes(*other.FBu1SisanHimokuTree);
    FBu1FusaiHimokuTree->SwapNodes(*other.FBu1FusaiHimokuTree);
    std::swap(FRoot, other.FRoot);
    std::swap(FKouzaUse, other.FKouzaUse);
    std::swap(FHasVisibleGroup, other.FHasVisibleGroup);
}

void THimokuTree::SetRootData(THimokuData* root)
{
    // The root pointer is held in nine places: FRoot, this tree's top node and the seven sub-tree
    // tops. All must change together when the root record is replaced.
    FRoot = root;
    TopNode()->SetData(root);
    for (TTree* t : {FIriHimokuTree.get(), FDeruHimokuTree.get(), FKouzaHimokuTree.get(), FBu1IriHimokuTree.get(),
                     FBu1DeruHimokuTree.get(), FBu1SisanHimokuTree.get(), FBu1FusaiHimokuTree.get()})
        t->TopNode()->SetData(root);
}

// ---------------------------------------------------------------------------

QString CodeListToStr(const TCodeList& list)
{
    QStringList parts;
    parts.reserve(qsizetype(list.size()));
    for (int code : list) parts << QString::number(code);
    return parts.join(u',');
}

// Lists the node's own code first and then everything below it, hidden records included. Unlike
// ChildHimokuList it keeps duplicates; a null node gives an empty list.
TCodeList GetNodeCodeList(const TNode* node)
{
    TCodeList result;
    const std::function<void(const TNode*)> walk = [&](const TNode* n) {
        if (const PHimokuData rec = HimokuOf(n)) result.push_back(rec->Code);
        for (const TNode* child : n->ChildList())
            if (child) walk(child);
    };
    if (node) walk(node);
    return result;
}

// Returns the given tree's own node, so it also works on sub-trees, where GetNodeByCode would lead
// to the mode tree's node. The first match in list order wins.
TNode* FindNodeByCode(const TTree* tree, int code)
{
    if (!tree) return nullptr;
    for (const auto& n : tree->NodeList()) {
        const PHimokuData rec = HimokuOf(n.get());
        if (rec && rec->Code == code) return n.get();
    }
    return nullptr;
}

TNode* FindNodeByNodeType(const TTree* tree, THimokuNodeTypeSet types)
{
    if (!tree) return nullptr;
    for (const auto& n : tree->NodeList()) {
        const PHimokuData rec = HimokuOf(n.get());
        if (rec && types.Contains(rec->NodeType)) return n.get();
    }
    return nullptr;
}

TPHimokuArray GetCheckedHimokuList(const TTree* tree)
{
    TPHimokuArray result;
    if (!tree) return result;
    const std::function<void(const TNode*)> walk = [&](const TNode* parent) {
        for (const TNode* child : parent->ChildList()) {
            const PHimokuData rec = HimokuOf(child);
            if (!rec) continue;
            // An open group is represented by its children, a closed one by its own check mark.
            // With 111 checked and 112 unchecked under group 110, the result is 111 while 110 is
            // open; closed, it is 110 if that is checked and enabled, otherwise nothing.
            if (child->ChildCount() > 0 && child->Expanded() && rec->NodeType != ntCategory)
                walk(child);
            else if (child->Checked() && child->Enabled())
                result.push_back(rec);
        }
    };
    walk(tree->TopNode());
    return result;
}
