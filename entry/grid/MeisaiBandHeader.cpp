/*
 * Lays out and paints a row of bands over a grid and turns mouse input on it into clicks and
 * column resizing. No positions are stored: BandRect works them out from the grid's columns on
 * each call, and painting, hit tests and the edge search all build on it. They share the rule that
 * bands over frozen columns cover those scrolled beneath. A press on an edge starts a drag, which
 * moves resize and the release ends; a press elsewhere marks the band under it and reports the
 * click. The drag, hot and pressed bands are -1 when there is none.
 */
#include "MeisaiBandHeader.h"

#include "DataGrid.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <optional>

TMeisaiBandHeader::TMeisaiBandHeader(TMyDBGrid& grid, QWidget* parent) : QWidget(parent), FGrid(grid)
{
    setObjectName(QStringLiteral("GRVMeisaiBands"));
    // Without tracking, moves would arrive only with a button held, and neither the hot band nor
    // the resize cursor would follow the mouse.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Band places depend on the grid's scroll position, so a scroll has to repaint this row too.
    FGrid.OnTopLeftChanged = [this](TMyDBGrid&) { update(); };
}

void TMeisaiBandHeader::Reset()
{
    // Captions go as well, while FControlBtn and the callbacks stay.
    for (TMeisaiBand& b : FBands) b = TMeisaiBand();
    update();
}

int TMeisaiBandHeader::BandOfColumn(int column) const
{
    for (int b = 0; b < BandCount(); ++b)
        for (int c : FBands[size_t(b)].Columns)
            if (c == column) return b;
    return -1;
}

int TMeisaiBandHeader::BandWidth(int band) const
{
    const TMeisaiBand& b = Band(band);
    if (!b.Visible || !FControlBtn) return 0;
    int w = 0;
    // Shown columns of 60 and 80 with a hidden one of 50 give 140; indexes past the grid's columns
    // add nothing.
    for (int c : b.Columns)
        if (c < FGrid.ColumnCount() && FGrid.Columns(c).Visible()) w += FGrid.Columns(c).Width();
    return w;
}

void TMeisaiBandHeader::SetBandText(int band, const QString& text)
{
    Band(band).Caption = text;
    update();
}

void TMeisaiBandHeader::SetControlBtn(bool on)
{
    FControlBtn = on;
    setVisible(on);
    // sizeHint changes between a text row and 0 with the flag, so the layout has to ask again.
    updateGeometry();
    update();
}

int TMeisaiBandHeader::gridOffset() const
{
    // The two x values can be compared only when both widgets have the same parent.
    return FGrid.geometry().x() - geometry().x();
}

QRect TMeisaiBandHeader::BandRect(int band) const
{
    const TMeisaiBand& b = Band(band);
    if (!b.Visible) return {};
    // A band scrolled partly off the left edge lies left of the grid's
    // cells (a negative place): it still shows its right end.
    std::optional<int> left;
    for (int c : b.Columns) {
        if (c >= FGrid.ColumnCount()) continue;
        const int l = FGrid.ModelColumn(c);
        if (l < 0 || FGrid.horizontalHeader()->isSectionHidden(l)) continue;
        const int x = FGrid.ColumnX(c);
        if (!left || x < *left) left = x;
    }
    // The rectangle runs from the leftmost shown column for the summed width, so it matches the
    // grid when the band's columns stand side by side.
    const int w = BandWidth(band);
    if (!left || w <= 0) return {};
    return QRect(*left + gridOffset(), 0, w, height());
}

bool TMeisaiBandHeader::bandFrozen(int band) const
{
    const TMeisaiBand& b = Band(band);
    // The first column decides for the whole band.
    return !b.Columns.empty() && FGrid.ColumnFrozen(b.Columns.front());
}

int TMeisaiBandHeader::frozenRight() const
{
    const int w = FGrid.FrozenWidth();
    // The frozen width counts from the viewport, which starts after the indicator column: with
    // offset 0, viewport at 20 and 100 frozen pixels the result is 120.
    return w > 0 ? gridOffset() + FGrid.viewport()->geometry().x() + w : -1;
}

int TMeisaiBandHeader::BandAt(const QPoint& p) const
{
    if (p.x() < gridOffset() + FGrid.viewport()->geometry().x()) return -1;  // over the indicator column
    // The frozen bands lie over the ones that scrolled beneath them.
    for (int b = 0; b < BandCount(); ++b)
        if (bandFrozen(b) && BandRect(b).contains(p)) return b;
    // A scrolled band still has a rectangle under the frozen area; without this check it would
    // answer for a point where it cannot be seen.
    if (p.x() < frozenRight()) return -1;
    for (int b = 0; b < BandCount(); ++b)
        if (BandRect(b).contains(p)) return b;
    return -1;
}

