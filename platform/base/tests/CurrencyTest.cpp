/*
 * Checks the money type with tables of inputs and expected results, then with single expressions
 * at the edges of the 64-bit range. Expectations are raw ten-thousandths or texts that are parsed
 * first, so the arithmetic and rounding tests rest on parsing being right. Failures are expected
 * as exceptions or, from tryParse, as an empty result.
 */
#include "Currency.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

#include <optional>

using zk::Currency;
using zk::RoundMode;

namespace {

// Whole units times R give the raw count: 12 units are 120000.
constexpr int64_t R = Currency::Scale;

struct ParseCase {
    const char* text;
    std::optional<int64_t> raw;  // nullopt: not an amount
};

TEST(Currency, ParsesAmountsAndRejectsBadTexts)
{
    // Expected values are raw counts: -1,234.5 is -1234.5 times 10000, so -12345000. The negative
    // limit is one step further from zero than the positive one, so the text ending in .5808 reads
    // with a minus sign and is refused without it.
    const ParseCase cases[] = {
        {"0", 0},
        {"1234", 1234 * R},
        {"-1,234.5", -12345000},
        {"+0.1234", 1234},
        {".5", 5000},
        {"-.5", -5000},
        {"  12  ", 12 * R},
        {"1,234,567", 1234567 * R},
        {"007", 7 * R},
        {"0.12345", 1235},     // fifth decimal rounds half away from zero
        {"-0.12345", -1235},
        {"0.123449", 1234},
        {"9.99995", 10 * R},   // the carry reaches the integer part
        {"922337203685477.5807", INT64_MAX},
        {"-922337203685477.5808", INT64_MIN},
        {"922337203685477.5808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1,23", std::nullopt},
        {"1,2345", std::nullopt},
        {"1234,567", std::nullopt},  // the first group has at most three digits
        {",123", std::nullopt},
        {"1,,234", std::nullopt},
        {"1,234.5,6", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"+-1", std::nullopt},
        {"1 234", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        const std::optional<Currency> v = Currency::tryParse(QString::fromUtf8(c.text));
        // ASSERT leaves the test at a mismatch, because the next line dereferences c.raw, which
        // must hold a value whenever v does.
        ASSERT_EQ(v.has_value(), c.raw.has_value()) << c.text;
        if (v) EXPECT_EQ(v->raw(), *c.raw) << c.text;
    }
}

TEST(Currency, ParseThrowsConvertErrorNamingTheText)
{
    try {
        Currency::parse(u"1,23");
        FAIL() << "no exception";
    } catch (const zk::EConvertError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("'1,23'"))) << e.what();
    }
    EXPECT_EQ(Currency::parse(u"1,000").raw(), 1000 * R);
}

struct FormatCase {
    int64_t raw;
    int decimals;
    bool thousands;
    const char* text;
};

TEST(Currency, FormatsWithDecimalsAndSeparators)
{
    // The sign follows the rounded value: raw -4999 without decimals becomes 0 and shows no minus,
    // while -5000 is a half and becomes -1.
    const FormatCase cases[] = {
        {0, 0, true, "0"},
        {0, 2, true, "0.00"},
        {0, 4, true, "0.0000"},
        {1234567 * R, 0, true, "1,234,567"},
        {1234567 * R, 0, false, "1234567"},
        {123 * R, 0, true, "123"},
        {1000 * R, 0, true, "1,000"},
        {-1000 * R, 0, true, "-1,000"},
        {12345678, 2, true, "1,234.57"},   // 1234.5678
        {-12345678, 2, true, "-1,234.57"},
        {12345678, 4, true, "1,234.5678"},
        {12345678, 0, true, "1,235"},
        {5000, 0, true, "1"},               // 0.5 half away from zero
        {-5000, 0, true, "-1"},
        {-4999, 0, true, "0"},              // rounds to zero: no "-0"
        {-49, 2, true, "0.00"},
        {50, 2, true, "0.01"},
        {100, 2, true, "0.01"},
        {INT64_MAX, 4, true, "922,337,203,685,477.5807"},
        {INT64_MIN, 4, true, "-922,337,203,685,477.5808"},
        {INT64_MIN, 0, false, "-922337203685478"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Currency::fromRaw(c.raw).format(c.decimals, c.thousands).toStdString(), c.text)
            << c.raw << " " << c.decimals;
}

TEST(Currency, ToStringIsShortestPlainTextAndParsesBack)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"}, {10000, "1"}, {12345000, "1234.5"}, {-1, "-0.0001"}, {12340000 * R, "12340000"}, {INT64_MIN, "-922337203685477.5808"}};
    for (auto [raw, text] : cases) {
        const Currency v = Currency::fromRaw(raw);
        EXPECT_EQ(v.toString().toStdString(), text);
        // Reading the text back must give the same raw count, down to INT64_MIN, whose magnitude
        // does not fit a positive int64_t.
        EXPECT_EQ(Currency::parse(v.toString()), v);
    }
}

