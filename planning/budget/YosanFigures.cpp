/*
 * Turns a budget and an actual amount into a whole-number percentage, its display text and a
 * signed difference. The text is built from the rate, so both share one rounding and one empty
 * answer for a zero budget.
 */
#include "YosanFigures.h"

#include "FormatSettings.h"

#include <algorithm>

namespace {

// A whole number with "," between thousands.
QString yosanGrouped(__int128 v)
{
    const bool negative = v < 0;
    // Adding 1 before negating keeps the lowest __int128 from overflowing; the 1 returns once the
    // value is unsigned.
    unsigned __int128 u = negative ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(u % 10)));
        u /= 10;
    } while (u != 0);
    const TFormatSettings& fs = FormatSettings();
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, fs.ThousandSeparator);
    return negative ? QStringLiteral("-") + digits : digits;
}

}  // namespace

std::optional<__int128> YosanRate(zk::Currency actual, zk::Currency budget)
{
    if (budget.isZero()) return std::nullopt;
    const __int128 n = __int128(actual.raw()) * 100;
    const __int128 d = budget.raw();
    __int128 q = n / d;
    const __int128 r = n % d;
    const __int128 absR = r < 0 ? -r : r, absD = d < 0 ? -d : d;
    // Division truncates toward zero, so raw 1 of 8 gives 12 remainder 4 and becomes 13. The sign
    // comes from n and d because q may be 0.
    if (absR * 2 >= absD) q += ((n < 0) != (d < 0)) ? -1 : 1;
    return q;
}

QString YosanRateText(zk::Currency actual, zk::Currency budget)
{
    const auto rate = YosanRate(actual, budget);
    if (!rate) return {};
    const TFormatSettings& fs = FormatSettings();
    QString s = fs.CurrencyString + yosanGrouped(*rate);
    if (fs.CurrencyDecimals > 0) s += fs.DecimalSeparator + QString(fs.CurrencyDecimals, u'0');
    return s + QStringLiteral("%");
}

zk::Currency YosanSagaku(TSyuSiIdo side, zk::Currency budget, zk::Currency actual)
{
    return side == ssIri ? actual - budget : budget - actual;
}
