/*
 * Shows a tree of category nodes in a Qt tree widget and turns mouse, drag and keyboard actions
 * into changes of those nodes. The rules object owns the nodes and decides what is allowed; the
 * widget's items are a throwaway copy that refresh() rebuilds after a change of structure. Items
 * and nodes are tied both ways: an item carries its node's address, and m_items maps the node back
 * to the item. While the code itself changes the widget, m_syncing is set so that Qt's signals are
 * not taken for user actions. Focus news from the rules goes on to the frame's own callback, held
 * back during loading, adding and deleting until the new items exist.
 */
#include "FrameHimokuTree.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

namespace {

const QString kNodeMime = QStringLiteral("application/x-zk-himoku-node");
// The item data under this role is the node's address as a number, so an item must not be read
// through NodeOf once its node is gone.
constexpr int kNodeRole = Qt::UserRole + 1;

// The state pictures: 0/1 group closed/open, 2 category, 4 hidden category,
// 5/6 classification closed/open, 7/8 hidden group or classification.
QIcon statePicture(int index)
{
    // Painted once, on the first call, because a QPixmap needs a running GUI application and would
    // fail in a static set up before it.
    static const std::array<QIcon, 9> pictures = [] {
        std::array<QIcon, 9> out;
        auto folder = [](QColor fill, bool open) {
            QPixmap pm(16, 16);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(fill.darker(160));
            p.setBrush(fill);
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 2.5, 5, 2));
            if (open) {
                p.setBrush(fill.lighter(130));
                QPainterPath flap;
                flap.moveTo(3.5, 7.5);
                flap.lineTo(15.5, 7.5);
                flap.lineTo(13.5, 13.5);
                flap.lineTo(1.5, 13.5);
                flap.closeSubpath();
                p.drawPath(flap);
            }
            return QIcon(pm);
        };
        auto leaf = [](QColor fill) {
            QPixmap pm(16, 16);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(fill.darker(160));
            p.setBrush(fill);
            p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
            return QIcon(pm);
        };
        out[0] = folder(QColor(240, 200, 80), false);
        out[1] = folder(QColor(240, 200, 80), true);
        out[2] = leaf(QColor(90, 170, 90));
        out[3] = leaf(QColor(90, 170, 90));
        out[4] = leaf(QColor(190, 190, 190));
        out[5] = folder(QColor(110, 150, 220), false);
        out[6] = folder(QColor(110, 150, 220), true);
        out[7] = folder(QColor(190, 190, 190), false);
        out[8] = folder(QColor(190, 190, 190), true);
        return out;
    }();
    // An index outside 0 to 8 gives an empty icon instead of reading past the array.
    return index >= 0 && index < int(pictures.size()) ? pictures[size_t(index)] : QIcon();
}

}  // namespace

// ------------------------------------------------------------------ view

THimokuTreeView::THimokuTreeView(THimokuTreeRules& rules, QWidget* parent) : QTreeWidget(parent), m_rules(rules)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setFrameShape(QFrame::NoFrame);
    setCursor(Qt::PointingHandCursor);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAutoExpandDelay(600);
    setMouseTracking(true);  // hot tracking
    setRootIsDecorated(false);
    setAnimated(false);
}

THimokuTreeNode* THimokuTreeView::NodeOf(const QTreeWidgetItem* item) const
{
    // A null item gives a null node, and so does an item without the role, whose empty value
    // converts to 0. Callers can therefore pass the result of itemAt() straight in.
    return item ? reinterpret_cast<THimokuTreeNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

THimokuDropMode THimokuTreeView::DropModeAt(const QPoint& viewportPos) const
{
    QTreeWidgetItem* item = itemAt(viewportPos);
    if (!item) return THimokuDropMode::Nowhere;
    const QRect r = visualItemRect(item);
    // The top and bottom quarters of a row mean "beside it", the middle means "into it". For a row
    // 20 high with its top at 100, quarter is 5 and r.bottom() is 119: y 100 to 104 is Above, 105
    // to 113 OnNode, 114 to 119 Below. The minimum of 1 keeps an edge zone on rows under 4 pixels.
    const int quarter = std::max(1, r.height() / 4);
    if (viewportPos.y() < r.top() + quarter) return THimokuDropMode::Above;
    if (viewportPos.y() >= r.bottom() - quarter) return THimokuDropMode::Below;
    return THimokuDropMode::OnNode;
}

void THimokuTreeView::mousePressEvent(QMouseEvent* e)
{
    // The base class runs first and moves the current item, so the focus change has been accepted
    // or refused before OnNodeMouseDown is told. The item is looked up only afterwards, as focus
    // handlers may have rebuilt the items.
    QTreeWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || !OnNodeMouseDown) return;
    const QPoint pos = e->position().toPoint();
    if (THimokuData* d = THimokuTreeRules::GetNodeHimokuData(NodeOf(itemAt(pos))))
        OnNodeMouseDown(e->button(), e->modifiers(), pos.x(), pos.y(), d);
}

