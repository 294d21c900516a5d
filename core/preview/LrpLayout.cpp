/*
 * Does the arithmetic and wording of the reports without painting anything: how many rows and
 * pages fit, where columns start, page and date captions, stored print settings, and the rows of
 * the balance sheet. Apart from loading and saving settings, the functions work from their
 * arguments and keep no state between calls. SisanRow is asked for rising row numbers until it
 * sets End, and SisanPanelRows must allow for the same extra rows that SisanRow adds.
 */
#include "LrpLayout.h"

#include "MyRegistryIniFile.h"
#include "ProjectUtil.h"

#include <cmath>
#include "Exceptions.h"

int LrpRowHeight(int fontHeight) { return std::abs(fontHeight) * 13 / 10; }

TLrpBodyLayout CalcLrpBody(int reportHeight, int topMargin, int bottomMargin, int footerHeight, int titleHeight,
                           int fontHeight, bool hasComment)
{
    TLrpBodyLayout l;
    l.RowHeight = std::max(1, LrpRowHeight(fontHeight));
    // n counts the rows that fit, heading and comment line included. With 995 units free and rows
    // of 15, n is 66, so there are 65 grid rows, or 64 with a comment; BodyHeight is 990 and the
    // other 5 units stay unused.
    const int n = std::max(0, (reportHeight - topMargin - bottomMargin - footerHeight - titleHeight) / l.RowHeight);
    l.GridRows = std::max(0, n - (hasComment ? 2 : 1));
    l.BodyHeight = l.RowHeight * n;
    l.HeadHeight = l.RowHeight;
    l.TopHeight = hasComment ? l.RowHeight : 0;
    return l;
}

std::vector<TLrpColumn> LayoutLrpColumns(const std::vector<int>& widths, int panelWidth, bool autoSize)
{
    std::vector<TLrpColumn> out(widths.size());
    if (widths.empty()) return out;
    long long sum = 0;
    bool anyZero = false;
    for (int w : widths) {
        sum += w;
        anyZero = anyZero || w == 0;
    }
    const int count = int(widths.size());
    int x = 0;
    for (int i = 0; i + 1 < count; ++i) {
        int w = widths[size_t(i)];
        if (autoSize) {
            // One width of zero is enough to drop the proportions and share the panel equally.
            if (anyZero || sum <= 0)
                w = panelWidth / count;
            else
                w = int(std::nearbyint(double(w) * panelWidth / double(sum)));  // halves to even
        }
        out[size_t(i)] = {x, w};
        x += w;
    }
    // The last column takes whatever remains, so rounding leaves no gap: widths 1, 1, 1 on a panel
    // of 100 become 33, 33 and 34.
    out.back() = {x, panelWidth - x};
    return out;
}

int LrpPageCount(int records, int rowsPerPage)
{
    if (rowsPerPage <= 0 || records <= 0) return 0;
    // 61 records at 30 a page make 90 / 30 = 3 pages, while 60 make 89 / 30, cut to 2.
    return (records + rowsPerPage - 1) / rowsPerPage;
}

// Records count from 0 and pages from 1: page 3 at 30 rows starts at record 60, and page 0 is
// treated as page 1.
int LrpFirstRecordOfPage(int rowsPerPage, int page) { return rowsPerPage * std::max(0, page - 1); }

bool LrpRowTopLineSingle(int rowsPrinted) { return rowsPrinted % 5 == 1; }

QString LrpPageText(int page, int pageCount)
{
    if (pageCount < 2) return QStringLiteral("- %1 -").arg(page);
    return QStringLiteral("- %1/%2 -").arg(page).arg(pageCount);
}

QString LrpPrintDateText(const QDate& day) { return QStringLiteral("Print ") + day.toString(QStringLiteral("yy/MM/dd")); }

QString LrpBottomTitle(const QString& nenGetudo, const QString& title) { return nenGetudo + QStringLiteral("   ") + title; }

int LrpPaperNo(TLrPaper paper)
{
    switch (paper) {
    case TLrPaper::A4: return 9;
    case TLrPaper::B4: return 12;
    case TLrPaper::B5: return 13;
    case TLrPaper::A3: return 8;
    case TLrPaper::A5: return 11;
    case TLrPaper::None: break;
    }
    return 11;
}

namespace {
// Loading and saving share these stored key names; changing one cuts off the values already saved
// under it.
const QString KeyShiftX = QStringLiteral("ShiftX");
const QString KeyShiftY = QStringLiteral("ShiftY");
const QString KeyPortrait = QStringLiteral("Portrait");
const QString KeyPaperSize = QStringLiteral("PaperSize");
}  // namespace

TLrpSettings LoadLrpSettings(TMyRegistryIniFile& s, const QString& section, const TLrpSettings& d)
{
    TLrpSettings v;
    v.ShiftX = s.ReadFloat(section, KeyShiftX, d.ShiftX);
    v.ShiftY = s.ReadFloat(section, KeyShiftY, d.ShiftY);
    v.Portrait = s.ReadBool(section, KeyPortrait, d.Portrait);
    v.PaperSize = s.ReadInteger(section, KeyPaperSize, d.PaperSize);
    return v;
}

void SaveLrpSettings(TMyRegistryIniFile& s, const QString& section, const TLrpSettings& v)
{
    s.SetData(section, KeyShiftX, v.ShiftX);
    s.SetData(section, KeyShiftY, v.ShiftY);
    s.SetData(section, KeyPaperSize, qint32(v.PaperSize));
    s.SetData(section, KeyPortrait, v.Portrait);
}

// ---------------------------------------------------------------- balance sheet

