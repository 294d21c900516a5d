/*
 * Shows the records of a dataset as a page of equal panels and moves the current record by mouse,
 * keyboard and wheel. The dataset holds the current position; the grid itself keeps only m_first,
 * the 0-based record in the first panel. User input ends in moveTo, which sets the record number
 * and calls dataChanged to bring that record onto the page and repaint. Notifications from the
 * data link take the same route through dataChanged. Painting and hit testing both use
 * GetPanelRect, so they agree on where a panel lies.
 */
#include "MyDBCtrlGrid.h"

#include "ClientDataSet.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace CtrlGridRules {

// Both counts must be above 0, which the grid's setters ensure. With 3 columns, vertical panel 4
// lands in column 1, row 1; with 15 rows, horizontal panel 16 does.
QRect PanelRect(int k, TDBCtrlGridOrientation orientation, int colCount, int rowCount, QSize panel)
{
    int col, row;
    if (orientation == goVertical) {
        col = k % colCount;
        row = k / colCount;
    } else {
        col = k / rowCount;
        row = k % rowCount;
    }
    return QRect(col * panel.width(), row * panel.height(), panel.width(), panel.height());
}

}  // namespace CtrlGridRules

class TMyDBCtrlGrid::Link : public TDataLink {
public:
    explicit Link(TMyDBCtrlGrid* grid) : m_grid(grid) {}

protected:
    void ActiveChanged() override { m_grid->dataChanged(); }
    void DataSetChanged() override { m_grid->dataChanged(); }

private:
    // Not owned: the grid owns this link, so the pointer is good for the link's lifetime.
    TMyDBCtrlGrid* m_grid;
};

TMyDBCtrlGrid::TMyDBCtrlGrid(QWidget* parent)
    : QWidget(parent),
      m_link(std::make_unique<Link>(this))
{
    setFocusPolicy(Qt::StrongFocus);
}

// Defined here, where Link is a complete type, as the unique_ptr needs for deleting it.
TMyDBCtrlGrid::~TMyDBCtrlGrid() = default;

TDataSource* TMyDBCtrlGrid::DataSource() const { return m_link->DataSource(); }

void TMyDBCtrlGrid::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    dataChanged();
}

void TMyDBCtrlGrid::SetColCount(int count)
{
    m_colCount = std::max(1, count);
    dataChanged();
}

void TMyDBCtrlGrid::SetRowCount(int count)
{
    m_rowCount = std::max(1, count);
    dataChanged();
}

void TMyDBCtrlGrid::SetOrientation(TDBCtrlGridOrientation orientation)
{
    m_orientation = orientation;
    update();
}

void TMyDBCtrlGrid::SetColor(TColor color)
{
    m_color = color;
    update();
}

void TMyDBCtrlGrid::SetSelectedColor(TColor color)
{
    m_selectedColor = color;
    update();
}

// Integer division drops the remainder: 100 pixels over 3 columns gives panels of 33 and leaves
// one pixel of background at the right.
QSize TMyDBCtrlGrid::PanelSize() const { return QSize(width() / m_colCount, height() / m_rowCount); }

int TMyDBCtrlGrid::recordCount() const
{
    const zk::ds::TClientDataSet* ds = m_link->Active() ? m_link->DataSet() : nullptr;
    return ds ? ds->RecordCount() : 0;
}

int TMyDBCtrlGrid::currentRecord() const
{
    const zk::ds::TClientDataSet* ds = m_link->Active() ? m_link->DataSet() : nullptr;
    // RecNo() counts from 1, while records are counted from 0 in this class; moveTo adds the 1
    // back.
    return ds ? ds->RecNo() - 1 : -1;
}

int TMyDBCtrlGrid::PanelCount() const
{
    // The last page may be partly filled: 50 records with m_first at 40 and a page of 45 give 10
    // panels.
    return std::clamp(recordCount() - m_first, 0, m_colCount * m_rowCount);
}

int TMyDBCtrlGrid::PanelIndex() const
{
    const int current = currentRecord();
    if (current < m_first || current >= m_first + PanelCount()) return -1;
    return current - m_first;
}

QRect TMyDBCtrlGrid::GetPanelRect(int k) const
{
    return CtrlGridRules::PanelRect(k, m_orientation, m_colCount, m_rowCount, PanelSize());
}

bool TMyDBCtrlGrid::PointInPanel(QPoint pos) const
{
    // Rules out an index of -1 before it reaches GetPanelRect.
    if (PanelCount() == 0 || PanelIndex() < 0) return false;
    return GetPanelRect(PanelIndex()).contains(pos);
}

