// The account page's month table: what came into and went out of each
// account per day, the month's change, the month-end balance and the total
// row netting assets against liabilities, with and without the mode that
// shows only movements between two accounts.
#include "FrameMonthKouzaHyou.h"
#include "MonthHyouFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include "FormBase.h"
#include "MyRegistryIniFile.h"

using namespace zk::entrytest;

namespace {

class MonthKouzaHyou : public MonthHyouFixture {
protected:
    // The book's lines replaced by a small month: cash opens with 5,000 and
    // takes 20,000 net before May; in May 10,000 goes from the bank to cash
    // on the 6th, cash pays 13,000 for groceries on the 7th, the card is
    // charged 8,000 on the 8th and repaid 3,000 from the bank on the 20th.
    void SetUp() override
    {
        MonthHyouFixture::SetUp();
        if (HasFatalFailure()) return;
        sql(QStringLiteral("DELETE FROM SIWAKE"));
        sql(QStringLiteral("UPDATE HIMOKU SET SYOKIZAN = 0"));
        sql(QStringLiteral("UPDATE HIMOKU SET SYOKIZAN = 5000 WHERE CODE = :C"), {{"C", kCash}});
        dm.HimokuListSet();
        BookWriter w(file);
        w.Line({.DataNo = 9901, .Kari = kCash, .Kasi = kWages, .Kingaku = 25000, .Date = QDate(2024, 4, 10)});
        w.Line({.DataNo = 9902, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 5000, .Date = QDate(2024, 4, 11)});
        w.Line({.DataNo = 9903, .Kari = kCash, .Kasi = kBank, .Kingaku = 10000, .Date = may(6)});
        w.Line({.DataNo = 9904, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 13000, .Date = may(7)});
        w.Line({.DataNo = 9905, .Kari = kClothes, .Kasi = kCard, .Kingaku = 8000, .Date = may(8)});
        w.Line({.DataNo = 9906, .Kari = kCard, .Kasi = kBank, .Kingaku = 3000, .Date = may(20)});
        w.Line({.DataNo = 9907, .Kari = kCash, .Kasi = kWages, .Kingaku = 99999, .Date = may(9),
                .more = {{"DELETED", true}}});
        w.Commit();
    }
    TFrameMonthHyou& ShowKouza(bool only)
    {
        frame.reset();
        OpenDay(ssKouza, kCash, may(10));
        mod->SetShowKouzaOnly(only);
        mod->SetCurrentNendo(2024);
        mod->SetCurrentGetudo(5);
        frame.reset(TFrameMonthHyou::CreateFrameHyou(nullptr, ssKouza, mod.get()));
        frame->SetIncludeReseved(false);
        frame->resize(1000, 600);
        frame->NormalHyouSet(may(10), may(1), may(31), node(kCash), false, true);
        return *frame;
    }
    int row(int code) const
    {
        const int r = frame->RowOfNode(node(code));
        EXPECT_GE(r, 0) << code << " in " << Rows();
        return r;
    }
    // First and second layer of a cell, as whole yen.
    std::pair<qint64, qint64> at(int col, int r) const
    {
        return {frame->Hyou()->GetData(col, r).truncated(), frame->Hyou()->GetData2(col, r).truncated()};
    }
    using P = std::pair<qint64, qint64>;
};

TEST_F(MonthKouzaHyou, DaysChangeAndMonthEndBalance)
{
    ShowKouza(false);
    ASSERT_NE(dynamic_cast<TFrameMonthKouzaHyou*>(frame.get()), nullptr);
    TExpandCurrencyGrid& g = *frame->Hyou();
    EXPECT_EQ(g.FixedRows(), 4);
    EXPECT_EQ(g.FixedCols(), 3);
    EXPECT_EQ(frame->SumCol(), 2);
    EXPECT_EQ(g.Cells(0, 0), QStringLiteral("月度末残"));
    EXPECT_EQ(g.Cells(1, 0), QStringLiteral("月増減"));
    EXPECT_EQ(g.Cells(2, 0), QStringLiteral("月収支"));
    EXPECT_EQ(g.Cells(0, frame->ALLGoukeiRow()), QStringLiteral("資産負債合計"));
    const int cash = row(kCash), bank = row(kBank), card = row(kCard), total = frame->ALLGoukeiRow();
    const int day6 = frame->DayCol(may(6));
    // The transfer: in to cash, out of the bank; between two assets the total
    // does not move.
    EXPECT_EQ(at(day6, cash), P(10000, 0));
    EXPECT_EQ(at(day6, bank), P(0, 10000));
    EXPECT_EQ(at(day6, total), P(0, 0));
    // Cash: 5,000 opening + 20,000 before May − 3,000 in May = 22,000.
    EXPECT_EQ(at(2, cash), P(10000, 13000));
    EXPECT_EQ(at(1, cash), P(-3000, 0));
    EXPECT_EQ(at(0, cash).second, 22000);
    // The card, a credit-side account: 8,000 charged, 3,000 repaid.
    EXPECT_EQ(at(2, card), P(3000, 8000));
    EXPECT_EQ(at(1, card), P(0, 5000));
    EXPECT_EQ(at(0, card).second, 5000);
    EXPECT_EQ(at(0, bank).second, -13000);
    // Total: 22,000 − 13,000 − 5,000 of debt; the change −3,000 − 13,000 − 5,000.
    EXPECT_EQ(at(0, total).second, 4000);
    EXPECT_EQ(at(1, total).second, -21000);
    EXPECT_EQ(at(2, total).first, -21000);
    EXPECT_EQ(frame->CellKariData(), g.GetData(g.Col(), g.Row()));

    // Reloading twice lands on the same balances.
    frame->NormalHyouSetDataOnly();
    frame->NormalHyouSetDataOnly();
    EXPECT_EQ(at(0, cash).second, 22000);
    EXPECT_EQ(at(0, total).second, 4000);
    EXPECT_EQ(at(day6, cash), P(10000, 0));

    // A saved difference: 1,000 more into cash on the 6th from the bank.
    const THyouGakuArray sagaku{{may(6), kCash, {zk::Currency::fromInt(1000), {}}},
                                {may(6), kBank, {{}, zk::Currency::fromInt(1000)}},
                                {QDate(2024, 4, 1), kCash, {zk::Currency::fromInt(777), {}}}};
    frame->AdjustmentHyouValue(&sagaku);
    EXPECT_EQ(at(day6, cash), P(11000, 0));
    EXPECT_EQ(at(day6, bank), P(0, 11000));
    EXPECT_EQ(at(day6, total), P(0, 0));
    EXPECT_EQ(at(0, cash).second, 23000) << "a difference before the month carries nothing";

    // Only user accounts can be chosen.
    EXPECT_TRUE(frame->HyouCheckSelect(day6, cash));
    EXPECT_FALSE(frame->HyouCheckSelect(day6, frame->FirstTreeRow()));

    QTemporaryDir dir;
    TMyRegistryIniFile settings{TIniFileName{dir.filePath(QStringLiteral("settings.ini"))}};
    TCommonForm::SetFormSettings(&settings);
    frame->DoSetSizeByFont();
    TCommonForm::SetFormSettings(nullptr);
    g.SetLeftCol(frame->DayCol(may(1)));
    frame->show();
    ASSERT_TRUE(frame->grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("month-account.png"))));
}

