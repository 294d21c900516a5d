// Writing input-assistant choices into the lines: items with their presets,
// tax handling, the scheduled mark, dates against the lock date, one line or
// every editable line, and the totals that follow.
#include "MeisaiTestValues.h"
#include "CommonState.h"
#include "EntryBookFixture.h"
#include "MeisaiDatModSelecter.h"

using namespace zk::entrytest;
using namespace zk::ds;
using zk::Currency;

namespace {


// Writes choices of the input assistant into lines and checks the fields, messages and totals that
// result. The table test calls Selecter().PostData on the dataset and reads its answer needSum;
// the other tests mostly go through mod->PostData, which also refuses locked dates and lines,
// handles one line or all of them, appends, and recomputes the totals. Each recomputation leaves
// an entry in sums, and each message one in prompt.asked. item builds the preset record that goes
// with a choice and names it after its code, so item(150, 500, 1) is 品150 with the amount 500 and
// the quantity 1.
THinmeiRec item(int code, qint64 gaku, double quantity, TZeiAtukai zei = zaDontCare, const QVariant& rate = {})
{
    THinmeiRec r;
    r.Clear();
    r.CODE = code;
    r.Name = QStringLiteral("品%1").arg(code);
    r.Gaku = Currency::fromInt(gaku);
    r.Quantity = quantity;
    r.Zeiatukai = zei;
    r.ZeiRitu = rate;
    return r;
}

// A choice arrives either as code or as value: codes for items, shops and categories, values for
// dates and texts. line overrides fields of the starting line, and after names just the fields to
// compare, so a change to a field not listed there goes unnoticed.
struct ChoiceCase {
    const char* name;
    TSyuSiIdo page;
    QVariantMap line;   // the line before the choice
    const char* target;
    int code;
    QVariant value;
    THinmeiRec hinmei;
    QVariantMap after;  // fields of the line after the choice
    bool needSum;
};

class PostData : public EntryBookFixture {
protected:
    TField& field(const char* name) { return mod->MeisaiClt.FieldByName(QString::fromLatin1(name)); }
    void threeLines()
    {
        Direct(ssDeru, kClothes, kDay);
        Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 100},
               {.DataNo = 2, .Kari = kClothes, .Kasi = kCash, .Kingaku = 200, .more = {{"FIXED", true}}},
               {.DataNo = 3, .Kari = kClothes, .Kasi = kCash, .Kingaku = 300}});
    }
    // Stands for "no item chosen" in calls whose choice is not an item; the code -1 marks that.
    THinmeiRec none = item(-1, 0, 1);
};

