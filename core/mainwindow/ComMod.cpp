/*
 * Turns a skin name, read from the settings or passed to SetSkin, into the colours, palette and
 * styles that windows and grids draw with. SetSkin picks a painter from a built-in table, sets the
 * light and dark flags, changes the application style and palette, rebuilds the named styles and
 * the six grid colour sets, publishes them to the grids and tells the open forms. The steps share
 * globals that earlier steps fill for later ones, so their order matters. The platform's style and
 * palette are saved at construction so that the native look can be brought back.
 */
#include "ComMod.h"

#include "AppRegistry.h"
#include "CurrencyGridCommon.h"
#include "LineGridLook.h"
#include "WaitForm.h"

#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>

#include <vector>

// Colours are written 0xBBGGRR, with red in the low byte: 0xFFFF00 is cyan, not yellow. Names such
// as clWindowText stand for palette colours and need ColorToRGB to become fixed values.
TColor HeaderBaseColor = 0xF5E9E4;
TColor CalendarTitleColor = 0xE1D1CE;
// After SetSkin, LightSkin and DarkSkin are opposites. LightSkin chooses the branch in
// MakeColorSets and the backgrounds in namedStyles; DarkSkin is passed on to forms through
// SkinInfo.
bool LightSkin = true;
bool LightHeaderText = false;
bool LightContentText = false;
bool DarkSkin = false;
// Null means the native look. Otherwise it points into the static table in painters(), so it must
// not be deleted.
const TSkinPainter* CurrentPainter = nullptr;
TColor SelectedColor = 0xFFFFDF, SelectedEndColor = 0xFFFF00, SelectedFontColor = clWindowText;
TColor OffSelectedColor = 0xF0EAAA, OffSelectedEndColor = 0xF8FCE7, OffSelectedFontColor = clWindowText;
TColor GridLineColor = 0xCFCFCF;
TColor FixedSeparatorColor = 0xC0C0C0;
TColor ContentColor = clBtnFace;
std::array<TGridColorSet, 6> GridColorSets{};

TComMod* TComMod::s_instance = nullptr;

