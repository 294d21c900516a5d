/*
 * Converts between the printer's dots and millimetres, and derives the view area inside the
 * margins, its size on the paper image and the limits of the page setup fields. Nothing is kept
 * between calls; only loading and saving touch the settings store. Margins are millimetres from
 * the sheet's edges, while a TViewArea is in dots from the printable area's corner, so
 * ViewFromMargins takes off the printable offset. CalcImageSize then scales that view to the
 * preview image.
 */
#include "PrintGeometry.h"

#include "MyRegistryIniFile.h"

#include <algorithm>
#include <cmath>

int RoundToInt(double x)
{
    return x >= 0 ? int(std::trunc(x + 0.5)) : int(std::trunc(x - 0.5));
}

namespace {
// Length of one dot in mm as the kit reports it.
double dotMM(int dpi, int scale) { return 254.0 / dpi * scale / 1000.0; }
// mm ÷ dotMM, kept from landing just below a whole dot by the rounding of
// the division (25.4 mm at 600 dpi is 600 dots, not 599).
int toDots(double mm, int dpi, int scale) { return int(std::trunc(mm / dotMM(dpi, scale) + 1e-7)); }
double paperHeightMM(const TPrinterExtents& e) { return e.PaperHeightTenthMM / 10.0; }
double paperWidthMM(const TPrinterExtents& e) { return e.PaperWidthTenthMM / 10.0; }
}  // namespace

// At 600 dpi and scale 100 a dot is about 0.0423 mm, so a 20 mm margin is 472.4 dots and comes out
// as 472.
int DotsH(const TPrinterExtents& e, double mm) { return toDots(mm, e.DpiX, e.Scale); }
int DotsV(const TPrinterExtents& e, double mm) { return toDots(mm, e.DpiY, e.Scale); }
// The integer division drops what is below a tenth of a millimetre: 100 dots at 600 dpi are 25400
// / 600 = 42 tenths, so 4.2 mm at scale 100. The 64-bit product keeps large dot counts from
// overflowing.
double MmH(const TPrinterExtents& e, int dots) { return double((qint64(dots) * 254) / e.DpiX) * e.Scale / 1000.0; }
double MmV(const TPrinterExtents& e, int dots) { return double((qint64(dots) * 254) / e.DpiY) * e.Scale / 1000.0; }

double LeftStripMM(const TPrinterExtents& e) { return MmH(e, e.PageLeft); }
double TopStripMM(const TPrinterExtents& e) { return MmV(e, e.PageTop); }
double RightStripMM(const TPrinterExtents& e) { return MmH(e, e.PaperWidth - e.PageLeft - e.PageWidth); }
double BottomStripMM(const TPrinterExtents& e) { return MmV(e, e.PaperHeight - e.PageTop - e.PageHeight); }

TMarginsMM TurnMargins(const TMarginsMM& m, bool toLandscape)
{
    // The copy carries Head and Foot over. The edges are read from m, not r, so no assignment sees
    // one already replaced; turning to landscape and back restores the margins exactly.
    TMarginsMM r = m;
    if (toLandscape) {
        r.Left = m.Bottom;
        r.Top = m.Left;
        r.Right = m.Top;
        r.Bottom = m.Right;
    } else {
        r.Left = m.Top;
        r.Top = m.Right;
        r.Right = m.Bottom;
        r.Bottom = m.Left;
    }
    return r;
}

TViewArea ViewFromMargins(const TPrinterExtents& e, const TMarginsMM& m, bool headOn, bool footOn)
{
    TViewArea v;
    // A margin narrower than the unprintable strip gives a negative offset. With a margin of 472
    // dots and a printable area starting at dot 100, the view starts at 372.
    v.ViewTop = DotsV(e, m.Top) - e.PageTop;
    v.ViewLeft = DotsH(e, m.Left) - e.PageLeft;
    v.ViewWidth = e.PaperWidth - DotsH(e, m.Left) - DotsH(e, m.Right);
    v.HeaderHeight = DotsV(e, m.Head);
    v.FooterHeight = DotsV(e, m.Foot);
    // Needs ViewTop set above: PageTop + ViewTop is the top margin in dots again. The bands lie
    // inside this height and are not taken off.
    v.ViewHeight = e.PaperHeight - e.PageTop - v.ViewTop - DotsV(e, m.Bottom);
    v.HeaderOn = headOn;
    v.FooterOn = footOn;
    return v;
}

