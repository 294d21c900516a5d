// The entry screens tried as a new user would, in the account book's main
// window on a real display (ctest runs it under Xvfb), on a new book: on the
// expense screen choose a day and a category in the table, type an item name
// and 1000 into the line and press F12, see the table cell and the status
// bar follow; switch to "レシート", make a receipt with a shop and two lines
// and save it; look at the income screen and the account screen's bill
// style; then start again on the same book and find both. A picture of each
// step goes to <build>/test-output.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "DataGrid.h"
#include "DatMod.h"
#include "EntryScreenCompanions.h"
#include "FormBase.h"
#include "FormPrePayed.h"
#include "FormSelecter.h"
#include "FrameCalclater.h"
#include "FrameDeru.h"
#include "FrameSelecterGird.h"
#include "HimokuSelecterTree.h"
#include "MyDBCtrlGrid.h"
#include "FrameIri.h"
#include "FrameMeisai.h"
#include "FrameMonthHyou.h"
#include "HimokuSetteiServices.h"
#include "HimokuTree.h"
#include "MainForm.h"
#include "MeisaiDatMod.h"
#include "PageControl.h"
#include "Prompt.h"
#include "SelecterServices.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "WalkWindow.h"
#include "ExpandCurrencyGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <iostream>
#include <gtest/gtest.h>

