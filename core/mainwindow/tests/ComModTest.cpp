/*
 * Checks that TComMod turns the stored or chosen skin name into one consistent look. The result is
 * read back from several places that must agree: the global colours and CurrentPainter, the
 * numbered grid colour sets, the named styles, and the looks the money grids and line grids use.
 * These globals outlive a single TComMod, so each test builds its own from a settings file in a
 * temporary folder and reads them after the skin is set.
 */
#include "ComMod.h"

#include "CurrencyGridCommon.h"
#include "FormBase.h"
#include "LineGridLook.h"
#include "TestSupport.h"

#include <QApplication>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

// The order of the members matters: the path of the settings file comes from dir, so the folder
// must exist first and go last. gtest builds a new fixture for each test, so no stored value
// passes from one to the next.
class LookResources : public ::testing::Test {
protected:
    zk::test::TempFolder dir;
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
};

// Takes one TComMod through the default skin, an unknown name, the platform's look and a dark
// skin. The order counts, because the second step is compared with colours taken in the first.
TEST_F(LookResources, SkinNamesChooseTheLook)
{
    TComMod com(settings);  // nothing stored: "Default"
    EXPECT_EQ(com.SkinName(), QStringLiteral("MySkin_SevenClassic"));
    EXPECT_EQ(com.UseSkins(), usDefault);
    ASSERT_NE(CurrentPainter, nullptr);
    // Copies, not references: SetSkin changes the globals, and the old values are needed for the
    // comparison.
    const TGridColorSet defaults = GridColorSet(1);
    const TColor defaultContent = ContentColor;

    // A stored name without a skin gives the default skin's colours.
    com.SetSkin(QStringLiteral("NoSuchSkin2010"));
    EXPECT_EQ(com.UseSkins(), usDefault);
    ASSERT_NE(CurrentPainter, nullptr);
    EXPECT_EQ(CurrentPainter->Name, QStringLiteral("MySkin_SevenClassic"));
    EXPECT_EQ(GridColorSet(1), defaults);
    EXPECT_EQ(ContentColor, defaultContent);

    // The platform's look: no painter, the fixed pastel sets.
    QString ribbon;
    bool native = false;
    // Assigned after the constructor has run, so the two variables hold what the SetSkin calls
    // below report.
    com.SetRibbonStyle = [&](const QString& s, bool n) {
        ribbon = s;
        native = n;
    };
    com.SetSkin(QStringLiteral("Native"));
    EXPECT_EQ(com.UseSkins(), usNative);
    EXPECT_EQ(CurrentPainter, nullptr);
    EXPECT_TRUE(LightSkin);
    EXPECT_EQ(ribbon, QStringLiteral("White"));
    EXPECT_TRUE(native);
    EXPECT_EQ(ContentColor, 0xF2F9FBu);
    EXPECT_EQ(GridColor(GridColorSet(1), GridColorRole::Fix), 0xFEE6DAu);
    EXPECT_EQ(GridColor(GridColorSet(1), GridColorRole::Odd), 0xFFFBFAu);
    EXPECT_EQ(GridColor(GridColorSet(3), GridColorRole::FixEnd), 0xE9EFD1u);
    EXPECT_EQ(GridColor(GridColorSet(2), GridColorRole::SelectedColor), SelectedColor);
    // The money grids see the same colours, and expand buttons.
    EXPECT_EQ(GridLook().ColorSets[0], GridColorSet(1));
    EXPECT_EQ(GridLook().SelectedColor, SelectedColor);
    EXPECT_EQ(GridLook().NodeImages.size(), 2);

    // A dark skin: light content text, colours from the painter.
    com.SetSkin(QStringLiteral("Office2016Dark"));
    EXPECT_EQ(com.UseSkins(), usSkin);
    EXPECT_FALSE(LightSkin);
    EXPECT_TRUE(DarkSkin);
    EXPECT_TRUE(LightContentText);
    EXPECT_FALSE(LightHeaderText);
    EXPECT_EQ(ribbon, QStringLiteral("Office2016Dark"));
    // CurrentPainter was null under "Native", so the pointer is read afresh here; one kept from an
    // earlier skin would not serve.
    EXPECT_EQ(GridLineColor, CurrentPainter->GridLine);
    EXPECT_EQ(GridLook().GridLineColor, CurrentPainter->GridLine);
    EXPECT_EQ(GridLook().ColorSets[3], GridColorSet(4));
    EXPECT_EQ(GridColor(GridColorSet(4), GridColorRole::Even), CurrentPainter->ContentEven);
    EXPECT_EQ(com.TitleTextColor(), clWhite);
    EXPECT_EQ(com.Style(QStringLiteral("cxsRedFont")).TextColor, clRed) << "negative amounts stay red in every skin";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ToQColor(CurrentPainter->Window));
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