TEST_F(MonthKouzaHyou, OnlyMovementsBetweenAccounts)
{
    ShowKouza(true);
    TExpandCurrencyGrid& g = *frame->Hyou();
    EXPECT_EQ(g.FixedRows(), 3);
    EXPECT_EQ(frame->ALLGoukeiRow(), -1);
    const int cash = row(kCash), bank = row(kBank), card = row(kCard);
    EXPECT_EQ(at(frame->DayCol(may(6)), cash), P(10000, 0));
    EXPECT_EQ(at(frame->DayCol(may(7)), cash), P(0, 0)) << "a purchase paid in cash";
    EXPECT_EQ(at(2, bank), P(0, 13000));
    EXPECT_EQ(at(2, card), P(3000, 0));
    EXPECT_EQ(at(1, card), P(0, -3000));
    for (int r = frame->FirstTreeRow(); r < g.RowCount(); ++r) EXPECT_EQ(g.GetData2(0, r), zk::Currency()) << r;
    // Back to every line: the total row returns.
    mod->SetShowKouzaOnly(false);
    frame->NormalHyouSet(may(10), may(1), may(31), node(kCash), false, true);
    EXPECT_EQ(g.FixedRows(), 4);
    EXPECT_EQ(at(0, row(kCash)).second, 22000);
}

TEST_F(MonthKouzaHyou, TwoLayerCellsPlaceTheirTexts)
{
    ShowKouza(false);
    const int cash = row(kCash);
    const int liabilities = frame->RowOfNode(node(kCard)->Parent());  // a top node
    struct Case {
        const char* name;
        int col, row, in, out;
    } cases[] = {
        {"account name", 0, cash, Qt::AlignLeft, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine},
        {"account balance", 0, cash, Qt::AlignBottom, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine},
        {"top node", 0, liabilities, Qt::AlignTop, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine},
        {"total label", 0, 2, Qt::AlignTop, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine},
        {"change", 1, cash, Qt::AlignTop, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine},
        {"total day", 8, 2, Qt::AlignBottom, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine},
        {"day cell", 8, cash, Qt::AlignTop | Qt::AlignRight, Qt::AlignTop | Qt::AlignRight},
    };
    ASSERT_GT(liabilities, frame->Hyou()->FixedRows()) << Rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRect r;
        int flags = c.in;
        frame->GetHyouTextFormat(c.col, c.row, r, flags);
        EXPECT_EQ(flags, c.out);
    }
}

}  // namespace
