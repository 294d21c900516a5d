// The line grid's companion: the remembered values in the band headers and
// the assistant's writes into the lines and the voucher header, with the
// assistant window docked beside a stand-in screen.
#include "MeisaiTestValues.h"
#include "EntryBookFixture.h"
#include "FrameMeisai.h"
#include "MemWidthStore.h"
#include "MeisaiSelecterLink.h"
#include "MeisaiSubRules.h"
#include "SelecterStandInScreen.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "DataUtility.h"
#include "Field.h"
#include "MyCalendar.h"
#include "MyRegistryIniFile.h"
#include "TestSupport.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zk::entrytest;
using zk::ds::TClientDataSet;

namespace {

// One row of the write-mode table: the inputs and the expected pair of mode and append flag.
struct ModeCase {
    const char* name;
    TWriteModeInput in;
    TWriteMode out;
};

// Tests the decision that comes before a write: which mode really applies to what the assistant
// sent, and whether a new line is appended for it.
TEST(MeisaiSubRules, WriteModeAndAppend)
{
    // The arguments are positional: sent mode, assistant's mode, lines target, first and second
    // auto column, shift, line being edited, style, node type, row editable, target empty.
    // Swapping two of the flags would still compile.
    auto in = [](TKakiKata sent, TKakiKata sel, bool lines, bool c1, bool c2, bool shift, bool editing,
                 TDataStyle style, int node, bool canEdit, bool empty) {
        TWriteModeInput i;
        i.Sent = sent;
        i.SelecterMode = sel;
        i.LinesTarget = lines;
        i.C1 = c1;
        i.C2 = c2;
        i.Shift = shift;
        i.LineEditing = editing;
        i.Style = style;
        i.NodeType = node;
        i.CanEditRow = canEdit;
        i.TargetEmpty = empty;
        return i;
    };
    // Neighbouring cases differ in little, to show what decides. The second auto column appends
    // for node type 60 but not for 50 or a receipt. A feed on column 1 becomes kkFeedEmpty while
    // the assistant is in auto, yet stays kkFeed in change mode. An empty line turns the append of
    // column 1 into a feed without append, unless the row may not be edited.
    const ModeCase cases[] = {
        {"header targets always change", in(kkAuto, kkAuto, false, false, false, false, false, dsNormal, 60, true, false),
         {kkChange, false}},
        {"sent mode on a plain column", in(kkAuto, kkAuto, true, false, false, false, false, dsNormal, 60, true, false),
         {kkAuto, false}},
        {"first auto column appends", in(kkAuto, kkAuto, true, true, false, false, false, dsNormal, 60, true, false),
         {kkAuto, true}},
        {"second auto column appends for one category",
         in(kkAuto, kkAuto, true, false, true, false, false, dsNormal, 60, true, false), {kkAuto, true}},
        {"second auto column of a group does not",
         in(kkAuto, kkAuto, true, false, true, false, false, dsNormal, 50, true, false), {kkAuto, false}},
        {"second auto column of a receipt does not",
         in(kkAuto, kkAuto, true, false, true, false, false, dsReceipt, 60, true, false), {kkAuto, false}},
        {"feed in auto on column 1 feeds an empty line",
         in(kkFeed, kkAuto, true, true, false, false, false, dsNormal, 60, true, false), {kkFeedEmpty, true}},
        {"feed in change mode stays feed", in(kkFeed, kkChange, true, true, false, false, false, dsNormal, 60, true, false),
         {kkFeed, true}},
        {"shift changes", in(kkAppend, kkAppend, true, false, false, true, false, dsNormal, 60, true, false),
         {kkChange, false}},
        {"auto while editing changes", in(kkAuto, kkAuto, true, false, false, false, true, dsNormal, 60, true, false),
         {kkChange, false}},
        {"an empty line is filled", in(kkAuto, kkAuto, true, true, false, false, false, dsNormal, 60, true, true),
         {kkFeed, false}},
        {"an empty line that may not be edited still appends",
         in(kkAuto, kkAuto, true, true, false, false, false, dsNormal, 60, false, true), {kkAuto, true}},
    };
    for (const ModeCase& c : cases) EXPECT_EQ(DecideWriteMode(c.in), c.out) << c.name;
}

// Tests the step after a write: whether the cursor stays, goes to the next cell or goes to the
// next line, and whether that may append a line.
TEST(MeisaiSubRules, CursorAdvance)
{
    struct Case {
        const char* name;
        // yoko selects sideways movement; grid is false when the value went to the header rather
        // than the lines.
        bool yoko, grid;
        // mode is the mode of the write itself, sel the mode the assistant is set to. They can
        // differ, and the rule looks at both.
        TKakiKata mode, sel;
        TDataStyle style;
        int node;
        // These tell where the written column stands among the auto-append columns: a later one or
        // the first. Both false means a plain column.
        bool later, first;
        TAdvance out;
    };
    using M = TAdvanceMove;
    // In the sideways cases the write mode decides, and a header target stays put. Otherwise style
    // and node type count too: in auto, a later column stays for one category but goes to the next
    // line with append for a receipt or a group. A kkChange write on a later column also advances
    // with append while the assistant is in auto, but stays when it is in change mode.
    const Case cases[] = {
        {"sideways: auto next cell", true, true, kkAuto, kkAuto, dsNormal, 60, false, false, {M::NextCell, false}},
        {"sideways: feed next line", true, true, kkFeed, kkAuto, dsNormal, 60, false, false, {M::NextLine, false}},
        {"sideways: feed-empty appends", true, true, kkFeedEmpty, kkAuto, dsNormal, 60, false, false, {M::NextLine, true}},
        {"sideways: change stays", true, true, kkChange, kkAuto, dsNormal, 60, false, false, {M::Stay, false}},
        {"sideways: header stays", true, false, kkAuto, kkAuto, dsNormal, 60, false, false, {M::Stay, false}},
        {"auto, one category: next line", false, true, kkAuto, kkAuto, dsNormal, 60, false, true, {M::NextLine, false}},
        {"auto, one category, later column: stay", false, true, kkAuto, kkAuto, dsNormal, 60, true, false,
         {M::Stay, false}},
        {"auto, receipt, first column: stay", false, true, kkAuto, kkAuto, dsReceipt, 60, false, true, {M::Stay, false}},
        {"auto, receipt, plain column: next", false, true, kkAuto, kkAuto, dsReceipt, 60, false, false,
         {M::NextLine, false}},
        {"auto, receipt, later column: next, append", false, true, kkAuto, kkAuto, dsReceipt, 60, true, false,
         {M::NextLine, true}},
        {"auto, group, later column: next, append", false, true, kkAuto, kkAuto, dsNormal, 50, true, false,
         {M::NextLine, true}},
        {"change, assistant auto, later column", false, true, kkChange, kkAuto, dsNormal, 60, true, false,
         {M::NextLine, true}},
        {"change otherwise stays", false, true, kkChange, kkChange, dsNormal, 60, true, false, {M::Stay, false}},
        {"feed next line", false, true, kkFeed, kkAuto, dsNormal, 60, false, false, {M::NextLine, false}},
        {"feed-empty next line, append", false, true, kkFeedEmpty, kkAuto, dsNormal, 60, false, false,
         {M::NextLine, true}},
        {"append stays", false, true, kkAppend, kkAppend, dsNormal, 60, false, false, {M::Stay, false}},
    };
    for (const Case& c : cases) {
        // A new input per case keeps values of the previous case from leaking in.
        TAdvanceInput in;
        in.YokoMove = c.yoko;
        in.GridDataSet = c.grid;
        in.Mode = c.mode;
        in.SelecterMode = c.sel;
        in.Style = c.style;
        in.NodeType = c.node;
        in.LaterAutoColumn = c.later;
        in.FirstAutoColumn = c.first;
        EXPECT_EQ(AdvanceAfterSend(in), c.out) << c.name;
    }
}

// Adds a shown main window with the docked assistant to the entry book. SetUp creates that window;
// the grid frame and its link exist once a test calls makeFrame(), directly or through
// threeLines().
class MeisaiSubFixture : public EntryBookFixture {
protected:
    void SetUp() override
    {
        EntryBookFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before mod and dm are used.
        if (HasFatalFailure()) return;
        // These settings are shared state, so each test starts from known values: no sideways
        // movement, no automatic popup, change mode.
        CommonState().SetSelecterYokoMove(false);
        CommonState().SetSelectorAutoPupup(false);
        CommonState().SetKakikata(kkChange);
        settings = std::make_unique<TMyRegistryIniFile>(QStringLiteral("Software/ZumiTest/MeisaiSub"));
        // The window is given a reference to *settings, so settings must be created first and
        // released after it.
        world = std::make_unique<TSelecterStandInMain>(dm, *settings);
        world->main.show();
        // Visibility and focus are tested later, so the window must really be on screen before a
        // test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&world->main));
    }
    void TearDown() override
    {
        // Detaching needs both objects alive. Either may be null when SetUp failed early or a test
        // made no frame.
        if (link && frame) link->Detach(*frame);
        // The frame is the central widget of world's screen. Deleting it first takes it out of its
        // Qt parent, which would otherwise delete it a second time. The link refers to the
        // assistant in world and to mod, so it goes before world and before the base TearDown.
        frame.reset();
        link.reset();
        world.reset();
        settings.reset();
        EntryBookFixture::TearDown();
    }
    // Without ds the fields come from the lines dataset; receipt entries pass the header instead.
    // A target is named where the written field differs from the shown one, as with ShopName and
    // SHOPCODE.
    TToolBtnRec entry(const char* display, TSelecterItem item, const char* name, TClientDataSet* ds = nullptr,
                      const char* target = nullptr)
    {
        TToolBtnRec r;
        TClientDataSet& d = ds ? *ds : mod->MeisaiClt;
        SetToolBtnRec(r, QString::fromUtf8(name), item, d.FindField(QString::fromLatin1(display)),
                      target ? d.FindField(QString::fromLatin1(target)) : nullptr, nullptr);
        return r;
    }
    // The expense page's grid hooked to the docked assistant.
    void makeFrame(TDataStyle style, TToolBtnList l)
    {
        // Kept as a member because tests hand out references and pointers to its entries, which
        // must stay valid after this call.
        list = std::move(l);
        frame = std::make_unique<TFrameMeisai>(*mod, world->screen);
        frame->SetWidthStore(&widths);
        frame->OnConnect();
        // The last index is inclusive, so size minus one offers every entry of the list to the
        // grid.
        frame->PageVeiwSet(style, mod->SyuSiIdo(), list, int(list.size()) - 1);
        world->screen->setCentralWidget(frame.get());
        // The link is attached once the page has its columns, and before the assistant receives
        // its list and connects to the screen.
        link = std::make_unique<TMeisaiSelecterLink>(sel(), *mod);
        link->Attach(*frame);
        sel().SetToolBtnList(list, 0);
        sel().OnConnect(world->screen);
        frame->show();
        // Set last, so that tests start in change mode whatever connecting has done to the mode.
        sel().DatModSelecter().SetKakiKata(kkChange);
    }
    TFormSelecter& sel() { return *world->selecter; }
    // Valid after makeFrame(), since frame is null until then.
    TFrameMeisai_Sub& sub() { return frame->FrMeisaiSub(); }
    void setLine(const char* field, const QVariant& v)
    {
        // Writes to the current line, so callers position with go() first. Edit and Post run the
        // model's normal change path, which is also what makes the band header remember the value.
        TField& f = mod->MeisaiClt.FieldByName(QString::fromLatin1(field));
        mod->MeisaiClt.Edit();
        f.SetValue(v);
        mod->MeisaiClt.Post();
    }
    // A choice of the assistant for an entry, as the window hands it out.
    void choose(TToolBtnRec& r, const TSelecterSendData& d)
    {
        // The entry must become the assistant's current target before the data is sent. The send
        // handler is then called directly, without any input in the window.
        sel().SelecterSet(&r, *mod, nullptr, false, QString());
        sub().SeleceterSendData(sel(), d);
    }
    void threeLines()
    {
        Direct(ssDeru, kClothes, kDay);
        Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 100},
               {.DataNo = 2, .Kari = kClothes, .Kasi = kCash, .Kingaku = 200, .Origin = int(ogIri)},
               {.DataNo = 3, .Kari = kClothes, .Kasi = kCash, .Kingaku = 300}});
        // The tests address these columns by position: 0 date, 1 category, 2 amount, 3 note, 4
        // item.
        makeFrame(dsNormal, {entry("RECDATE", siGetudoLimit, "日付"), entry("KARICODE", siHimoku, "費目"),
                             entry("KINGAKU", siGaku, "金額"), entry("BIKOU", siBikou, "備考"),
                             entry("HinmeiName", siHinmei, "品名")});
    }

    std::unique_ptr<TMyRegistryIniFile> settings;
    std::unique_ptr<TSelecterStandInMain> world;
    std::unique_ptr<TFrameMeisai> frame;
    std::unique_ptr<TMeisaiSelecterLink> link;
    TToolBtnList list;
    // The frame receives this object's address. As the last member it would be destroyed first, so
    // TearDown has to release the frame before the members go.
    MemWidthStore widths;
};

