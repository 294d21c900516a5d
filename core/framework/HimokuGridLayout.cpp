/*
 * Turns category trees into grid rows by binding an adapter for each placed tree node to column 0
 * of its row. Both tree layouts walk the tree once to size the grid and again, with the same
 * descend test, to place the nodes; the total captions come last and overwrite node names.
 * Adapters come from a THimokuGridRows map and hold raw TNode pointers, so after a rebuild of the
 * trees TreeRebuilt must run before the grids read their rows again.
 */
#include "HimokuGridLayout.h"

#include "HimokuTree.h"

#include <functional>

// ---- adapters

IGridRowNode* THimokuGridRowNode::Parent() const
{
    // The raw pointer outlives the temporary shared_ptr because m_rows keeps the adapter until
    // Clear.
    return m_owner->Of(m_node->Parent()).get();
}

int THimokuGridRowNode::NodeType() const
{
    const THimokuData* d = Himoku();
    return d ? int(d->NodeType) : 0;
}

IGridRowNode* THimokuGridRowNode::TreeNode(TGridTreeMode mode) const
{
    const THimokuData* d = Himoku();
    if (!d) return nullptr;
    TNode* n = nullptr;
    switch (mode) {
    case TGridTreeMode::Main: n = d->MainNode; break;
    case TGridTreeMode::Simu: n = d->SimuNode; break;
    case TGridTreeMode::Fixb: n = d->FixbNode; break;
    }
    return m_owner->Of(n).get();
}

std::shared_ptr<IGridRowNode> THimokuGridRows::Of(TNode* node)
{
    if (!node) return nullptr;
    // operator[] leaves an empty slot for a new node, filled on the next line, so asking twice for
    // a node gives the same adapter.
    auto& slot = m_rows[node];
    if (!slot) slot = std::make_shared<THimokuGridRowNode>(node, this);
    return slot;
}

TNode* THimokuGridRows::NodeOf(const IGridRowNode* row)
{
    const auto* h = dynamic_cast<const THimokuGridRowNode*>(row);
    return h ? h->Node() : nullptr;
}

// Clear drops the adapters of all nodes, so a grid missing from the list loses its row nodes
// without binding new ones. Null entries are skipped.
void THimokuGridRows::TreeRebuilt(std::initializer_list<TExpandCurrencyGrid*> grids)
{
    // Unbind first, so that no grid reads an adapter while it is dropped.
    for (auto* g : grids)
        if (g) g->UnbindRows();
    Clear();
    for (auto* g : grids)
        if (g) g->TreeRebuilt();
}

THimokuGridRows& HimokuGridRows()
{
    static THimokuGridRows rows;
    return rows;
}

// ---- layout

namespace {

const THimokuData* dataOf(const TNode* n) { return HimokuOf(n); }

int kindOf(const TNode* n)
{
    const THimokuData* d = dataOf(n);
    return d ? int(d->NodeType) : 0;
}

// Pre-order over the tree, top node excluded; `descend(node)` decides
// whether a node's children are walked (the top node's always are).
void walk(const TTree& tree, const std::function<bool(const TNode*)>& descend,
          const std::function<void(TNode*)>& visit)
{
    // Held in a std::function so that the lambda can call itself; a node is visited even when
    // descend refuses its children.
    std::function<void(TNode*)> rec = [&](TNode* n) {
        for (TNode* c : n->ChildList()) {
            visit(c);
            if (descend(c)) rec(c);
        }
    };
    if (tree.TopNode()) rec(tree.TopNode());
}

// The node linked through `field` decides when there is one, otherwise the node's own state does.
bool expandedIn(const TNode* n, TNode* THimokuData::* field)
{
    const THimokuData* d = dataOf(n);
    const TNode* treeNode = d ? d->*field : nullptr;
    return treeNode ? treeNode->Expanded() : n->Expanded();
}

void setRowState(TExpandCurrencyGrid& grid, int row, TCellState state)
{
    if (row < 0 || row >= grid.RowCount()) return;
    for (int c = 0; c < grid.ColCount(); ++c) grid.SetCellState(c, row, state);
}

void setFirstCell(TExpandCurrencyGrid& grid, int row, const QString& text, TAlignment align)
{
    if (row < 0 || row >= grid.RowCount() || grid.ColCount() < 1) return;
    grid.SetCells(0, row, text);
    grid.SetAlignment(0, row, align);
}

// An empty result leaves the row's text alone. The same group reads differently by tree: bu1Sisan
// gives 貯蓄 合計 for ssDeru but 資産 合計 for ssKouza.
QString subTotalCaption(TSyuSiIdo k, TBunrui1 bu1)
{
    if (bu1 == bu1Sisan) {
        if (k == ssIri) return QStringLiteral("引出 合計");
        if (k == ssDeru) return QStringLiteral("貯蓄 合計");
        if (k == ssKouza) return QStringLiteral("資産 合計");
    } else if (bu1 == bu1Fusai) {
        if (k == ssIri) return QStringLiteral("借入 合計");
        if (k == ssDeru) return QStringLiteral("返済 合計");
        if (k == ssKouza) return QStringLiteral("負債 合計");
    }
    return {};
}

}  // namespace