// Replaces the Qt version, which removes the selected rows itself after a move; here that would
// take away items already rebuilt by the drop.
void THimokuTreeView::startDrag(Qt::DropActions)
{
    THimokuTreeNode* node = NodeOf(currentItem());
    if (!THimokuTreeRules::CanDrag(node)) return;
    // Set for as long as exec() runs its own event loop. The drop handlers work from this pointer;
    // the number in the mime data is not read back and only its format is checked.
    m_dragged = node;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(kNodeMime, QByteArray::number(node->Data.Index));
    drag->setMimeData(mime);
    // The result is of no use: the drop itself has moved the node.
    drag->exec(Qt::MoveAction);
    // Needed for a cancelled drag, where dropEvent, which also clears the pointer, is not reached.
    m_dragged = nullptr;
}

void THimokuTreeView::dragEnterEvent(QDragEnterEvent* e)
{
    // m_dragged is set only in the view where the drag began, so a node from another tree or
    // another running copy is turned away even though its format matches.
    if (m_dragged && e->mimeData()->hasFormat(kNodeMime))
        e->acceptProposedAction();
    else
        e->ignore();
}

void THimokuTreeView::dragMoveEvent(QDragMoveEvent* e)
{
    // The base call sets its own accept state, so the verdict of the rules has to come after it.
    QTreeWidget::dragMoveEvent(e);  // auto scroll, auto expand and the drop mark
    const QPoint pos = e->position().toPoint();
    if (m_dragged && m_rules.CanDragOver(NodeOf(itemAt(pos)), m_dragged, DropModeAt(pos))) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

bool THimokuTreeView::DropNodeAt(THimokuTreeNode* dragged, const QPoint& viewportPos)
{
    // Target and drop mode are both read from the items before the rules move the node, while the
    // picture still matches the mouse position. A refused drop returns false and leaves the items
    // alone.
    if (!dragged || !m_rules.Drop(NodeOf(itemAt(viewportPos)), dragged, DropModeAt(viewportPos))) return false;
    if (OnDropped) OnDropped();
    return true;
}

void THimokuTreeView::dropEvent(QDropEvent* e)
{
    THimokuTreeNode* dragged = m_dragged;
    m_dragged = nullptr;
    e->setDropAction(Qt::MoveAction);
    e->accept();
    // The base dropEvent is not called, as it would move the items itself, so the view has to be
    // taken out of its dragging state here.
    setState(NoState);
    DropNodeAt(dragged, e->position().toPoint());
}

// ------------------------------------------------------------------ frame

TFrameHimokuTree::TFrameHimokuTree(QWidget* parent) : QWidget(parent), m_tree(new THimokuTreeView(m_rules, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);

    // Without a listener the focus may always move; with one, false from it vetoes the move.
    m_rules.OnFocusChanging = [this](const THimokuData* now, const THimokuData* old) {
        return !OnFocusChanging || OnFocusChanging(now, old);
    };
    m_rules.OnFocusChanged = [this](const THimokuData* d) {
        // The highlight moves first, so a listener already finds the tree showing the new focus.
        syncCurrent();
        if (OnFocusChanged) OnFocusChanged(d);
    };
    m_rules.OnTreeChanged = [this] {
        if (OnTreeChanged) OnTreeChanged();
    };
    m_tree->OnNodeMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y, THimokuData* d) {
        if (OnNodeMouseDown) OnNodeMouseDown(b, m, x, y, d);
    };
    m_tree->OnDropped = [this] { refresh(); };

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        // syncCurrent() and clear() also raise this signal; without the guard they would send the
        // focus back into the rules.
        if (m_syncing) return;
        // A refused move puts the highlight back on the node that keeps the focus.
        if (!m_rules.Focus(m_tree->NodeOf(now))) syncCurrent();
    });
    // Shared by the expanded and collapsed signals. addItems() restores the stored state with
    // setExpanded(), which raises them too, hence the guard.
    auto expand = [this](QTreeWidgetItem* item, bool on) {
        if (m_syncing) return;
        m_rules.SetExpanded(m_tree->NodeOf(item), on);
        updateIcon(item);
        if (m_rules.TreeMode() != tmNormal) updateStates();
    };
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (m_syncing || m_rules.TreeMode() != tmSimilation) return;
        THimokuTreeNode* node = m_tree->NodeOf(item);
        const bool checked = item->checkState(0) == Qt::Checked;
        // itemChanged also fires for a new text, icon or font, so only a real difference between
        // box and node counts as a click.
        if (!node || node->Checked == checked) return;
        m_rules.SetChecked(node, checked);
        // All items are redrawn from their nodes, so the display also follows other nodes the
        // rules may have changed along with this one.
        updateStates();
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [expand](QTreeWidgetItem* i) { expand(i, true); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [expand](QTreeWidgetItem* i) { expand(i, false); });
}

