/*
 * Prints the budget screen on a single page: a title, a five-by-five summary block, two tables
 * side by side and a dated footer. printPage hands each block its rectangle from the top down, and
 * the tables get the height left above the footer. printGrid works on the tab it has just switched
 * to, so the two sides are printed strictly one after the other. No cell is kept between prints.
 * Without a screen the title and the tables stay empty, while the summary still shows its frame
 * and fixed captions.
 */
#include "FrameLrpYosan.h"

#include "ExpandCurrencyGrid.h"

#include <QPainter>

#include <algorithm>

TFrameLrpYosan::TFrameLrpYosan(QWidget* owner) : QWidget(owner)
{
    setVisible(false);
    FRep.OnPrintPage = [this](QPainter& p, int) { printPage(p); };
}

int TFrameLrpYosan::GridRows() const
{
    if (!FTargetFrame) return DefaultGridRows;
    // The larger side decides for both tables, so their row heights agree: 28 and 10 categories
    // give 32 rows, 29 and 10 give 33.
    const int most = std::max(FTargetFrame->LrpDataCount(0), FTargetFrame->LrpDataCount(1));
    return most <= 28 ? DefaultGridRows : most + 4;
}

QString TFrameLrpYosan::TitleText() const
{
    if (!FTargetFrame) return {};
    return QStringLiteral("予算 と 実績  　") + FTargetFrame->LrpYearText() + QStringLiteral("年度") + QStringLiteral(" ") +
           FTargetFrame->LrpMonthText() + QStringLiteral("月分");
}

QString TFrameLrpYosan::SyusiText(int x, int y) const
{
    // Row 4 is the legend under columns 1 to 3 and is answered before the screen is looked at, so
    // it prints even without one.
    if (y == 4) {
        switch (x) {
        case 1: return QStringLiteral("実績-予算");
        case 2: return QStringLiteral("予算-実績");
        case 3: return QStringLiteral("実績-予算");
        default: return {};
        }
    }
    if (x == 4 && y == 0) return QStringLiteral("使用率");
    if (!FTargetFrame || !FTargetFrame->LrpSyusiHyou()) return {};
    TExpandCurrencyGrid* g = FTargetFrame->LrpSyusiHyou();
    if (x >= g->ColCount() || y >= g->RowCount()) return {};
    return g->GetCellText(x, y);
}

void TFrameLrpYosan::printSyusi(QPainter& p, const QRectF& block)
{
    const double colWidth = block.width() / 5.0;
    const double h = SyusiRowHeight;
    // Every item's font is half the height of the first; the legend's 0.4 of it.
    const int itemFont = int(h / 2), legendFont = int(h * 0.4);
    const QColor frame = LrColor(0x5E5E5E);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The legend row is 0.7 of a row high, which makes the block 4.7 rows in all, the
            // height printPage reserves; the two must change together. With rows of 24 that is
            // 112.8 units.
            const QRectF r(block.left() + colWidth * x, block.top() + h * y, colWidth, y == 4 ? h * 0.7 : h);
            const QString text = SyusiText(x, y);
            const bool heading = x == 0 || y == 0;
            const QFont font = LrFont(-(y == 4 ? legendFont : itemFont), heading && y != 4);
            LrDrawText(p, r, text, heading || y == 4 ? Qt::AlignHCenter : Qt::AlignRight, font, Qt::black, 4);
            if (y < 4)
                LrDrawLines(p, r, {TLrLine::Half, TLrLine::Half, TLrLine::Half, TLrLine::Half}, frame);
        }
    }
}

