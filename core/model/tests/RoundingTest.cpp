/*
 * Checks the rounding of doubles to 64-bit integers and of Currency amounts to a number of
 * decimals. A table of amounts runs through the modes of the RoundGaku overload that takes them as
 * arguments; a separate fixture then checks the one-argument overload, which takes decimals and
 * mode from FormatSettings and TaxCalcMode. Those two are global, so the fixture restores them
 * after its test.
 */
#include "Exceptions.h"
#include "FormatSettings.h"
#include "Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zk::Currency;

namespace {

TEST(Rounding, RoundUpIsTheCeilingAndRoundDownTheFloor)
{
    // There is no tolerance around whole numbers: 1e-9 goes up to 1 and -1e-9 down to -1. The
    // lowest int64 value is exactly representable as a double and still accepted, while -1e19 is
    // out of range and throws.
    struct Case {
        double x;
        int64_t up, down;
    } cases[] = {
        {1.5, 2, 1},   {-1.5, -1, -2}, {2.0, 2, 2},         {-2.0, -2, -2}, {0.0, 0, 0},
        {1e-9, 1, 0},  {-1e-9, 0, -1}, {0.9999999, 1, 0},   {-0.9999999, 0, -1},
        {1e18, 1000000000000000000, 1000000000000000000},   {-9223372036854775808.0, INT64_MIN, INT64_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundUp(c.x), c.up) << c.x;
        EXPECT_EQ(RoundDown(c.x), c.down) << c.x;
    }
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e19, -1e19}) {
        EXPECT_THROW(RoundUp(bad), zk::EMathError) << bad;
        EXPECT_THROW(RoundDown(bad), zk::EMathError) << bad;
    }
}

// Expected texts carry no trailing zeros, so 1.005 truncated to two decimals reads 1.
struct GakuCase {
    const char* amount;
    int decimals;
    const char* mode0;  // half away from zero
    const char* mode1;  // truncate
    const char* mode2;  // up
};

class RoundGakuModes : public ::testing::TestWithParam<GakuCase> {};

TEST_P(RoundGakuModes, RoundsExactlyOnTheInteger)
{
    const GakuCase& c = GetParam();
    const Currency amount = Currency::parse(QString::fromUtf8(c.amount));
    EXPECT_EQ(RoundGaku(amount, c.decimals, 0).toString().toStdString(), c.mode0);
    EXPECT_EQ(RoundGaku(amount, c.decimals, 1).toString().toStdString(), c.mode1);
    EXPECT_EQ(RoundGaku(amount, c.decimals, 2).toString().toStdString(), c.mode2);
    // Every mode other than 0 and 1 is the ceiling.
    EXPECT_EQ(RoundGaku(amount, c.decimals, 7), RoundGaku(amount, c.decimals, 2));
}

// Mode 2 moves towards positive infinity, so -1.5 gives -1 and not -2. At two decimals 1.005 is
// 10050 ten-thousandths, exactly half-way between 100 and 101 hundredths, so mode 0 gives 1.01 and
// mode 1 gives 1. A negative amount that rounds to nothing prints as 0, without a sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundGakuModes,
    ::testing::Values(
        GakuCase{"1.5", 0, "2", "1", "2"},
        GakuCase{"-1.5", 0, "-2", "-1", "-1"},
        GakuCase{"1.2", 0, "1", "1", "2"},
        GakuCase{"-1.2", 0, "-1", "-1", "-1"},
        GakuCase{"2", 0, "2", "2", "2"},
        GakuCase{"-0.01", 0, "0", "0", "0"},
        GakuCase{"0.01", 0, "0", "0", "1"},
        GakuCase{"1234.4999", 0, "1234", "1234", "1235"},
        // Through a double these come out one hundredth low in mode 0.
        GakuCase{"1.005", 2, "1.01", "1", "1.01"},
        GakuCase{"0.285", 2, "0.29", "0.28", "0.29"},
        GakuCase{"-1.005", 2, "-1.01", "-1", "-1"},
        GakuCase{"0.125", 2, "0.13", "0.12", "0.13"},
        GakuCase{"-0.125", 2, "-0.13", "-0.12", "-0.12"},
        GakuCase{"0.1", 2, "0.1", "0.1", "0.1"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// RoundGaku(Amount) reads the book's decimals and mode; restore them afterwards.
class RoundGakuBookSettings : public ::testing::Test {
protected:
    void TearDown() override
    {
        FormatSettings().CurrencyDecimals = m_decimals;
        TaxCalcMode = m_mode;
    }
    // Both fields are initialised while the fixture is constructed, before the test body changes
    // the globals.
    int m_decimals = FormatSettings().CurrencyDecimals;
    uint8_t m_mode = TaxCalcMode;
};

TEST_F(RoundGakuBookSettings, UsesCurrencyDecimalsAndTaxCalcMode)
{
    const Currency amount = Currency::parse(u"1.005");
    FormatSettings().CurrencyDecimals = 0;
    TaxCalcMode = 2;
    EXPECT_EQ(RoundGaku(amount).toString(), QStringLiteral("2"));
    TaxCalcMode = 1;
    EXPECT_EQ(RoundGaku(amount).toString(), QStringLiteral("1"));
    FormatSettings().CurrencyDecimals = 2;
    TaxCalcMode = 0;
    EXPECT_EQ(RoundGaku(amount).toString(), QStringLiteral("1.01"));
    EXPECT_EQ(RoundGaku(Currency::parse(u"-0.285")).toString(), QStringLiteral("-0.29"));
}

TEST(Rounding, RoundGakuOutOfRangeThrows)
{
    // Rounded to whole units, the largest amount would become 922337203685478 in modes 0 and 2,
    // which Currency cannot hold; truncation gives 922337203685477, which fits.
    EXPECT_THROW(RoundGaku(Currency::max(), 0, 0), zk::EMathError);
    EXPECT_THROW(RoundGaku(Currency::max(), 0, 2), zk::EMathError);
    EXPECT_EQ(RoundGaku(Currency::max(), 0, 1).toString(), QStringLiteral("922337203685477"));
}

}  // namespace