void TMyDBCtrlGrid::dataChanged()
{
    // Keep the current record on the page.
    const int page = m_colCount * m_rowCount;
    const int current = currentRecord();
    const int count = recordCount();
    if (current >= 0) {
        if (current < m_first) m_first = current;
        // Scrolls just far enough, not by whole pages: with 45 panels and m_first at 0, moving to
        // record 45 makes m_first 1.
        if (current >= m_first + page) m_first = current - page + 1;
    }
    // Pulls m_first back when the dataset has shrunk, and to 0 when it is empty or closed.
    m_first = std::clamp(m_first, 0, std::max(0, count - 1));
    update();
}

void TMyDBCtrlGrid::moveTo(int record)
{
    zk::ds::TClientDataSet* ds = m_link->Active() ? m_link->DataSet() : nullptr;
    // A target outside the dataset is ignored, not clamped, so an arrow key at either end leaves
    // the record alone.
    if (!ds || record < 0 || record >= ds->RecordCount()) return;
    ds->SetRecNo(record + 1);
    dataChanged();
}

void TMyDBCtrlGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_color));
    const int current = PanelIndex();
    for (int k = 0; k < PanelCount(); ++k) {
        const QRect r = GetPanelRect(k);
        if (k == current) p.fillRect(r, ToQColor(m_selectedColor));
        if (OnPaintPanel) {
            // Save and restore keep the owner's pens, brushes and clip from leaking into the next
            // panel.
            p.save();
            p.setClipRect(r);
            // The owner receives a record number counted from 1, matching RecNo().
            OnPaintPanel(p, r, m_first + k + 1, k == current);
            p.restore();
        }
    }
}

void TMyDBCtrlGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    setFocus(Qt::MouseFocusReason);
    for (int k = 0; k < PanelCount(); ++k)
        if (GetPanelRect(k).contains(pos)) {
            moveTo(m_first + k);
            // Stop here, since moveTo can change m_first and with it what the panels show.
            break;
        }
    // Runs after the move, so the owner sees the new current record, and also for a press that
    // hits no panel.
    if (OnMouseDown) OnMouseDown(button, modifiers, pos);
}

namespace {

// Sets a flag for the length of a scope, and clears it on every way out.
struct FlagScope {
    bool& flag;
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
};

}  // namespace

void TMyDBCtrlGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // A right press selects as a left one would; the owner can tell by RButton().
        FlagScope scope(m_rButton);
        // Passes LeftButton on purpose; m_rButton is what marks the press as a right one.
        MouseDown(Qt::LeftButton, event->modifiers(), pos);
        return;
    }
    if (event->button() == Qt::LeftButton) MouseDown(Qt::LeftButton, event->modifiers(), pos);
}

// Replaces Qt's default, which would handle the double click as another press, so MouseDown is not
// called again here.
void TMyDBCtrlGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        FlagScope scope(m_rButton);
        if (OnDblClick) OnDblClick();
        return;
    }
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

void TMyDBCtrlGrid::keyPressEvent(QKeyEvent* event)
{
    const int current = currentRecord();
    if (current < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool vertical = m_orientation == goVertical;
    // Steps in records for one column and one row. In vertical orientation with 3 columns, Right
    // from record 4 goes to 5 and Down to 7; in horizontal orientation the roles swap, and Right
    // skips a whole column of m_rowCount records.
    const int across = vertical ? 1 : m_rowCount;
    const int down = vertical ? m_colCount : 1;
    switch (event->key()) {
    case Qt::Key_Left: moveTo(current - across); break;
    case Qt::Key_Right: moveTo(current + across); break;
    case Qt::Key_Up: moveTo(current - down); break;
    case Qt::Key_Down: moveTo(current + down); break;
    // Page moves are clamped first, because moveTo would otherwise ignore a jump past either end.
    case Qt::Key_PageUp: moveTo(std::max(0, current - m_colCount * m_rowCount)); break;
    case Qt::Key_PageDown: moveTo(std::min(recordCount() - 1, current + m_colCount * m_rowCount)); break;
    default: QWidget::keyPressEvent(event); return;
    }
}

void TMyDBCtrlGrid::wheelEvent(QWheelEvent* event)
{
    const int current = currentRecord();
    // One record per wheel event, however large the delta.
    if (current >= 0) moveTo(current + (event->angleDelta().y() < 0 ? 1 : -1));
    // Accepted even without a current record, so the wheel does not go on to scroll a parent
    // widget.
    event->accept();
}
