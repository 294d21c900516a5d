// Display order of the lines (RecPos), inserting inside the list, the
// display-only fields after a load and the change log they leave.
#include "MeisaiTestValues.h"
#include "EntryBookFixture.h"

using namespace zk::entrytest;
using namespace zk::ds;

namespace {

// Checks the order in which a page shows its lines and the place a new line gets, with RecPos as
// the sort key of MeisaiClt. Each test first opens a page with Direct or Voucher and then puts
// lines on it with Lines, since the fields derived for display depend on the page. It moves,
// inserts or edits, then compares whole columns through values and the current row through at.
// DATANO shows which line stands where, and a negative DATANO marks a line not yet saved. Loading
// must leave ChangeCount at 0, so that filling the display fields does not look like an edit.
class MeisaiOrder : public EntryBookFixture {};


// The elements are QVariant and not int, so a list can also hold booleans or an empty value, as
// the null RecPos of the repayment line needs.
QVariantList ints(std::initializer_list<QVariant> v) { return QVariantList(v); }

TEST_F(MeisaiOrder, OtherPagesVoucherLinesComeFirstAndThePagesOwnDirectLinesLast)
{
    Direct(ssDeru, kClothes, kDay);
    Lines({
        {.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 100},
        {.DataNo = 2, .Kari = kClothes, .Kasi = kCash, .Kingaku = 200, .Style = dsReceipt, .Origin = ogIri},
        {.DataNo = 3, .Kari = kClothes, .Kasi = kCash, .Kingaku = 300, .Style = dsReceipt},
        {.DataNo = 4, .Kari = kClothes, .Kasi = kCash, .Kingaku = 400},
    });
    EXPECT_EQ(values("DATANO"), ints({2, 3, 1, 4}));
    // In ascending order these are 14001, 74002, 77001 and 77002, which gives the order 2, 3, 1,
    // 4. The running number goes on from 1 to 2 across the two receipt lines although their
    // leading parts differ, and starts again at 1 for the direct lines.
    EXPECT_EQ(values("RecPos"), ints({10000 + 4000 + 1, 70000 + 4000 + 2, 70000 + 7000 + 1, 70000 + 7000 + 2}));
    // Receipt lines belong to the receipt mode, whichever page made them.
    EXPECT_EQ(values("CanEdit"), ints({false, false, true, true}));
    EXPECT_EQ(mod->MeisaiClt.ChangeCount(), 0);
}

TEST_F(MeisaiOrder, InsertOnTheThirdOfFiveLinesTakesItsPlaceAndMovesTheRestDown)
{
    Direct(ssDeru, kClothes, kDay);
    std::vector<TestLine> five;
    for (int i = 1; i <= 5; ++i) five.push_back({.DataNo = i, .Kari = kClothes, .Kasi = kCash, .Kingaku = 100 * i});
    Lines(five);
    // go takes a DATANO and not a row index; the two agree here because the lines are numbered in
    // display order.
    go(3);
    mod->MeisaiClt.Insert();
    // The place is set by Insert itself, before Post: the new line takes 77003 from the line it
    // was inserted on.
    EXPECT_EQ(at("RecPos").toInt(), 77003);
    mod->MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).SetText(QStringLiteral("50"));
    mod->MeisaiClt.Post();
    EXPECT_EQ(values("DATANO"), ints({1, 2, -1, 3, 4, 5}));
    EXPECT_EQ(values("RecPos"), ints({77001, 77002, 77003, 77004, 77005, 77006}));
    EXPECT_EQ(at("DATANO").toInt(), -1) << "the grid stays on the new line";

    // On the last line a new line simply follows it.
    mod->MeisaiClt.Last();
    mod->MeisaiClt.Append();
    // Six lines now end at 77006, so the appended one gets 77007. Its DATANO is -2, because the
    // first new line is still unsaved and holds -1.
    EXPECT_EQ(at("RecPos").toInt(), 77007);
    EXPECT_EQ(at("DATANO").toInt(), -2);
}

TEST_F(MeisaiOrder, AnInsertAskedForOnTheLastLineAlsoTakesItsPlace)
{
    Direct(ssDeru, kClothes, kDay);
    Lines({{.DataNo = 1, .Kari = kClothes, .Kingaku = 100}, {.DataNo = 2, .Kari = kClothes, .Kingaku = 200}});
    go(2);
    mod->SetIsInsert(true);
    mod->MeisaiClt.Insert();
    mod->MeisaiClt.Post();
    EXPECT_EQ(values("DATANO"), ints({1, -1, 2}));
}

