#pragma once
// TStringGrid: a painted grid of strings with fixed heading rows and
// columns, a current cell and a selected block, boundary dragging, an
// in-place cell editor and scrolling by whole cells. It is the base the
// money grids build on; they override the virtual steps below rather than
// Qt's event handlers, which only forward here.
//
// Cell strings and objects are kept when the counts change. Every access to
// a cell outside the grid throws EGridError; repaint requests for such cells
// are ignored.
#include "ColorUtils.h"
#include "GridLayout.h"
#include "GridTypes.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QVariant>

#include <functional>
#include <vector>

class TStringGrid;

// The cell editor. It refuses the characters its grid does not accept
// (CanEditAcceptKey), typed or pasted; control keys pass.
class TInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TInplaceEdit(TStringGrid* grid);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TStringGrid* m_grid;
};

class TStringGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);
    ~TStringGrid() override;

    // ---- size
    int ColCount() const { return m_layout.Cols.Count(); }
    void SetColCount(int count);
    int RowCount() const { return m_layout.Rows.Count(); }
    void SetRowCount(int count);
    int FixedCols() const { return m_layout.Cols.Fixed(); }
    void SetFixedCols(int count);  // EGridError unless 0 .. ColCount - 1
    int FixedRows() const { return m_layout.Rows.Fixed(); }
    void SetFixedRows(int count);
    int DefaultColWidth() const { return m_layout.Cols.DefaultSize(); }
    void SetDefaultColWidth(int width);  // every column takes it
    int DefaultRowHeight() const { return m_layout.Rows.DefaultSize(); }
    void SetDefaultRowHeight(int height);
    int ColWidths(int col) const { return m_layout.Cols.Size(col); }
    void SetColWidths(int col, int width);
    int RowHeights(int row) const { return m_layout.Rows.Size(row); }
    void SetRowHeights(int row, int height);
    int GridLineWidth() const { return m_gridLineWidth; }
    void SetGridLineWidth(int width);
    const TGridLayout& Layout() const { return m_layout; }

    // ---- look
    TGridOptions Options() const { return m_options; }
    virtual void SetOptions(TGridOptions options);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(TColor color);
    // The raised look of fixed cells.
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool on);
    // The grid's own drawing of cell backgrounds and strings.
    bool PlatformDefaultDrawing() const { return m_platformDefaultDrawing; }
    void SetPlatformDefaultDrawing(bool on);

    // ---- cells
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    // Any value the owner keeps with a cell; not drawn.
    QVariant Objects(int col, int row) const;
    void SetObjects(int col, int row, const QVariant& value);
    // Strings and objects of one row emptied.
    void ClearRow(int row);
    // Every string and object emptied.
    void ClearCells();

    // ---- position
    // The current cell; -1 and -1 when there is none.
    int Col() const { return m_current.X; }
    int Row() const { return m_current.Y; }
    bool HasCurrent() const { return m_current.X >= 0 && m_current.Y >= 0; }
    // Move the current cell (SelectCell may refuse); EGridError outside the grid.
    void SetCol(int col);
    void SetRow(int row);
    // The selected block; (-1, -1, -1, -1) when nothing is selected.
    TGridRect Selection() const;
    // Selects a block without asking SelectCell; (-1, -1, -1, -1) leaves no
    // current cell. EGridError for a block outside the grid.
    void SetSelection(const TGridRect& rect);
    int LeftCol() const { return m_layout.Cols.First(); }
    void SetLeftCol(int col);
    int TopRow() const { return m_layout.Rows.First(); }
    void SetTopRow(int row);
    int VisibleColCount() const { return m_layout.Cols.FullVisibleCount(); }
    int VisibleRowCount() const { return m_layout.Rows.FullVisibleCount(); }
    // In viewport coordinates; empty when the cell is out of view.
    QRect CellRect(int col, int row) const { return m_layout.CellRect(col, row); }
    TGridCoord MouseCoord(int x, int y) const { return m_layout.MouseCoord(x, y); }
    TGridState GridState() const { return m_state; }
    // The grid, or its cell editor, is the focus widget of its window.
    bool IsActiveControl() const;
    // The grid, or its cell editor, has the keyboard focus now.
    bool HasFocusNow() const;

    // ---- editing
    bool EditorMode() const { return m_editorMode; }
    void SetEditorMode(bool on);
    TInplaceEdit* InplaceEditor() const { return m_editor; }
    // Closes the editor, giving its text to SetEditText unless `cancel`.
    void HideEditor(bool cancel = false);

    // ---- repaint requests (cells outside the grid are ignored)
    void InvalidateCell(int col, int row);
    void InvalidateCol(int col);
    void InvalidateRow(int row);
    void InvalidateGrid();

    // ---- events
    std::function<void(int col, int row, bool& canSelect)> OnSelectCell;
    std::function<void(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)> OnDrawCell;
    std::function<void(int col, int row, QString& text)> OnGetEditText;
    std::function<void(int col, int row, const QString& text)> OnSetEditText;
    std::function<void(int col, int row, QString& mask)> OnGetEditMask;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)> OnMouseDown;
    std::function<void(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos)> OnMouseMove;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)> OnMouseUp;
    // A key before the grid handles it; setting it to 0 stops the handling.
    std::function<void(int& key, Qt::KeyboardModifiers modifiers)> OnKeyDown;
    // One wheel step; setting handled stops the grid's own move.
    std::function<void(Qt::KeyboardModifiers modifiers, QPoint pos, bool& handled)> OnMouseWheelDown;
    std::function<void(Qt::KeyboardModifiers modifiers, QPoint pos, bool& handled)> OnMouseWheelUp;
    std::function<void()> OnTopLeftChanged;
    std::function<void()> OnDblClick;

    // May the editor take this character?
    virtual bool CanEditAcceptKey(QChar key) const;

    QSize sizeHint() const override;