namespace {

const QString kDefaultSkin = QStringLiteral("MySkin_SevenClassic");

// The thirteen colours share one type, so two swapped arguments still compile; check new table
// rows against this order. Several fields are filled from one argument: content, for example, also
// becomes ContentEven and Base.
TSkinPainter painter(const char* name, TColor headerBg, TColor headerText, TColor content, TColor contentText,
                     TColor odd, TColor grid, TColor sep, TColor sel, TColor selText, TColor inactive,
                     TColor inactiveText, TColor window, TColor button)
{
    TSkinPainter p;
    p.Name = QString::fromLatin1(name);
    p.Header = headerBg;
    p.HeaderBackground = headerBg;
    p.HeaderBackgroundText = headerText;
    p.HeaderText = headerText;
    p.Content = content;
    p.ContentText = contentText;
    p.ContentEven = content;
    p.ContentOdd = odd;
    p.GridLine = grid;
    p.FixedSeparator = sep;
    p.Selection = sel;
    p.SelectionText = selText;
    p.Inactive = inactive;
    p.InactiveText = inactiveText;
    p.Window = window;
    p.Button = button;
    p.Base = content;
    p.Text = contentText;
    return p;
}

const std::vector<TSkinPainter>& painters()
{
    // Built on first use and not changed afterwards, which keeps the pointers handed out by
    // FindSkinPainter valid. The order here is also the order of SkinNames.
    static const std::vector<TSkinPainter> list = {
        painter("MySkin_SevenClassic", RGB(233, 238, 246), RGB(30, 57, 91), RGB(255, 255, 255), RGB(0, 0, 0),
                RGB(245, 248, 252), RGB(213, 220, 230), RGB(160, 175, 195), RGB(51, 153, 255), RGB(255, 255, 255),
                RGB(220, 228, 238), RGB(0, 0, 0), RGB(240, 243, 248), RGB(235, 239, 245)),
        painter("MySkin_Caramel", RGB(232, 220, 198), RGB(80, 55, 30), RGB(250, 246, 238), RGB(40, 30, 20),
                RGB(244, 236, 222), RGB(220, 205, 180), RGB(180, 160, 130), RGB(200, 150, 90), RGB(255, 255, 255),
                RGB(235, 222, 200), RGB(40, 30, 20), RGB(240, 230, 212), RGB(236, 224, 204)),
        painter("Office2016Colorful", RGB(230, 230, 230), RGB(68, 68, 68), RGB(255, 255, 255), RGB(0, 0, 0),
                RGB(248, 248, 248), RGB(225, 225, 225), RGB(198, 198, 198), RGB(43, 87, 154), RGB(255, 255, 255),
                RGB(212, 212, 212), RGB(0, 0, 0), RGB(243, 243, 243), RGB(250, 250, 250)),
        painter("Office2016Dark", RGB(68, 68, 68), RGB(240, 240, 240), RGB(54, 54, 54), RGB(240, 240, 240),
                RGB(62, 62, 62), RGB(90, 90, 90), RGB(110, 110, 110), RGB(0, 120, 215), RGB(255, 255, 255),
                RGB(80, 80, 80), RGB(230, 230, 230), RGB(45, 45, 45), RGB(60, 60, 60)),
        painter("Office2010Black", RGB(80, 80, 80), RGB(255, 255, 255), RGB(70, 70, 70), RGB(235, 235, 235),
                RGB(78, 78, 78), RGB(100, 100, 100), RGB(120, 120, 120), RGB(240, 190, 80), RGB(0, 0, 0),
                RGB(96, 96, 96), RGB(235, 235, 235), RGB(52, 52, 52), RGB(72, 72, 72)),
    };
    return list;
}

// Being listed here matters only for a name that also has a painter. "Darkroom" has none, so
// SetSkin falls back to the default painter and treats the skin as light.
const QStringList& darkNames()
{
    static const QStringList names = {
        QStringLiteral("Darkroom"),       QStringLiteral("DarkSide"),        QStringLiteral("Pumpkin"),
        QStringLiteral("Sharp"),          QStringLiteral("Blueprint"),       QStringLiteral("DevExpressDarkStyle"),
        QStringLiteral("MetropolisDark"), QStringLiteral("SharpPlus"),       QStringLiteral("Office2010Black"),
        QStringLiteral("Office2016Dark"), QStringLiteral("HighContrast"),
    };
    return names;
}

bool isDefaultSkin(const QString& name)
{
    return name == QLatin1String("MySkin_Caramel") || name == QLatin1String("MySkin_SevenClassic");
}

QPalette paletteOf(const TSkinPainter& p)
{
    // setColor without a group sets the role for all groups at once, so the disabled colours have
    // to be written last or they would be overwritten.
    QPalette pal;
    const QColor window = ToQColor(p.Window), text = ToQColor(p.Text);
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Button, ToQColor(p.Button));
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Base, ToQColor(p.Base));
    pal.setColor(QPalette::AlternateBase, ToQColor(p.ContentOdd));
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::ToolTipBase, ToQColor(p.HeaderBackground));
    pal.setColor(QPalette::ToolTipText, ToQColor(p.HeaderBackgroundText));
    pal.setColor(QPalette::Highlight, ToQColor(p.Selection));
    pal.setColor(QPalette::HighlightedText, ToQColor(p.SelectionText));
    pal.setColor(QPalette::Mid, ToQColor(p.FixedSeparator));
    pal.setColor(QPalette::Midlight, ToQColor(p.GridLine));
    pal.setColor(QPalette::PlaceholderText, ToQColor(p.FixedSeparator));
    const QColor disabled = ToQColor(BlendColor(p.Text, p.Window, 110));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    pal.setColor(QPalette::Disabled, QPalette::Text, disabled);
    return pal;
}

}  // namespace

// Exact, case-sensitive match. "Default" and "Native" are not painter names and give null; SetSkin
// handles both before it relies on the result.
const TSkinPainter* FindSkinPainter(const QString& name)
{
    for (const TSkinPainter& p : painters())
        if (p.Name == name) return &p;
    return nullptr;
}

// "Native" comes first because it has no painter to be listed from. SetSkin also accepts
// "Default", which is not offered here.
QStringList SkinNames()
{
    QStringList names{QStringLiteral("Native")};
    for (const TSkinPainter& p : painters()) names.append(p.Name);
    return names;
}

