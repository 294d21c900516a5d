/*
 * Builds the tree of choices from a category tree and a candidate list, and hands the chosen node
 * to a callback. The logic class flattens the wanted subtrees into one vector whose entries refer
 * to parent and children by index. The widget makes a Qt item for each shown entry and stores that
 * index in it, so rows and entries can find each other. Clicks and keys arrive through the event
 * filter, change the focus in the logic first, and are then copied to the view's current row.
 * TreeSet must have run before the focus methods have nodes to work on.
 */
#include "HimokuSelecterTree.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DataUtility.h"
#include "HimokuTree.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds the entry's position in the logic's node vector; it means something only until the next
// TreeSet rebuilds that vector.
constexpr int NodeIndexRole = Qt::UserRole + 1;

bool isUserItem(const THimokuData* d) { return d && d->NodeType == 60; }

}  // namespace

// ---------------------------------------------------------------------------
// The logic

void THimokuSelecterTreeLogic::addNode(const TNode* node, int parent)
{
    const PHimokuData data = HimokuOf(node);
    if (!data || !data->Visible) return;
    if (data->Tokubetu && !CommonState().TokubetuShow()) return;
    // Taken before the push, so it names the entry about to be added. Nodes are linked by index,
    // not by pointer, because the vector may reallocate while the recursion adds more.
    const int index = int(m_nodes.size());
    TSelTreeNode n;
    n.Data = data;
    n.Parent = parent;
    m_nodes.push_back(n);
    if (parent >= 0) {
        m_nodes[size_t(parent)].Expanded = true;
        m_nodes[size_t(parent)].Children.push_back(index);
    } else {
        m_roots.push_back(index);
    }
    // Recursing after the push places a parent before its descendants, an order ShownNodes and
    // rebuildView depend on.
    for (const TNode* child : node->ChildList()) addNode(child, index);
}

void THimokuSelecterTreeLogic::TreeSet(const THimokuTree* inHimokuTree, const std::vector<int>& inTopCodes,
                                       zk::ds::TClientDataSet* inSelectList)
{
    m_nowSetting = true;
    // The guard clears the flag on each way out, including the early return without an open list.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_nowSetting};
    m_nodes.clear();
    m_roots.clear();
    // Indices kept from the previous tree would point into a vector that no longer holds those
    // nodes.
    m_focused = m_selected = -1;
    if (inHimokuTree)
        for (int code : inTopCodes) addNode(inHimokuTree->GetNodeByCode(code), -1);
    for (TSelTreeNode& n : m_nodes) {
        n.Expanded = !n.Children.empty();
        n.Enabled = isUserItem(n.Data);
    }
    // Without an open list the nodes stay built but invisible, so the page comes up empty.
    if (!inSelectList || !inSelectList->Active()) return;
    // Keeps attached controls from following the cursor through the scan; the guard turns them
    // back on. The scan leaves the cursor at the end of the list, which matters to code that reads
    // on from the current row.
    inSelectList->DisableControls();
    struct Enable {
        zk::ds::TClientDataSet& ds;
        ~Enable() { ds.EnableControls(); }
    } enable{*inSelectList};
    const TField& codeField = inSelectList->FieldByName(QStringLiteral("CODE"));
    for (inSelectList->First(); !inSelectList->Eof(); inSelectList->Next()) {
        const int code = codeField.AsInteger();
        // The first node with the code wins; a row whose code is not in the built tree is skipped.
        auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [code](const TSelTreeNode& n) { return n.Data->Code == code; });
        if (it == m_nodes.end()) continue;
        it->Visible = true;
        it->Enabled = true;
        // The climb can stop at the first visible ancestor, since whatever made that one visible
        // also showed everything above it. With 0 over 1 and 1 over both 2 and 3, a row for 2
        // shows 2, 1 and 0; a later row for 3 shows 3 and stops at 1.
        for (int p = it->Parent; p >= 0 && !m_nodes[size_t(p)].Visible; p = m_nodes[size_t(p)].Parent)
            m_nodes[size_t(p)].Visible = true;
    }
}

void THimokuSelecterTreeLogic::ItemsSet(const THimokuTree* inHimokuTree, TStringListItems& inItems,
                                        const std::vector<int>& inTopCodes, zk::ds::TClientDataSet& inSelectList)
{
    TCodeList codes;
    if (inHimokuTree)
        for (int top : inTopCodes)
            if (const PHimokuData d = HimokuOf(inHimokuTree->GetNodeByCode(top)))
                codes.insert(codes.end(), d->ChildHimokuList.begin(), d->ChildHimokuList.end());
    // Filled separately and assigned at the end, so earlier contents of inItems are replaced, and
    // a closed list gives an empty result.
    TStringListItems items;
    if (inSelectList.Active()) {
        const TField& code = inSelectList.FieldByName(QStringLiteral("CODE"));
        const TField& name = inSelectList.FieldByName(QStringLiteral("NAME"));
        for (; !inSelectList.Eof(); inSelectList.Next())
            if (IsInCodeList(code.AsInteger(), codes)) items.append(TStringListItem{name.AsString(), code.AsInteger()});
    }
    inItems = items;
}

