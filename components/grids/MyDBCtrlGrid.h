#pragma once
// TMyDBCtrlGrid: a panel view over a data source, one panel per record,
// ColCount × RowCount panels to a page. The owner paints each panel
// (OnPaintPanel). A press on a panel makes its record current; a right
// press does the same while RButton() tells the owner that the right button
// was used. The input assistant's choice grids use it with 3 columns and 15
// rows.
#include "ColorUtils.h"
#include "DataSource.h"

#include <QWidget>

#include <functional>
#include <memory>

enum TDBCtrlGridOrientation { goVertical, goHorizontal };

namespace CtrlGridRules {

// The rectangle of panel k: in vertical orientation column k mod colCount
// and row k div colCount, in horizontal orientation column k div rowCount
// and row k mod rowCount; one panel wide and high.
QRect PanelRect(int k, TDBCtrlGridOrientation orientation, int colCount, int rowCount, QSize panel);

}  // namespace CtrlGridRules

class TMyDBCtrlGrid : public QWidget {
    Q_OBJECT
public:
    explicit TMyDBCtrlGrid(QWidget* parent = nullptr);
    ~TMyDBCtrlGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    int ColCount() const { return m_colCount; }
    void SetColCount(int count);  // at least 1
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int count);  // at least 1
    TDBCtrlGridOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TDBCtrlGridOrientation orientation);
    // The client area divided by the counts.
    QSize PanelSize() const;
    // Stored only.
    int CurrentPanelHeight() const { return m_currentPanelHeight; }
    void SetCurrentPanelHeight(int height) { m_currentPanelHeight = height; }
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TColor SelectedColor() const { return m_selectedColor; }
    void SetSelectedColor(TColor color);

    // Panels in use: the records of the page, 0 without an open dataset.
    int PanelCount() const;
    // The current record's panel; -1 when none.
    int PanelIndex() const;
    // The record (0-based) shown in the first panel.
    int FirstRecord() const { return m_first; }
    QRect GetPanelRect(int k) const;
    // Whether `pos` lies in the current panel; false without panels.
    bool PointInPanel(QPoint pos) const;
    // True while a right-button press or double click is being handled.
    bool RButton() const { return m_rButton; }

    std::function<void(QPainter& painter, const QRect& rect, int recNo, bool current)> OnPaintPanel;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)> OnMouseDown;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // A left press: the panel under the pointer becomes current, then the owner is told.
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

private:
    class Link;
    friend class Link;
    void dataChanged();
    int recordCount() const;
    int currentRecord() const;
    void moveTo(int record);

    std::unique_ptr<Link> m_link;
    int m_colCount = 1;
    int m_rowCount = 3;
    TDBCtrlGridOrientation m_orientation = goVertical;
    int m_currentPanelHeight = 20;
    TColor m_color = clWindow;
    TColor m_selectedColor = clHighlight;
    int m_first = 0;
    bool m_rButton = false;
};
