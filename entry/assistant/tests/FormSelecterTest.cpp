// The input assistant window docked in a stand-in main window beside a
// stand-in screen: which page each item opens, what a choice carries, the
// writing modes, the window's places and sizes, and its pictures.
#include "AssistBookFixture.h"
#include "SelecterStandInScreen.h"

#include "CommonState.h"
#include "FrameCalclater.h"
#include "FrameFukuHinmei.h"
#include "FrameSelecterGird.h"
#include "HimokuSelecterTree.h"
#include "MeisaiDatMod.h"
#include "MyCalendar.h"
#include "MyDBCtrlGrid.h"
#include "MyRegistryIniFile.h"
#include "Query.h"
#include "TestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zk::assisttest;
using namespace zk::entrytest;

namespace {

// Runs the docked selecter inside a main window and drives it through f(), with of() giving the
// button record to pass for an item. SetUp brings the settings section and the shared
// CommonState() flags to known values before the window is built, then lays down one expense line
// in May 2024 and attaches the screen. What a test checks comes either from the window itself
// (page, visibility, geometry, actions) or from world->screen->received, where the sent choices
// pile up. The tests change modes and settings freely, so they rely on this setup and not on what
// an earlier test left.
class FormSelecterFixture : public AssistBookFixture {
protected:
    void SetUp() override
    {
        AssistBookFixture::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a half-built book.
        if (HasFatalFailure()) return;
        settings = std::make_unique<TMyRegistryIniFile>(QStringLiteral("Software/ZumiTest/FormSelecter"));
        // Cleared before the window is built, since tests here write sizes into this section and
        // one of them expects the panel width a first run stores.
        settings->DeleteSection(QStringLiteral("Selecter"));
        // These flags live in CommonState() and not in the fixture, and TearDown does not put them
        // back. EachItemOpensItsPage turns the automatic popup off, for one, so they are set anew
        // for each test.
        CommonState().SetSelecterShowTree(true);
        CommonState().SetSelectorAutoPupup(true);
        CommonState().SetSelecterYokoMove(false);
        CommonState().SetKakikata(kkAuto);
        // Built from the settings object and the data module, so both have to exist first;
        // TearDown undoes this in the opposite order.
        world = std::make_unique<TSelecterStandInMain>(dm, *settings);
        world->main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&world->main));
        Direct(ssDeru, kMeat, QDate(2024, 5, 10));
        // Year, month and date range agree with each other and with the line's date: 10 May lies
        // inside 1 to 31 May 2024, so the calendar has a valid period.
        mod->SetCurrentNendo(2024);
        mod->SetCurrentGetudo(5);
        mod->SetStartDate(QDate(2024, 5, 1));
        mod->SetEndDate(QDate(2024, 5, 31));
        Lines({{.DataNo = 1, .Kari = kMeat, .Kasi = kCash, .Kingaku = 300}});
        // The order matters: the button test reaches 品名 as ItemButtons()[2]. The list is a member
        // because its records are known by address; a click hands back the same pointer that of()
        // returns.
        list = {rec(u"日付", siGetudoLimit, "RECDATE"), rec(u"費目", siHimoku, "AiteCode"),
                rec(u"品名", siHinmei, "HinmeiName"), rec(u"金額", siGaku, "KINGAKU"),
                rec(u"税率", siZeiRitu, "ZEIRITU"), rec(u"数量", siQuantity, "QUANTITY"),
                rec(u"備考", siBikou, "BIKOU"), rec(u"集計", siReceipt, "RECKIND"),
                rec(u"なし", siNon, "STYLE"), rec(u"店", siShop, "ShopName")};
        f().SetToolBtnList(list, 0);
        world->screen->AttachSelecter();
    }
    void TearDown() override
    {
        // The window goes before the settings it was given by reference, and both go before the
        // base fixture takes down the book they work on.
        world.reset();
        settings.reset();
        AssistBookFixture::TearDown();
    }
    // Builds one button record tied to the column of that name in mod->MeisaiClt. Captions are
    // Japanese and come as UTF-16 literals, field names are plain Latin-1, hence the two
    // conversions.
    TToolBtnRec rec(const char16_t* name, TSelecterItem item, const char* field)
    {
        TToolBtnRec r;
        SetToolBtnRec(r, QString::fromUtf16(name), item, mod->MeisaiClt.FindField(QString::fromLatin1(field)),
                      nullptr, nullptr);
        return r;
    }
    // Gives the address of the first record with this item, or null if the list has none. The
    // pointer leads into the list itself, so it is stale once the list is assigned anew.
    TToolBtnRec* of(TSelecterItem item)
    {
        // By reference: a copy would yield the address of a loop variable that is gone on return.
        for (TToolBtnRec& r : list)
            if (r.SelecterItem == item) return &r;
        return nullptr;
    }
    TFormSelecter& f() { return *world->selecter; }
    // Shoots the whole main window, so a docked selecter appears in its surroundings. A floating
    // one is a window of its own and has to be shot directly.
    void shot(const char* name) { EXPECT_TRUE(zk::test::ShootWindow(world->main, QString::fromLatin1(name))); }

    std::unique_ptr<TMyRegistryIniFile> settings;
    std::unique_ptr<TSelecterStandInMain> world;
    TToolBtnList list;
};

