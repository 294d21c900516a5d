// What the account summary shows, without a window: the period texts, the
// footer by side, the detail rows, and the chart figures.
#include "KouzaSyukeiRules.h"

#include <gtest/gtest.h>

namespace {

using zk::Currency;
Currency yen(qint64 v) { return Currency::fromInt(v); }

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
    EXPECT_EQ(KouzaMeisaiRangeText(QDate(2024, 1, 1), QDate(2024, 12, 31)), QStringLiteral("   (24.01.01 ～ 24.12.31)"));
    EXPECT_EQ(KouzaSyusiZanCaption(mkMonth12), QStringLiteral("期間累計"));
    EXPECT_EQ(KouzaSyusiZanCaption(mkNenkan), QStringLiteral("当年度累計"));
    EXPECT_EQ(KouzaSyusiZanCaption(mkAll), QStringLiteral("全データ累計"));
}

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
    EXPECT_EQ(KouzaDayText(0), QStringLiteral("月末"));
    EXPECT_EQ(KouzaDayText(31), QStringLiteral("月末"));
    EXPECT_EQ(KouzaDayText(-1), QStringLiteral("―"));
    EXPECT_EQ(KouzaDayText(10), QStringLiteral("10日"));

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
    ASSERT_EQ(getudo.size(), 9u);
    EXPECT_EQ(getudo[0].Text, QStringLiteral("15日"));
    EXPECT_EQ(getudo[1].Text, QStringLiteral("10日")) << "a card shows its payment day";
    EXPECT_EQ(getudo[2].Caption, QStringLiteral("前月度残高"));
    EXPECT_EQ(getudo[5].Amount, yen(20)) << "credit side: out less in";
    EXPECT_EQ(getudo[6].Caption, QStringLiteral("月度末残高"));
    EXPECT_EQ(getudo[7].Caption, QStringLiteral("翌月以降"));
    EXPECT_EQ(getudo[8].Caption, QStringLiteral("全データ"));

    k.Bu2 = bu2Genkin;
    k.KariGata = true;
    const auto koyomi = KouzaSyousaiRows(k, false, true);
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
    const TKouzaChartLine line =
        KouzaChartLine({{d0, yen(1000), true}, {d0.addDays(1), {}, false}, {d0.addDays(2), yen(12345), true}});
    ASSERT_EQ(line.Points.size(), 3u);
    EXPECT_EQ(line.Points[1].Balance, yen(1000)) << "a day without lines keeps the last balance";
    EXPECT_EQ(line.Min, yen(0));
    EXPECT_EQ(line.Max, yen(12345));
    const auto axis = KouzaChartAxis(line.Min, line.Max);
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->first, 0);
    EXPECT_EQ(axis->second, 14000);
    EXPECT_FALSE(KouzaChartAxis(yen(0), yen(0)));
    EXPECT_EQ(KouzaChartAxis(yen(0), yen(100000))->second, 110000) << "exactly 1.1 times";
    const auto negative = KouzaChartAxis(yen(-5000), yen(0));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->first, -6000);
    EXPECT_EQ(KouzaChartDayIndex(d0, QDate()), 0);
    EXPECT_EQ(KouzaChartDayIndex(d0, d0.addDays(3)), 3);
}

TEST(KouzaSyukeiRules, PieSlicesAndColours)
{
    const auto slices = KouzaPieSlices({{"a", 300, 1}, {"zero", 0, 2}, {"minus", -5, 3}, {"b", 100, 4}});
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].Label, QStringLiteral("b"));
    EXPECT_EQ(slices[1].Label, QStringLiteral("a"));
    EXPECT_EQ(KouzaBgrToRgb(0x0000FF), 0xFF0000u);
    EXPECT_EQ(KouzaLineColor(bu1Sisan), 0x4D4DFFu);
    EXPECT_EQ(KouzaLineColor(bu1Fusai), 0xFF4444u);
    EXPECT_EQ(KouzaLineColor(bu1Non), 0x00D068u);
}

}  // namespace
