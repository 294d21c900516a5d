#pragma once
// TFormPrintPreViewHyou: the print preview of up to five tree money grids
// one below the other, scaled to the page width, on one page or split into
// two halves of columns on two pages (the caller sets PageCount 1 or 2).
// Column 0, the category names, is printed on every page.
#include "ExpandCurrencyGrid.h"
#include "FormPrintPreView.h"
#include "PreviewLayout.h"

#include <array>
#include <functional>
#include <vector>

enum TCellAlignment { caLeftJustify, caRightJustify, caCenter, caOff };
// Per column, per row.
using TAlignArray = std::vector<std::vector<TCellAlignment>>;
using TCellHeightCalcEvent = std::function<void(QObject* sender, int& cellHeight, int& fontHeight)>;

class TFormPrintPreViewHyou : public TFormPrintPreView {
    Q_OBJECT
public:
    static constexpr int MaxGrids = 5;
    explicit TFormPrintPreViewHyou(QWidget* parent = nullptr, TMyRegistryIniFile* settings = nullptr);

    // The grids to print in order (not owned); a null grid ends the list.
    void SetDrawGrid(int index, TExpandCurrencyGrid* grid, int startCol, int endCol);
    void SetDrawGrid1(TExpandCurrencyGrid* g, int s, int e) { SetDrawGrid(0, g, s, e); }
    void SetDrawGrid2(TExpandCurrencyGrid* g, int s, int e) { SetDrawGrid(1, g, s, e); }
    void SetDrawGrid3(TExpandCurrencyGrid* g, int s, int e) { SetDrawGrid(2, g, s, e); }
    void SetDrawGrid4(TExpandCurrencyGrid* g, int s, int e) { SetDrawGrid(3, g, s, e); }
    void SetDrawGrid5(TExpandCurrencyGrid* g, int s, int e) { SetDrawGrid(4, g, s, e); }
    const QString& PaperTitle() const { return FPaperTitle; }
    void SetPaperTitle(const QString& v) { FPaperTitle = v; }
    const QString& PaperSubTitle() const { return FPaperSubTitle; }
    void SetPaperSubTitle(const QString& v) { FPaperSubTitle = v; }
    double GridMarginTop() const { return FGridMarginTop; }
    void SetGridMarginTop(double v) { FGridMarginTop = v; }
    void SetOnCellHeightCalc(TCellHeightCalcEvent e) { FOnCellHeightCalc = std::move(e); }
    int CellHozMrg() const { return FCellHozMrg; }
    int CellVrtMrg() const { return FCellVrtMrg; }
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    int DefaultFontHeight() const { return FDefaultFontHeight; }
    double ScaleX() const { return FScaleX; }

    // The grids of the list, in order.
    std::vector<TExpandCurrencyGrid*> Grids() const;
    // The column range grid `index` prints on `page`.
    TColRange PrintedRange(int index, int page) const;
    // The alignment of every cell of grid `index` on `page`.
    TAlignArray MakeAlignArray(int index, int page) const;
    // The lines of the row budget: a row 1, a two-layer row 2, one between grids.
    int BudgetLines() const;

    void DrawPage(QPainter& canvas) override;
    void DrawHeader(QPainter& canvas) override;
    void DrawFooter(QPainter&) override {}
    // Stores the font in the section before taking it.
    void FontChosen(const QFont& font) override;

    // Print colours (0xRRGGBB).
    QColor EvenColColor{0xF0, 0xF0, 0xF0}, FixEvenColColor{0xD5, 0xD5, 0xD5}, FixColor{0xE8, 0xE8, 0xE8},
        BunruiColor{0xE5, 0xE5, 0xE5}, FixBunruiColor{0xD0, 0xD0, 0xD0}, LineColor{0x80, 0x80, 0xC0},
        OutLineColor{0x00, 0x00, 0x80};

protected:
    void FormShow() override;
    void ConfigurePageSetDlg(TPageSetDlg& dialog) override;

private:
    void drawTables(QPainter& c, int page);
    void drawGrid(QPainter& c, int index, const TAlignArray& align, TColRange range);

    std::array<QPointer<TExpandCurrencyGrid>, MaxGrids> FGrids{};
    std::array<TColRange, MaxGrids> FRanges{};
    QString FPaperTitle, FPaperSubTitle;
    double FGridMarginTop = 0;
    TCellHeightCalcEvent FOnCellHeightCalc;
    int FDefaultRowHeight = 0, FDefaultFontHeight = 0;
    int FCellHozMrg = 5, FCellVrtMrg = 5;
    double FY = 0, FScaleX = 1;
};
