/*
 * Pins the colour arithmetic and the grid colour set to exact values, mostly worked out by hand,
 * so that a change in rounding, truncation or byte order shows up as a failure. Table-driven tests
 * print the case name on failure. System colours are compared with the palette of the running
 * application instead of fixed numbers, so those checks do not depend on the desktop theme.
 */
#include "ColorUtils.h"
#include "GridColorSet.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// One MixColor call with its result; percent may exceed 100, since the weight keeps only its low
// byte.
struct MixCase {
    const char* name;
    TColor c1, c2;
    quint8 percent;
    TColor expected;
};

TEST(ColorUtils, MixColorWeightsAndRounding)
{
    // The product is floored, not truncated towards zero, which matters when colour 1 is the
    // darker one. For black over white at 50, 255 + floor(-255 × 128 / 256) = 255 - 128 = 127. At
    // 136 the weight 347 becomes 347 - 256 = 91, and 255 + floor(-90.6) = 164.
    const MixCase cases[] = {
        {"percent 0 gives colour 2", clBlack, clWhite, 0, clWhite},
        {"percent 100 gives colour 1", clBlack, clWhite, 100, clBlack},
        {"50: weight 127.5 rounds to even 128", clBlack, clWhite, 50, RGB(127, 127, 127)},
        {"136: weight 346.8 keeps its low byte 91", clBlack, clWhite, 136, RGB(164, 164, 164)},
        {"channels apart", RGB(255, 0, 0), RGB(0, 0, 255), 50, RGB(127, 0, 127)},
        {"system colours are resolved", clBtnFace, clBtnFace, 30, ColorToRGB(clBtnFace)},
    };
    for (const MixCase& c : cases)
        EXPECT_EQ(MixColor(c.c1, c.c2, c.percent), c.expected) << c.name;
}

TEST(ColorUtils, DisabledColorGreysAndTints)
{
    // White: 255 div 2 = 127, plus 96 gives 223. Black gives the lower end, 96.
    EXPECT_EQ(DisabledColor(clWhite), RGB(223, 223, 223));
    EXPECT_EQ(DisabledColor(clBlack), RGB(96, 96, 96));
    EXPECT_EQ(DisabledColor(RGB(30, 60, 90)), RGB(126, 126, 126));
    // grey 223 mixed with red at 136 %: weight 91 towards the grey
    EXPECT_EQ(DisabledColor(clWhite, clRed), RGB(243, 79, 79));
}

TEST(ColorUtils, GrayLevelAndBlendWorkOnLowBytes)
{
    EXPECT_EQ(GrayLevel(RGB(30, 60, 90)), 60);
    // clBtnFace ends in 15, and 15 div 3 = 5.
    EXPECT_EQ(GrayLevel(clBtnFace), 5);  // low bytes of the system colour value, not resolved
    EXPECT_EQ(BlendChannel(255, 0, 128), 127);
    EXPECT_EQ(BlendChannel(0x1FF, 0x100, 255), 254);  // only the low byte of each value counts
    EXPECT_EQ(BlendColor(0xE0E0E0, clWhite, 160), 0xEAEAEAu);
    // Weight 255 does not return colour 1 exactly, because the division is by 256: 200 × 255 / 256
    // = 199.2, cut to 199.
    EXPECT_EQ(BlendColor(RGB(200, 100, 0), RGB(0, 100, 200), 255), RGB(199, 99, 0));
}

struct HlsCase {
    const char* name;
    TColor rgb;
    quint16 h, l, s;
};