namespace {

// Runs the event loop as the program's own does, closed cell editors
// deleted on the way.
void wait(int ms) { QTest::qWait(ms); }

constexpr int kClothes = 103, kMedical = 112;

class EntryWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
        file = dir.filePath(QStringLiteral("わが家.fdb"));
        const QString cs = zk::test::NewBook(file);
        ASSERT_FALSE(cs.isEmpty());
        zk::test::SetKouzaUse(file, true);
        // Shops on for expenses, as the user sets them in the category settings.
        zk::test::BookSql(file, QStringLiteral("UPDATE OR INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES "
                                               "('Deru', 'UseShop', 'True') MATCHING (SECTION, IDENT)"));
        AppBookList().Write(QStringLiteral("わが家"), cs);
        const QDate today = QDate::currentDate();
        day = std::min(QDate(today.year(), today.month(), 1).addDays(2), today);
    }
    void TearDown() override
    {
        close();
    }
    void close()
    {
        walk.Stop();
    }
    // Started as the program starts: the screens, their companion windows
    // and the category services registered before the main window opens.
    void open()
    {
        ASSERT_TRUE(walk.Start(
            [](TDatMod& dm) {
                RegisterEntryScreens(dm);
                InstallEntryScreenCompanions();
            },
            [](TDatMod& dm, TMainForm& w) {
                InstallHimokuSetteiServices(dm, &w.Services());
                InstallSelecterServices(dm, w.Services());
            }))
            << prompt.asked.join(u'\n').toStdString();
    }
    void shoot(const char* name)
    {
        wait(200);
        const QPixmap pm = window->screen()->grabWindow(window->winId());
        const QString path = zk::test::outputFolder() + u'/' + QString::fromLatin1(name);
        EXPECT_TRUE(pm.save(path)) << path.toStdString();
    }
    void clickTab(const QString& title)
    {
        QTabBar* bar = window->PageControl()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == title) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                wait(300);
                return;
            }
        ADD_FAILURE() << "no tab " << title.toStdString();
    }
    template <class T>
    T* screen(const QString& tab, int kind)
    {
        clickTab(tab);
        T* s = nullptr;
        EXPECT_TRUE(zk::test::SpinUntil([&] { return (s = dynamic_cast<T*>(window->FindFrame(kind))) && s->isVisible(); },
                                        10000))
            << tab.toStdString();
        if (s) zk::test::SpinUntil([&] { return s->Mod().MeisaiClt.Active(); }, 5000);
        wait(300);
        return s;
    }
    // A click on the month table's cell of a day and a category, as on the screen.
    bool clickCell(TFrameDeru& s, const QDate& d, int code)
    {
        TFrameMonthHyou& h = *s.Hyou();
        TNode* node = FindNodeByCode(s.Mod().SyuSiIdoHimokuTree(), code);
        const int col = h.DayCol(d), row = h.RowOfNode(node);
        if (row < 0) return false;
        QRect r = h.Hyou()->CellRect(col, row);
        if (r.isEmpty()) {
            h.Hyou()->SetCol(col);
            h.Hyou()->SetRow(row);
            wait(100);
            r = h.Hyou()->CellRect(col, row);
        }
        if (r.isEmpty()) return false;
        QTest::mouseClick(h.Hyou()->viewport(), Qt::LeftButton, {}, r.center());
        wait(300);
        return s.Mod().NormalDate() == d && s.Mod().NormalHimokuCODE() == code;
    }
    static int columnOf(TMyDBGrid& g, const char* field)
    {
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName().compare(QLatin1String(field), Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    // Kana typed as the input method commits them.
    static void commit(QWidget* w, const QString& text)
    {
        QInputMethodEvent ime;
        ime.setCommitString(text);
        QApplication::sendEvent(w, &ime);
    }
    // A click on the empty line list, then Enter: a new line.
    void startLine(TFrameDeru& s)
    {
        TMyDBGrid& g = s.Meisai()->Grid();
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.viewport()->rect().center());
        wait(100);
        QTest::keyClick(&g, Qt::Key_Return);
        wait(200);
    }
    // Types into a cell of a line as the keyboard does: a click on
    // the cell, the text (digits opening the cell's editor, kana through the
    // input method into the editor F2 opens), and Enter.
    void typeCell(TFrameDeru& s, int row, const char* field, const QString& text)
    {
        TMyDBGrid& g = s.Meisai()->Grid();
        const int col = columnOf(g, field);
        ASSERT_GE(col, 0) << field;
        const QRect r = g.visualRect(g.model()->index(row, g.ModelColumn(col)));
        ASSERT_FALSE(r.isEmpty()) << field << " not shown";
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
        wait(100);
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() < 128;
        if (ascii && !g.InplaceEditor()) {
            // The first key opens the editor, which then has the focus.
            for (QChar c : text) {
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
                wait(20);
            }
        } else {
            if (!g.InplaceEditor()) QTest::keyClick(&g, Qt::Key_F2);
            wait(50);
            QWidget* ed = g.InplaceEditor();
            ASSERT_NE(ed, nullptr) << field;
            QLineEdit* line = qobject_cast<QLineEdit*>(ed);
            if (auto* combo = qobject_cast<QComboBox*>(ed)) line = combo->lineEdit();
            ASSERT_NE(line, nullptr) << field;
            line->selectAll();
            if (ascii) QTest::keyClicks(line, text);
            else commit(line, text);
        }
        wait(50);
        QWidget* at = g.InplaceEditor() ? g.InplaceEditor() : &g;
        QTest::keyClick(at, Qt::Key_Return);
        wait(150);
    }
    // A key pressed where the keyboard focus is.
    void press(Qt::Key key)
    {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr) << "nothing has the focus";
        QTest::keyClick(at, key);
        wait(400);
    }
    // The mode button of a style on the screen's mode bar, clicked.
    void clickMode(TFrameDeru& s, TDataStyle style)
    {
        QWidget* b = s.BarModeCtrl->widgetForAction(s.ModeAction(style));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        wait(400);
    }
    QString statusNet() const { return window->StatusPanelText(4); }
    int count(const QString& where)
    {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE ") + where);
        q.open();
        return q.next() ? q.field(0).asInt() : -1;
    }
    QString categoryName(TFrameDeru& s, int code)
    {
        TNode* n = FindNodeByCode(s.Mod().SyuSiIdoHimokuTree(), code);
        return n ? static_cast<const THimokuData*>(n->Data())->DataName : QString();
    }
    // The assistant window as it is shown.
    static TFormSelecter* shownSelecter()
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* f = qobject_cast<TFormSelecter*>(w); f && f->isVisible()) return f;
        return nullptr;
    }
    // The assistant's item button of an entry of the screen's list, clicked.
    void clickItemButton(TFrameDeru& s, TFormSelecter& sel, std::initializer_list<TSelecterItem> items)
    {
        for (QToolButton* b : sel.ItemButtons()) {
            const TSelecterItem it = s.ToolBtnList()[size_t(b->property("entry").toInt())].SelecterItem;
            if (std::find(items.begin(), items.end(), it) != items.end() && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                wait(400);
                return;
            }
        }
        QStringList have;
        for (QToolButton* b : sel.ItemButtons())
            have << QStringLiteral("%1=%2").arg(b->text()).arg(int(s.ToolBtnList()[size_t(b->property("entry").toInt())].SelecterItem));
        ADD_FAILURE() << "no item button; have " << have.join(u' ').toStdString();
    }
    static QModelIndex findRow(QAbstractItemModel* m, const QString& text, const QModelIndex& parent = {})
    {
        for (int r = 0; r < m->rowCount(parent); ++r) {
            const QModelIndex i = m->index(r, 0, parent);
            if (i.data().toString().trimmed() == text) return i;
            if (QModelIndex f = findRow(m, text, i); f.isValid()) return f;
        }
        return {};
    }

    QTemporaryDir dir;
    QString file;
    QDate day;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TWalkWindow walk;
    std::unique_ptr<TDatMod>& dm = walk.dm;
    std::unique_ptr<TMainForm>& window = walk.window;
};