enum class Call { Set, ShowItem };
enum class Mode { Neither, Pinned, Floating };
// One row of the table: the item, which of the two calls opens it, the mode and visibility before
// the call, then the page and visibility expected after it.
struct PageCase {
    TSelecterItem item;
    Call call;
    Mode mode;
    bool visibleBefore;
    TSelecterPage page;
    bool visibleAfter;
};

TEST_F(FormSelecterFixture, EachItemOpensItsPage)
{
    // SetUp turned the automatic popup on; the visibilities in the table hold with it off. That is
    // why 品名 set on a hidden window picks its page and still stays hidden.
    CommonState().SetSelectorAutoPupup(false);
    const PageCase cases[] = {
        // hide or an empty page for the fields without choices
        {siBikou, Call::Set, Mode::Neither, true, spOff, false},
        {siBikou, Call::Set, Mode::Pinned, true, spOff, true},
        {siNon, Call::Set, Mode::Floating, true, spOff, true},
        {siBikou, Call::ShowItem, Mode::Neither, true, spOff, false},
        {siBikou, Call::ShowItem, Mode::Pinned, true, spOff, true},
        {siNon, Call::ShowItem, Mode::Neither, false, spOff, true},
        {siReceipt, Call::Set, Mode::Neither, true, spOff, true},
        // the line change shows the window only when it is up already
        {siHinmei, Call::Set, Mode::Neither, false, spSelector, false},
        {siHinmei, Call::Set, Mode::Neither, true, spSelector, true},
        {siHinmei, Call::ShowItem, Mode::Neither, false, spSelector, true},
        {siShop, Call::Set, Mode::Pinned, true, spSelector, true},
        {siHimoku, Call::Set, Mode::Neither, true, spTree, true},
        {siHimoku, Call::ShowItem, Mode::Floating, false, spTree, true},
        {siGetudoLimit, Call::Set, Mode::Neither, true, spCalender, true},
        {siGetudoLimit, Call::ShowItem, Mode::Neither, false, spOff, false},
        // tax rates: the rate grid on a line change, the keypad when asked for
        {siZeiRitu, Call::Set, Mode::Neither, true, spSelector, true},
        {siZeiRitu, Call::ShowItem, Mode::Neither, true, spCalc, false},
        {siZeiRitu, Call::ShowItem, Mode::Pinned, false, spCalc, true},
        // amounts: the keypad only when pinned or floating
        {siGaku, Call::Set, Mode::Neither, true, spOff, false},
        {siGaku, Call::Set, Mode::Pinned, true, spCalc, true},
        {siGaku, Call::Set, Mode::Floating, true, spCalc, true},
        {siQuantity, Call::Set, Mode::Neither, true, spOff, false},
        {siQuantity, Call::ShowItem, Mode::Floating, false, spCalc, true},
        {siGaku, Call::ShowItem, Mode::Neither, true, spCalc, false},
    };
    for (const PageCase& c : cases) {
        // Names the failing row by its enum numbers: a remark set while pinned and visible ends in
        // "call 0 mode 1 visible 1".
        const QString what = QStringLiteral("item %1 call %2 mode %3 visible %4")
                                 .arg(int(c.item)).arg(int(c.call)).arg(int(c.mode)).arg(c.visibleBefore);
        // Both switches are written for each row, so Neither clears them and no row inherits the
        // mode of the one before.
        f().SetFloating(c.mode == Mode::Floating);
        f().SetPinned(c.mode == Mode::Pinned);
        // The reset comes before the show or hide, so that visibleBefore is the last state the
        // window gets ahead of the call under test.
        f().ResetSelecter();
        if (c.visibleBefore) f().ShowSelecter(true);
        else f().HideSelecter();
        if (c.call == Call::Set) f().SelecterSet(of(c.item), *mod, nullptr, false, QString());
        else f().ShowSelecterItem(of(c.item), ssDeru, 60, kGroceries, dsNormal);
        EXPECT_EQ(f().ActivePage(), c.page) << what.toStdString();
        EXPECT_EQ(f().isVisible(), c.visibleAfter) << what.toStdString();
    }
    f().SetFloating(false);
    f().SetPinned(false);
}

