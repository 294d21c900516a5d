// The grid's window-free decisions: cell colours, footer, commands, keys.
#include "MeisaiGridRules.h"

#include <gtest/gtest.h>

using zk::Currency;
using zk::ds::TFieldType;
using R = TGridStyleRole;

namespace {

// One row of the style table: a cell as the rule sees it, and the role it must come back with.
// TContentCell is filled by position, so a row may stop early and leave the later members at their
// defaults; the name is printed when the row fails.
struct StyleCase {
    const char* name;
    TContentCell cell;
    R expected;
};

// The weekdays matter: 4 May 2024 is a Saturday, 5 May a Sunday, 6 May a Monday. 23 November 2024
// is also a Saturday, which lets one row check that a holiday beats the Saturday colour.
const QDate kSat(2024, 5, 4), kSun(2024, 5, 5), kMon(2024, 5, 6), kHolidaySat(2024, 11, 23);

}  // namespace

TEST(GridGetContentStyle, FollowsLineStateThenCellKind)
{
    auto date = [](QDate d) { return QVariant(d); };
    // A default QVariant is invalid, which is how a null field arrives; it differs from f, a flag
    // that is present and false.
    const QVariant t(true), f(false), nul;
    // The rows fix the precedence. Other mode beats both flags, and reserved beats locked, so -5
    // in a line with both flags set gives ReservedRed. Within a line state the cell decides the
    // variant: negative numbers, Sundays and holidays are red, zero is not. A null cell still
    // takes the colour of its line, and a month column ignores the weekday.
    const std::vector<StyleCase> cases{
        {"no item", {false, 1, TFieldType::ftInteger}, R::Unchanged},
        {"null in other-mode line", {true, nul, TFieldType::ftString, true}, R::OtherMode},
        {"null in locked line", {true, nul, TFieldType::ftString, false, f, t}, R::FixedText},
        {"null in ordinary line", {true, nul, TFieldType::ftString, false, f, f}, R::None},
        {"null, locked but no FIXED column", {true, nul, TFieldType::ftString}, R::None},
        {"reserved and locked: reserved wins", {true, -5, TFieldType::ftCurrency, false, t, t}, R::ReservedRed},
        {"other mode wins over flags", {true, date(kSat), TFieldType::ftDate, true, t, t}, R::OtherModeBlue},
        {"locked line Sunday", {true, date(kSun), TFieldType::ftDate, false, f, t}, R::FixedTextRed},
        {"holiday on Saturday is red", {true, date(kHolidaySat), TFieldType::ftDate}, R::RedFont},
        {"day type public", {true, date(kMon), TFieldType::ftDate, false, {}, {}, QVariant(1)}, R::RedFont},
        {"day type company", {true, date(kMon), TFieldType::ftDate, false, {}, {}, QVariant(2)}, R::None},
        {"plain Saturday", {true, date(kSat), TFieldType::ftDate}, R::BlueFont},
        {"month column on Sunday", {true, date(kSun), TFieldType::ftDate, false, {}, {}, {}, true}, R::None},
        {"zero amount", {true, QVariant::fromValue(Currency()), TFieldType::ftCurrency}, R::None},
        {"minus one amount", {true, QVariant::fromValue(Currency::fromInt(-1)), TFieldType::ftCurrency}, R::RedFont},
        {"negative integer in reserved line", {true, -1, TFieldType::ftInteger, false, t}, R::ReservedRed},
        {"text in reserved line", {true, "x", TFieldType::ftString, false, t}, R::Reserved},
    };
    // The holiday check is passed in, so the results don't depend on a real calendar. Only 23
    // November counts here, which keeps 6 May an ordinary Monday whose colour comes from the day
    // type alone.
    auto holiday = [](const QDate& d) { return d == kHolidaySat; };
    for (const auto& c : cases) EXPECT_EQ(GridGetContentStyle(c.cell, holiday), c.expected) << c.name;
}

