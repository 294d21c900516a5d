#pragma once
// The rules of the category tree editor, kept apart from the widget so that
// they can be tested without a window: building the tree of one page from the
// HIMOKU rows the master data module loaded, moving nodes up, down, in and out
// and by dragging (with the depth and kind rules that refuse a move), adding
// and removing the node of a new or deleted row, the expand and hide states,
// and writing every node's order, parent and visibility back into the rows.
// The frame only shows this tree and forwards the user's actions.
#include "ClientDataSet.h"
#include "DefineUnit.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TTree;
class TNode;

// What the tree shows: the editor over the HIMOKU rows of a page, or a chart
// tree over a tree of the category model (the main tree: no check boxes, no
// dragging; the simulation tree: check boxes pick the series, and drags
// regroup the simulation).
enum TTreeMode { tmNormal = 0, tmFixSimulation = 1, tmSimilation = 2 };

// Where a dragged node is dropped relative to the node under the mouse.
enum class THimokuDropMode {
    Nowhere,
    Above,   // before the target, as its sibling
    OnNode,  // as the target's first child
    Below,   // after the target, as its sibling
};

// One node of the tree. The invisible root has no record. In the editor the
// node holds its row's record; in the chart modes Data is a copy of the
// model's record (Record) for the rules, and the node mirrors its model node.
struct THimokuTreeNode {
    THimokuData Data;
    bool HasRecord = true;
    THimokuData* Record = nullptr;  // chart modes: the model's record (not owned)
    TNode* ModelNode = nullptr;     // chart modes: the node of the model tree
    bool Checked = false;           // the check box of the simulation tree
    THimokuTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<THimokuTreeNode>> Children;
    bool Expanded = false;
    bool Hidden = false;  // hidden row while only visible rows are shown
    bool Enabled = true;

    // The top level is level 0; the invisible root is -1.
    int Level() const;
    int ChildIndex() const;  // position among the parent's children
    // This node and all its ancestors are shown.
    bool Shown() const;
    bool IsInSubtreeOf(const THimokuTreeNode* top) const;
};

class THimokuTreeRules {
public:
    // The deepest level a category may reach (the top level is 0).
    static constexpr int MaxDepth = 4;

    THimokuTreeRules();
    THimokuTreeRules(const THimokuTreeRules&) = delete;
    THimokuTreeRules& operator=(const THimokuTreeRules&) = delete;

    // ---- events
    // Before the focus moves (new, old record; null for none); false refuses.
    std::function<bool(const THimokuData*, const THimokuData*)> OnFocusChanging;
    std::function<void(const THimokuData*)> OnFocusChanged;
    // After a drop or an expand change.
    std::function<void()> OnTreeChanged;

    // ---- building
    // The tree of the rows of one page; dataSet is the module's tree cursor
    // (not owned, null for none). visibleOnly hides rows that are not visible
    // (the page's root stays). Selects the first shown category.
    void TreeSetHimokuSettei(zk::ds::TClientDataSet* dataSet, TSyuSiIdo syuSiIdo, bool visibleOnly);
    // A chart tree over a tree of the category model: the children of its
    // top node, or of the node of each top code (an unknown code is
    // skipped), each with its descendants; the simulation mode with check
    // boxes and dragging. Every node takes its model node's expand, check,
    // visibility and enabled state.
    void TreeSetSim(const TTree* himokuTree, const std::vector<int>& topCodes, bool simulation);
    // Drops every node (and so every reference to the model's records).
    void Clear();
    TTreeMode TreeMode() const { return FTreeMode; }
    bool NowSetting() const { return FNowSetting; }
    TSyuSiIdo SyuSiIdo() const { return FSyuSiIdo; }

    // ---- nodes
    THimokuTreeNode& Root() { return *FRoot; }
    // Every node but the root, in tree order (hidden ones included).
    std::vector<THimokuTreeNode*> Nodes() const;
    THimokuTreeNode* NodeByIndex(int himokuIndex) const;
    THimokuData* GetNodeDataByIndex(int himokuIndex) const;
    static THimokuData* GetNodeHimokuData(THimokuTreeNode* node);
    bool CheckHimokuExistName(const QString& name) const;

    // ---- focus
    THimokuTreeNode* Focused() const { return FFocused; }
    // Moves the focus, asking OnFocusChanging first; false when refused.
    bool Focus(THimokuTreeNode* node);
    void SelectNode(int himokuIndex);
    int SelectedNodeType() const;
    // A group may be added under the focused node.
    bool CanAddBunrui() const;

    // ---- row changes
    // A node for a new row under or before the focused node, written into its
    // row and focused; null when nothing is focused.
    THimokuData* AddHimoku(int himokuIndex, const QString& name, THimokuNodeType nodeType);
    // Removes the node of a deleted row and focuses the node that followed it.
    void DeleteHimoku(int himokuIndex);
    void HimokuNameChange(int himokuIndex, const QString& name);
    // A new row's real code after the save.
    void SetNodeCode(int himokuIndex, int code);

    // ---- moves (each writes the tree back when it moved something)
    bool NodeUpDown(bool up);
    bool NodeLevelUpDown(bool up);
    bool CheckDepth(const THimokuTreeNode* target, const THimokuTreeNode* moving, THimokuDropMode mode,
                    bool showMessage) const;
    bool CanDrop(const THimokuTreeNode* target, const THimokuTreeNode* moving, THimokuDropMode mode,
                 bool chart) const;
    static bool CanDrag(const THimokuTreeNode* node);
    bool CanDragOver(const THimokuTreeNode* target, const THimokuTreeNode* moving, THimokuDropMode mode) const;
    bool Drop(THimokuTreeNode* target, THimokuTreeNode* moving, THimokuDropMode mode);
    // The node opens or closes; in the chart modes its model node follows.
    void SetExpanded(THimokuTreeNode* node, bool expanded);
    // The simulation tree's check box: the model node follows, and every
    // descendant is enabled while its parent is checked and enabled.
    void SetChecked(THimokuTreeNode* node, bool checked);
    // Chart modes: the node is no series of its own (an ancestor is a
    // category, or it is an open group), so it is drawn grey and italic.
    bool IsGreyed(const THimokuTreeNode* node) const;

    // ---- the rows
    void SaveTreeToDataSet();

    // The state picture of a node (0 to 8), -1 for none.
    static int StateImageIndex(const THimokuTreeNode* node);

private:
    std::unique_ptr<THimokuTreeNode> takeOut(THimokuTreeNode* node);
    void insertAt(THimokuTreeNode* parent, int pos, std::unique_ptr<THimokuTreeNode> node);
    void moveTo(THimokuTreeNode* node, THimokuTreeNode* parent, int pos);
    THimokuTreeNode* nodeByCode(int code) const;
    void fillFromRow(THimokuData& d) const;
    void writeNode(THimokuTreeNode* node);
    void setFocusedQuietly(THimokuTreeNode* node);
    void addModelChildren(THimokuTreeNode* parent, const TNode* modelNode);
    void enableChildren(THimokuTreeNode* node, bool parentOn);

    std::unique_ptr<THimokuTreeNode> FRoot;
    THimokuTreeNode* FFocused = nullptr;
    zk::ds::TClientDataSet* FHimokuDataSet = nullptr;
    TSyuSiIdo FSyuSiIdo = ssNon;
    bool FNowSetting = false;
    TTreeMode FTreeMode = tmNormal;
};
