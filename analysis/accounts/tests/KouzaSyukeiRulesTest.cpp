// What the account summary shows, without a window: the period texts, the
// footer by side, the detail rows, and the chart figures.
#include "KouzaSyukeiRules.h"

#include <gtest/gtest.h>

namespace {

using zk::Currency;
// Whole yen. The raw values in the slice test are ten-thousandths, so yen(1) equals
// Currency::fromRaw(10000).
Currency yen(qint64 v) { return Currency::fromInt(v); }

// Accounting texts name the fiscal year, calendar texts the year of the month itself. February
// 2025 lies in fiscal 2024, so the single month reads 2024 in one mode and 2025 in the other. The
// twelve months run from August 2024 to July 2025, and that July already belongs to fiscal 2025.
// Spans of years count back from the year argument, not from the date: 2024 - 4 = 2020 for five.
TEST(KouzaSyukeiRules, PeriodTextByPeriodAndMonthMode)
{
    struct Case {
        TMeisaiKianMode kikan;
        bool getudo;
        const char* want;
    };
    // Fiscal years end in March (closing month 3): accounting month 2 of
    // fiscal 2024 is February 2025.
    const Case cases[] = {
        {mkMonth12, true, "2024年度 8月 ～ 2025年度 7月分"},
        {mkMonth12, false, "2024年 8月 ～ 2025年 7月"},
        {mkGekkan, true, "2024年度 2月分"},
        {mkGekkan, false, "2025年 2月"},
        {mkNenkan, true, "2024年度"},
        {mkNenkan, false, "2024年"},
        {mkKako2nen, true, "2023 ～ 2024年度"},
        {mkKako5nen, false, "2020 ～ 2024年"},
        {mkKako10nen, true, "2015 ～ 2024年度"},
        {mkAll, true, "全期間"},
        {mkAll, false, "全期間"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KouzaMeisaiPeriodText(c.kikan, c.getudo, 2024, 2, 3, QDate(2025, 2, 1)), QString::fromUtf8(c.want))
            << int(c.kikan) << " " << c.getudo;
    // The leading blanks belong to the text, and years are cut to two digits.
    EXPECT_EQ(KouzaMeisaiRangeText(QDate(2024, 1, 1), QDate(2024, 12, 31)), QStringLiteral("   (24.01.01 ～ 24.12.31)"));
    EXPECT_EQ(KouzaSyusiZanCaption(mkMonth12), QStringLiteral("期間累計"));
    EXPECT_EQ(KouzaSyusiZanCaption(mkNenkan), QStringLiteral("当年度累計"));
    EXPECT_EQ(KouzaSyusiZanCaption(mkAll), QStringLiteral("全データ累計"));
}

// The same money in (300) and out (100) works in opposite directions: a debit node goes from 1,000
// to 1,200, a credit node to 800. The signs in the captions have to turn with it.
TEST(KouzaSyukeiRules, FooterOfADebitAndACreditSideNode)
{
    const TKouzaFooter debit = KouzaFooter(true, yen(1000), yen(300), yen(100));
    EXPECT_EQ(debit.IriCaption, QStringLiteral("入金(+)"));
    EXPECT_EQ(debit.DeruCaption, QStringLiteral("出金(-)"));
    EXPECT_EQ(debit.Sa, yen(200));
    EXPECT_EQ(debit.Zan, yen(1200));
    const TKouzaFooter credit = KouzaFooter(false, yen(1000), yen(300), yen(100));
    EXPECT_EQ(credit.IriCaption, QStringLiteral("入金(-)"));
    EXPECT_EQ(credit.DeruCaption, QStringLiteral("出金(+)"));
    EXPECT_EQ(credit.Sa, yen(-200));
    EXPECT_EQ(credit.Zan, yen(800));
}

TEST(KouzaSyukeiRules, DetailRowsOfEachMode)
{
    // Both 0 and 31 stand for the month end, while -1 means that there is no such day.
    EXPECT_EQ(KouzaDayText(0), QStringLiteral("月末"));
    EXPECT_EQ(KouzaDayText(31), QStringLiteral("月末"));
    EXPECT_EQ(KouzaDayText(-1), QStringLiteral("―"));
    EXPECT_EQ(KouzaDayText(10), QStringLiteral("10日"));

    // The amounts fit together for a credit-side record: 100 + 50 - 30 = 120 on the closing day,
    // and 5 after the month makes 125 in all.
    TKouzaData k;
    k.SimeBi = 15;
    k.FurikomiBi = 10;
    k.Bu2 = bu2Credit;
    k.KariGata = false;
    k.GetudoMaeGaku = yen(100);
    k.KariGaku = yen(30);
    k.KasiGaku = yen(50);
    k.SimebiGaku = yen(120);
    k.GetudoAtoGaku = yen(5);
    k.NowGaku = yen(110);
    k.AllGaku = yen(125);
    const auto getudo = KouzaSyousaiRows(k, true, false);
    // Stops the test when rows are missing, since the checks below index into the vector.
    ASSERT_EQ(getudo.size(), 9u);
    EXPECT_EQ(getudo[0].Text, QStringLiteral("15日"));
    EXPECT_EQ(getudo[1].Text, QStringLiteral("10日")) << "a card shows its payment day";
    EXPECT_EQ(getudo[2].Caption, QStringLiteral("前月度残高"));
    EXPECT_EQ(getudo[5].Amount, yen(20)) << "credit side: out less in";
    EXPECT_EQ(getudo[6].Caption, QStringLiteral("月度末残高"));
    EXPECT_EQ(getudo[7].Caption, QStringLiteral("翌月以降"));
    EXPECT_EQ(getudo[8].Caption, QStringLiteral("全データ"));

    // The payment day is still 10 in the record, yet a record that is no card must show a dash. On
    // the debit side the difference turns round as well: 30 - 50 = -20.
    k.Bu2 = bu2Genkin;
    k.KariGata = true;
    const auto koyomi = KouzaSyousaiRows(k, false, true);
    // Two more rows than before: the balance on the summary day at index 8, and at 9 what comes
    // after that day, 125 - 110 = 15.
    ASSERT_EQ(koyomi.size(), 11u);
    EXPECT_EQ(koyomi[1].Text, QStringLiteral("―"));
    EXPECT_EQ(koyomi[2].Caption, QStringLiteral("前月　残高"));
    EXPECT_EQ(koyomi[3].Caption, QStringLiteral("当月返済額"));
    EXPECT_EQ(koyomi[4].Caption, QStringLiteral("当月借入額"));
    EXPECT_EQ(koyomi[5].Amount, yen(-20));
    EXPECT_EQ(koyomi[6].Caption, QStringLiteral("月末　残高"));
    EXPECT_EQ(koyomi[8].Caption, QStringLiteral("集計日残高"));
    EXPECT_EQ(koyomi[9].Amount, yen(15));
}

TEST(KouzaSyukeiRules, ChartLineCarriesTheBalanceAndSetsItsAxis)
{
    const QDate d0(2024, 1, 1);
    EXPECT_TRUE(KouzaChartLine({}).Points.empty());
    EXPECT_TRUE(KouzaChartLine({{d0, yen(5), true}}).Points.empty()) << "one day hides the chart";
    // The middle day has no balance of its own, so its point repeats the 1,000 before it instead
    // of dropping to zero. Min is 0 although the lowest balance is 1,000, because the range
    // includes zero.
    const TKouzaChartLine line =
        KouzaChartLine({{d0, yen(1000), true}, {d0.addDays(1), {}, false}, {d0.addDays(2), yen(12345), true}});
    ASSERT_EQ(line.Points.size(), 3u);
    EXPECT_EQ(line.Points[1].Balance, yen(1000)) << "a day without lines keeps the last balance";
    EXPECT_EQ(line.Min, yen(0));
    EXPECT_EQ(line.Max, yen(12345));
    const auto axis = KouzaChartAxis(line.Min, line.Max);
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->first, 0);
    // 12,345 times 1.1 is 13,579.5, rounded up to the next thousand.
    EXPECT_EQ(axis->second, 14000);
    EXPECT_FALSE(KouzaChartAxis(yen(0), yen(0)));
    // The product is already a round figure. Any excess from a binary 1.1 would push the axis up
    // by another step.
    EXPECT_EQ(KouzaChartAxis(yen(0), yen(100000))->second, 110000) << "exactly 1.1 times";
    const auto negative = KouzaChartAxis(yen(-5000), yen(0));
    ASSERT_TRUE(negative);
    // A negative end is rounded away from zero: -5,500 becomes -6,000.
    EXPECT_EQ(negative->first, -6000);
    // An invalid date falls back to the first day of the chart.
    EXPECT_EQ(KouzaChartDayIndex(d0, QDate()), 0);
    EXPECT_EQ(KouzaChartDayIndex(d0, d0.addDays(3)), 3);
}

TEST(KouzaSyukeiRules, PieSlicesAndColours)
{
    // Zero and negative rows get no slice, and the rest come out smallest first.
    const auto slices = KouzaPieSlices({{"a", yen(300), 1}, {"zero", yen(0), 2}, {"minus", yen(-5), 3}, {"b", yen(100), 4}});
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].Label, QStringLiteral("b"));
    EXPECT_EQ(slices[1].Label, QStringLiteral("a"));
    // The lowest and the highest byte change places; the middle one stays.
    EXPECT_EQ(KouzaBgrToRgb(0x0000FF), 0xFF0000u);
    EXPECT_EQ(KouzaLineColor(bu1Sisan), 0x4D4DFFu);
    EXPECT_EQ(KouzaLineColor(bu1Fusai), 0xFF4444u);
    EXPECT_EQ(KouzaLineColor(bu1Non), 0x00D068u);
}

