#pragma once
// Layout rules of the reports, apart from any window or printer: the rows
// a page holds, the columns across the grid panel, page counts and the
// first record of a page, the texts of footers, the stored settings of one
// report kind, and the rows of the household balance sheet.
#include "Currency.h"
#include "HyouMode.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

class TMyRegistryIniFile;

// ---------------------------------------------------------------- grid report

// Row height of a report font: (|font height| × 13) div 10.
int LrpRowHeight(int fontHeight);

// The body of a grid report page.
struct TLrpBodyLayout {
    int RowHeight = 0;
    int GridRows = 0;    // records per page
    int BodyHeight = 0;
    int HeadHeight = 0;  // column headings band
    int TopHeight = 0;   // carried-forward band (0 without a comment field)
    friend bool operator==(const TLrpBodyLayout&, const TLrpBodyLayout&) = default;
};
// n rows fit between the title and footer bands; the headings take one,
// the carried-forward row another when there is a comment field. Never
// fewer than 0 grid rows.
TLrpBodyLayout CalcLrpBody(int reportHeight, int topMargin, int bottomMargin, int footerHeight, int titleHeight,
                           int fontHeight, bool hasComment);

struct TLrpColumn {
    int Left = 0, Width = 0;
    friend bool operator==(const TLrpColumn&, const TLrpColumn&) = default;
};
// Columns left to right over a panel: with autoSize each but the last
// scaled to the panel (equal shares when any width is 0), else its own
// width; the last takes the rest of the panel.
std::vector<TLrpColumn> LayoutLrpColumns(const std::vector<int>& widths, int panelWidth, bool autoSize);

// Ceil(records ÷ rows); 0 without rows per page.
int LrpPageCount(int records, int rowsPerPage);
// The first record (from 0) of a page (from 1).
int LrpFirstRecordOfPage(int rowsPerPage, int page);
// A row's top line is single when the rows printed before it on the page
// number 1, 6, 11 ...; half otherwise.
bool LrpRowTopLineSingle(int rowsPrinted);
// "- 3 -" with fewer than two pages, else "- 3/7 -".
QString LrpPageText(int page, int pageCount);
// "Print 24/03/05"
QString LrpPrintDateText(const QDate& day);
// The footer's title: period, three spaces, title.
QString LrpBottomTitle(const QString& nenGetudo, const QString& title);
// The comment of the carried-forward row.
inline const QString LrpCarriedForwardText = QStringLiteral("前ページより繰越");

// ---------------------------------------------------------------- report settings

// The paper of a report design.
enum class TLrPaper { None, A3, A4, A5, B4, B5 };
// The paper number of the printer settings: A4 9, B4 12, B5 13, A3 8, A5 11, none 11.
int LrpPaperNo(TLrPaper paper);

struct TLrpSettings {
    double ShiftX = 0, ShiftY = 0;  // mm
    bool Portrait = true;
    int PaperSize = 9;
    friend bool operator==(const TLrpSettings&, const TLrpSettings&) = default;
};
// The section's values; missing ones take the report's own (and are written).
TLrpSettings LoadLrpSettings(TMyRegistryIniFile& s, const QString& section, const TLrpSettings& reportDefaults);
void SaveLrpSettings(TMyRegistryIniFile& s, const QString& section, const TLrpSettings& v);

// ---------------------------------------------------------------- balance sheet

// Both panels keep 30 rows unless either side needs more; then both take
// the larger count. The liabilities carry 5 rows of capital in the account
// overview.
int SisanPanelRows(int assetRows, int liabilityRows, THyouMode mode);
// "60.0%", "0.0%" when capital is 0, "---" when assets and liabilities add to 0.
QString SisanCapitalRatioText(zk::Currency assets, zk::Currency liabilities);
// "入力済みデータ総計　　" or "2024年3月5日現在　　", then the caption of the
// date label outside the account overview, else "わが家のバランスシート".
QString SisanTitleText(bool allDataMode, const QDate& day, THyouMode mode, const QString& kijyunCaption);

// Line styles of the report kit, thinnest first.
enum class TLrLine { None, Half, SingleHalf, Single };
struct TLrLines {
    TLrLine Left = TLrLine::None, Top = TLrLine::None, Right = TLrLine::None, Bottom = TLrLine::None;
    friend bool operator==(const TLrLines&, const TLrLines&) = default;
};

// What the balance sheet reads of one table (a tree money grid).
struct TSisanTable {
    int RowCount = 0, FixedRows = 0;
    std::function<QString(int col, int row)> CellText;
    // The category node of a row: its level and node type; false without one.
    std::function<bool(int row, int& level, int& nodeType)> RowNode;
};

// One printed row of a panel.
struct TSisanRow {
    bool End = false;       // the panel ends before this row
    bool SetLines = false;  // otherwise the row keeps the lines of the row before
    TLrLines Lines;
    TLrLine NameRightLine = TLrLine::Single, AmountRightLine = TLrLine::Half;
    bool FontFromRow = false;  // row 0: the font height follows the row height
    QString Name, Amount;
    bool NameBold = false, AmountBold = false;
    Qt::Alignment NameAlign = Qt::AlignLeft, AmountAlign = Qt::AlignRight;
    friend bool operator==(const TSisanRow&, const TSisanRow&) = default;
};
// Row `row` (from 0) of the asset panel (liability false) or the liability
// panel. assets and liabilities are the two totals (capital section only).
// A body row without a category node throws zk::EAssertionFailed "アサートの失敗".
TSisanRow SisanRow(bool liability, int row, const TSisanTable& table, THyouMode mode, zk::Currency assets,
                   zk::Currency liabilities);
// Round(rowHeight × 0.5), halves to even.
int SisanHeadFontHeight(int rowHeight);
