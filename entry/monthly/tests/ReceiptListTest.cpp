// The voucher-header list: its columns and captions per style and page, the
// grey payment of a bill paid by hand, and the widths it keeps.
#include "FrameReceipt.h"
#include "SavedMonthFixture.h"

#include "DataGrid.h"
#include "FieldDispInfo.h"
#include "FormBase.h"
#include "MyRegistryIniFile.h"

#include <QDir>
#include <QTemporaryDir>

using namespace zk::entrytest;

namespace {

class ReceiptList : public SavedMonthFixture {
protected:
    void SetUp() override
    {
        SavedMonthFixture::SetUp();
        if (HasFatalFailure()) return;
        TCommonForm::SetFormSettings(&settings);
        // A bill of the card for May without a payment line: paid by hand.
        BookWriter w(file);
        w.Header({.DataNo = 910, .Style = dsBill, .Himoku = kCard2, .Getudo = month(5)});
        w.Line({.DataNo = 9061, .Kari = kClothes, .Kasi = kCard2, .Kingaku = 700, .Style = dsBill, .Date = may(9),
                .more = {{"RECEIPTNO", 910}}});
        w.Commit();
    }
    void TearDown() override
    {
        list.reset();
        TCommonForm::SetFormSettings(nullptr);
        SavedMonthFixture::TearDown();
    }
    TFrameReceipt& Show(TSyuSiIdo page, TDataStyle style)
    {
        list.reset();
        VoucherPage(page, style);
        list = std::make_unique<TFrameReceipt>(nullptr, mod.get());
        list->SetIniSection(QStringLiteral("TestReceipt"));
        list->OnConnect();
        list->FramePaint();
        list->SetDataStyle(style);
        list->SetColWidthChanging(false);
        return *list;
    }
    // The shown columns' fields, in order, with their captions.
    QString Shown() const
    {
        QStringList out;
        for (int i = 0; i < list->GRReceipt()->ColumnCount(); ++i) {
            const TDBGridColumn& c = list->GRReceipt()->Columns(i);
            if (c.Visible()) out << c.FieldName() + u'=' + c.TitleCaption();
        }
        return out.join(u' ');
    }
    int Row(int dataNo) const
    {
        zk::ds::TClientDataSet& ds = mod->ReceiptListClt;
        for (int r = 0; r < ds.DisplayRowCount(); ++r)
            if (ds.DisplayValue(r, ds.FieldByName(QStringLiteral("DATANO"))).toInt() == dataNo) return r;
        return -1;
    }
    QTemporaryDir dir;
    TMyRegistryIniFile settings{TIniFileName{dir.filePath(QStringLiteral("settings.ini"))}};
    std::unique_ptr<TFrameReceipt> list;
};

TEST_F(ReceiptList, ColumnsAndCaptionsOfEachStyleAndPage)
{
    // A column's caption: the caption dictionary's, where it has one.
    auto col = [](const char* field, const char* caption) {
        const QString dic = GetFieldCaption(QString::fromLatin1(field));
        return QString::fromLatin1(field) + u'=' + (dic.isEmpty() ? QString::fromUtf8(caption) : dic);
    };
    const QString no = QStringLiteral("DATANO=伝票番号"), bikou = col("BIKOU", "備考"), total = col("Kingaku", "合計金額"),
                  pay = col("PayDate", "引落日") + u' ' + col("PayKouza", "引落口座");
    struct Case {
        TSyuSiIdo page;
        TDataStyle style;
        QStringList shown;
    } cases[] = {
        {ssDeru, dsReceipt, {no, col("RECDATE", "日付"), col("ShopName", "店名"), total, bikou}},
        {ssDeru, dsBill, {no, "HIMOKUCODE=クレジット名", total, pay, bikou}},
        {ssIri, dsBill, {no, "HIMOKUCODE=口座名", total, bikou}},
        {ssKouza, dsBill, {no, "HIMOKUCODE=クレジット名", "Karigaku=返済額", "Kasigaku=使用額", pay, bikou}},
        {ssDeru, dsFree, {no, total, bikou}},
        {ssKouza, dsPrePayed, {no, "HIMOKUCODE=プリペイド", "RECDATE=購入日付", "Karigaku=購入額", "Kasigaku=使用額", bikou}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.page) << "/" << int(c.style));
        Show(c.page, c.style);
        EXPECT_EQ(Shown().toStdString(), c.shown.join(u' ').toStdString());
    }
    // From the bill to the prepaid style on one list: purchase date, card,
    // purchase and used amounts; no total.
    Show(ssDeru, dsBill);
    list->SetDataStyle(dsPrePayed);
    EXPECT_EQ(Shown().toStdString(), cases[5].shown.join(u' ').toStdString());
    // Without shops the receipt list has no shop column.
    VoucherPage(ssDeru, dsReceipt);
    mod->SetUseShop(false);
    list->ColumnVeiwSet(dsReceipt);
    EXPECT_FALSE(list->Column(QStringLiteral("ShopName"))->Visible());
}

