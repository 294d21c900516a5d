// The choice grid's arithmetic and texts.
#include "SelecterGridRules.h"

#include "CommonState.h"

#include <gtest/gtest.h>

using namespace SelecterGridRules;

namespace {

// Pins the choice grid's functions at their boundary values: where a header press changes the row
// count, how a width divides into layouts, and what the panels and the information line say. The
// functions take their inputs as arguments, so the tests open no book and share no state.
TEST(SelecterGridRules, HeaderPressesAgainstTheFourteenPixelLimit)
{
    const int w = 120;
    struct Row {
        int x, gridHeight, rows;
        THeaderPress want;
    };
    // Left of the middle asks for fewer rows, right of it for more. The exact middle and the edge
    // strips, such as 3 and 115 of 120, do nothing, and a single row cannot be reduced.
    for (const Row& r : {Row{3, 300, 15, hpNone}, Row{6, 300, 15, hpFewerRows}, Row{w / 2 - 1, 300, 15, hpFewerRows},
                         Row{w / 2, 300, 15, hpNone}, Row{w / 2 + 1, 300, 15, hpMoreRows}, Row{w - 5, 300, 15, hpNone},
                         Row{w - 6, 300, 15, hpMoreRows},
                         // 300 / 21 = 14: one more still fits; 300 / 22 = 13 does not.
                         Row{w / 2 + 1, 300, 20, hpMoreRows}, Row{w / 2 + 1, 300, 21, hpNone},
                         Row{6, 300, 1, hpNone}})
        EXPECT_EQ(HeaderPress(r.x, w, r.gridHeight, r.rows), r.want) << r.x << " " << r.rows;
}

TEST(SelecterGridRules, LayoutRoundsHalvesToEven)
{
    // The quotient is rounded, not cut: 430 / 120 = 3.58 gives 4. The smallest result is 1, also
    // for a zero divisor.
    EXPECT_EQ(LayoutCount(300, 120), 2);  // 2.5
    EXPECT_EQ(LayoutCount(420, 120), 4);  // 3.5
    EXPECT_EQ(LayoutCount(430, 120), 4);
    EXPECT_EQ(LayoutCount(50, 120), 1);
    EXPECT_EQ(LayoutCount(300, 0), 1);
}

TEST(SelecterGridRules, SearchBoxLimits)
{
    EXPECT_EQ(SearchBoxLimit(siHinmei), 38);
    EXPECT_EQ(SearchBoxLimit(siShop), 38);
    EXPECT_EQ(SearchBoxLimit(siAllShop), 38);
    EXPECT_EQ(SearchBoxLimit(siPerson), 18);
}

TEST(SelecterGridRules, PanelTexts)
{
    // A tax or reserve code selects its own text and the passed name is ignored.
    EXPECT_EQ(PanelText(siZei, 2, QStringLiteral("2"), false), QStringLiteral("外税"));
    EXPECT_EQ(PanelText(siReserve, 0, QStringLiteral("0"), false), QStringLiteral("記入済み"));
    EXPECT_EQ(PanelText(siReserve, 1, QStringLiteral("1"), false), QStringLiteral("未記入"));
    EXPECT_EQ(PanelText(siHinmei, 901, QStringLiteral("牛肉"), true), QStringLiteral("901: 牛肉"));
}

TEST(SelecterGridRules, InformationLines)
{
    const zk::Currency none;
    struct Row {
        zk::Currency gaku;
        bool round, quantities;
        double quantity;
        QVariant zei, rate;
        QString want;
    };
    // Raw 4505000 is 450.5 and shows as 451 with either value of `round`. A null `zei` differs
    // from code 3.
    const std::vector<Row> rows{
        {zk::Currency::fromInt(980), true, true, 2, 1, 8.0, QStringLiteral("  金額: 980  数量: 2  内税 8(%)")},
        {none, true, true, 0, 3, QVariant(), QStringLiteral("  金額: 無指定  数量: 無指定  税: 無指定")},
        {zk::Currency::fromRaw(4505000), true, false, 1.5, 2, QVariant(), QStringLiteral("  金額: 451  外税")},
        {zk::Currency::fromRaw(4505000), false, false, 1, QVariant(), QVariant(), QStringLiteral("  金額: 451  税: 対象外")},
        {none, true, false, 1, 2, 8.5, QStringLiteral("  金額: 無指定  外税 8.5(%)")},
    };
    for (const Row& r : rows) EXPECT_EQ(InfoLine(r.gaku, r.round, r.quantities, r.quantity, r.zei, r.rate), r.want);
}

}  // namespace
