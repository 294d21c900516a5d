/*
 * Resolves TColor values, mixes them, shifts their brightness on an integer HLS scale, and turns
 * them into text and back. A TColor holds either blue, green and red bytes, red lowest, or a
 * system colour index that ColorToRGB looks up in the palette. Functions that call ColorToRGB take
 * both forms; GrayLevel, BlendColor and RGBToHLS use the channels as given, so a system colour
 * must be resolved first. The arithmetic is in integers, so rounding is part of the results.
 * AdjustLumaColor remembers its last result per thread.
 */
#include "ColorUtils.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace {

// Hue, luminance and saturation share this scale. It divides evenly by 6 and 3, which keeps the
// hue sectors at whole numbers: 40, 80, 120 and 160.
constexpr int HlsMax = 240;
constexpr int RgbMax = 255;

// Ties a system colour index to a palette entry. The fallback has red in the lowest byte, so
// 0xD77800 is red 0, green 120, blue 215.
struct SystemColor {
    quint32 index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    TColor fallback;  // a light scheme, for use before the application exists
};

constexpr SystemColor SystemColors[] = {
    {5, QPalette::Active, QPalette::Base, 0xFFFFFF},
    {8, QPalette::Active, QPalette::Text, 0x000000},
    {13, QPalette::Active, QPalette::Highlight, 0xD77800},
    {14, QPalette::Active, QPalette::HighlightedText, 0xFFFFFF},
    {15, QPalette::Active, QPalette::Button, 0xF0F0F0},
    {16, QPalette::Active, QPalette::Dark, 0xA0A0A0},
    {17, QPalette::Disabled, QPalette::Text, 0x6D6D6D},
    {18, QPalette::Active, QPalette::ButtonText, 0x000000},
    {20, QPalette::Active, QPalette::Light, 0xFFFFFF},
    {21, QPalette::Active, QPalette::Shadow, 0x696969},
    {22, QPalette::Active, QPalette::Midlight, 0xE3E3E3},
    {23, QPalette::Active, QPalette::ToolTipText, 0x000000},
    {24, QPalette::Active, QPalette::ToolTipBase, 0xE1FFFF},
};

// One channel as a function of hue: it climbs from n1 to n2 over the first 40 steps, stays there
// up to 120, falls back until 160 and then rests at n1. Adding 20 before dividing by 40 rounds to
// nearest: levels 0 and 240 at hue 20 give 4820 / 40 = 120. A single wrap is enough, since the
// caller passes -80 to 319.
int hueToRgb(int n1, int n2, int hue)
{
    if (hue < 0) hue += HlsMax;
    if (hue > HlsMax) hue -= HlsMax;
    if (hue < HlsMax / 6) return n1 + (((n2 - n1) * hue + HlsMax / 12) / (HlsMax / 6));
    if (hue < HlsMax / 2) return n2;
    if (hue < HlsMax * 2 / 3) return n1 + (((n2 - n1) * (HlsMax * 2 / 3 - hue) + HlsMax / 12) / (HlsMax / 6));
    return n1;
}

int clampChannel(int v) { return std::clamp(v, 0, RgbMax); }

}  // namespace

// A plain colour loses its top byte. A system colour is looked up by its low byte, and an index
// without a row in SystemColors gives clBlack.
TColor ColorToRGB(TColor color)
{
    if (!IsSystemColor(color)) return color & 0x00FFFFFF;
    const quint32 index = color & 0xFF;
    for (const SystemColor& s : SystemColors) {
        if (s.index != index) continue;
        // The palette belongs to the running application, so before that exists the fixed colour
        // stands in.
        if (!qGuiApp) return s.fallback;
        return FromQColor(QGuiApplication::palette().color(s.group, s.role));
    }
    return clBlack;
}

QColor ToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& color)
{
    // Brings a colour held in another model, such as HSV, to RGB first. Alpha is dropped.
    const QColor c = color.toRgb();
    return RGB(c.red(), c.green(), c.blue());
}

int GrayLevel(TColor color)
{
    return (GetRValue(color) + GetGValue(color) + GetBValue(color)) / 3;
}

