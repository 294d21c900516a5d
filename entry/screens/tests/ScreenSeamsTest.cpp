// The seams for the windows that come later: an assistant and a day panel
// put into the slots are driven the way the screen drives them.
#include "ScreenFixture.h"

#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include "ComMod.h"
#include "DataGrid.h"
#include "LineGridLook.h"
#include "MyRegistryIniFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace zk::entrytest;

namespace {

struct FakeSelecter : IDeruSelecter {
    QWidget window;
    int connects = 0, closes = 0, sets = 0;
    int listFrom = -1;
    size_t listSize = 0;
    TSelecterItem lastItem = siNon;
    ISelecterInterface* screen = nullptr;
    IMeisaiGridSelecter* GridSelecter() override { return nullptr; }
    void OnConnect(const TSetup& s) override
    {
        ++connects;
        screen = s.Screen;
    }
    void OffConnect() override {}
    void CloseSelecter() override { ++closes; }
    void HideSelecter() override {}
    void AutoHideSelecter() override {}
    bool IsShowing() const override { return true; }
    bool Docked() const override { return true; }
    int Width() const override { return 250; }
    TSelecterItem CurrentItem() const override { return lastItem; }
    void SetToolBtnList(TToolBtnList& list, int from) override
    {
        listFrom = from;
        listSize = list.size();
    }
    void SelecterSet(TToolBtnRec* button, TMeisaiDatMod&) override
    {
        ++sets;
        lastItem = button->SelecterItem;
    }
    bool CalendarShowing() const override { return false; }
    void SetCalenderDate(const QDate&) override {}
    void SetEmbedMode(bool) override {}
    QWidget* Window() override { return &window; }
    void ApplyFloating() override {}
};

struct FakeDayPanel : QLabel, IDeruDayPanel {
    using QLabel::QLabel;
    std::vector<std::string>* log = nullptr;
    bool saves = true;
    QDate shown;
    QWidget* Widget() override { return this; }
    bool DiaryApplyUpdate() override
    {
        log->push_back("diary");
        return saves;
    }
    bool NeedRefresh() const override { return false; }
    void SetDayInfo(bool, const QDate& d) override { shown = d; }
};

class ScreenSeams : public ScreenFixture {
protected:
    // The screens make their day panel through the hook: a fake that logs
    // its saves into `log`; the last one made is `made`.
    void UseFakeDayPanel()
    {
        EntryScreenHooks().CreateDayPanel = [this](QWidget* owner, TMeisaiDatMod&) {
            made = new FakeDayPanel(QStringLiteral("日記"), owner);
            made->log = &log;
            return made;
        };
    }
    std::vector<std::string> log;
    FakeDayPanel* made = nullptr;
};

TEST_F(ScreenSeams, AnAssistantInTheSlotServesTheScreen)
{
    FakeSelecter sel;
    EntryScreenHooks().Selecter = [&sel] { return &sel; };
    TFrameDeru& s = Open();
    EXPECT_GE(sel.connects, 1);
    EXPECT_EQ(sel.screen, static_cast<ISelecterInterface*>(&s));
    EXPECT_EQ(sel.listFrom, 1) << "the style's title entry gets no button";
    EXPECT_EQ(sel.listSize, s.ToolBtnList().size());
    Mode(dsReceipt);
    s.Act(QStringLiteral("ActNewReceipt"))->trigger();
    Idle();
    EXPECT_EQ(sel.lastItem, siReceiptDate) << "a new receipt starts at its date";
    M().CancelUpdates();
    s.Deactivate();
    EXPECT_EQ(s.AttachedSelecter(), nullptr);
}

TEST_F(ScreenSeams, TheDiaryIsSavedBeforeTheLines)
{
    UseFakeDayPanel();
    TFrameDeru& s = Open();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(s.DCSDiary->isVisible());
    EXPECT_EQ(s.DayPanel(), made);
    ASSERT_TRUE(ChooseCell(may(11), kClothes));
    EXPECT_EQ(made->shown, may(11));
    TypeLine({{"KINGAKU", money(300)}});
    M().OnMeisaiAfterApplied = [&](zk::ds::TClientDataSet&) { log.push_back("lines"); };
    log.clear();
    EXPECT_TRUE(s.SaveToDB());
    EXPECT_EQ(log, (std::vector<std::string>{"diary", "lines"}));
    // A failed diary save still saves the lines, and reports failure.
    made->saves = false;
    TypeLine({{"KINGAKU", money(400)}});
    EXPECT_FALSE(s.SaveToDB());
    EXPECT_FALSE(M().IsModified());
    // Leaving direct style saves the diary first: while that fails the
    // style stays, so the diary is not lost.
    Mode(dsReceipt);
    EXPECT_TRUE(s.DCSDiary->isVisible()) << "a failed diary save keeps direct style";
    made->saves = true;
    Mode(dsReceipt);
    EXPECT_FALSE(s.DCSDiary->isVisible()) << "no diary beside vouchers";
}

// The idle work may load the first day before the screen first shows, while
// its panels are still hidden: the diary still gets the day once it shows,
// rather than staying blank until the next move.
TEST_F(ScreenSeams, AScreenLoadedBeforeItShowsGivesTheDiaryItsDay)
{
    UseFakeDayPanel();
    auto* s = MakeCommonForm<TFrameDeru>(dm, nullptr, false);
    screen.reset(s);
    s->resize(1200, 700);
    s->FirstShowInit();
    s->Reload();
    Idle();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(M().NormalDate().isValid());
    s->show();
    Idle();
    EXPECT_EQ(made->shown, M().NormalDate());
}

TEST_F(ScreenSeams, TheDiaryKeepsItsHeight)
{
    UseFakeDayPanel();
    TMyRegistryIniFile& store = TCommonForm::FormSettings();
    const QString section = QStringLiteral("FrameDeru"), key = QStringLiteral("DayInfoHeight");
    // The first start writes the default.
    store.DeleteKey(section, key);
    Open();
    EXPECT_EQ(store.ReadInteger(section, key, 0), 200);
    // A stored height comes back, never below 50.
    for (const auto& [stored, shown] : {std::pair{120, 120}, std::pair{10, 50}}) {
        store.WriteInteger(section, key, stored);
        TFrameDeru& s = Open();
        Idle();
        EXPECT_EQ(s.DCSDiary->height(), shown) << stored;
    }
    // Moving the splitter stores the new height.
    TFrameDeru& s = S();
    const int total = s.SplDiary->height();
    s.SplDiary->setSizes({total - 150, 150});
    emit s.SplDiary->splitterMoved(total - 150, 1);
    EXPECT_EQ(store.ReadInteger(section, key, 0), s.DCSDiary->height());
    EXPECT_EQ(s.DCSDiary->height(), 150);
}

TEST_F(ScreenSeams, TheMainWindowsScaleFontAndLookReachTheScreen)
{
    UseFakeDayPanel();
    TCommonForm::FormSettings().WriteInteger(QStringLiteral("FrameDeru"), QStringLiteral("DayInfoHeight"), 100);
    TFrameDeru& s = Open();
    s.ApplyDpiScale(1.5);
    Idle();
    EXPECT_EQ(s.DiaryHeight(), 150);
    EXPECT_EQ(s.DCSDiary->height(), 150);

    s.ApplyBarFont();
    EXPECT_EQ(s.MySpdBtnToday->font().pointSizeF(), s.font().pointSizeF() - 1);

    // A light look: the bars take the content colour; a dark one keeps the default.
    TSkinInfo light;
    light.HasPainter = true;
    light.ContentColor = 0x00E0F0FF;  // 0x00BBGGRR
    s.ApplySkin(light);
    EXPECT_EQ(s.BarModeCtrl->palette().color(QPalette::Window), QColor(0xFF, 0xF0, 0xE0));
    TSkinInfo dark = light;
    dark.DarkSkin = true;
    s.ApplySkin(dark);
    EXPECT_NE(s.BarModeCtrl->palette().color(QPalette::Window), QColor(0xFF, 0xF0, 0xE0));

    // The look resources' skin change reaches the lines: selection, background, headers.
    const TLineGridLook before = LineGridLook();
    zk::test::TempFolder dir;
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
    auto com = std::make_unique<TComMod>(settings);
    TMyDBGrid& g = s.Meisai()->Grid();
    for (const char* name : {"MySkin_Caramel", "Office2016Dark"}) {
        SCOPED_TRACE(name);
        com->SetSkin(QLatin1String(name));
        const TLineGridLook& l = LineGridLook();
        const bool skinned = com->UseSkins() == usSkin;
        EXPECT_EQ(g.ActiveSelectedColor(), skinned ? l.SkinSelection : l.Selection);
        EXPECT_EQ(g.SelectedFontColor(), skinned ? l.SkinInactiveText : l.InactiveText);
        EXPECT_EQ(g.Color(), l.Background);
        EXPECT_EQ(g.FixedColor(), l.Header);
    }
    com->SetSkin(QStringLiteral("Native"));
    com.reset();
    SetLineGridLook(before);
    screen.reset();
}

}  // namespace
