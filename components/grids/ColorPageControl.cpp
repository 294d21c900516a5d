/*
 * A QTabWidget with coloured tabs and a coloured edge round the page. TColorTabBar hands its tabs
 * to DrawTab when owner drawing is on and no theme is active, while EdgeOverlay, a widget laid
 * over the whole control, calls PaintSheetEdge. Colours and images are kept by page index in
 * vectors that grow on demand, and callbacks can change a colour or take over a tab's drawing. Bar
 * and overlay are separate widgets, so a setter has to update each one its value shows on.
 */
#include "ColorPageControl.h"

#include "ButtonCore.h"
#include "GridPaint.h"

#include <QMouseEvent>
#include <QPainter>

namespace PageControlRules {

QPoint TabOffset(TTabStyle style, bool active)
{
    if (style == tsTabs) return {active ? 4 : 0, 0};
    return active ? QPoint(2, 1) : QPoint(0, -1);
}

// PaintSheetEdge subtracts this from the tab's bottom, so with tsTabs the edge starts 2 pixels
// higher.
int EdgeOffset(TTabStyle style) { return style == tsTabs ? 2 : 0; }

}  // namespace PageControlRules

// Painted over the pages, transparent to the mouse: only the frame shows.
class TColorPageControl::EdgeOverlay : public QWidget {
public:
    explicit EdgeOverlay(TColorPageControl* owner) : QWidget(owner), m_owner(owner)
    {
        // The overlay covers the tabs and pages, and without this it would take the clicks meant
        // for them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_owner->PaintSheetEdge(p);
    }

private:
    TColorPageControl* m_owner;
};

// ---- tab bar

TColorTabBar::TColorTabBar(TColorPageControl* owner)
    : QTabBar(owner),
      m_owner(owner)
{
    // Without tracking, Qt sends move events only while a button is held, and the hot tab would
    // not follow the mouse.
    setMouseTracking(true);
}

void TColorTabBar::paintEvent(QPaintEvent* event)
{
    if (!m_owner->OwnerDraw() || ThemesActive()) {
        QTabBar::paintEvent(event);
        return;
    }
    QPainter p(this);
    for (int i = 0; i < count(); ++i) m_owner->DrawTab(p, i, tabRect(i), i == currentIndex(), i == m_hotTab);
}

void TColorTabBar::mouseMoveEvent(QMouseEvent* event)
{
    const int hot = tabAt(event->position().toPoint());
    // Repaints when the mouse changes tabs, not at every move. Beside the tabs tabAt gives -1,
    // which matches no index in paintEvent.
    if (hot != m_hotTab) {
        m_hotTab = hot;
        update();
    }
    QTabBar::mouseMoveEvent(event);
}

void TColorTabBar::leaveEvent(QEvent* event)
{
    m_hotTab = -1;
    update();
    QTabBar::leaveEvent(event);
}

// ---- control

TColorPageControl::TColorPageControl(QWidget* parent)
    : QTabWidget(parent)
{
    m_bar = new TColorTabBar(this);
    // QTabWidget needs its tab bar set before the first page is added, hence here in the
    // constructor.
    setTabBar(m_bar);
    m_pageColor = m_color;
    m_overlay = new EdgeOverlay(this);
    // A page change repaints the whole control before the change is told.
    connect(this, &QTabWidget::currentChanged, this, [this](int) {
        update();
        // The edge's colour and the strips under the inactive tabs both depend on the current
        // page.
        m_overlay->update();
    });
}

void TColorPageControl::SetColor(TColor color)
{
    m_color = color;
    update();
    m_overlay->update();
}

TColor TColorPageControl::SheetColor(int index) const
{
    return index >= 0 && size_t(index) < m_sheetColors.size() ? m_sheetColors[size_t(index)] : clBtnFace;
}

void TColorPageControl::SetSheetColor(int index, TColor color)
{
    if (index < 0) return;
    // Pages skipped over get the default: setting index 3 first makes four entries, the first
    // three clBtnFace, which is also what SheetColor gives for an index not stored.
    if (m_sheetColors.size() <= size_t(index)) m_sheetColors.resize(size_t(index) + 1, clBtnFace);
    m_sheetColors[size_t(index)] = color;
    m_bar->update();
    m_overlay->update();
}

void TColorPageControl::SetTabStyle(TTabStyle style)
{
    m_tabStyle = style;
    m_bar->update();
    m_overlay->update();
}

void TColorPageControl::SetOwnerDraw(bool on)
{
    m_ownerDraw = on;
    m_bar->update();
}

void TColorPageControl::SetPageImage(int index, const QPixmap& image)
{
    if (index < 0) return;
    // Skipped pages get null pixmaps, which DrawTab treats as no image.
    if (m_images.size() <= size_t(index)) m_images.resize(size_t(index) + 1);
    m_images[size_t(index)] = image;
    m_bar->update();
}

QPixmap TColorPageControl::PageImage(int index) const
{
    return index >= 0 && size_t(index) < m_images.size() ? m_images[size_t(index)] : QPixmap();
}