TEST_F(FormSelecterFixture, TopCodesFollowTheItemAndThePage)
{
    // The same item can lead to different roots: siHimoku on the expense page with mode 60 starts
    // at 2, 51 and 52, while mode 50 gives tnNon and just the current category, kFood.
    struct Case {
        TSelecterItem item;
        TSyuSiIdo page;
        int himokuMode;
        TTopNodeMode mode;
        std::vector<int> tops;
    };
    const Case cases[] = {
        {siHimoku, ssDeru, 60, tnDeruKouza, {2, 51, 52}}, {siHimoku, ssIri, 60, tnIriKouza, {1, 51, 52}},
        {siHimoku, ssKouza, 60, tnAll, {1, 2, 51, 52}},   {siHimoku, ssDeru, 50, tnNon, {kFood}},
        {siKouza, ssDeru, 60, tnAll, {1, 2, 51, 52}},     {siKariCode, ssKouza, 60, tnKouzaDeru, {51, 52, 2}},
        {siKasiCode, ssKouza, 60, tnKouzaIri, {51, 52, 1}}, {siPrePayedIri, ssKouza, 60, tnIri, {1}},
        {siPrePayed, ssKouza, 60, tnKouza, {51, 52}},     {siCredit, ssDeru, 60, tnKouza, {51, 52}},
        {siHinmei, ssDeru, 60, tnNon, {kFood}},
    };
    for (const Case& c : cases) {
        // The three inputs are set straight on the data module, with no page opened, because the
        // node mode is worked out from them on request.
        TDatModSelecter& s = f().DatModSelecter();
        s.SetSelecterItem(c.item);
        s.SetSyuSiIdo(c.page);
        s.SetHimokuMode(c.himokuMode, {}, {});
        EXPECT_EQ(f().GetTopNodeMode(), c.mode) << int(c.item) << " page " << int(c.page);
        // kFood is passed in each time but comes out for tnNon alone. The vectors are compared in
        // order, so {51, 52, 2} also fixes that the asset roots come before the expense root.
        EXPECT_EQ(TopCodesOf(f().GetTopNodeMode(), kFood), c.tops) << int(c.item);
    }
}

