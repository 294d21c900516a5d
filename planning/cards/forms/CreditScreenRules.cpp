/*
 * Works out what the card screen shows and allows from the totals and periods in TCreditSyukei,
 * the pay method and single cell values. It keeps no state; every result follows from the
 * arguments. The Make...Hyou functions build tables indexed by row, then column, whose cells hold
 * either an amount or a text, and CreditHyouText, CreditHyouRowBlank and the minus warning read
 * such tables by position. The other functions give captions and decide for a cell or row which
 * pay kinds it offers, whether it can be edited, how it is coloured and whether a batch change
 * skips it.
 */
#include "CreditScreenRules.h"

#include "EditMod.h"

#include <QLocale>

using zk::Currency;

namespace {

int kindOfVariant(const QVariant& v)
{
    // Null becomes -1, which matches no kind; toInt alone would give 0, the same as pkNon.
    return !v.isValid() || v.isNull() ? -1 : v.toInt();
}

QDate dateOfVariant(const QVariant& v)
{
    return !v.isValid() || v.isNull() ? QDate() : v.toDate();
}

TCreditHyouCell money(Currency c)
{
    // A zero is still an amount here. CreditHyouText goes by whether Value is set, not by its
    // size.
    return {c, {}};
}
TCreditHyouCell text(const QString& t)
{
    return {std::nullopt, t};
}

QString ymText(const QDate& d)
{
    return QStringLiteral("%1年%2月").arg(d.year()).arg(d.month());
}
QString ymdText(const QDate& d)
{
    return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
}

}  // namespace

// Row 1 is the chosen method, row 2 the undecided part and row 3 the total; columns 1 to 4 are
// initial balance, usage, repayment and rest. CreditShowMinusWarning reads the rest of row 1 from
// here, so moving it means changing both.
TCreditHyou MakeSyukeiHyou(const TCreditSyukei& e, TPayMethod method)
{
    const TSyukeiGaku& s = e.SiyouSum.TaisyouSumGaku;
    const TSyukeiGaku& h = e.HensaiSum.TaisyouSumGaku;
    const bool bunkatu = method == pmBunkatu;
    TCreditHyou t(4, std::vector<TCreditHyouCell>(5));
    t[0] = {text({}), text(QStringLiteral("初 期 残")), text(QStringLiteral("使用合計")), text(QStringLiteral("返済合計")),
            text(QStringLiteral("返済残額"))};
    t[1][0] = text(bunkatu ? QStringLiteral("分割払い") : QStringLiteral("翌月払い"));
    t[2][0] = text(QStringLiteral("未 定 分"));
    t[3][0] = text(QStringLiteral("合　計"));
    // The instalment row joins the instalment and bonus kinds, and only this method brings in the
    // initial balance.
    const Currency use1 = bunkatu ? s[pkBunkatu] + s[pkBouns] : s[pkNextMonth];
    const Currency pay1 = bunkatu ? h[pkBunkatu] + h[pkBouns] : h[pkNextMonth];
    const Currency syoki = bunkatu ? e.SyokiZan() : Currency();
    if (bunkatu) {
        t[1][1] = money(syoki);
        t[2][1] = text(QStringLiteral("-"));
        t[3][1] = money(syoki);
    } else {
        for (int r = 1; r <= 3; ++r) t[size_t(r)][1] = text(QStringLiteral("-"));
    }
    t[1][2] = money(use1);
    t[2][2] = money(s[pkNon]);
    t[3][2] = money(s[pkSum]);
    t[1][3] = money(pay1);
    t[2][3] = money(h[pkNon]);
    t[3][3] = money(h[pkSum]);
    const Currency rest1 = syoki + use1 - pay1;
    const Currency rest2 = s[pkNon] - h[pkNon];
    t[1][4] = money(rest1);
    t[2][4] = money(rest2);
    // The total rest adds the two rests above instead of subtracting the totals beside it, which
    // come from pkSum and leave out the initial balance. With 1,000 initial, 800 used and 300
    // repaid, row 1 rests at 1,500; 50 undecided makes 1,550.
    t[3][4] = money(rest1 + rest2);
    return t;
}

