// The detail grids' rules: the kinds each row's list offers, the cells that
// open, the rows a batch setting leaves alone, and the first cell style that
// applies; and the tables' blank rows.
#include "CardBookFixture.h"

#include "CreditScreenRules.h"

namespace zk::cardtest {
namespace {

// Turns a list of kinds into text such as "0,2,3,5", so one comparison covers both the members and
// their order, and a failure prints readably.
QString kinds(const std::vector<TPayKind>& v)
{
    QStringList out;
    for (TPayKind k : v) out << QString::number(int(k));
    return out.join(u',');
}

TEST(CreditScreenRules, PayKindListsAndOpenCells)
{
    using G = TCreditGrid;
    // An invalid QVariant stands for a row with no loaded kind. That differs from a loaded 0,
    // which is a kind of its own.
    const QVariant none;
    struct Case {
        G grid;
        QVariant style, loaded;
        const char* list;
    };
    // The loaded kind widens the list: in Siyou a row loaded with 4 is offered 4, while a row with
    // none gets neither 1 nor 4. The style counts too, as dsBill is offered 1 although 0 was
    // loaded. In Hensai dsCreditAutoPay leaves 3 as the sole entry.
    const Case lists[] = {
        {G::Siyou, dsBill, 0, "0,1,2,3,5"},  {G::Siyou, dsNormal, 1, "0,1,2,3,5"}, {G::Siyou, dsNormal, 4, "0,2,3,4,5"},
        {G::Siyou, dsNormal, none, "0,2,3,5"}, {G::Hensai, dsCreditAutoPay, 3, "3"}, {G::Hensai, dsNormal, 5, "0,5"},
        {G::Hensai, dsNormal, none, "0,5"},
    };
    for (const Case& c : lists) EXPECT_EQ(kinds(CreditPayKindList(c.grid, c.style, c.loaded)), QString::fromLatin1(c.list));

    struct Open {
        G grid;
        const char* field;
        bool fixed;
        QVariant kind, loaded;
        bool editable;
    };
    // For PAYGETUDO the current kind decides: with 2 loaded the cell is open at kind 2 and closed
    // at kind 3. In Hensai a row of kind 3 opens its amount but not its date, and kind 5 opens the
    // date. A fixed row closes cells that would be open without the flag.
    const Open cells[] = {
        {G::Siyou, "PAYKIND", false, 2, 2, true},        {G::Siyou, "KINGAKU", false, 2, 2, false},
        {G::Siyou, "PAYGETUDO", false, 3, 2, false},     {G::Siyou, "PAYGETUDO", false, 2, 2, true},
        {G::Siyou, "PAYKIND", true, 2, 2, false},        {G::Hensai, "KINGAKU", false, 3, 3, true},
        {G::Hensai, "RECDATE", false, 3, 3, false},      {G::Hensai, "RECDATE", false, 5, 5, true},
        {G::Hensai, "KINGAKU", true, 5, 5, false},       {G::Furikomi, "CREDITGETUDO", false, 2, 2, true},
        {G::Furikomi, "KINGAKU", false, 2, 2, false},
    };
    for (const Open& c : cells) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(CreditCellEditable(c.grid, QString::fromLatin1(c.field), c.fixed, c.kind, c.loaded), c.editable);
    }
}

TEST(CreditScreenRules, ABatchSettingSkipsRowsOutOfReach)
{
    struct Case {
        bool taisyouOnly, withSeikyu;
        TPayMethod method;
        int loaded, current;
        bool skips;
    };
    // With taisyouOnly on, the method sets the reach: loaded kind 3 is skipped for pmNextMonth but
    // taken for pmBunkatu. With it off, kind 3 is taken for pmNextMonth as well, and a loaded 1 is
    // still skipped unless withSeikyu is on.
    const Case cases[] = {
        {true, false, pmNextMonth, 1, 1, true},   // a bill stays
        {true, false, pmNextMonth, 2, 2, false},  {true, false, pmNextMonth, 3, 3, true},
        {true, false, pmBunkatu, 3, 3, false},    {true, false, pmNextMonth, 5, 0, false},
        {false, false, pmNextMonth, 1, 1, true},  {false, true, pmNextMonth, 1, 1, false},
        {false, false, pmNextMonth, 3, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreditBatchSkips(c.taisyouOnly, c.withSeikyu, c.method, c.loaded, c.current), c.skips)
            << c.taisyouOnly << c.withSeikyu << int(c.method) << c.loaded << c.current;
}

// A suite of its own, because googletest does not allow TEST and TEST_F under one suite name. The
// fixture supplies the loaded engine that CreditCellStyle needs.
class CreditCellStyles : public CardBookFixture {};

TEST_F(CreditCellStyles, TheFirstRuleThatAppliesWins)
{
    Load(2024, 3);  // shown March, closing Feb 26 - Mar 25, paid in April
    using S = TCreditCellStyle;
    using G = TCreditGrid;
    const QVariant none;
    struct Case {
        const char* name;
        G grid;
        TCreditCellInput in;
        S style;
    };
    // Value is left unset here. The negative amount at the end of the test fills it in by itself.
    const auto cell = [](const char* field, bool fixed, bool modified, bool editable, QVariant date, QVariant cg,
                         QVariant pg, QVariant kind) {
        TCreditCellInput c;
        c.FieldName = QString::fromLatin1(field);
        c.Fixed = fixed;
        c.Modified = modified;
        c.Editable = editable;
        c.RecDate = date;
        c.CreditGetudo = cg;
        c.PayGetudo = pg;
        c.PayKind = kind;
        return c;
    };
    // One date on each side of the closing day: March 5 lies in the period, March 28 is after
    // March 25.
    const QDate in(2024, 3, 5), out(2024, 3, 28);
    // The Siyou order is locked, editable, modified, then the month checks, so the first row is
    // Locked with all three flags set. Hensai puts modified before editable. What counts as
    // another month depends on the grid: CreditGetudo April is Green in Furikomi, where March is
    // Default, while Hensai turns Green for May.
    const Case cases[] = {
        {"locked before editable", G::Siyou, cell("PAYKIND", true, true, true, in, ym(2024, 3), ym(2024, 4), 2), S::Locked},
        {"editable before modified", G::Siyou, cell("PAYKIND", false, true, true, in, ym(2024, 3), ym(2024, 4), 2), S::Editable},
        {"modified", G::Siyou, cell("KINGAKU", false, true, false, in, ym(2024, 3), ym(2024, 4), 2), S::Modified},
        {"paid in another month", G::Siyou, cell("KINGAKU", false, false, false, in, ym(2024, 3), ym(2024, 5), 2), S::Green},
        {"used in another month", G::Siyou, cell("KINGAKU", false, false, false, in, ym(2024, 2), none, 0), S::Green},
        {"a date outside the period", G::Siyou, cell("RECDATE", false, false, false, out, ym(2024, 3), ym(2024, 4), 2), S::Green},
        {"in the month", G::Siyou, cell("KINGAKU", false, false, false, in, ym(2024, 3), ym(2024, 4), 2), S::Default},
        {"repayment: modified before editable", G::Hensai, cell("KINGAKU", false, true, true, in, ym(2024, 4), none, 5), S::Modified},
        {"repayment without a month", G::Hensai, cell("STYLE", false, false, false, in, none, none, 0), S::None},
        {"repayment of another month", G::Hensai, cell("STYLE", false, false, false, in, ym(2024, 5), none, 3), S::Green},
        {"transfer of the month before payment", G::Furikomi, cell("STYLE", false, false, false, in, ym(2024, 3), none, 2), S::Default},
        {"transfer of another month", G::Furikomi, cell("STYLE", false, false, false, in, ym(2024, 4), none, 2), S::Green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are cast to int so that a failure prints the style's number.
        EXPECT_EQ(int(CreditCellStyle(c.grid, c.in, *engine)), int(c.style));
    }
    // The sign of the value has a say in an editable cell: -5 turns the editable style into its
    // red form.
    TCreditCellInput negative = cell("KINGAKU", false, false, true, in, ym(2024, 4), none, 5);
    negative.Value = QVariant::fromValue(Currency::fromInt(-5));
    EXPECT_EQ(int(CreditCellStyle(G::Hensai, negative, *engine)), int(S::EditableRed));
}

TEST(CreditScreenRules, RowsOfZerosStayBlankButTheTarget)
{
    // A cell is an optional amount with a text. Row 0 holds headings, row 1 an amount of zero and
    // row 2 an amount of 5, so the two data rows differ in nothing but their label and amount.
    const TCreditHyou t{{{std::nullopt, QStringLiteral("x")}, {std::nullopt, QStringLiteral("y")}},
                        {{std::nullopt, QStringLiteral("a")}, {Currency(), {}}},
                        {{std::nullopt, QStringLiteral("b")}, {Currency::fromInt(5), {}}}};
    // The same zero row is blank or not depending on the last argument, which marks the target
    // row. A row with an amount is not blank even without it.
    EXPECT_TRUE(CreditHyouRowBlank(t, 1, false));
    EXPECT_FALSE(CreditHyouRowBlank(t, 1, true));
    EXPECT_FALSE(CreditHyouRowBlank(t, 2, false));
    // The column comes before the row in this call: column 1 of row 2 holds the 5.
    EXPECT_EQ(CreditHyouText(t, 1, 2, 0), QStringLiteral("5"));
}

}  // namespace
}  // namespace zk::cardtest
