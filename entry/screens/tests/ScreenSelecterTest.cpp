// The entry screens with the real input assistant docked in a main window:
// the window follows the grid's column and line, a switch of screens moves
// its hooks to the screen shown, and a choice made in it lands in the line.
#include "ScreenFixture.h"

#include "EntryScreenCompanions.h"
#include "FormSelecter.h"
#include "DataGrid.h"
#include "FrameCalclater.h"
#include "MeisaiGridSelecter.h"
#include "MyCalendar.h"
#include "MyRegistryIniFile.h"

#include <QMainWindow>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zk::entrytest;

namespace {

class ScreenSelecter : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        keep = {CommonState().MainKakikata(), CommonState().SelectorAutoPupup()};
        CommonState().SetMainKakikata(kkChange);
        CommonState().SetSelectorAutoPupup(true);
        settings = std::make_unique<TMyRegistryIniFile>(QStringLiteral("Software/ZumiTest/ScreenSelecter"));
        main = std::make_unique<QMainWindow>();
        main->resize(1300, 760);
        sel = new TFormSelecter(dm, *settings, main.get());
        sel->CreateForm();
        sel->SetDockParent(main.get());
        sel->setWindowFlags(Qt::Widget);
        sel->HideCaption();
        sel->hide();
        EntryScreenHooks().Selecter = [f = QPointer<TFormSelecter>(sel)] { return DeruSelecterOf(f); };
        main->show();
    }
    void TearDown() override
    {
        other.reset();
        screen.reset();
        main.reset();
        settings.reset();
        CommonState().SetMainKakikata(keep.kaki);
        CommonState().SetSelectorAutoPupup(keep.popup);
        ScreenFixture::TearDown();
    }
    // A screen of the main window, shown and current, as the main window makes it.
    template <class T>
    T* Make()
    {
        auto* s = MakeCommonForm<T>(dm, main.get(), false);
        s->setWindowFlags(Qt::Widget);
        main->setCentralWidget(s);
        s->FirstShowInit();
        s->show();
        s->Reactivate();
        s->Reload();
        Idle();
        return s;
    }
    TFrameDeru& OpenDocked()
    {
        screen.reset(Make<TFrameDeru>());
        return *screen;
    }
    IDeruSelecter& Adapter() { return *DeruSelecterOf(sel); }
    // Makes the column of a line field the grid's current one, as a click would.
    void EnterColumn(TFrameDeru& s, const char* field)
    {
        TMyDBGrid& g = s.Meisai()->Grid();
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName() == QLatin1String(field) && g.Columns(i).Visible()) {
                g.setFocus();
                g.SetSelectedIndex(i);
                Idle();
                return;
            }
        ADD_FAILURE() << "no visible column " << field;
    }
    QToolButton* CheckedItemButton() const
    {
        for (QToolButton* b : sel->ItemButtons())
            if (b->isChecked()) return b;
        return nullptr;
    }
    QStringList ItemCaptions() const
    {
        QStringList out;
        for (QToolButton* b : sel->ItemButtons()) out << b->text();
        return out;
    }

    std::unique_ptr<TMyRegistryIniFile> settings;
    std::unique_ptr<QMainWindow> main;
    TFormSelecter* sel = nullptr;
    std::unique_ptr<TFrameDeru> other;
    struct {
        TKakiKata kaki = kkRead;
        bool popup = true;
    } keep;
};

TEST_F(ScreenSelecter, TheDockedAssistantFollowsTheColumnAndTheLine)
{
    TFrameDeru& s = OpenDocked();
    ASSERT_TRUE(ChooseCell(may(11), kGroceries));
    TypeLine({{"KINGAKU", money(300)}});
    ASSERT_EQ(sel->LinkForm(), &s);

    // The item name column: the choice grid for the item, its button down.
    EnterColumn(s, "HinmeiName");
    EXPECT_TRUE(sel->isVisible());
    EXPECT_EQ(sel->parentWidget(), main.get()) << "docked in the main window";
    EXPECT_EQ(sel->SelecterItem(), siHinmei);
    EXPECT_EQ(sel->ActivePage(), spSelector);
    ASSERT_NE(CheckedItemButton(), nullptr);
    EXPECT_EQ(s.ToolBtnList()[size_t(CheckedItemButton()->property("entry").toInt())].SelecterItem, siHinmei);
    // Placed beside the lines, inside the main window's client area.
    EXPECT_TRUE(main->rect().contains(sel->geometry())) << sel->geometry().x() << "," << sel->geometry().width();
    EXPECT_GE(sel->width(), 300) << "the window keeps its own width beside the table";

    // An amount column hides a window that is neither pinned nor floating.
    EnterColumn(s, "KINGAKU");
    EXPECT_FALSE(sel->isVisible());
    EXPECT_EQ(sel->SelecterItem(), siGaku);

    // An item button chosen in the window moves the grid to its column.
    EnterColumn(s, "HinmeiName");
    ASSERT_TRUE(sel->isVisible());
    QToolButton* amount = nullptr;
    for (QToolButton* b : sel->ItemButtons())
        if (s.ToolBtnList()[size_t(b->property("entry").toInt())].SelecterItem == siGaku) amount = b;
    ASSERT_NE(amount, nullptr);
    sel->SetPinned(true);
    amount->click();
    Idle();
    EXPECT_EQ(s.Meisai()->Grid().SelectedField()->FieldName(), QStringLiteral("KINGAKU"));
    EXPECT_EQ(sel->ActivePage(), spCalc) << "pinned: the keypad for the amount";
    sel->SetPinned(false);
    M().CancelUpdates();
}

