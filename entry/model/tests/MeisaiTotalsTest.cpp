// Totals and day-and-category differences after post, delete and undo; group
// categories; voucher totals on the header; the defaults a changed code
// brings; the account page's debit and credit amounts; the guards.
#include "MeisaiTestValues.h"
#include "EntryBookFixture.h"

using namespace zk::entrytest;
using namespace zk::ds;
using zk::Currency;

namespace {

Currency yen(qint64 n) { return Currency::fromInt(n); }

// "2024-05-10 103 +200/0" per entry, for readable comparisons.
QStringList text(const THyouGakuArray& a)
{
    QStringList s;
    // Entries keep the array's order and the string puts debit (Kari) before the slash and credit
    // (Kasi) after it, so a comparison also fails when the right entries come in another order.
    for (const THyouGakuData& d : a)
        s << QStringLiteral("%1 %2 %3/%4")
                 .arg(d.RecDate.toString(Qt::ISODate))
                 .arg(d.HimokuCode)
                 .arg(d.Gaku.KariGaku.toString(), d.Gaku.KasiGaku.toString());
    return s;
}

// Each test loads lines through the fixture, changes them through the dataset and reads the totals
// the model reported, the newest at sums.back(). Loading leaves nothing in sums, so a test must
// post, delete or undo before it looks there.
class Totals : public EntryBookFixture {
protected:
    TField& field(const char* name) { return mod->MeisaiClt.FieldByName(QString::fromLatin1(name)); }
    // The record must be chosen before Edit, because field() works on the current one. The whole
    // call counts as a single undo step.
    void edit(int dataNo, const char* name, const QVariant& v)
    {
        go(dataNo);
        mod->MeisaiClt.Edit();
        field(name).SetValue(v);
        mod->MeisaiClt.Post();
    }
    // Compares the newest reported totals with the amounts held since loading, not with the step
    // before. It needs at least one report, since back() on an empty container is undefined.
    QStringList differences() { return text(mod->GetSagakuArray(&sums.back().NewHyouGakuArray)); }
};

TEST_F(Totals, DifferencesFollowPostDeleteAndUndo)
{
    Direct(ssDeru, kClothes, kDay);
    // The group test below sets HinmeiName alone and its line still counts as tax, so the name is
    // enough to mark one.
    const QVariantMap tax{{"HINMEICODE", 2}, {"HinmeiName", QStringLiteral("消費税")}};
    Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 1000},
           {.DataNo = 2, .Kari = kClothes, .Kasi = kCash, .Kingaku = 500, .more = tax},
           // Another mode's voucher line: counted, but its tax is not this page's.
           {.DataNo = 3, .Kari = kClothes, .Kasi = kCash, .Kingaku = 200, .Style = dsReceipt, .more = tax}});
    // 1000 + 500 + 200 gives the 1700 that later differences are measured against. The cash side
    // gets no entry on this page.
    EXPECT_EQ(text(mod->OldHyouGakuList()), QStringList{"2024-05-10 103 1700/0"});

    edit(1, "KINGAKU", QVariant::fromValue(yen(1200)));
    // An ASSERT, because the lines below call back() and must not run on an empty container.
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums.back().KingakuGoukei, yen(1900));
    EXPECT_EQ(sums.back().ZeiGoukei, yen(500));
    EXPECT_EQ(differences(), QStringList{"2024-05-10 103 200/0"});

    edit(2, "RECDATE", kDay.addDays(1));
    EXPECT_EQ(differences(), (QStringList{"2024-05-10 103 -300/0", "2024-05-11 103 500/0"}));

    go(3);
    mod->MeisaiClt.Delete();
    EXPECT_EQ(sums.back().KingakuGoukei, yen(1700));
    // The total is 1700 again, as it was at loading, yet both days still differ: 10 May holds 1200
    // against 1700. Equal totals therefore don't mean an empty difference.
    EXPECT_EQ(differences(), (QStringList{"2024-05-10 103 -500/0", "2024-05-11 103 500/0"}));

    mod->UndoExecute();
    EXPECT_EQ(sums.back().KingakuGoukei, yen(1900));
    EXPECT_EQ(differences(), (QStringList{"2024-05-10 103 -300/0", "2024-05-11 103 500/0"}));
    // Steps come back in reverse order: the delete was undone above, now the date and then the
    // amount.
    mod->UndoExecute();
    mod->UndoExecute();
    EXPECT_EQ(sums.back().KingakuGoukei, yen(1700));
    EXPECT_EQ(differences(), QStringList{}) << "no difference is left when everything is undone";
    EXPECT_EQ(mod->MeisaiClt.ChangeCount(), 0);

    // Nothing left to undo: direct entry recomputes and reports the totals.
    const size_t calls = sums.size();
    mod->UndoExecute();
    EXPECT_EQ(sums.size(), calls + 1);
}

