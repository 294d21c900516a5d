#pragma once
// A user at an entry screen: clicks on the month table, the voucher list,
// the line grid and the bars, typing into cells and F12, all as events
// through the application to the widgets that have the focus.
#include "FrameDeru.h"
#include "FrameMeisai.h"
#include "FrameMonthHyou.h"
#include "FrameReceipt.h"

#include "ClientDataSet.h"
#include "DataGrid.h"
#include "ExpandCurrencyGrid.h"
#include "Field.h"
#include "HimokuTree.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zk::entrytest {

class TScreenUser {
public:
    explicit TScreenUser(TFrameDeru& s) : S(s) {}

    // The screen's window in front, so keys reach it.
    void Activate()
    {
        S.window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(S.window()));
        Wait(20);
    }
    static void Wait(int ms = 30) { zk::test::Spin(ms); }

    TNode* Node(int code) { return FindNodeByCode(S.Mod().SyuSiIdoHimokuTree(), code); }

    // A click on the table's cell of a day and a category (or account).
    bool ClickCell(const QDate& day, int code)
    {
        TFrameMonthHyou& h = *S.Hyou();
        const int col = h.DayCol(day), row = h.RowOfNode(Node(code));
        if (row < 0) return false;
        TExpandCurrencyGrid& g = *h.Hyou();
        QRect r = g.CellRect(col, row);
        if (r.isEmpty()) {
            // Out of sight: scrolled to, as the user does with the bars.
            g.ClampInView(TGridCoord{col, row});
            Wait();
            r = g.CellRect(col, row);
        }
        if (r.isEmpty()) return false;
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
        Wait(60);
        return S.Mod().NormalDate() == day && S.Mod().NormalHimokuCODE() == code;
    }
    // The mode button of a style on the screen's mode bar, clicked.
    void ClickMode(TDataStyle style)
    {
        QWidget* b = S.BarModeCtrl->widgetForAction(S.ModeAction(style));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        Wait(60);
    }
    // The voucher of that number clicked in the voucher list.
    void ClickVoucher(int dataNo)
    {
        TMyDBGrid& list = *S.Receipt()->GRReceipt();
        const int row = RowOf(S.Mod().ReceiptListClt, dataNo);
        ASSERT_GE(row, 0) << "voucher " << dataNo << " is not listed";
        const QRect cell = list.CellRect(0, row);
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        // The voucher opens in the screen's idle work.
        const auto shown = [&] {
            zk::ds::TClientDataSet& h = S.Mod().SiwakeHeaderClt;
            return h.Active() && h.FieldByName(QStringLiteral("DATANO")).Value().toInt() == dataNo;
        };
        ASSERT_TRUE(zk::test::SpinUntil(shown, 5000)) << "voucher " << dataNo << " is not opened";
    }

    TMyDBGrid& Grid() { return S.Meisai()->Grid(); }
    int Column(const char* field)
    {
        TMyDBGrid& g = Grid();
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).Visible() && g.Columns(i).FieldName().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // The display row of a record of a dataset by its DATANO, -1 without one.
    static int RowOf(zk::ds::TClientDataSet& ds, int dataNo)
    {
        zk::ds::TClientDataSet c;
        c.CloneCursor(ds);
        int r = 0;
        for (c.First(); !c.Eof(); c.Next(), ++r)
            if (c.FieldByName(QStringLiteral("DATANO")).Value().toInt() == dataNo) return r;
        return -1;
    }
    int LineRow(int dataNo) { return RowOf(S.Mod().MeisaiClt, dataNo); }
    int LineCount() { return S.Mod().MeisaiClt.Active() ? S.Mod().MeisaiClt.RecordCount() : 0; }

    // A click on a line's cell.
    void ClickLine(int row, const char* field)
    {
        TMyDBGrid& g = Grid();
        const int col = Column(field);
        ASSERT_GE(col, 0) << field << " is not shown";
        const QRect r = g.CellRect(col, row);
        ASSERT_FALSE(r.isEmpty()) << field << " of line " << row;
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
        Wait(40);
    }
    // Typed into a line's cell as the keyboard does: a click on the cell,
    // digits and letters as keys (the first opens the editor), kana through
    // the input method into the editor F2 opens, then Enter.
    void Type(int row, const char* field, const QString& text)
    {
        ClickLine(row, field);
        TMyDBGrid& g = Grid();
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() < 128;
        // Keys go where the keyboard focus is, as the user's keyboard sends them.
        const auto editorLine = [&]() -> QLineEdit* {
            QWidget* fw = QApplication::focusWidget();
            if (auto* combo = qobject_cast<QComboBox*>(fw)) return combo->lineEdit();
            return qobject_cast<QLineEdit*>(fw);
        };
        if (ascii) {
            for (QChar c : text) {
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
                Wait(5);
            }
        } else {
            if (!editorLine()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            Wait(10);
            QLineEdit* line = editorLine();
            ASSERT_NE(line, nullptr) << field << ": F2 opened no editor";
            line->selectAll();
            QInputMethodEvent ime;
            ime.setCommitString(text);
            QApplication::sendEvent(line, &ime);
        }
        Wait(10);
        // The editor takes the key first; the grid posts and moves on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        Wait(30);
        // The line shows what was typed (amounts with their digit groups).
        zk::ds::TClientDataSet& lines = S.Mod().MeisaiClt;
        zk::ds::TField* f = lines.FindField(QString::fromLatin1(field));
        ASSERT_NE(f, nullptr) << field;
        ASSERT_LT(row, lines.DisplayRowCount()) << field << " of line " << row << " went away";
        // A line still open shows its edit buffer.
        const bool open = lines.State() != zk::ds::TDataSetState::dsBrowse && g.currentIndex().row() == row;
        EXPECT_EQ((open ? f->DisplayText() : lines.DisplayTextAt(row, *f)).remove(u','), text)
            << field << " of line " << row << " after typing " << text.toStdString();
    }
    // A new line at the end: Down on the last line (a first line when there
    // is none); its display row.
    int NewLine()
    {
        TMyDBGrid& g = Grid();
        const int n = LineCount();
        if (n == 0) {
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.viewport()->rect().center());
            Wait(40);
            if (LineCount() == 0) QTest::keyClick(&g, Qt::Key_Return);
        } else {
            const int first = firstColumn();
            const QRect r = g.CellRect(first, n - 1);
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
            Wait(30);
            QTest::keyClick(&g, Qt::Key_Down);
        }
        Wait(40);
        // The new line is the last display row (not yet counted as a record).
        EXPECT_EQ(S.Mod().MeisaiClt.State(), zk::ds::TDataSetState::dsInsert) << "no new line";
        return S.Mod().MeisaiClt.DisplayRowCount() - 1;
    }
    // A button of the line grid's bar clicked (its action's name).
    void ClickBar(const char* action)
    {
        QAction* a = S.Meisai()->Action(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        S.Meisai()->UpdateLineCommands();
        QToolBar* bar = S.Meisai()->findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        QWidget* b = bar->widgetForAction(a);
        ASSERT_NE(b, nullptr) << action;
        ASSERT_TRUE(b->isEnabled()) << action << " is disabled";
        QTest::mouseClick(b, Qt::LeftButton);
        Wait(40);
    }
    // F12 where the keyboard focus is: the screen saves.
    void PressF12()
    {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr) << "nothing has the focus";
        QTest::keyClick(at, Qt::Key_F12);
        Wait(60);
    }
    // F4: a new voucher in a voucher style.
    void PressF4()
    {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr) << "nothing has the focus";
        QTest::keyClick(at, Qt::Key_F4);
        Wait(60);
    }

    TFrameDeru& S;

private:
    int firstColumn()
    {
        TMyDBGrid& g = Grid();
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).Visible()) return i;
        return 0;
    }
};

}  // namespace zk::entrytest