TEST_F(MeisaiSubFixture, RemembersAValueAndWritesItAgain)
{
    threeLines();
    go(1);
    setLine("KINGAKU", money(450));
    EXPECT_EQ(sub().Slot(2).GridValue.value<zk::Currency>(), zk::Currency::fromInt(450));
    EXPECT_EQ(frame->BandHeader().Band(2).Caption, sub().Slot(2).DispText);
    EXPECT_FALSE(sub().Slot(2).DispText.isEmpty());

    // A value set while a new line is made is not remembered.
    mod->SetState(msNewRecord);
    setLine("KINGAKU", money(999));
    mod->SetState(msNormal);
    // The 999 did reach the line, but the slot still holds the 450 from before.
    EXPECT_EQ(sub().Slot(2).GridValue.value<zk::Currency>(), zk::Currency::fromInt(450));

    // A click on the header (or Ctrl+Enter) writes it into the current line.
    go(3);
    frame->Grid().SetSelectedIndex(2);
    sub().GRVMeisaiBands0HeaderClick(2);
    // The write may move the cursor, so the line is looked up again before reading.
    go(3);
    EXPECT_EQ(at("KINGAKU").value<zk::Currency>(), zk::Currency::fromInt(450));
    go(1);
    setLine("KINGAKU", money(120));
    go(3);
    frame->Grid().SetSelectedIndex(2);
    frame->GridKeyAction(13, Qt::ControlModifier, true);  // Ctrl+Enter in the cell's editor
    go(3);
    EXPECT_EQ(at("KINGAKU").value<zk::Currency>(), zk::Currency::fromInt(120));

    // A column that never had a value writes an empty one.
    go(3);
    setLine("BIKOU", QStringLiteral("メモ"));
    // Posting the note has just made slot 3 remember it. Without clearing, the click would write
    // the same text back and prove nothing.
    sub().ClearOldDataArray();
    // Ties the slot to its column again, this time without a value.
    sub().SetSlot(3, 3, mod->MeisaiClt.FindField(QStringLiteral("BIKOU")));
    go(3);
    sub().GRVMeisaiBands0HeaderClick(3);
    go(3);
    EXPECT_TRUE(at("BIKOU").toString().isEmpty());
}