TCreditHyou MakeGaiyouHyou(const TCreditSyukei& e, TPayMethod method, TGaiyoeMode mode)
{
    const TSyukeiGaku& s = e.SiyouSum.AllSumGuku;
    const TSyukeiGaku& h = e.HensaiSum.AllSumGuku;
    TCreditHyou t(8, std::vector<TCreditHyouCell>(4));
    t[0] = {text({}), text(QStringLiteral("使用合計")), text(QStringLiteral("返済合計")), text(QStringLiteral("返済残額"))};
    const QString captions[] = {QStringLiteral("初 期 残"), QStringLiteral("翌月払い"), QStringLiteral("分割払い"),
                                QStringLiteral("請 求 書"), QStringLiteral("手 入 力"), QStringLiteral("未 定 分"),
                                QStringLiteral("合　計")};
    // Maps a table row to its kinds. Row 1 is filled after the loop, and row 7 takes the sum
    // through the default branch.
    const auto pick = [](const TSyukeiGaku& g, int row) {
        switch (row) {
        case 2: return g[pkNextMonth];
        case 3: return g[pkBunkatu] + g[pkBouns];
        case 4: return g[pkSeikyu];
        case 5: return g[pkManual];
        case 6: return g[pkNon];
        default: return g[pkSum];
        }
    };
    for (int r = 1; r <= 7; ++r) {
        t[size_t(r)][0] = text(captions[r - 1]);
        if (r == 1) continue;
        Currency use = pick(s, r);
        // The sums do not contain the initial balance, so it is added to the usage total and
        // reaches the total rest from there: 1,000 + 6,486 used - 462 repaid = 7,024.
        if (r == 7) use += e.SyokiZan();
        const Currency pay = pick(h, r);
        t[size_t(r)][1] = money(use);
        t[size_t(r)][2] = money(pay);
        t[size_t(r)][3] = money(use - pay);
    }
    // Dashes stand for the initial balance only with next-month payment limited to the one month.
    // Otherwise it is shown with a repayment of zero, so its rest equals it.
    if (method == pmNextMonth && mode == gmThisOnly) {
        for (int c = 1; c <= 3; ++c) t[1][size_t(c)] = text(QStringLiteral("-"));
    } else {
        t[1][1] = money(e.SyokiZan());
        t[1][2] = money(Currency());
        t[1][3] = money(e.SyokiZan());
    }
    return t;
}

TCreditHyou MakeFurikomiHyou(const TCreditSyukei& e)
{
    return {{text(QStringLiteral("合　計")), money(e.FurikomiSyukeiSum)}};
}

// The heading row and rows outside the table are never blank, nor is row 1 when keepTarget is set.
bool CreditHyouRowBlank(const TCreditHyou& hyou, int row, bool keepTarget)
{
    if (row <= 0 || row >= int(hyou.size())) return false;
    if (keepTarget && row == 1) return false;
    // Texts do not count, so a row of dashes and zeros is blank. A row with 500 used and 500
    // repaid is not, although its rest is zero.
    for (const TCreditHyouCell& c : hyou[size_t(row)])
        if (c.Value && *c.Value != Currency()) return false;
    return true;
}

QString CreditHyouText(const TCreditHyou& hyou, int col, int row, int decimals)
{
    // Takes the column before the row, while the table is indexed the other way round. Positions
    // outside it give an empty text.
    if (row < 0 || row >= int(hyou.size()) || col < 0 || col >= int(hyou[size_t(row)].size())) return {};
    const TCreditHyouCell& c = hyou[size_t(row)][size_t(col)];
    if (!c.Value) return c.Text;
    return TMyCalcEdit::FormatGaku(*c.Value, decimals);
}

QString CreditOverviewComment(TPayMethod method, TGaiyoeMode mode)
{
    if (method == pmNextMonth) {
        switch (mode) {
        case gmThisOnly: return QStringLiteral("使用：当月のみ、返済：返済月のみ");
        case gmToThis: return QStringLiteral("使用：当月まで、返済：返済月まで");
        // Only next-month payment has a mode without a comment; for instalments the remaining mode
        // gives a warning about future usage.
        default: return {};
        }
    }
    switch (mode) {
    case gmThisOnly: return QStringLiteral("使用：未定分と当月のみ、返済：当月以降");
    case gmToThis: return QStringLiteral("使用：当月まで、返済：全データ");
    default: return QStringLiteral("未来に使用データがあると調整対象の金額と一致しません");
    }
}