int SisanPanelRows(int assetRows, int liabilityRows, THyouMode mode)
{
    // The five extra rows match cases 0 to 4 in SisanRow: 27 liability rows need 32, which lifts
    // both panels above the floor of 30.
    const int liab = liabilityRows + (mode == hmKouzaGaiyo ? 5 : 0);
    if (assetRows <= 30 && liab <= 30) return 30;
    return std::max(assetRows, liab);
}

QString SisanCapitalRatioText(zk::Currency assets, zk::Currency liabilities)
{
    const zk::Currency sum = assets + liabilities;
    if (sum.isZero()) return QStringLiteral("---");
    const zk::Currency capital = assets - liabilities;
    if (capital.isZero()) return QStringLiteral("0.0%");
    const double ratio = double(capital.raw()) / double(sum.raw()) * 100.0;
    return QString::number(ratio, 'f', 1) + QStringLiteral("%");
}

QString SisanTitleText(bool allDataMode, const QDate& day, THyouMode mode, const QString& kijyunCaption)
{
    QString t = allDataMode ? QStringLiteral("入力済みデータ総計　　")
                            : QStringLiteral("%1年%2月%3日現在　　").arg(day.year()).arg(day.month()).arg(day.day());
    return t + (mode != hmKouzaGaiyo ? kijyunCaption : QStringLiteral("わが家のバランスシート"));
}

// Halves go to the even number: a row of 31 gives 15.5 and so 16, one of 29 gives 14.5 and so 14.
int SisanHeadFontHeight(int rowHeight) { return int(std::nearbyint(rowHeight * 0.5)); }

namespace {
QString withoutWideSpaces(QString s) { return s.remove(QChar(0x3000)); }
}  // namespace

// The grid holds its total in the last fixed row, while the panel prints it at the bottom, so
// panel rows and grid rows differ. With 12 rows, 2 of them fixed, panel row 1 reads grid row 2,
// panel row 10 reads grid row 11 and panel row 11 reads grid row 1.
TSisanRow SisanRow(bool liability, int row, const TSisanTable& t, THyouMode mode, zk::Currency assets,
                   zk::Currency liabilities)
{
    TSisanRow r;
    const int n = t.RowCount;
    const TLrLines headLines{TLrLine::SingleHalf, TLrLine::SingleHalf, TLrLine::SingleHalf, TLrLine::Single};
    const TLrLines bodyLines{TLrLine::SingleHalf, TLrLine::None, TLrLine::SingleHalf, TLrLine::Half};
    const TLrLines totalLines{TLrLine::SingleHalf, TLrLine::Single, TLrLine::SingleHalf, TLrLine::SingleHalf};
    if (row < n) {
        if (row == 0) {
            r.SetLines = true;
            r.Lines = headLines;
            r.FontFromRow = true;
        } else if (row == 1) {
            r.SetLines = true;
            r.Lines = bodyLines;
        }
        // Tested after the two cases above, so in a grid of one or two rows the total's lines win.
        if (row + 1 == n) {
            r.SetLines = true;
            r.Lines = totalLines;
        }
        if (row == 0) {
            r.Name = withoutWideSpaces(t.CellText(0, 0)) + QStringLiteral("の部");
            r.Amount = t.CellText(1, 0);
            r.NameBold = r.AmountBold = true;
            r.NameAlign = r.AmountAlign = Qt::AlignHCenter;
        } else if (row + 1 == n) {
            r.Name = t.CellText(0, t.FixedRows - 1);
            r.Amount = t.CellText(1, t.FixedRows - 1);
            r.NameBold = r.AmountBold = true;
            r.NameAlign = Qt::AlignHCenter;
        } else {
            int level = 0, type = 0;
            // row + 1 is still below n here. A row without a node has no level or type to print
            // by, so it throws instead of guessing them.
            if (!t.RowNode || !t.RowNode(row + 1, level, type))
                throw zk::EAssertionFailed(QStringLiteral("アサートの失敗"));
            // Levels up to 1 get no indent, level 2 gets 2 blanks and level 3 gets 4.
            const QString indent(std::max(0, 2 * level - 2), QLatin1Char(' '));
            r.Name = indent + t.CellText(0, row + 1);
            r.Amount = indent + t.CellText(1, row + 1);
            r.NameBold = r.AmountBold = type != 60;
        }
        return r;
    }
    if (!liability || mode != hmKouzaGaiyo || row > n + 4) {
        r.End = true;
        return r;
    }
    const zk::Currency capital = assets - liabilities;
    r.SetLines = true;
    switch (row - n) {
    case 0:
        r.Lines = {};
        r.NameRightLine = TLrLine::None;
        break;
    case 1:
        r.Lines = headLines;
        r.Name = QStringLiteral("資本の部");
        r.Amount = QStringLiteral("合計");
        r.NameBold = r.AmountBold = true;
        r.NameAlign = r.AmountAlign = Qt::AlignHCenter;
        break;
    case 2:
        r.Lines = bodyLines;
        r.Name = QStringLiteral("わが家の資本");
        r.Amount = GakuToStr(capital);
        break;
    case 3:
        // No lines are set, so drawPanel keeps the body lines of the row above.
        r.SetLines = false;
        r.Name = QStringLiteral("(自己資本比率)");
        r.Amount = SisanCapitalRatioText(assets, liabilities);
        r.NameAlign = Qt::AlignHCenter;
        break;
    default:
        r.Lines = totalLines;
        r.Name = QStringLiteral("合計");
        r.Amount = GakuToStr(capital);
        r.NameBold = r.AmountBold = true;
        r.NameAlign = Qt::AlignHCenter;
        break;
    }
    return r;
}
