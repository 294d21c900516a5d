// The month table's layout: sizes from the font, stored under the screen's
// section, read back within their lower bounds.
#include "MonthHyouFixture.h"

#include "FormBase.h"
#include "MyRegistryIniFile.h"

#include <QFontMetrics>
#include <QTemporaryDir>

using namespace zk::entrytest;

namespace {

// Checks how the month table's column widths and row heights travel between the font, the grid and
// the settings. The fixture installs a settings file in a temporary folder for the forms, and
// ShowIn builds a table and gives it a section name, which must happen before sizes are stored or
// loaded. From there one test computes sizes from the font and reads the stored keys, another
// writes keys and loads them into the grid, and the last calls the grid's size-change handler.
class MonthHyouSize : public MonthHyouFixture {
protected:
    void SetUp() override
    {
        MonthHyouFixture::SetUp();
        if (HasFatalFailure()) return;
        TCommonForm::SetFormSettings(&settings);
    }
    void TearDown() override
    {
        // The table goes while the settings are still installed, and the pointer is cleared before
        // the settings object, a member of this fixture, is destroyed.
        frame.reset();
        TCommonForm::SetFormSettings(nullptr);
        MonthHyouFixture::TearDown();
    }
    TFrameMonthHyou& ShowIn(TSyuSiIdo page)
    {
        // Show falls back to a wages category on pages other than the expense one and always
        // selects groceries when no category is given, so the account page is opened here by hand
        // on the cash account.
        if (page == ssKouza) {
            frame.reset();
            OpenDay(ssKouza, kCash, may(10));
            frame.reset(TFrameMonthHyou::CreateFrameHyou(nullptr, ssKouza, mod.get()));
            frame->NormalHyouSet(may(10), may(1), may(31), node(kCash), false, true);
        } else {
            Show(page, 0, may(10), true);
        }
        frame->SetIniSection(section);
        return *frame;
    }
    // A missing key reads as -1, which no width or height equals, so a size that was never stored
    // fails the comparison.
    int stored(const QString& key) { return settings.ReadInteger(section, key, -1); }
    QTemporaryDir dir;
    // Built from the path of dir, so it must stay declared after it.
    TMyRegistryIniFile settings{TIniFileName{dir.filePath(QStringLiteral("settings.ini"))}};
    const QString section = QStringLiteral("MonthTest");
};

TEST_F(MonthHyouSize, SizesByFontAreStored)
{
    for (TSyuSiIdo page : {ssDeru, ssKouza}) {
        SCOPED_TRACE(int(page));
        TExpandCurrencyGrid& g = *ShowIn(page).Hyou();
        frame->DoSetSizeByFont();
        const QFontMetrics fm(g.font());
        // One and a half font heights, rounded: a height of 20 gives 30, one of 15 gives 23. The
        // date row takes 1.8 of that unit, so 30 becomes 54, and a row of the account page takes
        // two units.
        const int unit = int(fm.height() * 1.5 + 0.5);
        EXPECT_EQ(g.RowHeights(frame->FirstTreeRow() + 1), page == ssKouza ? 2 * unit : unit);
        EXPECT_EQ(g.RowHeights(frame->DateRow()), int(unit * 1.8 + 0.5));
        EXPECT_EQ(g.RowHeights(frame->ScheduleRow()), unit + 2);
        EXPECT_EQ(g.ColWidths(1), fm.horizontalAdvance(QStringLiteral("1234567890")));
        // Column 2 is the narrow ratio column on the expense page, but as wide as an amount on the
        // account page.
        EXPECT_EQ(g.ColWidths(2), fm.horizontalAdvance(page == ssKouza ? QStringLiteral("1234567890")
                                                                        : QStringLiteral("1234")));
        EXPECT_EQ(g.ColWidths(frame->DayCol(may(3))), fm.horizontalAdvance(QStringLiteral("123456789")) + 2);
        EXPECT_EQ(stored(QStringLiteral("HyouDefaultColWidth")), g.ColWidths(frame->DayCol(may(1))));
        EXPECT_EQ(stored(QStringLiteral("HyouDefaultRowHeight")), g.RowHeights(g.FixedRows()));
        for (int i = 0; i < g.FixedCols(); ++i) EXPECT_EQ(stored(QStringLiteral("HyouColWidth%1").arg(i)), g.ColWidths(i));
        for (int i = 0; i < g.FixedRows(); ++i) EXPECT_EQ(stored(QStringLiteral("HyouRowHeight%1").arg(i)), g.RowHeights(i));
        // Both pages use the same section, so the keys of the first must not satisfy the checks of
        // the second.
        settings.DeleteSection(section);
    }
}

TEST_F(MonthHyouSize, StoredSizesComeBackWithinTheirBounds)
{
    struct Case {
        const char* name;
        TSyuSiIdo page;
        int stored;  // every key
        // A stored 3 is raised to a width of 20 and to the font's height; on the account page the
        // default row is raised to twice that height, while its fixed rows still stop at one.
        int width, fixedHeight, defaultHeight;  // what the grid takes; 0: the font's height "h"
    } cases[] = {
        {"kept", ssDeru, 77, 77, 77, 77},
        {"too small", ssDeru, 3, 20, 0, 0},
        {"too small on the account page", ssKouza, 3, 20, 0, -2},  // -2: twice h
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExpandCurrencyGrid& g = *ShowIn(c.page).Hyou();
        const int h = QFontMetrics(g.font()).height();
        auto expect = [h](int v) { return v == 0 ? h : v == -2 ? 2 * h : v; };
        for (const QString& key : {QStringLiteral("HyouDefaultColWidth"), QStringLiteral("HyouDefaultRowHeight")})
            settings.WriteInteger(section, key, c.stored);
        for (int i = 0; i < 4; ++i) {
            settings.WriteInteger(section, QStringLiteral("HyouColWidth%1").arg(i), c.stored);
            settings.WriteInteger(section, QStringLiteral("HyouRowHeight%1").arg(i), c.stored);
        }
        // The grid already has sizes at this point, so the checks below see what loading puts in
        // their place.
        frame->LoadSize();
        EXPECT_EQ(g.ColWidths(0), c.width);
        EXPECT_EQ(g.ColWidths(frame->DayCol(may(9))), c.width);
        EXPECT_EQ(g.RowHeights(frame->DateRow()), expect(c.fixedHeight));
        EXPECT_EQ(g.RowHeights(frame->FirstTreeRow() + 1), expect(c.defaultHeight));
    }
}

TEST_F(MonthHyouSize, AResizeByTheUserIsStored)
{
    TExpandCurrencyGrid& g = *ShowIn(ssDeru).Hyou();
    g.SetDefaultColWidth(66);
    g.SetColWidths(0, 150);
    ASSERT_TRUE(g.OnChangeSize);
    // The handler is called directly, as no mouse drag takes place. It has to store both a single
    // column's width and the default one, hence two different numbers.
    g.OnChangeSize();
    EXPECT_EQ(stored(QStringLiteral("HyouColWidth0")), 150);
    EXPECT_EQ(stored(QStringLiteral("HyouDefaultColWidth")), 66);
}

}  // namespace