TEST_F(MeisaiSubFixture, HeaderClicksAreRefusedInReadOnlyModeAndOnALockedDay)
{
    threeLines();
    go(1);
    setLine("KINGAKU", money(450));
    go(3);
    sel().DatModSelecter().SetKakiKata(kkRead);
    prompt.asked.clear();
    sub().GRVMeisaiBands0HeaderClick(2);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("閲覧モードです。")});
    go(3);
    EXPECT_EQ(at("KINGAKU").value<zk::Currency>(), zk::Currency::fromInt(300));

    // Back to change mode, so that the second refusal can come from the lock alone.
    sel().DatModSelecter().SetKakiKata(kkChange);
    // The lock lies five days after the page's day, so days before the lock date are covered too.
    CommonState().SetMainLockDate(kDay.addDays(5));
    prompt.asked.clear();
    sub().GRVMeisaiBands0HeaderClick(2);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("編集ロックされた日付です。")});
    go(3);
    EXPECT_EQ(at("KINGAKU").value<zk::Currency>(), zk::Currency::fromInt(300));
}

TEST_F(MeisaiSubFixture, BulkWritesEveryEditableLineAndGoesOff)
{
    threeLines();
    go(1);
    setLine("KINGAKU", money(77));
    sel().ShowSelecter(true);
    sel().SetIkkatu(true);
    go(3);
    sub().GRVMeisaiBands0HeaderClick(2);
    const std::pair<int, qint64> expected[] = {{1, 77}, {2, 200}, {3, 77}};  // line 2 is the income page's
    for (auto [dataNo, amount] : expected) {
        go(dataNo);
        EXPECT_EQ(at("KINGAKU").value<zk::Currency>(), zk::Currency::fromInt(amount)) << dataNo;
    }
    go(3);
    // Bulk mode lasts for one write, so a later click cannot overwrite all lines by surprise.
    EXPECT_FALSE(sel().Ikkatu());
    EXPECT_EQ(at("DATANO").toInt(), 3) << "the cursor comes back";
}

