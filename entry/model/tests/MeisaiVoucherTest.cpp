// A voucher's month ranges, a card bill's payment line, and the header
// values its voucher-list row follows.
#include "EntryBookFixture.h"

using namespace zk::entrytest;
using namespace zk::ds;

namespace {

// Checks how an opened voucher and the datasets beside it react to its header. Month ranges follow
// from the voucher's month and its card, while a change to a header field shows up in the
// voucher-list row and, with automatic payment, in a payment line. The tests open a voucher with
// Voucher and then read the results through the short accessors, which look at whichever row is
// current.
class MeisaiVoucher : public EntryBookFixture {
protected:
    TField& header(const char* name) { return mod->SiwakeHeaderClt.FieldByName(QString::fromLatin1(name)); }
    QVariant list(const char* name) { return mod->ReceiptListClt.FieldByName(QString::fromLatin1(name)).Value(); }
    QVariant pay(const char* name) { return mod->MeisaiPayClt.FieldByName(QString::fromLatin1(name)).Value(); }
};

// Card 126 closes at the month's end and is paid on the 10th of the next
// month from account 124.
TEST_F(MeisaiVoucher, ABillsUseAndRepaymentMonths)
{
    Voucher(ssDeru, dsBill, 95, kCard, QDate(2024, 5, 1));
    EXPECT_EQ(mod->StartDate(), QDate(2024, 5, 1));
    EXPECT_EQ(mod->EndDate(), QDate(2024, 5, 31));
    EXPECT_EQ(mod->SimpleCalcPayGetudo(kCard), QVariant(QDate(2024, 6, 1)));
    EXPECT_EQ(mod->PayStartDate(), QDate(2024, 6, 1));
    EXPECT_EQ(mod->PayEndDate(), QDate(2024, 6, 30));

    // A category paid by nobody has no repayment month: the range opens at its start.
    mod->SetDenpyoInfo(kClothes);
    EXPECT_TRUE(mod->SimpleCalcPayGetudo(kClothes).isNull());
    EXPECT_EQ(mod->PayStartDate(), QDate(1901, 1, 9));
    // Losing the repayment month moves only the start; the end stays on the last day of June, as
    // it was for the card.
    EXPECT_EQ(mod->PayEndDate(), QDate(2024, 6, 30));
}

TEST_F(MeisaiVoucher, AutomaticPaymentFillsThePaymentLineAndTheListRow)
{
    Voucher(ssDeru, dsBill, 95, kCard, QDate(2024, 5, 1));
    Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCard, .Kingaku = 1000, .Style = dsBill}});
    // No payment rows are put in, so the one record counted below must come from setting AutoPay.
    PutRows(mod->MeisaiPayClt, {});
    mod->SiwakeHeaderClt.Edit();
    header("AutoPay").SetValue(1);
    ASSERT_EQ(mod->MeisaiPayClt.RecordCount(), 1);
    EXPECT_EQ(pay("RECDATE"), QVariant(QDate(2024, 6, 10)));
    // This is the month of the payment, June, not May, in which the card was used.
    EXPECT_EQ(pay("CREDITGETUDO"), QVariant(QDate(2024, 6, 1)));
    EXPECT_EQ(pay("KASICODE"), QVariant(kBank));
    EXPECT_TRUE(pay("PAYGETUDO").isNull());
    EXPECT_EQ(list("AutoPay"), QVariant(1));
    EXPECT_EQ(list("PayDate"), QVariant(QDate(2024, 6, 10)));
    EXPECT_EQ(list("PayKouza"), QVariant(kBank));

    // The header has not been posted since Edit, so the list must follow each field change without
    // waiting for Post. Switching off also has to clear the date and account, or the row would
    // still show a payment.
    header("AutoPay").SetValue(0);
    EXPECT_EQ(list("AutoPay"), QVariant(0));
    EXPECT_TRUE(list("PayDate").isNull());
    EXPECT_TRUE(list("PayKouza").isNull());
    EXPECT_TRUE(mod->IsModified());
}

TEST_F(MeisaiVoucher, TheListRowFollowsTheHeader)
{
    Voucher(ssDeru, dsReceipt, 96, 0, QDate(2024, 5, 10));
    mod->SiwakeHeaderClt.Edit();
    header("RECDATE").SetValue(QDate(2024, 5, 12));
    header("BIKOU").SetValue(QStringLiteral("まとめ買い"));
    header("SHOPCODE").SetValue(103);
    mod->SiwakeHeaderClt.Post();
    EXPECT_EQ(mod->NormalDate(), QDate(2024, 5, 12)) << "new lines take the receipt's date";
    EXPECT_EQ(mod->ShopCODE(), 103);
    EXPECT_EQ(list("RECDATE"), QVariant(QDate(2024, 5, 12)));
    EXPECT_EQ(list("BIKOU"), QVariant(QStringLiteral("まとめ買い")));
    EXPECT_EQ(list("SHOPCODE"), QVariant(103));

    mod->SiwakeHeaderClt.Delete();
    EXPECT_EQ(mod->ReceiptListClt.RecordCount(), 0) << "a deleted voucher leaves the list";
}

TEST_F(MeisaiVoucher, ABillsCardSetsTheVouchersAccountAndMonth)
{
    Voucher(ssKouza, dsBill, 97, kCard, QDate(2024, 5, 1));
    mod->SiwakeHeaderClt.Edit();
    // SetText takes the code as typed text, and the change alone, before a Post, must reach the
    // voucher's account and its list row.
    header("HIMOKUCODE").SetText(QStringLiteral("131"));
    EXPECT_EQ(mod->KouzaCODE(), kCard2);
    EXPECT_EQ(list("HIMOKUCODE"), QVariant(kCard2));
    EXPECT_EQ(mod->PayStartDate(), QDate(2024, 6, 1));
}

}  // namespace
