#pragma once
// The category trees of the open book: ordered trees whose nodes point at the
// category records of the model (HimokuListMaker.h). A book has three: the
// main tree of entry screens and tables, the simulation tree of the charts
// (its check marks select series; it numbers the chart colours) and the
// fixed-classification tree, in which every asset or liability record hangs
// directly under its account class. Each also keeps flat record lists in
// display order for income, expense and accounts and for each first
// classification, and a small tree built from each list.
//
// Nodes belong to their tree; records belong to the model and are never
// freed by a tree. Main thread only.
#include "DefineUnit.h"
#include "Tree.h"

#include <QString>

#include <array>
#include <memory>

// What a build reads: the model's records and the options of the book.
struct THimokuTreeSource {
    THimokuArray* Records = nullptr;         // every record (HimokuRecords)
    const TPHimokuArray* AllList = nullptr;  // the records in tree order (AllHimokuList)
    THimokuData* Root = nullptr;             // the data of every top node
    const std::array<TBunruiRec, BunruiTableSize>* Bunrui = nullptr;
    bool TokubetuShow = false;  // special records are shown
    bool KouzaUse = true;       // accounts are in use
    // Codes of the nodes the user left open, as comma text (the book's value
    // in the registry section "DataOpenNodes"); empty when none are to be opened.
    QString OpenNodes;
};

// The record a node carries; null for a missing node.
inline PHimokuData HimokuOf(const TNode* node) { return node ? static_cast<PHimokuData>(node->Data()) : nullptr; }

class THimokuTree : public TTree {
public:
    explicit THimokuTree(THimokuTreeMode inTreeMode);
    ~THimokuTree() override;

    // A new empty tree of the same mode.
    std::unique_ptr<TTree> Create() const override;

    THimokuTreeMode TreeMode() const { return FTreeMode; }

    // The nodes of codes 1, 2, 3, 51 and 52 after a build; null when absent.
    TNode* IriNode() const { return FIriNode; }
    TNode* DeruNode() const { return FDeruNode; }
    TNode* KouzaNode() const { return FKouzaNode; }
    TNode* SisanNode() const { return FSisanNode; }
    TNode* FusaiNode() const { return FFusaiNode; }

    const TPHimokuArray& IriAllHimokuTreeList() const { return FIriAllHimokuTreeList; }
    const TPHimokuArray& DeruAllHimokuTreeList() const { return FDeruAllHimokuTreeList; }
    const TPHimokuArray& KouzaAllHimokuTreeList() const { return FKouzaAllHimokuTreeList; }
    const TPHimokuArray& Bu1IriAllHimokuTreeList() const { return FBu1IriAllHimokuTreeList; }
    const TPHimokuArray& Bu1DeruAllHimokuTreeList() const { return FBu1DeruAllHimokuTreeList; }
    const TPHimokuArray& Bu1SisanAllHimokuTreeList() const { return FBu1SisanAllHimokuTreeList; }
    const TPHimokuArray& Bu1FusaiAllHimokuTreeList() const { return FBu1FusaiAllHimokuTreeList; }

    // Rebuilds the tree, its record lists and sub-trees from the source, and
    // updates the records' node fields of this mode, code lists and
    // visibility (the simulation tree also numbers the chart colours).
    void TreeSet(const THimokuTreeSource& source);

    // The node of the record with that code in this tree; null when none.
    TNode* GetNodeByCode(int inCode) const;
    // The codes of the open nodes as comma text: a collapsed node hides
    // everything below it.
    QString GetOpenNodeCodeList() const;
    // ssIri, ssDeru, ssKouza: the matching sub-tree; null otherwise.
    TTree* GetSyuSiIdoHimokuTree(TSyuSiIdo inSyuSiIdo) const;
    // bu1Iri .. bu1Fusai: the matching first-classification tree; null otherwise.
    TTree* GetBu1HimokuTree(TBunrui1 inBu1) const;
    // A new filtered copy of this tree for the first classifications inBu1;
    // with inValidOnly and inSimulation only records whose simulation-tree
    // node is checked and enabled, with everything below them.
    std::unique_ptr<TTree> GetBu1SetHimokuTree(TBunrui1Set inBu1, bool inSimulation, bool inValidOnly,
                                               bool inTokubetuShow) const;