const TGridColorSet& GridColorSet(int n)
{
    // n counts from 1, and values outside the range take the nearest set: 0 gives index 0, 3 gives
    // index 2 and 9 gives index 5.
    return GridColorSets.at(std::size_t(std::clamp(n, 1, 6) - 1));
}

TComMod::TComMod(TMyRegistryIniFile& settings, QObject* parent) : QObject(parent), FSettings(settings)
{
    s_instance = this;
    // This must happen before SetSkin below, which may replace both style and palette; saved
    // later, they would be the skin's and the native look would be lost.
    if (qApp) {
        FNativeStyleName = QApplication::style()->name();
        FNativePalette = QApplication::palette();
    }
    LoadSelectColors();
    FUseSkins = usDefault;
    const QString stored = ReadOr<QString>(
        [&] { return FSettings.ReadString(RegKeys::MainForm, QStringLiteral("SkinName"), QStringLiteral("Default")); },
        QStringLiteral("Default"));
    // An empty stored name counts as "Default". Without this it would pass for a named skin with
    // no painter.
    SetSkin(stored.isEmpty() ? QStringLiteral("Default") : stored);
    SetFont(AppliFont());
    // Both callbacks capture this, so the destructor has to clear them before the object goes
    // away.
    SetAppliFontReceiver([this](const QFont& font) { SetFont(font); });
    TCommonForm::SetSkinApplier([this](QWidget& form) { SetFormSkin(form); });
}

TComMod::~TComMod()
{
    TCommonForm::SetSkinApplier({});
    SetAppliFontReceiver({});
    // Clears the pointer only if a later instance has not already taken it over.
    if (s_instance == this) s_instance = nullptr;
}

void TComMod::LoadSelectColors()
{
    // Resets the selection, line and content globals to their light values or the user's colours.
    // MakeColorSets calls it on every skin change to remove what a dark skin wrote into them.
    const QString section = RegKeys::MainForm;
    const bool user = ReadOr<bool>([&] { return FSettings.ReadBool(section, QStringLiteral("UserCellColor"), false); },
                                   false);
    if (user) {
        const TColor sel = TColor(ReadOr<qint32>(
            [&] { return FSettings.ReadInteger(section, QStringLiteral("SelectedColor"), 0xFFFF00); }, 0xFFFF00));
        const TColor off = TColor(ReadOr<qint32>(
            [&] { return FSettings.ReadInteger(section, QStringLiteral("OffSelectedColor"), 0xF8FCE7); }, 0xF8FCE7));
        // A user colour fills both ends, giving a flat selection instead of a gradient. The mask
        // drops the top byte, so a stored -1 becomes 0xFFFFFF, plain white.
        SelectedColor = SelectedEndColor = sel & 0xFFFFFF;
        OffSelectedColor = OffSelectedEndColor = off & 0xFFFFFF;
    } else {
        SelectedColor = 0xFFFFDF;
        SelectedEndColor = 0xFFFF00;
        OffSelectedColor = 0xF0EAAA;
        OffSelectedEndColor = 0xF8FCE7;
    }
    SelectedFontColor = OffSelectedFontColor = clWindowText;
    GridLineColor = 0xCFCFCF;
    FixedSeparatorColor = 0xC0C0C0;
    ContentColor = clBtnFace;
}