TEST_F(FormSelecterFixture, CalendarSettingsPerItem)
{
    // The limit items differ in how they treat a day outside the period: siGetudoLimit warns and
    // refuses, siGetudoWarnLimit warns and allows, siGetudoNoLimit allows without a warning.
    struct Case {
        TSelecterItem item;
        TCalendarMode mode;
        bool ext, allow, warn;
    };
    const Case cases[] = {{siReceiptDate, cmGetudo, false, true, false},
                          {siGetudoLimit, cmGetudo, true, false, true},
                          {siGetudoWarnLimit, cmGetudo, true, true, true},
                          {siGetudoNoLimit, cmGetudo, true, true, false},
                          {siPayDate, cmNormal, false, true, false}};
    for (const Case& c : cases) {
        f().CalenderPageSet(c.item, 2024, 5, QDate(2024, 5, 10), QDate(2024, 5, 1), QDate(2024, 5, 31), 0, 12, 0, 0);
        const TMyCalendarModel& m = f().MyCalendar()->Model();
        EXPECT_EQ(m.CalendarMode(), c.mode) << int(c.item);
        EXPECT_EQ(m.ExtLimit(), c.ext) << int(c.item);
        EXPECT_EQ(m.AlowOutRange(), c.allow) << int(c.item);
        EXPECT_EQ(m.WarnOutRange(), c.warn) << int(c.item);
        EXPECT_TRUE(f().MyCalendar()->ShowButtom());
        EXPECT_EQ(f().ActivePage(), spCalender);
        EXPECT_EQ(f().MyCalendar()->Date(), QDate(2024, 5, 10));
        // Assist is unavailable for each of these items once the calendar page is up.
        EXPECT_FALSE(f().Action(QStringLiteral("ActAsist"))->isEnabled());
    }
    // Read-only: no day can be chosen.
    f().SetKakiKataAction(kkRead);
    // The mode is switched before the page is set, and the page then comes up with selection off.
    // The empty QDate() means there is no current day to mark.
    f().CalenderPageSet(siGetudoLimit, 2024, 5, QDate(), QDate(2024, 5, 1), QDate(2024, 5, 31), 0, 12, 0, 0);
    EXPECT_FALSE(f().MyCalendar()->Model().AllowSelect());
    f().SetKakiKataAction(kkAuto);
    // A fiscal year or month of 0 clears the period and leaves the page.
    f().SetActivePage(spSelector);
    // The page was put on the choice grid just before, as the calls above left the calendar up;
    // otherwise an untouched page could not be told from a newly opened calendar.
    for (auto [nendo, getudo] : {std::pair{0, 5}, std::pair{2024, 0}}) {
        f().CalenderPageSet(siGetudoLimit, nendo, getudo, QDate(2024, 5, 10), QDate(2024, 5, 1), QDate(2024, 5, 31),
                            0, 12, 0, 0);
        EXPECT_FALSE(f().CalendarStart().isValid());
        EXPECT_FALSE(f().CalendarEnd().isValid());
        EXPECT_EQ(f().ActivePage(), spSelector);
    }
}

TEST_F(FormSelecterFixture, ChoicesCarryTheirValueAndReleaseTheSwitches)
{
    // A reference to the screen's own list. It keeps growing, so the expected sizes below run 1,
    // 2, 3 until it is cleared ahead of the keypad part.
    auto& got = world->screen->received;
    // An item from the choice grid, with its record; 一括 goes out and is released.
    f().SelecterSet(of(siHinmei), *mod, nullptr, false, QString());
    f().ShowSelecter(true);
    // Without a chosen row nothing would be sent, and the reads of got[0] would fall outside the
    // list.
    ASSERT_GT(f().FrSelecter()->SelCODE(), 0);
    f().SetIkkatu(true);
    f().DoSendValue(f().FrSelecter(), {}, Qt::Key_Return);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Code, f().FrSelecter()->SelCODE());
    EXPECT_EQ(got[0].HinmeiRec.CODE, got[0].Code);
    EXPECT_TRUE(got[0].All);
    EXPECT_EQ(got[0].Key, int(Qt::Key_Return));
    // The switch was still on when the choice went out, as got[0].All shows, and is off
    // afterwards, so the next choice is not sent for the whole batch by accident.
    EXPECT_FALSE(f().Ikkatu());
    EXPECT_FALSE(f().Asist());
    // The sending state ends with the call; were it to stay set, the calendar would stop following
    // the line, as the part with onSend below shows.
    EXPECT_FALSE(f().Sending());

    // A calendar day carries the date only; the payment month its first day.
    f().CalenderPageSet(siGetudoLimit, 2024, 5, QDate(2024, 5, 10), QDate(2024, 5, 1), QDate(2024, 5, 31), 0, 12, 0,
                        0);
    f().DoSendValue(f().MyCalendar(), {}, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Value.typeId(), QMetaType::QDate);
    EXPECT_EQ(got[1].Value.toDate(), QDate(2024, 5, 10));
    EXPECT_EQ(got[1].Code, 0);
    // Just the item changes; the calendar still stands on 10 May. The 1 May received therefore
    // comes from the sending step and not from a new calendar date.
    f().DatModSelecter().SetSelecterItem(siPayGetudo);
    f().DoSendValue(f().MyCalendar(), {}, 0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].Value.toDate(), QDate(2024, 5, 1));

    // While a choice is sent the calendar does not follow the line.
    world->screen->onSend = [this](TFormSelecter& s, const TSelecterSendData&) { s.SetCalenderDate(QDate(2024, 5, 20)); };
    // Puts the calendar back on 10 May. During the send the screen's handler asks for 20 May, and
    // the date read afterwards must still be the 10th.
    f().CalenderPageSet(siGetudoLimit, 2024, 5, QDate(2024, 5, 10), QDate(2024, 5, 1), QDate(2024, 5, 31), 0, 12, 0,
                        0);
    f().DoSendValue(f().MyCalendar(), {}, 0);
    EXPECT_EQ(f().MyCalendar()->Date(), QDate(2024, 5, 10));
    // With the handler gone the same request is made outside a send and does move the calendar,
    // which shows that it was the sending that held it back.
    world->screen->onSend = {};
    f().SetCalenderDate(QDate(2024, 5, 20));
    EXPECT_EQ(f().MyCalendar()->Date(), QDate(2024, 5, 20));

    // An amount from the keypad.
    f().SetPinned(true);
    // Pinned beforehand, because an amount set with neither mode leads to the empty page and not
    // to the keypad.
    f().SelecterSet(of(siGaku), *mod, nullptr, false, QString());
    f().FrCalclater()->InputKey(u'7');
    f().FrCalclater()->InputKey(u'5');
    // Emptied so that the amount is got[0] again; the digits 7 and 5 entered in turn must arrive
    // as the number 75.
    got.clear();
    f().DoSendValue(f().FrCalclater(), {}, Qt::Key_Return);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_DOUBLE_EQ(got[0].Value.toDouble(), 75.0);
    f().SetPinned(false);
}