QString CreditSyukeiComment(TPayMethod method)
{
    return method == pmNextMonth ? QStringLiteral("当月の使用金額と、返済月の返済金額の差額が返済残額です")
                                 : QStringLiteral("当月までの使用金額と、全返済金額の差額が返済残額です");
}

bool CreditShowMinusWarning(const TCreditSyukei& e, TPayMethod method)
{
    if (method != pmBunkatu) return false;
    // Reads the rest from the same table the screen is given, so the warning cannot differ from
    // the number shown. 300 used and 400 repaid without an initial balance gives -100 and warns;
    // exactly zero does not.
    const TCreditHyou t = MakeSyukeiHyou(e, method);
    return t[1][4].Value && *t[1][4].Value < Currency();
}

TCreditRangeLabels MakeCreditRangeLabels(const TCreditSyukei& e, TPayMethod method)
{
    TCreditRangeLabels l;
    if (method == pmNextMonth) {
        const QString f = QStringLiteral("%1 :  %2 ～ %3");
        const QString shown = ymText(e.CurrentGetudo()) + QStringLiteral("分");
        l.Siyou = f.arg(shown, ymdText(e.SimeStartDay()), ymdText(e.SimeEndDay()));
        l.Furikomi = l.Siyou;
        l.Hensai = f.arg(ymText(e.PayGetudo()) + QStringLiteral("分"), ymdText(e.PayStartDate()), ymdText(e.PayEndDate()));
    } else {
        // Instalments have no fixed range: usage is open towards the past and repayments towards
        // the future. Only the transfers keep the closing period.
        l.Siyou = QStringLiteral("%1 までの未処理データと当月分のみ表示").arg(ymdText(e.SimeEndDay()));
        l.Hensai = QStringLiteral("未処理データと %1 以降すべて").arg(ymdText(e.SimeStartDay()));
        l.Furikomi = QStringLiteral("%1 :  %2 ～ %3")
                         .arg(ymText(e.CurrentGetudo()) + QStringLiteral("分"), ymdText(e.SimeStartDay()),
                              ymdText(e.SimeEndDay()));
    }
    return l;
}

std::vector<TPayKind> CreditPayKindList(TCreditGrid grid, const QVariant& style, const QVariant& loadedKind)
{
    const int o = kindOfVariant(loadedKind);
    if (grid == TCreditGrid::Siyou) {
        // The kind a row was loaded with stays on offer, so that a row loaded as pkSeikyu or
        // pkBouns can be set back to it. Rows without that origin are not offered pkBouns.
        if (kindOfVariant(style) == dsBill || o == pkSeikyu) return {pkNon, pkSeikyu, pkNextMonth, pkBunkatu, pkManual};
        if (o == pkBouns) return {pkNon, pkNextMonth, pkBunkatu, pkBouns, pkManual};
        return {pkNon, pkNextMonth, pkBunkatu, pkManual};
    }
    // Relies on the enum running from pkSeikyu to pkBouns without other kinds between. Such a
    // repayment keeps its kind; one loaded with no kind, pkNon or pkManual can switch between the
    // last two.
    if (o >= pkSeikyu && o <= pkBouns) return {TPayKind(o)};
    return {pkNon, pkManual};
}

bool CreditCellEditable(TCreditGrid grid, const QString& f, const QVariant& fixed, const QVariant& payKind,
                        const QVariant& loadedKind)
{
    // Decided before the lock is looked at, so fixed has no effect on transfers.
    if (grid == TCreditGrid::Furikomi) return f == u"PAYKIND" || f == u"CREDITGETUDO";
    if (fixed.isValid() && !fixed.isNull() && fixed.toBool()) return false;
    if (grid == TCreditGrid::Siyou) {
        if (f == u"PAYKIND" || f == u"CREDITGETUDO") return true;
        if (f == u"PAYGETUDO") {
            // The pay month is closed for instalment and bonus purchases. A null kind gives -1 and
            // leaves it open.
            const int k = kindOfVariant(payKind);
            return k != pkBunkatu && k != pkBouns;
        }
        return false;
    }
    const int o = kindOfVariant(loadedKind);
    // For these loaded kinds only the amount can be changed. A repayment loaded as pkNextMonth is
    // not among them and keeps all four fields below open.
    if (o == pkSeikyu || o == pkBunkatu || o == pkBouns) return f == u"KINGAKU";
    return f == u"PAYKIND" || f == u"CREDITGETUDO" || f == u"RECDATE" || f == u"KINGAKU";
}