// An amount already typed wins: 300 stays against a preset of 500, while an empty amount takes the
// 500 and asks for totals. A zero amount counts as empty and ends as null if the preset is zero
// too. A quantity of 1 gives way to the item's 2, but 3 stays, and an item with quantity 0 yields
// 1. Items 1 and 2 are tax lines, so their ZEIATUKAI ends as 0 whatever is chosen, as does a value
// out of range such as 4.
const ChoiceCase kChoices[] = {
    {"presetKeepsATypedAmount", ssDeru, {{"KINGAKU", money(300)}}, "HINMEICODE", 150, null, item(150, 500, 1),
               {{"KINGAKU", money(300)}, {"HINMEICODE", 150}, {"HinmeiName", QStringLiteral("品150")}}, false},
    {"presetFillsAnEmptyAmount", ssDeru, {}, "HINMEICODE", 150, null, item(150, 500, 1),
               {{"KINGAKU", money(500)}}, true},
    {"zeroPresetLeavesTheAmountEmpty", ssDeru, {{"KINGAKU", money(0)}}, "HINMEICODE", 150, null,
               item(150, 0, 1), {{"KINGAKU", null}}, false},
    {"aQuantityOfThreeStays", ssDeru, {{"QUANTITY", 3.0}}, "HINMEICODE", 150, null, item(150, 0, 2),
               {{"QUANTITY", 3.0}}, false},
    {"aQuantityOfOneTakesTheItems", ssDeru, {{"QUANTITY", 1.0}}, "HINMEICODE", 150, null,
               item(150, 0, 2), {{"QUANTITY", 2.0}}, false},
    {"anItemWithoutQuantityGivesOne", ssDeru, {}, "HINMEICODE", 150, null, item(150, 0, 0),
               {{"QUANTITY", 1.0}}, false},
    {"theItemsTax", ssDeru, {{"ZEIATUKAI", 1}}, "HINMEICODE", 150, null,
               item(150, 0, 1, zaSoto, 8), {{"ZEIATUKAI", 2}, {"ZEIRITU", money(8)}}, false},
    {"anItemWithoutTaxKeepsTheLines", ssDeru, {{"ZEIATUKAI", 1}, {"ZEIRITU", money(10)}}, "HINMEICODE",
               150, null, item(150, 0, 1, zaDontCare), {{"ZEIATUKAI", 1}, {"ZEIRITU", money(10)}}, false},
    {"taxItemsAreNotTaxable", ssDeru, {{"ZEIATUKAI", 1}}, "HINMEICODE", 2, null, item(2, 0, 1, zaUti),
               {{"ZEIATUKAI", 0}}, false},
    {"taxHandlingOnATaxLine", ssDeru, {{"HINMEICODE", 1}}, "ZEIATUKAI", 2, null, item(-1, 0, 1),
               {{"ZEIATUKAI", 0}}, false},
    {"taxHandling", ssDeru, {{"HINMEICODE", 150}}, "ZEIATUKAI", 2, null, item(-1, 0, 1),
               {{"ZEIATUKAI", 2}}, false},
    {"taxHandlingOutOfRange", ssDeru, {{"HINMEICODE", 150}}, "ZEIATUKAI", 4, null, item(-1, 0, 1),
               {{"ZEIATUKAI", 0}}, false},
    {"scheduledMark", ssDeru, {}, "RESERVED", 1, null, item(-1, 0, 1), {{"RESERVED", true}}, false},
    {"postedMark", ssDeru, {{"RESERVED", true}}, "RESERVED", 0, null, item(-1, 0, 1),
               {{"RESERVED", false}}, false},
    {"shopWithItsName", ssDeru, {}, "SHOPCODE", 101, null, item(101, 0, 1),
               {{"SHOPCODE", 101}, {"ShopName", QStringLiteral("品101")}}, false},
    {"aCategoryAsksForTotals", ssDeru, {}, "KARICODE", kFood, null, item(-1, 0, 1),
               {{"KARICODE", kFood}}, true},
    {"aDateAsksForTotals", ssDeru, {}, "RECDATE", 0, QDate(2024, 5, 11), item(-1, 0, 1),
               {{"RECDATE", QDate(2024, 5, 11)}}, true},
    {"aPartnerOnTheAccountPage", ssKouza, {}, "AiteCode", kCard, null, item(-1, 0, 1),
               {{"AiteCode", kCard}, {"KASICODE", kCard}, {"KARICODE", kBank}}, true},
    {"anythingOnTheAccountPageAsksForTotals", ssKouza, {}, "BIKOU", 0, QStringLiteral("メモ"),
               item(-1, 0, 1), {{"BIKOU", QStringLiteral("メモ")}}, true},
};

TEST_F(PostData, ChoicesAreWrittenIntoTheLine)
{
    for (const ChoiceCase& c : kChoices) {
        SCOPED_TRACE(c.name);
        Fresh();
        if (c.page == ssKouza) Direct(ssKouza, kBank, kDay);
        else Direct(ssDeru, kClothes, kDay);
        Lines({{.DataNo = 1, .Kari = c.page == ssKouza ? kBank : kClothes, .Kasi = kCash, .Origin = c.page,
                .more = c.line}});
        // Has to come before the choice: it tells the module which amount field is in use, and
        // some of the items bring an amount.
        mod->SetCurrentKingakuField(&field("KINGAKU"));
        bool needSum = false;
        // needSum is handed over by reference and starts as false, so a true afterwards comes from
        // this call.
        mod->Selecter().PostData(field(c.target), kkChange, false, false, c.code, true, true, c.hinmei.Name, c.value,
                                 c.hinmei, mod->MeisaiClt, needSum);
        // The choice is posted by the call itself; the caller is not left with a line in edit
        // state.
        EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsBrowse);
        for (auto it = c.after.begin(); it != c.after.end(); ++it)
            EXPECT_EQ(mod->MeisaiClt.FieldByName(it.key()).Value(), it.value()) << it.key().toStdString();
        EXPECT_EQ(needSum, c.needSum);
    }
}