TEST_F(EntryWalk, ALineAndAReceiptAreThereAfterARestart)
{
    open();
    if (HasFatalFailure()) return;

    // A line on a day of the table: an item name and 1000, saved with F12.
    auto* deru = screen<TFrameDeru>(QStringLiteral("支出"), 3);
    ASSERT_NE(deru, nullptr);
    shoot("walk-entry-1-expense.png");
    const QString netBefore = statusNet();
    ASSERT_TRUE(clickCell(*deru, day, kClothes));
    startLine(*deru);
    ASSERT_EQ(deru->Mod().MeisaiClt.State(), zk::ds::TDataSetState::dsInsert) << "Enter on the empty list starts a line";
    {
        // The item name cell brings the input assistant beside the lines.
        TMyDBGrid& g = deru->Meisai()->Grid();
        for (const char* f : {"KINGAKU", "HinmeiName"}) {
            const QRect r = g.visualRect(g.model()->index(0, g.ModelColumn(columnOf(g, f))));
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
            wait(300);
        }
        TFormSelecter* sel = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* f = qobject_cast<TFormSelecter*>(w); f && f->isVisible()) sel = f;
        EXPECT_NE(sel, nullptr) << "the assistant is shown for the item name";
        if (sel) {
            EXPECT_TRUE(window->geometry().contains(sel->mapToGlobal(QPoint(1, 1)))) << "docked in the window";
            EXPECT_FALSE(sel->isWindow()) << "docked, not floating";
            EXPECT_GE(sel->width(), 300) << "room for its pages";
        }
        shoot("walk-entry-2a-assistant.png");
    }
    typeCell(*deru, 0, "HinmeiName", QStringLiteral("靴下"));
    typeCell(*deru, 0, "KINGAKU", QStringLiteral("1000"));
    shoot("walk-entry-2-typed.png");
    press(Qt::Key_F12);
    EXPECT_FALSE(deru->Mod().IsModified()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(deru->Hyou()->CellData(), zk::Currency::fromInt(1000));
    TFrameMonthHyou& h = *deru->Hyou();
    EXPECT_EQ(h.Hyou()->GetCellText(h.DayCol(day), h.RowOfNode(FindNodeByCode(deru->Mod().SyuSiIdoHimokuTree(), kClothes))),
              QStringLiteral("1,000"));
    EXPECT_NE(statusNet(), netBefore) << "the status-bar totals follow the saved line";
    EXPECT_EQ(count(QStringLiteral("KARICODE = 103 AND KINGAKU = 1000 AND DELETED = FALSE")), 1);
    shoot("walk-entry-3-saved.png");

    // A receipt from a shop with two lines.
    clickMode(*deru, dsReceipt);
    ASSERT_EQ(deru->Mod().DataStyle(), dsReceipt);
    ASSERT_TRUE(deru->ModeAction(dsReceipt)->isChecked());
    shoot("walk-entry-4-receipts.png");
    press(Qt::Key_F4);
    ASSERT_TRUE(deru->Mod().SiwakeHeaderClt.Active()) << "F4 starts a new receipt";
    auto* shop = qobject_cast<QWidget*>(deru->Meisai()->HeaderEditor(THeaderEditor::Shop));
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(shop->isVisible()) << "the receipt has a shop";
    QLineEdit* shopLine = qobject_cast<QLineEdit*>(shop);
    if (auto* combo = qobject_cast<QComboBox*>(shop)) shopLine = combo->lineEdit();
    ASSERT_NE(shopLine, nullptr);
    shopLine->setFocus();
    shopLine->selectAll();
    commit(shopLine, QStringLiteral("スーパーやまびこ"));
    QTest::keyClick(shopLine, Qt::Key_Return);
    wait(200);
    const QString clothes = categoryName(*deru, kClothes), medical = categoryName(*deru, kMedical);
    if (deru->Mod().MeisaiClt.IsEmpty() && deru->Mod().MeisaiClt.State() == zk::ds::TDataSetState::dsBrowse)
        startLine(*deru);
    typeCell(*deru, 0, "KARICODE", clothes);
    typeCell(*deru, 0, "HinmeiName", QStringLiteral("手袋"));
    typeCell(*deru, 0, "KINGAKU", QStringLiteral("800"));
    typeCell(*deru, 1, "KARICODE", medical);
    typeCell(*deru, 1, "HinmeiName", QStringLiteral("目薬"));
    typeCell(*deru, 1, "KINGAKU", QStringLiteral("450"));
    shoot("walk-entry-5-receipt-typed.png");
    press(Qt::Key_F12);
    EXPECT_FALSE(deru->Mod().IsModified()) << prompt.asked.join(u'\n').toStdString();
    const int receipt = deru->Mod().ReceiptNo();
    EXPECT_GT(receipt, 0);
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO = %1 AND DELETED = FALSE AND SHOPCODE > 0").arg(receipt)), 2);
    shoot("walk-entry-6-receipt-saved.png");

    // The income screen and the account screen's bill style.
    auto* iri = screen<TFrameIri>(QStringLiteral("収入"), 2);
    ASSERT_NE(iri, nullptr);
    shoot("walk-entry-7-income.png");
    auto* ido = screen<TFrameKouza>(QStringLiteral("振替"), 4);
    ASSERT_NE(ido, nullptr);
    clickMode(*ido, dsBill);
    EXPECT_EQ(ido->Mod().DataStyle(), dsBill) << prompt.asked.join(u'\n').toStdString();
    shoot("walk-entry-8-account-bill.png");
    clickMode(*ido, dsNormal);

    // Closed and started again: both are there.
    close();
    open();
    if (HasFatalFailure()) return;
    deru = screen<TFrameDeru>(QStringLiteral("支出"), 3);
    ASSERT_NE(deru, nullptr);
    if (deru->Mod().DataStyle() != dsNormal) clickMode(*deru, dsNormal);
    ASSERT_TRUE(clickCell(*deru, day, kClothes));
    // The typed line, and beside it the receipt's line of the same day and category.
    EXPECT_EQ(deru->Mod().MeisaiClt.RecordCount(), 2);
    EXPECT_EQ(deru->Hyou()->CellData(), zk::Currency::fromInt(1800));
    shoot("walk-entry-9-restarted-line.png");
    clickMode(*deru, dsReceipt);
    EXPECT_TRUE(deru->Mod().ReceiptListClt.Locate(QStringLiteral("DATANO"), receipt));
    shoot("walk-entry-10-restarted-receipts.png");
}


