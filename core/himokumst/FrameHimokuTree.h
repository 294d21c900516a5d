#pragma once
// The category tree of the settings window and of the chart screen: shows the
// tree that THimokuTreeRules keeps (the editor over one page's rows, or a
// chart tree over the category model with check boxes) and forwards the
// user's clicks, expands, checks, drags and the window's move buttons to it.
// Every rule lives in the rules class.
#include "HimokuSetteiWindow.h"
#include "HimokuTreeRules.h"

#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class QTreeWidgetItem;

// The tree control: turns drags and drops into the rules' moves.
class THimokuTreeView : public QTreeWidget {
    Q_OBJECT
public:
    THimokuTreeView(THimokuTreeRules& rules, QWidget* parent = nullptr);
    THimokuTreeNode* NodeOf(const QTreeWidgetItem* item) const;
    // Above or below in the top or bottom quarter of a row, else on it.
    THimokuDropMode DropModeAt(const QPoint& viewportPos) const;
    // Drops a dragged node at a point of the viewport; false when refused.
    bool DropNodeAt(THimokuTreeNode* dragged, const QPoint& viewportPos);
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int, THimokuData*)> OnNodeMouseDown;
    std::function<void()> OnDropped;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    THimokuTreeRules& m_rules;
    THimokuTreeNode* m_dragged = nullptr;
};

class TFrameHimokuTree : public QWidget {
    Q_OBJECT
public:
    explicit TFrameHimokuTree(QWidget* parent = nullptr);
    ~TFrameHimokuTree() override;

    THimokuTreeRules& Rules() { return m_rules; }
    THimokuTreeView* VSTree() const { return m_tree; }
    QTreeWidgetItem* ItemOf(int himokuIndex) const;
    // The focused node as the master data module asks for it.
    std::optional<THimokuNodeInfo> FocusedNode() const;

    // ---- events
    std::function<void(const THimokuData*)> OnFocusChanged;
    std::function<bool(const THimokuData*, const THimokuData*)> OnFocusChanging;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int, THimokuData*)> OnNodeMouseDown;
    std::function<void()> OnTreeChanged;

    // ---- operations (see THimokuTreeRules)
    void TreeSetHimokuSettei(zk::ds::TClientDataSet* dataSet, TSyuSiIdo syuSiIdo, bool visibleOnly);
    void TreeSetSim(const TTree* himokuTree, const std::vector<int>& topCodes, bool simulation);
    // The tree holds no node any more.
    void Clear();
    TTreeMode TreeMode() const { return m_rules.TreeMode(); }
    // The record of an item's node: the row's in the editor, the model's in
    // the chart modes; null for none.
    THimokuData* GetNodeHimokuData(const QTreeWidgetItem* item) const;
    void SaveTreeToDataSet() { m_rules.SaveTreeToDataSet(); }
    THimokuData* AddHimoku(int himokuIndex, const QString& name, THimokuNodeType nodeType);
    void DeleteHimoku(int himokuIndex);
    void SelectNode(int himokuIndex);
    void HimokuNameChange(int himokuIndex, const QString& name);
    // The node of that row shows its record again (text and picture).
    void RefreshNode(int himokuIndex);
    void SetNodeCode(int himokuIndex, int code) { m_rules.SetNodeCode(himokuIndex, code); }
    THimokuData* GetNodeDataByIndex(int himokuIndex) const { return m_rules.GetNodeDataByIndex(himokuIndex); }
    bool CheckHimokuExistName(const QString& name) const { return m_rules.CheckHimokuExistName(name); }
    bool CanAddBunrui() const { return m_rules.CanAddBunrui(); }
    int SelectedNodeType() const { return m_rules.SelectedNodeType(); }
    bool NodeUpDown(bool up);
    bool NodeLevelUpDown(bool up);
    // The tree takes the frame's font; a tall font makes the rows taller.
    void DoSetFont();

private:
    void refresh();
    void addItems(QTreeWidgetItem* parentItem, THimokuTreeNode& node);
    void syncCurrent();
    void updateIcon(QTreeWidgetItem* item);
    // Enabled, check and grey-italic look of every item from its node.
    void updateStates();

    THimokuTreeRules m_rules;
    THimokuTreeView* m_tree;
    std::unordered_map<const THimokuTreeNode*, QTreeWidgetItem*> m_items;
    bool m_syncing = false;
    int m_nodeHeight = 0;
};

// Empties every category tree of every window: their nodes refer to the
// category records that are about to be rebuilt or freed.
void ClearAllVirtualTrees();