// The share of color1 is percent turned into a weight out of 256; color2 gets the rest. At 0 the
// result is exactly color2.
TColor MixColor(TColor color1, TColor color2, quint8 percent)
{
    const TColor c1 = ColorToRGB(color1);
    const TColor c2 = ColorToRGB(color2);
    // percent × 2.55 = percent × 255 / 100, rounded half to even, exactly.
    const int num = int(percent) * 255;
    int w = num / 100;
    const int rest = num % 100;
    // A remainder of exactly 50 goes to the even neighbour: 10 percent is 25.5 and becomes 26, 30
    // percent is 76.5 and stays 76.
    if (rest > 50 || (rest == 50 && (w & 1))) ++w;
    w &= 0xFF;
    auto mix = [w](int a, int b) {
        const int d = (a - b) * w;
        // Integer division cuts towards zero, so a negative difference needs its own formula to
        // round down: d = -1 gives -1, not 0.
        const int q = d >= 0 ? d / 256 : -((-d + 255) / 256);  // floor
        return (b + q) & 0xFF;
    };
    return RGB(mix(GetRValue(c1), GetRValue(c2)), mix(GetGValue(c1), GetGValue(c2)),
               mix(GetBValue(c1), GetBValue(c2)));
}

TColor DisabledColor(TColor color, TColor tint)
{
    const TColor c = ColorToRGB(color);
    // Halving the average and adding 96 squeezes the greys into a middle band: black becomes 96
    // and white 223.
    const int g = ((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3) / 2 + 96;
    const TColor grey = RGB(g, g, g);
    // MixColor keeps just the low byte of its weight. For 136 that is 34680 / 100, rounded to 347,
    // less 256 = 91, so the grey counts 91/256 and the tint the larger rest.
    return tint == clNoTint ? grey : MixColor(grey, tint, 136);
}

// The weights add up to 255 while the shift divides by 256, so two channels of 255 blend to 254.
int BlendChannel(int value1, int value2, quint8 weight)
{
    return (int(weight) * (value1 & 0xFF) + (255 - int(weight)) * (value2 & 0xFF)) >> 8;
}

TColor BlendColor(TColor color1, TColor color2, quint8 weight)
{
    return RGB(BlendChannel(GetRValue(color1), GetRValue(color2), weight),
               BlendChannel(GetGValue(color1), GetGValue(color2), weight),
               BlendChannel(GetBValue(color1), GetBValue(color2), weight));
}

void RGBToHLS(TColor rgb, quint16& hue, quint16& luminance, quint16& saturation)
{
    // The fractions of the definition, kept as exact ratios of integers so
    // that the truncation to the 0..240 scale never suffers a rounding error.
    const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    luminance = quint16((mx + mn) * HlsMax / (2 * RgbMax));
    // Equal channels have no hue. Leaving here also protects the divisions below, whose divisors
    // would be zero for black, white or d = 0.
    if (mx == mn) {
        hue = 0;
        saturation = 0;
        return;
    }
    const int d = mx - mn;
    const int sum = mx + mn;
    saturation = quint16(sum < RgbMax ? d * HlsMax / sum : d * HlsMax / (2 * RgbMax - sum));
    int num;  // hue × 240 = num / d
    if (r == mx) num = (HlsMax / 6) * (g - b);
    else if (g == mx) num = (HlsMax / 6) * (b - r) + (HlsMax / 3) * d;
    else num = (HlsMax / 6) * (r - g) + (HlsMax * 2 / 3) * d;
    // Happens when red is largest and blue exceeds green. For red 255, green 0, blue 255, num is
    // -10200; adding 61200 and dividing by 255 gives hue 200.
    if (num < 0) num += HlsMax * d;
    hue = quint16(num / d);
}

TColor HLSToRGB(int hue, int luminance, int saturation)
{
    // The double remainder also brings negative hues into 0..239: -40 becomes 200.
    const int h = ((hue % HlsMax) + HlsMax) % HlsMax;
    const int l = std::clamp(luminance, 0, HlsMax);
    const int s = std::clamp(saturation, 0, HlsMax);
    if (s == 0) {
        const int v = l * RgbMax / HlsMax;
        return RGB(v, v, v);
    }
    // m2 is the highest channel level and m1 the lowest, placed evenly around the luminance.
    // Luminance 120 with saturation 240 gives 240 and 0; at hue 0 that is pure red.
    const int m2 = l <= HlsMax / 2 ? (l * (HlsMax + s) + HlsMax / 2) / HlsMax : l + s - (l * s + HlsMax / 2) / HlsMax;
    const int m1 = 2 * l - m2;
    auto channel = [&](int hh) { return clampChannel((hueToRgb(m1, m2, hh) * RgbMax + HlsMax / 2) / HlsMax); };
    return RGB(channel(h + HlsMax / 3), channel(h), channel(h - HlsMax / 3));
}

TColor ColorAdjustLuma(TColor rgb, int step)
{
    rgb = ColorToRGB(rgb);
    // Returning early avoids the trip through HLS, whose truncation could alter the colour
    // slightly.
    if (step == 0) return rgb;
    quint16 h, l, s;
    RGBToHLS(rgb, h, l, s);
    return HLSToRGB(h, std::clamp(int(l) + step, 0, HlsMax), s);
}

TColor AdjustLumaColor(TColor color, int step)
{
    struct Last {
        bool valid = false;
        TColor color = 0;
        int step = 0;
        TColor result = 0;
    };
    // Holds one entry for each thread, so repeated calls with the same arguments skip the
    // conversion without any locking. The key is the colour as passed, before it is resolved.
    thread_local Last last;
    if (last.valid && last.color == color && last.step == step) return last.result;

    TColor result;
    if (color == clBtnFace && step == 19) {
        // The result here is itself a system colour, not an RGB value.
        result = clBtnHighlight;
    } else {
        const TColor rgb = ColorToRGB(color);
        quint16 h, l, s;
        RGBToHLS(rgb, h, l, s);
        // Strong colours would wash out towards white; they get darker instead.
        result = s <= 220 ? ColorAdjustLuma(rgb, step) : HLSToRGB(h, std::clamp(int(l) - step, 0, HlsMax), s);
    }
    last = {true, color, step, result};
    return result;
}

// ---------------------------------------------------------------- colour texts

namespace {

struct TColorName {
    TColor color;
    const char* name;
};

// Serves both directions, ColorToString by value and StringToColor by name. A value without a row,
// such as system index 25, is written as a number.
constexpr TColorName kColorNames[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {clSystemColor | 0, "clScrollBar"},
    {clSystemColor | 1, "clBackground"},
    {clSystemColor | 2, "clActiveCaption"},
    {clSystemColor | 3, "clInactiveCaption"},
    {clSystemColor | 4, "clMenu"},
    {clSystemColor | 5, "clWindow"},
    {clSystemColor | 6, "clWindowFrame"},
    {clSystemColor | 7, "clMenuText"},
    {clSystemColor | 8, "clWindowText"},
    {clSystemColor | 9, "clCaptionText"},
    {clSystemColor | 10, "clActiveBorder"},
    {clSystemColor | 11, "clInactiveBorder"},
    {clSystemColor | 12, "clAppWorkSpace"},
    {clSystemColor | 13, "clHighlight"},
    {clSystemColor | 14, "clHighlightText"},
    {clSystemColor | 15, "clBtnFace"},
    {clSystemColor | 16, "clBtnShadow"},
    {clSystemColor | 17, "clGrayText"},
    {clSystemColor | 18, "clBtnText"},
    {clSystemColor | 19, "clInactiveCaptionText"},
    {clSystemColor | 20, "clBtnHighlight"},
    {clSystemColor | 21, "cl3DDkShadow"},
    {clSystemColor | 22, "cl3DLight"},
    {clSystemColor | 23, "clInfoText"},
    {clSystemColor | 24, "clInfoBk"},
    {clSystemColor | 26, "clHotLight"},
    {clSystemColor | 27, "clGradientActiveCaption"},
    {clSystemColor | 28, "clGradientInactiveCaption"},
    {clSystemColor | 29, "clMenuHighlight"},
    {clSystemColor | 30, "clMenuBar"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
};

}  // namespace

QString ColorToString(TColor color)
{
    for (const TColorName& n : kColorNames)
        if (n.color == color) return QString::fromLatin1(n.name);
    // Eight hex digits keep the top byte, so StringToColor can restore the full value: 0x123456
    // becomes $00123456.
    return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

// Names are tried first, without regard to case or outer blanks; then a $ or 0x prefix means hex,
// and anything else must be decimal. Empty text is no number and gives nullopt.
std::optional<TColor> StringToColor(const QString& text)
{
    const QString t = text.trimmed();
    for (const TColorName& n : kColorNames)
        if (t.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) return n.color;
    bool ok = false;
    qint64 value = 0;
    if (t.startsWith(u'$')) value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) value = t.mid(2).toLongLong(&ok, 16);
    else value = t.toLongLong(&ok, 10);
    // The 64-bit value admits both the signed and the unsigned reading of 32 bits, so -1 and
    // $FFFFFFFF end as the same colour.
    if (!ok || value < INT32_MIN || value > UINT32_MAX) return std::nullopt;
    return TColor(quint32(value));
}
