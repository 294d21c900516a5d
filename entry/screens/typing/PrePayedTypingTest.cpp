// The prepaid purchase dialog as a user meets it on the account screen:
// 振替, the style プリペイド, a click on its new-voucher button. The dialog
// is modal, so the click returns only once it is closed: what the user does
// inside runs from a timer while it is open.
#include "TypingFixture.h"

#include "FormPrePayed.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTimer>

#include <functional>

using namespace zk::typing;

namespace {

class PrePayedTyping : public TypingWindow {
protected:
    // The account screen in the prepaid style.
    TFrameDeru* openPrePayed()
    {
        commonOption("SelectorAutoPupup", false);
        open();
        if (HasFatalFailure()) return nullptr;
        TFrameDeru* k = accounts();
        if (!k) return nullptr;
        clickMode(*k, dsPrePayed);
        EXPECT_EQ(k->Mod().DataStyle(), dsPrePayed);
        return k;
    }
    // A click on the new-voucher button, `inside` run in the dialog it opens;
    // the dialog is cancelled afterwards unless `inside` closed it.
    void withDialog(TFrameDeru& s, const std::function<void(TFormPrePayed&)>& inside)
    {
        bool ran = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<TFormPrePayed*>(QApplication::activeModalWidget());
            if (!d || ran || !d->isVisible()) return;
            ran = true;
            poll.stop();
            wait(200);  // its first idle work: the assistant set up for the first field
            inside(*d);
            if (d->isVisible()) d->reject();
        });
        poll.start();
        ASSERT_TRUE(s.BtnNewReceipt->isEnabled());
        QTest::mouseClick(s.BtnNewReceipt, Qt::LeftButton);
        wait(200);
        EXPECT_TRUE(ran) << "no purchase dialog came up";
    }
    static std::string focusName()
    {
        QWidget* f = QApplication::focusWidget();
        return f ? f->objectName().toStdString() : std::string("(none)");
    }
    // A click into a field, as the user moves to it with the pointer.
    static void clickField(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        wait(100);
    }
    // A click on a combo's arrow.
    static void clickArrow(QComboBox* c)
    {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.subControls = QStyle::SC_All;
        const QRect r = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, c);
        QTest::mouseClick(c, Qt::LeftButton, {}, r.center());
        wait(200);
    }
    // The prepaid cards' own item and shop lists (category 12): one item and
    // one shop the user registered there before.
    void prepaidChoices()
    {
        const char* rows[] = {
            "INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
            "VALUES (9002, 'ギフトカード', 'ｷﾞﾌﾄｶｰﾄﾞ', 1, 0, 0, False, False, 'tester', '2024-01-01 00:00:00')",
            "INSERT INTO HINMEILIST (DATANO, HIMOKUCODE, OYACODE, KOCODE, VISIBLE, DELETED, UPDATEUSER, UPDATETIME) "
            "VALUES (9002, 12, 9002, 0, True, False, 'tester', '2024-01-01 00:00:00')",
            "INSERT INTO SHOP (CODE, NAME, AIMAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
            "VALUES (9102, '駅前チケット', 'ｴｷﾏｴﾁｹｯﾄ', False, False, 'tester', '2024-01-01 00:00:00')",
            "INSERT INTO SHOPLIST (DATANO, HIMOKUCODE, OYACODE, KOCODE, VISIBLE, DELETED, UPDATEUSER, UPDATETIME) "
            "VALUES (9102, 12, 9102, 0, True, False, 'tester', '2024-01-01 00:00:00')"};
        for (const char* sql : rows) zk::test::BookSql(file, QString::fromUtf8(sql));
    }
};

