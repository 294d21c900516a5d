#pragma once
// The entry screens in the account book's main window on a real display,
// driven by key and mouse events through QApplication: a key goes to the
// widget that has the keyboard focus, a click to the widget under the
// point, so the focus chain, the docked input assistant and the pop-ups
// are met as the user meets them. Each test starts the window on a copy of
// the run's new book (accounts managed, shops on for expenses) and reads
// the book on a connection of its own.
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BookFixture.h"
#include "BookList.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "DatMod.h"
#include "EntryScreenCompanions.h"
#include "FormSelecter.h"
#include "FrameDataKanri.h"
#include "FrameDeru.h"
#include "FrameIri.h"
#include "FrameMeisai.h"
#include "FrameMonthHyou.h"
#include "FrameReceipt.h"
#include "FrameSelecterGird.h"
#include "HimokuSetteiServices.h"
#include "HimokuTree.h"
#include "MainForm.h"
#include "MeisaiDatMod.h"
#include "PageControl.h"
#include "Prompt.h"
#include "Query.h"
#include "SelecterServices.h"
#include "CalculatorServices.h"
#include "TestSupport.h"
#include "WalkWindow.h"
#include "ExpandCurrencyGrid.h"
#include "EditMod.h"
#include "EditModBinding.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zk::typing {

constexpr int kCash = 100, kFood = 101, kDaily = 111, kBank = 124, kSalary = 118;  // 賃金

inline void wait(int ms) { QTest::qWait(ms); }

class TypingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Every test starts as a first run after the new-book wizard: the
        // options it does not set are the program's defaults.
        zk::test::ResetAppSettings();
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
        file = dir.filePath(QStringLiteral("わが家.fdb"));
        const QString cs = zk::test::NewBook(file);
        ASSERT_FALSE(cs.isEmpty());
        zk::test::SetKouzaUse(file, true);
        zk::test::BookSql(file, QStringLiteral("UPDATE OR INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES "
                                               "('Deru', 'UseShop', 'True') MATCHING (SECTION, IDENT)"));
        AppBookList().Write(QStringLiteral("わが家"), cs);
        today = QDate::currentDate();
        // The screens start on today, whatever day an earlier test went to.
        CommonState().SetMainDate(QDate());
        // And as a process that has read no options yet.
        CommonState().SetKakikata(kkRead);
        CommonState().SetMainKakikata(kkRead);
        CommonState().SetAllBtnShow(false);
        // The pointer away from where windows open: the assistant ignores the
        // first clicks when it opens under it.
        QCursor::setPos(0, 0);
    }
    void TearDown() override { close(); }
    void close()
    {
        walk.Stop();
        editMod.reset();
    }
    // The 管理 screen too, for the tests that go through its settings.
    bool withKanri = false;
    // Started as the program starts it.
    void open()
    {
        ASSERT_TRUE(walk.Start(
            [this](TDatMod& dm) {
                RegisterEntryScreens(dm);
                InstallEntryScreenCompanions();
                // The shared cell editors (amounts, dates), as the program binds them.
                editMod = std::make_unique<TEditMod>();
                BindEditMod(*editMod, dm);
            },
            [this](TDatMod& dm, TMainForm& w) {
                InstallHimokuSetteiServices(dm, &w.Services());
                InstallSelecterServices(dm, w.Services());
                InstallCalculatorServices(w.Services());
                if (withKanri) InstallKanriServices(dm, w.Services());
            }))
            << prompt.asked.join(u'\n').toStdString();
    }
    void shoot(const QString& name)
    {
        wait(100);
        const QPixmap pm = window->screen()->grabWindow(window->winId());
        EXPECT_TRUE(pm.save(zk::test::outputFolder() + u'/' + name)) << name.toStdString();
    }
    void clickTab(const QString& title)
    {
        QTabBar* bar = window->PageControl()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == title) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                wait(200);
                return;
            }
        ADD_FAILURE() << "no tab " << title.toStdString();
    }
    // The entry screen of a tab, shown and loaded.
    template <class T = TFrameDeru>
    T* screen(const QString& tab, int kind)
    {
        clickTab(tab);
        T* s = nullptr;
        EXPECT_TRUE(zk::test::SpinUntil(
            [&] { return (s = dynamic_cast<T*>(window->FindFrame(kind))) && s->isVisible(); }, 10000))
            << tab.toStdString();
        if (s) zk::test::SpinUntil([&] { return s->Mod().MeisaiClt.Active() || s->Mod().ReceiptListClt.Active(); }, 5000);
        wait(150);
        return s;
    }
    TFrameDeru* expense() { return screen<TFrameDeru>(QStringLiteral("支出"), 3); }
    TFrameIri* income() { return screen<TFrameIri>(QStringLiteral("収入"), 2); }
    TFrameKouza* accounts() { return screen<TFrameKouza>(QStringLiteral("振替"), 4); }

    static TNode* nodeOf(TFrameDeru& s, int code) { return FindNodeByCode(s.Mod().SyuSiIdoHimokuTree(), code); }
    // A click on the month table's cell of a day and a category.
    bool clickCell(TFrameDeru& s, const QDate& d, int code)
    {
        TFrameMonthHyou& h = *s.Hyou();
        if (d < h.StartDate() || d > h.EndDate()) {
            ADD_FAILURE() << "the table shows " << h.StartDate().toString(Qt::ISODate).toStdString() << " to "
                          << h.EndDate().toString(Qt::ISODate).toStdString() << ", not "
                          << d.toString(Qt::ISODate).toStdString();
            return false;
        }
        const int col = h.DayCol(d), row = h.RowOfNode(nodeOf(s, code));
        if (row < 0 || col < 0) return false;
        QRect r = h.Hyou()->CellRect(col, row);
        if (r.isEmpty() || !h.Hyou()->viewport()->rect().contains(r.center())) {
            h.Hyou()->SetCol(col);
            h.Hyou()->SetRow(row);
            wait(100);
            r = h.Hyou()->CellRect(col, row);
        }
        if (r.isEmpty()) return false;
        QTest::mouseClick(h.Hyou()->viewport(), Qt::LeftButton, {}, r.center());
        wait(250);
        return s.Mod().NormalDate() == d && s.Mod().NormalHimokuCODE() == code;
    }
    static int columnOf(TMyDBGrid& g, const char* field)
    {
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName().compare(QLatin1String(field), Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    // The on-screen rectangle of a line's cell (viewport coordinates).
    static QRect cellRect(TFrameDeru& s, int row, const char* field)
    {
        TMyDBGrid& g = s.Meisai()->Grid();
        const int c = columnOf(g, field);
        if (c < 0 || row < 0 || row >= g.model()->rowCount()) return {};
        return g.visualRect(g.model()->index(row, g.ModelColumn(c)));
    }
    // A click on a line's cell.
    void clickLine(TFrameDeru& s, int row, const char* field)
    {
        TMyDBGrid& g = s.Meisai()->Grid();
        const QRect r = cellRect(s, row, field);
        ASSERT_FALSE(r.isEmpty()) << field << " of line " << row << " is not shown";
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
        wait(150);
    }
    // A click at a point of a widget goes to the widget shown there, as on
    // the screen: a child that covers the point takes it.
    static void click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = {})
    {
        QWidget* to = w->childAt(at);
        if (!to) to = w;
        QTest::mouseClick(to, Qt::LeftButton, mods, to->mapFrom(w, at));
        wait(150);
    }
    // The widget that has the keyboard focus.
    static QWidget* focus()
    {
        QWidget* w = QApplication::focusWidget();
        return w;
    }
    // Keys pressed where the keyboard focus is, one after the other.
    // Text that is not ASCII comes as the input method hands it over.
    void type(const QString& text)
    {
        for (QChar c : text)
            if (c.unicode() > 127) {
                commit(text);
                return;
            }
        for (QChar c : text) {
            QWidget* at = focus();
            ASSERT_NE(at, nullptr) << "nothing has the focus";
            QTest::keyClick(at, c.toLatin1());
            wait(10);
        }
        wait(50);
    }
    // A click on the widget a window shows for an action (a ribbon or bar button).
    void clickAction(QAction* a)
    {
        ASSERT_NE(a, nullptr);
        for (QObject* o : a->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible() && !qobject_cast<QMenu*>(w)) {
                if (auto* bar = qobject_cast<QToolBar*>(w)) w = bar->widgetForAction(a);
                if (!w || !w->isVisible()) continue;
                QTest::mouseClick(w, Qt::LeftButton);
                wait(200);
                return;
            }
        ADD_FAILURE() << "no button shows " << a->objectName().toStdString();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QWidget* at = focus();
        ASSERT_NE(at, nullptr) << "nothing has the focus";
        QTest::keyClick(at, key, mods);
        wait(150);
    }
    // Kana and kanji as the input method hands them to the focused widget.
    void commit(const QString& text)
    {
        QWidget* at = focus();
        ASSERT_NE(at, nullptr) << "nothing has the focus";
        QInputMethodEvent ime;
        ime.setCommitString(text);
        QApplication::sendEvent(at, &ime);
        wait(50);
    }
    // The assistant window while it is shown.
    static TFormSelecter* shownSelecter()
    {
        TFormSelecter* s = TFormSelecter::Instance();
        return s && s->isVisible() ? s : nullptr;
    }
    void clickMode(TFrameDeru& s, TDataStyle style)
    {
        QWidget* b = s.BarModeCtrl->widgetForAction(s.ModeAction(style));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        wait(300);
    }
    // The window started, the expense screen in レシート and a new receipt
    // begun by F4: its date, then this shop typed; the focus is on the
    // field after the shop.
    TFrameDeru* newReceipt(const QString& shop)
    {
        open();
        if (HasFatalFailure()) return nullptr;
        TFrameDeru* s = expense();
        if (!s) return nullptr;
        clickMode(*s, dsReceipt);
        press(Qt::Key_F4);
        press(Qt::Key_Return);
        type(shop);
        press(Qt::Key_Return);
        return s;
    }
    // A statement on a connection of its own; the first column of the first
    // row. `day`, when given, is the parameter :D.
    QVariant scalar(const QString& sql, const QDate& day = QDate())
    {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(sql);
        if (day.isValid()) q.param(QStringLiteral("D")).setValue(day);
        q.open();
        if (!q.next()) return {};
        const auto& f = q.field(0);
        return f.isNull() ? QVariant() : QVariant(f.asString());
    }
    int count(const QString& where)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DELETED = FALSE AND (") + where + u')').toInt();
    }
    QString asked() const { return prompt.asked.join(u'\n'); }
    // A per-user option ("Common") as the options dialog stores it, read at the start.
    static void commonOption(const char* key, bool on)
    {
        AppSettings().WriteBool(QStringLiteral("Common"), QString::fromLatin1(key), on);
    }

    QTemporaryDir dir;
    QString file;
    QDate today;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    std::unique_ptr<TEditMod> editMod;
    TWalkWindow walk;
    std::unique_ptr<TDatMod>& dm = walk.dm;
    std::unique_ptr<TMainForm>& window = walk.window;
};

}  // namespace zk::typing