TEST(MeisaiFooter, LayoutByStyleAndPage)
{
    // Expected parts of the footer for one style and page. One column, nyu, serves both FootNyu
    // and FootSyutu because the two appear together, and Karigou has no column because it is
    // expected in every row.
    struct Case {
        TDataStyle style;
        TSyuSiIdo page;
        bool sum, nyu, kasi, tax;
    };
    // The account page alone doesn't decide the layout: dsFree on ssKouza keeps the single sum,
    // while dsNormal and dsBill there switch to separate in and out totals. Among these rows only
    // the receipt has the tax button.
    for (const Case& c : std::vector<Case>{{dsReserve, ssDeru, true, false, false, false},
                                           {dsNormal, ssIri, true, false, false, false},
                                           {dsReceipt, ssDeru, true, false, false, true},
                                           {dsFree, ssKouza, true, false, false, false},
                                           {dsNormal, ssKouza, false, true, true, false},
                                           {dsBill, ssKouza, false, true, true, false}}) {
        const TMeisaiFooter f = MeisaiFooterLayout(c.style, c.page);
        EXPECT_EQ(f.FootSum, c.sum) << int(c.style) << int(c.page);
        EXPECT_EQ(f.FootNyu, c.nyu);
        EXPECT_EQ(f.FootSyutu, c.nyu);
        EXPECT_EQ(f.Kasigou, c.kasi);
        EXPECT_TRUE(f.Karigou);
        EXPECT_EQ(f.BtnTax, c.tax);
    }
}

TEST(MeisaiFooter, SumsAndCaptions)
{
    // Four different amounts, so that a swapped argument shows up. 70 is also 100 minus 30, the
    // net of the two sides.
    const Currency kari = Currency::fromInt(100), kasi = Currency::fromInt(30), gaku = Currency::fromInt(70),
                   zei = Currency::fromInt(5);
    // The free style shows one figure: the 70 goes into KariAmount, and KasiAmount stays zero
    // although 30 was passed.
    TMeisaiFooter free = MeisaiFooterLayout(dsFree, ssKouza);
    SetMeisaiSumInfo(free, dsFree, ssKouza, false, false, kari, kasi, gaku, zei);
    EXPECT_EQ(free.KariAmount, gaku);
    EXPECT_EQ(free.KasiAmount, Currency());

    // Same page and amounts as above, but the normal style keeps the sides apart, 100 and 30.
    TMeisaiFooter normal = MeisaiFooterLayout(dsNormal, ssKouza);
    SetMeisaiSumInfo(normal, dsNormal, ssKouza, false, false, kari, kasi, gaku, zei);
    EXPECT_EQ(normal.KariAmount, kari);
    EXPECT_EQ(normal.KasiAmount, kasi);

    // The two flags say whether several rows are selected and whether tax is shown. The same
    // footer is filled twice, so the second call also has to clear what the first one left.
    TMeisaiFooter one = MeisaiFooterLayout(dsReceipt, ssDeru);
    SetMeisaiSumInfo(one, dsReceipt, ssDeru, false, true, kari, kasi, gaku, zei);
    EXPECT_EQ(one.FootSumCaption, QStringLiteral("明細の合計"));
    EXPECT_TRUE(one.Zei);
    EXPECT_EQ(one.ZeiAmount, zei);
    // Several rows: the selection's label, the tax hidden (the caller passes no tax then).
    SetMeisaiSumInfo(one, dsReceipt, ssDeru, true, false, kari, kasi, gaku, zei);
    EXPECT_EQ(one.FootSumCaption, QStringLiteral("選択の合計"));
    EXPECT_FALSE(one.Zei);
    // ZeiAmount held 5 after the first call and zei is passed again, so it is the false flag that
    // brings it back to zero.
    EXPECT_EQ(one.ZeiAmount, Currency());

    struct Cap {
        int bunrui;
        const char16_t *in, *out;
    };
    // Category 58 has a pair of its own, 59, 61 and 63 share one, and 51 gets the plain money-in
    // and money-out captions.
    for (const Cap& c : {Cap{58, u"購入額", u"使用額"}, Cap{59, u"返済額", u"利用額"}, Cap{61, u"返済額", u"利用額"},
                         Cap{63, u"返済額", u"利用額"}, Cap{51, u"入金額", u"出金額"}}) {
        const auto [in, out] = MeisaiKouzaCaptions(THimokuBunrui(c.bunrui));
        EXPECT_EQ(in, QString::fromUtf16(c.in)) << c.bunrui;
        EXPECT_EQ(out, QString::fromUtf16(c.out)) << c.bunrui;
    }
}

