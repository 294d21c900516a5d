#pragma once
// TCurrencyGrid: the money grid of the tables, budget, account summary and
// card screens. Every cell may hold an amount beside its string; amounts
// are drawn as currency text ("1,500,000"), negative ones in red; a cell may
// hold a second amount drawn below the first (two-layer rows), and kept
// amounts let a screen undo edits. The grid paints cell backgrounds itself
// in one of three styles and offers events for colours, texts and text
// rectangles.
//
// DrawCellEX and TextDraw take any QPainter, so a print preview draws the
// printed table with the same rules as the screen.
//
// Changing ColCount or RowCount clears every amount, string and object and
// resets alignments and states; between BeginSizeChnage and EndSizeChnage
// this happens once, at the end.
#include "CurrencyCells.h"
#include "SoftStringGrid.h"

#include <QFont>

class TCurrencyGrid;

// The font a cell's text is drawn with, and its colour.
struct TCellFont {
    QFont Font;
    QColor Color;
};

class TCurrencyGrid : public TSoftStringGrid {
    Q_OBJECT
public:
    explicit TCurrencyGrid(QWidget* parent = nullptr);

    // ---- look and behaviour
    bool DataDraw() const { return m_dataDraw; }
    void SetDataDraw(bool on);
    // The cell editor may open at all (with goEditing).
    bool AllowEdit() const { return m_allowEdit; }
    void SetAllowEdit(bool on) { m_allowEdit = on; }
    TColor RowOddColor() const { return m_rowOddColor; }
    void SetRowOddColor(TColor color);
    TColor RowEvenColor() const { return m_rowEvenColor; }
    void SetRowEvenColor(TColor color);
    // Two amounts per cell; setting it rebuilds the cell data.
    bool Stack() const { return m_stack; }
    void SetStack(bool on);
    // Kept amounts; setting it rebuilds the cell data.
    bool UseOldData() const { return m_useOldData; }
    void SetUseOldData(bool on);
    // Setting it removes the four line options.
    bool RoundCell() const { return m_roundCell; }
    void SetRoundCell(bool on);
    TColor FixEndColor() const { return m_fixEndColor; }
    virtual void SetFixEndColor(TColor color);
    TColor HotSelColor() const { return m_hotSelColor; }
    void SetHotSelColor(TColor color);
    TColor SelColor() const { return m_selColor; }
    void SetSelColor(TColor color);
    TColor SelFontColor() const { return m_selFontColor; }
    void SetSelFontColor(TColor color);
    int CharOffset() const { return m_charOffset; }
    void SetCharOffset(int pixels);
    int CharVOffset() const { return m_charVOffset; }
    void SetCharVOffset(int pixels);
    // Number style of the second-layer text.
    TFloatFormat CurrencyFormat() const { return m_currencyFormat; }
    void SetCurrencyFormat(TFloatFormat format);
    TFixCellStyle FixCellStyle() const { return m_fixCellStyle; }
    void SetFixCellStyle(TFixCellStyle style);

    // ---- events
    std::function<void(QPainter& painter, int col, int row, QRect& rect, bool& defaultDrawing, TGridDrawState state)>
        OnBeforeDrawCellEX;
    std::function<void(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state, bool& done)>
        OnDrawCellEX;
    std::function<void(int col, int row, TGridDrawState state, TColor& fontColor, TColor& penColor,
                       TColor& brushColor, TColor& brushEndColor)>
        OnDrawColor;
    std::function<void(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state, QString& text,
                       TCellFont& cellFont, bool& done)>
        OnDrawText;
    std::function<void(TCurrencyGrid& sender, int col, int row, QString& text)> OnGetText;
    std::function<void(TCurrencyGrid& sender, int col, int row, QString& text)> OnGetText2;
    // May move a text's rectangle and change its alignment flags.
    std::function<void(TCurrencyGrid& sender, int col, int row, QRect& rect, int& flags)> OnDrawTextRect;