TEST_F(FormSelecterFixture, ANewCategoryReadsItsListAndTheSubItemsOfItsChoiceOnce)
{
    // A receipt whose lines take their category each: 精肉, then お茶.
    Voucher(ssDeru, dsReceipt, 7, 0, QDate(2024, 5, 10));
    Lines({{.DataNo = 1, .Kari = kMeat, .Kasi = kCash, .Kingaku = 300, .Style = dsReceipt},
           {.DataNo = 2, .Kari = kTea, .Kasi = kCash, .Kingaku = 120, .Style = dsReceipt}});
    // Replaces the list from SetUp, and with it the records the buttons pointed to, so the new
    // list is handed to the window at once. The category is tied to KARICODE here, not to
    // AiteCode.
    list = {rec(u"費目", siHimoku, "KARICODE"), rec(u"品名", siHinmei, "HinmeiName"),
            rec(u"使用者", siPerson, "PersonName")};
    f().SetToolBtnList(list, 0);
    f().ClearSelecterData();
    f().ShowSelecter(true);
    TFrameFukuHinmei& sub = *f().FrFukuHinmei();
    // Moves to a line and returns how many SQL statements the change of item ran. The count is
    // taken after SetRecNo, so the cursor move itself is not part of it. Lines count from 1.
    auto move = [&](int line, TSelecterItem item) {
        mod->MeisaiClt.SetRecNo(line);
        const uint64_t before = zk::db::StatementsRun();
        f().SelecterSet(of(item), *mod, nullptr, false, QString());
        return zk::db::StatementsRun() - before;
    };

    // Once over both kinds of list, so that the tables' keys are known.
    move(1, siHinmei);
    move(1, siPerson);
    // Drops the lists the two moves above read, while the table keys they looked up stay known.
    // The next count then holds the list queries alone.
    f().ClearSelecterData();

    // From the tree to the choice page: the dock shows the sub-items of the
    // first choice, 牛肉, not what it held before.
    move(1, siHimoku);
    EXPECT_EQ(move(1, siHinmei), 2u) << "the items of 精肉 and the sub-items of 牛肉";
    EXPECT_EQ(f().ActivePage(), spSelector);
    EXPECT_TRUE(f().PnlFukuHinmei()->isVisible());
    EXPECT_EQ(f().FrSelecter()->SelCODE(), kBeef);
    // The dock has to follow the first row of the new list: its parent item must equal the code
    // selected in the grid, or the sub-items would belong to another item.
    EXPECT_EQ(sub.OyaCode(), kBeef);
    EXPECT_EQ(codes(sub.FukuSelecterClt()), QList<int>{kMince});

    // The choice page up already when the category changes.
    EXPECT_EQ(move(2, siHinmei), 2u) << "the items of お茶 and the sub-items of 緑茶";
    // The page does not change this time, so the dock cannot rely on a page switch to refresh; the
    // new category alone has to bring it from 牛肉 to 緑茶.
    EXPECT_EQ(sub.OyaCode(), kGreenTea);
    EXPECT_EQ(codes(sub.FukuSelecterClt()), QList<int>{kBarleyTea});

    // Persons have no sub-items; back on the first line both lists are kept.
    move(2, siPerson);
    EXPECT_FALSE(f().PnlFukuHinmei()->isVisible());
    // Zero statements: the lists of 精肉 and of 牛肉 are still held, although お茶 and the persons were
    // shown in between. The dock has to come back from what is kept.
    EXPECT_EQ(move(1, siHinmei), 0u);
    EXPECT_TRUE(f().PnlFukuHinmei()->isVisible());
    EXPECT_EQ(sub.OyaCode(), kBeef);
    EXPECT_EQ(codes(sub.FukuSelecterClt()), QList<int>{kMince});

    // A cleared assistant reads them again.
    f().ClearSelecterData();
    // The same move cost nothing a moment ago; after the clear it costs the two queries again, so
    // the zero above came from kept lists.
    EXPECT_EQ(move(1, siHinmei), 2u);
    EXPECT_EQ(codes(sub.FukuSelecterClt()), QList<int>{kMince});
}

