#pragma once
// TExpandCurrencyGrid: the money grid the screens place (monthly and yearly
// tables, account summary, budget, card summaries, import mapping and
// preview). Its rows can be bound to the nodes of a category tree: category
// rows get an expand button, an indent by level and their own text weight
// and colours; a press in the category columns opens or closes a category;
// the wheel and the arrow keys skip rows the screen refuses. Its colours
// come from one colour set of 24 roles (GridlColor).
//
// Row binding: each cell may hold a node (SetCellNode); a row's node is the
// one in column DataInfoCol (SetRowNode). Nodes are held weakly, so a row
// whose node went away with its tree shows as unbound; after rebuilding the
// tree behind the grid, call TreeRebuilt so the owner binds the rows again.
// Changing ColCount or RowCount, ResetCellData and Clear drop every binding.
#include "CurrencyGrid.h"
#include "ExpandGridRules.h"
#include "GridColorSet.h"
#include "GridRowNode.h"

#include <QPixmap>

class TExpandCurrencyGrid : public TCurrencyGrid {
    Q_OBJECT
public:
    explicit TExpandCurrencyGrid(QWidget* parent = nullptr);

    // Expand-button images: 0 closed, 1 open. Without them no button, no indent.
    const QList<QPixmap>& Images() const { return m_images; }
    void SetImages(const QList<QPixmap>& images);
    bool HasImages() const { return m_images.size() >= 2; }
    // The column whose nodes bind rows; the columns up to it are the category columns.
    int DataInfoCol() const { return m_dataInfoCol; }
    void SetDataInfoCol(int col);
    TGridTreeMode HimokuTreeMode() const { return m_treeMode; }
    void SetHimokuTreeMode(TGridTreeMode mode);
    // Indent category text by tree level.
    bool UseTree() const { return m_useTree; }
    void SetUseTree(bool on);
    // Tree levels that get no extra indent.
    int IndentOffset() const { return m_indentOffset; }
    void SetIndentOffset(int levels);
    const TGridColorSet& GridlColor() const { return m_colors; }
    void SetGridlColor(const TGridColorSet& colors);

    // Before and after a press opens or closes a category.
    std::function<void(int col, int row, IGridRowNode* node, bool& allow)> OnExpandChanging;
    std::function<void(int col, int row, IGridRowNode* node)> OnExpandChange;
    // Asked by the wheel for each candidate row: true stops there; outBreak gives up.
    std::function<bool(int col, int row, bool& outBreak)> OnCheckSelect;
    std::function<void(int col, int row, bool& canSelect)> OnBeforeSelectCell;
    // Asked by TreeRebuilt to bind the rows again.
    std::function<void(TExpandCurrencyGrid& grid)> OnBindRows;

    // ---- row binding (EGridError outside the grid)
    void SetCellNode(int col, int row, TGridRowNodeRef node);
    std::shared_ptr<IGridRowNode> CellNode(int col, int row) const;
    void SetRowNode(int row, TGridRowNodeRef node) { SetCellNode(m_dataInfoCol, row, std::move(node)); }
    std::shared_ptr<IGridRowNode> RowNode(int row) const { return CellNode(m_dataInfoCol, row); }
    // Drops every binding.
    void UnbindRows();
    // The tree behind the grid was rebuilt: every binding is dropped, the
    // owner binds the rows again (OnBindRows) and the grid repaints.
    void TreeRebuilt();

    // The set from the grid's own colours (see the header of GridColorSet.h).
    void MakeSetCellColor();
    void SetFixEndColor(TColor color) override;
    // Moves rect's left edge by the row's indent for images `imageWidth`
    // wide; for printing.
    void CalcHimokuRect(int row, QRect& rect, double imageWidth) const;
    int GetNodeIndent(const IGridRowNode* node, double w) const;
    void DrawExpandBtn(QPainter& painter, const QRect& rect, bool expanded) const;
    // The first data row whose node in column `himokuCol` carries the
    // node's record; else the row of its parent (column 0), and so on up;
    // -1 for no node or when the parents run out.
    int SearchVisibleNode(const IGridRowNode* node, int himokuCol) const;

    void Clear() override;
    bool CanSelectCell(int col, int row) override;

protected:
    void ResetCellData() override;
    void DoGetCursor(int col, int row, Qt::CursorShape& cursor) override;
    void DoBeforeDrawCellEX(QPainter& painter, int col, int row, QRect& rect, bool& defaultDrawing,
                            TGridDrawState state) override;
    void DoDrawCellEX(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
    void DoDrawText(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state, QString& text,
                    TCellFont& cellFont, bool& done) override;
    void DrawCellColor(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) override;
    void KeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    bool DoMouseWheelDown(Qt::KeyboardModifiers modifiers, QPoint pos) override;
    bool DoMouseWheelUp(Qt::KeyboardModifiers modifiers, QPoint pos) override;

private:
    bool isDataRow(int row) const { return row >= FixedRows(); }
    bool columnInWheelRange(int col) const { return col >= NoSelectCols() && col <= ColCount() - 1; }
    // Asks OnCheckSelect for rows from `from` stepping by `step` while
    // `more(row)`; the picked row, or -1 (given up or none).
    int checkSelect(int col, int from, int step, const std::function<bool(int)>& more);

    QList<QPixmap> m_images;
    int m_dataInfoCol = 0;
    TGridTreeMode m_treeMode = TGridTreeMode::Main;
    bool m_useTree = false;
    int m_indentOffset = 2;
    TGridColorSet m_colors{};
    std::vector<TGridRowNodeRef> m_nodes;  // column-major, ColCount × RowCount
};
