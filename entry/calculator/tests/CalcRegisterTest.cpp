// A display line of the calculator: what ten characters show of a value,
// its plain text, keying, and a text that is no number.
#include "CalcRegister.h"

#include "Prompt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The width of ten counts the sign and the point as well as the digits: 1/3 keeps eight decimals,
// -1/3 only seven, and -1000000000 is already one character too long.
TEST(CalcRegister, WhatTenCharactersShow)
{
    // A value is rounded to the decimals that still fit: 1234567890.5 fills the line with its
    // whole part and becomes 1234567891. Infinity and NaN give an empty text, not "Over".
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1.0 / 3, "0.33333333"},
        {-1.0 / 3, "-0.3333333"},
        {2.0 / 3, "0.66666667"},
        {0.1 + 0.2, "0.3"},
        {123.456, "123.456"},
        {100, "100"},
        {9999999999, "9999999999"},
        {-999999999, "-999999999"},
        {10000000000, "Over"},
        {-1000000000, "Over"},
        {1234567890.5, "1234567891"},
        {9999999999.6, "Over"},             // rounding carries into an eleventh digit
        {999999999.96, "1000000000"},       // a carry that still fits
        {12345.678901234, "12345.6789"},
        {0.00000001, "0.00000001"},
        {0.000000099, "0.0000001"},
        {0.000000001, "0"},                 // too small to show
        {0.9999999999, "1"},
        {std::numeric_limits<double>::infinity(), ""},
        {std::nan(""), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CalcDisplayText(c.value, 10), QString::fromUtf8(c.text)) << c.value;

    // The plain text is not bound to ten characters. These cases keep up to fifteen significant
    // digits and turn to an exponent for very large and very small values.
    const struct {
        double value;
        const char* text;
    } plain[] = {{1.0 / 3, "0.333333333333333"}, {-2.5, "-2.5"}, {1e20, "1E20"}, {0.00005, "0.00005"},
                 {0.000001, "1E-6"},          {123456789012345, "123456789012345"}};
    for (const auto& c : plain) EXPECT_EQ(CalcFloatText(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(CalcRegister, KeyingAndTexts)
{
    QLabel label;
    TCalcRegister reg(&label, true);
    for (QChar k : QStringLiteral("0.050")) reg.AddKey(k);
    EXPECT_EQ(label.text(), QStringLiteral("0.050")) << "zeros after the point stay while typed";
    EXPECT_DOUBLE_EQ(reg.Value(), 0.05);
    reg.BackSpace();
    EXPECT_EQ(label.text(), QStringLiteral("0.05"));
    // NewKey drops what was typed before, and a point as the first key gets its zero.
    reg.NewKey(u'.');
    EXPECT_EQ(reg.KeyinText(), QStringLiteral("0."));
    reg.NewKey(u'7');
    EXPECT_DOUBLE_EQ(reg.Value(), 7);
    // After the "7" only nine of the twelve digits fit; the last three are ignored.
    for (QChar k : QStringLiteral("123456789012")) reg.AddKey(k);
    EXPECT_EQ(reg.KeyinText(), QStringLiteral("7123456789")) << "no more than ten characters";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("7123456789")) << "the clipboard link";

    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    // The grouping comma is accepted and dropped.
    EXPECT_TRUE(reg.SetFloatText(QStringLiteral("1,234.5")));
    EXPECT_EQ(label.text(), QStringLiteral("1234.5"));
    // Letters, an empty text, "inf" and full-width digits are all refused with one message that
    // quotes the text.
    for (const char* bad : {"12a", "", "inf", "１２"}) {
        prompt.asked.clear();
        EXPECT_FALSE(reg.SetFloatText(QString::fromUtf8(bad)));
        EXPECT_EQ(prompt.asked, QStringList{u'"' + QString::fromUtf8(bad) + QStringLiteral("\"は数値表現ではありません！！")});
        EXPECT_DOUBLE_EQ(reg.Value(), 1234.5) << "the value stays";
    }

    // Infinity empties the label, but the plain text and the clipboard get "0".
    reg.SetValue(std::numeric_limits<double>::infinity());
    EXPECT_EQ(reg.GetFloatText(), QStringLiteral("0"));
    EXPECT_EQ(label.text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0"));
}

}  // namespace
