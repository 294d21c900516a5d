// The defaults of a new line and a new voucher header by page kind and style,
// and the temporary numbers they get.
#include "MeisaiTestValues.h"
#include "EntryBookFixture.h"

using namespace zk::entrytest;
using namespace zk::ds;

namespace {


// In these expectations null and 0 are different results: a null rate means that the field was
// left empty. Only zeiatukai is compared through toInt, so there a null field also passes for 0.
struct NewLineCase {
    const char* name;
    TSyuSiIdo page;
    TDataStyle style;
    int account;  // direct-entry category, else the voucher's account
    QDate day;
    QVariant kari, kasi, zeiatukai, zeiritu, self;
};

// Two neighbouring days, so that two rows differing only in their day pin the switch to one date:
// kClothes gets 8 on 2019-09-30 and 10 on 2019-10-01.
const QDate kBefore(2019, 9, 30), kAfter(2019, 10, 1);

// Income lines have the money account in KARICODE and the category in KASICODE, expense lines the
// other way round. A side that the page and style cannot know yet stays null, such as the category
// of a receipt line. SelfCode is filled on the account page only, and there a direct line starts
// with the same account on both sides.
const NewLineCase kNewLines[] = {
    {"incomeDirect", ssIri, dsNormal, kWages, kAfter, kCash, kWages, 0, null, null},
    {"incomeReceipt", ssIri, dsReceipt, 0, kAfter, kCash, null, 0, null, null},
    {"incomeFree", ssIri, dsFree, 0, kAfter, kCash, null, 0, null, null},
    {"incomeBill", ssIri, dsBill, kCard, kAfter, kCard, null, 0, null, null},
    // The direct-entry category's own rate, else the expense root's, on either side of the change.
    {"expenseBeforeChange", ssDeru, dsNormal, kClothes, kBefore, kClothes, kCash, 1, rate(8), null},
    {"expenseAfterChange", ssDeru, dsNormal, kClothes, kAfter, kClothes, kCash, 1, rate(10), null},
    {"expenseOwnRate", ssDeru, dsNormal, kNewspaper, kAfter, kNewspaper, kCash, 1, rate(8), null},
    {"expenseTaxAdded", ssDeru, dsNormal, kMailOrder, kAfter, kMailOrder, kCash, 2, rate(10), null},
    {"expenseNoTax", ssDeru, dsNormal, kMedical, kAfter, kMedical, kCash, 0, rate(10), null},
    {"expenseGroup", ssDeru, dsNormal, kFood, kAfter, null, kCash, 1, rate(10), null},
    // Vouchers take the root's rate whatever category is shown.
    {"expenseReceiptBefore", ssDeru, dsReceipt, 0, kBefore, null, kCash, 1, rate(8), null},
    {"expenseReceiptAfter", ssDeru, dsReceipt, 0, kAfter, null, kCash, 1, rate(10), null},
    {"expenseFree", ssDeru, dsFree, 0, kAfter, null, kCash, 1, rate(10), null},
    {"expenseBill", ssDeru, dsBill, kCard, kAfter, null, kCard, 1, rate(10), null},
    {"expensePrepaid", ssDeru, dsPrePayed, kPrepaid, kAfter, null, null, 0, rate(10), null},
    {"accountDirect", ssKouza, dsNormal, kBank, kAfter, kBank, kBank, 0, null, kBank},
    {"accountBill", ssKouza, dsBill, kCard, kAfter, kCard, null, 0, null, kCard},
    {"accountPrepaid", ssKouza, dsPrePayed, kPrepaid, kAfter, kPrepaid, null, 0, null, kPrepaid},
};

class MeisaiDefaults : public EntryBookFixture {};

TEST_F(MeisaiDefaults, NewLineCodesAndTaxByPageAndStyle)
{
    for (const NewLineCase& c : kNewLines) {
        SCOPED_TRACE(c.name);
        // Temporary numbers run on from one append to the next, so each case has to start over for
        // its line to get -1 again.
        Fresh();
        // Vouchers get the number 50, yet the new line must still have -1 below: a line has its
        // own number and does not take the voucher's.
        if (c.style == dsNormal) Direct(c.page, c.account, c.day);
        else Voucher(c.page, c.style, 50, c.account, c.day);
        Lines({});
        // The line is not posted, so the checks read the defaults straight from the row being
        // inserted, before any rule of posting could change them.
        mod->MeisaiClt.Append();
        EXPECT_EQ(at("KARICODE"), c.kari);
        EXPECT_EQ(at("KASICODE"), c.kasi);
        EXPECT_EQ(at("ZEIATUKAI").toInt(), c.zeiatukai.toInt());
        EXPECT_EQ(at("ZEIRITU"), c.zeiritu);
        EXPECT_EQ(at("SelfCode"), c.self);
        // What every new line gets.
        EXPECT_EQ(at("DATANO").toInt(), -1);
        EXPECT_EQ(at("GYONO").toInt(), 1);
        EXPECT_EQ(at("RecPos").toInt(), 1);
        EXPECT_EQ(at("STYLE").toInt(), int(c.style));
        // ORIGIN is compared with the page's own number, so the values of TSyuSiIdo and of the
        // origin codes have to stay in step.
        EXPECT_EQ(at("ORIGIN").toInt(), int(c.page));
        EXPECT_FALSE(at("RESERVED").toBool());
        EXPECT_TRUE(at("CanEdit").toBool());
        // Lines of bills, free vouchers and prepaid vouchers start without a date, even though the
        // voucher was opened with c.day.
        const bool dated = c.style == dsNormal || c.style == dsReceipt;
        EXPECT_EQ(at("RECDATE"), dated ? QVariant(c.day) : null);
        EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    }
}


// The append itself goes through. The unsupported pair of page and style shows only in the
// prompt's message and in the two codes, which stay null instead of getting a guessed account.
TEST_F(MeisaiDefaults, TheAccountPageHasNoReceiptStyle)
{
    Voucher(ssKouza, dsReceipt, 50, 0, QDate(2024, 5, 10));
    Lines({});
    mod->MeisaiClt.Append();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("dsReceipt Not Suport")});
    EXPECT_TRUE(at("KARICODE").isNull());
    EXPECT_TRUE(at("KASICODE").isNull());
}

