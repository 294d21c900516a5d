#pragma once
// Layout rules of the printed tables and of the page texts, apart from any
// window: which columns a page prints, the common scale, the row budget and
// the texts of headers and footers.
#include <QDate>
#include <QString>

#include <functional>

// A column range, both ends included; empty when End < Start.
struct TColRange {
    int Start = 0, End = -1;
    bool Empty() const { return End < Start; }
    friend bool operator==(const TColRange&, const TColRange&) = default;
};

// The columns of a grid's range printed on `page` (1 or 2) of `pageCount`:
// one page prints the whole range; two pages split it into halves, counting
// from the first data column when the range starts inside the fixed columns.
TColRange PageColRange(int pageCount, int page, TColRange range, int fixedCols);

// The screen width of a printed range: 2 + its column widths, plus column 0
// (printed on every page) when the range starts after it.
int PrintedRangeWidth(const std::function<int(int)>& colWidth, TColRange range);

// Row height, font height and text insets of one drawing.
struct TRowMetrics {
    int RowHeight = 0, FontHeight = 0, HozMrg = 0, VrtMrg = 0;
    friend bool operator==(const TRowMetrics&, const TRowMetrics&) = default;
};
// `lines` rows share the main height less the space above the first table;
// the font is at most 85% of a row and a row at most 1.2 fonts.
TRowMetrics CalcRowMetrics(int lines, int mainHeight, int pageHeight, double gridMarginTop, int fontHeight);

// The background of a printed table cell: fixed cells (fixed column or
// row) and data cells, category rows (node kind neither 0 nor 60) and
// rows by parity.
enum class THyouFill { None, Fix, FixEven, FixBunrui, Bunrui, Even };
THyouFill HyouCellFill(bool fixed, int rowKind, int row);
// Category rows print bold.
bool HyouCategoryRow(int rowKind);

// The font height at which a text `textWidth` wide at `fontHeight` fits a
// cell `cellWidth` wide with its inset; fontHeight when it fits.
int FitFontHeight(int fontHeight, int cellWidth, int textWidth, int hozMrg);

// "2024年3月5日 作成     1/2 Page"
QString PreviewFooterText(const QDate& day, int page, int pageCount);
// "2024/03/05 印刷"
QString HyouPrintedText(const QDate& day);
// "Print　24.03.05"
QString ChartFooterText(const QDate& day);
// "<title>  1/2"
QString PreviewCaption(const QString& title, int page, int pageCount);