// Rows under 3 % of the total are summed into one last slice "その他" when
// there are two or more of them; the sum stays exact money.
TEST(KouzaSyukeiRules, SmallSlicesAreGroupedIntoOthers)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Currency>> rows;
        std::vector<std::pair<const char*, Currency>> slices;  // expected, in order
    };
    const Currency tiny = Currency::fromRaw(1);  // 0.0001
    // Equal amounts keep the order of the input, and the summed slice comes last even when it is
    // smaller than the one before it. In the summed case 29 and 21 of 1,000 are each under 3 %,
    // giving 50. In the last case the two halves and the two hundredths add up to about 1.02 times
    // INT64_MAX, so a 64-bit total would overflow and spoil the 3 % test.
    const std::vector<Case> cases = {
        {"every row large enough", {{"a", yen(50)}, {"b", yen(30)}, {"c", yen(20)}}, {{"c", yen(20)}, {"b", yen(30)}, {"a", yen(50)}}},
        {"one small row keeps its name", {{"a", yen(980)}, {"s", yen(20)}}, {{"s", yen(20)}, {"a", yen(980)}}},
        {"exactly 3 % stays", {{"a", yen(940)}, {"s", yen(30)}, {"t", yen(30)}}, {{"s", yen(30)}, {"t", yen(30)}, {"a", yen(940)}}},
        {"two small rows summed",
         {{"a", yen(950)}, {"s", yen(29)}, {"t", yen(21)}},
         {{"a", yen(950)}, {"その他", yen(50)}}},
        {"fractions summed exactly, zero and negative left out",
         {{"a", yen(1000)}, {"s", Currency::fromRaw(12345)}, {"t", tiny}, {"z", yen(0)}, {"m", yen(-400)}},
         {{"a", yen(1000)}, {"その他", Currency::fromRaw(12346)}}},
        {"amounts whose sum passes 64 bits",
         {{"a", Currency::fromRaw(INT64_MAX / 2)}, {"b", Currency::fromRaw(INT64_MAX / 2)}, {"s", Currency::fromRaw(INT64_MAX / 100)},
          {"t", Currency::fromRaw(INT64_MAX / 100)}},
         {{"a", Currency::fromRaw(INT64_MAX / 2)}, {"b", Currency::fromRaw(INT64_MAX / 2)},
          {"その他", Currency::fromRaw(INT64_MAX / 100 * 2)}}},
    };
    for (const Case& c : cases) {
        // The checks on flag and colour carry no case name, so the trace supplies it.
        SCOPED_TRACE(c.name);
        std::vector<TKouzaPieSlice> rows;
        // One arbitrary colour for all rows: a named slice must hand it through unchanged, and
        // only the summed slice may have another.
        for (const auto& [label, value] : c.rows) rows.push_back({QString::fromUtf8(label), value, 0x123456});
        const auto slices = KouzaPieSlices(rows);
        std::vector<std::pair<QString, Currency>> got, want;
        for (const TKouzaPieSlice& s : slices) got.emplace_back(s.Label, s.Value);
        for (const auto& [label, value] : c.slices) want.emplace_back(QString::fromUtf8(label), value);
        EXPECT_EQ(got, want);
        for (const TKouzaPieSlice& s : slices) {
            EXPECT_EQ(s.Other, s.Label == KouzaPieOtherLabel());
            EXPECT_EQ(s.Rgb, s.Other ? KouzaPieOtherRgb : 0x123456u);
        }
    }
}

}  // namespace