TEST_F(MeisaiSubFixture, AChoiceGoesIntoTheLineAndTheCursorMoves)
{
    threeLines();
    go(1);
    // Starts on another column, so that the later check on the selected field shows the choice
    // moved the grid to the amount.
    frame->Grid().SetSelectedIndex(0);
    TSelecterSendData d;
    d.HinmeiRec.Clear();
    // An amount travels in Value; Code stays 0 because no master entry was chosen.
    d.Code = 0;
    d.Value = QVariant::fromValue(zk::Currency::fromInt(640));
    // The amount is a plain column in this style, so the feed mode passes through unchanged and
    // the cursor goes to the next line without appending.
    d.Kakikata = kkFeed;
    d.Key = Qt::Key_Return;
    int focusCalls = 0;
    sub().OnFocusTarget = [&focusCalls] { ++focusCalls; };
    const int before = mod->MeisaiClt.RecNo();
    choose(list[2], d);
    EXPECT_EQ(mod->MeisaiClt.RecNo(), before + 1) << "改行 moves to the next line";
    // The value belongs in the line that was current when the choice was made, not in the one the
    // cursor moved to.
    go(1);
    EXPECT_EQ(at("KINGAKU").value<zk::Currency>(), zk::Currency::fromInt(640));
    EXPECT_EQ(frame->Grid().SelectedField(), mod->MeisaiClt.FindField(QStringLiteral("KINGAKU")));
    // The focus callback may come later from the event loop, so the test spins for up to two
    // seconds.
    EXPECT_TRUE(zk::test::SpinUntil([&] { return focusCalls == 1; }, 2000)) << "Enter gives the focus back";

    // A line of another page may not be edited: the model says why.
    go(2);
    prompt.asked.clear();
    d.Kakikata = kkChange;
    // No Enter this time, so the refusal is tested without the focus step.
    d.Key = 0;
    choose(list[2], d);
    EXPECT_EQ(prompt.asked.size(), 1) << prompt.asked.join(u'|').toStdString();
    go(2);
    EXPECT_EQ(at("KINGAKU").value<zk::Currency>(), zk::Currency::fromInt(200));
}