TEST_F(Totals, AGroupIsSummedPerCategory)
{
    Direct(ssDeru, kFood, kDay);
    EXPECT_EQ(mod->NormalNodeType(), 50);
    // The group's own code comes first, followed by its members.
    EXPECT_EQ(mod->NormalCodeList(), (TCodeList{kFood, kGroceries, kDrinks}));
    Lines({{.DataNo = 1, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 300},
           {.DataNo = 2, .Kari = kDrinks, .Kasi = kCash, .Kingaku = 200},
           {.DataNo = 3, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 100,
            .more = {{"HinmeiName", QStringLiteral("消費税")}}}});
    const TMeisaiGoukei& g = *mod->MeisaiCalcSum();
    EXPECT_EQ(g.KingakuGoukei, yen(600));
    EXPECT_EQ(g.ZeiGoukei, yen(100));
    EXPECT_EQ(g.KariGoukei, yen(0));
    EXPECT_EQ(g.KasiGoukei, yen(0));
    // A missing code yields a dummy with Code -1 and Used false. Used alone can't tell an unused
    // category from an absent one, which is why the newspaper entry's Code is checked as well.
    auto entry = [&g](int code) {
        for (const TCodeGaku& e : g.CodeGakuList)
            if (e.Code == code) return e;
        return TCodeGaku{-1, {}, {}, false};
    };
    EXPECT_TRUE(entry(kGroceries).Used);
    // 300 + 100: the tax line counts in its category as well as in ZeiGoukei.
    EXPECT_EQ(entry(kGroceries).KariGaku, yen(400));
    EXPECT_EQ(entry(kDrinks).KariGaku, yen(200));
    EXPECT_FALSE(entry(kNewspaper).Used);
    EXPECT_EQ(entry(kNewspaper).Code, kNewspaper) << "every visible category has its entry";
    // Categories without a line, such as kNewspaper, appear in CodeGakuList but not here.
    EXPECT_EQ(text(g.NewHyouGakuArray), (QStringList{"2024-05-10 134 400/0", "2024-05-10 135 200/0"}));

    mod->MeisaiClt.Append();
    EXPECT_TRUE(field("KARICODE").IsNull()) << "the user chooses the category of a group's line";
    EXPECT_EQ(field("KASICODE").AsInteger(), kCash);
}

TEST_F(Totals, AVouchersTotalsGoToItsHeaderAndListRow)
{
    Voucher(ssDeru, dsReceipt, 80, 0, kDay);
    Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 1000, .Style = dsReceipt},
           {.DataNo = 2, .Kari = kFood, .Kasi = kCash, .Kingaku = 2000, .Style = dsReceipt}});
    // The reference is kept across the edit below, so the later check reads the recomputed value
    // through the same field.
    TField& header = mod->SiwakeHeaderClt.FieldByName(QStringLiteral("Kingaku"));
    EXPECT_EQ(header.AsCurrency(), yen(3000));
    EXPECT_FALSE(mod->IsModified()) << "totals computed by the load are no change";

    edit(1, "KINGAKU", QVariant::fromValue(yen(1500)));
    EXPECT_EQ(header.AsCurrency(), yen(3500));
    EXPECT_EQ(mod->ReceiptListClt.FieldByName(QStringLiteral("Kingaku")).AsCurrency(), yen(3500));
    EXPECT_TRUE(mod->IsModified());
}

