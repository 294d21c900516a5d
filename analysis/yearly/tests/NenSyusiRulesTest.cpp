// What a cell of the yearly table reads by the three modes, its percentage
// text, and the printed table's titles.
#include "NenSyusiRules.h"

#include <gtest/gtest.h>

namespace {

// A row whose every array holds a number of its own at column 3.
TNenSyukeiRec marked()
{
    TNenSyukeiRec r;
    auto c = [](int v) { return zk::Currency::fromInt(v); };
    // The numbers encode the expected choice: in each group of three come this year's figure, last
    // year's and the comparison, and the groups run amount, budget, budget ratio. So 8 can only
    // have come from YosanRituB.
    r.Gaku[3] = c(1), r.GakuB[3] = c(2), r.Hiritu[3] = 3;
    r.Yosan[3] = c(4), r.YosanB[3] = c(5), r.YosanHiritu[3] = 6;
    r.YosanRitu[3] = 7, r.YosanRituB[3] = 8, r.YosanRituHiritu[3] = 9;
    // The running totals repeat the same order with ten added: budget is 4 in Yosan and 14 in
    // YosanRuiGaku, so a mix-up of period and cumulative arrays shows at once.
    r.RuiGaku[3] = c(11), r.RuiGakuB[3] = c(12), r.RuiHiritu[3] = 13;
    r.YosanRuiGaku[3] = c(14), r.YosanRuiGakuB[3] = c(15), r.YosanRuiHiritu[3] = 16;
    r.YosanRituRui[3] = 17, r.YosanRituRuiB[3] = 18, r.YosanRituRuiHiritu[3] = 19;
    return r;
}

TEST(NenSyusiRules, TheModesPickTheArray)
{
    struct Case {
        bool hassei;
        TDispMode disp;
        TNaiouMode naiyou;
        double value;
        bool ratio;
    };
    // All 24 combinations of the listed modes. nmSuryo expects the same cell as nmGaku, and ratio
    // is true whenever the display is dmHi or the content is nmYosanRitu.
    const Case cases[] = {
        {true, dmTounen, nmGaku, 1, false},       {true, dmTounen, nmYosanGaku, 4, false},
        {true, dmTounen, nmYosanRitu, 7, true},   {true, dmTounen, nmSuryo, 1, false},
        {true, dmZennen, nmGaku, 2, false},       {true, dmZennen, nmYosanGaku, 5, false},
        {true, dmZennen, nmYosanRitu, 8, true},   {true, dmZennen, nmSuryo, 2, false},
        {true, dmHi, nmGaku, 3, true},            {true, dmHi, nmYosanGaku, 6, true},
        {true, dmHi, nmYosanRitu, 9, true},       {true, dmHi, nmSuryo, 3, true},
        {false, dmTounen, nmGaku, 11, false},     {false, dmTounen, nmYosanGaku, 14, false},
        {false, dmTounen, nmYosanRitu, 17, true}, {false, dmTounen, nmSuryo, 11, false},
        {false, dmZennen, nmGaku, 12, false},     {false, dmZennen, nmYosanGaku, 15, false},
        {false, dmZennen, nmYosanRitu, 18, true}, {false, dmZennen, nmSuryo, 12, false},
        {false, dmHi, nmGaku, 13, true},          {false, dmHi, nmYosanGaku, 16, true},
        {false, dmHi, nmYosanRitu, 19, true},     {false, dmHi, nmSuryo, 13, true},
    };
    const TNenSyukeiRec r = marked();
    for (const Case& c : cases) {
        const QVariant v = NenSyusiValue(r, c.hassei, c.disp, c.naiyou, 3);
        // The variant's type is part of the result: amounts must arrive as Currency and ratios as
        // something else, so the type also decides how the number is unpacked below.
        const bool money = v.metaType() == QMetaType::fromType<zk::Currency>();
        EXPECT_EQ(money, !c.ratio) << c.hassei << int(c.disp) << int(c.naiyou);
        EXPECT_EQ(money ? v.value<zk::Currency>().toDouble() : v.toDouble(), c.value)
            << c.hassei << int(c.disp) << int(c.naiyou);
    }
    // A column of 14 must give an invalid variant, which a caller can tell from a zero amount.
    EXPECT_FALSE(NenSyusiValue(r, true, dmTounen, nmGaku, 14).isValid());
}

TEST(NenSyusiRules, PercentTextOnlyForRatiosThatAreNotZero)
{
    // dmHi alone makes an amount a ratio, and 112.345 is cut to one decimal.
    EXPECT_EQ(NenSyusiPercentText(dmHi, nmGaku, 112.345), QStringLiteral("112.3%"));
    // Here the content mode makes the ratio. A negative value still gets its text, and a whole
    // number keeps its decimal.
    EXPECT_EQ(NenSyusiPercentText(dmTounen, nmYosanRitu, -5), QStringLiteral("-5.0%"));
    EXPECT_EQ(NenSyusiPercentText(dmHi, nmGaku, 0), std::nullopt);
    // 12 is not zero, but last year's amount is money, so there is no percentage text.
    EXPECT_EQ(NenSyusiPercentText(dmZennen, nmGaku, 12), std::nullopt);
}

TEST(NenSyusiRules, PrintedTitles)
{
    EXPECT_EQ(NenSyusiPaperTitle(true, QStringLiteral("2024"), {}, {}), QStringLiteral("2024年 年間集計表"));
    EXPECT_EQ(NenSyusiPaperTitle(false, QStringLiteral("2024"), QStringLiteral("2015年"), QStringLiteral("2024年")),
              QStringLiteral("2015年 ～ 2024年 年次集計表"));
    struct Case {
        bool hassei;
        TDispMode disp;
        bool getudo;
        const char* person;
        const char* kouza;
        QString text;
    };
    // An empty person or account drops its whole part, label and separator included, and dmTounen
    // adds no part of its own.
    const Case cases[] = {
        {true, dmTounen, true, "", "", QStringLiteral("期間発生額　月度で集計")},
        {false, dmZennen, false, "", "", QStringLiteral("累計額　前年度額　暦月で集計")},
        {true, dmHi, true, "花子", "", QStringLiteral("期間発生額　対前年度比　月度で集計　使用者：花子")},
        {true, dmTounen, false, "", "現金", QStringLiteral("期間発生額　暦月で集計　口座：現金")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NenSyusiPaperSubTitle(c.hassei, c.disp, c.getudo, QString::fromUtf8(c.person),
                                        QString::fromUtf8(c.kouza)),
                  c.text);
}

}  // namespace

TEST(NenSyusiRules, PrintedLinesPeriodLabelAndDates)
{
    const QStringList months{QStringLiteral("前期"), QStringLiteral("4月"), QStringLiteral("5月")};
    const QStringList years{QStringLiteral("前期"), QStringLiteral("2015年"), QStringLiteral("2016年")};
    struct Case {
        bool monthMode;
        int index, maxIndex;
        // A reference, so the lists above must outlive the cases.
        const QStringList& labels;
        QString text;
    };
    // Index 0 is the carried-over column, so index 1 gives "4月". An index equal to maxIndex is the
    // total: 13 and 11 lie past the three labels here, so it must be recognised before any lookup.
    const Case cases[] = {
        {true, 1, 13, months, QStringLiteral("2024年 4月度")},
        {true, 13, 13, months, QStringLiteral("2024 年度")},
        {false, 2, 11, years, QStringLiteral("2016年度")},
        {false, 11, 11, years, QStringLiteral("合計")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NenSyusiMeisaiPeriodLabel(c.monthMode, QStringLiteral("2024"), c.index, c.maxIndex, c.labels), c.text)
            << c.index;
    // Month and day carry no leading zero.
    EXPECT_EQ(NenSyusiMeisaiKikanText(QDate(2024, 4, 1), QDate(2025, 3, 31)),
              QStringLiteral("2024年4月1日 ～ 2025年3月31日"));
}