bool THimokuSelecterTreeLogic::IsShown(int index) const
{
    // For an index of -1 the loop does not run and the final test answers false.
    for (int i = index; i >= 0; i = m_nodes[size_t(i)].Parent)
        if (!m_nodes[size_t(i)].Visible) return false;
    return index >= 0;
}

std::vector<int> THimokuSelecterTreeLogic::ShownNodes() const
{
    // Nodes are stored in tree order (parents before their children).
    std::vector<int> out;
    for (int i = 0; i < int(m_nodes.size()); ++i)
        if (IsShown(i)) out.push_back(i);
    return out;
}

bool THimokuSelecterTreeLogic::CanFocus(int index) const
{
    // Checks only the bounds and the node type; Step and SelectFirstHimoku take care of visibility
    // by walking ShownNodes.
    return index >= 0 && index < int(m_nodes.size()) && isUserItem(m_nodes[size_t(index)].Data);
}

bool THimokuSelecterTreeLogic::TryFocus(int index)
{
    if (!CanFocus(index)) return false;
    m_focused = m_selected = index;
    return true;
}

void THimokuSelecterTreeLogic::SelectedCode(int inCode)
{
    for (int i = 0; i < int(m_nodes.size()); ++i)
        if (m_nodes[size_t(i)].Data->Code == inCode) {
            // The search ends here even if the node refuses the focus; focus and selection then
            // stay as they were.
            TryFocus(i);
            return;
        }
}

void THimokuSelecterTreeLogic::SelectFirstHimoku()
{
    for (int i : ShownNodes())
        if (TryFocus(i)) return;
}

bool THimokuSelecterTreeLogic::Step(bool down)
{
    const std::vector<int> shown = ShownNodes();
    if (shown.empty()) return false;
    const int n = int(shown.size());
    const auto at = std::find(shown.begin(), shown.end(), m_focused);
    // Without a focused shown node the start lies just outside the list: Down goes from -1 to 0,
    // Up from n to n - 1.
    int pos = at == shown.end() ? (down ? -1 : n) : int(at - shown.begin());
    for (int tries = 0; tries < n; ++tries) {
        // Adding n keeps the remainder from going negative: with n = 4, Up from 0 gives (0 - 1 +
        // 4) % 4 = 3. The n tries end on the starting node itself, so a lone user item keeps the
        // focus and the result is true.
        pos = down ? (pos + 1) % n : (pos - 1 + n) % n;
        if (TryFocus(shown[size_t(pos)])) return true;
    }
    return false;
}

void THimokuSelecterTreeLogic::Enter()
{
    if (m_selected >= 0) return;
    const std::vector<int> shown = ShownNodes();
    // Sets the selection but not the focus, as the top node may be a group that TryFocus would
    // refuse.
    if (!shown.empty()) m_selected = shown.front();
}

int THimokuSelecterTreeLogic::StateImageIndex(const THimokuData& data, bool expanded)
{
    switch (data.NodeType) {
    case 20:
    case 40: return expanded ? 6 : 5;
    case 50: return expanded ? 1 : 0;
    case 60: return 2;
    // nodeIcon answers -1 with an empty icon.
    default: return -1;
    }
}

QString THimokuSelecterTreeLogic::NodeText(const THimokuData& data)
{
    if (CommonState().CodeInput()) return QString::number(data.Code) + u':' + data.DataName;
    return data.DataName;
}

// ---------------------------------------------------------------------------
// The page

