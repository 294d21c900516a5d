#pragma once
// The tree page of the input assistant: the categories and accounts of the
// current candidate list shown inside the book's category tree, with their
// ancestors; only user items (node type 60) can be chosen.
//
// THimokuSelecterTreeLogic holds the shown tree and the focus rules without
// a window; TFrameHimokuSelecterTree shows it on a QTreeView.
#include "DefineUnit.h"

#include <QIcon>
#include <QWidget>

#include <array>

#include <functional>
#include <vector>

class THimokuTree;
class TNode;
class QTreeView;
class QStandardItemModel;
struct TStringListItem;
using TStringListItems = QList<TStringListItem>;
namespace zk::ds {
class TClientDataSet;
}

struct TSelTreeNode {
    PHimokuData Data = nullptr;  // owned by the category tree
    int Parent = -1;
    std::vector<int> Children;
    bool Visible = false;
    bool Enabled = false;
    bool Expanded = false;
};

class THimokuSelecterTreeLogic {
public:
    // Builds the nodes of the top codes' subtrees (hidden categories, and
    // special accounts while those are hidden, left out with their
    // subtrees), all hidden; then shows each row's category of the open
    // selectList and its ancestors.
    void TreeSet(const THimokuTree* inHimokuTree, const std::vector<int>& inTopCodes,
                 zk::ds::TClientDataSet* inSelectList);
    // The rows of inSelectList, from its current row on, whose CODE is a
    // child of one of the top categories, in the rows' order.
    static void ItemsSet(const THimokuTree* inHimokuTree, TStringListItems& inItems,
                         const std::vector<int>& inTopCodes, zk::ds::TClientDataSet& inSelectList);

    const std::vector<TSelTreeNode>& Nodes() const { return m_nodes; }
    bool NowSetting() const { return m_nowSetting; }
    // The node and every ancestor visible.
    bool IsShown(int index) const;
    // Shown nodes in tree order.
    std::vector<int> ShownNodes() const;
    // Only user items take the focus.
    bool CanFocus(int index) const;
    int Focused() const { return m_focused; }
    int Selected() const { return m_selected; }
    // Focuses (and then selects) a node; false when it does not take it.
    bool TryFocus(int index);
    // The first node of the code; selected when the focus moved there.
    void SelectedCode(int inCode);
    // The first shown user item.
    void SelectFirstHimoku();
    // Up (down = false) or Down: the previous or next shown node that takes
    // the focus, wrapping; after one pass without one nothing changes.
    bool Step(bool down);
    // Entering with nothing selected selects the top shown node.
    void Enter();
    // The state picture of a node: 5 (6 expanded) top and account class,
    // 0 (1) group, 2 user item.
    static int StateImageIndex(const THimokuData& data, bool expanded);
    // The node's text (code and ":" first in code-input mode).
    static QString NodeText(const THimokuData& data);

private:
    void addNode(const TNode* node, int parent);

    std::vector<TSelTreeNode> m_nodes;
    std::vector<int> m_roots;
    int m_focused = -1;
    int m_selected = -1;
    bool m_nowSetting = false;
};

class TFrameHimokuSelecterTree : public QWidget {
    Q_OBJECT
public:
    using TNodeSendDataEvent = std::function<void(QObject* sender, int key, Qt::KeyboardModifiers shift, int x, int y,
                                                  PHimokuData data)>;
    explicit TFrameHimokuSelecterTree(QWidget* parent = nullptr);
    ~TFrameHimokuSelecterTree() override;

    void DoSetFont();
    void TreeSet(const THimokuTree* inHimokuTree, const std::vector<int>& inTopCodes,
                 zk::ds::TClientDataSet* inSelectList);
    void ItemsSet(const THimokuTree* inHimokuTree, TStringListItems& inItems, const std::vector<int>& inTopCodes,
                  zk::ds::TClientDataSet& inSelectList);
    void SelectedCode(int inCode);
    void SelectFirstHimoku();
    bool NowSetting() const { return m_logic.NowSetting(); }
    THimokuSelecterTreeLogic& Logic() { return m_logic; }
    QTreeView* VSTree() const { return m_view; }

    TNodeSendDataEvent OnNodeSendData;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildView();
    // The node icon of a state image index (the style's folder and file icons).
    QIcon nodeIcon(int index);
    void showFocus();
    void sendNode(int index, int key, Qt::KeyboardModifiers shift, QPoint at);

    THimokuSelecterTreeLogic m_logic;
    QTreeView* m_view = nullptr;
    QStandardItemModel* m_model = nullptr;
    const THimokuTree* m_tree = nullptr;
    // The style's icons, read once: reading them costs more than building the tree.
    std::array<QIcon, 7> m_icons;
    std::array<bool, 7> m_iconRead{};
};