void TComMod::SetSkin(const QString& Name)
{
    // Works out the kind of skin from the name first, then looks for a painter. The kind can still
    // change to usDefault below if the name has none.
    CurrentPainter = nullptr;
    QString name = Name;
    if (name == QLatin1String("Default")) {
        name = kDefaultSkin;
        FUseSkins = usDefault;
    } else if (isDefaultSkin(name)) {
        FUseSkins = usDefault;
    } else if (name == QLatin1String("Native")) {
        FUseSkins = usNative;
    } else {
        FUseSkins = usSkin;
    }
    FSkinName = name;

    if (FUseSkins != usNative) {
        CurrentPainter = FindSkinPainter(name);
        // An unknown name gets the default painter, so past this point only the native look is
        // without one.
        if (!CurrentPainter) {
            FUseSkins = usDefault;
            CurrentPainter = FindSkinPainter(kDefaultSkin);
        }
    }

    // Computed after the fallback on purpose: LightSkin can be false only for usSkin with a
    // painter found. The dark branch of MakeColorSets relies on this when it uses the painter
    // without a null check.
    LightSkin = FUseSkins == usNative || FUseSkins == usDefault || !darkNames().contains(name);

    if (CurrentPainter) {
        DarkSkin = false;
        // Text with a grey level above 100 counts as light, which implies a dark background behind
        // it.
        LightHeaderText = GrayLevel(CurrentPainter->HeaderText) > 100;
        LightContentText = GrayLevel(CurrentPainter->ContentText) > 100;
        if (name == QLatin1String("Office2010Black") || name == QLatin1String("Office2016Dark")) {
            // Set by name, overriding the grey test. Both painters have light header text (255 and
            // 240), yet LightHeaderText becomes false, so MakeColorSets blends the fixed cells
            // with 220 instead of 90.
            LightHeaderText = false;
            LightContentText = true;
            DarkSkin = true;
        } else if (name == QLatin1String("GlassOceans")) {
            LightHeaderText = LightContentText = DarkSkin = false;
        }
    } else {
        FUseSkins = usNative;
        LightHeaderText = LightContentText = DarkSkin = false;
        LightSkin = true;
    }

    // The palette first: the colour sets resolve the window-text colour,
    // which must be the new skin's, not the one it replaces.
    ApplyApplicationLook();
    // Fills the globals and named styles that PublishGridLook then copies; publishing first would
    // hand the grids the previous skin's colours.
    MakeColorSets();
    PublishGridLook();
    SetMainFormSkin();
    if (qApp)
        for (QWidget* w : QApplication::topLevelWidgets()) ApplySkinToForm(*w);
}

namespace {

// The expand button of a category row: a framed plus (closed) or minus (open).
QPixmap expandButton(bool open)
{
    // A one-pixel pen makes drawRect cover one pixel more than the given size, so 10 by 10 fills
    // the 11 by 11 pixmap exactly. The odd size gives a true centre at 5, where the two strokes of
    // the plus cross.
    QPixmap pixmap(11, 11);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(Qt::white);
    p.drawRect(0, 0, 10, 10);
    p.setPen(Qt::black);
    p.drawLine(2, 5, 8, 5);
    if (!open) p.drawLine(5, 2, 5, 8);
    return pixmap;
}

}  // namespace

void TComMod::PublishGridLook()
{
    // Hands the grids a snapshot, so later changes to the globals or styles don't reach them until
    // this runs again.
    TGridLook look;
    look.ColorSets = GridColorSets;
    look.ContentColor = ContentColor;
    look.GridLineColor = GridLineColor;
    look.SelectedColor = SelectedColor;
    look.OffSelectedColor = OffSelectedColor;
    // The order counts: index 0 is the closed button, index 1 the open one.
    look.NodeImages = {expandButton(false), expandButton(true)};
    SetGridLook(std::move(look));

    // The line grids: the line states as the named styles give them (the
    // text styles of ordinary lines only change the text), the selection,
    // the background and the headers.
    TLineGridLook line;
    const auto cell = [this](const char* name) {
        const TLookStyle s = Style(QLatin1String(name));
        return TLineCellLook{s.Color, s.TextColor};
    };
    line.OtherMode = cell("cxsOtherMode");
    line.OtherModeBlue = cell("cxsOtherModeBlue");
    line.OtherModeRed = cell("cxsOtherModeRed");
    line.Reserved = cell("cxsReserved");
    line.ReservedBlue = cell("cxsReservedBlue");
    line.ReservedRed = cell("cxsReservedRed");
    line.FixedText = cell("cxsFixedText");
    line.FixedTextBlue = cell("cxsFixedTextBlue");
    line.FixedTextRed = cell("cxsFixedTextRed");
    line.BlueFont = {std::nullopt, Style(QStringLiteral("cxsBlueFont")).TextColor};
    line.RedFont = {std::nullopt, Style(QStringLiteral("cxsRedFont")).TextColor};
    const TLookStyle selection = Style(QStringLiteral("cxsSelection"));
    const TLookStyle inactive = Style(QStringLiteral("cxsInactive"));
    line.Selection = selection.Color;
    line.SelectionText = selection.TextColor;
    line.Inactive = inactive.Color;
    line.InactiveText = inactive.TextColor;
    const TSkinPainter* p = CurrentPainter;
    // The Skin fields prefer the painter's own selection, while the plain ones follow the named
    // styles and so the user's colours. With MySkin_Caramel, SkinSelection is RGB(200, 150, 90)
    // while Selection is SelectedEndColor. Without a painter the two agree.
    line.SkinSelection = p ? p->Selection : selection.Color;
    line.SkinSelectionText = p ? p->SelectionText : selection.TextColor;
    line.SkinInactive = p ? p->Inactive : inactive.Color;
    line.SkinInactiveText = p ? p->InactiveText : inactive.TextColor;
    line.Background = LightSkin ? Style(QStringLiteral("cxsGrdBackGroud")).Color : clWindow;
    line.Header = p ? p->Header : HeaderBaseColor;
    line.HeaderFill = HeaderBaseColor;
    line.HeaderFrame = p ? p->FixedSeparator : clSilver;
    SetLineGridLook(line);
}

