#pragma once
// Exact integer helpers for fixed-point values.
#include <cstdint>

namespace zk {

using int128 = __int128;

constexpr int64_t pow10i(int n)
{
    int64_t r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

// n / d rounded half away from zero; d > 0.
constexpr int128 divRoundHalfAway(int128 n, int128 d)
{
    int128 q = n / d;
    int128 r = n % d;
    if (r < 0) r = -r;
    if (2 * r >= d) q += (n < 0) ? -1 : 1;
    return q;
}

}  // namespace zk
