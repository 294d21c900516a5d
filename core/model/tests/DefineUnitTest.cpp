/*
 * Pins literal values for the constants and small value types of the model: ordinals that get
 * stored, name tables indexed by enumerator, classification sets, the palette index and the system
 * rows. The checks share no state, so they can run in any order. Table checks compare the size
 * with the highest enumerator plus one, or a row's own number with its index, so that a row
 * inserted in the middle shows up.
 */
#include "DefineUnit.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The enumerators convert to int without a cast, which lets one table hold members of many
// enumerations.
struct StoredValue {
    const char* name;
    int actual;
    int expected;
};

// The values are written into the book; a renumbered member corrupts old files.
TEST(DefineUnit, StoredOrdinalsKeepTheirValues)
{
    const StoredValue cases[] = {
        {"dsReceipt", dsReceipt, 2},
        {"dsPrePayedPopup", dsPrePayedPopup, 10},
        {"ogKouza", ogKouza, 3},
        {"pkManual", pkManual, 5},
        {"pkSum", pkSum, 6},
        {"zaDontCare", zaDontCare, 3},
        {"ssKouza", ssKouza, 3},
        {"hsAfSutHoli", hsAfSutHoli, 4},
        {"hdOther", hdOther, 7},
        {"mlExHigh", mlExHigh, 3},
        {"bu1Fusai", bu1Fusai, 4},
        {"bu2KariIre", bu2KariIre, 9},
        {"bu2HokaFusai", bu2HokaFusai, 16},
        {"kkFeedEmpty", kkFeedEmpty, 5},
        {"siZeiNum", siZeiNum, 33},
        {"ccOffSelectedFontColor", ccOffSelectedFontColor, 23},
        {"ovInterbase2020", ovInterbase2020, 2},
    };
    // EXPECT_EQ alone would print "c.actual" and leave open which member moved, hence the streamed
    // name. EXPECT instead of ASSERT lets the loop go on and report the other shifted members too.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(DefineUnit, NameTablesMatchTheirEnumerations)
{
    // dsPrePayedPopup is 10, so the table has to hold 11 names. The size catches a missing row,
    // the names at single indexes catch two rows that changed places there.
    EXPECT_EQ(DataStyleName.size(), std::size_t(dsPrePayedPopup) + 1);
    EXPECT_EQ(DataStyleName[dsPrePayedPopup], u"新規プリペイド");
    EXPECT_EQ(DataStyleName[dsNormal], u"ダイレクト");
    EXPECT_EQ(PayKindName.size(), std::size_t(pkManual) + 1);
    EXPECT_EQ(PayKindName[pkManual], u"手入力");
    EXPECT_EQ(SyuSiIdoName[ssKouza], u"振替");
    EXPECT_EQ(SyuSiIdoSection[ssDeru], u"Deru");
    EXPECT_EQ(HoliDayTypeName[hdOther], u"その他");
    EXPECT_EQ(HoliDayShiftName[hsAfSutHoli], u"土日曜祝日の後");
    // This table is indexed by the value plus one, because the values start below zero: -1 reads
    // element 0.
    EXPECT_EQ(SimeAddDayName[-1 + 1], u"さらにその前日");
    EXPECT_EQ(ZeiAtukaiShortName[zaDontCare], u"");
    EXPECT_EQ(ZeiAtukaiName[zaDontCare], u"無指定");
    EXPECT_EQ(GenIdName[giReceiptNo], u"SIWAKE_HEADER");

    // Lookups by classification go straight to the row of the same number.
    for (std::size_t i = 0; i < Bunrui1Data.size(); ++i) EXPECT_EQ(std::size_t(Bunrui1Data[i].Bu1), i);
    for (std::size_t i = 0; i < Bunrui2Data.size(); ++i) EXPECT_EQ(std::size_t(Bunrui2Data[i].Bu2), i);
    // The two loops would also pass on a table that ends early, so the length is pinned as well:
    // bu2HokaFusai is 16, hence 17 rows.
    EXPECT_EQ(Bunrui2Data.size(), std::size_t(bu2HokaFusai) + 1);
    EXPECT_EQ(Bunrui2Data[bu2Credit].KariKasi, kkKasi);
    EXPECT_EQ(Bunrui2Data[bu2DeruHikiate].KariKasi, kkKari);
    EXPECT_EQ(Bunrui1Data[bu1Fusai].Name, u"負債");
}

TEST(DefineUnit, TableNameCoversOneToTwentyOne)
{
    EXPECT_EQ(TableName(1), u"SIWAKE_HEADER");
    EXPECT_EQ(TableName(13), u"ZEILIST");
    EXPECT_EQ(TableName(18), u"SETTING");
    EXPECT_EQ(TableName(21), u"PHOTO");
    // The direct neighbours of the range 1 to 21 have to raise an assertion error, not give back
    // an empty name.
    EXPECT_THROW(TableName(0), zk::EAssertionFailed);
    EXPECT_THROW(TableName(22), zk::EAssertionFailed);
}

TEST(DefineUnit, HimokuColorWrapsAtThirty)
{
    // A negative number gets the index of its absolute value, so -31 gives 1. INT_MIN has no
    // positive counterpart in int: the remainder has to be taken before the sign is dropped,
    // 2147483648 = 30 * 71582788 + 8.
    const struct {
        int n;
        int index;
    } cases[] = {{0, 0}, {29, 29}, {30, 0}, {-30, 0}, {31, 1}, {-31, 1}, {59, 29}, {INT_MIN, 8}, {INT_MAX, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(HimokuColorIndex(c.n), c.index) << c.n;
        EXPECT_EQ(HimokuColorOf(c.n), HimokuColor[std::size_t(c.index)]) << c.n;
    }
    // Multiples of 30 are where an off-by-one would give 30 instead of 0, and the range holds 13
    // of them on both sides of zero.
    for (int n = -200; n <= 200; ++n) ASSERT_NE(HimokuColorIndex(n), 30) << n;
}

TEST(DefineUnit, ClassificationSets)
{
    EXPECT_EQ(HimokuBunruiSet.Count(), 23);
    // Count and edges fit together: 1, 2 and the run from 53 to 73 make 2 + 21 = 23 codes.
    for (int code : {1, 2, 53, 60, 73}) EXPECT_TRUE(HimokuBunruiSet.Contains(THimokuBunrui(code))) << code;
    for (int code : {0, 3, 4, 51, 52, 74, 79}) EXPECT_FALSE(HimokuBunruiSet.Contains(THimokuBunrui(code))) << code;

    EXPECT_EQ(BunruiNodeSet.Count(), 4);
    for (int kind : {20, 30, 40, 50}) EXPECT_TRUE(BunruiNodeSet.Contains(THimokuNodeType(kind))) << kind;
    for (int kind : {0, 10, 60, 63}) EXPECT_FALSE(BunruiNodeSet.Contains(THimokuNodeType(kind))) << kind;
    // Beyond the range: never a member, and not storable.
    EXPECT_FALSE(BunruiNodeSet.Contains(THimokuNodeType(200)));
    THimokuNodeTypeSet kinds;
    // Contains just answers false for a value out of range, but Include has to throw, or the
    // caller would believe that the value was stored.
    EXPECT_THROW(kinds.Include(THimokuNodeType(64)), zk::EAssertionFailed);
}

TEST(DefineUnit, SmallSetOperators)
{
    const THoliDaySet a{hdPublic, hdCompany};
    const THoliDaySet b{hdCompany, hdOther};
    EXPECT_EQ(a + b, (THoliDaySet{hdPublic, hdCompany, hdOther}));
    EXPECT_EQ(a * b, THoliDaySet{hdCompany});
    EXPECT_EQ(a - b, THoliDaySet{hdPublic});
    EXPECT_TRUE((a - a).IsEmpty());
    THoliDaySet c = a;
    // The calls chain on the set itself. If Exclude returned a copy, the added hdOther would be
    // lost and c would end as {hdCompany}.
    c.Exclude(hdPublic).Include(hdOther);
    EXPECT_EQ(c, b);
}

TEST(DefineUnit, IsChildSearchesTheChildList)
{
    THimokuData data;
    data.Code = 120;
    EXPECT_FALSE(data.IsChild(120));  // an empty list holds not even the own code
    EXPECT_FALSE(data.IsChild(0));
    data.ChildHimokuList = {120, 121, 135};
    EXPECT_TRUE(data.IsChild(120));
    EXPECT_TRUE(data.IsChild(135));
    EXPECT_FALSE(data.IsChild(122));
}

TEST(DefineUnit, HinmeiClearLeavesQuantityOneAndRateZero)
{
    THinmeiRec rec;
    rec.CODE = 205;
    rec.Name = QStringLiteral("牛乳");
    rec.Quantity = 3.0;
    rec.Gaku = zk::Currency::fromInt(198);
    rec.Zeiatukai = zaSoto;
    // A null variant also gives 0 from toInt(), so the rate starts as null here, and isNull and
    // typeId are checked apart from the number.
    rec.ZeiRitu = QVariant();
    rec.Clear();
    EXPECT_EQ(rec.CODE, -1);
    EXPECT_TRUE(rec.Name.isEmpty());
    EXPECT_EQ(rec.Quantity, 1.0);
    EXPECT_TRUE(rec.Gaku.isZero());
    EXPECT_EQ(rec.Zeiatukai, zaNon);
    EXPECT_FALSE(rec.ZeiRitu.isNull());
    EXPECT_EQ(rec.ZeiRitu.typeId(), QMetaType::Int);
    EXPECT_EQ(rec.ZeiRitu.toInt(), 0);
}

TEST(DefineUnit, SystemRows)
{
    // The later checks address rows by position, so the order is pinned first: index 6 is code 99
    // and index 7 is code 100. The ASSERT on the size keeps the loop from reading past codes.
    const int codes[] = {1, 2, 3, 11, 12, 13, 99, 100};
    ASSERT_EQ(SystemHimoku.size(), std::size(codes));
    for (std::size_t i = 0; i < SystemHimoku.size(); ++i) EXPECT_EQ(SystemHimoku[i].Code, codes[i]);
    EXPECT_EQ(SystemHimoku[6].Name, u"諸口");
    EXPECT_EQ(SystemHimoku[6].Simebi, 31);
    EXPECT_TRUE(SystemHimoku[7].Visible);
    EXPECT_EQ(SystemHimoku[7].Bunrui, 53);
    EXPECT_TRUE(IsInterbaseOds(ovInterbase2017));
    EXPECT_FALSE(IsInterbaseOds(ovFireBied3));
}

}  // namespace