TColor TColorPageControl::SheetEdgeColor()
{
    // With tsTabs the edge continues the current page's colour, so SetColor shows in the other
    // styles. The callback comes last and can overrule either.
    TColor color = m_tabStyle == tsTabs ? SheetColor(currentIndex()) : m_color;
    if (OnSheetEdgeColor) OnSheetEdgeColor(*this, color);
    return color;
}

TColor TColorPageControl::TabColor(int index)
{
    TColor color = SheetColor(index);
    // Asked anew for each tab or strip painted and not stored, so a changed answer shows at the
    // next repaint.
    if (OnTabColor) OnTabColor(*this, index, color);
    return color;
}

void TColorPageControl::PaintSheetEdge(QPainter& p)
{
    if (currentIndex() < 0) return;
    const QRect bar = m_bar->geometry();
    const bool themed = ThemesActive();
    if (!themed && m_tabStyle == tsTabs) {
        // Inactive tabs carry a thin strip of their page's colour.
        for (int i = 0; i < count(); ++i) {
            if (i == currentIndex()) continue;
            // tabRect is in the bar's coordinates; the painter works in those of the overlay,
            // which match the control's because placeOverlay gives it the control's rect().
            const QRect tab = m_bar->tabRect(i).translated(bar.topLeft());
            p.fillRect(GridPaint::FromEdges(tab.left() + 2, GridPaint::Bottom(tab) - 3, GridPaint::Right(tab) - 2,
                                            GridPaint::Bottom(tab) - 1),
                       ToQColor(TabColor(i)));
        }
    }
    const int e = PageControlRules::EdgeOffset(m_tabStyle);
    const int tabBottom = GridPaint::Bottom(m_bar->tabRect(currentIndex()).translated(bar.topLeft()));
    const QColor color = ToQColor(SheetEdgeColor());
    const int w = width(), h = height();
    QRect last;
    if (themed) {
        // The frame round the page, which covers the rest of the area.
        const QRect area = GridPaint::FromEdges(1, tabBottom - e + 3, w - 3, h - 3);
        QRegion ring(area);
        if (QWidget* page = currentWidget()) ring -= QRegion(page->geometry().adjusted(0, 0, 0, 0));
        p.setClipRegion(ring);
        p.fillRect(area, color);
        // Clipping ends here so that the bevel below is drawn whole.
        p.setClipping(false);
        last = area;
    } else {
        GridPaint::FrameRect(p, GridPaint::FromEdges(2, tabBottom - e + 5, w - 2, h - 2), color);
        // The second of two offset frames that make up the edge; last keeps it for the bevel.
        last = GridPaint::FromEdges(3, tabBottom - e + 4, w - 3, h - 3);
        GridPaint::FrameRect(p, last, color);
    }
    if (m_tabStyle == tsButtons) GridPaint::Frame3D(p, last, ToQColor(clBtnHighlight), ToQColor(clBtnShadow), 1);
}

void TColorPageControl::DrawTab(QPainter& p, int index, const QRect& rect, bool active, bool hot)
{
    // The callback replaces the whole drawing, image and text included, and is not told whether
    // the tab is hot.
    if (OnDrawTab) {
        OnDrawTab(*this, p, index, rect, active);
        return;
    }
    TColor color = TabColor(index);
    // Outside tsTabs the active tab is white, even where OnTabColor gave another colour.
    if (active && m_tabStyle != tsTabs) color = clWhite;
    QRect r = rect.adjusted(0, 0, -1, 0);
    // Moves the box alone; image and text are placed from rect.
    if (m_tabStyle == tsTabs) r.translate(0, 2);
    p.fillRect(r, ToQColor(color));
    GridPaint::FrameRect(p, r, ToQColor(color).darker(130));
    const QPoint d = PageControlRules::TabOffset(m_tabStyle, active);
    int start = 3;
    const QPixmap image = PageImage(index);
    if (!image.isNull()) {
        p.drawPixmap(rect.left() + d.x() + 3, rect.top() + d.y(), image);
        // The image starts at 3, so one 16 pixels wide puts the text at 23, a gap of 4. The
        // device-independent size keeps this right for high-resolution pixmaps.
        start = int(image.deviceIndependentSize().width()) + 7;
    }
    p.setPen(hot ? QColor(Qt::blue) : palette().color(QPalette::WindowText));
    p.setFont(font());
    const QRect text(rect.left() + start + d.x(), rect.top() + d.y() + 4, rect.width() - start, rect.height() - 4);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic, tabText(index));
}

void TColorPageControl::placeOverlay()
{
    m_overlay->setGeometry(rect());
    // Raised above the tab bar and the pages, which would otherwise cover the strips and the edge.
    m_overlay->raise();
}

void TColorPageControl::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so the bar and pages have their new places before the overlay is
    // fitted over them.
    QTabWidget::resizeEvent(event);
    placeOverlay();
}
