// The journal-line grid widget over fixture lines: keys, footer, pictures.
#include "MeisaiTestValues.h"
#include "EntryBookFixture.h"
#include "FrameMeisai.h"

#include "ClientDataSet.h"
#include "DataGrid.h"
#include "Field.h"
#include "TestSupport.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace zk::entrytest;

namespace {


class FrameMeisaiFixture : public EntryBookFixture {
protected:
    TToolBtnRec entry(const char* display, const char* target, const char* name)
    {
        TToolBtnRec r;
        r.Name = QString::fromUtf8(name);
        r.DisplayField = mod->MeisaiClt.FindField(QString::fromLatin1(display));
        r.TargetField = target ? mod->MeisaiClt.FindField(QString::fromLatin1(target)) : nullptr;
        return r;
    }
    std::unique_ptr<TFrameMeisai> frame(TDataStyle style, TSyuSiIdo page, TToolBtnList list)
    {
        auto f = std::make_unique<TFrameMeisai>(*mod);
        f->OnConnect();
        m_list = std::move(list);
        f->PageVeiwSet(style, page, m_list, int(m_list.size()) - 1);
        f->resize(760, 300);
        f->show();
        f->Grid().setFocus();
        return f;
    }
    TToolBtnList expenseList()
    {
        return {entry("RECDATE", "RECDATE", "日付"), entry("KARICODE", "KARICODE", "費目"),
                entry("KINGAKU", "KINGAKU", "金額"), entry("BIKOU", "BIKOU", "備考")};
    }
    void save(TFrameMeisai& f, const char* name)
    {
        zk::test::Spin(20);
        EXPECT_TRUE(f.grab().save(zk::test::outputFolder() + "/" + name));
    }
    TToolBtnList m_list;
};

}  // namespace

TEST_F(FrameMeisaiFixture, DirectStyleOnTheExpensePage)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500},
           {2, kBank, kWages, 200000, dsNormal, ogIri},
           {3, kGroceries, kCash, 800, dsNormal, ogDeru, kDay, {{"RESERVED", true}}},
           {4, kDrinks, kCash, 300, dsNormal, ogDeru, kDay, {{"FIXED", true}}},
           {5, kDrinks, kCash, -120}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    EXPECT_EQ(f->VisibleColCount(), 4);
    EXPECT_FALSE(f->PnlReceiptInfo().isVisible());
    EXPECT_TRUE(f->Action("ActMove")->isVisible());
    save(*f, "meisai-grid-direct-expense.png");

    // Typing into another page's line or a locked line opens nothing and says nothing.
    for (int no : {2, 4}) {
        go(no);
        QTest::keyClick(&f->Grid(), Qt::Key_A);
        EXPECT_EQ(mod->MeisaiClt.State(), zk::ds::TDataSetState::dsBrowse) << no;
        EXPECT_EQ(f->Grid().InplaceEditor(), nullptr) << no;
    }
    EXPECT_TRUE(prompt.asked.isEmpty());

    // Down on the last line appends; Down again on that new line does nothing.
    mod->MeisaiClt.Last();
    QTest::keyClick(&f->Grid(), Qt::Key_Down);
    EXPECT_EQ(mod->MeisaiClt.State(), zk::ds::TDataSetState::dsInsert);
    const int count = mod->MeisaiClt.RecordCount();
    QTest::keyClick(&f->Grid(), Qt::Key_Down);
    EXPECT_EQ(mod->MeisaiClt.State(), zk::ds::TDataSetState::dsInsert);
    EXPECT_EQ(mod->MeisaiClt.RecordCount(), count);
}

TEST_F(FrameMeisaiFixture, EnterOnACodeColumnTakesTheOnlyCandidate)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kGroceries, kCash, 600}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    f->Candidates = [] { return QStringList{QStringLiteral("飲料")}; };
    go(1);
    f->Grid().SetSelectedIndex(1);  // 費目
    QTest::keyClick(&f->Grid(), Qt::Key_Return);
    go(1);
    EXPECT_EQ(at("KARICODE"), kDrinks);
}

TEST_F(FrameMeisaiFixture, AKeyInAnEmptyGridAppendsUnlessTheDateIsLocked)
{
    for (bool locked : {false, true}) {
        Fresh();
        Direct(ssDeru, kFood, kDay);
        CommonState().SetMainLockDate(locked ? kDay : QDate());
        Lines({});
        auto f = frame(dsNormal, ssDeru, expenseList());
        QTest::keyClick(&f->Grid(), Qt::Key_5);
        EXPECT_EQ(mod->MeisaiClt.State() == zk::ds::TDataSetState::dsInsert, !locked) << locked;
    }
}

TEST_F(FrameMeisaiFixture, FooterOfTheAccountPageAndOfASelection)
{
    Voucher(ssKouza, dsNormal, -1, kBank, kDay);
    Lines({{1, kBank, kCash, 1000, dsNormal, ogKouza}, {2, kCash, kBank, 300, dsNormal, ogKouza}});
    mod->MeisaiCalcSum();
    auto f = frame(dsNormal, ssKouza,
                   {entry("AiteCode", "AiteCode", "相手"), entry("KariGaku", "KariGaku", "入金"),
                    entry("KasiGaku", "KasiGaku", "出金")});
    EXPECT_FALSE(f->FootSum().isVisible());
    EXPECT_TRUE(f->FootKasi().isVisible());
    f->SetKouzaCaption(kCard);
    EXPECT_EQ(f->FootNyu().text(), QStringLiteral("返済額"));
    save(*f, "meisai-grid-account-page.png");

    auto free = frame(dsFree, ssKouza, {entry("AiteCode", "AiteCode", "相手"), entry("KINGAKU", "KINGAKU", "金額")});
    EXPECT_TRUE(free->FootSum().isVisible());
    EXPECT_FALSE(free->FootKasi().isVisible());
    free->SetKouzaCaption(kCard);
    EXPECT_EQ(free->FootNyu().text(), QStringLiteral("入金")) << "the free style keeps its captions";
}

TEST_F(FrameMeisaiFixture, SeveralSelectedRowsShowTheSelectionsSum)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kGroceries, kCash, 600}, {3, kDrinks, kCash, 700}});
    mod->MeisaiCalcSum();
    auto f = frame(dsNormal, ssDeru, expenseList());
    f->MeisaiSumShow();
    EXPECT_EQ(f->FootSum().text(), QStringLiteral("明細の合計"));
    EXPECT_EQ(f->FootKari().text(), QStringLiteral("1,800"));
    f->Grid().SetMultiSelectMode(true);
    const_cast<TRowSelection&>(f->Grid().SelectedRows()).Select(0, true);
    const_cast<TRowSelection&>(f->Grid().SelectedRows()).Select(2, true);
    f->MeisaiSumShow();
    EXPECT_EQ(f->FootSum().text(), QStringLiteral("選択の合計"));
    EXPECT_EQ(f->FootKari().text(), QStringLiteral("1,200"));
    EXPECT_EQ(f->SelectedDataNos(), (std::vector<int>{1, 3}));
}

TEST_F(FrameMeisaiFixture, BillStyleShowsItsHeaderPanel)
{
    Voucher(ssDeru, dsBill, -1, kCard, kDay);
    Lines({{1, kGroceries, kCard, 500, dsBill}});
    auto f = frame(dsBill, ssDeru, expenseList());
    EXPECT_TRUE(f->PnlCreditInfo().isVisible());
    EXPECT_FALSE(f->PnlReceiptInfo().isVisible());
    save(*f, "meisai-grid-bill.png");
}