void TComMod::MakeColorSets()
{
    // Has to come first: it restores the light defaults that the code below either keeps or
    // overwrites, so nothing remains from a dark skin used before.
    LoadSelectColors();
    const TSkinPainter* p = CurrentPainter;
    ContentColor = p ? p->Content : 0xF2F9FB;
    // The key is spelled this way in PublishGridLook too. Change both together, since Style
    // returns a default look for an unknown name without any error.
    FStyles[QStringLiteral("cxsGrdBackGroud")].Color = p ? p->Content : clWhite;
    FTitleTextColor = LightContentText ? clWhite : 0x400000;
    const TColor windowText = ColorToRGB(clWindowText);
    // The text colours of amounts and days: the same in every skin.
    FStyles[QStringLiteral("cxsRedFont")].TextColor = clRed;
    FStyles[QStringLiteral("cxsBlueFont")].TextColor = clBlue;
    FStyles[QStringLiteral("cxsBlackFont")].TextColor = clWindowText;
    MakeNamedStyles();

    if (LightSkin) {
        FStyles[QStringLiteral("cxsSelection")] = {SelectedEndColor, SelectedFontColor};
        FStyles[QStringLiteral("cxsInactive")] = {OffSelectedColor, OffSelectedFontColor};
        FStyles[QStringLiteral("cxsGridBack")].Color = 0xF3F7FA;
        FStyles[QStringLiteral("cxsOriginalHeader")].Color = HeaderBaseColor;
        // With a painter, its line colour replaces the one just reset; the native look keeps
        // 0xCFCFCF. This must precede the loop, which passes GridLineColor to each set.
        if (p) GridLineColor = p->GridLine;
        struct Base {
            TColor fix, fixEnd, row;
        };
        const TColor oddRow = ColorToRGB(Style(QStringLiteral("cxsOddRow")).Color);
        const Base bases[6] = {
            {0xFEE6DA, 0xFEE2D6, 0xFFFBFA}, {0xE3E3FF, 0xDFE0FD, 0xFAFCFE}, {0xEBF0D7, 0xE9EFD1, 0xF4FCF7},
            {0xD2E8FD, 0xCCE3FD, 0xFAFCFE}, {0xDFDDDD, 0xD9D7D7, 0xF9F7F7}, {0xDFE7EA, 0xDFE7EA, oddRow},
        };
        // Light skins keep their fixed tints whatever the painter, and the user's selection
        // colours apply here. Both selections get a start and an end colour, which differ unless
        // the user chose their own.
        for (std::size_t i = 0; i < 6; ++i)
            GridColorSets[i] = MakeGridlColor(bases[i].fix, bases[i].fixEnd, windowText, FixedSeparatorColor, clWhite,
                                              bases[i].row, windowText, GridLineColor, SelectedColor,
                                              SelectedEndColor, windowText, OffSelectedColor, OffSelectedEndColor,
                                              windowText, LightHeaderText);
        return;
    }

    // A dark skin: everything from the painter, the base colours only tint
    // the fixed cells.
    GridLineColor = p->GridLine;
    // These replace the values LoadSelectColors just set, so the user's selection colours have no
    // effect in a dark skin.
    FixedSeparatorColor = p->FixedSeparator;
    SelectedColor = p->Selection;
    SelectedFontColor = p->SelectionText;
    OffSelectedColor = p->Inactive;
    OffSelectedFontColor = p->InactiveText;
    FStyles[QStringLiteral("cxsSelection")] = {SelectedColor, SelectedFontColor};
    FStyles[QStringLiteral("cxsInactive")] = {OffSelectedColor, OffSelectedFontColor};
    FStyles[QStringLiteral("cxsGridBack")].Color = clWindow;
    const TColor bases[6] = {0xFEE6DA, 0xE3E3FF, 0xEBF0D7, 0xD2E8FD, 0xDFDDDD, 0xDFE7EA};
    for (std::size_t i = 0; i < 6; ++i) {
        const TColor b = bases[i];
        // When the tint is the same colour as the painter's header text, mixing it in would bring
        // the cell closer to its own text, so the painter's header and separator colours are used
        // unmixed.
        const bool plain = b == p->HeaderBackgroundText;
        const TColor fix = plain ? p->Header : BlendColor(b, p->HeaderBackground, LightHeaderText ? 90 : 220);
        const TColor fixLine = plain ? p->FixedSeparator : BlendColor(b, p->FixedSeparator, 150);
        // The start and end colours are passed as the same value for the fixed cells and both
        // selections, so dark skins show no gradients.
        GridColorSets[i] = MakeGridlColor(fix, fix, p->HeaderBackgroundText, fixLine, p->ContentEven, p->ContentOdd,
                                          p->ContentText, p->GridLine, p->Selection, p->Selection, p->SelectionText,
                                          p->Inactive, p->Inactive, p->InactiveText, LightHeaderText);
    }
}