// The font is loaded after the TComMod exists, so the new size has to reach an object already
// built. With 12 stored, the title style comes out two points larger, at 14.
TEST_F(LookResources, ALoadedApplicationFontReachesTheTitleStyle)
{
    settings.WriteInteger("MainForm", "FontSize", 12);
    {
        TComMod com(settings);
        LoadAppliFont(settings);
        EXPECT_EQ(com.TitleFont().pointSize(), 14);
    }
    // The block above has ended the TComMod's life, and loading the font must work without one.
    LoadAppliFont(settings);  // the look resources are gone: nothing to tell
    CreateAppliFont();
}

// The values are stored before the TComMod is built, and no SetSkin call follows: the constructor
// alone must pick them up. One colour fills both ends of the selection, while the colour that was
// not stored keeps its default.
TEST_F(LookResources, UserCellColoursReplaceTheSelection)
{
    settings.WriteBool("MainForm", "UserCellColor", true);
    settings.WriteInteger("MainForm", "SelectedColor", 0x00FF00);
    settings.WriteString("MainForm", "SkinName", "MySkin_Caramel");
    TComMod com(settings);
    EXPECT_EQ(com.SkinName(), QStringLiteral("MySkin_Caramel"));
    EXPECT_EQ(SelectedColor, 0x00FF00u);
    EXPECT_EQ(SelectedEndColor, 0x00FF00u);
    EXPECT_EQ(OffSelectedColor, 0xF8FCE7u);  // its default
    EXPECT_EQ(com.Style(QStringLiteral("cxsSelection")).Color, 0x00FF00u);
}

TEST_F(LookResources, CellStateStylesAndTheirBlueAndRedVariants)
{
    TComMod mod(settings);
    const QStringList names = TComMod::NamedStyleNames();
    EXPECT_EQ(names.size(), 17);
    // An unknown name yields a style too. Its background serves as the reference that a real line
    // state must differ from.
    const TLookStyle none = mod.Style(QStringLiteral("no such style"));
    for (const QString& base : {QStringLiteral("cxsFixedText"), QStringLiteral("cxsReserved"), QStringLiteral("cxsOtherMode")}) {
        const TLookStyle plain = mod.Style(base);
        // Each line state has a background of its own; the variants only change the text.
        EXPECT_NE(plain.Color, none.Color) << base.toStdString();
        // Variant names are the base name plus a suffix, so "cxsReserved" gives "cxsReservedBlue"
        // and "cxsReservedRed".
        EXPECT_EQ(mod.Style(base + QStringLiteral("Blue")).Color, plain.Color) << base.toStdString();
        EXPECT_EQ(mod.Style(base + QStringLiteral("Blue")).TextColor, clBlue) << base.toStdString();
        EXPECT_EQ(mod.Style(base + QStringLiteral("Red")).TextColor, clRed) << base.toStdString();
    }
    EXPECT_EQ(mod.Style(QStringLiteral("cxsCanEditRed")).Color, mod.Style(QStringLiteral("cxsCanEdit")).Color);
    EXPECT_EQ(mod.Style(QStringLiteral("cxsCanEditRed")).TextColor, clRed);
    EXPECT_EQ(mod.Style(QStringLiteral("cxsGrayText")).TextColor, clGray);
    // Counting each name in its own list shows up duplicates, which the size check above would
    // miss.
    for (const QString& n : names) EXPECT_TRUE(names.count(n) == 1) << n.toStdString();
}

// The colour sets' text is the new skin's: a light skin after a dark one
// does not keep the dark skin's light text.
TEST_F(LookResources, ALightSkinAfterADarkOneKeepsDarkText)
{
    TComMod com(settings);
    // The third pass is the one that matters: Caramel returns directly after the dark skin, when
    // light text could still be left in the sets.
    for (const char* name : {"MySkin_Caramel", "Office2016Dark", "MySkin_Caramel", "Native"}) {
        SCOPED_TRACE(name);
        com.SetSkin(QLatin1String(name));
        // "Native" has no painter, so the expected text falls back to the system's window text
        // colour.
        const TColor text = CurrentPainter ? CurrentPainter->Text : ColorToRGB(clWindowText);
        for (int set = 1; set <= 6; ++set)
            EXPECT_EQ(GridColor(GridColorSet(set), GridColorRole::Font), LightSkin ? text : CurrentPainter->ContentText)
                << set;
    }
    // The loop ended on "Native", so this looks at that skin's text: a grey level below 100 means
    // it is dark.
    EXPECT_LT(GrayLevel(GridColor(GridColorSet(1), GridColorRole::Font)), 100);
}