TEST(Currency, ArithmeticRoundsToFourDecimals)
{
    const Currency a = Currency::parse(u"10");
    const Currency b = Currency::parse(u"3");
    // Raw 100000 times 10000 over 30000 is 33333.3, so 33333 remains; for 20 / 3 the quotient is
    // 66666.7 and rounds to 66667.
    EXPECT_EQ((a / b).raw(), 33333);
    EXPECT_EQ((-a / b).raw(), -33333);
    EXPECT_EQ((Currency::parse(u"20") / b).raw(), 66667);
    EXPECT_EQ((Currency::parse(u"-20") / b).raw(), -66667);
    EXPECT_EQ((Currency::parse(u"20") / -b).raw(), -66667);
    // Raw 5 times raw 5000 is 25000; divided by 10000 that is 2.5, and the half goes away from
    // zero to 3, or to -3 on the negative side.
    EXPECT_EQ((Currency::parse(u"0.0005") * Currency::parse(u"0.5")).raw(), 3);    // 0.00025
    EXPECT_EQ((Currency::parse(u"-0.0005") * Currency::parse(u"0.5")).raw(), -3);
    EXPECT_EQ((Currency::parse(u"1.5") * Currency::parse(u"-2")).raw(), -3 * R);
    EXPECT_EQ((Currency::parse(u"1.25") * int64_t(4)).raw(), 5 * R);
    EXPECT_EQ(Currency::parse(u"0.1") + Currency::parse(u"0.2"), Currency::parse(u"0.3"));
    // A product whose intermediate exceeds 64 bits but whose result fits.
    const Currency big = Currency::parse(u"900000000000000");
    // big is 9e18 raw. Times raw 10 it is 9e19, past the 64-bit limit of about 9.22e18, before the
    // division by 10000 brings it down to 9e15.
    EXPECT_EQ((big * Currency::parse(u"0.001")).toString(), QStringLiteral("900000000000"));
    EXPECT_EQ((big / Currency::parse(u"1000")).toString(), QStringLiteral("900000000000"));
}

TEST(Currency, ArithmeticOutOfRangeThrows)
{
    const Currency max = Currency::max();
    const Currency min = Currency::min();
    const Currency tiny = Currency::fromRaw(1);
    EXPECT_THROW(max + tiny, zk::EMathError);
    EXPECT_THROW(min - tiny, zk::EMathError);
    // The range has one more value below zero than above, so min has no positive counterpart.
    EXPECT_THROW(-min, zk::EMathError);
    EXPECT_THROW(max * Currency::fromInt(2), zk::EMathError);
    EXPECT_THROW(max * int64_t(-2), zk::EMathError);
    EXPECT_THROW(max / Currency::parse(u"0.5"), zk::EMathError);
    EXPECT_THROW(min / Currency::fromInt(-1), zk::EMathError);
    EXPECT_THROW(Currency::fromInt(1) / Currency(), zk::EMathError);
    // The unit count itself fits int64_t, but times 10000 it is about ten times the largest raw
    // count.
    EXPECT_THROW(Currency::fromInt(INT64_MAX / 1000), zk::EMathError);
    Currency sum = max;
    EXPECT_THROW(sum += tiny, zk::EMathError);
    // operator+= assigns what operator+ returns, so the exception comes before the assignment.
    EXPECT_EQ(sum, max);  // unchanged after the failed addition
    EXPECT_EQ(-max + max, Currency());
}