// Covers each channel as the maximum and both saturation formulas. For (30, 60, 90) the luminance
// is 120 / 510 × 240 = 56.4, cut to 56, and the saturation is 60 / 120, or 120 on the scale. Above
// half luminance the divisor is 510 minus the sum of maximum and minimum: (255, 200, 200) gives 55
// / 55, which is 240.
TEST(ColorUtils, RgbToHlsOnThe240Scale)
{
    const HlsCase cases[] = {
        {"black", clBlack, 0, 0, 0},
        {"white", clWhite, 0, 240, 0},
        {"grey: 120.47 truncated", RGB(128, 128, 128), 0, 120, 0},
        {"red", RGB(255, 0, 0), 0, 120, 240},
        {"green", RGB(0, 255, 0), 80, 120, 240},
        {"blue", RGB(0, 0, 255), 160, 120, 240},
        {"magenta: negative hue wraps", RGB(255, 0, 255), 200, 120, 240},
        {"dark, luminance below half", RGB(30, 60, 90), 140, 56, 120},
        {"light, luminance above half", RGB(255, 200, 200), 0, 214, 240},
    };
    for (const HlsCase& c : cases) {
        // 999 lies outside the 0..240 scale, so an output that RGBToHLS leaves unwritten fails the
        // comparison.
        quint16 h = 999, l = 999, s = 999;
        RGBToHLS(c.rgb, h, l, s);
        EXPECT_EQ(h, c.h) << c.name;
        EXPECT_EQ(l, c.l) << c.name;
        EXPECT_EQ(s, c.s) << c.name;
    }
}

TEST(ColorUtils, HlsToRgbReturnsThePrimaries)
{
    EXPECT_EQ(HLSToRGB(0, 120, 240), RGB(255, 0, 0));
    EXPECT_EQ(HLSToRGB(80, 120, 240), RGB(0, 255, 0));
    EXPECT_EQ(HLSToRGB(160, 120, 240), RGB(0, 0, 255));
    EXPECT_EQ(HLSToRGB(240, 120, 240), RGB(255, 0, 0));  // hue wraps
    EXPECT_EQ(HLSToRGB(0, 240, 0), clWhite);
    EXPECT_EQ(HLSToRGB(0, 300, 0), clWhite);  // luminance stops at 240
}

TEST(ColorUtils, AdjustLumaColorLightensPaleAndDarkensStrongColours)
{
    // The result is the system colour value itself, not its resolved RGB.
    EXPECT_EQ(AdjustLumaColor(clBtnFace, 19), clBtnHighlight);
    EXPECT_EQ(AdjustLumaColor(RGB(128, 128, 128), 20), RGB(148, 148, 148));
    // A positive step darkens here: luminance 120 - 20 = 100 gives red 100 / 120 × 255 = 212.5,
    // expected as 213.
    EXPECT_EQ(AdjustLumaColor(RGB(255, 0, 0), 20), RGB(213, 0, 0));  // saturation 240 > 220
    EXPECT_EQ(AdjustLumaColor(RGB(128, 128, 128), 0), RGB(128, 128, 128));
    EXPECT_EQ(AdjustLumaColor(clWhite, 50), clWhite);  // stops at full luminance
}

// The order of calls matters, as the last result is remembered. After the first call, one changes
// only the step and the next changes the colour, so a cache that compares just one of them would
// fail. The last two calls repeat the first pair, once after other arguments and once directly
// from the remembered result.
TEST(ColorUtils, AdjustLumaColorCacheNeverAnswersForOtherArguments)
{
    const TColor grey = AdjustLumaColor(RGB(128, 128, 128), 20);
    EXPECT_EQ(AdjustLumaColor(RGB(128, 128, 128), -20), RGB(106, 106, 106));
    EXPECT_EQ(AdjustLumaColor(RGB(255, 0, 0), 20), RGB(213, 0, 0));
    EXPECT_EQ(AdjustLumaColor(RGB(128, 128, 128), 20), grey);
    EXPECT_EQ(AdjustLumaColor(RGB(128, 128, 128), 20), grey);
}

