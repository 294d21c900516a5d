/*
 * Turns account records, period settings and balance series into the captions, amounts, chart
 * geometry and colours that a screen can show. No function here keeps state between calls, so they
 * can be called in any order. The amounts arrive already summed; this code picks signs, wording
 * and rounding. For the chart, KouzaChartLine fills the gaps in a day series and finds its
 * extremes, which suit KouzaChartAxis, while KouzaLinePenColor derives its shade from
 * KouzaLineColor.
 */
#include "KouzaSyukeiRules.h"

#include "DateEngine.h"

#include <algorithm>

using zk::Currency;

QString KouzaDayText(int day)
{
    // 0 and 31 both read as the month's end, and -1 shows a dash; other values print as they are,
    // so 25 gives 25日.
    if (day == 0 || day == 31) return QStringLiteral("月末");
    if (day == -1) return QStringLiteral("―");
    return QString::number(day) + QStringLiteral("日");
}

std::vector<TKouzaSyousaiCell> KouzaSyousaiRows(const TKouzaData& k, bool getudoMode, bool kariIreTab)
{
    std::vector<TKouzaSyousaiCell> rows;
    // The category's own Bunrui2 wins over the record's Bu2, which is used only when the category
    // pointer is null.
    const bool card = k.HimokuData ? k.HimokuData->Bunrui2 == bu2Credit : k.Bu2 == bu2Credit;
    rows.push_back({QStringLiteral("締 め 日"), std::nullopt, KouzaDayText(k.SimeBi)});
    rows.push_back({QStringLiteral("振込み日"), std::nullopt,
                    card ? KouzaDayText(k.FurikomiBi)
                         : QStringLiteral("―")});
    auto amount = [&rows](const QString& caption, Currency v) { rows.push_back({caption, v, {}}); };
    amount(getudoMode ? QStringLiteral("前月度残高") : QStringLiteral("前月　残高"), k.GetudoMaeGaku);
    amount(kariIreTab ? QStringLiteral("当月返済額") : QStringLiteral("当月入金額"), k.KariGaku);
    amount(kariIreTab ? QStringLiteral("当月借入額") : QStringLiteral("当月出金額"), k.KasiGaku);
    // Signed so that a growing balance is positive: with KariGaku 300 and KasiGaku 500, a KariGata
    // record shows -200 and the other kind +200.
    amount(QStringLiteral("当月増減額"), k.KariGata ? k.KariGaku - k.KasiGaku : k.KasiGaku - k.KariGaku);
    amount(getudoMode ? QStringLiteral("月度末残高") : QStringLiteral("月末　残高"), k.SimebiGaku);
    amount(QStringLiteral("翌月以降"), k.GetudoAtoGaku);
    // Calendar-month mode only: these two rows split AllGaku at the search date, so together they
    // equal the total row below.
    if (!getudoMode) {
        amount(QStringLiteral("集計日残高"), k.NowGaku);
        amount(QStringLiteral("集計日以降"), k.AllGaku - k.NowGaku);
    }
    amount(QStringLiteral("全データ"), k.AllGaku);
    return rows;
}

