#pragma once
// The page geometry of the print previews, apart from any window or printer:
// paper and printable area in printer dots, margins in millimetres and back,
// the view area inside the margins with its header and footer bands, the
// same lengths on the scaled paper image, the paper image's place in the
// window at each zoom step, the limits of the page setup fields and the
// stored settings of one preview kind.
#include <QRect>
#include <QSize>
#include <QString>

class TMyRegistryIniFile;

// Trunc(x + 0.5) for x >= 0, Trunc(x - 0.5) otherwise.
int RoundToInt(double x);

// What the printer reports of its paper: lengths in dots.
struct TPrinterExtents {
    int PaperWidth = 0, PaperHeight = 0;  // the whole sheet
    int PageLeft = 0, PageTop = 0;        // the printable area's offset from the sheet's corner
    int PageWidth = 0, PageHeight = 0;    // the printable area
    int DpiX = 600, DpiY = 600;           // resolution per axis
    // Length unit scale: 100 gives millimetres from the formulas below.
    int Scale = 100;
    int PaperWidthTenthMM = 0, PaperHeightTenthMM = 0;
    friend bool operator==(const TPrinterExtents&, const TPrinterExtents&) = default;
};

// Millimetres to dots (truncated) and dots to millimetres (to 0.1 mm).
int DotsH(const TPrinterExtents& e, double mm);
int DotsV(const TPrinterExtents& e, double mm);
double MmH(const TPrinterExtents& e, int dots);
double MmV(const TPrinterExtents& e, int dots);

// The unprintable strips of each edge, in mm.
double LeftStripMM(const TPrinterExtents& e);
double TopStripMM(const TPrinterExtents& e);
double RightStripMM(const TPrinterExtents& e);
double BottomStripMM(const TPrinterExtents& e);

// Margins and band heights in mm.
struct TMarginsMM {
    double Left = 0, Top = 0, Right = 0, Bottom = 0, Head = 0, Foot = 0;
    friend bool operator==(const TMarginsMM&, const TMarginsMM&) = default;
};

// The margins turned with the paper: to landscape the left margin is the
// old bottom one, the top the old left, the right the old top and the
// bottom the old right; to portrait the other way round. Bands stay.
TMarginsMM TurnMargins(const TMarginsMM& m, bool toLandscape);

// The area inside the margins, measured from the printable area's corner,
// with the header and footer bands inside it.
struct TViewArea {
    int ViewLeft = 0, ViewTop = 0, ViewWidth = 0, ViewHeight = 0;
    int HeaderHeight = 0, FooterHeight = 0;
    bool HeaderOn = true, FooterOn = true;
    friend bool operator==(const TViewArea&, const TViewArea&) = default;
};

// The view area of margins on the paper.
TViewArea ViewFromMargins(const TPrinterExtents& e, const TMarginsMM& m, bool headOn, bool footOn);
// The provisional view before any settings are read.
TViewArea ProvisionalView(const TPrinterExtents& e);
// After a paper change the view area grows by the change of the sheet.
TViewArea ViewAfterPaperChange(const TViewArea& v, const TPrinterExtents& before, const TPrinterExtents& after);

// The lengths on a paper image `imageHeight` high (all rounded).
struct TImageSizes {
    double PaperScale = 1;
    int PageTop = 0, PageLeft = 0, PageHeight = 0, PageWidth = 0;
    int ViewTop = 0, ViewLeft = 0, ViewHeight = 0, ViewWidth = 0;
    int HeaderHeight = 0, FooterHeight = 0;
    // The view area less the bands that are on.
    int MainTop = 0, MainLeft = 0, MainWidth = 0, MainHeight = 0;
};
TImageSizes CalcImageSize(const TPrinterExtents& e, const TViewArea& v, double imageHeight);

// Where the paper image goes in a client area of `client` pixels.
struct TPaperImageLayout {
    QRect Panel;         // the paper image with its shadow
    int KageWidth = 0;   // the shadow's width
};
// magCount -2..2 (0 fits the window, each step doubles); touBai: one dot a pixel.
TPaperImageLayout LayoutPaperImage(const TPrinterExtents& e, QSize client, int magCount, bool touBai);

// Zoom steps: the next step in or out and whether it changed.
inline constexpr int MinMagCount = -2;
inline constexpr int MaxMagCount = 2;
int ZoomInStep(int magCount);
int ZoomOutStep(int magCount);

// The stored page settings of one preview kind.
struct TPageSettings {
    int PaperSize = 9;  // the platform's paper number (9: A4)
    TMarginsMM Margins;
    bool HeaderOn = true, FooterOn = true;
    bool Portrait = false;
};

// Paper numbers of the printer settings.
namespace PaperSizes {
inline constexpr int Letter = 1;
inline constexpr int Legal = 5;
inline constexpr int A3 = 8;
inline constexpr int A4 = 9;
inline constexpr int A5 = 11;
inline constexpr int B4 = 12;  // JIS
inline constexpr int B5 = 13;  // JIS
}  // namespace PaperSizes

// Value names in a preview kind's section.
namespace PreviewKeys {
inline const QString PaperSize = QStringLiteral("PaperSize");
inline const QString Left = QStringLiteral("PrintLeftMrg");
inline const QString Top = QStringLiteral("PrintTopMrg");
inline const QString Right = QStringLiteral("PrintRightMrg");
inline const QString Bottom = QStringLiteral("PrintBottomMrg");
inline const QString Header = QStringLiteral("PrintHeaderHeight");
inline const QString Footer = QStringLiteral("PrintFooterHeight");
inline const QString HeaderOn = QStringLiteral("HeaderOn");
inline const QString FooterOn = QStringLiteral("FooterOn");
inline const QString Portrait = QStringLiteral("Portrait");
}  // namespace PreviewKeys

// The stored margins of a section (missing ones written with their
// defaults: left 15, top 20, right and bottom the unprintable strips,
// header 13, footer 3).
TMarginsMM LoadMargins(TMyRegistryIniFile& s, const QString& section, const TPrinterExtents& e);
// Every setting of a section; missing bands and orientation take the given current values.
TPageSettings LoadPageSettings(TMyRegistryIniFile& s, const QString& section, const TPrinterExtents& e,
                               bool currentHeaderOn, bool currentFooterOn, bool currentPortrait);
void SavePageSettings(TMyRegistryIniFile& s, const QString& section, const TPageSettings& p);

// Limits of the page setup dialog's fields (mm).
struct TFieldLimits {
    double Min = 0, Max = 0;
};
struct TPageSetLimits {
    TFieldLimits Top, Bottom, Left, Right, Head, Foot;
};
TPageSetLimits CalcPageSetLimits(const TPrinterExtents& e, const TMarginsMM& m, bool headOn, bool footOn);
// The defaults of the dialog's "デフォルト" button.
TMarginsMM DefaultDialogMargins(const TPrinterExtents& e);