TFrameHimokuTree::~TFrameHimokuTree()
{
    // The view refers to the rules, which go before the base deletes its children.
    m_tree->disconnect(this);
    // Deleting the view here also takes it off the frame's child list, so the base destructor does
    // not delete it again.
    delete m_tree;
}

QTreeWidgetItem* TFrameHimokuTree::ItemOf(int himokuIndex) const
{
    // A null node is never a key of m_items, so an unknown index ends in nullptr.
    const auto it = m_items.find(m_rules.NodeByIndex(himokuIndex));
    return it == m_items.end() ? nullptr : it->second;
}

std::optional<THimokuNodeInfo> TFrameHimokuTree::FocusedNode() const
{
    const THimokuTreeNode* n = m_rules.Focused();
    if (!n) return std::nullopt;
    return THimokuNodeInfo{n->Data.Index, !n->Children.empty()};
}

void TFrameHimokuTree::updateIcon(QTreeWidgetItem* item)
{
    if (item) item->setIcon(0, statePicture(THimokuTreeRules::StateImageIndex(m_tree->NodeOf(item))));
}

void TFrameHimokuTree::addItems(QTreeWidgetItem* parentItem, THimokuTreeNode& node)
{
    for (auto& child : node.Children) {
        // The item is created inside its parent at once, because Qt ignores setHidden() and
        // setExpanded() on an item that is not yet in a view.
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
        item->setData(0, kNodeRole, QVariant::fromValue(quintptr(child.get())));
        item->setText(0, child->Data.DataName);
        // Qt::ItemIsEnabled is left out on purpose of this set: updateStates() adds it from the
        // node, so it must run after addItems() or the rows stay disabled.
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        if (THimokuTreeRules::CanDrag(child.get()) && m_rules.TreeMode() != tmFixSimulation)
            flags |= Qt::ItemIsDragEnabled;
        if (m_rules.TreeMode() == tmSimilation) flags |= Qt::ItemIsUserCheckable;
        item->setFlags(flags);
        if (m_nodeHeight > 0) item->setSizeHint(0, QSize(-1, m_nodeHeight));
        m_items.emplace(child.get(), item);
        addItems(item, *child);
        item->setHidden(child->Hidden);
        item->setExpanded(child->Expanded);
        updateIcon(item);
    }
}

void TFrameHimokuTree::updateStates()
{
    // refresh() calls this with the guard already set, other callers without it; restoring the old
    // value keeps the outer guard alive.
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    const bool checks = m_rules.TreeMode() == tmSimilation;
    for (const auto& [node, item] : m_items) {
        Qt::ItemFlags flags = item->flags();
        flags.setFlag(Qt::ItemIsEnabled, node->Enabled);
        item->setFlags(flags);
        // Set only in this mode, since Qt draws a check box on any item that holds a check state.
        if (checks) item->setCheckState(0, node->Checked ? Qt::Checked : Qt::Unchecked);
        const bool grey = m_rules.IsGreyed(node);
        QFont f = item->font(0);
        f.setItalic(grey);
        item->setFont(0, f);
        if (grey)
            item->setForeground(0, QColor(Qt::gray));
        else
            item->setData(0, Qt::ForegroundRole, QVariant());
    }
    m_syncing = wasSyncing;
}

// Throws away all items and builds them again from the rules, so no QTreeWidgetItem pointer may be
// kept across a call. Hidden, expanded, checked and focus states survive because they live in the
// nodes.
void TFrameHimokuTree::refresh()
{
    m_syncing = true;
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    m_items.clear();
    addItems(nullptr, m_rules.Root());
    updateStates();
    m_tree->setRootIsDecorated(m_rules.TreeMode() != tmNormal);
    m_tree->setUpdatesEnabled(true);
    m_syncing = false;
    syncCurrent();
}

void TFrameHimokuTree::syncCurrent()
{
    // Unlike updateStates(), this ends with the guard off whatever it was before, so call it only
    // outside a guarded stretch. With no focused node the highlight is cleared.
    m_syncing = true;
    const auto it = m_items.find(m_rules.Focused());
    QTreeWidgetItem* item = it == m_items.end() ? nullptr : it->second;
    m_tree->setCurrentItem(item);
    if (item) m_tree->scrollToItem(item);
    m_syncing = false;
}