TEST(MeisaiHeaderPanels, ByStyle)
{
    using S = TPanelShow;
    // Credit is Unchanged rather than Hidden: TPanelShow has a third state that leaves a panel as
    // it was, and callers must not treat it as a request to hide.
    const auto normal = MeisaiHeaderPanels(dsNormal, ssDeru, true, "店名");
    EXPECT_EQ(normal.Receipt, S::Hidden);
    EXPECT_EQ(normal.Credit, S::Unchanged);
    EXPECT_TRUE(normal.MoveActionVisible);
    // With no shops the shop field is hidden, yet its caption is still filled in.
    const auto receipt = MeisaiHeaderPanels(dsReceipt, ssDeru, false, "店");
    EXPECT_EQ(receipt.Receipt, S::Shown);
    EXPECT_FALSE(receipt.ShopVisible);
    EXPECT_EQ(receipt.ShopCaption, "店");
    // For a bill the page matters as well as the style: automatic payment shows on ssDeru but not
    // on ssKouza, and the credit caption changes between ssIri and ssDeru.
    EXPECT_TRUE(MeisaiHeaderPanels(dsBill, ssDeru, true, "").AutoPayVisible);
    EXPECT_FALSE(MeisaiHeaderPanels(dsBill, ssKouza, true, "").AutoPayVisible);
    EXPECT_EQ(MeisaiHeaderPanels(dsBill, ssIri, true, "").CreditCaption, QStringLiteral("振込口座"));
    EXPECT_EQ(MeisaiHeaderPanels(dsBill, ssDeru, true, "").CreditCaption, QStringLiteral("クレジット名"));
    const auto pre = MeisaiHeaderPanels(dsPrePayed, ssDeru, true, "");
    EXPECT_TRUE(pre.DateInCreditPanel);
    EXPECT_EQ(pre.ReceiptDateCaption, QStringLiteral("購入日"));
    const auto reserve = MeisaiHeaderPanels(dsReserve, ssDeru, true, "");
    EXPECT_FALSE(reserve.BandHeaders);
    EXPECT_FALSE(reserve.JumpVisible);
}

TEST(MeisaiCellRights, LockedAndOtherModeRowsOpenNoCell)
{
    EXPECT_TRUE(IsMeisaiOtherModeRow(true, ssDeru, dsNormal, QVariant(), dsNormal));  // empty ORIGIN
    EXPECT_TRUE(IsMeisaiOtherModeRow(true, ssDeru, dsNormal, int(ogIri), dsNormal));   // another page
    EXPECT_FALSE(IsMeisaiOtherModeRow(true, ssDeru, dsNormal, int(ogDeru), dsNormal));
    // The origin matches the page here, as in the line before, so the missing model alone makes
    // the row count as other mode.
    EXPECT_TRUE(IsMeisaiOtherModeRow(false, ssDeru, dsNormal, int(ogDeru), dsNormal));  // no model
    EXPECT_FALSE(MeisaiCellCanOpen(true, false));
    EXPECT_FALSE(MeisaiCellCanOpen(false, true));
    // An invalid QVariant as the lock flag counts as not locked, so a row without that value can
    // still be edited.
    EXPECT_TRUE(MeisaiCellCanOpen(QVariant(), false));
}