TEST_F(MeisaiSubFixture, ReceiptShopAndDateGoToTheHeader)
{
    Voucher(ssDeru, dsReceipt, 7, -1, kDay);
    Lines({{.DataNo = 11, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 100, .Style = int(dsReceipt)},
           {.DataNo = 12, .Kari = kDrinks, .Kasi = kCash, .Kingaku = 200, .Style = int(dsReceipt)}});
    TClientDataSet& h = mod->SiwakeHeaderClt;
    // The first two entries work on the header dataset and the other two on the lines, so one list
    // covers both kinds of target.
    makeFrame(dsReceipt, {entry("RECDATE", siReceiptDate, "日付", &h), entry("ShopName", siShop, "店", &h, "SHOPCODE"),
                          entry("KARICODE", siHimoku, "費目"), entry("KINGAKU", siGaku, "金額")});
    go(12);
    TSelecterSendData d;
    d.HinmeiRec.Clear();
    // Sent as auto, but a header target turns it into a change. With the assistant also in change
    // mode, the cursor stays on its line.
    d.Kakikata = kkAuto;
    d.Name = QStringLiteral("角の八百屋");
    // Creates the shop if it is not there yet, so the code and name sent always belong together.
    d.Code = GetOrAddMasterCode(dm, 5, d.Name, false);
    choose(list[1], d);
    EXPECT_EQ(h.FieldByName(QStringLiteral("ShopName")).AsString(), QStringLiteral("角の八百屋"));
    EXPECT_EQ(at("DATANO").toInt(), 12) << "the cursor stays";

    // The record is reused, so the shop's code and name are cleared before the date is sent.
    d.Code = 0;
    d.Name.clear();
    d.Value = kDay.addDays(3);
    choose(list[0], d);
    EXPECT_EQ(h.FieldByName(QStringLiteral("RECDATE")).AsDate(), kDay.addDays(3));
    EXPECT_EQ(mod->NormalDate(), kDay.addDays(3)) << "the voucher's date is the direct-entry date too";
    EXPECT_EQ(at("DATANO").toInt(), 12);
}

}  // namespace