TViewArea ProvisionalView(const TPrinterExtents& e)
{
    // Both insets are fractions of the page height, the left one too. The same truncated quotient
    // is taken off the size, so the view ends exactly at the printable area's right and bottom
    // edges.
    TViewArea v;
    v.ViewTop = e.PageHeight / 80;
    v.ViewLeft = e.PageHeight / 15;
    v.ViewHeight = e.PageHeight - e.PageHeight / 80;
    v.ViewWidth = e.PageWidth - e.PageHeight / 15;
    v.HeaderHeight = e.PageHeight / 25;
    v.FooterHeight = e.PageHeight / 100;
    v.HeaderOn = v.FooterOn = true;
    return v;
}

TViewArea ViewAfterPaperChange(const TViewArea& v, const TPrinterExtents& before, const TPrinterExtents& after)
{
    TViewArea r = v;
    r.ViewWidth += after.PaperWidth - before.PaperWidth;
    r.ViewHeight += after.PaperHeight - before.PaperHeight;
    return r;
}

TImageSizes CalcImageSize(const TPrinterExtents& e, const TViewArea& v, double imageHeight)
{
    TImageSizes s;
    // One scale serves both axes; a sheet without height takes 1.0 instead of a division by zero.
    s.PaperScale = e.PaperHeight > 0 ? imageHeight / e.PaperHeight : 1.0;
    const auto img = [&](int len) { return RoundToInt(len * s.PaperScale); };
    s.PageTop = img(e.PageTop);
    s.PageLeft = img(e.PageLeft);
    s.PageHeight = img(e.PageHeight);
    s.PageWidth = img(e.PageWidth);
    s.ViewTop = img(v.ViewTop);
    s.ViewLeft = img(v.ViewLeft);
    s.ViewHeight = img(v.ViewHeight);
    s.ViewWidth = img(v.ViewWidth);
    s.HeaderHeight = img(v.HeaderHeight);
    s.FooterHeight = img(v.FooterHeight);
    s.MainLeft = s.ViewLeft;
    s.MainWidth = s.ViewWidth;
    s.MainTop = s.ViewTop + (v.HeaderOn ? s.HeaderHeight : 0);
    // Taken from lengths already rounded, so the bands and the main area add up to ViewHeight
    // without a stray pixel.
    s.MainHeight = s.ViewHeight - (v.HeaderOn ? s.HeaderHeight : 0) - (v.FooterOn ? s.FooterHeight : 0);
    return s;
}

TPaperImageLayout LayoutPaperImage(const TPrinterExtents& e, QSize client, int magCount, bool touBai)
{
    TPaperImageLayout l;
    // Here the panel is the printable area, not the whole sheet, and neither client nor magCount
    // plays a part.
    if (touBai) {
        l.KageWidth = RoundToInt(e.PageHeight / 100.0);
        l.Panel = QRect(0, 0, e.PageWidth + l.KageWidth, e.PageHeight + l.KageWidth);
        return l;
    }
    const double zoom = std::pow(2.0, magCount);
    int w = 0, h = 0;
    // The longer side takes 90% of the window at step 0 and the other follows the paper's
    // proportions. A portrait sheet in a window 1000 high is 900 high with a shadow of 9, so its
    // panel starts at (1000 - 909) / 2 = 45.
    if (e.PaperHeight < e.PaperWidth) {
        w = RoundToInt(client.width() * 0.9 * zoom);
        h = e.PaperWidth > 0 ? RoundToInt(double(w) * e.PaperHeight / e.PaperWidth) : 0;
    } else {
        h = RoundToInt(client.height() * 0.9 * zoom);
        w = e.PaperHeight > 0 ? RoundToInt(double(h) * e.PaperWidth / e.PaperHeight) : 0;
    }
    l.KageWidth = RoundToInt(h / 100.0);
    const int pw = w + l.KageWidth, ph = h + l.KageWidth;
    // An image larger than the window starts at 0, where centring would give a negative position.
    l.Panel = QRect(std::max(0, (client.width() - pw) / 2), std::max(0, (client.height() - ph) / 2), pw, ph);
    return l;
}

int ZoomInStep(int magCount) { return std::min(MaxMagCount, magCount + 1); }
int ZoomOutStep(int magCount) { return std::max(MinMagCount, magCount - 1); }

