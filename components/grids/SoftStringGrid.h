#pragma once
// TSoftStringGrid: the string grid the money grids descend from. On top of
// TStringGrid it offers
// - dragging of column and row boundaries inside the header bands only, with
//   size limits and the same size passed on to other columns or rows;
// - two bands of header cells: the no-select bands (never selectable) and
//   the edge bands (whose boundaries cannot be dragged);
// - selection of a header cell outside the no-select bands (FixCol, FixRow),
//   beside the ordinary selection of data cells;
// - a hot cell whose row and column header cells are highlighted;
// - key and wheel moves between data and header cells;
// - a cursor per cell, the keys the cell editor takes, the editor's colour
//   and length, and a switch that stops all cell drawing.
#include "SoftGridRules.h"
#include "StringGrid.h"

class TSoftStringGrid : public TStringGrid {
    Q_OBJECT
public:
    explicit TSoftStringGrid(QWidget* parent = nullptr);

    TSizingOptions SizingOptions() const { return m_sizingOptions; }
    // Adds goColSizing / goRowSizing for the fixed sizing options (never removes them).
    void SetSizingOptions(TSizingOptions options);
    int NoSelectCols() const { return m_bands.NoSelectCols; }
    void SetNoSelectCols(int count);  // clamped to 0 .. FixedCols
    int NoSelectRows() const { return m_bands.NoSelectRows; }
    void SetNoSelectRows(int count);  // clamped to 0 .. FixedRows
    int EdgeCols() const { return m_bands.EdgeCols; }
    void SetEdgeCols(int count);      // clamped to 0 .. ColCount
    int EdgeRows() const { return m_bands.EdgeRows; }
    void SetEdgeRows(int count);      // clamped to 0 .. RowCount
    const SoftGridRules::TBands& Bands() const { return m_bands; }
    bool ColHotTrack() const { return m_colHotTrack; }
    void SetColHotTrack(bool on);
    bool RowHotTrack() const { return m_rowHotTrack; }
    void SetRowHotTrack(bool on);
    TColor HotTrackColor() const { return m_hotTrackColor; }
    void SetHotTrackColor(TColor color);
    int HotCol() const { return m_hotCol; }
    int HotRow() const { return m_hotRow; }
    // A different value selects (HotCol, HotRow) as a click would.
    void SetHotCol(int col);
    void SetHotRow(int row);
    // The selected header cell; -1 when none.
    int FixCol() const { return m_fixCol; }
    int FixRow() const { return m_fixRow; }
    bool HasFixSelect() const { return m_fixCol >= 0 && m_fixRow >= 0; }
    // While on, no cell is drawn (bulk updates); turning it off repaints.
    bool StopDrawCell() const { return m_stopDrawCell; }
    void SetStopDrawCell(bool on);
    bool CursorNoEdit() const { return m_cursorNoEdit; }
    void SetCursorNoEdit(bool on) { m_cursorNoEdit = on; }
    // This class's default drawing; descendants draw cells themselves under it.
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool on);
    int SameRowSizeStartRow() const { return m_sameRowSizeStartRow; }
    void SetSameRowSizeStartRow(int row) { m_sameRowSizeStartRow = row; }
    int SameRowHeight() const { return m_sameRowHeight; }
    void SetSameRowHeight(int height) { m_sameRowHeight = height; }
    TColor InplaceEditorColor() const { return m_inplaceEditorColor; }
    void SetInplaceEditorColor(TColor color) { m_inplaceEditorColor = color; }
    int InplaceEditorMaxLength() const { return m_inplaceEditorMaxLength; }
    void SetInplaceEditorMaxLength(int length) { m_inplaceEditorMaxLength = length < 0 ? 0 : length; }
    const TValidChars& ValidChars() const { return m_validChars; }
    void SetValidChars(const TValidChars& chars) { m_validChars = chars; }

    // After a drag changed a column width or row height.
    std::function<void()> OnChangeSize;
    // Before a header cell is selected.
    std::function<void(int col, int row, bool& canSelect)> OnFixSelect;
    // The last word on a cell's cursor.
    std::function<void(int col, int row, Qt::CursorShape& cursor)> OnGetCursor;
    // May a found boundary be dragged?
    std::function<void(int x, int y, int index, TGridState state, bool& allowSizing)> OnAllowSizing;
    // May change each height that same-row-size passing on sets.
    std::function<void(int row, int& newSize)> OnNewRowHeight;

    // Repaints the selected header cell (the selection stays).
    void DeleteFixSelect();
    void MoveHotCell(int newCol, int newRow);
    // No data cell, no header cell and no hot cell selected.
    void HideGridSelction();
    // Scrolls the cell entirely into view.
    void ClampInView(TGridCoord coord) { ScrollToCell(coord.X, coord.Y); }
    // Makes the cell current (and single), scrolled into view and hot.
    void SetCurrent(int newCol, int newRow);
    // A press or key choosing a cell, data or header.
    void SelectAnyCell(int col, int row);
    // Between these, changing ColCount or RowCount keeps the per-cell data
    // of descendants; the end rebuilds it once.
    void BeginSizeChnage() { m_sizeChanging = true; }
    void EndSizeChnage();
    bool SizeChanging() const { return m_sizeChanging; }
    // Applies SameRowHeight as a dropped row boundary would pass it on.
    void AdjustSameRowSize();
    // A header cell of the current or hot row or column, drawn highlighted.
    bool IsHotHeader(int col, int row) const;

    virtual bool CanSelectCell(int col, int row);
    bool CanEditAcceptKey(QChar key) const override;

