/*
 * Does exact money arithmetic on a 64-bit count of the smallest unit, Scale of which make one
 * whole. Arithmetic is carried out in 128 bits and narrowed by one range check, so a result that
 * doesn't fit throws EMathError instead of wrapping. Text goes in through tryParse, which reports
 * bad input as an empty optional, or parse, which turns that into an exception; it comes out
 * through format, on which toString builds.
 */
#include "Currency.h"

#include "Exceptions.h"
#include "IntMath.h"

#include <cmath>
#include <limits>

namespace zk {
namespace {

using i128 = int128;
constexpr int64_t pow10(int n) { return pow10i(n); }

// The comparison must come before the cast, which would drop the high bits. Negating the lowest
// 64-bit value gives 2^63, for example, and ends here.
Currency checked(i128 v)
{
    if (v > INT64_MAX || v < INT64_MIN)
        throw EMathError(QStringLiteral("金額が範囲を超えました。"));
    return Currency::fromRaw(int64_t(v));
}

i128 divRound(i128 n, i128 d) { return divRoundHalfAway(n, d); }

}  // namespace

Currency Currency::fromInt(int64_t units)
{
    return checked(i128(units) * Scale);
}

Currency Currency::fromDouble(double value)
{
    // NaN has to be caught first, because it compares false with both limits below and would reach
    // the cast.
    if (!std::isfinite(value))
        throw EMathError(QStringLiteral("金額に変換できない値です。"));
    const double scaled = std::round(value * double(Scale));  // half away from zero
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
        throw EMathError(QStringLiteral("金額が範囲を超えました。"));
    return Currency(int64_t(scaled));
}

std::optional<Currency> Currency::tryParse(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[i] == u'-' || text[i] == u'+') {
        negative = text[i] == u'-';
        ++i;
    }
    i128 units = 0;
    int intDigits = 0;
    int groupDigits = -1;  // digits since the last separator; -1 before any separator
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            units = units * 10 + (c.unicode() - u'0');
            // Stopping at the first excess digit also keeps `units` from overflowing 128 bits on
            // very long input.
            if (units > i128(INT64_MAX)) return std::nullopt;
            ++intDigits;
            if (groupDigits >= 0) ++groupDigits;
        } else if (c == u',') {
            // The group before the first separator holds one to three digits,
            // every later group exactly three.
            if (groupDigits < 0 ? (intDigits == 0 || intDigits > 3) : groupDigits != 3) return std::nullopt;
            groupDigits = 0;
        } else {
            break;
        }
    }
    // The last group is closed by no separator, so it is checked here: "1,234" passes and "12,34"
    // doesn't.
    if (groupDigits >= 0 && groupDigits != 3) return std::nullopt;
    i128 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        for (; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c < u'0' || c > u'9') break;
            if (fracDigits < Decimals) {
                frac = frac * 10 + (c.unicode() - u'0');
            } else if (fracDigits == Decimals) {
                // The first digit beyond the kept ones alone decides the rounding; later digits
                // are checked but have no effect. The sign is applied afterwards, so halves go
                // away from zero.
                roundUp = c >= u'5';
            }
            ++fracDigits;
        }
    }
    // Refuses trailing text and a lone "." or sign, while "5." and ".5" both pass.
    if (i != text.size() || (intDigits == 0 && fracDigits == 0)) return std::nullopt;
    for (int k = fracDigits; k < Decimals; ++k) frac *= 10;
    i128 raw = units * Scale + frac + (roundUp ? 1 : 0);
    if (negative) raw = -raw;
    if (raw > INT64_MAX || raw < INT64_MIN) return std::nullopt;
    return Currency(int64_t(raw));
}

Currency Currency::parse(QStringView text)
{
    if (auto v = tryParse(text)) return *v;
    throw EConvertError(QStringLiteral("'%1' は正しい金額ではありません。").arg(text.toString()));
}

Currency Currency::rounded(int decimals, RoundMode mode) const
{
    if (decimals >= Decimals) return *this;
    if (decimals < 0) decimals = 0;
    const int64_t unit = pow10(Decimals - decimals);
    const i128 v = m_raw;
    i128 q = v / unit;  // truncated towards zero
    const i128 r = v % unit;
    switch (mode) {
    case RoundMode::HalfAwayFromZero:
        // Comparing twice the remainder with the unit avoids halving: with a unit of 100, a
        // remainder of 50 moves q and 49 doesn't.
        if (2 * (r < 0 ? -r : r) >= unit) q += (v < 0) ? -1 : 1;
        break;
    case RoundMode::Truncate:
        break;
    case RoundMode::Up:
        // Division has already cut towards zero, so only a positive remainder needs a step: to
        // whole units, 1.2 becomes 2 and -1.2 becomes -1.
        if (r > 0) q += 1;
        break;
    }
    return checked(q * unit);
}

QString Currency::format(int decimals, bool thousands) const
{
    if (decimals < 0) decimals = 0;
    if (decimals > Decimals) decimals = Decimals;
    // Rounding comes before the sign is taken, so a small negative amount that rounds to zero
    // prints without a minus.
    const i128 v = divRound(i128(m_raw), i128(pow10(Decimals - decimals)));
    const bool negative = v < 0;
    i128 a = negative ? -v : v;
    const int64_t unit = pow10(decimals);
    i128 intPart = a / unit;
    i128 fracPart = a % unit;

    QString digits;
    if (intPart == 0) digits = QStringLiteral("0");
    while (intPart > 0) {
        digits.prepend(QChar(u'0' + int(intPart % 10)));
        intPart /= 10;
    }
    if (thousands) {
        // Works from the right so that earlier positions stay valid: "1234567" becomes "1234,567",
        // then "1,234,567".
        for (qsizetype pos = digits.size() - 3; pos > 0; pos -= 3) digits.insert(pos, u',');
    }
    QString result;
    if (negative && (a != 0)) result += u'-';
    result += digits;
    if (decimals > 0) {
        QString f = QString::number(qint64(fracPart));
        result += u'.';
        // Restores the leading zeros lost in the number: a fraction of 5 at two decimals prints as
        // "05".
        result += f.rightJustified(decimals, u'0');
    }
    return result;
}

QString Currency::toString() const
{
    QString s = format(Decimals, false);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    return s;
}

Currency Currency::operator-() const { return checked(-i128(m_raw)); }
Currency Currency::operator+(Currency o) const { return checked(i128(m_raw) + o.m_raw); }
Currency Currency::operator-(Currency o) const { return checked(i128(m_raw) - o.m_raw); }
// The raw product carries Scale twice, so one factor is divided out, with rounding.
Currency Currency::operator*(Currency o) const { return checked(divRound(i128(m_raw) * o.m_raw, Scale)); }
Currency Currency::operator*(int64_t f) const { return checked(i128(m_raw) * f); }

Currency Currency::operator/(Currency o) const
{
    if (o.m_raw == 0) throw EMathError(QStringLiteral("0で除算できません。"));
    // Scaling up before the division keeps the decimals of the quotient; the sign then moves to
    // the numerator so that the divisor is positive.
    i128 n = i128(m_raw) * Scale;
    i128 d = o.m_raw;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return checked(divRound(n, d));
}

}  // namespace zk