TEST_F(ScreenSelecter, AChoiceInTheAssistantReachesTheLine)
{
    TFrameDeru& s = OpenDocked();
    ASSERT_TRUE(ChooseCell(may(11), kGroceries));
    TypeLine({{"KINGAKU", money(300)}});
    sel->SetPinned(true);
    EnterColumn(s, "KINGAKU");
    ASSERT_EQ(sel->ActivePage(), spCalc);
    sel->FrCalclater()->InputKey(u'7');
    sel->FrCalclater()->InputKey(u'5');
    sel->DoSendValue(sel->FrCalclater(), {}, Qt::Key_Return);
    Idle();
    EXPECT_EQ(M().MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).Value(), money(75));
    EXPECT_TRUE(M().IsModified());
    sel->SetPinned(false);
    EXPECT_TRUE(s.SaveToDB());
    EXPECT_EQ(count(QStringLiteral("RECDATE = '2024-05-11' AND KARICODE = :C AND KINGAKU = 75 AND DELETED = FALSE"),
                    {{"C", kGroceries}}),
              1);
    EXPECT_EQ(s.Hyou()->CellData(), zk::Currency::fromInt(75)) << "the table cell follows";
}

TEST_F(ScreenSelecter, SwitchingScreensMovesTheHooksToTheShownScreen)
{
    TFrameDeru& deru = OpenDocked();
    IMeisaiGridSelecter* deruLink = Adapter().GridSelecter();
    ASSERT_NE(deruLink, nullptr);
    EXPECT_EQ(deru.Meisai()->TargetSelecter(), deruLink);
    EXPECT_EQ(deru.Mod().LinkSelecter(), deruLink);
    const QStringList deruButtons = ItemCaptions();

    // The income screen becomes current: the expense screen lets go first.
    deru.Deactivate();
    EXPECT_EQ(deru.Meisai()->TargetSelecter(), nullptr);
    EXPECT_EQ(deru.Mod().LinkSelecter(), nullptr);
    EXPECT_EQ(sel->LinkForm(), nullptr);
    other.reset(Make<TFrameIri>());
    EXPECT_EQ(sel->LinkForm(), other.get());
    IMeisaiGridSelecter* iriLink = Adapter().GridSelecter();
    ASSERT_NE(iriLink, nullptr);
    EXPECT_EQ(other->Meisai()->TargetSelecter(), iriLink);
    EXPECT_EQ(other->Mod().LinkSelecter(), iriLink);
    EXPECT_EQ(deru.Meisai()->TargetSelecter(), nullptr);
    // The item buttons are the income screen's entries.
    ASSERT_FALSE(sel->ItemButtons().empty());
    for (QToolButton* b : sel->ItemButtons()) {
        const TToolBtnRec& r = other->ToolBtnList()[size_t(b->property("entry").toInt())];
        EXPECT_EQ(r.TargetToolBtn, b);
        if (r.DisplayField) EXPECT_EQ(&r.DisplayField->DataSet(), &other->Mod().MeisaiClt);
    }
    // Its item buttons serve the income screen: a click chooses its entry.
    ASSERT_FALSE(sel->ItemButtons().empty());
    sel->ItemButtons().front()->click();
    Idle();
    EXPECT_EQ(sel->CurrentToolBtn(), &other->ToolBtnList()[size_t(sel->ItemButtons().front()->property("entry").toInt())]);

    // And back.
    other->Deactivate();
    deru.Reactivate();
    Idle();
    EXPECT_EQ(sel->LinkForm(), &deru);
    EXPECT_EQ(deru.Meisai()->TargetSelecter(), Adapter().GridSelecter());
    EXPECT_EQ(other->Meisai()->TargetSelecter(), nullptr);
    EXPECT_EQ(ItemCaptions(), deruButtons);

    // A screen closed while current leaves the window without hooks into it.
    screen.reset();
    EXPECT_EQ(sel->LinkForm(), nullptr);
    EXPECT_EQ(Adapter().GridSelecter(), nullptr);
    EXPECT_FALSE(bool(sel->OnToolBtnClick));
    EXPECT_FALSE(bool(sel->OnSelecterSendData));
}

TEST_F(ScreenSelecter, TheCalendarAsksTheScreenForTheAccountingMonth)
{
    TFrameDeru& s = OpenDocked();
    Mode(dsReceipt);
    s.Act(QStringLiteral("ActNewReceipt"))->trigger();
    Idle();
    ASSERT_TRUE(sel->isVisible());
    ASSERT_EQ(sel->SelecterItem(), siReceiptDate);
    ASSERT_EQ(sel->ActivePage(), spCalender);
    // The screen's range of May 2024 became the calendar's extended range.
    const TMyCalendarModel& cal = sel->MyCalendar()->Model();
    EXPECT_EQ(cal.SimeStartDate(), M().StartDate());
    EXPECT_EQ(cal.SimeEndDate(), M().EndDate());
    EXPECT_EQ(cal.ThisStartDate(), M().StartDate());
    M().CancelUpdates();
}

}  // namespace