int SetHimokuTreeToGridFind(TExpandCurrencyGrid& grid, THimokuGridRows& rows, const TTree& tree,
                            TSyuSiIdo inSyuSiIdo, int startRows, bool noTexts, const TNode* findNode)
{
    // Kinds 20 and 30 are walked even when collapsed, so their children are reached whatever their
    // state.
    const auto descend = [](const TNode* n) {
        const int kind = kindOf(n);
        return kind == 20 || kind == 30 || expandedIn(n, &THimokuData::MainNode);
    };
    int visited = 0;
    walk(tree, descend, [&](TNode*) { ++visited; });
    int classifications = 0;
    // Classifications in collapsed parts count too. Each is allowed one separator row, less one
    // because the first group needs none.
    walk(tree, [](const TNode*) { return true; }, [&](TNode* n) {
        const int kind = kindOf(n);
        if (kind == 20 || kind == 30) ++classifications;
    });

    int foundRow = -1;
    const int fixedRows = grid.FixedRows();
    // With 1 fixed row, no start rows, 10 visited nodes and 2 classifications this gives 1 + 0 +
    // 10 + 2 - 1 = 12 rows: the header, the nodes and one separator. An empty tree still leaves
    // one row below the fixed ones.
    grid.SetRowCount(std::max(fixedRows + 1, fixedRows + startRows + visited + classifications - 1));
    grid.SetUseTree(UseHimokuGroup);

    const int first = fixedRows + startRows;
    int placed = 0, extra = startRows;
    int typeRow = -1, sisanRow = -1;
    TBunrui1 lastBu1 = bu1Non;
    walk(tree, descend, [&](TNode* n) {
        const THimokuData* d = dataOf(n);
        if (!d || d->Code == 3) return;  // 口座 gets no row; its children still do
        int row = placed + fixedRows + extra;
        // A change of Bunrui1 skips one row: with first = 1 and three nodes in rows 1 to 3, the
        // next group starts at row 5 and row 4 stays empty. The first node is exempt, as lastBu1
        // is then still bu1Non.
        if (row != first && lastBu1 != d->Bunrui1) {
            ++extra;
            ++row;
            // lastBu1 is still the group just left, so typeRow and sisanRow mark the first row of
            // the group that follows it.
            if (lastBu1 == TBunrui1(inSyuSiIdo)) typeRow = row;
            if (lastBu1 == bu1Sisan) sisanRow = row;
        }
        lastBu1 = d->Bunrui1;
        if (row >= grid.RowCount()) grid.SetRowCount(row + 1);  // never expected; keeps the node's row
        grid.SetCellNode(0, row, rows.Of(n));
        // Only placed nodes get here, so a findNode hidden by a collapsed parent leaves -1.
        if (n == findNode) foundRow = row;
        if (!noTexts) setFirstCell(grid, row, d->DataName, taLeftJustify);
        ++placed;
    });

    for (int r : {first, typeRow, sisanRow}) {
        if (r <= 0) continue;
        setRowState(grid, r - 1, csClear);
        setRowState(grid, r, csFixed);
    }
    // Set after the row states are done. The loop below then writes 資産 合計 or 負債 合計 over 口座 合計 when
    // the first node belongs to one of those groups.
    if (inSyuSiIdo == ssKouza) typeRow = first;
    if (inSyuSiIdo == ssIri) setFirstCell(grid, first, QStringLiteral("収入 合計"), taCenter);
    if (inSyuSiIdo == ssDeru) setFirstCell(grid, first, QStringLiteral("支出 合計"), taCenter);
    if (inSyuSiIdo == ssKouza) setFirstCell(grid, first, QStringLiteral("口座 合計"), taLeftJustify);
    for (int r : {typeRow, sisanRow}) {
        if (r < 0 || r >= grid.RowCount()) continue;
        const TNode* n = THimokuGridRows::NodeOf(grid.RowNode(r).get());
        const QString caption = n ? subTotalCaption(inSyuSiIdo, dataOf(n)->Bunrui1) : QString();
        if (!caption.isEmpty()) setFirstCell(grid, r, caption, taCenter);
    }
    grid.AdjustSameRowSize();
    return foundRow;
}