namespace {

struct NamedStyle {
    const char* name;
    TLookStyle look;
};

// Cells by the state of their line and what they allow. Each state has a
// background of its own; its blue and red variants only change the text
// (positive and negative amounts, Saturdays and holidays). Dark skins keep
// their own backgrounds.
std::vector<NamedStyle> namedStyles(bool light)
{
    // Dark skins use palette names here instead of fixed values, so these backgrounds follow the
    // palette set from the painter.
    const TColor readOnlyBack = light ? TColor(0xF0F0F0) : clBtnFace;
    const TColor fixedBack = light ? TColor(0xE6E6E6) : clBtnFace;     // locked lines: grey
    const TColor reservedBack = light ? TColor(0xE0FFFF) : clWindow;   // scheduled lines: pale yellow
    const TColor otherModeBack = light ? TColor(0xF8EEEE) : clWindow;  // another page's lines: pale blue
    const TColor canEditBack = light ? TColor(0xE8FFE8) : clWindow;    // cells the user may type in: pale green
    return {
        {"cxsReadOnly", {readOnlyBack, clWindowText}},
        {"cxsGrayText", {clWindow, clGray}},
        {"cxsFixedText", {fixedBack, clGray}},
        {"cxsFixedTextBlue", {fixedBack, clBlue}},
        {"cxsFixedTextRed", {fixedBack, clRed}},
        {"cxsTitleButton", {clBtnFace, clBtnText}},
        {"cxsReserved", {reservedBack, clWindowText}},
        {"cxsReservedBlue", {reservedBack, clBlue}},
        {"cxsReservedRed", {reservedBack, clRed}},
        {"cxsOtherMode", {otherModeBack, clGray}},
        {"cxsOtherModeBlue", {otherModeBack, clBlue}},
        {"cxsOtherModeRed", {otherModeBack, clRed}},
        {"cxsModifiedFont", {clWindow, TColor(0x8000FF)}},  // changed and not yet saved: magenta
        {"cxsCanEdit", {canEditBack, clWindowText}},
        {"cxsCanEditRed", {canEditBack, clRed}},
        {"cxsCyaText", {clWindow, TColor(0xA0A000)}},
        {"cxsGreenText", {clWindow, TColor(0x008000)}},
    };
}

}  // namespace