// One window start for the dialog's three behaviours: each part opens the
// dialog anew by the button.
TEST_F(PrePayedTyping, TabWalksTheFieldsTheListsFillAsTheyOpenAndNoQuantityIsOne)
{
    prepaidChoices();
    TFrameDeru* k = openPrePayed();
    ASSERT_NE(k, nullptr);

    {
        SCOPED_TRACE("Tab and Shift+Tab walk the dialog's fields, never the assistant beside them");
        withDialog(*k, [&](TFormPrePayed& d) {
            ASSERT_EQ(focusName(), "CmbPrePayed");
            const std::string order = "DERecDate CmbHinmei CmbShop CmbPerson EditGakumen EditQuantity EditPayed "
                                      "CmbSyukkin CmbInCome EdBikou BtnApply BtnCancel";
            std::string walked;
            for (int i = 0; i < 12; ++i) {
                QTest::keyClick(focus(), Qt::Key_Tab);
                wait(30);
                walked += (i ? " " : "") + focusName();
            }
            EXPECT_EQ(walked, order);
            // On round to the first field, and back.
            QTest::keyClick(focus(), Qt::Key_Tab);
            wait(30);
            EXPECT_EQ(focusName(), "CmbPrePayed");
            QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
            wait(30);
            EXPECT_EQ(focusName(), "BtnCancel");
            std::string back;
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ShiftModifier);
                wait(30);
                back += (i ? " " : "") + focusName();
            }
            EXPECT_EQ(back, "BtnApply EdBikou CmbInCome");
            // Enter in a field moves on as Tab does.
            clickField(d.EditGakumen());
            press(Qt::Key_Return);
            EXPECT_EQ(focusName(), "EditQuantity");
            // From inside the assistant Tab comes back to the field it serves.
            clickField(d.CmbSyukkin()->lineEdit());
            wait(200);
            TFormSelecter* s = shownSelecter();
            ASSERT_NE(s, nullptr) << "the assistant is shown beside the account field";
            ASSERT_TRUE(d.isAncestorOf(s)) << "embedded in the dialog";
            // A click on the tree's free space below its accounts picks none.
            auto* tree = s->findChild<QAbstractScrollArea*>(QStringLiteral("VSTree"));
            ASSERT_TRUE(tree && tree->isVisible()) << "the accounts' tree is shown";
            QWidget* port = tree->viewport();
            QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(port->width() / 2, port->height() - 3));
            wait(150);
            QWidget* in = QApplication::focusWidget();
            ASSERT_TRUE(in && s->isAncestorOf(in)) << focusName();
            EXPECT_EQ(d.CmbSyukkin()->currentText().toStdString(), "現金") << "the click picked nothing";
            QTest::keyClick(in, Qt::Key_Tab);
            wait(100);
            EXPECT_EQ(focusName(), "CmbSyukkin");
        });
    }
    {
        SCOPED_TRACE("the item and shop lists hold the prepaid cards' choices as they drop down");
        withDialog(*k, [&](TFormPrePayed& d) {
            struct Case {
                QComboBox* combo;
                QString choice;
            };
            for (const Case& c : {Case{d.CmbHinmei(), QStringLiteral("ギフトカード")},
                                  Case{d.CmbShop(), QStringLiteral("駅前チケット")}}) {
                SCOPED_TRACE(c.combo->objectName().toStdString());
                clickArrow(c.combo);
                EXPECT_TRUE(c.combo->view()->isVisible()) << "the list dropped down";
                EXPECT_NE(c.combo->findText(c.choice), -1) << "items: " << c.combo->count();
                if (c.combo == d.CmbHinmei())
                    EXPECT_TRUE(d.screen()->grabWindow(0).save(zk::test::outputFolder() + QStringLiteral("/typing-prepaid-items.png")));
                if (c.combo->view()->isVisible()) QTest::keyClick(c.combo->view(), Qt::Key_Escape);
                wait(100);
                EXPECT_TRUE(c.combo->currentText().isEmpty()) << "opening the list wrote nothing";
            }
        });
    }
    {
        SCOPED_TRACE("an empty quantity is one card");
        withDialog(*k, [&](TFormPrePayed& d) {
            clickField(d.EditGakumen());
            type(QStringLiteral("5000"));
            clickField(d.EditQuantity());
            QTest::keyClick(focus(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(focus(), Qt::Key_Backspace);
            wait(50);
            ASSERT_TRUE(d.EditQuantity()->text().isEmpty());
            clickField(d.EditPayed());
            type(QStringLiteral("4500"));
            EXPECT_EQ(d.EditMasiGaku()->text().toStdString(), "500");
            prompt.asked.clear();
            QTest::mouseClick(d.BtnApply(), Qt::LeftButton);
            wait(200);
            EXPECT_FALSE(asked().contains(QStringLiteral("サービス額が マイナスになっています。"))) << asked().toStdString();
            EXPECT_FALSE(d.isVisible()) << "the purchase was taken: " << asked().toStdString();
        });
        // The card's account receives 5000: 4500 paid and the premium 500.
        // (No window manager gives the main window back its activation.)
        window->activateWindow();
        zk::test::SpinUntil([&] { return focus() != nullptr; }, 2000);
        press(Qt::Key_F12);
        EXPECT_TRUE(zk::test::SpinUntil([&] { return !k->Mod().IsModified(); }, 3000)) << asked().toStdString();
        EXPECT_EQ(count(QStringLiteral("STYLE = 8 AND KINGAKU = 4500")), 1);
        EXPECT_EQ(count(QStringLiteral("STYLE = 8 AND KINGAKU = 500")), 1);
        EXPECT_EQ(count(QStringLiteral("STYLE = 8 AND QUANTITY = 1 AND KINGAKU = 4500")), 1);
    }
}

}  // namespace
