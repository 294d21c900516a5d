#pragma once
// TColorPageControl: a page control that frames the active page in the
// page's colour and, when owner-drawn on the painted look (no native
// themes), draws its tabs in the colours of their pages, with their images
// and a blue caption under the mouse. The import and export window uses it.
#include "ColorUtils.h"

#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <vector>

class TColorPageControl;

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };

namespace PageControlRules {

// Offsets of a tab's image and caption: tab style dy 0, dx 4 for the active
// tab and 0 otherwise; button styles dy -1, dx 0 for an inactive tab and
// dy 1, dx 2 for the active one.
QPoint TabOffset(TTabStyle style, bool active);
// The edge offset: 2 for the tab style, 0 for the button styles.
int EdgeOffset(TTabStyle style);

}  // namespace PageControlRules

class TColorTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TColorTabBar(TColorPageControl* owner);
    int HotTab() const { return m_hotTab; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TColorPageControl* m_owner;
    int m_hotTab = -1;
};

class TColorPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TColorPageControl(QWidget* parent = nullptr);

    // Stored only; no drawing uses it.
    TColor PageColor() const { return m_pageColor; }
    void SetPageColor(TColor color) { m_pageColor = color; }
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // The colour of one page (clBtnFace until set).
    TColor SheetColor(int index) const;
    void SetSheetColor(int index, TColor color);
    TTabStyle TabStyle() const { return m_tabStyle; }
    void SetTabStyle(TTabStyle style);
    bool OwnerDraw() const { return m_ownerDraw; }
    void SetOwnerDraw(bool on);
    // Tab images, by page; none when empty.
    void SetPageImage(int index, const QPixmap& image);
    QPixmap PageImage(int index) const;

    // May change the frame's colour.
    std::function<void(TColorPageControl& sender, TColor& color)> OnSheetEdgeColor;
    // May change a tab's colour (asked with the page's colour).
    std::function<void(TColorPageControl& sender, int index, TColor& color)> OnTabColor;
    // Draws an owner-drawn tab instead of the control.
    std::function<void(TColorPageControl& sender, QPainter& painter, int index, const QRect& rect, bool active)>
        OnDrawTab;

    // The frame round the active page, in the page's colour.
    void PaintSheetEdge(QPainter& p);
    // One owner-drawn tab.
    void DrawTab(QPainter& p, int index, const QRect& rect, bool active, bool hot);
    // The colour of the frame round the active page.
    TColor SheetEdgeColor();
    TColor TabColor(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class EdgeOverlay;
    void placeOverlay();

    TColor m_pageColor;
    TColor m_color = clBtnFace;
    TTabStyle m_tabStyle = tsTabs;
    bool m_ownerDraw = false;
    std::vector<TColor> m_sheetColors;
    std::vector<QPixmap> m_images;
    EdgeOverlay* m_overlay = nullptr;
    TColorTabBar* m_bar = nullptr;
};
