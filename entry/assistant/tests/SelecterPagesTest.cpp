// The choice grid, the sub-item panel and the two dialogs in the test host:
// what they show (saved as pictures under test-output) and how they react.
#include "AssistBookFixture.h"
#include "SelecterTestHost.h"

#include "FormSelecterEdit.h"
#include "MyDBCtrlGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zk::assisttest;

namespace {

// Writes a picture of the widget. The result of mkpath is not looked at: a folder that could not
// be made shows up as a failed save, and since that is an EXPECT the test still goes on to its
// other checks.
void save(QWidget& w, const char* name)
{
    QDir().mkpath(QStringLiteral(ZK_BUILD_DIR "/test-output"));
    EXPECT_TRUE(w.grab().save(QStringLiteral(ZK_BUILD_DIR "/test-output/") + QString::fromLatin1(name)));
}

class SelecterPages : public AssistBookFixture {
protected:
    // An ASSERT leaves only the function it stands in, so a fatal failure in the base SetUp still
    // returns here. Without the check the host would be built on a dm that was not set up.
    void SetUp() override
    {
        AssistBookFixture::SetUp();
        if (HasFatalFailure()) return;
        host = std::make_unique<TSelecterTestHost>(dm);
        host->sel.UseQuantity = true;
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override
    {
        // The host's data module is built on dm, so the host goes before the base class takes down
        // what it set up.
        host.reset();
        AssistBookFixture::TearDown();
    }
    // Runs a fixed number of rounds, because work done in one round can post more for the next.
    // Waiting for an empty queue would not do: the host's idle timer has an interval of 0 and
    // keeps firing.
    void settle()
    {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    std::unique_ptr<TSelecterTestHost> host;
};

TEST_F(SelecterPages, TheItemGridWithABoldChoiceAndItsInformation)
{
    host->ShowList(siHinmei, kMeat, ssDeru, dsNormal);
    settle();
    TFrameSelecterGird& g = *host->grid;
    ASSERT_TRUE(host->sel.HinmeiClt.Locate(QStringLiteral("CODE"), kBeef));
    settle();  // the page's idle work follows the current row
    EXPECT_EQ(g.LbInfo()->text(), QStringLiteral("  金額: 980  数量: 1  内税 8(%)"));
    EXPECT_TRUE(g.BarInfo()->isVisible());
    EXPECT_TRUE(host->sel.HinmeiClt.FieldByName(QStringLiteral("HASSUB")).AsBoolean()) << "牛肉 has a child";
    EXPECT_EQ(g.EdName()->maxLength(), 38);
    // The sub-items of the current choice follow.
    EXPECT_EQ(host->fuku->OyaCode(), kBeef);
    EXPECT_EQ(codes(host->fuku->FukuSelecterClt()), QList<int>{kMince});
    save(*host, "assistant-grid-items.png");
    // The host's Idle rebuilds the grid only and does not call the panel's IdleWork, so the test
    // calls it before it reads the panel's information line.
    host->fuku->IdleWork();
    EXPECT_EQ(host->fuku->LbInfo()->text(), QStringLiteral("  金額: 450  数量: 2  外税"));
    save(*host->fuku, "assistant-sub-items.png");
    // Persons: a shorter box, no information line.
    host->ShowList(siPerson, kMeat, ssDeru, dsNormal);
    settle();
    EXPECT_EQ(g.EdName()->maxLength(), 18);
    EXPECT_FALSE(g.BarInfo()->isVisible());
    EXPECT_FALSE(g.ActListEdit()->isVisible());
}

// Presses the header at chosen x positions. The row is taken away first and given back after, so
// the count ends where it began: a press at 6 gives rows - 1, one just right of the middle gives
// rows again.
TEST_F(SelecterPages, HeaderPressesSizeTheRows)
{
    host->ShowList(siHinmei, kMeat, ssDeru, dsNormal);
    TFrameSelecterGird& g = *host->grid;
    const int w = g.PanelWidth();
    const int rows = g.Grid()->RowCount();
    int sizeChanges = 0;
    // Hooked up after ShowList, so that building the list is not counted.
    g.OnSizeChanged = [&] { ++sizeChanges; };
    g.HeaderPress(3);
    EXPECT_EQ(g.Grid()->RowCount(), rows);
    g.HeaderPress(6);
    EXPECT_EQ(g.Grid()->RowCount(), rows - 1);
    g.HeaderPress(w / 2 + 1);
    EXPECT_EQ(g.Grid()->RowCount(), rows);
    g.HeaderPress(w - 5);
    EXPECT_EQ(g.Grid()->RowCount(), rows);
    // Four presses, two changes: those at 3 and w - 5 leave the row count alone and must not
    // report a new size.
    EXPECT_EQ(sizeChanges, 2);
    EXPECT_EQ(host->fuku->PanelHeight(), g.PanelHeight());
    // Far more presses than there is room for rows, to run into the lower limit of the row height.
    for (int i = 0; i < 100; ++i) g.HeaderPress(w / 2 + 1);
    EXPECT_GE(g.Grid()->height() / g.Grid()->RowCount(), 14) << "never lower than 14 pixels";
}

TEST_F(SelecterPages, TypingTwoKanaOfAReadingListsTheItem)
{
    host->ShowList(siHinmei, kMeat, ssDeru, dsNormal);
    settle();
    TFrameSelecterGird& g = *host->grid;
    g.EdName()->setFocus();
    // Kana arrive as the input method's commit.
    QInputMethodEvent ime;
    ime.setCommitString(QStringLiteral("ひき"));
    QApplication::sendEvent(g.EdName(), &ime);
    // The list is not rebuilt inside sendEvent. The host's idle timer does it, handing the text to
    // SetToSearchText and then asking for the list again, so the test has to keep events running
    // until Asisted is set.
    QTRY_VERIFY(host->sel.Asisted);
    EXPECT_EQ(codes(host->sel.HinmeiClt), QList<int>{kMince});
    // Enter on the grid sends the choice.
    g.Grid()->setFocus();
    QTest::keyClick(g.Grid(), Qt::Key_Return);
    // The host records the name and the key code that SendValue was given, which is 13 here and
    // not the value of Qt::Key_Return.
    EXPECT_EQ(host->sent, QStringList{QStringLiteral("ひき肉/13")});
    // The enabled state is read right after this call, so the test does not depend on when the
    // actions would next be refreshed.
    g.UpdateActions();
    EXPECT_FALSE(g.ActListDelete()->isEnabled()) << "assist results are not the pick list";
}

TEST_F(SelecterPages, TheChoiceEditor)
{
    host->ShowList(siHinmei, kMeat, ssDeru, dsNormal);
    {
        // An item in edit mode: its presets, the rate without its fraction.
        sql(QStringLiteral("UPDATE HINMEI SET ZEIRITU = 8.5 WHERE CODE = 901"));
        host->ShowList(siHinmei, kTea, ssDeru, dsNormal);
        // Going to another category and back asks for the list anew after the UPDATE. The first
        // test shows the rate as 8 before any change, so with the old row still loaded the "8"
        // expected below would prove nothing about cutting 8.5.
        host->ShowList(siHinmei, kMeat, ssDeru, dsNormal);
        // In edit mode the presets come from the current row of FListDataSet, so the row is chosen
        // before the dialog gets the data set. The fields are filled in before SetEditMode and
        // show for the same reason.
        host->sel.HinmeiClt.Locate(QStringLiteral("CODE"), kBeef);
        TFormSelecterEdit dlg(host->sel, host.get());
        EXPECT_EQ(TFormSelecterEdit::Current(), &dlg);
        dlg.FSelecterItem = siHinmei;
        dlg.FHimokuCode = kMeat;
        dlg.FSyuSiIdo = ssDeru;
        dlg.FUseQuantity = true;
        dlg.FListDataSet = &host->sel.HinmeiClt;
        dlg.SetEditMode(1);
        dlg.show();
        EXPECT_EQ(dlg.EdName()->text(), QStringLiteral("牛肉"));
        EXPECT_EQ(dlg.EditZeiRitu()->text(), QStringLiteral("8"));
        EXPECT_EQ(dlg.EditGaku()->text(), QStringLiteral("980"));
        EXPECT_EQ(dlg.CmbZeiAtukai()->currentIndex(), 1);
        EXPECT_TRUE(dlg.GroupBox1()->isVisible());
        save(dlg, "assistant-editor-item.png");
        // An unreadable rate keeps the dialog open with what was typed.
        dlg.EditZeiRitu()->setText(QStringLiteral("八"));
        dlg.BtnAppendListClick();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.EditZeiRitu()->text(), QStringLiteral("八"));
        // Taken before the dialog is closed, as the measure for the shop dialog, which has to be
        // lower without the item group.
        const int itemHeight = dlg.height();
        dlg.close();
        // A shop in add mode: no item group, a shorter window, the name cut to 40.
        TFormSelecterEdit shop(host->sel, host.get());
        shop.FSelecterItem = siShop;
        shop.FHimokuCode = kMeat;
        shop.FDefaultName = QString(45, u'店');
        shop.show();
        EXPECT_FALSE(shop.GroupBox1()->isVisible());
        EXPECT_LT(shop.height(), itemHeight);
        EXPECT_EQ(shop.EdName()->text().size(), 40);
        EXPECT_EQ(shop.CmbZeiAtukai()->currentIndex(), 3);
        save(shop, "assistant-editor-shop.png");
    }
    // Both dialogs were locals of the block above, so their destructors have run and Current must
    // not point to either.
    EXPECT_EQ(TFormSelecterEdit::Current(), nullptr);
    // A person's name is cut to 20.
    TFormSelecterEdit person(host->sel, host.get());
    person.FSelecterItem = siPerson;
    person.FHimokuCode = kMeat;
    person.FDefaultName = QString(25, u'人');
    person.show();
    EXPECT_EQ(person.EdName()->text().size(), 20);
}

TEST_F(SelecterPages, TheTargetCategoryDialogLeavesOutTheSystemCategories)
{
    TFormSelecterHimoku dlg(dm, host.get());
    dlg.SetMode(2);
    dlg.SetSelecterItem(siHinmei);
    dlg.show();
    EXPECT_EQ(dlg.LbTitle()->text(), QStringLiteral("コピー先の費目・口座を選択してください。"));
    QList<int> offered;
    for (int i = 0; i < dlg.CmbBoxHimoku()->count(); ++i) offered << dlg.CmbBoxHimoku()->itemData(i).toInt();
    EXPECT_FALSE(offered.contains(12));
    EXPECT_FALSE(offered.contains(13));
    EXPECT_TRUE(offered.contains(kTea));
    // -1 stands for no choice made yet, so a freshly opened dialog must not offer its first
    // category as chosen.
    EXPECT_EQ(dlg.SelectedCode(), -1);
    // The codes were collected in the order of the box, so a position in offered is also the index
    // in the box.
    dlg.CmbBoxHimoku()->setCurrentIndex(offered.indexOf(kTea));
    EXPECT_EQ(dlg.SelectedCode(), kTea);
    save(dlg, "assistant-target-category.png");
    TFormSelecterHimoku shops(dm, host.get());
    shops.SetSelecterItem(siShop);
    shops.show();
    QList<int> forShops;
    for (int i = 0; i < shops.CmbBoxHimoku()->count(); ++i) forShops << shops.CmbBoxHimoku()->itemData(i).toInt();
    // For shops only 12 is checked. Nothing is said about 13, which the upkeep tests use as the
    // category of the receipt shops.
    EXPECT_FALSE(forShops.contains(12));
}

}  // namespace
