#pragma once
// Colour arithmetic shared by the controls and the look resources.
//
// Colours are 32-bit values laid out 0x00BBGGRR (red in the low byte), the
// layout the stored settings and colour tables of the book use. A value with
// the high byte 0xFF names a system colour (clBtnFace and friends below); it
// is resolved through the application palette by ColorToRGB and ToQColor.
// Routines documented as "without resolving" work on the three low bytes of
// whatever they are given.
#include <QColor>
#include <QString>
#include <QtGlobal>

#include <optional>

using TColor = quint32;

// Fixed colours.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clFuchsia = 0xFF00FF;

// System colours: clSystemColor + the index of the colour.
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

// "No tint" for DisabledColor and the greyed images (the value -1).
inline constexpr TColor clNoTint = 0xFFFFFFFF;

constexpr TColor RGB(int r, int g, int b)
{
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
constexpr int GetRValue(TColor c) { return int(c & 0xFF); }
constexpr int GetGValue(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return int((c >> 16) & 0xFF); }
constexpr bool IsSystemColor(TColor c) { return (c & 0xFF000000) == clSystemColor; }

// The RGB value of a colour: a system colour takes the colour of its palette
// role in the running application (a fixed light scheme before the
// application exists; an unknown index gives black); any other value keeps
// its three low bytes.
TColor ColorToRGB(TColor color);
// Conversions to and from QColor; ToQColor resolves system colours first,
// FromQColor drops the alpha.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// (R + G + B) div 3 of the three low bytes.
int GrayLevel(TColor color);

// Both colours resolved; weight w = percent × 2.55 rounded half to even,
// low 8 bits only (100 gives 255, 136 gives 91); each channel is
// c2 + floor((c1 − c2) × w / 256), modulo 256.
TColor MixColor(TColor color1, TColor color2, quint8 percent);

// The grey a pixel takes in a disabled image: g = ((R + G + B) div 3) div 2
// + 96 (96..223); with a tint other than clNoTint, MixColor(grey, tint, 136).
TColor DisabledColor(TColor color, TColor tint = clNoTint);

// (weight × low byte of value1 + (255 − weight) × low byte of value2) shr 8.
int BlendChannel(int value1, int value2, quint8 weight);
// BlendChannel on each of the three low bytes, without resolving.
TColor BlendColor(TColor color1, TColor color2, quint8 weight);

// Hue, luminance and saturation on the 0..240 scale (each fraction times 240,
// truncated). Grey gives hue and saturation 0.
void RGBToHLS(TColor rgb, quint16& hue, quint16& luminance, quint16& saturation);
// The RGB value of an HLS triple on the same scale (values above 240 are
// taken as 240; the hue wraps).
TColor HLSToRGB(int hue, int luminance, int saturation);
// The luminance of the colour moved by `step` units of the 0..240 scale,
// hue and saturation kept; the luminance stops at 0 and 240.
TColor ColorAdjustLuma(TColor rgb, int step);

// A lighter or darker shade of a colour, used for gradients of fixed cells:
// clBtnFace with step 19 gives clBtnHighlight; otherwise the resolved colour
// is made lighter by `step` when its saturation is 220 or less, and darker by
// `step` when it is more saturated. The last colour, step and result are
// remembered per thread, so repeated calls with the same pair (a grid painting
// its cells) do not recompute.
TColor AdjustLumaColor(TColor color, int step);

// The stored text of a colour, as the settings keep it: the name of a named
// colour ("clBlack", "clLime", "clMoneyGreen", "clBtnFace", "clNone" ...),
// otherwise "$" and eight upper-case hex digits ("$00000040").
QString ColorToString(TColor color);
// The colour of such a text: a colour name (any letter case) or a number
// ("$00000040", decimal); nullopt for anything else.
std::optional<TColor> StringToColor(const QString& text);