QString KouzaMeisaiPeriodText(TMeisaiKianMode kikan, bool getudoMode, int nendo, int getudo, int simeTuki,
                              const QDate& monthStart)
{
    switch (kikan) {
    case mkMonth12: {
        if (getudoMode) {
            int y1 = nendo, m1 = getudo, y2 = nendo, m2 = getudo;
            // The year and month are shifted in place, hence separate copies for each end. From -6
            // to +5 is twelve months, counting the current one.
            AddNendoMonth(y1, m1, simeTuki, -6);
            AddNendoMonth(y2, m2, simeTuki, 5);
            return QStringLiteral("%1年度 %2月 ～ %3年度 %4月分").arg(y1).arg(m1).arg(y2).arg(m2);
        }
        // A month starting 1 April 2024 gives October 2023 to September 2024.
        const QDate a = monthStart.addMonths(-6), b = monthStart.addMonths(5);
        return QStringLiteral("%1年 %2月 ～ %3年 %4月").arg(a.year()).arg(a.month()).arg(b.year()).arg(b.month());
    }
    case mkGekkan:
        if (getudoMode) return QStringLiteral("%1年度 %2月分").arg(nendo).arg(getudo);
        return QStringLiteral("%1年 %2月").arg(monthStart.year()).arg(monthStart.month());
    // Without getudoMode, nendo is printed as a plain year.
    case mkNenkan: return getudoMode ? QStringLiteral("%1年度").arg(nendo) : QStringLiteral("%1年").arg(nendo);
    case mkKako2nen:
    case mkKako5nen:
    case mkKako10nen: {
        // The last year counts as one of the span, so the offset is one less: five years ending in
        // 2024 start at 2020.
        const int back = kikan == mkKako2nen ? 1 : kikan == mkKako5nen ? 4 : 9;
        return (getudoMode ? QStringLiteral("%1 ～ %2年度") : QStringLiteral("%1 ～ %2年")).arg(nendo - back).arg(nendo);
    }
    case mkAll: return QStringLiteral("全期間");
    }
    return {};
}

QString KouzaMeisaiRangeText(const QDate& first, const QDate& last)
{
    const QString f = QStringLiteral("yy.MM.dd");
    return QStringLiteral("   (%1 ～ %2)").arg(first.toString(f), last.toString(f));
}

QString KouzaSyusiZanCaption(TMeisaiKianMode kikan)
{
    switch (kikan) {
    case mkMonth12: return QStringLiteral("期間累計");
    case mkGekkan:
    case mkNenkan: return QStringLiteral("当年度累計");
    case mkKako2nen: return QStringLiteral("2年間累計");
    case mkKako5nen: return QStringLiteral("5年間累計");
    case mkKako10nen: return QStringLiteral("10年間累計");
    case mkAll: return QStringLiteral("全データ累計");
    }
    return {};
}

// Zan is Kuri plus Sa on both sides; only the sign of Sa flips. With kuri 1000, iri 300 and deru
// 500, the kari side gives Sa -200 and Zan 800, the other side Sa 200 and Zan 1200.
TKouzaFooter KouzaFooter(bool kariSide, Currency kuri, Currency iri, Currency deru)
{
    TKouzaFooter f;
    f.Kuri = kuri;
    f.Iri = iri;
    f.Deru = deru;
    if (kariSide) {
        f.IriCaption = QStringLiteral("入金(+)");
        f.DeruCaption = QStringLiteral("出金(-)");
        f.Sa = iri - deru;
        f.Zan = kuri + iri - deru;
    } else {
        f.IriCaption = QStringLiteral("入金(-)");
        f.DeruCaption = QStringLiteral("出金(+)");
        f.Sa = deru - iri;
        f.Zan = kuri - iri + deru;
    }
    return f;
}

TKouzaChartLine KouzaChartLine(const TGraphDataList& days)
{
    TKouzaChartLine line;
    if (days.size() < 2) return line;
    Currency last;
    line.Points.reserve(days.size());
    for (const TGraphData& d : days) {
        // A day that is not Setted repeats the last set amount, so the line runs flat across gaps;
        // days before the first set one use the default amount.
        if (d.Setted) last = d.Kingaku;
        line.Min = std::min(line.Min, last);
        line.Max = std::max(line.Max, last);
        line.Points.push_back({d.RecDate, last});
    }
    return line;
}