bool CreditBoldHeader(TCreditGrid grid, const QString& f)
{
    if (grid == TCreditGrid::Siyou) return f == u"PAYKIND" || f == u"CREDITGETUDO" || f == u"PAYGETUDO";
    if (grid == TCreditGrid::Hensai)
        return f == u"PAYKIND" || f == u"RECDATE" || f == u"CREDITGETUDO" || f == u"KINGAKU";
    return false;
}

// The first matching rule wins, so the order matters, and it differs by grid: an editable cell of
// a usage row looks editable even when modified, while in a repayment row the modified style comes
// first.
TCreditCellStyle CreditCellStyle(TCreditGrid grid, const TCreditCellInput& c, const TCreditSyukei& e)
{
    using S = TCreditCellStyle;
    const QDate d = dateOfVariant(c.RecDate), cg = dateOfVariant(c.CreditGetudo), pg = dateOfVariant(c.PayGetudo);
    const bool isRecDate = c.FieldName == u"RECDATE";
    const bool next = e.PayMethod() == pmNextMonth;
    // Both ends belong to the period, and a missing date is never outside it.
    const auto outside = [&](const QDate& from, const QDate& to) { return d.isValid() && (d < from || d > to); };
    if (grid == TCreditGrid::Siyou) {
        if (c.Fixed) return S::Locked;
        if (c.Editable) return S::Editable;
        if (c.Modified) return S::Modified;
        const int kind = kindOfVariant(c.PayKind);
        // Rows of kind pkSeikyu are measured against a month of their own, SeikyuGetudo.
        const QDate own = kind == pkSeikyu ? e.SeikyuGetudo() : e.CurrentGetudo();
        if (next) {
            // With next-month payment a pay month decides alone, and the credit month is looked at
            // only when there is none. If April is the pay month, a row with May turns green
            // whatever its credit month.
            if (pg.isValid()) {
                if (pg != e.PayGetudo()) return S::Green;
            } else if (cg.isValid() && cg != own) {
                return S::Green;
            }
            if (isRecDate && outside(e.SimeStartDay(), e.SimeEndDay())) return S::Green;
        } else {
            // For instalments only later months and dates stand out; older ones still belong to
            // the balance.
            if (cg.isValid() && cg > own) return S::Green;
            if (isRecDate && d.isValid() && d > e.SimeEndDay()) return S::Green;
        }
        return S::Default;
    }
    if (grid == TCreditGrid::Hensai) {
        if (c.Fixed) return S::Locked;
        if (c.Modified) return S::Modified;
        if (c.Editable) {
            // Red is kept for a negative amount in an editable KINGAKU cell; the type is tested
            // before the value is read.
            const bool negative = c.Value.isValid() && c.Value.canConvert<Currency>() && c.FieldName == u"KINGAKU" &&
                                  c.Value.value<Currency>() < Currency();
            return negative ? S::EditableRed : S::Editable;
        }
        if (next) {
            if (!cg.isValid()) return S::None;
            if (cg != e.PayGetudo()) return S::Green;
            if (isRecDate && outside(e.PayStartDate(), e.PayEndDate())) return S::Green;
        }
        return S::Default;
    }
    if (!next) return S::Default;
    if (!cg.isValid()) return S::None;
    // Transfers are compared with the month before the pay month: if that is April, a row of March
    // keeps the default style.
    if (cg != e.PayGetudo().addMonths(-1)) return S::Green;
    if (isRecDate && outside(e.SimeStartDay(), e.SimeEndDay())) return S::Green;
    return S::Default;
}

bool CreditBatchSkips(bool taisyouOnly, bool withSeikyu, TPayMethod method, int o, int c)
{
    if (taisyouOnly) {
        const int own = method == pmNextMonth ? pkNextMonth : pkBunkatu;
        // Skipped only when all four comparisons hold. With next-month payment, o and c both
        // pkBunkatu are skipped, but c being pkNon is enough to let the row through.
        return o != pkNon && o != own && c != pkNon && c != pkNextMonth;
    }
    // withSeikyu matters only on this path: without it, rows whose o is pkSeikyu are left alone.
    return !withSeikyu && o == pkSeikyu;
}