// The expense line made with the input assistant docked beside the lines:
// a category clicked in its tree, an item in its choice grid and the amount
// on its keypad, then F12; the table cell shows the amount, also after a
// restart.
TEST_F(EntryWalk, AnExpenseChosenInTheAssistantIsThereAfterARestart)
{
    open();
    if (HasFatalFailure()) return;
    auto* deru = screen<TFrameDeru>(QStringLiteral("支出"), 3);
    ASSERT_NE(deru, nullptr);
    ASSERT_TRUE(clickCell(*deru, day, kClothes));
    startLine(*deru);
    ASSERT_EQ(deru->Mod().MeisaiClt.State(), zk::ds::TDataSetState::dsInsert);
    TMyDBGrid& g = deru->Meisai()->Grid();
    for (const char* f : {"KINGAKU", "HinmeiName"}) {
        const QRect r = g.visualRect(g.model()->index(0, g.ModelColumn(columnOf(g, f))));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
        wait(300);
    }
    TFormSelecter* sel = shownSelecter();
    ASSERT_NE(sel, nullptr) << "the assistant is shown for the item name";
    EXPECT_FALSE(sel->isWindow()) << "docked";
    // It starts reading only: the user chooses 自動 to write with it, and pins
    // it so that it stays for the amount's keypad too.
    for (QToolButton* b : sel->findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("自動") && b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
    wait(200);
    EXPECT_EQ(sel->KakiKata(), kkAuto);
    sel->SetPinned(true);
    shoot("walk-assist-1-docked.png");

    // The category tree: on a line of the table's cell it offers that category.
    clickItemButton(*deru, *sel, {siHimoku, siKariCode});
    ASSERT_EQ(sel->ActivePage(), spTree);
    QTreeView* tree = sel->FrTree()->VSTree();
    const QString clothes = categoryName(*deru, kClothes);
    const QModelIndex node = findRow(tree->model(), clothes);
    if (!node.isValid()) {
        std::function<void(const QModelIndex&, int)> dump = [&](const QModelIndex& p, int depth) {
            for (int r = 0; r < tree->model()->rowCount(p); ++r) {
                const QModelIndex i = tree->model()->index(r, 0, p);
                std::cerr << std::string(size_t(depth) * 2, ' ') << i.data().toString().toStdString() << "\n";
                dump(i, depth + 1);
            }
        };
        dump({}, 0);
        shoot("walk-assist-2-tree.png");
    }
    ASSERT_TRUE(node.isValid()) << clothes.toStdString();
    tree->scrollTo(node);
    wait(100);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(node).center());
    wait(400);
    EXPECT_EQ(deru->Mod().MeisaiClt.FieldByName(QStringLiteral("KARICODE")).AsInteger(), kClothes);
    shoot("walk-assist-2-tree.png");

    // An item in the choice grid.
    clickItemButton(*deru, *sel, {siHinmei});
    ASSERT_EQ(sel->ActivePage(), spSelector);
    TMyDBCtrlGrid* choices = sel->FrSelecter()->Grid();
    ASSERT_GT(choices->PanelCount(), 0) << "the new book offers items";
    QTest::mouseClick(choices, Qt::LeftButton, {}, choices->GetPanelRect(0).center());
    wait(400);
    const QString item = deru->Mod().MeisaiClt.FieldByName(QStringLiteral("HinmeiName")).AsString();
    EXPECT_FALSE(item.isEmpty()) << "the item reaches the line";
    shoot("walk-assist-3-item.png");

    // The amount on the keypad, pasted into the line.
    clickItemButton(*deru, *sel, {siGaku});
    ASSERT_EQ(sel->ActivePage(), spCalc);
    TFrameCalclater* pad = sel->FrCalclater();
    for (const char* key : {"Bac", "B1", "B2", "B3", "B4", "Bpaste"}) {
        TMySpeedButton* b = pad->Button(QString::fromLatin1(key));
        ASSERT_NE(b, nullptr) << key;
        QTest::mouseClick(b, Qt::LeftButton);
        wait(80);
    }
    wait(300);
    EXPECT_EQ(deru->Mod().MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).AsCurrency(), zk::Currency::fromInt(1234));
    shoot("walk-assist-4-amount.png");
    sel->SetPinned(false);
    press(Qt::Key_F12);
    EXPECT_FALSE(deru->Mod().IsModified()) << prompt.asked.join(u'\n').toStdString();
    const int code = deru->Mod().NormalHimokuCODE();
    TFrameMonthHyou& h = *deru->Hyou();
    EXPECT_EQ(h.Hyou()->GetCellText(h.DayCol(day), h.RowOfNode(FindNodeByCode(deru->Mod().SyuSiIdoHimokuTree(), code))),
              QStringLiteral("1,234"));
    EXPECT_EQ(count(QStringLiteral("KINGAKU = 1234 AND DELETED = FALSE")), 1);
    shoot("walk-assist-5-saved.png");

    close();
    open();
    if (HasFatalFailure()) return;
    deru = screen<TFrameDeru>(QStringLiteral("支出"), 3);
    ASSERT_NE(deru, nullptr);
    if (deru->Mod().DataStyle() != dsNormal) clickMode(*deru, dsNormal);
    ASSERT_TRUE(clickCell(*deru, day, code));
    EXPECT_EQ(deru->Hyou()->CellData(), zk::Currency::fromInt(1234));
    EXPECT_EQ(deru->Mod().MeisaiClt.FieldByName(QStringLiteral("HinmeiName")).AsString(), item);
    shoot("walk-assist-6-restarted.png");
}


