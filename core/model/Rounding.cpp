/*
 * Rounds doubles to whole 64-bit numbers and amounts to a number of decimals. The double routines
 * truncate first, then step by one according to the sign of the remaining fraction. The amount
 * routines translate the book's mode and leave the arithmetic to zk::Currency.
 */
#include "Rounding.h"

#include "Exceptions.h"
#include "FormatSettings.h"

#include <cmath>

namespace {

// Trunc of a double that must fit into 64 bits.
int64_t truncChecked(double x)
{
    // 2^63 is exact as a double: [-2^63, 2^63) truncates into range.
    if (!std::isfinite(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0)
        throw zk::EMathError(QStringLiteral("数値が範囲を超えました。"));
    return int64_t(std::trunc(x));
}

}  // namespace

int64_t RoundUp(double X)
{
    const int64_t t = truncChecked(X);
    // 2.3 leaves 0.3 and gives 3; -2.3 leaves -0.3 and stays at -2.
    if (X - std::trunc(X) > 0) {
        if (t == INT64_MAX) throw zk::EMathError(QStringLiteral("数値が範囲を超えました。"));
        return t + 1;
    }
    return t;
}

int64_t RoundDown(double X)
{
    const int64_t t = truncChecked(X);
    // -2.3 truncates to -2, leaves -0.3 and gives -3.
    if (X - std::trunc(X) < 0) {
        if (t == INT64_MIN) throw zk::EMathError(QStringLiteral("数値が範囲を超えました。"));
        return t - 1;
    }
    return t;
}

zk::RoundMode TaxRoundMode(int mode)
{
    switch (mode) {
    case 0: return zk::RoundMode::HalfAwayFromZero;
    case 1: return zk::RoundMode::Truncate;
    default: return zk::RoundMode::Up;
    }
}

zk::Currency RoundGaku(zk::Currency Amount, int decimals, int mode)
{
    return Amount.rounded(decimals, TaxRoundMode(mode));
}

zk::Currency RoundGaku(zk::Currency Amount)
{
    // Both settings are read at each call, so a change applies from the next rounding.
    return RoundGaku(Amount, FormatSettings().CurrencyDecimals, TaxCalcMode);
}