TMarginsMM LoadMargins(TMyRegistryIniFile& s, const QString& section, const TPrinterExtents& e)
{
    TMarginsMM m;
    m.Left = s.GetData(section, PreviewKeys::Left, 15.0);
    m.Top = s.GetData(section, PreviewKeys::Top, 20.0);
    m.Right = s.GetData(section, PreviewKeys::Right, RightStripMM(e));
    m.Bottom = s.GetData(section, PreviewKeys::Bottom, BottomStripMM(e));
    m.Head = s.GetData(section, PreviewKeys::Header, 13.0);
    m.Foot = s.GetData(section, PreviewKeys::Footer, 3.0);
    return m;
}

TPageSettings LoadPageSettings(TMyRegistryIniFile& s, const QString& section, const TPrinterExtents& e,
                               bool currentHeaderOn, bool currentFooterOn, bool currentPortrait)
{
    TPageSettings p;
    p.Margins = LoadMargins(s, section, e);
    p.PaperSize = s.GetData(section, PreviewKeys::PaperSize, qint32(PaperSizes::A4));
    p.HeaderOn = s.GetData(section, PreviewKeys::HeaderOn, currentHeaderOn);
    p.FooterOn = s.GetData(section, PreviewKeys::FooterOn, currentFooterOn);
    p.Portrait = s.GetData(section, PreviewKeys::Portrait, currentPortrait);
    return p;
}

// Writes the keys that LoadPageSettings and LoadMargins read, so a new setting needs a line on
// both sides.
void SavePageSettings(TMyRegistryIniFile& s, const QString& section, const TPageSettings& p)
{
    s.SetData(section, PreviewKeys::PaperSize, qint32(p.PaperSize));
    s.SetData(section, PreviewKeys::Left, p.Margins.Left);
    s.SetData(section, PreviewKeys::Top, p.Margins.Top);
    s.SetData(section, PreviewKeys::Right, p.Margins.Right);
    s.SetData(section, PreviewKeys::Bottom, p.Margins.Bottom);
    s.SetData(section, PreviewKeys::Header, p.Margins.Head);
    s.SetData(section, PreviewKeys::Footer, p.Margins.Foot);
    s.SetData(section, PreviewKeys::HeaderOn, p.HeaderOn);
    s.SetData(section, PreviewKeys::FooterOn, p.FooterOn);
    s.SetData(section, PreviewKeys::Portrait, p.Portrait);
}

TPageSetLimits CalcPageSetLimits(const TPrinterExtents& e, const TMarginsMM& m, bool headOn, bool footOn)
{
    const double ph = paperHeightMM(e), pw = paperWidthMM(e);
    TPageSetLimits l;
    // Each maximum is what the other fields leave of the sheet. With a height of 297, bottom 10,
    // header 13 and footer 3, both bands on, Top.Max is 297 - 10 - 13 - 3 = 271. A band that is
    // off takes no room.
    l.Top.Max = ph - m.Bottom;
    l.Bottom.Max = ph - m.Top;
    l.Head.Max = ph - m.Top - m.Bottom;
    l.Foot.Max = ph - m.Top - m.Bottom;
    if (headOn) {
        l.Top.Max -= m.Head;
        l.Bottom.Max -= m.Head;
        l.Foot.Max -= m.Head;
    }
    if (footOn) {
        l.Top.Max -= m.Foot;
        l.Bottom.Max -= m.Foot;
        l.Head.Max -= m.Foot;
    }
    l.Left.Max = pw - m.Right;
    l.Right.Max = pw - m.Left;
    l.Top.Min = TopStripMM(e);
    l.Bottom.Min = BottomStripMM(e);
    l.Left.Min = LeftStripMM(e);
    l.Right.Min = RightStripMM(e);
    l.Head.Min = 0;
    l.Foot.Min = 0;
    return l;
}

// Differs from the fallbacks of LoadMargins only in the top margin: the unprintable strip here, 20
// mm there.
TMarginsMM DefaultDialogMargins(const TPrinterExtents& e)
{
    TMarginsMM m;
    m.Top = TopStripMM(e);
    m.Right = RightStripMM(e);
    m.Bottom = BottomStripMM(e);
    m.Left = 15;
    m.Head = 13;
    m.Foot = 3;
    return m;
}
