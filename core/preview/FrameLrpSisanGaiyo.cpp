/*
 * Prints the passbook screen's balance sheet as a title band, two side-by-side panels and a dated
 * footer, all from one page callback that ignores the page number. Each print reads the screen's
 * grids afresh: PanelContent wraps a grid in callbacks and asks SisanRow for one row after
 * another, and drawPanel then paints the rows it got. The row count from PanelRows is shared by
 * both panels, so their rows line up. Without a target screen the title is empty and the panels
 * hold no rows, but the frames and the footer are still drawn.
 */
#include "FrameLrpSisanGaiyo.h"

#include "ExpandCurrencyGrid.h"

#include <QPainter>

namespace {
// The callbacks hold the bare grid pointer, so the table must not outlive the grid; PanelContent
// uses it up within one call. RowNode leaves level and type untouched when the row has no node.
TSisanTable tableOf(TExpandCurrencyGrid* g)
{
    TSisanTable t;
    if (!g) return t;
    t.RowCount = g->RowCount();
    t.FixedRows = g->FixedRows();
    t.CellText = [g](int c, int r) { return g->GetCellText(c, r); };
    t.RowNode = [g](int r, int& level, int& type) {
        const auto node = g->RowNode(r);
        if (!node) return false;
        level = node->Level();
        type = node->NodeType();
        return true;
    };
    return t;
}

// The total is read from row 1, just below the heading; a grid that is null or too small for that
// cell gives a default Currency.
zk::Currency totalOf(TExpandCurrencyGrid* g) { return g && g->RowCount() > 1 && g->ColCount() > 1 ? g->GetData(1, 1) : zk::Currency(); }
}  // namespace

TFrameLrpSisanGaiyo::TFrameLrpSisanGaiyo(QWidget* owner) : QWidget(owner)
{
    setVisible(false);
    FRep.OnPrintPage = [this](QPainter& p, int) { printPage(p); };
}

QString TFrameLrpSisanGaiyo::TitleText() const
{
    if (!FTargetFrame) return {};
    return SisanTitleText(FTargetFrame->AllDataMode(), FTargetFrame->DTPGaiyoSimeBi(), FTargetFrame->HyouMode(),
                          FTargetFrame->LbKijyunDate());
}

int TFrameLrpSisanGaiyo::PanelRows() const
{
    if (!FTargetFrame) return 30;
    const TExpandCurrencyGrid* a = FTargetFrame->HyouSisan();
    const TExpandCurrencyGrid* l = FTargetFrame->HyouFusai();
    return SisanPanelRows(a ? a->RowCount() : 0, l ? l->RowCount() : 0, FTargetFrame->HyouMode());
}

std::vector<TSisanRow> TFrameLrpSisanGaiyo::PanelContent(bool liability) const
{
    std::vector<TSisanRow> rows;
    if (!FTargetFrame) return rows;
    TExpandCurrencyGrid* grid = liability ? FTargetFrame->HyouFusai() : FTargetFrame->HyouSisan();
    const TSisanTable table = tableOf(grid);
    // Both totals are read whichever panel is built, since the capital rows under the liabilities
    // need assets and liabilities together.
    const zk::Currency a = totalOf(FTargetFrame->HyouSisan()), l = totalOf(FTargetFrame->HyouFusai());
    const int count = PanelRows();
    for (int r = 0; r < count; ++r) {
        TSisanRow row = SisanRow(liability, r, table, FTargetFrame->HyouMode(), a, l);
        // In the account overview 12 liability rows are followed by capital rows 12 to 16, and row
        // 17 answers End; otherwise a panel ends right at its grid's row count.
        if (row.End) break;
        rows.push_back(std::move(row));
    }
    return rows;
}

void TFrameLrpSisanGaiyo::drawPanel(QPainter& p, const QRectF& panel, const std::vector<TSisanRow>& rows, int rowCount)
{
    const double h = panel.height() / std::max(1, rowCount);
    TLrLines lines;
    QFont nameFont = LrFont(-15), amountFont = LrFont(-15);
    const QColor frameColor = LrColor(0xC08080);
    for (size_t i = 0; i < rows.size(); ++i) {
        const TSisanRow& r = rows[i];
        const QRectF row(panel.left(), panel.top() + h * double(i), panel.width(), h);
        // Lines and fonts carry over from row to row until a row replaces them, so the rows must
        // be drawn in order from the first.
        if (r.SetLines) lines = r.Lines;
        if (r.FontFromRow) {
            // With 30 rows in 944 units h is 31.47, cut to 31, which gives a font of 16.
            const int fh = SisanHeadFontHeight(int(h));
            nameFont = LrFont(fh);
            amountFont = LrFont(fh);
        }
        QFont nf = nameFont, af = amountFont;
        nf.setBold(r.NameBold);
        af.setBold(r.AmountBold);
        const QRectF amount(row.right() - AmountWidth, row.top(), AmountWidth, h);
        const QRectF name(row.left(), row.top(), row.width() - AmountWidth, h);
        LrDrawText(p, name, r.Name, r.NameAlign, nf, Qt::black, 4);
        LrDrawText(p, amount, r.Amount, r.AmountAlign, af, Qt::black, 4);
        LrDrawLines(p, name, {TLrLine::None, TLrLine::None, r.NameRightLine, TLrLine::None}, Qt::black);
        LrDrawLines(p, amount, {TLrLine::None, TLrLine::None, r.AmountRightLine, TLrLine::None}, frameColor);
        LrDrawLines(p, row, lines, Qt::black);
    }
}

void TFrameLrpSisanGaiyo::printPage(QPainter& p)
{
    const QRect body = FRep.Body();
    const int x0 = body.left(), w = body.width();
    int y = body.top();
    const QColor frameColor = LrColor(0xC08080);
    const QRectF title(x0, y, w, TitleHeight);
    const QRectF titleItem(x0 + 10, y + 8, w - 20, TitleHeight - 16);
    LrDrawText(p, titleItem, TitleText(), Qt::AlignHCenter, LrFont(-18, true), Qt::black, 0, Qt::AlignVCenter, true);
    LrDrawLines(p, titleItem, {TLrLine::None, TLrLine::None, TLrLine::None, TLrLine::Single}, LrColor(0x5E5E5E));
    LrDrawLines(p, title, {TLrLine::SingleHalf, TLrLine::SingleHalf, TLrLine::SingleHalf, TLrLine::None}, frameColor);
    y += TitleHeight;

    const QRectF main(x0, y, w, MainHeight);
    const int rows = PanelRows();
    // Rows are as high as the panel shares out; the panels keep a margin below.
    const double panelHeight = MainHeight - 20;
    drawPanel(p, QRectF(x0 + StripWidth, y + 10, PanelWidth, panelHeight), PanelContent(false), rows);
    drawPanel(p, QRectF(x0 + w - StripWidth - PanelWidth, y + 10, PanelWidth, panelHeight), PanelContent(true), rows);
    LrDrawLines(p, main, {TLrLine::SingleHalf, TLrLine::None, TLrLine::SingleHalf, TLrLine::SingleHalf}, frameColor);
    y += MainHeight;

    const QRectF footer(x0, y, w, FooterHeight);
    LrDrawLines(p, footer, {TLrLine::None, TLrLine::SingleHalf, TLrLine::None, TLrLine::None}, frameColor);
    LrDrawText(p, footer, LrpPrintDateText(Today()), Qt::AlignRight, LrFont(-9), Qt::black, 2);
}
