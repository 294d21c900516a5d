#pragma once
// The look resources of the account book: which skin is in use, the colours
// every grid and window derive from it, the six colour sets of the money
// grids, and applying the look to a window.
//
// A skin is one of a small set of Qt looks keyed by the stored skin names:
// "Native" is the platform's own style and palette; every other name takes
// the Fusion style with the palette and painter colours of that skin. A
// stored name for which there is no skin gives the default skin's look.
// Main thread only.
#include "ColorUtils.h"
#include "FormBase.h"
#include "GridColorSet.h"
#include "MyRegistryIniFile.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>

class QStyle;

// The colours a skin paints with (0x00BBGGRR).
struct TSkinPainter {
    QString Name;
    TColor Header = 0;                // header cells
    TColor HeaderBackground = 0;      // behind headers
    TColor HeaderBackgroundText = 0;  // text on that background
    TColor HeaderText = 0;
    TColor Content = 0;  // windows and grids
    TColor ContentText = 0;
    TColor ContentEven = 0, ContentOdd = 0;
    TColor GridLine = 0, FixedSeparator = 0;
    TColor Selection = 0, SelectionText = 0;
    TColor Inactive = 0, InactiveText = 0;
    // The Qt palette of the skin.
    TColor Window = 0, Button = 0, Base = 0, Text = 0;
};

// The painter of a skin name; none for "Native" and for unknown names.
const TSkinPainter* FindSkinPainter(const QString& name);
// The names the skin gallery offers: "Native" first, then the skins.
QStringList SkinNames();

enum TUseSkin { usNative = 0, usDefault = 1, usSkin = 2 };

// A named grid style of the look (background and text colour).
struct TLookStyle {
    TColor Color = clWindow;
    TColor TextColor = clWindowText;
};

// ---- shared look values (0x00BBGGRR)
extern TColor HeaderBaseColor;     // grids' own header colour, print previews
extern TColor CalendarTitleColor;  // month calendars' title row
extern bool LightSkin;
extern bool LightHeaderText;
extern bool LightContentText;
extern bool DarkSkin;  // only for "Office2010Black" and "Office2016Dark"
extern const TSkinPainter* CurrentPainter;  // none in the native look
extern TColor SelectedColor, SelectedEndColor, SelectedFontColor;
extern TColor OffSelectedColor, OffSelectedEndColor, OffSelectedFontColor;
extern TColor GridLineColor;
extern TColor FixedSeparatorColor;
extern TColor ContentColor;
// The six colour sets of the money grids, GridColorSets[0] being set 1.
extern std::array<TGridColorSet, 6> GridColorSets;
// Set n (1 to 6).
const TGridColorSet& GridColorSet(int n);

class TComMod : public QObject {
    Q_OBJECT
public:
    // Reads the stored skin of "MainForm" "SkinName" ("Default" when none)
    // and applies it. The store is not owned.
    explicit TComMod(TMyRegistryIniFile& settings, QObject* parent = nullptr);
    ~TComMod() override;

    TUseSkin UseSkins() const { return FUseSkins; }
    // The skin name as chosen ("MySkin_SevenClassic" for "Default").
    const QString& SkinName() const { return FSkinName; }

    void SetSkin(const QString& Name);
    // The current look on one window.
    void SetFormSkin(QWidget& Form);
    // The title style takes the font 2 points larger.
    void SetFont(const QFont& Font);
    const QFont& TitleFont() const { return FTitleFont; }
    TColor TitleTextColor() const { return FTitleTextColor; }
    // The painter of the skin in use, none in the native look.
    const TSkinPainter* GetPainter() const { return CurrentPainter; }
    // What a window is told of the look in use (SkinChanged); windows that
    // are no TCommonForm take their look from it themselves.
    TSkinInfo SkinInfo() const;

    // Grid styles by name ("cxsSelection", "cxsInactive", "cxsGridBack",
    // "cxsOriginalHeader", "cxsGrdBackGroud", "cxsOddRow"), the text
    // colours "cxsRedFont", "cxsBlueFont", "cxsBlackFont", and the cell
    // states (NamedStyleNames()). An unknown name gives the window's colours.
    TLookStyle Style(const QString& name) const;
    // The names of the cell-state styles: locked, scheduled and other-page
    // lines with their blue and red variants, read-only, editable and
    // modified cells, the title button and three text colours.
    static QStringList NamedStyleNames();

    // What the main window does with the ribbon style of a skin.
    std::function<void(const QString& skinName, bool native)> SetRibbonStyle;

    // The one look module of the program; null before it exists.
    static TComMod* Instance() { return s_instance; }

private:
    void LoadSelectColors();
    void MakeColorSets();
    void MakeNamedStyles();
    // The money grids' colours and expand buttons of the look now in use.
    void PublishGridLook();
    void ApplyApplicationLook();
    void ApplySkinToForm(QWidget& Form);
    void SetMainFormSkin();

    TMyRegistryIniFile& FSettings;
    TUseSkin FUseSkins = usDefault;
    QString FSkinName;
    QFont FTitleFont;
    TColor FTitleTextColor = 0x400000;
    std::map<QString, TLookStyle> FStyles;
    QString FNativeStyleName;
    QPalette FNativePalette;
    static TComMod* s_instance;
};