    // After a build of the main tree: some node holds a visible user group.
    bool HasVisibleGroup() const { return FHasVisibleGroup; }

    // Exchanges everything a build made (nodes, node fields, lists and the
    // sub-trees' nodes) with another tree of the same mode; the names and
    // events of both tree objects stay as they are.
    void SwapContent(THimokuTree& other) noexcept;
    // Makes `root` the data of the top node of the tree and of its sub-trees.
    void SetRootData(THimokuData* root);

private:
    void buildMainTree(const THimokuTreeSource& source);
    void setCodeLists();
    void collectList(TPHimokuArray& list, TBunrui1 bu1, bool syusiOnly, bool tokubetuShow) const;
    void buildSubTree(TTree& tree, const TPHimokuArray& list, bool fixbRule,
                      const std::array<TBunruiRec, BunruiTableSize>* bunrui) const;
    int parentCodeOf(const THimokuData& rec, bool fixbRule) const;
    TNode*& nodeField(THimokuData& rec) const;

    THimokuTreeMode FTreeMode;
    TNode* FIriNode = nullptr;
    TNode* FDeruNode = nullptr;
    TNode* FKouzaNode = nullptr;
    TNode* FSisanNode = nullptr;
    TNode* FFusaiNode = nullptr;
    TPHimokuArray FIriAllHimokuTreeList;
    TPHimokuArray FDeruAllHimokuTreeList;
    TPHimokuArray FKouzaAllHimokuTreeList;
    std::unique_ptr<TTree> FIriHimokuTree;
    std::unique_ptr<TTree> FDeruHimokuTree;
    std::unique_ptr<TTree> FKouzaHimokuTree;
    TPHimokuArray FBu1IriAllHimokuTreeList;
    TPHimokuArray FBu1DeruAllHimokuTreeList;
    TPHimokuArray FBu1SisanAllHimokuTreeList;
    TPHimokuArray FBu1FusaiAllHimokuTreeList;
    std::unique_ptr<TTree> FBu1IriHimokuTree;
    std::unique_ptr<TTree> FBu1DeruHimokuTree;
    std::unique_ptr<TTree> FBu1SisanHimokuTree;
    std::unique_ptr<TTree> FBu1FusaiHimokuTree;

    // From the last build.
    THimokuData* FRoot = nullptr;
    bool FKouzaUse = true;
    bool FHasVisibleGroup = false;
};

// The codes joined by commas, without blanks; empty for an empty list.
QString CodeListToStr(const TCodeList& list);
// The codes of the node's record and of all its descendants, in pre-order
// (a top node contributes the root code 0).
TCodeList GetNodeCodeList(const TNode* node);
// The first node of the tree's node list whose record has that code; null when none.
TNode* FindNodeByCode(const TTree* tree, int code);
// The first node of the node list whose record's kind is in the set; null when none.
TNode* FindNodeByNodeType(const TTree* tree, THimokuNodeTypeSet types);
// The records that stand for one chart series each: an expanded node with
// children that is no category is descended into instead of being listed;
// any other node is listed when it is checked and enabled.
TPHimokuArray GetCheckedHimokuList(const TTree* tree);

// The three category trees of the open book; made by the first rebuild of the
// category model and freed with it (FreeHimokuModel).
extern std::unique_ptr<THimokuTree> MainHimokuTree;
extern std::unique_ptr<THimokuTree> SimuHimokuTree;
extern std::unique_ptr<THimokuTree> FixbHimokuTree;
// The main tree holds a visible user group; tree grids show tree lines then.
extern bool UseHimokuGroup;