void TFrameLrpYosan::printGrid(QPainter& p, const QRectF& panel, int tab)
{
    if (!FTargetFrame) return;
    // The switch has to come first: both sides are read through the same two accessors, which are
    // asked again after it.
    FTargetFrame->LrpShowSide(tab);
    TExpandCurrencyGrid* y = FTargetFrame->LrpYosanHyou();
    TExpandCurrencyGrid* j = FTargetFrame->LrpJissekiHyou();
    if (!y || !j) return;
    const int rows = GridRows();
    const double h = panel.height() / rows;
    // The shares add up to 1. Items 0 and 1 come from columns 0 and 1 of the budget grid, items 2
    // to 4 from columns 0 to 2 of the actual grid.
    const double widths[] = {0.32, 0.18, 0.18, 0.18, 0.14};
    const QColor frame = LrColor(0x5E5E5E);
    // Both grids are read at the same row number but the budget grid's count bounds the loop, so
    // the two must keep their rows in step.
    for (int r = 0; r < rows && r < y->RowCount(); ++r) {
        const QRectF row(panel.left(), panel.top() + h * r, panel.width(), h);
        const auto node = y->RowNode(r);
        const int nodeType = node ? node->NodeType() : 0;
        const bool group = nodeType != 0 && nodeType != 60;
        // The heading is printed whatever its cells' state.
        const bool cleared = r > 0 && y->GetCellState(0, r) == csClear;
        // A cleared row shrinks to a third and shows lines without text, but the next row still
        // starts a full h further down.
        const double rowHeight = cleared ? h / 3 : h;
        double x = row.left();
        for (int i = 0; i < 5; ++i) {
            const double w = panel.width() * widths[i];
            const QRectF item(x, row.top(), w, rowHeight);
            x += w;
            TExpandCurrencyGrid* g = i < 2 ? y : j;
            const int col = i < 2 ? i : i - 2;
            TLrLines lines;
            if (r == 0) {
                lines = {TLrLine::SingleHalf, TLrLine::SingleHalf, TLrLine::SingleHalf, TLrLine::Half};
                const TLrLine rights[] = {TLrLine::Single, TLrLine::Half, TLrLine::Half, TLrLine::Half, TLrLine::None};
                lines.Right = i == 4 ? TLrLine::SingleHalf : rights[i];
            } else {
                lines.Left = i == 0 ? TLrLine::SingleHalf : TLrLine::None;
                lines.Right = i == 4 ? TLrLine::SingleHalf : i == 0 ? TLrLine::Single : TLrLine::Half;
                lines.Bottom = r == 1 ? TLrLine::Single : TLrLine::Half;
                if (r == y->RowCount() - 1) lines.Bottom = TLrLine::SingleHalf;
            }
            LrDrawLines(p, item, lines, frame);
            if (cleared || (r > 0 && g->GetCellState(col, r) == csClear)) continue;
            const QString text = g->GetCellText(col, r);
            // On A4 portrait paper with the default margins h is about 25.98, so the heading gets
            // a font of 12 and the other rows 14.
            const int fontHeight = r == 0 ? int(rowHeight / 2) : std::max(6, int(rowHeight * 0.55));
            const QFont font = LrFont(-fontHeight, group || r == 0);
            Qt::Alignment align = i == 0 ? (r <= 1 ? Qt::AlignHCenter : Qt::AlignLeft) : Qt::AlignRight;
            if (r == 0) align = Qt::AlignHCenter;
            QRectF textBox = item;
            if (i == 0 && r >= 2 && node) {
                // The category's indent by its level, a third of the row as the unit.
                const int indent = y->GetNodeIndent(node.get(), h / 3.0);
                textBox.setLeft(item.left() + indent);
                if (nodeType == 40 || nodeType == 50) {
                    // The mark's box is one h wide and ends a tenth of h before the indented text,
                    // so deeper levels move the mark along with the name.
                    const QRectF mark(textBox.left() - h - h / 10.0, item.top(), h, rowHeight);
                    LrDrawText(p, mark, node->Expanded() ? QStringLiteral("-") : QStringLiteral("+"), Qt::AlignRight,
                               font, Qt::black, 0);
                }
            }
            LrDrawText(p, textBox, text, align, font, Qt::black, 4);
        }
    }
}

void TFrameLrpYosan::printPage(QPainter& p)
{
    const QRect body = FRep.Body();
    const double x0 = body.left(), w = body.width();
    double y = body.top();
    const QColor frame = LrColor(0x5E5E5E);
    const QRectF title(x0, y, w, TitleHeight);
    LrDrawText(p, title, TitleText(), Qt::AlignHCenter, LrFont(-20, true), Qt::black, 0);
    LrDrawLines(p, title.adjusted(w * 0.2, 0, -w * 0.2, -10), {TLrLine::None, TLrLine::None, TLrLine::None, TLrLine::Single},
                frame);
    y += TitleHeight;
    const QRectF syusi(x0 + w * 0.1, y, w * 0.8, SyusiRowHeight * 4.7);
    printSyusi(p, syusi);
    y += syusi.height() + 14;
    const double gridHeight = body.bottom() - FooterHeight - y - 6;
    const double panelWidth = (w - 12) / 2;
    printGrid(p, QRectF(x0, y, panelWidth, gridHeight), 0);
    printGrid(p, QRectF(x0 + panelWidth + 12, y, panelWidth, gridHeight), 1);
    const QRectF footer(x0, body.bottom() - FooterHeight, w, FooterHeight);
    LrDrawText(p, footer, LrpPrintDateText(Today()), Qt::AlignRight, LrFont(-9), Qt::black, 2);
}