TEST(Currency, FromDoubleRoundsToNearestTenThousandth)
{
    // A product such as 1.08 * 1000 may land just beside the decimal value in binary; rounding to
    // the nearest ten-thousandth absorbs that. 0.00005 is half a raw step and goes up to 1.
    const std::pair<double, int64_t> cases[] = {
        {0.1, 1000},
        {0.2 + 0.1, 3000},
        {1080.0, 1080 * R},
        {1.08 * 1000, 1080 * R},
        {-1234.5678, -12345678},
        {0.00005, 1},   // half away from zero
        {-0.00005, -1},
        {0.00004, 0},
        {100000000000000.0, 100000000000000 * R},
        {-123456789012.3456, -1234567890123456},
    };
    for (auto [value, raw] : cases) EXPECT_EQ(Currency::fromDouble(value).raw(), raw) << value;
    // 1e15 units would be 1e19 raw, beyond the limit of about 9.22e18.
    EXPECT_THROW(Currency::fromDouble(1e15), zk::EMathError);
    EXPECT_THROW(Currency::fromDouble(-1e15), zk::EMathError);
    EXPECT_THROW(Currency::fromDouble(std::numeric_limits<double>::quiet_NaN()), zk::EMathError);
    EXPECT_THROW(Currency::fromDouble(std::numeric_limits<double>::infinity()), zk::EMathError);
}

// Holds texts rather than raw counts: the value, the places to keep, and the expected result for
// each of the three modes.
struct RoundCase {
    const char* value;
    int decimals;
    const char* halfAway;
    const char* truncate;
    const char* up;
};

class CurrencyRounded : public ::testing::TestWithParam<RoundCase> {};

TEST_P(CurrencyRounded, EveryModeOnBothSides)
{
    const RoundCase& c = GetParam();
    const Currency v = Currency::parse(QString::fromUtf8(c.value));
    EXPECT_EQ(v.rounded(c.decimals, RoundMode::HalfAwayFromZero), Currency::parse(QString::fromUtf8(c.halfAway)));
    EXPECT_EQ(v.rounded(c.decimals, RoundMode::Truncate), Currency::parse(QString::fromUtf8(c.truncate)));
    // Up is a ceiling, so it moves towards zero for negatives: -1.2 gives -1, as Truncate does,
    // while 1.2 gives 2.
    EXPECT_EQ(v.rounded(c.decimals, RoundMode::Up), Currency::parse(QString::fromUtf8(c.up)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurrencyRounded,
    ::testing::Values(
        RoundCase{"1.5", 0, "2", "1", "2"},
        RoundCase{"-1.5", 0, "-2", "-1", "-1"},
        RoundCase{"1.2", 0, "1", "1", "2"},
        RoundCase{"-1.2", 0, "-1", "-1", "-1"},
        RoundCase{"1.4999", 0, "1", "1", "2"},
        RoundCase{"-1.4999", 0, "-1", "-1", "-1"},
        RoundCase{"2", 0, "2", "2", "2"},
        RoundCase{"-2", 0, "-2", "-2", "-2"},
        RoundCase{"-0.01", 0, "0", "0", "0"},
        RoundCase{"0.01", 0, "0", "0", "1"},
        RoundCase{"1.005", 2, "1.01", "1", "1.01"},
        RoundCase{"-1.005", 2, "-1.01", "-1", "-1"},
        RoundCase{"0.285", 2, "0.29", "0.28", "0.29"},
        RoundCase{"-0.285", 2, "-0.29", "-0.28", "-0.28"},
        RoundCase{"0.125", 2, "0.13", "0.12", "0.13"},
        RoundCase{"1.23456", 3, "1.235", "1.234", "1.235"},  // parsed as 1.2346
        RoundCase{"-1.2345", 4, "-1.2345", "-1.2345", "-1.2345"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Currency, RoundedAtTheEdgesOfTheRange)
{
    // Rounding half away or up would need 922337203685478 units, more than the
    // 922337203685477.5807 that max holds; Truncate drops the fraction and stays inside the range.
    EXPECT_THROW(Currency::max().rounded(0, RoundMode::HalfAwayFromZero), zk::EMathError);
    EXPECT_THROW(Currency::max().rounded(0, RoundMode::Up), zk::EMathError);
    EXPECT_EQ(Currency::max().rounded(0, RoundMode::Truncate).toString(), QStringLiteral("922337203685477"));
    EXPECT_EQ(Currency::min().rounded(0, RoundMode::Up).toString(), QStringLiteral("-922337203685477"));
    EXPECT_EQ(Currency::parse(u"1.5").rounded(-3), Currency::fromInt(2));  // below zero decimals: whole units
}

}  // namespace