namespace {

TEST_F(MeisaiSubFixture, TheGridReachesTheWindowThroughItsLink)
{
    threeLines();
    // A combo's list takes the candidates instead of a page of the window.
    sel().SetActivePage(spCalender);
    sel().HideSelecter();
    // A leftover from an earlier list: it must be replaced, not added to.
    QStringList items{QStringLiteral("前の候補")};
    link->SelecterSet(&list[4], items, QString());
    // The assistant takes over the entry, while its page and its hidden state stay as they were.
    EXPECT_EQ(sel().SelecterItem(), siHinmei);
    EXPECT_FALSE(items.contains(QStringLiteral("前の候補")));
    EXPECT_EQ(sel().ActivePage(), spCalender);
    EXPECT_FALSE(sel().isVisible());
    // Alt runs the assist action; after a choice it is off again.
    EXPECT_FALSE(sel().Asist());
    link->ActAsistExecute();
    EXPECT_TRUE(sel().Asist());
    link->UncheckAsist();
    EXPECT_FALSE(sel().Asist());
    // The model's link: the calendar shows only when the window does.
    sel().CalenderPageSet(siGetudoLimit, 2024, 5, kDay, QDate(2024, 5, 1), QDate(2024, 5, 31), 0, 12, 0, 0);
    sel().HideSelecter();
    EXPECT_FALSE(link->CalendarShowing());
    sel().ShowSelecter(true);
    EXPECT_TRUE(link->CalendarShowing());
    link->SetCalendarDate(kDay.addDays(2));
    EXPECT_EQ(sel().MyCalendar()->Date(), kDay.addDays(2));
    // Attaching has also registered the link with the model, which reaches the calendar through
    // it.
    EXPECT_EQ(mod->LinkSelecter(), link.get());
    // Detaching clears the pointers on both sides, so neither the model nor the frame keeps one to
    // a link about to be destroyed. TearDown detaches again, so a second call must do no harm.
    link->Detach(*frame);
    EXPECT_EQ(mod->LinkSelecter(), nullptr);
    EXPECT_EQ(frame->TargetSelecter(), nullptr);
}

}  // namespace
