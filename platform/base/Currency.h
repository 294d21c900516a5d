#pragma once
// Money: a 64-bit count of ten-thousandths. All arithmetic and rounding works
// on the integer, so amounts never pick up binary fractions.
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

namespace zk {

// How an amount is brought to fewer decimals.
enum class RoundMode : int {
    HalfAwayFromZero = 0,  // 1.5 -> 2, -1.5 -> -2
    Truncate = 1,          // towards zero
    Up = 2,                // ceiling: 1.2 -> 2, -1.5 -> -1
};

class Currency {
public:
    static constexpr int64_t Scale = 10000;
    static constexpr int Decimals = 4;

    constexpr Currency() = default;

    static constexpr Currency fromRaw(int64_t raw) { return Currency(raw); }
    // Whole units; throws EMathError when out of range.
    static Currency fromInt(int64_t units);
    // Nearest value with four decimals (half away from zero); throws
    // EMathError for NaN, infinities and values out of range.
    static Currency fromDouble(double value);
    // Reads "1234", "-1,234.5", "+0.1234", ".5"; blanks around are allowed,
    // thousands separators only between digit groups of the integer part.
    // More than four decimals round half away from zero.
    static std::optional<Currency> tryParse(QStringView text);
    // As tryParse; throws EConvertError naming the text.
    static Currency parse(QStringView text);

    static constexpr Currency max() { return Currency(INT64_MAX); }
    static constexpr Currency min() { return Currency(INT64_MIN); }

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }
    // Whole units, the fraction dropped (towards zero).
    constexpr int64_t truncated() const { return m_raw / Scale; }
    constexpr bool isZero() const { return m_raw == 0; }

    // Rounded to `decimals` (0..4) places by `mode`.
    Currency rounded(int decimals, RoundMode mode = RoundMode::HalfAwayFromZero) const;

    // Text with exactly `decimals` places (rounded half away from zero when
    // fewer than four), "," between thousands when asked, "-" for negatives.
    QString format(int decimals, bool thousands = true) const;
    // Shortest plain text: no separators, trailing zero decimals dropped.
    QString toString() const;

    Currency operator-() const;
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    // Product and quotient rounded half away from zero to four decimals.
    Currency operator*(Currency other) const;
    Currency operator/(Currency other) const;  // EMathError on zero
    Currency operator*(int64_t factor) const;
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }

    constexpr auto operator<=>(const Currency&) const = default;

private:
    constexpr explicit Currency(int64_t raw) : m_raw(raw) {}
    int64_t m_raw = 0;
};

}  // namespace zk