TEST_F(FormSelecterFixture, NothingIsSentWithoutAChoiceOrInReadOnlyMode)
{
    auto& got = world->screen->received;
    // No open list: no choice (code -1).
    f().SelecterSet(of(siHinmei), *mod, nullptr, false, QString());
    // Closing the list after the page is set leaves the grid in place with no row behind it. The
    // next line makes sure of the -1, or the empty result would prove nothing.
    f().DatModSelecter().SelecterCltClose();
    ASSERT_EQ(f().FrSelecter()->SelCODE(), -1);
    f().DoSendValue(f().FrSelecter(), {}, Qt::Key_Return);
    EXPECT_TRUE(got.empty());

    // Read-only: Enter tells so in a box, a click as a hint; nothing goes out.
    QStringList hints;
    // Collects the hint texts in place of showing them, so that their exact wording and number can
    // be compared.
    f().ShowHint = [&hints](const QPoint&, const QString& text) { hints << text; };
    f().SelecterSet(of(siHinmei), *mod, nullptr, false, QString());
    f().SetKakiKataAction(kkRead);
    // Forgets earlier prompts, so the comparison below proves one box and no more.
    prompt.asked.clear();
    f().DoSendValue(f().FrSelecter(), {}, Qt::Key_Return);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("閲覧モードです。")});
    // Key 0 stands for a mouse choice. It must add a hint and no second box.
    f().DoSendValue(f().FrSelecter(), {}, 0);
    EXPECT_EQ(hints, QStringList{QStringLiteral(" 閲覧モードです ")});
    // The list was empty before the read-only part as well, so this one check covers both refused
    // sends.
    EXPECT_TRUE(got.empty());
    f().SetKakiKataAction(kkAuto);
}

TEST_F(FormSelecterFixture, AssistTurnsTheModeIntoChangeAndAssistedChoicesFeed)
{
    auto& got = world->screen->received;
    f().SelecterSet(of(siHinmei), *mod, nullptr, false, QString());
    // With assist on, a request for kkAuto ends as kkChange, but kkRead is kept: assist must not
    // open a read-only book for writing.
    f().SetAsist(true);
    f().SetKakiKataAction(kkAuto);
    EXPECT_EQ(f().KakiKata(), kkChange);
    EXPECT_TRUE(f().Action(QStringLiteral("ActChange"))->isChecked());
    f().SetKakiKataAction(kkRead);
    EXPECT_EQ(f().KakiKata(), kkRead);
    f().SetAsist(false);
    // With assist off the requested mode stands, and it is also written to CommonState(), where it
    // outlives this window.
    f().SetKakiKataAction(kkAppend);
    EXPECT_EQ(f().KakiKata(), kkAppend);
    EXPECT_EQ(CommonState().MainKakikata(), kkAppend);

    // A choice the assist found, made in 自動 or 追加, goes out as 改行.
    for (TKakiKata mode : {kkAuto, kkAppend}) {
        f().SetKakiKataAction(mode);
        // Set by hand in place of a real assist search, and set again for each mode so that the
        // second pass does not depend on what the first send left.
        f().DatModSelecter().Asisted = true;
        got.clear();
        f().DoSendValue(f().FrSelecter(), {}, Qt::Key_Return);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].Kakikata, kkFeed) << int(mode);
    }
    // The counterpart: without an assisted choice the mode goes out as it is.
    f().DatModSelecter().Asisted = false;
    f().SetKakiKataAction(kkChange);
    got.clear();
    f().DoSendValue(f().FrSelecter(), {}, Qt::Key_Return);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Kakikata, kkChange);
}

