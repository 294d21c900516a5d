/*
 * Prints a stack of grids, one below the other, on one page or split by columns over two. For each
 * page drawTables works out one column scale and one set of row metrics for all grids,
 * MakeAlignArray marks which cells of a grid print, and drawGrid paints them. These steps share
 * FScaleX, the row and font heights, the cell margins and the running position FY, so the metrics
 * must be set before any grid is drawn and the grids must be drawn in order.
 */
#include "FormPrintPreViewHyou.h"

#include "PageSetDlg.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

Qt::Alignment toQt(TCellAlignment a)
{
    switch (a) {
    case caRightJustify: return Qt::AlignRight;
    case caCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// Never gives caOff, the mark for a cell that is not printed, so a printed cell cannot vanish
// through its grid alignment.
TCellAlignment fromGrid(TAlignment a)
{
    switch (a) {
    case taRightJustify: return caRightJustify;
    case taCenter: return caCenter;
    default: return caLeftJustify;
    }
}

// The row's kind and open state from its category's node in the main tree.
struct TRowKind {
    int Kind = 0;
    bool Open = false;
};
// A row without a node, without data or without a place in the main tree counts as kind 0 and
// closed.
TRowKind rowKind(const TExpandCurrencyGrid& g, int row)
{
    const auto node = g.RowNode(row);
    if (!node || !node->Data()) return {};
    const IGridRowNode* main = node->TreeNode(TGridTreeMode::Main);
    if (!main) return {};
    return {node->NodeType(), main->Expanded()};
}

}  // namespace

TFormPrintPreViewHyou::TFormPrintPreViewHyou(QWidget* parent, TMyRegistryIniFile* settings)
    : TFormPrintPreView(parent, settings)
{
    SetNeedPageCount(false);
    SetLandscape(true);
    ActFontSelect()->setVisible(true);
}

void TFormPrintPreViewHyou::SetDrawGrid(int index, TExpandCurrencyGrid* grid, int startCol, int endCol)
{
    // An index outside the slots is ignored. The other methods that take an index do not check it,
    // so callers must pass a valid slot.
    if (index < 0 || index >= MaxGrids) return;
    FGrids[size_t(index)] = grid;
    FRanges[size_t(index)] = TColRange{startCol, endCol};
}

// Stops at the first empty slot: with slots 0 and 2 filled only slot 0 is printed. This keeps list
// positions equal to slot numbers, which drawTables relies on when it passes its loop index to
// PrintedRange and MakeAlignArray.
std::vector<TExpandCurrencyGrid*> TFormPrintPreViewHyou::Grids() const
{
    std::vector<TExpandCurrencyGrid*> list;
    for (const auto& g : FGrids) {
        if (!g) break;
        list.push_back(g.data());
    }
    return list;
}

TColRange TFormPrintPreViewHyou::PrintedRange(int index, int page) const
{
    const TExpandCurrencyGrid* g = FGrids[size_t(index)].data();
    TColRange r = FRanges[size_t(index)];
    if (g) {
        // A range past the grid's columns prints what there is.
        r.Start = std::max(0, r.Start);
        // With 14 columns a range of 0 to 20 becomes 0 to 13. The clamping comes before
        // PageColRange, so the split over pages starts from columns that exist.
        r.End = std::min(r.End, g->ColCount() - 1);
    }
    return PageColRange(PageCount(), page, r, g ? g->FixedCols() : 0);
}

// The result is indexed by column, then row. Column 0 prints whatever the range is, and empty
// cells inside the range count as right justified. Whether a cell is caOff depends on its column
// alone, never on its row; drawGrid needs this to keep all rows equally wide.
TAlignArray TFormPrintPreViewHyou::MakeAlignArray(int index, int page) const
{
    TExpandCurrencyGrid* g = FGrids[size_t(index)].data();
    if (!g) return {};
    const TColRange range = PrintedRange(index, page);
    // The second half of the monthly table printed below its first half.
    const bool secondHalf = index == 1 && FGrids[0].data() == g;
    TAlignArray a(size_t(g->ColCount()), std::vector<TCellAlignment>(size_t(g->RowCount()), caOff));
    for (int c = 0; c < g->ColCount(); ++c) {
        for (int r = 0; r < g->RowCount(); ++r) {
            TCellAlignment v = caOff;
            if (c == 0)
                v = fromGrid(g->GetAlignment(c, r));
            else if (c >= range.Start && c <= range.End)
                v = g->Cells(c, r).isEmpty() ? caRightJustify : fromGrid(g->GetAlignment(c, r));
            // When both slots hold the same grid, its column 1 is left out of the lower table even
            // if the range includes it.
            if (secondHalf && c == 1) v = caOff;
            a[size_t(c)][size_t(r)] = v;
        }
    }
    return a;
}

// Counts the row heights the whole page has to hold: two for a stacked row, one for any other, and
// one for the gap between grids. Two grids of 10 rows with 3 stacked rows each need 13 + 13 + 1 =
// 27 lines.
int TFormPrintPreViewHyou::BudgetLines() const
{
    const auto grids = Grids();
    int lines = 0;
    for (TExpandCurrencyGrid* g : grids)
        for (int r = 0; r < g->RowCount(); ++r) lines += g->GetRowStack(r) ? 2 : 1;
    return lines + std::max(0, int(grids.size()) - 1);
}

void TFormPrintPreViewHyou::FormShow()
{
    if (PrinterKitError()) return;
    // Defaults are written only while the section has no keys, so stored choices are kept. They
    // and the font must be in place before the base showing at the end.
    if (Settings().SectionKeyCount(SaveSection()) == 0)
        SaveSettei(PaperSizes::A4, TMarginsMM{10, 20, 10, 10, 8, 0}, true, false, false);
    QFont f = PrintFont();
    LoadFont(Settings(), SaveSection(), f);
    SetPrintFont(f);
    TFormPrintPreView::FormShow();
}

void TFormPrintPreViewHyou::FontChosen(const QFont& font)
{
    // Stored before the base takes the font and repaints, so the next FormShow finds it.
    SaveFont(Settings(), SaveSection(), font);
    TFormPrintPreView::FontChosen(font);
}

void TFormPrintPreViewHyou::ConfigurePageSetDlg(TPageSetDlg& dialog) { dialog.SetFooterGroupVisible(false); }

void TFormPrintPreViewHyou::DrawHeader(QPainter& c)
{
    if (PageCounting() || !HeaderOn()) return;
    const TImageSizes& s = Sizes();
    const int h = s.HeaderHeight;
    if (h <= 0) return;
    const QFont saved = c.font();
    c.setFont(PrintFont());
    c.setPen(Qt::black);
    const QRect main(s.MainLeft, s.ViewTop, s.MainWidth, h);
    // The texts are sized from the band height. A band of 100 gives a title of 50 pixels at the
    // top, a subtitle of 40 starting 52 down (100 - 40 - 8), and a date stamp of at most 33 near
    // the bottom.
    int fh = int(std::trunc(h * 0.5));
    SetFontPixelHeight(c, fh);
    c.drawText(QRect(main.left(), s.ViewTop, main.width(), c.fontMetrics().height()),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, FPaperTitle);
    fh = int(std::trunc(h * 0.4));
    SetFontPixelHeight(c, fh);
    c.drawText(QRect(main.left(), s.ViewTop + h - fh - int(std::trunc(h * 0.08)), main.width(), c.fontMetrics().height()),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, FPaperSubTitle);
    QFont nine = PrintFont();
    nine.setPointSize(9);
    fh = std::min(int(std::trunc(h / 3.0)), AskDrawFontHeight(nine));
    SetFontPixelHeight(c, fh);
    const QString stamp = HyouPrintedText(QDate::currentDate());
    const int tw = c.fontMetrics().horizontalAdvance(stamp);
    // The stamp is placed by its measured width: 200 wide, it starts 210 left of the main area's
    // right edge, which leaves a gap of 10. The rectangle is twice as wide as the text, so left
    // alignment decides the position.
    const int x = s.MainLeft + s.MainWidth - int(std::trunc(tw * 1.05));
    c.drawText(QRect(x, s.ViewTop + h - std::abs(fh) - int(std::trunc(h * 0.08)), tw * 2, c.fontMetrics().height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, stamp);
    c.setFont(saved);
}

void TFormPrintPreViewHyou::DrawPage(QPainter& c)
{
    if (!Printing()) {
        drawTables(c, DrawingPageNo());
        return;
    }
    // While printing, one call draws the whole range StartPage to EndPage. The new page is asked
    // for before every page but the first, so no blank sheet follows the last.
    for (int page = StartPage(); page <= EndPage(); ++page) {
        SetDrawingPageNo(page);
        if (page > StartPage()) PrinterKit().NewPage();
        drawTables(c, page);
    }
}

void TFormPrintPreViewHyou::drawTables(QPainter& c, int page)
{
    if (!FGrids[0]) return;
    const TImageSizes& s = Sizes();
    c.fillRect(CanvasRect(), Qt::white);
    DrawHeader(c);
    c.setFont(PrintFont());
    const auto grids = Grids();
    // A page number of 0, before any page is set, is drawn as page 1.
    page = std::clamp(page, 1, 2);

    // One scale for every grid and both halves, so the pages match.
    int widest = 1;
    // Starting at 1 keeps the division below from dividing by zero when no column has a width.
    for (int i = 0; i < int(grids.size()); ++i) {
        const auto width = [g = grids[size_t(i)]](int col) { return g->ColWidths(col); };
        for (int p = 1; p <= (PageCount() == 2 ? 2 : 1); ++p)
            widest = std::max(widest, PrintedRangeWidth(width, PrintedRange(i, p)));
    }
    // The 2 dots taken off leave room for the frame, as the tables start one dot inside the main
    // area. A main width of 2002 and a widest range of 1000 give a scale of 2.
    FScaleX = double(s.MainWidth - 2) / widest;

    const TRowMetrics m =
        CalcRowMetrics(BudgetLines(), s.MainHeight, s.PageHeight, FGridMarginTop, AskDrawFontHeight(PrintFont()));
    FDefaultRowHeight = m.RowHeight;
    FDefaultFontHeight = m.FontHeight;
    FCellHozMrg = m.HozMrg;
    FCellVrtMrg = m.VrtMrg;
    // The handler runs once the metrics are known and before any row is placed with them.
    if (FOnCellHeightCalc) FOnCellHeightCalc(this, FDefaultRowHeight, FDefaultFontHeight);

    FY = std::round(s.MainTop + s.PageHeight * FGridMarginTop + 1);
    for (int i = 0; i < int(grids.size()); ++i) {
        // The gap is one row high, the extra line BudgetLines counts between two grids.
        if (i > 0) FY += FDefaultRowHeight;
        drawGrid(c, i, MakeAlignArray(i, page), PrintedRange(i, page));
    }
}

// Draws one grid from FY downwards and leaves FY at its lower edge, where the next grid continues.
void TFormPrintPreViewHyou::drawGrid(QPainter& c, int index, const TAlignArray& align, TColRange range)
{
    (void)range;
    TExpandCurrencyGrid& g = *FGrids[size_t(index)];
    const TImageSizes& s = Sizes();
    const bool secondGrid = index == 1;
    const int penWidth = std::max(1, FDefaultFontHeight / 16);
    const double tableTop = FY;
    const double left = s.MainLeft + 1;
    double x = left;
    double fixedWidth = 0;
    for (int col = 0; col < std::min(g.FixedCols(), g.ColCount()); ++col)
        if (g.RowCount() > 0 && align[size_t(col)][0] != caOff) fixedWidth += g.ColWidths(col);
    const double indentBase = 2.0 * FDefaultRowHeight / 3.0;

    for (int r = 0; r < g.RowCount(); ++r) {
        double h = FDefaultRowHeight;
        if (g.GetRowStack(r)) h *= 2;
        // A cleared first cell makes the row a thin spacer. With a row height of 30, a stacked row
        // takes 60, a spacer 10 and a stacked spacer 20.
        if (g.GetCellState(0, r) == csClear) h /= 3;
        const TRowKind kind = rowKind(g, r);
        const bool category = HyouCategoryRow(kind.Kind);
        x = left;
        for (int col = 0; col < g.ColCount(); ++col) {
            const TCellAlignment a = align[size_t(col)][size_t(r)];
            if (a == caOff) continue;
            const double w = g.ColWidths(col) * FScaleX;
            // A cleared cell is left blank but still takes its width, so later columns stay in
            // line; a caOff column above takes no width at all.
            if (g.GetCellState(col, r) == csClear) {
                x += w;
                continue;
            }
            // x and FY stay fractional and only the edges are cut to whole dots, so rounding does
            // not add up across the table. A cell from 10.6 with width 20.6 covers 10 to 30, and
            // the next starts at 31 without a gap.
            const QRect cell(QPoint(int(std::trunc(x)), int(std::trunc(FY))),
                             QPoint(int(std::trunc(x + w)) - 1, int(std::trunc(FY + h)) - 1));
            const bool fixed = col < g.FixedCols() || r < g.FixedRows();
            switch (HyouCellFill(fixed, kind.Kind, r)) {
            case THyouFill::Fix: c.fillRect(cell, FixColor); break;
            case THyouFill::FixEven: c.fillRect(cell, FixEvenColColor); break;
            case THyouFill::FixBunrui: c.fillRect(cell, FixBunruiColor); break;
            case THyouFill::Bunrui: c.fillRect(cell, BunruiColor); break;
            case THyouFill::Even: c.fillRect(cell, EvenColColor); break;
            case THyouFill::None: break;
            }

            QFont font = PrintFont();
            font.setBold(category);
            font.setPixelSize(std::max(1, FDefaultFontHeight));
            c.setFont(font);
            c.setPen(Qt::black);

            QRect text = cell.adjusted(FCellHozMrg, FCellVrtMrg, -FCellHozMrg, -FCellVrtMrg);
            const bool twoLayers = g.Stack() || g.GetRowStack(r);
            if (col == g.DataInfoCol() && r >= g.FixedRows()) {
                if (const auto node = g.RowNode(r)) text.setLeft(text.left() + g.GetNodeIndent(node.get(), indentBase));
                if (kind.Kind == GridNodeType::AccountClass || kind.Kind == GridNodeType::UserGroup) {
                    // A grid without expand buttons has no indent to hold the
                    // mark: the text moves right instead of the mark leaving the cell.
                    const int markWidth = int(std::lround(indentBase));
                    // With the cell at 100, a margin of 4, a mark width of 20 and no indent, the
                    // text would start at 104 and the mark at 84; the text moves to 124 and the
                    // mark to 104.
                    if (text.left() - markWidth < cell.left() + FCellHozMrg) text.setLeft(cell.left() + FCellHozMrg + markWidth);
                    const QRect mark(text.left() - markWidth, text.top(), markWidth, text.height());
                    c.drawText(mark, Qt::AlignLeft | (g.Stack() ? Qt::AlignTop : Qt::AlignBottom) | Qt::TextDontClip,
                               kind.Open ? QStringLiteral("-") : QStringLiteral("+"));
                }
            }
            // Measures the text at the default font height and lets FitFontHeight choose the
            // height for the cell width. The default is put back afterwards, because the second
            // line of a stacked cell is measured with the painter's font too.
            const auto drawFitted = [&](const QString& t, Qt::Alignment v) {
                if (t.isEmpty()) return;
                QFont f = c.font();
                const int tw = QFontMetrics(f).horizontalAdvance(t);
                f.setPixelSize(FitFontHeight(FDefaultFontHeight, cell.width(), tw, FCellHozMrg));
                c.setFont(f);
                c.drawText(text, int(toQt(a) | v) | Qt::TextDontClip, t);
                f.setPixelSize(std::max(1, FDefaultFontHeight));
                c.setFont(f);
            };
            const QString t1 = g.GetTextData(col, r);
            if (twoLayers) {
                // Row 0 and the first column of the second grid show only their first text. With
                // no second text, the first is centred over the full cell height.
                const bool withSecond = !(secondGrid && col == 0) && r != 0;
                const QString t2 = withSecond ? g.GetTextData2(col, r) : QString();
                if (t2.isEmpty()) {
                    drawFitted(t1, Qt::AlignVCenter);
                } else {
                    drawFitted(t1, Qt::AlignTop);
                    drawFitted(t2, Qt::AlignBottom);
                }
            } else {
                drawFitted(t1, Qt::AlignVCenter);
            }
            c.setPen(QPen(LineColor, penWidth));
            c.setBrush(Qt::NoBrush);
            // With a one-dot pen the right and bottom lines fall on the first dots of the
            // neighbouring cells, so adjoining cells share a line.
            c.drawRect(QRect(cell.left(), cell.top(), cell.width(), cell.height()));
            x += w;
        }
        FY += h;
    }
    // The frames come after all cells so that no fill covers them. x still holds the end of the
    // last row, which is the right edge of every row; the second frame encloses just the fixed
    // columns.
    c.setPen(QPen(OutLineColor, std::max(1, FDefaultFontHeight / 10)));
    c.setBrush(Qt::NoBrush);
    const int top = int(std::trunc(tableTop)), bottom = int(std::trunc(FY)) + 1;
    c.drawRect(QRect(QPoint(int(left), top), QPoint(int(std::trunc(x)) + 1, bottom)));
    c.drawRect(QRect(QPoint(int(left), top), QPoint(s.MainLeft + 2 + int(std::trunc(fixedWidth * FScaleX)), bottom)));
}