// The line grids read the look through LineGridLook: every skin change
// fills it from the named styles, the selection and the painter.
TEST_F(LookResources, TheLineGridLookFollowsTheSkin)
{
    // A copy of the global look, put back at the end so that later tests in the same process do
    // not inherit a skin from here.
    const TLineGridLook before = LineGridLook();
    TComMod com(settings);
    // "Office2016Dark" must stay last, because the check after the loop reads the look it leaves
    // behind.
    for (const char* name : {"Native", "MySkin_Caramel", "Office2016Colorful", "Office2016Dark"}) {
        SCOPED_TRACE(name);
        com.SetSkin(QLatin1String(name));
        const TLineGridLook& l = LineGridLook();
        // Back and Text are optional, so comparing with a filled optional also fails when the look
        // left the colour unset.
        const auto same = [&](const TLineCellLook& cell, const char* style) {
            const TLookStyle s = com.Style(QLatin1String(style));
            EXPECT_EQ(cell.Back, std::optional<TColor>(s.Color)) << style;
            EXPECT_EQ(cell.Text, std::optional<TColor>(s.TextColor)) << style;
        };
        same(l.OtherMode, "cxsOtherMode");
        same(l.OtherModeBlue, "cxsOtherModeBlue");
        same(l.OtherModeRed, "cxsOtherModeRed");
        same(l.Reserved, "cxsReserved");
        same(l.ReservedBlue, "cxsReservedBlue");
        same(l.ReservedRed, "cxsReservedRed");
        same(l.FixedText, "cxsFixedText");
        same(l.FixedTextBlue, "cxsFixedTextBlue");
        same(l.FixedTextRed, "cxsFixedTextRed");
        // Ordinary lines keep their background and only change the text.
        EXPECT_FALSE(l.BlueFont.Back);
        EXPECT_FALSE(l.RedFont.Back);
        EXPECT_EQ(l.RedFont.Text, std::optional<TColor>(clRed));
        EXPECT_EQ(l.Selection, com.Style(QStringLiteral("cxsSelection")).Color);
        EXPECT_EQ(l.SelectionText, com.Style(QStringLiteral("cxsSelection")).TextColor);
        EXPECT_EQ(l.Inactive, com.Style(QStringLiteral("cxsInactive")).Color);
        const TSkinPainter* p = CurrentPainter;
        // Without a painter the skin's fields must repeat the ordinary ones. Under "Native", for
        // example, SkinSelection has to equal Selection.
        EXPECT_EQ(l.SkinSelection, p ? p->Selection : l.Selection);
        EXPECT_EQ(l.SkinInactiveText, p ? p->InactiveText : l.InactiveText);
        EXPECT_EQ(l.Background, LightSkin ? com.Style(QStringLiteral("cxsGrdBackGroud")).Color : clWindow);
        EXPECT_EQ(l.Header, p ? p->Header : HeaderBaseColor);
        EXPECT_EQ(l.HeaderFill, HeaderBaseColor);
        EXPECT_EQ(l.HeaderFrame, p ? p->FixedSeparator : clSilver);
        // What a window is told matches the look in use.
        const TSkinInfo info = com.SkinInfo();
        EXPECT_EQ(info.HasPainter, p != nullptr);
        EXPECT_EQ(info.DarkSkin, DarkSkin);
        EXPECT_EQ(info.ContentColor, p ? p->Content : ColorToRGB(ContentColor));
    }
    // The dark skins' line states keep the window's background, light ones have their own.
    EXPECT_EQ(LineGridLook().Reserved.Back, std::optional<TColor>(clWindow));
    com.SetSkin(QStringLiteral("Native"));
    EXPECT_NE(LineGridLook().Reserved.Back, std::optional<TColor>(clWindow));
    // Failed EXPECT checks do not leave the function, so the look is restored after them as well.
    SetLineGridLook(before);
}

}  // namespace