TEST_F(FormSelecterFixture, EmbeddedModesBecomeChange)
{
    const std::pair<TKakiKata, TKakiKata> cases[] = {{kkAuto, kkChange}, {kkAppend, kkChange},   {kkFeed, kkChange},
                                                     {kkFeedEmpty, kkChange}, {kkChange, kkChange}, {kkRead, kkRead}};
    for (auto [before, after] : cases) {
        // Leaves the embedded state first. The conversion is expected from switching it on, so
        // each row needs a fresh switch after its starting mode is set.
        f().SetEmbedMode(false);
        f().DatModSelecter().SetKakiKata(before);
        f().SetEmbedMode(true);
        EXPECT_EQ(f().KakiKata(), after) << int(before);
    }
    // Still embedded from the last row. Automatic and batch writing are hidden there, while
    // change, the mode the writing modes turn into, stays on offer.
    EXPECT_FALSE(f().Action(QStringLiteral("ActAuto"))->isVisible());
    EXPECT_FALSE(f().Action(QStringLiteral("ActIkkatu"))->isVisible());
    EXPECT_TRUE(f().Action(QStringLiteral("ActChange"))->isVisible());
    f().SetEmbedMode(false);
    EXPECT_TRUE(f().Action(QStringLiteral("ActAuto"))->isVisible());
}

TEST_F(FormSelecterFixture, StoredSizesNeverRestoreBelow300)
{
    const std::pair<int, int> cases[] = {{120, 90}, {300, 300}, {640, 480}};
    // Width and height are raised separately to at least 300: 120 by 90 becomes 300 by 300, 300
    // stays as the exact limit, and 640 by 480 is taken as stored.
    for (auto [w, h] : cases) {
        settings->WriteInteger(QStringLiteral("Selecter"), QStringLiteral("SelecterWidth"), w);
        settings->WriteInteger(QStringLiteral("Selecter"), QStringLiteral("SelecterHeight"), h);
        f().ReadSetting();
        EXPECT_EQ(f().width(), std::max(300, w));
        EXPECT_EQ(f().height(), std::max(300, h));
    }
    // The first run writes the panel sizes; a resize saves the window's.
    EXPECT_EQ(settings->ReadInteger(QStringLiteral("Selecter"), QStringLiteral("SelecterPanelWidth"), 0), 150);
    f().ShowSelecter(true);
    f().resize(420, 380);
    // The loop last stored 640, so 420 can only have been written by the resize.
    EXPECT_EQ(settings->ReadInteger(QStringLiteral("Selecter"), QStringLiteral("SelecterWidth"), 0), 420);
}

TEST(SelecterRect, FitsIntoTheMainWindow)
{
    // The limits follow from this size: the width is capped at half of 1000, so 700 becomes 500,
    // and the height at 600 less 100, so 700 becomes 500 too.
    const QSize client(1000, 600);
    struct Case {
        QRect proposed, fitted;
    };
    const Case cases[] = {
        {{600, 20, 300, 400}, {600, 20, 300, 400}},     // fits
        {{600, -30, 300, 400}, {600, 0, 300, 400}},     // above the top
        {{600, 10, 300, 700}, {600, 10, 300, 500}},     // taller: ends 100 short
        {{-50, 10, 300, 400}, {0, 10, 300, 400}},       // left of the window
        {{100, 10, 700, 400}, {100, 10, 500, 400}},     // wider than half
    };
    for (const Case& c : cases) EXPECT_EQ(AdjustSelecterRectIn(c.proposed, client), c.fitted) << c.proposed.x();
}

