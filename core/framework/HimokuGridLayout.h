#pragma once
// Laying the category trees out as the rows of a tree money grid, and the
// row nodes a grid holds for them.
//
// A grid holds its rows' nodes weakly. The adapters over the tree nodes are
// owned here, one per TNode, and must be dropped before the trees are
// rebuilt or freed: TTree frees its nodes on Clear, and a freed node's
// address may be handed to a new node, so an adapter kept across a rebuild
// would read a freed node or silently show the wrong one. TreeRebuilt drops
// them all and lets each grid bind its rows again.
#include "DefineUnit.h"
#include "ExpandCurrencyGrid.h"
#include "GridRowNode.h"
#include "Tree.h"

#include <initializer_list>
#include <memory>
#include <unordered_map>

class THimokuGridRows;

// IGridRowNode over a category-tree node whose Data is a THimokuData.
class THimokuGridRowNode final : public IGridRowNode {
public:
    THimokuGridRowNode(TNode* node, THimokuGridRows* owner) : m_node(node), m_owner(owner) {}

    TNode* Node() const { return m_node; }
    const THimokuData* Himoku() const { return static_cast<const THimokuData*>(m_node->Data()); }

    int Level() const override { return m_node->Level(); }
    bool HasChildren() const override { return m_node->ChildCount() > 0 || m_node->HasChildren(); }
    bool Expanded() const override { return m_node->Expanded(); }
    void SetExpanded(bool expanded) override { m_node->SetExpanded(expanded); }
    IGridRowNode* Parent() const override;
    const void* Data() const override { return m_node->Data(); }
    int NodeType() const override;
    IGridRowNode* TreeNode(TGridTreeMode mode) const override;

private:
    TNode* m_node;
    THimokuGridRows* m_owner;
};

// The adapters of the category-tree nodes shown in grids.
class THimokuGridRows {
public:
    THimokuGridRows() = default;
    THimokuGridRows(const THimokuGridRows&) = delete;
    THimokuGridRows& operator=(const THimokuGridRows&) = delete;

    // The adapter of a node, made on first use; null for a null node.
    std::shared_ptr<IGridRowNode> Of(TNode* node);
    // The tree node behind an adapter made here; null for any other.
    static TNode* NodeOf(const IGridRowNode* row);
    int Count() const { return int(m_rows.size()); }
    // Every adapter dropped: the grids' rows become unbound.
    void Clear() { m_rows.clear(); }
    // Call after the trees behind the grids were rebuilt (or before they
    // are freed): drops every adapter, then each grid binds its rows again
    // through its OnBindRows.
    void TreeRebuilt(std::initializer_list<TExpandCurrencyGrid*> grids);

private:
    std::unordered_map<const TNode*, std::shared_ptr<THimokuGridRowNode>> m_rows;
};

// The rows of the running program's grids.
THimokuGridRows& HimokuGridRows();

// Lays out an income (ssIri), expense (ssDeru) or account (ssKouza) tree
// below FixedRows + startRows, with separator rows and sub-total captions
// between first classifications; the result is the row of findNode, -1
// when it gets none.
int SetHimokuTreeToGridFind(TExpandCurrencyGrid& grid, THimokuGridRows& rows, const TTree& tree,
                            TSyuSiIdo inSyuSiIdo, int startRows, bool noTexts, const TNode* findNode);
void SetHimokuTreeToGrid(TExpandCurrencyGrid& grid, THimokuGridRows& rows, const TTree& tree,
                         TSyuSiIdo inSyuSiIdo, int startRows, bool noTexts);
// Lays out one first-classification tree (expansion read from the
// fixed-classification tree).
void SetBu1TreeToGrid(TExpandCurrencyGrid& grid, THimokuGridRows& rows, const TTree& tree, TBunrui1 inBu1,
                      int startRows, bool noTexts);
// Copies a laid-out grid's rows: texts, column-0 node, heights, column-0
// alignment and the cell state of the source's column 1.
void CopyTreeGridRows(TExpandCurrencyGrid& source, TExpandCurrencyGrid& target, bool noTexts);
