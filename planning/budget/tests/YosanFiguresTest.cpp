// Rates, differences and what remains, as the budget screen shows them.
#include "YosanFigures.h"

#include "FormatSettings.h"
#include "ProjectUtil.h"

#include <gtest/gtest.h>

namespace {

using zk::Currency;

// Amounts are given as text, so that limits such as 922337203685477.5807 and 0.0001 reach Currency
// without passing through a double.
Currency amount(const char* text) { return Currency::parse(QString::fromLatin1(text)); }

class YosanFiguresTest : public ::testing::Test {
protected:
    // CurrencyDecimals is shared by the whole process and both tests change it, so the value found
    // here is put back afterwards.
    void SetUp() override { saved = FormatSettings().CurrencyDecimals; }
    void TearDown() override { FormatSettings().CurrencyDecimals = saved; }
    int saved = 0;
};

TEST_F(YosanFiguresTest, RatesRoundHalfAwayFromZeroInTheBooksFormat)
{
    struct Case {
        const char* actual;
        const char* budget;
        int decimals;
        const char* text;
    };
    // 125 of 1000 is 12.5 percent and gives 13, -125 gives -13, and 124.9 gives 12.49 and so 12.
    // Two decimals still show 13.00%: the rate is rounded to a whole percent first and formatted
    // afterwards. A budget of zero gives an empty text.
    const Case cases[] = {
        {"125", "1000", 0, "13%"},      {"2500", "3000", 0, "83%"},      {"-125", "1000", 0, "-13%"},
        {"125", "-1000", 0, "-13%"},    {"124.9", "1000", 0, "12%"},     {"0", "1000", 0, "0%"},
        {"500", "0", 0, ""},            {"0", "0", 0, ""},               {"125", "1000", 2, "13.00%"},
        {"123456", "10", 0, "1,234,560%"},
        // The largest amounts the book holds against the smallest budget:
        // far outside the money range, still a figure.
        {"922337203685477.5807", "0.0001", 0, "922,337,203,685,477,580,700%"},
        {"-922337203685477.5808", "0.0001", 0, "-922,337,203,685,477,580,800%"},
    };
    for (const Case& c : cases) {
        FormatSettings().CurrencyDecimals = c.decimals;
        EXPECT_EQ(YosanRateText(amount(c.actual), amount(c.budget)), QString::fromUtf8(c.text))
            << c.actual << " / " << c.budget;
    }
}

TEST_F(YosanFiguresTest, IncomeShowsTheDifferenceAndExpenseWhatRemains)
{
    // Income is actual minus budget, expense is budget minus actual, so a negative expense figure
    // means overspending: 1000 - 1500 = -500.
    EXPECT_EQ(YosanSagaku(ssIri, amount("200000"), amount("250000")), amount("50000"));
    EXPECT_EQ(YosanSagaku(ssDeru, amount("30000"), amount("3100")), amount("26900"));
    EXPECT_EQ(YosanSagaku(ssDeru, amount("1000"), amount("1500")), amount("-500"));

    FormatSettings().CurrencyDecimals = 0;
    // The order is budgeted income, budgeted expense, actual income, actual expense. BalanceSagaku
    // is the actual balance less the budgeted one, 90000 - 50000 = 40000.
    TYosanSyusi s{amount("200000"), amount("150000"), amount("250000"), amount("160000")};
    EXPECT_EQ(s.YosanBalance(), amount("50000"));
    EXPECT_EQ(s.JissekiBalance(), amount("90000"));
    EXPECT_EQ(s.IriSagaku(), amount("50000"));
    EXPECT_EQ(s.DeruSagaku(), amount("-10000"));
    EXPECT_EQ(s.BalanceSagaku(), amount("40000"));
    EXPECT_EQ(s.YosanRateText(), QStringLiteral("75%"));
    EXPECT_EQ(s.JissekiRateText(), QStringLiteral("64%"));
    // Both rates divide by income, so without income they are empty texts.
    const TYosanSyusi noIncome{Currency(), amount("150000"), Currency(), amount("1")};
    EXPECT_EQ(noIncome.YosanRateText(), QString());
    EXPECT_EQ(noIncome.JissekiRateText(), QString());
}

}  // namespace