TEST(UpdateLineCommands, EnableTable)
{
    // Starting state in which the commands checked first are all enabled. Each block below copies
    // it and changes only the fields under test, so a failure points to them.
    TLineCommandState base{true, true, false, true, false, true, true, true};
    auto e = UpdateLineCommands(base);
    EXPECT_TRUE(e.Copy && e.Cut && e.ShiftUp && e.InsertPaste && e.AppendPaste && e.SelectAll);

    auto s = base;
    s.EditorOpen = true;  // an open editor disables every row command
    e = UpdateLineCommands(s);
    EXPECT_FALSE(e.Copy || e.Cut || e.InsertPaste || e.AppendPaste);
    // Multi-select isn't a row command, so it stays available while an editor is open.
    EXPECT_TRUE(e.MultiSelect);

    s = base;
    // Inserting at another page's line is refused, but appending is still allowed.
    s.LineCanEdit = false;  // another page's line: copy yes, cut and shift no
    e = UpdateLineCommands(s);
    EXPECT_TRUE(e.Copy);
    EXPECT_FALSE(e.Cut || e.ShiftUp || e.InsertPaste);
    EXPECT_TRUE(e.AppendPaste);

    s = base;
    // LineCanEdit is false here as in the block above, yet InsertPaste is now true: the line's own
    // right counts only when there is a line.
    s.HasLine = false;  // empty grid: editable for insert-paste
    s.LineCanEdit = false;
    e = UpdateLineCommands(s);
    EXPECT_FALSE(e.Copy || e.Cut);
    EXPECT_TRUE(e.InsertPaste);

    s = base;
    // A date lock stops whatever would change the rows; copying only reads them and stays enabled.
    s.DateLocked = true;
    e = UpdateLineCommands(s);
    EXPECT_FALSE(e.Cut || e.InsertPaste || e.AppendPaste);
    EXPECT_TRUE(e.Copy);

    s = base;
    s.ColumnFocused = false;
    // Shifting works on the focused column, so without one both directions are off.
    e = UpdateLineCommands(s);
    EXPECT_FALSE(e.ShiftUp || e.ShiftDown);
    s.BufferFilled = false;
    EXPECT_FALSE(UpdateLineCommands(s).InsertPaste);
}

TEST(MeisaiGridKeyAction, KeyTable)
{
    using A = TGridKeyAct;
    // One key press in a given grid state. take defaults to false, so only rows about candidates
    // need to give it.
    struct Case {
        const char* name;
        int key;
        bool ctrl;
        TGridKeyState s;
        A act;
        bool take = false;
    };
    // The states are built from one another, each adding a single condition to its parent. The
    // order matters: a change to mid or last also reaches the states copied from it further down.
    TGridKeyState mid;
    mid.LineCount = 3;
    TGridKeyState last = mid;
    last.AtLastLine = true;
    TGridKeyState inserting = last;
    inserting.Inserting = true;
    TGridKeyState locked = last;
    locked.DateLocked = true;
    TGridKeyState code = mid;
    code.CodeColumn = true;
    code.CandidateCount = 1;
    TGridKeyState two = code;
    two.CandidateCount = 2;
    TGridKeyState yoko = mid;
    yoko.YokoMove = true;
    TGridKeyState yokoEnd = yoko;
    yokoEnd.LastVisibleColumn = true;
    TGridKeyState always = mid;
    always.AlwaysShowEditor = true;
    // Down on the last line has three outcomes: it appends, does nothing while a new line is being
    // inserted, and is swallowed when the date is locked. Enter takes a candidate only when there
    // is exactly one; with two it just moves on. An editor waiting to open comes before any move.
    const std::vector<Case> cases{
        {"Down in the middle", 40, false, mid, A::NextLine},
        {"Down on the last line appends", 40, false, last, A::AppendLine},
        {"Down on a new line being inserted", 40, false, inserting, A::None},
        {"Down on the last line, date locked", 40, false, locked, A::Consume},
        {"Ctrl+Down", 40, true, mid, A::LastLine},
        {"Enter, one candidate", 13, false, code, A::NextLine, true},
        {"Enter, two candidates", 13, false, two, A::NextLine, false},
        {"Enter across", 13, false, yoko, A::NextColumn},
        {"Enter across at the last column", 13, false, yokoEnd, A::NextLine},
        {"Enter on the last line", 13, false, last, A::AppendLine},
        {"Enter with editor to open", 13, false, always, A::OpenEditor},
        {"Ctrl+Enter", 13, true, mid, A::WriteRemembered},
        {"Alt", 18, false, mid, A::ToggleAssist},
        {"Insert", 45, false, mid, A::Insert},
        {"other key", 65, false, mid, A::None},
    };
    for (const Case& c : cases) {
        const auto r = MeisaiGridKeyAction(c.key, c.ctrl, c.s);
        EXPECT_EQ(r.Act, c.act) << c.name;
        EXPECT_EQ(r.TakeCandidate, c.take) << c.name;
    }
}