// The card's automatic repayment line (style 9) has no place of its own: it
// keeps an empty RecPos and stays first; inserting beside it works.
TEST_F(MeisaiOrder, TheCardRepaymentLineKeepsItsEmptyPlace)
{
    Direct(ssKouza, kBank, kDay);
    Lines({
        {.DataNo = 1, .Kari = kCash, .Kasi = kBank, .Kingaku = 1000, .Origin = ogKouza},
        {.DataNo = 2, .Kari = kCard, .Kasi = kBank, .Kingaku = 5000, .Style = dsCreditAutoPay, .Origin = ogKouza},
        {.DataNo = 3, .Kari = kBank, .Kasi = kCash, .Kingaku = 300, .Origin = ogKouza},
    });
    EXPECT_EQ(values("DATANO"), ints({2, 1, 3}));
    EXPECT_TRUE(values("RecPos").at(0).isNull());
    EXPECT_EQ(values("KasiGaku").at(0).value<zk::Currency>(), zk::Currency::fromInt(5000));
    EXPECT_EQ(mod->MeisaiCalcSum()->KasiGoukei, zk::Currency::fromInt(6000));

    go(2);
    mod->MeisaiClt.Insert();
    EXPECT_EQ(at("RecPos").toInt(), 77001);
    mod->MeisaiClt.Post();
    EXPECT_EQ(values("DATANO"), ints({2, -1, 1, 3}));
    EXPECT_EQ(values("RecPos"), ints({QVariant(), 77001, 77002, 77003}));

    mod->MeisaiClt.Last();
    mod->MeisaiClt.Append();
    EXPECT_EQ(at("RecPos").toInt(), 77004);
}

TEST_F(MeisaiOrder, OnlyRepaymentLinesMeansTheFirstNewLineIsFirst)
{
    Direct(ssKouza, kBank, kDay);
    Lines({{.DataNo = 2, .Kari = kCard, .Kasi = kBank, .Kingaku = 5000, .Style = dsCreditAutoPay, .Origin = ogKouza}});
    mod->MeisaiClt.Append();
    // There is no numbered line to count from, so the place is a plain 1 and not 77001. It still
    // sorts after the empty place of the repayment line.
    EXPECT_EQ(at("RecPos").toInt(), 1);
    mod->MeisaiClt.Post();
    EXPECT_EQ(values("DATANO"), ints({2, -1}));
}

// One line seen from one page: kari and kasi are the codes stored in it, and the last four members
// are the values the display fields must then show. An empty QVariant means the field has to stay
// empty.
struct SidesCase {
    const char* name;
    TSyuSiIdo page;
    TDataStyle style;
    int account;  // direct-entry category or the voucher's account
    int kari, kasi;
    QVariant self, aite, kariGaku, kasiGaku;
};

const QVariant k700 = QVariant::fromValue(zk::Currency::fromInt(700));
// On the account page the amount column follows the side the page's account is on: with kBank as
// kari the 700 stands in KariGaku, with kBank as kasi in KasiGaku, while own and partner code stay
// the same. The other pages leave both columns empty, as billUse and expenseBill show with equal
// codes. A free voucher has no account of its own, so neither side can be called own or partner.
const SidesCase kSides[] = {
    {"income", ssIri, dsNormal, kWages, kBank, kWages, kWages, kBank, {}, {}},
    {"expense", ssDeru, dsNormal, kClothes, kClothes, kCash, kClothes, kCash, {}, {}},
    {"accountIn", ssKouza, dsNormal, kBank, kBank, kCash, kBank, kCash, k700, {}},
    {"accountOut", ssKouza, dsNormal, kBank, kCash, kBank, kBank, kCash, {}, k700},
    {"billUse", ssKouza, dsBill, kCard, kClothes, kCard, kCard, kClothes, {}, k700},
    {"billRepay", ssKouza, dsBill, kCard, kCard, kBank, kCard, kBank, k700, {}},
    {"expenseBill", ssDeru, dsBill, kCard, kClothes, kCard, kCard, kClothes, {}, {}},
    {"freeOnAccounts", ssKouza, dsFree, 0, kCash, kBank, {}, {}, {}, {}},
};

