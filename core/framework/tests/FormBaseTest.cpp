/*
 * Checks when a form may go on using the layout it stored and when that layout has to be
 * recomputed. The fixture points TCommonForm at an ini file in a temporary folder, and open()
 * makes a form, counts its layout calculations and destroys it, so that each opening depends on
 * what the earlier ones left in the store. The form's section is compared with the application
 * font and its time stamp. The later tests work on the "MainForm" section, where the application
 * font itself is loaded from and saved to.
 */
#include "FormBase.h"

#include "AppRegistry.h"
#include "TestSupport.h"

#include <QFile>
#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

// Virtual calls made from a base constructor would not reach these overrides, so the tests build
// the form through MakeCommonForm. The section comes in as an argument, which lets a test pass an
// empty one.
class MemoForm : public TCommonForm {
public:
    explicit MemoForm(QString section) : m_section(std::move(section)) {}
    int calcs = 0;

protected:
    void SetIniSection() override { SetIniSectionName(m_section); }
    void CalcDispSize() override { ++calcs; }

private:
    QString m_section;
};

class FontMemory : public ::testing::Test {
protected:
    // The store is set before the font is created, and the time is fixed last, so that each test
    // starts from the known stamp of 5 January 2026, 10:00.
    void SetUp() override
    {
        TCommonForm::SetFormSettings(&settings);
        CreateAppliFont();
        SetAppliDispCalcDate(QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
    }
    // The settings object is a member and dies with the fixture, so the form class must let go of
    // its pointer first.
    void TearDown() override { TCommonForm::SetFormSettings(nullptr); }

    // Returns the calculations of this one opening, since the form and its counter are new each
    // time. With a section name the form must also end up with the application's stamp, whether it
    // was recalculated or not.
    int open(const QString& section)
    {
        std::unique_ptr<MemoForm> f(MakeCommonForm<MemoForm>(section));
        EXPECT_EQ(f->font(), AppliFont());
        if (!section.isEmpty()) EXPECT_EQ(f->FontDispCalcDate(), AppliDispCalcDate());
        return f->calcs;
    }

    // Declared before the settings, because their path lies in this folder; destruction runs the
    // other way round, so the folder goes last.
    zk::test::TempFolder dir;
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
};

TEST_F(FontMemory, LayoutIsRecomputedOnlyAfterTheApplicationFontChanged)
{
    EXPECT_EQ(open("MemoForm"), 1);  // nothing stored yet
    settings.WriteInteger("MemoForm", "ColWidth", 120);
    EXPECT_EQ(open("MemoForm"), 0);  // same font, same time: the stored layout holds
    EXPECT_EQ(settings.ReadInteger("MemoForm", "ColWidth", 0), 120);

    // Only the time moves on here, the font stays the same: a newer stamp alone is enough to make
    // the stored layout stale.
    SetAppliDispCalcDate(QDateTime(QDate(2026, 2, 1), QTime(9, 30)));
    EXPECT_EQ(open("MemoForm"), 1);
    // The whole section went: what was stored belonged to the old font.
    EXPECT_FALSE(settings.ValueExists("MemoForm", "ColWidth"));
    // The recalculation also stores the current stamp and font size, which is what the next
    // opening is compared with.
    EXPECT_EQ(settings.ReadDateTime("MemoForm", "DispCalcDate", {}), AppliDispCalcDate());
    EXPECT_EQ(settings.ReadInteger("MemoForm", "FontSize", 0), AppliFont().pointSize());
}

TEST_F(FontMemory, SameFontButAnOlderTimeIsStale)
{
    // Name and size agree with the application font, so only the time, 1 December against 5
    // January, can cause the recalculation.
    settings.WriteInteger("MemoForm", "FontSize", AppliFont().pointSize());
    settings.WriteString("MemoForm", "FontName", AppliFont().family());
    settings.WriteDateTime("MemoForm", "DispCalcDate", QDateTime(QDate(2025, 12, 1), QTime(8, 0)));
    settings.WriteInteger("MemoForm", "ColWidth", 80);
    EXPECT_EQ(open("MemoForm"), 1);
    EXPECT_FALSE(settings.ValueExists("MemoForm", "ColWidth"));
}

TEST_F(FontMemory, AnEmptySectionNeverTouchesTheStore)
{
    EXPECT_EQ(open(QString()), 0);
    EXPECT_TRUE(settings.ReadSections().isEmpty());
}

TEST_F(FontMemory, UnreadableStoredValuesAreWrittenAgain)
{
    // A size stored as a binary value and a time that is no time.
    settings.WriteFloat("MemoForm", "FontSize", 9.0);
    settings.WriteString("MemoForm", "DispCalcDate", "gestern");
    EXPECT_EQ(open("MemoForm"), 1);
    EXPECT_EQ(settings.ReadInteger("MemoForm", "FontSize", 0), AppliFont().pointSize());
    // The first opening replaced both bad values, so the second finds a match and calculates
    // nothing.
    EXPECT_EQ(open("MemoForm"), 0);
}

TEST_F(FontMemory, BadApplicationFontValuesFallBackToTheDefaults)
{
    // Taken before the loop, which loads the application font again in each case.
    const QFont defaults = AppliFont();
    const struct {
        const char* name;
        std::function<void()> store;
    } cases[] = {
        {"size 0", [&] { settings.WriteInteger("MainForm", "FontSize", 0); }},
        {"size 500", [&] { settings.WriteInteger("MainForm", "FontSize", 500); }},
        {"size as text", [&] { settings.WriteString("MainForm", "FontSize", "groß"); }},
        {"size as binary", [&] { settings.WriteFloat("MainForm", "FontSize", 12.0); }},
        {"unknown face", [&] { settings.WriteString("MainForm", "FontName", "Keine Schrift 123"); }},
        {"empty face", [&] { settings.WriteString("MainForm", "FontName", ""); }},
        {"style out of range", [&] { settings.WriteInteger("MainForm", "FontStyle", 999); }},
        {"time unreadable", [&] { settings.WriteString("MainForm", "AppliDispCalcDate", "x"); }},
    };
    for (const auto& c : cases) {
        // Emptied before each case, so that the section holds one bad value and nothing else.
        settings.EraseSection("MainForm");
        c.store();
        LoadAppliFont(settings);
        EXPECT_EQ(AppliFont().family(), defaults.family()) << c.name;
        // A bad value is not converted: 12.0 stored as binary gives the default 9, not 12.
        EXPECT_EQ(AppliFont().pointSize(), 9) << c.name;
        EXPECT_FALSE(AppliFont().bold()) << c.name;
        EXPECT_TRUE(AppliDispCalcDate().isValid()) << c.name;
    }

    // A good stored font is taken.
    settings.EraseSection("MainForm");
    // The face must be one this machine has. value(0) of an empty list is an empty string, which
    // the assertion stops.
    const QString face = QFontDatabase::families().value(0);
    ASSERT_FALSE(face.isEmpty());
    settings.WriteString("MainForm", "FontName", face);
    settings.WriteInteger("MainForm", "FontSize", 11);
    settings.WriteInteger("MainForm", "FontStyle", 1);
    LoadAppliFont(settings);
    EXPECT_EQ(AppliFont().family(), face);
    EXPECT_EQ(AppliFont().pointSize(), 11);
    EXPECT_TRUE(AppliFont().bold());
}

TEST_F(FontMemory, SetAppliFontStampsOnlyARealChangeAndAlwaysStoresTheFont)
{
    const QDateTime before = AppliDispCalcDate();
    QFont bigger = AppliFont();
    bigger.setPointSize(AppliFont().pointSize() + 3);
    QFont equal = AppliFont();
    equal.setBold(true);  // neither name nor size: no change
    struct Case {
        const char* name;
        QFont font;
        bool reset;
        bool stamped;
        int size;
    };
    // Each case starts from the font the previous one left: 9 stays 9, then 9 + 3 = 12, then the
    // reset ignores the 12 passed in and goes back to 9, which counts as a change.
    const Case cases[] = {
        {"equal font", equal, false, false, 9},
        {"bigger font", bigger, false, true, 12},
        {"reset", bigger, true, true, 9},
    };
    for (const Case& c : cases) {
        // The old stamp and an empty section are put back, so that the checks below see only what
        // this one call stamped and stored.
        SetAppliDispCalcDate(before);
        settings.EraseSection("MainForm");
        SetAppliFont(settings, c.font, c.reset);
        EXPECT_EQ(AppliDispCalcDate() != before, c.stamped) << c.name;
        EXPECT_EQ(settings.ValueExists("MainForm", "AppliDispCalcDate"), c.stamped) << c.name;
        EXPECT_EQ(AppliFont().pointSize(), c.size) << c.name;
        EXPECT_EQ(settings.ReadInteger("MainForm", "FontSize", 0), c.size) << c.name;
        EXPECT_EQ(settings.ReadString("MainForm", "FontName", QString()), AppliFont().family()) << c.name;
        EXPECT_TRUE(settings.ValueExists("MainForm", "FontStyle")) << c.name;
    }
}

}  // namespace