TEST_F(PostData, ALockedDateIsRefusedForOneLineAndForAll)
{
    threeLines();
    CommonState().SetMainLockDate(QDate(2024, 3, 31));
    // The first of March lies before the lock date of 31 March, so the choice would move lines
    // into the locked past.
    const QVariant locked = QDate(2024, 3, 1);
    EXPECT_THROW(mod->PostData(&field("RECDATE"), kkChange, false, false, 0, false, false, {}, locked, none), EAbort);
    // Differs from the call above in the fourth argument alone, which asks for all lines.
    EXPECT_THROW(mod->PostData(&field("RECDATE"), kkChange, false, true, 0, false, false, {}, locked, none), EAbort);
    // Two calls give two messages: the refusal for all three lines is reported once, not once for
    // each line.
    EXPECT_EQ(prompt.asked, QStringList(2, QStringLiteral("ロックされた日付のデータは入力できません。")));
    EXPECT_EQ(values("RECDATE"), (QVariantList{kDay, kDay, kDay}));
    EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsBrowse);
    // The mark for a running change of all lines must be taken back even when EAbort leaves the
    // call early, or later edits would be treated as part of it.
    EXPECT_FALSE(mod->GyoSetting());
    EXPECT_EQ(mod->MeisaiClt.ChangeCount(), 0);
}

TEST_F(PostData, AllLinesTakeTheChoiceExceptThoseThePageMayNotEdit)
{
    threeLines();
    mod->PostData(&field("BIKOU"), kkChange, false, true, 0, false, false, {}, QStringLiteral("まとめて"), none);
    EXPECT_EQ(values("BIKOU"), (QVariantList{QStringLiteral("まとめて"), null, QStringLiteral("まとめて")}));
    EXPECT_FALSE(mod->GyoSetting());
    EXPECT_TRUE(prompt.asked.isEmpty());
    EXPECT_EQ(sums.size(), 1u) << "one recomputation for the whole choice";
}

TEST_F(PostData, ALineThePageMayNotEditRefusesWithItsMessage)
{
    threeLines();
    go(2);
    // EAbort stops the caller without a further message, the reason having been shown through the
    // prompt already.
    EXPECT_THROW(mod->PostData(&field("BIKOU"), kkChange, false, false, 0, false, false, {}, QStringLiteral("x"), none),
                 EAbort);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("編集ロックされたデータは変更できません。")});
    EXPECT_TRUE(field("BIKOU").IsNull());
    EXPECT_TRUE(sums.empty());
    EXPECT_TRUE(mod->OnAfterMeisaiCalcSum) << "the totals handler is back after a refusal";
}

TEST_F(PostData, AppendingWritesIntoANewLine)
{
    threeLines();
    go(1);
    mod->PostData(&field("BIKOU"), kkAppend, false, false, 0, false, false, {}, QStringLiteral("新しい行"), none);
    EXPECT_EQ(mod->MeisaiClt.RecordCount(), 4);
    EXPECT_EQ(at("DATANO").toInt(), -1);
    EXPECT_EQ(at("BIKOU").toString(), QStringLiteral("新しい行"));
    EXPECT_EQ(values("DATANO").last().toInt(), -1);
}

TEST_F(PostData, TotalsFollowUnlessTheChoiceCannotChangeThem)
{
    threeLines();
    go(1);
    mod->PostData(&field("QUANTITY"), kkChange, false, false, 0, false, false, {}, 2.0, none);
    // On the expense page a quantity does not enter the totals, so no recomputation is made.
    EXPECT_TRUE(sums.empty());
    mod->PostData(&field("KINGAKU"), kkChange, false, false, 0, false, false, {}, money(150), none);
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums.back().KingakuGoukei, Currency::fromInt(650));
    // A missing target field is accepted and changes nothing: the number of recomputations stays
    // at 1.
    mod->PostData(nullptr, kkChange, false, false, 0, false, false, {}, money(1), none);
    EXPECT_EQ(sums.size(), 1u);
}

TEST_F(PostData, ACodeTypedIntoTheItemBringsTheItemsPresets)
{
    Direct(ssDeru, kClothes, kDay);
    Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash}});
    mod->SetCurrentKingakuField(&field("KINGAKU"));
    // In code mode digits typed into the name field are taken as an item code; the name then comes
    // from the book.
    mod->SetCodeMode(true);
    mod->MeisaiClt.Edit();
    field("HinmeiName").SetText(QString::number(kCannedCoffee));
    EXPECT_EQ(at("HINMEICODE").toInt(), kCannedCoffee);
    EXPECT_EQ(at("HinmeiName").toString(), QStringLiteral("缶コーヒー"));
    // The line was made without an amount, so the item's 130 may fill it; an amount already typed
    // would have stayed.
    EXPECT_EQ(at("KINGAKU"), money(130));
    EXPECT_EQ(at("QUANTITY").toDouble(), 2.0);
    EXPECT_EQ(at("ZEIATUKAI").toInt(), 1);
    EXPECT_EQ(at("ZEIRITU"), money(8));
    // This has to stop the test if no totals came, because back() on an empty vector is undefined.
    ASSERT_FALSE(sums.empty());
    EXPECT_EQ(sums.back().KingakuGoukei, Currency::fromInt(130));
}

}  // namespace
