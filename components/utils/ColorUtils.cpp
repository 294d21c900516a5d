#include "ColorUtils.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace {

constexpr int HlsMax = 240;
constexpr int RgbMax = 255;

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

TColor ColorToRGB(TColor color)
{
    if (!IsSystemColor(color)) return color & 0x00FFFFFF;
    const quint32 index = color & 0xFF;
    for (const SystemColor& s : SystemColors) {
        if (s.index != index) continue;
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
    const QColor c = color.toRgb();
    return RGB(c.red(), c.green(), c.blue());
}

int GrayLevel(TColor color)
{
    return (GetRValue(color) + GetGValue(color) + GetBValue(color)) / 3;
}

TColor MixColor(TColor color1, TColor color2, quint8 percent)
{
    const TColor c1 = ColorToRGB(color1);
    const TColor c2 = ColorToRGB(color2);
    // percent × 2.55 = percent × 255 / 100, rounded half to even, exactly.
    const int num = int(percent) * 255;
    int w = num / 100;
    const int rest = num % 100;
    if (rest > 50 || (rest == 50 && (w & 1))) ++w;
    w &= 0xFF;
    auto mix = [w](int a, int b) {
        const int d = (a - b) * w;
        const int q = d >= 0 ? d / 256 : -((-d + 255) / 256);  // floor
        return (b + q) & 0xFF;
    };
    return RGB(mix(GetRValue(c1), GetRValue(c2)), mix(GetGValue(c1), GetGValue(c2)),
               mix(GetBValue(c1), GetBValue(c2)));
}

TColor DisabledColor(TColor color, TColor tint)
{
    const TColor c = ColorToRGB(color);
    const int g = ((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3) / 2 + 96;
    const TColor grey = RGB(g, g, g);
    return tint == clNoTint ? grey : MixColor(grey, tint, 136);
}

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
    if (num < 0) num += HlsMax * d;
    hue = quint16(num / d);
}

TColor HLSToRGB(int hue, int luminance, int saturation)
{
    const int h = ((hue % HlsMax) + HlsMax) % HlsMax;
    const int l = std::clamp(luminance, 0, HlsMax);
    const int s = std::clamp(saturation, 0, HlsMax);
    if (s == 0) {
        const int v = l * RgbMax / HlsMax;
        return RGB(v, v, v);
    }
    const int m2 = l <= HlsMax / 2 ? (l * (HlsMax + s) + HlsMax / 2) / HlsMax : l + s - (l * s + HlsMax / 2) / HlsMax;
    const int m1 = 2 * l - m2;
    auto channel = [&](int hh) { return clampChannel((hueToRgb(m1, m2, hh) * RgbMax + HlsMax / 2) / HlsMax); };
    return RGB(channel(h + HlsMax / 3), channel(h), channel(h - HlsMax / 3));
}

TColor ColorAdjustLuma(TColor rgb, int step)
{
    rgb = ColorToRGB(rgb);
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
    thread_local Last last;
    if (last.valid && last.color == color && last.step == step) return last.result;

    TColor result;
    if (color == clBtnFace && step == 19) {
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