TEST(ColorUtils, QColorConversionsAndSystemColours)
{
    EXPECT_EQ(ToQColor(0x00332211), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(FromQColor(QColor(0x11, 0x22, 0x33, 0x80)), 0x00332211u);
    EXPECT_EQ(ToQColor(clBtnFace), QGuiApplication::palette().color(QPalette::Button));
    // clWindowText follows the palette's Text role, not WindowText.
    EXPECT_EQ(ToQColor(clWindowText), QGuiApplication::palette().color(QPalette::Text));
    // The high byte is 0x12, not 0xFF, so it is dropped without a palette lookup.
    EXPECT_EQ(ColorToRGB(0x12345678), 0x00345678u);  // not a system colour: the low bytes
    EXPECT_EQ(ColorToRGB(clSystemColor | 99), clBlack);
}

TEST(ColorUtils, ColourTextsRoundTrip)
{
    const struct {
        TColor color;
        const char* text;
    } cases[] = {
        {0x00000040, "$00000040"}, {0x008000FF, "$008000FF"}, {0x0000FF00, "clLime"},
        {0x00C0DCC0, "clMoneyGreen"}, {clBtnFace, "clBtnFace"}, {0x00ef94fc, "$00EF94FC"},
    };
    // Each text must convert in both directions, so named colours have to be written with exactly
    // this letter case.
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToString(c.color), QString::fromLatin1(c.text));
        EXPECT_EQ(StringToColor(QString::fromLatin1(c.text)), c.color) << c.text;
    }
    EXPECT_EQ(StringToColor(QStringLiteral(" CLLIME ")), 0x00FF00u);
    EXPECT_EQ(StringToColor(QStringLiteral("64")), 0x40u);
    // The last text is a well-formed number but exceeds 32 bits. fromUtf8 is needed for the
    // non-ASCII entry.
    for (const char* bad : {"", "$", "clPink", "$12G", "紫", "99999999999"})
        EXPECT_EQ(StringToColor(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(GridColorSet, RolesTakeTheirBaseColoursAndBlends)
{
    // Each argument has a value of its own, so two parameters swapped inside MakeGridlColor would
    // show up.
    const quint32 fix = 0xE0E0E0, fixEnd = 0xD0D0D0, fixFont = 0x000011, fixLine = 0xC0C0C0, even = 0xF0F0F0,
                  odd = 0xFFFFFF, font = 0x000022, line = 0xCFCFCF;
    const TGridColorSet c = MakeGridlColor(fix, fixEnd, fixFont, fixLine, even, odd, font, line, 0x000101, 0x000102,
                                           0x000103, 0x000104, 0x000105, 0x000106, false);
    using R = GridColorRole;
    const std::pair<R, quint32> expected[] = {
        {R::Fix, fix},
        {R::FixEnd, fixEnd},
        {R::FixOdd, fix},
        {R::FixEven, fix},
        {R::FixHotTrack, BlendColor(fix, clWhite, 10)},
        {R::FixFont, fixFont},
        {R::BunruiFont, fixFont},
        {R::FixGridLine, fixLine},
        {R::FixBunrui, BlendColor(0xE0E0E0, clWhite, 160)},  // from Fix and the Odd argument
        {R::Bunrui, BlendColor(even, fix, 160)},
        {R::Odd, odd},
        {R::Even, even},
        {R::OddSunday, BlendColor(odd, 0xEEEEFF, 200)},
        {R::OddSaturday, BlendColor(odd, 0xFFEEEE, 200)},
        {R::EvenSunday, BlendColor(even, 0xEEEEFF, 200)},
        {R::EvenSaturday, BlendColor(even, 0xFFEEEE, 200)},
        {R::Font, font},
        {R::GridLine, line},
        {R::SelectedColor, 0x000101},
        {R::SelectedEndColor, 0x000102},
        {R::SelectedFontColor, 0x000103},
        {R::OffSelectedColor, 0x000104},
        {R::OffSelectedEndColor, 0x000105},
        {R::OffSelectedFontColor, 0x000106},
    };
    // Makes a role added to the set without an expectation here fail the test, as long as
    // GridColorSetSize grows with it.
    ASSERT_EQ(std::size(expected), GridColorSetSize);
    for (const auto& [role, value] : expected)
        EXPECT_EQ(GridColor(c, role), value) << "role " << int(role);
    // A literal, because the table above uses BlendColor itself and would follow an error in it:
    // (160 × 224 + 95 × 255) shr 8 = 234 = 0xEA.
    EXPECT_EQ(GridColor(c, R::FixBunrui), 0xEAEAEAu);

    // Same base colours with whiteFixFont set; the selection colours are 0 because this part does
    // not check them.
    const TGridColorSet w = MakeGridlColor(fix, fixEnd, fixFont, fixLine, even, odd, font, line, 0, 0, 0, 0, 0, 0, true);
    EXPECT_EQ(GridColor(w, R::FixFont), clWhite);
    EXPECT_EQ(GridColor(w, R::BunruiFont), clWhite);
    EXPECT_EQ(GridColor(w, R::FixHotTrack), BlendColor(fix, clBlack, 70));
    EXPECT_EQ(GridColor(w, R::Font), font);  // the body font is never whitened
}

}  // namespace