TEST_F(ReceiptList, ABillPaidByHandShowsItsPaymentGrey)
{
    Show(ssDeru, dsBill);
    const int byHand = Row(910), automatic = Row(903);
    ASSERT_GE(byHand, 0);
    ASSERT_GE(automatic, 0);
    struct Case {
        int row;
        const char* field;
        bool gray;
    } cases[] = {{byHand, "PayDate", true},    {byHand, "PayKouza", true}, {byHand, "Kingaku", false},
                 {automatic, "PayDate", false}, {automatic, "PayKouza", false}};
    for (const Case& c : cases) EXPECT_EQ(list->GrayCell(c.row, QString::fromLatin1(c.field)), c.gray) << c.row << c.field;
    // Not on the income page, nor in another style.
    list->SetDataStyle(dsReceipt);
    EXPECT_FALSE(list->GrayCell(byHand, QStringLiteral("PayDate")));

    // The picture: bill 903 with its payment, its automatic payment turned off
    // in this session.
    Show(ssDeru, dsBill);
    zk::ds::TClientDataSet& ds = mod->ReceiptListClt;
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 903));
    ds.Edit();
    ds.FieldByName(QStringLiteral("AutoPay")).SetValue(0);
    ds.Post();
    ds.MergeChangeLog();
    EXPECT_TRUE(list->GrayCell(Row(903), QStringLiteral("PayKouza")));
    list->resize(820, 200);
    list->show();
    ASSERT_TRUE(list->grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("voucher-list-bill.png"))));
}

TEST_F(ReceiptList, OnlyWidthsTheUserChangesAreStoredAndOnlyForShownColumns)
{
    Show(ssDeru, dsReceipt);
    const QString section = QStringLiteral("TestReceipt");
    EXPECT_EQ(settings.SectionKeyCount(section), 0) << "widths set by code are not stored";
    // The user widens the date column.
    list->Column(QStringLiteral("RECDATE"))->SetWidth(150);
    EXPECT_EQ(settings.ReadInteger(section, QStringLiteral("GRVReceiptRECDATE"), -1), 150);
    EXPECT_EQ(settings.ReadInteger(section, QStringLiteral("GRVReceiptPayKouza"), -1), -1) << "a hidden column";
    EXPECT_EQ(settings.ReadInteger(section, QStringLiteral("GRVReceiptAutoPay"), -1), -1);
    // A stored width comes back on the next list.
    settings.WriteInteger(section, QStringLiteral("GRVReceiptBIKOU"), 90);
    Show(ssDeru, dsReceipt);
    EXPECT_EQ(list->Column(QStringLiteral("RECDATE"))->Width(), 150);
    EXPECT_EQ(list->Column(QStringLiteral("BIKOU"))->Width(), 90);
    // The widths by font are all stored.
    list->DoSetSizeByFont();
    EXPECT_GT(settings.ReadInteger(section, QStringLiteral("GRVReceiptPayKouza"), -1), 0);
    // Disconnected, the list shows nothing and the model's list is closed.
    list->OffConnect();
    EXPECT_EQ(list->GRReceipt()->DataSet(), nullptr);
    EXPECT_FALSE(mod->ReceiptListClt.Active());
}

}  // namespace