TEST(PasteFieldCopied, PageRules)
{
    auto kind = [](int code) { return code == 118 ? ssIri : code >= 200 ? ssDeru : ssKouza; };
    const TCodeList normal{118};
    struct Case {
        const char* field;
        TSyuSiIdo page;
        TDataStyle style;
        QVariant value;
        bool copied;
    };
    // In a receipt the category side depends on the page. On ssIri the debit side refuses 118 but
    // takes account 100; on ssDeru it takes 201, which the credit side refuses. In the normal
    // style the code must be in the chosen list, so 119 fails. The account page leaves out the
    // partner code and KariGaku but copies the note.
    for (const Case& c : std::vector<Case>{
             {"KASICODE", ssIri, dsNormal, 118, true},    // the chosen category
             {"KASICODE", ssIri, dsNormal, 119, false},   // not among them
             {"KASICODE", ssIri, dsReceipt, 118, true},
             {"KARICODE", ssIri, dsReceipt, 118, false},  // an income category on the debit side
             {"KARICODE", ssIri, dsReceipt, 100, true},
             {"KARICODE", ssDeru, dsReceipt, 201, true},
             {"KASICODE", ssDeru, dsReceipt, 201, false},
             {"KINGAKU", ssDeru, dsReceipt, 5, true},
             {"AiteCode", ssKouza, dsNormal, 100, false},
             {"KariGaku", ssKouza, dsNormal, 5, false},
             {"BIKOU", ssKouza, dsNormal, "x", true},
         })
        EXPECT_EQ(PasteFieldCopied(c.field, c.page, c.style, c.value, normal, kind), c.copied)
            << c.field << " " << int(c.page) << " " << int(c.style);
}

TEST(MeisaiGridRules, EnterInTheHeaderEditors)
{
    using E = THeaderEditor;
    struct Case {
        E from, withShops, withoutShops;
    };
    // Two paths meet at HeadBikou and end in the grid: one from Date through Shop, the other from
    // Kouza through PayDate and PayKouza. Shops affect only the first: without them Date skips
    // straight to HeadBikou, and Shop stays where it is.
    const Case cases[] = {
        {E::Date, E::Shop, E::HeadBikou},     {E::Shop, E::HeadBikou, E::Stay},
        {E::Kouza, E::PayDate, E::PayDate},   {E::PayDate, E::PayKouza, E::PayKouza},
        {E::PayKouza, E::HeadBikou, E::HeadBikou}, {E::HeadBikou, E::Grid, E::Grid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeisaiHeaderNextEditor(c.from, true), c.withShops) << int(c.from);
        EXPECT_EQ(MeisaiHeaderNextEditor(c.from, false), c.withoutShops) << int(c.from);
    }
}

TEST(MeisaiGridRules, InputMethodOfAColumn)
{
    struct Case {
        const char* field;
        bool text, codeMode, otherOpen, opens;
    };
    // Name columns such as ShopName open the input method unless code entry is on, and otherOpen
    // overrides that. It does not help KARICODE or RESERVED, which stay closed although they are
    // text, nor columns that aren't text.
    const Case cases[] = {
        {"ShopName", true, false, false, true},  {"ShopName", true, true, false, false},
        {"ShopName", true, true, true, true},    {"BIKOU", true, false, false, true},
        {"HinmeiName", true, true, false, false}, {"KARICODE", true, false, true, false},
        {"RESERVED", true, false, true, false},  {"RECDATE", false, false, true, false},
        {"KINGAKU", false, false, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeisaiImeOpens(QString::fromLatin1(c.field), c.text, c.codeMode, c.otherOpen), c.opens)
            << c.field << c.codeMode << c.otherOpen;
    EXPECT_EQ(MeisaiImeKeyState(243), std::optional<bool>(true));
    EXPECT_EQ(MeisaiImeKeyState(244), std::optional<bool>(false));
    // An empty result means the key says nothing about the input method; it must be kept apart
    // from false, which means closed.
    EXPECT_EQ(MeisaiImeKeyState(0), std::nullopt);
}
