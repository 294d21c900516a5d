/*
 * Checks the conversions between the tax-treatment and closing-day names and their stored values,
 * including the input they refuse.
 */
#include "HistoryTexts.h"

#include "Exceptions.h"

#include <gtest/gtest.h>

TEST(HistoryTexts, StrToZeiAtukaiReadsLongAndShortNames)
{
    // Unknown or empty text falls back to zaNon. Matching is exact, so even a trailing space after
    // 内税 makes the name unknown.
    const struct {
        const char* text;
        TZeiAtukai expected;
    } cases[] = {
        {"内税", zaUti}, {"外税", zaSoto}, {"対象外", zaNon}, {"無指定", zaDontCare},
        {"", zaNon},     {"消費税", zaNon}, {"内税 ", zaNon},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToZeiAtukai(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(HistoryTexts, ClosingDayTextsRoundTrip)
{
    EXPECT_EQ(StrToSimebi(QStringLiteral("月末")), 0);
    EXPECT_EQ(StrToSimebi(QStringLiteral("25")), 25);
    EXPECT_EQ(StrToSimebi(QStringLiteral("31")), 31);
    EXPECT_EQ(SimebiToStr(0), QStringLiteral("月末"));
    // Only 0 has a word here; 31 and -1 stay plain numbers.
    EXPECT_EQ(SimebiToStr(31), QStringLiteral("31"));
    EXPECT_EQ(SimebiToStr(-1), QStringLiteral("-1"));
    for (int n : {0, 1, 15, 31})
        EXPECT_EQ(StrToSimebi(SimebiToStr(n)), n);
}

TEST(HistoryTexts, StrToSimebiRefusesNonNumbers)
{
    for (const char* text : {"", "abc", "1.5", "末"})
        EXPECT_THROW(StrToSimebi(QString::fromUtf8(text)), zk::EConvertError) << text;
}