int TMeisaiBandHeader::edgeAt(const QPoint& p) const
{
    const int under = frozenRight();
    for (int b = 0; b < BandCount(); ++b) {
        const QRect r = BandRect(b);
        // QRect::right() is the last pixel inside, hence the +1. A band at x 100 and 80 wide has
        // its edge at 180 and is caught from 177 to 183.
        if (r.isEmpty() || std::abs(p.x() - (r.right() + 1)) > 3) continue;
        if (!bandFrozen(b) && r.right() + 1 < under) continue;  // its edge lies under the frozen bands
        return b;
    }
    return -1;
}

QSize TMeisaiBandHeader::sizeHint() const
{
    return {200, FControlBtn ? fontMetrics().height() + 6 : 0};
}

THeaderCellState TMeisaiBandHeader::BandState(int band) const
{
    // Pressed wins over hot. The test for band >= 0 keeps -1 from matching the idle value of
    // either field.
    if (band >= 0 && band == FPressedBand) return THeaderCellState::Pressed;
    if (band >= 0 && band == FHotBand) return THeaderCellState::Hot;
    return THeaderCellState::Normal;
}

void TMeisaiBandHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor base = palette().color(QPalette::Button);
    // The bands that scroll first, clear of the frozen ones, then the frozen ones.
    const int under = frozenRight();
    std::vector<int> order;
    for (int b = 0; b < BandCount(); ++b)
        if (!bandFrozen(b)) order.push_back(b);
    for (int b = 0; b < BandCount(); ++b)
        if (bandFrozen(b)) order.push_back(b);
    // Left of the cells lies the grid's indicator column: no band shows there.
    const int cells = gridOffset() + FGrid.viewport()->geometry().x();
    for (int b : order) {
        QRect r = BandRect(b);
        if (r.isEmpty()) continue;
        const int shownFrom = under >= 0 && !bandFrozen(b) ? under : cells;
        if (r.right() < shownFrom) continue;
        // Each band sets its own clip, replacing the previous one, so a scrolled band cannot paint
        // over the frozen area or the indicator column.
        p.setClipRect(QRect(shownFrom, 0, width() - shownFrom, height()));
        // A band partly scrolled away keeps its caption in the part left on screen.
        if (r.left() < shownFrom) r.setLeft(shownFrom);
        if (OnDrawBand) {
            // Saving the painter keeps a callback's pen, font or brush from reaching the next
            // band.
            p.save();
            OnDrawBand(p, r, Band(b), BandState(b));
            p.restore();
            continue;
        }
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, base.lighter(115));
        g.setColorAt(1, base.darker(108));
        p.fillRect(r, g);
        p.setPen(palette().color(QPalette::Mid));
        // drawRect reaches one pixel further right and down than the rectangle, so it is shrunk to
        // keep the frame inside the band.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(r.adjusted(3, 0, -3, 0), int(Band(b).Alignment | Qt::AlignVCenter),
                   fontMetrics().elidedText(Band(b).Caption, Qt::ElideRight, r.width() - 6));
    }
}

void TMeisaiBandHeader::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    const int edge = edgeAt(e->position().toPoint());
    // A drag needs a single column to take the new width; on the edge of a band with several, the
    // press goes on as an ordinary click.
    if (edge >= 0 && Band(edge).Columns.size() == 1) {
        FDragBand = edge;
        FDragStartX = e->position().toPoint().x();
        FDragStartWidth = BandWidth(edge);
        return;
    }
    const int b = BandAt(e->position().toPoint());
    FPressedBand = b;
    update();
    if (b >= 0 && OnBandHeaderClick) OnBandHeaderClick(b);
}

void TMeisaiBandHeader::leaveEvent(QEvent*)
{
    // A running drag is not ended here.
    FHotBand = FPressedBand = -1;
    update();
}

void TMeisaiBandHeader::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (FDragBand < 0) {
        setCursor(edgeAt(pos) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
        if (const int hot = BandAt(pos); hot != FHotBand) {
            FHotBand = hot;
            update();
        }
        return;
    }
    // The width is counted from the start of the drag, not from the last move. Started at x 300
    // with width 100, a move to 250 gives 50, and a move to 190 gives -10, which is raised to 8.
    const int w = std::max(8, FDragStartWidth + pos.x() - FDragStartX);
    // front() is the band's only column, as mousePressEvent checked before starting the drag.
    FGrid.Columns(Band(FDragBand).Columns.front()).SetWidth(w);
    update();
}

void TMeisaiBandHeader::mouseReleaseEvent(QMouseEvent*)
{
    if (FPressedBand >= 0) {
        FPressedBand = -1;
        update();
    }
    if (FDragBand < 0) return;
    const int b = FDragBand;
    // Cleared before the callback, so that a move handled while it runs does not resize the column
    // again.
    FDragBand = -1;
    if (OnBandResized) OnBandResized(b);
}