TEST_F(FormSelecterFixture, DockedBoundsGoBackToTheScreenAndFloatingHasNoParent)
{
    TSelecterStandInScreen& screen = *world->screen;
    f().ShowSelecter(true);
    // On showing, the window takes the rectangle the screen proposes; later the flow turns round
    // and the screen receives the bounds.
    EXPECT_EQ(f().geometry(), screen.proposed);
    EXPECT_EQ(f().parentWidget(), &world->main);
    f().setGeometry(380, 60, 320, 340);
    // Hiding is the moment the docked bounds go back, so a place the user dragged the window to is
    // kept by the screen.
    f().HideSelecter();
    EXPECT_EQ(screen.SelecterRect(), QRect(380, 60, 320, 340));
    // The close button only hides.
    f().ShowSelecter(true);
    f().close();
    EXPECT_FALSE(f().isVisible());

    f().ShowSelecter(true);
    f().SetFloating(true);
    EXPECT_EQ(f().parentWidget(), nullptr);
    EXPECT_TRUE(f().windowFlags() & Qt::Tool);
    // Qt hides a widget when its parent or window flags change, so a visible window has to be
    // shown again after the switch to floating.
    EXPECT_TRUE(f().isVisible());
    // The pin is offered only while docked; it goes with the switch to floating and is back after
    // docking.
    EXPECT_FALSE(f().Action(QStringLiteral("ActPin"))->isVisible());
    f().SetFloating(false);
    EXPECT_EQ(f().parentWidget(), &world->main);
    EXPECT_TRUE(f().Action(QStringLiteral("ActPin"))->isVisible());

    // Detaching forgets the screen and writes the docked bounds back.
    f().setGeometry(390, 70, 310, 330);
    // Called with the window still docked and visible, so the bounds must be written back before
    // the link to the screen is cut.
    screen.DetachSelecter();
    EXPECT_EQ(f().LinkForm(), nullptr);
    EXPECT_EQ(screen.SelecterRect(), QRect(390, 70, 310, 330));
}

TEST_F(FormSelecterFixture, ItemButtonsAndPictures)
{
    // Fields without choices get no button; the pin is last.
    std::vector<QString> captions;
    // Ten records give eight captions: 備考 and なし are left out, the rest keep the order of the
    // list.
    for (QToolButton* b : f().ItemButtons()) captions.push_back(b->text());
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("日付"), QStringLiteral("費目"), QStringLiteral("品名"), QStringLiteral("金額"), QStringLiteral("税率"), QStringLiteral("数量"),
                                              QStringLiteral("集計"), QStringLiteral("店")}));
    TToolBtnRec* clicked = nullptr;
    // The clicking state is checked inside the handler, as it holds only while the click is
    // handled and is off again after it.
    f().OnToolBtnClick = [&](TFormSelecter& s, TToolBtnRec* r) {
        clicked = r;
        EXPECT_TRUE(s.ToolBtnClicking());
    };
    f().ShowSelecter(true);
    // No record ahead of 品名 is left out, so button 2 is also record 2 of the list.
    QTest::mouseClick(f().ItemButtons()[2], Qt::LeftButton);
    EXPECT_EQ(clicked, of(siHinmei));
    EXPECT_FALSE(f().ToolBtnClicking());
    EXPECT_EQ(f().TargetField(), of(siHinmei)->DisplayField);

    f().SelecterSet(of(siHinmei), *mod, nullptr, false, QString());
    // A change of line marks the button too, without a click, so the row of buttons shows which
    // item the page belongs to.
    EXPECT_TRUE(f().ItemButtons()[2]->isChecked());
    // Lets the event loop run so that the new page is laid out and painted before the picture is
    // taken.
    zk::test::Spin(50);
    shot("selecter-docked-choice-grid.png");
    f().ShowFukuHinmei();
    zk::test::Spin(50);
    shot("selecter-sub-item-dock.png");
    f().SelecterSet(of(siHimoku), *mod, nullptr, false, QString());
    zk::test::Spin(50);
    shot("selecter-tree.png");
    f().SelecterSet(of(siGetudoLimit), *mod, nullptr, false, QString());
    zk::test::Spin(50);
    shot("selecter-calendar.png");
    // Pinned for the picture, as the amount would otherwise bring up an empty page.
    f().SetPinned(true);
    f().SelecterSet(of(siGaku), *mod, nullptr, false, QString());
    zk::test::Spin(50);
    shot("selecter-calculator.png");
    f().SetPinned(false);
    f().SetFloating(true);
    zk::test::Spin(50);
    EXPECT_TRUE(zk::test::ShootWindow(f(), QStringLiteral("selecter-floating.png")));
    f().SetFloating(false);
}

}  // namespace