void SetHimokuTreeToGrid(TExpandCurrencyGrid& grid, THimokuGridRows& rows, const TTree& tree,
                         TSyuSiIdo inSyuSiIdo, int startRows, bool noTexts)
{
    SetHimokuTreeToGridFind(grid, rows, tree, inSyuSiIdo, startRows, noTexts, nullptr);
}

void SetBu1TreeToGrid(TExpandCurrencyGrid& grid, THimokuGridRows& rows, const TTree& tree, TBunrui1 inBu1,
                      int startRows, bool noTexts)
{
    grid.SetHimokuTreeMode(TGridTreeMode::Fixb);
    grid.SetUseTree(UseHimokuGroup);
    // Unlike in the layout above, a collapsed classification hides its children here.
    const auto descend = [](const TNode* n) { return expandedIn(n, &THimokuData::FixbNode); };
    int n = 0;
    walk(tree, descend, [&](TNode* node) {
        const int kind = kindOf(node);
        if (kind == 20 || kind == 40 || kind == 50 || kind == 60) ++n;
    });

    const int fixedRows = grid.FixedRows();
    const bool counted = startRows + n > 0;
    const int base = counted || startRows + n == 0 ? startRows : 0;
    grid.SetRowCount(counted ? fixedRows + n + startRows : fixedRows + 1);
    int next = base + fixedRows + 1;
    walk(tree, descend, [&](TNode* node) {
        const THimokuData* d = dataOf(node);
        const int kind = kindOf(node);
        if (!d || kind == 10) return;
        const bool classification = kind == 20 || kind == 30;
        // Classifications take the first body row and the rest follow: with 1 fixed row, no start
        // rows, one node of kind 20 and three of kind 40, n is 4, the grid has 5 rows, the
        // classification gets row 1 and the others 2 to 4.
        const int row = classification ? base + fixedRows : next++;
        if (row < 0 || row >= grid.RowCount()) return;
        grid.SetCellNode(0, row, rows.Of(node));
        if (!noTexts) setFirstCell(grid, row, d->DataName, classification ? taCenter : taLeftJustify);
    });
    if (counted) {
        QString caption;
        switch (inBu1) {
        case bu1Iri: caption = QStringLiteral("収入 合計"); break;
        case bu1Deru: caption = QStringLiteral("支出 合計"); break;
        case bu1Sisan: caption = QStringLiteral("資産 合計"); break;
        case bu1Fusai: caption = QStringLiteral("負債 合計"); break;
        default: break;
        }
        if (!caption.isEmpty()) setFirstCell(grid, startRows + 1, caption, taCenter);
    }
    grid.AdjustSameRowSize();
}

void CopyTreeGridRows(TExpandCurrencyGrid& source, TExpandCurrencyGrid& target, bool noTexts)
{
    target.SetRowCount(source.RowCount());
    const int cols = std::min(source.ColCount(), target.ColCount());
    for (int r = 0; r < source.RowCount(); ++r) {
        if (!noTexts)
            for (int c = 0; c < cols; ++c) target.SetCells(c, r, source.Cells(c, r));
        if (target.ColCount() > 0) {
            target.SetCellNode(0, r, source.CellNode(0, r));
            target.SetAlignment(0, r, source.GetAlignment(0, r));
        }
        target.SetRowHeights(r, source.RowHeights(r));
        // Column 1 stands for the whole row's state; a one-column source counts as csNormal.
        const TCellState state = source.ColCount() > 1 ? source.GetCellState(1, r) : csNormal;
        for (int c = 1; c < target.ColCount(); ++c) target.SetCellState(c, r, state);
        // Otherwise column 0 keeps the target's own state, so a csFixed row copied with its texts
        // does not change it.
        if (target.ColCount() > 0 && (noTexts || state == csClear)) target.SetCellState(0, r, state);
    }
}