void TComMod::MakeNamedStyles()
{
    // Replaces both colours of each entry, so LightSkin must already be that of the new skin. The
    // names don't depend on the flag, which is why NamedStyleNames can pass true.
    for (const NamedStyle& n : namedStyles(LightSkin)) FStyles[QLatin1String(n.name)] = n.look;
}

QStringList TComMod::NamedStyleNames()
{
    QStringList names;
    for (const NamedStyle& n : namedStyles(true)) names << QLatin1String(n.name);
    return names;
}

TLookStyle TComMod::Style(const QString& name) const
{
    // Uses find rather than the index operator, so asking for an unknown name yields a default
    // look and doesn't add an entry.
    const auto it = FStyles.find(name);
    return it == FStyles.end() ? TLookStyle{} : it->second;
}

void TComMod::ApplyApplicationLook()
{
    if (!qApp) return;
    if (!CurrentPainter) {
        // The style is recreated only when the current one differs, so going from native to native
        // leaves it alone. The saved palette is put back either way.
        if (!FNativeStyleName.isEmpty() && QApplication::style()->name() != FNativeStyleName)
            QApplication::setStyle(QStyleFactory::create(FNativeStyleName));
        QApplication::setPalette(FNativePalette);
        return;
    }
    // Fusion draws its controls from the palette, whereas platform styles may ignore parts of it.
    // The test avoids building a new style when changing from one painter to another.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(paletteOf(*CurrentPainter));
}

void TComMod::SetMainFormSkin()
{
    // SetRibbonStyle is an optional callback; while it is unset, the ribbon step is skipped. The
    // native look passes "White" with true, other skins pass their own name with false.
    if (!SetRibbonStyle) return;
    const bool native = FUseSkins == usNative;
    SetRibbonStyle(native ? QStringLiteral("White") : FSkinName, native);
}

void TComMod::SetFormSkin(QWidget& Form)
{
    ApplySkinToForm(Form);
}

// Used both for the open windows on a skin change and for single forms through SetFormSkin. A
// window opts out with the dynamic property "NoSkin"; if it was not set, it reads as false.
void TComMod::ApplySkinToForm(QWidget& Form)
{
    // The wait window and windows that ask for it keep the platform's look.
    if (qobject_cast<TFormWait*>(&Form) || Form.property("NoSkin").toBool()) return;
    for (QToolBar* bar : Form.findChildren<QToolBar*>()) {
        bar->setMovable(false);
        bar->setFloatable(false);
    }
    // Suppresses the menu QMainWindow would otherwise open on a right click, from which toolbars
    // could be hidden.
    if (auto* main = qobject_cast<QMainWindow*>(&Form)) main->setContextMenuPolicy(Qt::NoContextMenu);
    if (auto* common = qobject_cast<TCommonForm*>(&Form)) {
        const TSkinInfo info = SkinInfo();
        common->SkinChanged(info);
        // findChildren searches at every depth and also finds child forms that are windows
        // themselves. SetSkin visits those again as top-level widgets, so SkinChanged can run more
        // than once per change and must tolerate that.
        for (TCommonForm* child : common->findChildren<TCommonForm*>()) child->SkinChanged(info);
    }
}

TSkinInfo TComMod::SkinInfo() const
{
    TSkinInfo info;
    info.Name = FSkinName;
    info.HasPainter = CurrentPainter != nullptr;
    // The painter's colour is already a plain value; the global used for the native look goes
    // through ColorToRGB because it can hold a palette name such as clBtnFace.
    info.ContentColor = CurrentPainter ? CurrentPainter->Content : ColorToRGB(ContentColor);
    info.LightHeaderText = LightHeaderText;
    info.DarkSkin = DarkSkin;
    return info;
}

void TComMod::SetFont(const QFont& Font)
{
    FTitleFont = Font;
    // Titles are two points larger than the given font: 9 becomes 11. The font is expected to be
    // sized in points, as pointSize() returns -1 for one sized in pixels.
    FTitleFont.setPointSize(Font.pointSize() + 2);
}