    // ---- amounts (EGridError outside the grid)
    zk::Currency GetData(int col, int row) const { return m_cells.Data(col, row); }
    // Marks the cell when the amount changes and empties its string.
    void SetData(int col, int row, zk::Currency value);
    zk::Currency GetData2(int col, int row) const { return m_cells.Data2(col, row); }
    void SetData2(int col, int row, zk::Currency value) { m_cells.SetData2(col, row, value); }
    zk::Currency GetOldData(int col, int row) const { return m_cells.OldData(col, row); }
    void SetOldData(int col, int row, zk::Currency value) { m_cells.SetOldData(col, row, value); }
    zk::Currency GetOldData2(int col, int row) const { return m_cells.OldData2(col, row); }
    void SetOldData2(int col, int row, zk::Currency value) { m_cells.SetOldData2(col, row, value); }
    void CopyNewToOld(int startCol, int startRow) { m_cells.CopyNewToOld(startCol, startRow); }
    void CopyOldToNew(int startCol, int startRow) { m_cells.CopyOldToNew(startCol, startRow); }
    // Every amount, string and object cleared (alignments, states and marks stay).
    virtual void Clear();
    // Every amount 0; strings stay.
    void DataClear();
    TAlignment GetAlignment(int col, int row) const { return m_cells.Alignment(col, row); }
    void SetAlignment(int col, int row, TAlignment value);
    TCellState GetCellState(int col, int row) const { return m_cells.CellState(col, row); }
    void SetCellState(int col, int row, TCellState value);
    bool GetRowStack(int row) const { return m_cells.RowStack(row); }
    void SetRowStack(int row, bool value) { m_cells.SetRowStack(row, value); }
    const TCurrencyCells& CellTables() const { return m_cells; }

    // ---- texts
    QString GetCellText(int col, int row) { return DoGetText(col, row); }
    // EAssertionFailed for a negative column with a negative row.
    QString GetTextData(int col, int row);
    QString GetTextData2(int col, int row);

    // Repaints every cell marked changed (drawing a cell removes its mark).
    void RefershChanged();

    // Draws one cell: background by FixCellStyle, then its texts.
    void DrawCellEX(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);
    // Draws a cell's texts on any painter; with `forceDraw` a 0 amount shows
    // "0". The text colour is the painter's pen colour.
    void TextDraw(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state, bool forceDraw);
    void TextDraw(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state, bool forceDraw,
                  TCellFont cellFont);

    bool CanSelectCell(int col, int row) override;

protected:
    virtual QString DoGetText(int col, int row);
    virtual void DoBeforeDrawCellEX(QPainter& painter, int col, int row, QRect& rect, bool& defaultDrawing,
                                    TGridDrawState state);
    virtual void DoDrawCellEX(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);
    virtual void DoDrawText(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state,
                            QString& text, TCellFont& cellFont, bool& done);
    // The fsRect background.
    virtual void DrawCellColor(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);

    void ResetCellData() override;
    void NewRowHeight(int row, int& newSize) override;
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
    QString GetEditMask(int col, int row) override;
    void SizeChanged(int oldColCount, int oldRowCount) override;

    // Text and background of a cell by its draw state: exactly [selected]
    // and exactly [selected, focused] take the selection colours, anything
    // else black on the row colour.
    struct TStateColors {
        TColor Font;
        TColor Brush;
        bool Selected;
    };
    TStateColors StateColors(int row, TGridDrawState state) const;
    TColor RowColor(int row) const { return (row % 2) ? m_rowOddColor : m_rowEvenColor; }
    bool IsHotRowHeader(int col, int row) const;
    bool IsHotColHeader(int col, int row) const;
    // The font and colour of the cell being drawn, and its whole rectangle.
    TCellFont m_cellFont;
    QRect m_cellOrg;

private:
    void drawFrameStyle(QPainter& p, int col, int row, const QRect& org, const QRect& rect, TGridDrawState state);
    void drawRoundRectStyle(QPainter& p, int col, int row, const QRect& org, const QRect& rect, TGridDrawState state);

    TCurrencyCells m_cells;
    bool m_stack = false;
    bool m_useOldData = false;
    bool m_dataDraw = true;
    bool m_allowEdit = false;
    TColor m_rowOddColor = clWhite;
    TColor m_rowEvenColor = clWhite;
    bool m_roundCell = false;
    TColor m_fixEndColor = clBtnFace;
    TColor m_hotSelColor = 0xECFFDF;
    TColor m_selColor = 0x800000;
    TColor m_selFontColor = clWhite;
    int m_charOffset = 3;
    int m_charVOffset = 0;
    TFloatFormat m_currencyFormat = ffCurrency;
    TFixCellStyle m_fixCellStyle = fsRect;
    TNumberWidthCache m_numberWidths;
};