TEST_F(MeisaiOrder, OwnAndPartnerCodesAsThePageSeesThem)
{
    for (const SidesCase& c : kSides) {
        SCOPED_TRACE(c.name);
        // Pages and vouchers of different styles follow each other in this loop, so each case
        // starts anew and is judged apart from the one before.
        Fresh();
        if (c.style == dsNormal) Direct(c.page, c.account, kDay);
        else Voucher(c.page, c.style, 40, c.account, kDay);
        Lines({{.DataNo = 1, .Kari = c.kari, .Kasi = c.kasi, .Kingaku = 700, .Style = c.style, .Origin = c.page}});
        EXPECT_EQ(at("SelfCode"), c.self);
        EXPECT_EQ(at("AiteCode"), c.aite);
        EXPECT_EQ(at("KariGaku"), c.kariGaku);
        EXPECT_EQ(at("KasiGaku"), c.kasiGaku);
        EXPECT_EQ(mod->MeisaiClt.ChangeCount(), 0);
    }
}

TEST_F(MeisaiOrder, FilledFieldsAreNoPendingChangeAndAnEditLogsOnlyItsColumn)
{
    Direct(ssDeru, kClothes, kDay);
    Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 100},
           {.DataNo = 2, .Kari = kClothes, .Kasi = kCash, .Kingaku = 200}});
    EXPECT_EQ(mod->MeisaiClt.ChangeCount(), 0);
    EXPECT_FALSE(mod->IsModified());
    // A provider writes no field without flags, nor any internal calculated one.
    for (const char* name : {"RecPos", "AiteCode", "SelfCode", "KariGaku", "KasiGaku", "HinmeiName", "ShopName",
                             "PersonName", "CanEdit"}) {
        const TField& f = mod->MeisaiClt.FieldByName(QString::fromLatin1(name));
        EXPECT_TRUE(f.ProviderFlags().empty()) << name;
        EXPECT_EQ(f.FieldKind(), TFieldKind::fkInternalCalc) << name;
    }
    // The key flag lets a save find the stored row by DATANO.
    EXPECT_TRUE(mod->MeisaiClt.FieldByName(QStringLiteral("DATANO")).ProviderFlags().has(pfInKey));
    EXPECT_TRUE(mod->MeisaiClt.FieldByName(QStringLiteral("UPDATEUSER")).Required());

    go(2);
    mod->MeisaiClt.Edit();
    mod->MeisaiClt.FieldByName(QStringLiteral("BIKOU")).SetValue(QStringLiteral("メモ"));
    mod->MeisaiClt.Post();
    TDeltaDataSet delta = mod->MeisaiClt.Delta();
    // The edited line is one record in the delta, so the loop below needs to look at the first
    // record only.
    ASSERT_EQ(delta.RecordCount(), 1);
    delta.First();
    QStringList changed;
    for (int i = 0; i < delta.FieldCount(); ++i)
        if (delta.Fields(i).HasNewValue()) changed << delta.Fields(i).FieldName();
    // RecPos and the other display fields are filled in this row too, yet must not show up here,
    // or a save would try to write them.
    EXPECT_EQ(changed, QStringList{QStringLiteral("BIKOU")});
    EXPECT_TRUE(mod->IsModified());
}

TEST_F(MeisaiOrder, AnUnknownCategoryShowsItsCodeAndAnEmptyListIsHarmless)
{
    Direct(ssDeru, kClothes, kDay);
    Lines({{.DataNo = 1, .Kari = 999, .Kasi = kCash, .Kingaku = 100}});
    EXPECT_EQ(mod->MeisaiClt.FieldByName(QStringLiteral("KARICODE")).DisplayText(), QStringLiteral("不明なコード:999"));
    // On the expense page the partner is the Kasi side, so both fields must turn the same code
    // into the same text.
    EXPECT_EQ(mod->MeisaiClt.FieldByName(QStringLiteral("AiteCode")).DisplayText(),
              mod->MeisaiClt.FieldByName(QStringLiteral("KASICODE")).DisplayText());

    Lines({});
    // With no lines the page asks for a new one, and the list of old amounts must not keep entries
    // from the line loaded before. The index stays on RecPos, so lines added later are still
    // sorted.
    EXPECT_TRUE(mod->NeedAppend());
    EXPECT_TRUE(mod->OldHyouGakuList().empty());
    EXPECT_EQ(mod->MeisaiClt.IndexFieldNames(), QStringLiteral("RecPos"));
}

}  // namespace