TFrameHimokuSelecterTree::TFrameHimokuSelecterTree(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("VSTree"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHeaderHidden(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setCursor(Qt::PointingHandCursor);
    m_model = new QStandardItemModel(this);
    m_view->setModel(m_model);
    // Both need the filter: keys and focus changes go to the view, mouse presses to its viewport.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
}

TFrameHimokuSelecterTree::~TFrameHimokuSelecterTree() = default;

void TFrameHimokuSelecterTree::DoSetFont()
{
    m_view->setFont(font());
    const int h = QFontMetrics(font()).height();
    // Only a font taller than 18 pixels forces the row height; otherwise the style's own height
    // applies.
    if (h > 18) m_view->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(h));
    else m_view->setStyleSheet(QString());
}

void TFrameHimokuSelecterTree::TreeSet(const THimokuTree* inHimokuTree, const std::vector<int>& inTopCodes,
                                       zk::ds::TClientDataSet* inSelectList)
{
    m_tree = inHimokuTree;
    m_view->setUpdatesEnabled(false);
    struct Resume {
        QTreeView* v;
        ~Resume() { v->setUpdatesEnabled(true); }
    } resume{m_view};
    m_logic.TreeSet(inHimokuTree, inTopCodes, inSelectList);
    rebuildView();
}

void TFrameHimokuSelecterTree::ItemsSet(const THimokuTree* inHimokuTree, TStringListItems& inItems,
                                        const std::vector<int>& inTopCodes, zk::ds::TClientDataSet& inSelectList)
{
    m_tree = inHimokuTree;
    THimokuSelecterTreeLogic::ItemsSet(inHimokuTree, inItems, inTopCodes, inSelectList);
}

void TFrameHimokuSelecterTree::rebuildView()
{
    m_model->clear();
    const auto& nodes = m_logic.Nodes();
    std::vector<QStandardItem*> items(nodes.size(), nullptr);
    for (int i : m_logic.ShownNodes()) {
        const TSelTreeNode& n = nodes[size_t(i)];
        auto* item = new QStandardItem(THimokuSelecterTreeLogic::NodeText(*n.Data));
        item->setData(i, NodeIndexRole);
        item->setIcon(nodeIcon(THimokuSelecterTreeLogic::StateImageIndex(*n.Data, n.Expanded)));
        if (!isUserItem(n.Data)) item->setForeground(QColor(192, 192, 192));
        item->setSelectable(isUserItem(n.Data));
        items[size_t(i)] = item;
        // Parents come first in ShownNodes and a shown node's parent is shown too, so its item
        // already exists here. Top nodes go to the model directly.
        if (n.Parent >= 0 && items[size_t(n.Parent)]) items[size_t(n.Parent)]->appendRow(item);
        else m_model->appendRow(item);
    }
    m_view->expandAll();
}

// Reads an icon from the style at its first request and serves the stored one until a style change
// clears the read flags.
QIcon TFrameHimokuSelecterTree::nodeIcon(int index)
{
    if (index < 0 || index >= int(m_icons.size())) return {};
    if (!m_iconRead[size_t(index)]) {
        QStyle::StandardPixmap which;
        switch (index) {
        case 0: which = QStyle::SP_DirClosedIcon; break;
        case 1: which = QStyle::SP_DirOpenIcon; break;
        case 2: which = QStyle::SP_FileIcon; break;
        case 5: which = QStyle::SP_DirLinkIcon; break;
        case 6: which = QStyle::SP_DirLinkOpenIcon; break;
        default: return {};
        }
        m_icons[size_t(index)] = style()->standardIcon(which);
        m_iconRead[size_t(index)] = true;
    }
    return m_icons[size_t(index)];
}

void TFrameHimokuSelecterTree::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange) m_iconRead.fill(false);
}

// Searches the model depth-first for the row carrying the focused index. If that node has no row,
// the view's current row is left alone.
void TFrameHimokuSelecterTree::showFocus()
{
    const int target = m_logic.Focused();
    std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QModelIndex {
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            const QModelIndex ix = m_model->index(r, 0, parent);
            if (ix.data(NodeIndexRole).toInt() == target) return ix;
            const QModelIndex sub = find(ix);
            if (sub.isValid()) return sub;
        }
        return {};
    };
    const QModelIndex ix = target >= 0 ? find(QModelIndex()) : QModelIndex();
    if (ix.isValid()) m_view->setCurrentIndex(ix);
}

void TFrameHimokuSelecterTree::SelectedCode(int inCode)
{
    m_logic.SelectedCode(inCode);
    showFocus();
}

void TFrameHimokuSelecterTree::SelectFirstHimoku()
{
    m_logic.SelectFirstHimoku();
    showFocus();
}

// The key is 0 for a click and 13 for Return or Enter; the position is in viewport coordinates in
// both cases.
void TFrameHimokuSelecterTree::sendNode(int index, int key, Qt::KeyboardModifiers shift, QPoint at)
{
    if (index < 0 || index >= int(m_logic.Nodes().size()) || !OnNodeSendData) return;
    OnNodeSendData(this, key, shift, at.x(), at.y(), m_logic.Nodes()[size_t(index)].Data);
}

void TFrameHimokuSelecterTree::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_logic.Enter();
}

bool TFrameHimokuSelecterTree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::FocusIn) m_logic.Enter();
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        const QModelIndex ix = m_view->indexAt(me->position().toPoint());
        if (!ix.isValid()) return false;
        const int index = ix.data(NodeIndexRole).toInt();
        m_logic.TryFocus(index);
        showFocus();
        sendNode(index, 0, me->modifiers(), me->position().toPoint());
        // Consumed, so the view does not apply its own click handling and the current row moves
        // through showFocus.
        return true;
    }
    if (watched == m_view && event->type() == QEvent::KeyPress && isVisible()) {
        auto* ke = static_cast<QKeyEvent*>(event);
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Return is swallowed when nothing has the focus.
            if (m_logic.Focused() < 0) return true;
            const QRect r = m_view->visualRect(m_view->currentIndex());
            sendNode(m_logic.Focused(), 13, ke->modifiers(), QPoint(r.right(), r.bottom()));
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (m_logic.Step(ke->key() == Qt::Key_Down)) showFocus();
            // Consumed even when Step finds nothing, otherwise the view would move its current row
            // away from the logic's focus.
            return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
