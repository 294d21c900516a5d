// The screens' decisions without a window: items per style, mode refusals,
// panel widths, the voucher pager, the month combos and the jump targets.
#include "DeruScreenRules.h"
#include "EntryBookFixture.h"

#include "Field.h"

#include <QRect>

#include <gtest/gtest.h>

using namespace zk::entrytest;

namespace {

// Checks the rule functions by calling them with plain arguments and comparing what they return,
// so no screen is created. The tests on this fixture build button lists, which need the open
// book's module because the buttons refer to fields of its datasets. The DeruRulesPlain tests
// further down use no book at all. Most tests walk a table of cases and name the failing row in
// the message, so a new rule is usually a new row.
class DeruRules : public EntryBookFixture {
protected:
    // Turns on the eight options that add buttons. MoveMode, UseSyusiHimoku and ShowKouzaOnly keep
    // their defaults, so a test that depends on one of them sets it itself.
    static TDeruBtnOptions all()
    {
        TDeruBtnOptions o;
        o.Quantity = o.Shop = o.Person = o.Partner = o.Tax = o.ZeiAtukai = o.Reserve = o.Bikou = true;
        return o;
    }
    QStringList captions(const TDeruToolBtns& b) const
    {
        QStringList c;
        for (const TToolBtnRec& r : b.List) c << r.Name;
        return c;
    }
    static std::vector<TSelecterItem> items(const TDeruToolBtns& b)
    {
        std::vector<TSelecterItem> v;
        for (const TToolBtnRec& r : b.List) v.push_back(r.SelecterItem);
        return v;
    }
    // Looks for the item at any position, for tests where a button's presence matters and its
    // place does not.
    static bool has(const TDeruToolBtns& b, TSelecterItem i)
    {
        const auto v = items(b);
        return std::find(v.begin(), v.end(), i) != v.end();
    }
};

TEST_F(DeruRules, TheBillStyleWithEveryOptionHasSixteenButtons)
{
    const TDeruToolBtns b = MakeDeruToolBtnList(ssDeru, dsBill, all(), *mod);
    // An assertion that stops the test, because front(), back() and the indexes below would be
    // undefined on a shorter list.
    ASSERT_EQ(b.List.size(), 16u);
    EXPECT_EQ(b.List.front().Name, QStringLiteral("請求書"));
    EXPECT_EQ(b.List.back().SelecterItem, siPayGetudo);
    // Compares pointers: the button has to refer to this module's own field object, and a field of
    // the same name elsewhere would not do.
    EXPECT_EQ(b.List[2].DisplayField, mod->MeisaiPayClt.FindField(QStringLiteral("RECDATE")));
    EXPECT_EQ(b.List[1].DisplayField, mod->SiwakeHeaderClt.FindField(QStringLiteral("HIMOKUCODE")));
    EXPECT_EQ(b.HimokuIndex, -1);
}

TEST_F(DeruRules, ItemsPerScreenAndStyle)
{
    // A count of 0 means the style is not offered on that page. himoku is the expected
    // HimokuIndex, with -1 when the list has no such position.
    struct Case {
        const char* name;
        TSyuSiIdo page;
        TDataStyle style;
        TDeruBtnOptions opt;
        size_t count;
        int himoku;
    };
    TDeruBtnOptions none;
    TDeruBtnOptions move;
    // Move mode alone takes the direct style from 4 buttons to 5 and moves HimokuIndex from 1 to
    // 2, so code must use the index and not assume a fixed position.
    move.MoveMode = true;
    const Case cases[] = {
        {"expense direct, no options", ssDeru, dsNormal, none, 4, 1},
        {"expense direct in move mode", ssDeru, dsNormal, move, 5, 2},
        {"expense direct, every option", ssDeru, dsNormal, all(), 12, 1},
        {"expense receipt, every option", ssDeru, dsReceipt, all(), 13, -1},
        {"expense prepaid: not offered", ssDeru, dsPrePayed, all(), 0, -1},
        {"income direct, every option", ssIri, dsNormal, all(), 10, 1},
        {"income bill, every option", ssIri, dsBill, all(), 11, -1},
        {"account direct, no options", ssKouza, dsNormal, none, 6, 1},
        {"account receipt: not offered", ssKouza, dsReceipt, all(), 0, -1},
        {"account prepaid, every option", ssKouza, dsPrePayed, all(), 13, -1},
    };
    for (const Case& c : cases) {
        const TDeruToolBtns b = MakeDeruToolBtnList(c.page, c.style, c.opt, *mod);
        EXPECT_EQ(b.List.size(), c.count) << c.name << ": " << captions(b).join(u' ').toStdString();
        EXPECT_EQ(b.HimokuIndex, c.himoku) << c.name;
        // An empty list passes this loop without a check; for those rows the count above does the
        // work.
        for (const TToolBtnRec& r : b.List) EXPECT_FALSE(r.Name.isEmpty()) << c.name;
    }
}

TEST_F(DeruRules, TheIncomeScreenHasNoTaxButtonsAndItsDepositVoucherNoCard)
{
    // With every option on, a missing tax button can only come from the page, not from an option
    // left off.
    for (TDataStyle s : {dsNormal, dsReceipt, dsBill, dsFree}) {
        const TDeruToolBtns b = MakeDeruToolBtnList(ssIri, s, all(), *mod);
        EXPECT_FALSE(has(b, siZeiRitu) || has(b, siZei)) << int(s);
    }
    const TDeruToolBtns bill = MakeDeruToolBtnList(ssIri, dsBill, all(), *mod);
    EXPECT_EQ(bill.List[1].Name, QStringLiteral("口座名"));
    EXPECT_EQ(bill.List[1].SelecterItem, siAllKouza);
    // The expense page's bill style does have siPayGetudo, as its last button, so this absence
    // belongs to the income page and not to dsBill.
    for (TSelecterItem i : {siCredit, siPayDate, siPayKouza, siPayGetudo}) EXPECT_FALSE(has(bill, i)) << int(i);
    EXPECT_EQ(DeruModeCaption(ssIri, dsBill), QStringLiteral("口座振込"));
    EXPECT_EQ(DeruStyleName(ssIri, dsBill), QStringLiteral("伝票"));
    EXPECT_EQ(DeruNewReceiptCaption(ssIri, dsBill), QStringLiteral("新規伝票"));
    EXPECT_EQ(DeruModeCaption(ssDeru, dsBill), QStringLiteral("請求書"));
}

TEST_F(DeruRules, TheFreeVoucherRateFollowsTheTaxHandlingOption)
{
    // Each option is set alone. With all() both would be on, and the test could not tell which of
    // them brings the rate button.
    TDeruBtnOptions taxOnly;
    taxOnly.Tax = true;
    TDeruBtnOptions handlingOnly;
    handlingOnly.ZeiAtukai = true;
    EXPECT_FALSE(has(MakeDeruToolBtnList(ssDeru, dsFree, taxOnly, *mod), siZeiRitu));
    EXPECT_TRUE(has(MakeDeruToolBtnList(ssDeru, dsFree, handlingOnly, *mod), siZeiRitu));
    // The other styles follow the tax option.
    EXPECT_TRUE(has(MakeDeruToolBtnList(ssDeru, dsReceipt, taxOnly, *mod), siZeiRitu));
    EXPECT_FALSE(has(MakeDeruToolBtnList(ssDeru, dsReceipt, handlingOnly, *mod), siZeiRitu));
}

TEST_F(DeruRules, PartnerButtonsFollowTheBookSettings)
{
    // index is a position in the list built with all(), so adding or reordering buttons before it
    // means changing these numbers too.
    struct Case {
        TSyuSiIdo page;
        TDataStyle style;
        int index;
        bool syusi, kouzaOnly;
        TSelecterItem want;
    };
    const Case cases[] = {
        {ssDeru, dsNormal, 7, false, false, siAllKouza},
        {ssDeru, dsNormal, 7, true, false, siKasiCode},
        {ssIri, dsNormal, 7, true, false, siKariCode},
        {ssKouza, dsNormal, 2, true, false, siKouzaHimoku},
        // Accounts only: the partner stays an account even with categories offered.
        {ssKouza, dsNormal, 2, true, true, siKouza},
        {ssKouza, dsFree, 2, true, false, siKariCode},
        {ssKouza, dsFree, 3, false, false, siKouza},
    };
    for (const Case& c : cases) {
        TDeruBtnOptions o = all();
        o.UseSyusiHimoku = c.syusi;
        o.ShowKouzaOnly = c.kouzaOnly;
        const TDeruToolBtns b = MakeDeruToolBtnList(c.page, c.style, o, *mod);
        // Ends the whole test on a short list, since the next line indexes without a bounds check.
        ASSERT_GT(b.List.size(), size_t(c.index));
        EXPECT_EQ(b.List[size_t(c.index)].SelecterItem, c.want) << int(c.page) << " " << int(c.style) << " " << c.index;
    }
    EXPECT_EQ(MakeDeruToolBtnList(ssKouza, dsNormal, all(), *mod).MeisaiMode, msKariKasiGaku);
    EXPECT_EQ(MakeDeruToolBtnList(ssKouza, dsFree, all(), *mod).MeisaiMode, msKingaku);
}

TEST(DeruRulesPlain, ModeRefusals)
{
    const QString phone = QStringLiteral("スマホのデータでは使えません。");
    const QString card = QStringLiteral("口座費目の中にクレジットはありません。");
    const QString prepaid = QStringLiteral("口座費目の中にプリペイドはありません。");
    struct Case {
        TSyuSiIdo page;
        TDataStyle style;
        bool interBase, credit, prepaid;
        // The exact refusal text, or nullopt when the mode may be entered.
        std::optional<QString> want;
    };
    const Case cases[] = {
        {ssDeru, dsBill, false, false, true, card},
        {ssKouza, dsBill, false, false, true, card},
        {ssIri, dsBill, false, false, false, std::nullopt},  // the deposit voucher needs no card
        {ssKouza, dsPrePayed, false, true, false, prepaid},
        {ssDeru, dsReceipt, true, false, false, std::nullopt},
        {ssDeru, dsNormal, true, false, false, std::nullopt},
        {ssDeru, dsFree, true, true, true, phone},
        {ssDeru, dsBill, true, true, true, phone},
        {ssDeru, dsBill, false, true, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeruModeRefusal(c.page, c.style, c.interBase, c.credit, c.prepaid), c.want)
            << int(c.page) << " " << int(c.style);
}

TEST(DeruRulesPlain, RightPanelWidths)
{
    // Without a stored width the direct style gets 47% of the screen, 470 of 1000, and the receipt
    // style 55%, 550 of 1000.
    EXPECT_EQ(DeruRightPanelWidth(dsNormal, 1000, std::nullopt), 470);
    EXPECT_EQ(DeruRightPanelWidth(dsReceipt, 1000, std::nullopt), 550);
    EXPECT_EQ(DeruRightPanelWidth(dsBill, 1001, std::nullopt), 551);  // 550.55 rounds to 551
    EXPECT_EQ(DeruRightPanelWidth(dsNormal, 1000, 400), 400);
    EXPECT_EQ(DeruRightPanelWidth(dsNormal, 1000, 990), 970);  // cut to the screen minus 30
    // 29 is refused and 30 accepted with the same flags, so 30 is the smallest width stored.
    // Either flag the other way refuses even 300.
    EXPECT_FALSE(DeruStoreRightPanelWidth(false, true, 29));
    EXPECT_FALSE(DeruStoreRightPanelWidth(true, true, 300));
    EXPECT_FALSE(DeruStoreRightPanelWidth(false, false, 300));
    EXPECT_TRUE(DeruStoreRightPanelWidth(false, true, 30));
}

TEST(DeruRulesPlain, TheVoucherPagerStepsAccountingMonths)
{
    struct Case {
        int nendo, getudo, steps, simeTuki, wantNendo, wantGetudo;
    };
    const Case cases[] = {
        {2024, 2, -12, 12, 2023, 2}, {2024, 12, 1, 12, 2025, 1}, {2025, 1, -1, 12, 2024, 12},
        // Fiscal years closing in March: after December comes January of the
        // same fiscal year, after March the April of the next one.
        {2025, 12, 1, 3, 2025, 1}, {2025, 3, 1, 3, 2026, 4}, {2026, 4, -1, 3, 2025, 3},
        {2025, 1, 12, 3, 2026, 1},
    };
    for (const Case& c : cases) {
        // The step function changes its arguments in place, so it works on copies and the message
        // can still show the starting month.
        int n = c.nendo, g = c.getudo;
        DeruStepNendoMonth(n, g, c.steps, c.simeTuki);
        EXPECT_EQ(std::make_pair(n, g), std::make_pair(c.wantNendo, c.wantGetudo))
            << c.nendo << "/" << c.getudo << " " << c.steps << " closing " << c.simeTuki;
    }
}

TEST(DeruRulesPlain, YearAndMonthCombos)
{
    using P = std::optional<std::pair<int, int>>;
    EXPECT_EQ(DeruParseNenGetudo(QStringLiteral("2024"), QStringLiteral("5")), P(std::make_pair(2024, 5)));
    // Years 999 and 3001, a year in kanji, month 13 and an empty month all give nullopt; nothing
    // is clamped or replaced by a default.
    EXPECT_EQ(DeruParseNenGetudo(QStringLiteral("999"), QStringLiteral("5")), std::nullopt);
    EXPECT_EQ(DeruParseNenGetudo(QStringLiteral("3001"), QStringLiteral("5")), std::nullopt);
    EXPECT_EQ(DeruParseNenGetudo(QStringLiteral("二千"), QStringLiteral("5")), std::nullopt);
    EXPECT_EQ(DeruParseNenGetudo(QStringLiteral("2024"), QStringLiteral("13")), std::nullopt);
    EXPECT_EQ(DeruParseNenGetudo(QStringLiteral("2024"), QString()), std::nullopt);
}

TEST(DeruRulesPlain, JumpTargets)
{
    struct Case {
        // style is a plain int so that a number outside the handled styles, such as 42, can be
        // passed; it must come back as not valid.
        int style, receiptNo;
        QDate getudo;
        TDataStyle mode;
        bool voucher, valid;
    };
    // Rows with receipt number 0 pass a null date, and none of them leads to a voucher.
    const QDate may(2024, 5, 1);
    const Case cases[] = {
        {dsNormal, 0, {}, dsNormal, false, true},      {dsReserve, 0, {}, dsNormal, false, true},
        {dsReceipt, 901, may, dsReceipt, true, true},  {dsBillPay, 903, may, dsBill, true, true},
        {dsPrePayedPopup, 906, may, dsPrePayed, true, true},
        {dsCreditAutoPay, 903, may, dsBill, true, true}, {dsCreditAutoPay, 0, {}, dsNon, false, true},
        {dsNon, 0, {}, dsNon, false, false},            {42, 0, {}, dsNon, false, false},
    };
    for (const Case& c : cases) {
        const TDeruJumpTarget t = DeruJumpTarget(c.style, c.receiptNo, c.getudo);
        EXPECT_EQ(t.Mode, c.mode) << c.style;
        EXPECT_EQ(t.Voucher, c.voucher) << c.style;
        // Mode alone does not tell a bad target: dsCreditAutoPay without a receipt gives dsNon and
        // is valid, while dsNon itself gives dsNon and is not.
        EXPECT_EQ(t.Valid, c.valid) << c.style;
    }
}

TEST(DeruRulesPlain, TheDockedAssistantsRectangle)
{
    // Narrower than the left area: as wide as the assistant, a splitter's
    // width before the area's right edge; placed again with that width it
    // stays where it is.
    const QRect placed = DeruSelecterRect(QRect(0, 80, 600, 400), 4, 250);
    // Left is 600 - 4 - 250 = 346. QRect's corners are inclusive, so right is 346 + 250 - 1 = 595
    // and bottom 80 + 400 - 1 = 479.
    EXPECT_EQ(placed, QRect(QPoint(346, 80), QPoint(595, 479)));
    EXPECT_EQ(DeruSelecterRect(QRect(0, 80, 600, 400), 4, placed.width()), placed);
    // Wider than the left area: from 0, and at least 100 wide.
    EXPECT_EQ(DeruSelecterRect(QRect(0, 80, 60, 400), 4, 250), QRect(QPoint(0, 80), QPoint(99, 479)));
    EXPECT_EQ(DeruGetudoTitle(2024, 4, 25), QStringLiteral("2024年4月度 （25日締め）"));
    // Closing day 0 stands for the end of the month and must not be printed as a day number.
    EXPECT_EQ(DeruGetudoTitle(2024, 4, 0), QStringLiteral("2024年4月度 （月末締め）"));
}

}  // namespace
