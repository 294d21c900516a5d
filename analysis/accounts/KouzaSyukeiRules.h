#pragma once
// What the account summary screen shows, worked out without a window: the
// day texts and rows of the account detail, the period texts of the entry
// list, its footer, and the figures of its two charts.
#include "Currency.h"
#include "KouzaSyukeiData.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// A closing or payment day: "月末" for 0 or 31, "―" for -1, else "15日".
QString KouzaDayText(int day);

// One row of the account detail for one account: its caption and either a
// text (centred) or an amount (right-aligned).
struct TKouzaSyousaiCell {
    QString Caption;
    std::optional<zk::Currency> Amount;
    QString Text;
};
// Rows 1.. of the detail (row 0, the account's name, excluded): closing day,
// payment day, then the amounts; calendar mode adds the two search-date rows.
// A card shows its payment day; borrowing tabs caption money in and out as
// repayment and borrowing.
std::vector<TKouzaSyousaiCell> KouzaSyousaiRows(const TKouzaData& k, bool getudoMode, bool kariIreTab);

// The period of the entry list (`LbGetudo` without the range).
QString KouzaMeisaiPeriodText(TMeisaiKianMode kikan, bool getudoMode, int nendo, int getudo, int simeTuki,
                              const QDate& monthStart);
// "   (24.01.01 ～ 24.12.31)".
QString KouzaMeisaiRangeText(const QDate& first, const QDate& last);
// The balance column's caption in the income and expense overview.
QString KouzaSyusiZanCaption(TMeisaiKianMode kikan);

// The footer of the list: captions and the five amounts.
struct TKouzaFooter {
    QString IriCaption, DeruCaption;
    zk::Currency Kuri, Iri, Deru, Sa, Zan;
};
TKouzaFooter KouzaFooter(bool kariSide, zk::Currency kuri, zk::Currency iri, zk::Currency deru);

// ---- the line chart
struct TKouzaChartPoint {
    QDate Day;
    zk::Currency Balance;
};
struct TKouzaChartLine {
    std::vector<TKouzaChartPoint> Points;  // one per day, the last known balance carried on
    zk::Currency Min, Max;                 // both start at 0
};
// Empty Points when fewer than two days: the chart is hidden.
TKouzaChartLine KouzaChartLine(const TGraphDataList& days);
// The left axis: from RoundDown(min × 1.1 / 1000) × 1000 to RoundUp(max ×
// 1.1 / 1000) × 1000; none (automatic) when min and max are equal.
std::optional<std::pair<qint64, qint64>> KouzaChartAxis(zk::Currency min, zk::Currency max);
// The day index of a row's date in the day array (0 for an invalid date).
int KouzaChartDayIndex(const QDate& offset, const QDate& day);
// The line's colour (0xRRGGBB) by the listed node's first classification.
quint32 KouzaLineColor(TBunrui1 bu1);
// The line's pen: each channel of the line's colour 0x11 darker, a channel
// already below that staying at 0 (0xRRGGBB).
quint32 KouzaLinePenColor(TBunrui1 bu1);
// A $00BBGGRR colour as 0xRRGGBB.
quint32 KouzaBgrToRgb(quint32 bgr);

// ---- the pie
struct TKouzaPieSlice {
    QString Label;
    zk::Currency Value;
    quint32 Rgb = 0;
    bool Other = false;  // the grouped remainder, which no table row stands behind
};
// Rows whose share of the total is below this percentage are grouped.
inline constexpr int KouzaPieOtherPercent = 3;
inline constexpr quint32 KouzaPieOtherRgb = 0xA0A0A0;
QString KouzaPieOtherLabel();  // "その他"
// Slices of amounts above 0, ascending by value; two or more rows under
// KouzaPieOtherPercent of the total become one last slice "その他" holding
// their sum (a single small row keeps its own slice, its name says more).
std::vector<TKouzaPieSlice> KouzaPieSlices(std::vector<TKouzaPieSlice> rows);