protected:
    virtual void DoGetCursor(int col, int row, Qt::CursorShape& cursor);
    virtual void DoAllowSizing(int x, int y, int index, TGridState state, bool& allowSizing);
    // Descendants rebuild their per-cell data here.
    virtual void ResetCellData() {}
    // Each height same-row-size passing on sets, before OnNewRowHeight.
    virtual void NewRowHeight(int row, int& newSize);

    // Keeps PlatformDefaultDrawing off, whatever DefaultDrawing says; for
    // descendants that draw their cells themselves.
    void DetachPlatformDrawing();

    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
    void PaintGrid(QPainter& painter, const QRect& dirty) override;
    bool SelectCell(int col, int row) override;
    void CalcSizingState(QPoint pos, TGridState& state, int& index, int& sizingPos, int& sizingOfs) override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) override;
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) override;
    void KeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    bool DoMouseWheelDown(Qt::KeyboardModifiers modifiers, QPoint pos) override;
    bool DoMouseWheelUp(Qt::KeyboardModifiers modifiers, QPoint pos) override;
    void UpdateEditorLook(TInplaceEdit& editor) override;

    void ClearFixSelect() { m_fixCol = m_fixRow = -1; }
    void SetFixSelect(int col, int row)
    {
        m_fixCol = col;
        m_fixRow = row;
    }
    // The cell becomes the selected header cell: hot, and repainted with its mark.
    void MakeFixSelect(int col, int row);

    // The header-band dragging is ours rather than the base grid's.
    bool OwnSizing() const { return bool(m_sizingOptions & (soFixedColSizing | soFixedRowSizing)); }
    void FinishSizing();

private:
    void invalidateHotHeaders(int col, int row);

    TSizingOptions m_sizingOptions;
    SoftGridRules::TBands m_bands;
    bool m_colHotTrack = false;
    bool m_rowHotTrack = false;
    TColor m_hotTrackColor = 0;
    int m_hotCol = -1, m_hotRow = -1;
    int m_fixCol = -1, m_fixRow = -1;
    bool m_stopDrawCell = false;
    bool m_cursorNoEdit = false;
    bool m_defaultDrawing = true;
    bool m_platformFollows = true;
    bool m_sizeChanging = false;
    int m_sameRowSizeStartRow = 0;
    int m_sameRowHeight = 24;
    TColor m_inplaceEditorColor = 0xD3F8FF;
    int m_inplaceEditorMaxLength = 0;
    TValidChars m_validChars;
};