TEST_F(Totals, TheAccountPageKeepsDebitAndCreditApart)
{
    Voucher(ssKouza, dsBill, 81, kCard, kDay);
    Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCard, .Kingaku = 1000, .Style = dsBill, .Origin = ogKouza},
           {.DataNo = 2, .Kari = kCard, .Kasi = kBank, .Kingaku = 3000, .Style = dsBill, .Origin = ogKouza}});
    EXPECT_EQ(mod->SiwakeHeaderClt.FieldByName(QStringLiteral("Karigaku")).AsCurrency(), yen(3000));
    EXPECT_EQ(mod->SiwakeHeaderClt.FieldByName(QStringLiteral("Kasigaku")).AsCurrency(), yen(1000));
    // The card is on both lines, so its debit and credit share one entry. Entries are expected in
    // order of first appearance, debit before credit within a line, not sorted by code.
    EXPECT_EQ(text(mod->OldHyouGakuList()),
              (QStringList{"2024-05-10 103 1000/0", "2024-05-10 126 3000/1000", "2024-05-10 124 0/3000"}));
    Currency kari, kasi;
    // Without a code both sides of all lines are added, 1000 + 3000 each, so the two results
    // agree. With a code, just that account's sides count.
    mod->CalcMeisaiSumGaku(kari, kasi);
    EXPECT_EQ(kari, yen(4000));
    EXPECT_EQ(kasi, yen(4000));
    mod->CalcMeisaiSumGaku(kCard, kari, kasi);
    EXPECT_EQ(kari, yen(3000));
    EXPECT_EQ(kasi, yen(1000));
}

TEST_F(Totals, AnAmountTypedOnTheAccountPageChoosesTheSides)
{
    Direct(ssKouza, kBank, kDay);
    // The line starts with the bank on the debit side, so typing a credit amount has to swap the
    // two codes.
    Lines({{.DataNo = 1, .Kari = kBank, .Kasi = kCash, .Kingaku = 1000, .Origin = ogKouza}});
    QStringList changed;
    mod->OnMeisaiFieldChange = [&changed](TField& f) { changed << f.FieldName(); };
    mod->MeisaiClt.Edit();
    field("KasiGaku").SetText(QStringLiteral("400"));
    EXPECT_EQ(field("KINGAKU").AsCurrency(), yen(400));
    EXPECT_TRUE(field("KariGaku").IsNull());
    EXPECT_EQ(field("KARICODE").AsInteger(), kCash);
    EXPECT_EQ(field("KASICODE").AsInteger(), kBank);
    // The amount, the cleared debit field and both codes change too, but just the typed field is
    // reported.
    EXPECT_EQ(changed, QStringList{QStringLiteral("KasiGaku")});
    mod->MeisaiClt.Post();
    EXPECT_EQ(sums.back().KasiGoukei, yen(400));
    EXPECT_EQ(sums.back().KariGoukei, yen(0));

    mod->MeisaiClt.Edit();
    // Typing on the other side swaps the codes back and empties the credit amount.
    field("KariGaku").SetText(QStringLiteral("250"));
    EXPECT_TRUE(field("KasiGaku").IsNull());
    EXPECT_EQ(field("KARICODE").AsInteger(), kBank);
    EXPECT_EQ(field("KASICODE").AsInteger(), kCash);
}

// One row per code change: the page and day to open, the code to set, and the partner and tax
// values expected afterwards.
struct CodeCase {
    const char* name;
    TSyuSiIdo page;
    TDataStyle style;
    const char* changed;  // the code field set
    int code;
    QDate day;
    int partner;          // expected code on the other side, 0: empty
    // zeiatukai is compared as an int, zeiritu as a QVariant, so null there demands an empty rate
    // rather than zero.
    QVariant zeiatukai, zeiritu;
};