std::optional<std::pair<qint64, qint64>> KouzaChartAxis(Currency min, Currency max)
{
    if (min == max) return std::nullopt;
    // In whole numbers: through a double, 100,000 × 1.1 would round up to 111,000.
    using Wide = __int128;  // 11 times the largest amount does not fit 64 bits
    const Wide den = Wide(10) * 1000 * Currency::Scale;
    // Integer division truncates toward zero, so each helper corrects only the inexact case on its
    // own side. A maximum of 12,345 becomes 13.58 thousands and rounds up to 14,000; a minimum of
    // -500 becomes -0.55 and rounds down to -1,000.
    auto floorDiv = [den](Wide n) { return qint64(n / den - ((n % den != 0 && n < 0) ? 1 : 0)); };
    auto ceilDiv = [den](Wide n) { return qint64(n / den + ((n % den != 0 && n > 0) ? 1 : 0)); };
    return std::pair<qint64, qint64>{floorDiv(Wide(min.raw()) * 11) * 1000, ceilDiv(Wide(max.raw()) * 11) * 1000};
}

int KouzaChartDayIndex(const QDate& offset, const QDate& day)
{
    // An invalid date yields 0, the same index as the offset day itself; days before the offset
    // give negative values.
    if (!day.isValid() || !offset.isValid()) return 0;
    return int(offset.daysTo(day));
}

quint32 KouzaBgrToRgb(quint32 bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }

// The literals are in blue-green-red order and must pass through KouzaBgrToRgb: 0xFF4D4D comes out
// as 0x4D4DFF, a blue.
quint32 KouzaLineColor(TBunrui1 bu1)
{
    switch (bu1) {
    case bu1Iri:
    case bu1Sisan: return KouzaBgrToRgb(0xFF4D4D);
    case bu1Deru:
    case bu1Fusai: return KouzaBgrToRgb(0x4444FF);
    default: return KouzaBgrToRgb(0x68D000);
    }
}

quint32 KouzaLinePenColor(TBunrui1 bu1)
{
    // Per channel: one subtraction of the whole word would borrow across
    // channels and turn the green line's pen orange.
    const quint32 c = KouzaLineColor(bu1);
    quint32 out = 0;
    for (int shift : {0, 8, 16}) {
        const quint32 v = (c >> shift) & 0xFF;
        // The clamp at 0 stops a dark channel from wrapping: green 0x00D068 becomes 0x00BF57.
        out |= (v > 0x11 ? v - 0x11 : 0) << shift;
    }
    return out;
}

QString KouzaPieOtherLabel() { return QStringLiteral("その他"); }

std::vector<TKouzaPieSlice> KouzaPieSlices(std::vector<TKouzaPieSlice> rows)
{
    // Zero and negative amounts have no slice, and must go before the total is taken or they would
    // distort the shares.
    std::erase_if(rows, [](const TKouzaPieSlice& s) { return !(s.Value > Currency()); });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TKouzaPieSlice& a, const TKouzaPieSlice& b) { return a.Value < b.Value; });
    // Compared in whole numbers: value / total < p / 100. The sum of many
    // large amounts may pass 64 bits.
    using Wide = __int128;
    Wide total = 0;
    for (const TKouzaPieSlice& s : rows) total += s.Value.raw();
    // Strictly less, so a slice exactly at the limit keeps its own place.
    auto small = [total](const TKouzaPieSlice& s) { return Wide(s.Value.raw()) * 100 < total * KouzaPieOtherPercent; };
    // Ascending order puts the small rows first.
    const auto firstKept = std::find_if_not(rows.begin(), rows.end(), small);
    // A single small slice stays as it is, since merging it would only hide its name.
    if (firstKept - rows.begin() < 2) return rows;
    TKouzaPieSlice other{KouzaPieOtherLabel(), Currency(), KouzaPieOtherRgb, true};
    for (auto it = rows.begin(); it != firstKept; ++it) other.Value += it->Value;
    rows.erase(rows.begin(), firstKept);
    // Appended last whatever its size, so the result is no longer strictly ascending. With a limit
    // of 5 percent, 1, 2 and 97 become 97 and 3.
    rows.push_back(std::move(other));
    return rows;
}
