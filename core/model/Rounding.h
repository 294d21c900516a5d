#pragma once
// Rounding of amounts by the book's rule. Everything works on the integer
// form of zk::Currency: going through a double would turn 1.005 into
// 1.00499999... and round it the wrong way.
#include "Currency.h"

#include <cstdint>

// The ceiling of X: Trunc(X) + 1 when X has a positive fraction, else Trunc(X).
// Throws zk::EMathError when X is not finite or its ceiling leaves 64 bits.
int64_t RoundUp(double X);
// The floor of X: Trunc(X) - 1 when X has a negative fraction, else Trunc(X).
int64_t RoundDown(double X);

// The zk::RoundMode of a book rounding mode: 0 half away from zero, 1
// truncate, anything else up (the ceiling, so negative amounts move toward zero).
zk::RoundMode TaxRoundMode(int mode);

// Amount rounded to the book's currency decimals (FormatSettings) by the
// book's mode (TaxCalcMode).
zk::Currency RoundGaku(zk::Currency Amount);
// Amount rounded to `decimals` (0..4) places by the book mode `mode`.
// Throws zk::EMathError when the rounded amount leaves the currency range.
zk::Currency RoundGaku(zk::Currency Amount, int decimals, int mode);