protected:
    // ---- steps the descendants override
    // Draws one cell; here the background and string (with
    // PlatformDefaultDrawing), then OnDrawCell.
    virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);
    // May the current cell move here? Here: OnSelectCell.
    virtual bool SelectCell(int col, int row);
    // After ColCount or RowCount changed.
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    virtual void ColWidthsChanged() {}
    virtual void RowHeightsChanged() {}
    virtual void TopLeftChanged();
    // Which boundary a left press at `pos` would drag. Here: a column
    // boundary inside the fixed rows with goColSizing, a row boundary inside
    // the fixed columns with goRowSizing.
    virtual void CalcSizingState(QPoint pos, TGridState& state, int& index, int& sizingPos, int& sizingOfs);
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    virtual void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    virtual void DblClick();
    virtual void KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // One wheel step; true when handled.
    virtual bool DoMouseWheelDown(Qt::KeyboardModifiers modifiers, QPoint pos);
    virtual bool DoMouseWheelUp(Qt::KeyboardModifiers modifiers, QPoint pos);
    virtual bool CanEditShow() const;
    virtual QString GetEditText(int col, int row);
    virtual void SetEditText(int col, int row, const QString& text);
    virtual QString GetEditMask(int col, int row);
    // Before the editor shows or while it changes: colour, length and so on.
    virtual void UpdateEditorLook(TInplaceEdit& editor);
    // Paints the whole grid; paintEvent calls it unless it returns early.
    virtual void PaintGrid(QPainter& painter, const QRect& dirty);

    // Selects a data cell as a click would: SelectCell, then the move.
    void FocusCell(int col, int row, bool moveAnchor);
    // Moves the current cell without asking SelectCell; `show` scrolls it into view.
    void MoveCurrent(int col, int row, bool moveAnchor, bool show);
    // Scrolls so the cell is entirely in view.
    void ScrollToCell(int col, int row);
    // Takes the focus as a press does; false when the grid did not become the
    // window's focus widget.
    bool TakeFocus();
    void ShowEditor();
    // Called from GetEditMask: the editor about to open stays closed.
    void RefuseEditor() { m_editorMode = false; }
    void SetGridState(TGridState state) { m_state = state; }
    TGridDrawState DrawStateOf(int col, int row, bool active) const;
    // The dotted line of a boundary drag; -1 hides it.
    void ShowSizingLine(TGridState state, int pos);
    void UpdateScrollBars();

    // ---- Qt events, forwarded to the steps above
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

    TGridLayout m_layout;
    TGridCoord m_current{1, 1};
    TGridCoord m_anchor{1, 1};
    TGridState m_state = gsNormal;
    int m_sizingIndex = -1;
    int m_sizingPos = 0;
    int m_sizingOfs = 0;

private:
    friend class TInplaceEdit;
    size_t cellIndex(int col, int row) const { return size_t(row) * size_t(ColCount()) + size_t(col); }
    void resizeCells(int oldCols, int oldRows);
    void applyLineWidths();
    void invalidateSelection(const TGridRect& rect);
    void editorKey(QKeyEvent* event);
    void placeEditor();

    std::vector<QString> m_cells;
    std::vector<QVariant> m_objects;
    TGridOptions m_options;
    int m_gridLineWidth = 1;
    TColor m_color = clWindow;
    TColor m_fixedColor = clBtnFace;
    bool m_ctl3D = true;
    bool m_platformDefaultDrawing = true;
    bool m_editorMode = false;
    TInplaceEdit* m_editor = nullptr;
    int m_wheelRemainder = 0;
    int m_sizingLineState = gsNormal;
    int m_sizingLinePos = -1;
    bool m_updatingScrollBars = false;
};
