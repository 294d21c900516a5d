/*
 * Holds the arithmetic and texts of the print preview as free functions without shared state:
 * which columns go on a page, how high rows and fonts are, how cells are filled, and how footers
 * and captions read.
 */
#include "PreviewLayout.h"

#include <algorithm>
#include <cmath>

// Splits only for exactly two pages, sharing out the columns after the fixed ones. Columns 0 to 12
// with one fixed give split 7: page 1 has 0 to 6, page 2 has 7 to 12. An odd column goes to page
// 2.
TColRange PageColRange(int pageCount, int page, TColRange range, int fixedCols)
{
    if (pageCount != 2 || range.Empty()) return range;
    if (range.Start < fixedCols) {
        const int split = (range.End - fixedCols + 1) / 2 + fixedCols;
        return page == 1 ? TColRange{range.Start, split - 1} : TColRange{split, range.End};
    }
    const int c = range.Start + (range.End - range.Start + 1) / 2;
    return page == 1 ? TColRange{range.Start, c - 1} : TColRange{c, range.End};
}

int PrintedRangeWidth(const std::function<int(int)>& colWidth, TColRange range)
{
    int w = 2;
    for (int c = range.Start; c <= range.End; ++c) w += colWidth(c);
    // A range that starts later, such as the second page's, also counts the width of column 0.
    if (range.Start > 0) w += colWidth(0);
    return w;
}

// The steps depend on each other: the row limits the font, the font then limits the row, and the
// margins come from the final row. With 20 lines, heights 1002 and 1000, top margin 0.1 and font
// 30, the row is 45, then 36, with margins 3 and 1.
TRowMetrics CalcRowMetrics(int lines, int mainHeight, int pageHeight, double gridMarginTop, int fontHeight)
{
    TRowMetrics m;
    m.RowHeight = int(std::lround((mainHeight - 2 - pageHeight * gridMarginTop) / std::max(1, lines)));
    m.FontHeight = std::min(fontHeight, int(std::trunc(m.RowHeight * 0.85)));
    m.RowHeight = std::min(m.RowHeight, int(std::trunc(m.FontHeight * 1.2)));
    m.HozMrg = int(std::trunc(m.RowHeight * 0.1));
    m.VrtMrg = int(std::trunc(m.RowHeight * 0.05));
    return m;
}

bool HyouCategoryRow(int rowKind) { return rowKind != 0 && rowKind != 60; }

THyouFill HyouCellFill(bool fixed, int rowKind, int row)
{
    const bool category = HyouCategoryRow(rowKind);
    // A category row takes its own fill before the odd and even striping is considered.
    if (fixed) return category ? THyouFill::FixBunrui : ((row % 2) ? THyouFill::Fix : THyouFill::FixEven);
    if (category) return THyouFill::Bunrui;
    return (row % 2 == 0) ? THyouFill::Even : THyouFill::None;
}

int FitFontHeight(int fontHeight, int cellWidth, int textWidth, int hozMrg)
{
    // Also keeps the division from a zero divisor and clamp from an upper bound below 1. Font 20,
    // cell 100, text 150 and margin 5 give 2000 / 155 = 12.
    if (fontHeight < 1 || textWidth + hozMrg <= 0 || textWidth <= cellWidth - 2 * hozMrg) return fontHeight;
    return std::clamp((cellWidth * fontHeight) / (textWidth + hozMrg), 1, fontHeight);
}

QString PreviewFooterText(const QDate& day, int page, int pageCount)
{
    return QStringLiteral("%1年%2月%3日 作成     %4/%5 Page")
        .arg(day.year())
        .arg(day.month())
        .arg(day.day())
        .arg(page)
        .arg(pageCount);
}

QString HyouPrintedText(const QDate& day) { return day.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 印刷"); }

QString ChartFooterText(const QDate& day) { return QStringLiteral("Print　") + day.toString(QStringLiteral("yy.MM.dd")); }

QString PreviewCaption(const QString& title, int page, int pageCount)
{
    return QStringLiteral("%1  %2/%3").arg(title).arg(page).arg(pageCount);
}