// The prepaid purchase with the assistant inside its dialog: on the account
// screen "プリペイド", a new voucher opens "プリペイド購入", a card of
// 1,000 x 10 paid with 9,500 fills the voucher, F12 saves it; after a
// restart the month's prepaid vouchers list it.
TEST_F(EntryWalk, APrepaidCardBoughtIsThereAfterARestart)
{
    open();
    if (HasFatalFailure()) return;
    auto* ido = screen<TFrameKouza>(QStringLiteral("振替"), 4);
    ASSERT_NE(ido, nullptr);
    clickMode(*ido, dsPrePayed);
    ASSERT_EQ(ido->Mod().DataStyle(), dsPrePayed) << prompt.asked.join(u'\n').toStdString();
    shoot("walk-prepaid-1-list.png");
    bool seen = false;
    QTimer::singleShot(300, [&] {
        auto* d = qobject_cast<TFormPrePayed*>(QApplication::activeModalWidget());
        if (!d) return;
        seen = true;
        wait(300);
        auto typeInto = [](QLineEdit* e, const char* digits) {
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, QString::fromLatin1(digits));
            QTest::keyClick(e, Qt::Key_Tab);
            wait(100);
        };
        typeInto(d->EditGakumen(), "1000");
        typeInto(d->EditQuantity(), "10");
        typeInto(d->EditPayed(), "9500");
        wait(200);
        EXPECT_TRUE(d->grab().save(zk::test::outputFolder() + QStringLiteral("/walk-prepaid-2-dialog.png")));
        QTest::mouseClick(d->BtnApply(), Qt::LeftButton);
        wait(200);
        if (QApplication::activeModalWidget() == d) {
            ADD_FAILURE() << "the dialog stayed open: " << prompt.asked.join(u'\n').toStdString();
            d->reject();
        }
    });
    QWidget* b = ido->BarMainCtrl->widgetForAction(ido->Act(QStringLiteral("ActNewReceipt")));
    if (b) QTest::mouseClick(b, Qt::LeftButton);
    else ido->Act(QStringLiteral("ActNewReceipt"))->trigger();
    wait(400);
    ASSERT_TRUE(seen) << "no purchase dialog: " << prompt.asked.join(u'\n').toStdString();
    shoot("walk-prepaid-3-voucher.png");
    // No window manager gives the activation back when the dialog closes: the
    // window is activated by hand, and a click on the lines takes the focus.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TMyDBGrid& lines = ido->Meisai()->Grid();
    QTest::mouseClick(lines.viewport(), Qt::LeftButton, {}, lines.visualRect(lines.model()->index(0, 0)).center());
    wait(200);
    press(Qt::Key_F12);
    EXPECT_FALSE(ido->Mod().IsModified()) << prompt.asked.join(u'\n').toStdString();
    const int voucher = ido->Mod().ReceiptNo();
    EXPECT_GT(voucher, 0);
    EXPECT_GE(count(QStringLiteral("RECEIPTNO = %1 AND DELETED = FALSE").arg(voucher)), 1);
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO = %1 AND DELETED = FALSE AND KINGAKU = 9500").arg(voucher)), 1);
    shoot("walk-prepaid-4-saved.png");

    close();
    open();
    if (HasFatalFailure()) return;
    ido = screen<TFrameKouza>(QStringLiteral("振替"), 4);
    ASSERT_NE(ido, nullptr);
    if (ido->Mod().DataStyle() != dsPrePayed) clickMode(*ido, dsPrePayed);
    EXPECT_TRUE(ido->Mod().ReceiptListClt.Locate(QStringLiteral("DATANO"), voucher));
    shoot("walk-prepaid-5-restarted.png");
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-entry-walk");
}