// The first two days lie on either side of 1 October 2019, when Japan's general rate rose from 8
// to 10 percent. kNewspaper still expects 8 after it, while kClothes in 2024 expects 10.
const CodeCase kCodes[] = {
    {"expenseTaxAdded", ssDeru, dsNormal, "KARICODE", kMailOrder, QDate(2019, 9, 30), kCash, 2, rate(8)},
    {"expenseOwnRate", ssDeru, dsNormal, "KARICODE", kNewspaper, QDate(2019, 10, 1), kCash, 1, rate(8)},
    {"expenseReceiptTakesTheVoucherPartner", ssDeru, dsReceipt, "KARICODE", kClothes, kDay, kCash, 1,
             rate(10)},
    {"accountPageCard", ssKouza, dsNormal, "KARICODE", kCard, kDay, kBank, 0, null},
    {"incomePartner", ssIri, dsNormal, "KASICODE", kWages, kDay, kCash, 0, null},
    {"incomePageNeverFillsTheCredit", ssIri, dsNormal, "KARICODE", kBank, kDay, 0, 0, null},
    {"expensePageNeverFillsTheDebit", ssDeru, dsNormal, "KASICODE", kCard, kDay, 0, 0, null},
};

TEST_F(Totals, AChangedCodeBringsItsPartnerAndTax)
{
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(c.name);
        Fresh();
        // kBank comes back as the partner in the account page case, while the normal expense and
        // income cases expect kCash despite it.
        if (c.style == dsNormal) Direct(c.page, c.page == ssIri ? kWages : kClothes, c.day, kBank);
        else Voucher(c.page, c.style, 90, 0, c.day);
        Lines({{.DataNo = 1, .Style = c.style, .Origin = c.page}});
        mod->MeisaiClt.Edit();
        // Wrapped in QByteArray to compare the text; two plain char pointers would compare
        // addresses.
        const bool kari = QByteArray(c.changed) == "KARICODE";
        // Reset before the code is set, so that a nonzero value found afterwards was brought by
        // the code.
        field("ZEIATUKAI").SetValue(0);
        field(c.changed).SetValue(c.code);
        EXPECT_EQ(field(kari ? "KASICODE" : "KARICODE").Value(), c.partner ? QVariant(c.partner) : QVariant());
        EXPECT_EQ(at("ZEIATUKAI").toInt(), c.zeiatukai.toInt());
        EXPECT_EQ(at("ZEIRITU"), c.zeiritu);
        // The flag is already up before Post, as soon as the code has changed.
        EXPECT_TRUE(mod->NeedSumRefresh());
    }
}

TEST_F(Totals, FieldEventsRestWhileTheModelWritesItself)
{
    Direct(ssDeru, kClothes, kDay);
    Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 100}});
    int events = 0;
    mod->OnMeisaiFieldChange = [&events](TField&) { ++events; };

    // While this flag is set, a change raises no event and no refresh request, and Post reports no
    // totals.
    mod->SetNowSetMeisaiData(true);
    mod->MeisaiClt.Edit();
    field("KINGAKU").SetValue(QVariant::fromValue(yen(300)));
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(mod->NeedSumRefresh());
    mod->MeisaiClt.Post();
    EXPECT_TRUE(sums.empty()) << "no totals while filling";
    mod->SetNowSetMeisaiData(false);

    mod->SetState(msApply);
    mod->MeisaiClt.Edit();
    // Emptied first so that a default would show: in normal state kMailOrder brings kCash as its
    // partner.
    field("KASICODE").Clear();
    field("KARICODE").SetValue(kMailOrder);
    EXPECT_TRUE(field("KASICODE").IsNull()) << "no defaults while saving";
    mod->MeisaiClt.Post();
    EXPECT_TRUE(sums.empty()) << "no totals while saving";
    mod->SetState(msNormal);

    mod->MeisaiClt.Edit();
    field("BIKOU").SetValue(QStringLiteral("メモ"));
    // A count of 1 also shows that the code changes made under msApply raised no event.
    EXPECT_EQ(events, 1);
    mod->MeisaiClt.Post();
    EXPECT_EQ(sums.size(), 1u);
}

}  // namespace