void TFrameHimokuTree::TreeSetHimokuSettei(zk::ds::TClientDataSet* dataSet, TSyuSiIdo syuSiIdo, bool visibleOnly)
{
    // The old items go before the rules load new nodes, because they hold the addresses of the old
    // ones.
    m_items.clear();
    m_syncing = true;
    m_tree->clear();
    m_syncing = false;
    // The rules announce the first category; the items must exist by then.
    auto announce = std::move(m_rules.OnFocusChanged);
    const THimokuData* first = nullptr;
    bool announced = false;
    m_rules.OnFocusChanged = [&](const THimokuData* d) {
        first = d;
        announced = true;
    };
    m_rules.TreeSetHimokuSettei(dataSet, syuSiIdo, visibleOnly);
    m_rules.OnFocusChanged = std::move(announce);
    refresh();
    // Told only now, when refresh() has made the items, and only if the rules announced something;
    // the last announcement counts.
    if (announced && OnFocusChanged) OnFocusChanged(first);
}

void TFrameHimokuTree::TreeSetSim(const TTree* himokuTree, const std::vector<int>& topCodes, bool simulation)
{
    m_items.clear();
    m_syncing = true;
    m_tree->clear();
    m_syncing = false;
    m_rules.TreeSetSim(himokuTree, topCodes, simulation);
    refresh();
}

void TFrameHimokuTree::Clear()
{
    m_rules.Clear();
    refresh();
}

THimokuData* TFrameHimokuTree::GetNodeHimokuData(const QTreeWidgetItem* item) const
{
    return THimokuTreeRules::GetNodeHimokuData(m_tree->NodeOf(item));
}

THimokuData* TFrameHimokuTree::AddHimoku(int himokuIndex, const QString& name, THimokuNodeType nodeType)
{
    auto announce = std::move(m_rules.OnFocusChanged);
    // A moved-from std::function has no defined content, so it is emptied explicitly to keep the
    // rules silent.
    m_rules.OnFocusChanged = nullptr;
    THimokuData* d = m_rules.AddHimoku(himokuIndex, name, nodeType);
    m_rules.OnFocusChanged = std::move(announce);
    // Nothing was added, so the items still match and no focus news goes out.
    if (!d) return nullptr;
    refresh();
    if (OnFocusChanged) OnFocusChanged(d);
    return d;
}

void TFrameHimokuTree::DeleteHimoku(int himokuIndex)
{
    auto announce = std::move(m_rules.OnFocusChanged);
    const THimokuData* now = nullptr;
    bool changed = false;
    m_rules.OnFocusChanged = [&](const THimokuData* d) {
        now = d;
        changed = true;
    };
    m_rules.DeleteHimoku(himokuIndex);
    m_rules.OnFocusChanged = std::move(announce);
    refresh();
    // The focus may have moved to another node or to none, so listeners must expect a null
    // pointer.
    if (changed && OnFocusChanged) OnFocusChanged(now);
}

// The highlight is not set here; it follows through the rules' OnFocusChanged callback.
void TFrameHimokuTree::SelectNode(int himokuIndex) { m_rules.SelectNode(himokuIndex); }

void TFrameHimokuTree::HimokuNameChange(int himokuIndex, const QString& name)
{
    m_rules.HimokuNameChange(himokuIndex, name);
    // Only the text changes, so the item is updated in place and scroll position and item pointers
    // stay as they are.
    if (QTreeWidgetItem* item = ItemOf(himokuIndex)) item->setText(0, name);
}

void TFrameHimokuTree::RefreshNode(int himokuIndex)
{
    QTreeWidgetItem* item = ItemOf(himokuIndex);
    if (!item) return;
    // Rereads name and picture from the node after its data was changed elsewhere; greying and
    // enabling are not touched, those belong to updateStates().
    if (const THimokuTreeNode* n = m_rules.NodeByIndex(himokuIndex)) item->setText(0, n->Data.DataName);
    updateIcon(item);
}

bool TFrameHimokuTree::NodeUpDown(bool up)
{
    if (!m_rules.NodeUpDown(up)) return false;
    // The rebuild also puts the highlight back on the focused node at its new place.
    refresh();
    return true;
}

bool TFrameHimokuTree::NodeLevelUpDown(bool up)
{
    if (!m_rules.NodeLevelUpDown(up)) return false;
    refresh();
    return true;
}

void TFrameHimokuTree::DoSetFont()
{
    m_tree->setFont(font());
    const int h = QFontMetrics(font()).boundingRect(QStringLiteral("か")).height();
    // Rows get a fixed height only for larger fonts: a kana 15 high gives 0, which leaves Qt's own
    // row height, while 24 gives 24. The rebuild below is needed because addItems() is where the
    // height is applied.
    m_nodeHeight = h > 18 ? h : 0;
    refresh();
}

void ClearAllVirtualTrees()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // findChildren() returns only descendants, so a frame that is itself a top-level window
        // has to be tested separately.
        if (auto* frame = qobject_cast<TFrameHimokuTree*>(top)) frame->Clear();
        for (TFrameHimokuTree* frame : top->findChildren<TFrameHimokuTree*>()) frame->Clear();
    }
}
