// Loading the lines of a day, the vouchers of a month and one voucher from
// the book; the default partner account; cancelling back to the saved state.
#include "SavedMonthFixture.h"

#include "HimokuListMaker.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

using namespace zk::entrytest;
using namespace zk::ds;

namespace {

// Showing scheduled lines is a setting outside the model, so the fixture remembers it and puts it
// back after each test.
class MeisaiLoad : public SavedMonthFixture {
protected:
    // The DATANO of every row of a dataset, ascending.
    static QList<int> numbers(TClientDataSet& ds)
    {
        QList<int> n;
        TClientDataSet all;
        // The clone shares the rows but has its own cursor, and the reset drops the filter and
        // order of the original. So hidden rows are counted too, and the original neither moves
        // nor fires its scroll handlers.
        all.CloneCursor(ds, true);
        for (all.First(); !all.Eof(); all.Next()) n << all.FieldByName(QStringLiteral("DATANO")).AsInteger();
        // Sorted so that the tests compare which rows were loaded; order is checked separately
        // through values.
        std::sort(n.begin(), n.end());
        return n;
    }
    void ShowScheduled(bool on) { CommonState().SetIncludeReseved(on); }
    void TearDown() override
    {
        // Runs even when a test fails half way, so that later tests do not inherit a changed
        // setting.
        CommonState().SetIncludeReseved(includeScheduled);
        SavedMonthFixture::TearDown();
    }
    // Initialised when the fixture is constructed, before the test body can call ShowScheduled.
    const bool includeScheduled = GetIncludeReseved();
};

TEST_F(MeisaiLoad, ADayOfACategoryOrGroup)
{
    struct Case {
        const char* label;
        TSyuSiIdo page;
        int category;
        bool scheduled;
        QList<int> lines;
    };
    const Case cases[] = {
        {"a group lists its children's lines, receipts included", ssDeru, kFood, true, {9001, 9002, 9004, 9011, 9012}},
        {"... and without the scheduled ones when they are hidden", ssDeru, kFood, false, {9001, 9002, 9011, 9012}},
        {"a category lists its own", ssDeru, kGroceries, true, {9001, 9004, 9011}},
        {"an account lists both sides", ssKouza, kCash, false, {9001, 9002, 9003, 9011, 9012}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        // The setting has to be in place before the day is opened, because it decides which lines
        // are loaded.
        ShowScheduled(c.scheduled);
        OpenDay(c.page, c.category, may(10));
        EXPECT_EQ(numbers(mod->MeisaiClt), c.lines);
        EXPECT_FALSE(mod->IsModified());
    }
    // The page's own direct lines come last, in their stored order.
    ShowScheduled(true);
    Fresh();
    OpenDay(ssDeru, kFood, may(10));
    EXPECT_EQ(values("DATANO"), (QVariantList{9011, 9012, 9004, 9001, 9002})) << "by line number";
    EXPECT_EQ(mod->RecAiteCODE(), kCash);
}

TEST_F(MeisaiLoad, TheVoucherListsOfAMonth)
{
    struct Case {
        const char* label;
        TSyuSiIdo page;
        TDataStyle style;
        bool scheduled;
        QList<int> vouchers;
    };
    // Voucher 902 has nothing but scheduled lines, so it leaves the list when they are hidden,
    // while 901 stays. The expense page lists bill 903 alone, the account page 903 and 904.
    const Case cases[] = {
        {"receipts by their dates", ssDeru, dsReceipt, true, {901, 902}},
        {"a receipt whose lines are all scheduled is hidden with them", ssDeru, dsReceipt, false, {901}},
        {"bills by their month", ssDeru, dsBill, true, {903}},
        {"the account page's bills are those of both pages", ssKouza, dsBill, true, {903, 904}},
        {"free vouchers by their month, not their lines' dates", ssDeru, dsFree, true, {905}},
        {"prepaid purchases", ssKouza, dsPrePayed, true, {906}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        ShowScheduled(c.scheduled);
        VoucherPage(c.page, c.style);
        EXPECT_EQ(numbers(mod->ReceiptListClt), c.vouchers);
    }
    Fresh();
    VoucherPage(ssDeru, dsReceipt);
    // The totals and names below are read from the current row, so the list has to stand on 901
    // first.
    ASSERT_TRUE(mod->ReceiptListClt.Locate(QStringLiteral("DATANO"), 901));
    EXPECT_EQ(mod->ReceiptListClt.FieldByName(QStringLiteral("Kingaku")).AsCurrency(), zk::Currency::fromInt(450));
    EXPECT_EQ(mod->ReceiptListClt.FieldByName(QStringLiteral("ShopName")).AsString(), QStringLiteral("スーパーやまびこ"));
    Fresh();
    VoucherPage(ssDeru, dsBill);
    EXPECT_EQ(mod->ReceiptListClt.FieldByName(QStringLiteral("KINGAKU")).AsCurrency(), zk::Currency::fromInt(3000))
        << "the payment line is not part of the bill's total";
    EXPECT_EQ(mod->ReceiptListClt.FieldByName(QStringLiteral("AutoPay")).AsInteger(), 1);
    EXPECT_EQ(mod->ReceiptListClt.FieldByName(QStringLiteral("PayKouza")).AsInteger(), kBank);
    Fresh();
    mod->SetDataStyle(dsFree);
    mod->SetSyuSiIdo(ssDeru);
    mod->SetOrigin(ogDeru);
    // The month is given directly, to see one other than the month that VoucherPage opens: June
    // lists 909 where the earlier case found 905. Style, page and origin are set beforehand
    // because this call does not carry them.
    mod->ReceiptListSet(false, 2024, 6, false, -1, -1);
    EXPECT_EQ(numbers(mod->ReceiptListClt), (QList<int>{909}));
}

TEST_F(MeisaiLoad, ABillWithItsPaymentLine)
{
    OpenVoucher(ssDeru, dsBill, 903);
    EXPECT_EQ(numbers(mod->MeisaiClt), (QList<int>{9021, 9022}));
    EXPECT_EQ(numbers(mod->MeisaiPayClt), (QList<int>{9023}));
    TClientDataSet& h = mod->SiwakeHeaderClt;
    EXPECT_EQ(h.FieldByName(QStringLiteral("AutoPay")).AsInteger(), 1);
    EXPECT_EQ(h.FieldByName(QStringLiteral("Kingaku")).AsCurrency(), zk::Currency::fromInt(3000));
    EXPECT_EQ(mod->KouzaCODE(), kCard);
    EXPECT_EQ(mod->ReceiptNo(), 903);
    EXPECT_EQ(mod->PayStartDate(), month(6));
    EXPECT_FALSE(mod->IsModified()) << "computed values are no change";
    EXPECT_FALSE(mod->DatMod().InTransaction()) << "the reading transaction ends";
    // The bill's own side is the card, so the other side of each line is its category.
    EXPECT_EQ(values("AiteCode"), (QVariantList{kClothes, kGroceries}));
}

TEST_F(MeisaiLoad, AVoucherWhoseLinesAreAllScheduledCannotBeOpenedWhileTheyAreHidden)
{
    ShowScheduled(false);
    VoucherPage(ssDeru, dsReceipt);
    // Nothing is thrown and no message is expected; the refusal shows only as empty datasets.
    mod->OpenDenpyou(false, 902);
    EXPECT_TRUE(mod->SiwakeHeaderClt.IsEmpty());
    EXPECT_TRUE(mod->MeisaiClt.IsEmpty());
    ShowScheduled(true);
    // The same call succeeds once the setting is changed, without the list being read again. The
    // shop and the current date then follow the voucher.
    mod->OpenDenpyou(false, 902);
    EXPECT_EQ(numbers(mod->MeisaiClt), (QList<int>{9013}));
    EXPECT_EQ(mod->ShopCODE(), kConvenience);
    EXPECT_EQ(mod->NormalDate(), may(20));
}

TEST_F(MeisaiLoad, ANewVoucherIsARowToSaveWithoutANumber)
{
    VoucherPage(ssDeru, dsReceipt);
    const int listed = mod->ReceiptListClt.RecordCount();
    // June 3 lies outside the month shown, which is what makes the new voucher fall back to May 1.
    mod->SetNormalDate(QDate(2024, 6, 3));
    int opened = 0;
    mod->OnNewReceipt = [&](QObject*) { ++opened; };
    mod->NewReceipt(nullptr);
    EXPECT_EQ(opened, 1);
    TClientDataSet& h = mod->SiwakeHeaderClt;
    ASSERT_EQ(h.RecordCount(), 1);
    // The header counts as inserted before anything is typed, so a save would write it even
    // without lines. Its list row is counted at once.
    EXPECT_EQ(h.UpdateStatus(), TUpdateStatus::usInserted);
    EXPECT_LT(h.FieldByName(QStringLiteral("DATANO")).AsInteger(), 0);
    EXPECT_EQ(h.FieldByName(QStringLiteral("RECDATE")).AsDate(), may(1)) << "a day outside the month moves to its start";
    EXPECT_TRUE(mod->MeisaiClt.IsEmpty());
    EXPECT_EQ(mod->ReceiptListClt.RecordCount(), listed + 1);
    EXPECT_TRUE(mod->ReceiptListClt.FieldByName(QStringLiteral("DATANO")).DisplayText().isEmpty());
}

TEST_F(MeisaiLoad, APrepaidVoucherNeedsAPrepaidAccount)
{
    OpenVoucher(ssKouza, dsPrePayed, 906);
    const TPHimokuArray saved = KouzaHimokuList;
    // The list holds pointers, so erasing takes entries out of the list without destroying the
    // data, and the copy can bring them back. The voucher was opened beforehand, with the full
    // list.
    std::erase_if(KouzaHimokuList, [](const THimokuData* h) { return h->Bunrui == 58; });
    // The list is shared with other tests, so it is restored however this one ends.
    const auto restore = qScopeGuard([&] { KouzaHimokuList = saved; });
    mod->NewReceipt(nullptr);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("口座費目の中にプリペイドはありません。")});
    EXPECT_EQ(mod->ReceiptNo(), 906) << "the open voucher stays";
    EXPECT_EQ(numbers(mod->MeisaiClt), (QList<int>{9041, 9042}));
}

// An account stays as it is, while a category such as kClothes or the code 0 gives way to the cash
// account.
TEST_F(MeisaiLoad, TheDefaultPartnerAccount)
{
    struct Case {
        int code;
        int expected;
    };
    for (const Case& c : {Case{kBank, kBank}, Case{kCard, kCard}, Case{kClothes, kCash}, Case{0, kCash}}) {
        mod->SetDefaultReceiptAiteCODE(c.code);
        mod->SetReceiptAiteKoza();
        EXPECT_EQ(mod->DefaultReceiptAiteCODE(), c.expected) << c.code;
    }
    // With no accounts to look in, even kBank is not accepted and the result is the fixed code
    // 100.
    const TPHimokuArray saved = std::exchange(KouzaHimokuList, {});
    const auto restore = qScopeGuard([&] { KouzaHimokuList = saved; });
    mod->SetDefaultReceiptAiteCODE(kBank);
    mod->SetReceiptAiteKoza();
    EXPECT_EQ(mod->DefaultReceiptAiteCODE(), 100) << "an empty account list";
}

// The day and the voucher recover differently. After cancelling, the day's lines are already back,
// the edited 9001 with its 500 and the added line gone, whereas the voucher is only marked in the
// list and has to be opened again.
TEST_F(MeisaiLoad, CancellingBringsBackTheSavedDayAndVoucher)
{
    ShowScheduled(true);
    OpenDay(ssDeru, kGroceries, may(10));
    EditLine(9001, {{"KINGAKU", QVariant::fromValue(zk::Currency::fromInt(555))}});
    AddLine({{"KINGAKU", QVariant::fromValue(zk::Currency::fromInt(1))}});
    mod->CancelUpdates();
    EXPECT_FALSE(mod->IsModified());
    EXPECT_EQ(numbers(mod->MeisaiClt), (QList<int>{9001, 9004, 9011}));
    go(9001);
    EXPECT_EQ(at("KINGAKU").value<zk::Currency>(), zk::Currency::fromInt(500));

    Fresh();
    OpenVoucher(ssDeru, dsReceipt, 901);
    go(9011);
    mod->MeisaiClt.Delete();
    mod->CancelUpdates();
    EXPECT_FALSE(mod->IsModified());
    EXPECT_EQ(mod->ReceiptListClt.FieldByName(QStringLiteral("DATANO")).AsInteger(), 901) << "the list is on it";
    EXPECT_TRUE(mod->ReceiptScrolled()) << "the screen opens it";
    // With -1 the voucher on which the list stands is opened, here 901, and the deleted 9011 comes
    // back from the book.
    mod->OpenDenpyou(false, -1);
    EXPECT_EQ(numbers(mod->MeisaiClt), (QList<int>{9011, 9012}));
}

TEST_F(MeisaiLoad, AFailedLoadEndsItsTransactionAndGivesBackTheHandlers)
{
    VoucherPage(ssDeru, dsReceipt);
    ASSERT_TRUE(mod->ReceiptListClt.Locate(QStringLiteral("DATANO"), 901));
    // The lines want a column the book does not have.
    mod->MeisaiClt.AddField(QStringLiteral("NOSUCHCOLUMN"), TFieldType::ftInteger).SetProviderFlags(pfInUpdate);
    EXPECT_ANY_THROW(mod->OpenDenpyou(false, -1));
    EXPECT_FALSE(mod->DatMod().InTransaction());
    // The load may take the list's handlers away for its duration. If a failure lost them, moving
    // through the list would no longer open vouchers.
    EXPECT_TRUE(bool(mod->ReceiptListClt.BeforeScroll));
    EXPECT_TRUE(bool(mod->ReceiptListClt.AfterScroll));
    // Disabling is counted, so one missing release would leave the views of that dataset frozen.
    for (TClientDataSet* ds : {&mod->ReceiptListClt, &mod->SiwakeHeaderClt, &mod->MeisaiClt, &mod->MeisaiPayClt})
        EXPECT_FALSE(ds->ControlsDisabled()) << ds->Name().toStdString();
}

}  // namespace