// One counter serves all three datasets. The list row takes -1, the header -2, which also replaces
// the -1 of the list row, the first line -3 and the second -4. Separate counters would let unsaved
// rows of different datasets share a number.
TEST_F(MeisaiDefaults, TemporaryNumbersCountDownOverLinesAndHeaders)
{
    Page(ssDeru, dsReceipt);
    mod->SetNormalDate(QDate(2024, 5, 10));
    for (TClientDataSet* ds : {&mod->ReceiptListClt, &mod->SiwakeHeaderClt}) {
        SetInternalCalcFields(*ds, false);
        ds->CreateDataSet();
    }
    mod->ReceiptListClt.Append();
    mod->ReceiptListClt.Post();
    mod->SiwakeHeaderClt.Append();
    EXPECT_EQ(mod->SiwakeHeaderClt.FieldByName(QStringLiteral("DATANO")).AsInteger(), -2);
    EXPECT_EQ(mod->ReceiptListClt.FieldByName(QStringLiteral("DATANO")).AsInteger(), -2)
        << "the header's number reaches its list row";
    mod->SiwakeHeaderClt.Post();
    Lines({});
    mod->MeisaiClt.Append();
    mod->MeisaiClt.Post();
    mod->MeisaiClt.Append();
    EXPECT_EQ(at("DATANO").toInt(), -4);
    // Two lines were appended but only the first was posted; the one still being inserted is not
    // counted.
    EXPECT_EQ(mod->MeisaiClt.RecordCount(), 1);
}

struct HeaderCase {
    const char* name;
    TDataStyle style;
    bool dated;
    QVariant autoPay;
};

// A prepaid header gets the date although the prepaid lines above start without one, so header and
// line follow different rules for the same style. Only a bill gets AutoPay; the other styles leave
// it null, not 0.
const HeaderCase kHeaders[] = {
    {"receipt", dsReceipt, true, null},
    {"prepaid", dsPrePayed, true, null},
    {"bill", dsBill, false, 1},
    {"free", dsFree, false, null},
};

TEST_F(MeisaiDefaults, NewHeaderDefaultsByStyle)
{
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(c.name);
        Fresh();
        Page(ssDeru, c.style);
        mod->SetNormalDate(QDate(2024, 5, 10));
        SetInternalCalcFields(mod->SiwakeHeaderClt, false);
        mod->SiwakeHeaderClt.CreateDataSet();
        mod->SiwakeHeaderClt.Append();
        auto f = [this](const char* n) { return mod->SiwakeHeaderClt.FieldByName(QString::fromLatin1(n)).Value(); };
        EXPECT_EQ(f("DATANO").toInt(), -1);
        EXPECT_EQ(f("STYLE").toInt(), int(c.style));
        EXPECT_EQ(f("ORIGIN").toInt(), int(ogDeru));
        EXPECT_EQ(f("RECKIND").toInt(), 1);
        EXPECT_FALSE(f("DELETED").toBool());
        EXPECT_EQ(f("UPDATEUSER").toString(), QStringLiteral("Dummy"));
        // The key's value cannot be foretold here, so only its presence is checked.
        EXPECT_FALSE(f("IDENTKEY").isNull());
        EXPECT_EQ(f("RECDATE"), c.dated ? QVariant(QDate(2024, 5, 10)) : null);
        EXPECT_EQ(f("AutoPay"), c.autoPay);
    }
}

TEST_F(MeisaiDefaults, TheVoucherListShowsNoNumberForANewVoucher)
{
    Voucher(ssDeru, dsReceipt, 15, 0, QDate(2024, 5, 10));
    // The reference belongs to the dataset's field, not to a row, so after the append the same
    // variable reads the new row.
    TField& no = mod->ReceiptListClt.FieldByName(QStringLiteral("DATANO"));
    EXPECT_EQ(no.DisplayText(), QStringLiteral("15"));
    mod->ReceiptListClt.Append();
    // The number is there and negative; only its display text is blank, so code that needs the
    // number must read the value and not the text.
    EXPECT_LT(no.AsInteger(), 0);
    EXPECT_EQ(no.DisplayText(), QString());
}

}  // namespace
