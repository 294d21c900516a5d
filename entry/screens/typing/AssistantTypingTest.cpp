// The input assistant beside the expense screen's lines, used with the
// mouse and the keyboard: the child items of its sub-item panel, its
// assist button, the options it starts with, and the keys typed into it
// after Tab.
#include "TypingFixture.h"

#include "FrameFukuHinmei.h"
#include "FrameCalclater.h"
#include "HimokuSelecterTree.h"
#include "MyDBCtrlGrid.h"

using namespace zk::typing;

namespace {

class AssistantTyping : public TypingWindow {
protected:
    // The expense screen on today's food cell, a line started with its item
    // name focused and the assistant shown beside it.
    TFrameDeru* openFoodLine()
    {
        open();
        if (HasFatalFailure()) return nullptr;
        TFrameDeru* s = expense();
        if (!s) return nullptr;
        EXPECT_TRUE(clickCell(*s, today, kFood));
        TMyDBGrid& g = s->Meisai()->Grid();
        click(g.viewport(), g.viewport()->rect().center());
        clickLine(*s, 0, "HinmeiName");
        EXPECT_TRUE(zk::test::SpinUntil([] { return shownSelecter() != nullptr; }, 5000)) << "the assistant shows";
        return s;
    }
    // A click on one of the assistant's writing-mode buttons.
    void clickWritingMode(const QString& action)
    {
        TFormSelecter& a = *TFormSelecter::Instance();
        QAction* act = a.Action(action);
        ASSERT_NE(act, nullptr) << action.toStdString();
        for (QToolBar* bar : a.findChildren<QToolBar*>())
            if (QWidget* b = bar->widgetForAction(act)) {
                QTest::mouseClick(b, Qt::LeftButton);
                wait(150);
                return;
            }
        ADD_FAILURE() << "no button for " << action.toStdString();
    }
    static TMyDBCtrlGrid& choices() { return *TFormSelecter::Instance()->FrSelecter()->Grid(); }
    static TMyDBCtrlGrid& children() { return *TFormSelecter::Instance()->FrFukuHinmei()->Grid(); }
    // The panel that shows a choice, in the grid's coordinates; empty when
    // the choice is not on the page.
    static QRect choiceRect(TMyDBCtrlGrid& g, const QString& name)
    {
        zk::ds::TClientDataSet* ds = g.DataSource() ? g.DataSource()->DataSet() : nullptr;
        if (!ds || !ds->Active()) return {};
        zk::ds::TField* f = ds->FindField(QStringLiteral("NAME"));
        if (!f) return {};
        for (int k = 0; k < g.PanelCount(); ++k)
            if (ds->DisplayTextAt(g.FirstRecord() + k, *f) == name) return g.GetPanelRect(k);
        return {};
    }
    bool waitChoice(TMyDBCtrlGrid& g, const QString& name)
    {
        return zk::test::SpinUntil([&] { return g.isVisible() && !choiceRect(g, name).isEmpty(); }, 5000);
    }
    void pick(TMyDBCtrlGrid& g, const QString& name, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_TRUE(waitChoice(g, name)) << name.toStdString() << " is not offered";
        QTest::mouseClick(&g, button, {}, choiceRect(g, name).center());
        wait(250);
    }
    QStringList lineNames(TFrameDeru& s)
    {
        TMyDBGrid& g = s.Meisai()->Grid();
        QStringList names;
        const int c = g.ModelColumn(columnOf(g, "HinmeiName"));
        for (int r = 0; r < g.model()->rowCount(); ++r) {
            const QString n = g.model()->index(r, c).data().toString();
            if (!n.isEmpty()) names << n;
        }
        return names;
    }
};

TEST_F(AssistantTyping, AChildItemPickedIsTheOneWritten)
{
    TFrameDeru* s = openFoodLine();
    ASSERT_NE(s, nullptr);
    clickWritingMode(QStringLiteral("ActAuto"));
    // A right click on the parent opens its children in the sub-item panel.
    pick(choices(), QStringLiteral("飲料"), Qt::RightButton);
    ASSERT_TRUE(waitChoice(children(), QStringLiteral("ウーロン茶"))) << "the sub-item panel lists the children";
    pick(children(), QStringLiteral("ウーロン茶"));
    EXPECT_EQ(lineNames(*s), QStringList{QStringLiteral("ウーロン茶")});
    pick(children(), QStringLiteral("コーヒー"));
    const QStringList names = lineNames(*s);
    EXPECT_FALSE(names.contains(QStringLiteral("飲料"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("コーヒー"))) << names.join(u',').toStdString();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), QStringLiteral("ウーロン茶"));
    shoot(QStringLiteral("typing-child-items.png"));
}

}  // namespace

namespace {

// The assist button with nothing typed leaves the list plain and the
// writing mode as the user chose it: a pick fills the line being typed
// and starts no other.
TEST_F(AssistantTyping, AssistWithNothingTypedLeavesTheWritingMode)
{
    TFrameDeru* s = openFoodLine();
    ASSERT_NE(s, nullptr);
    TFormSelecter& a = *TFormSelecter::Instance();
    clickWritingMode(QStringLiteral("ActAuto"));
    ASSERT_TRUE(a.FrSelecter()->EdName()->text().isEmpty());
    QWidget* assist = a.findChild<QWidget*>(QStringLiteral("BtnAsist"));
    ASSERT_NE(assist, nullptr);
    QTest::mouseClick(assist, Qt::LeftButton);
    wait(300);
    EXPECT_TRUE(a.Action(QStringLiteral("ActAuto"))->isChecked());
    EXPECT_EQ(a.DatModSelecter().GetOutKakikata(), kkAuto);
    pick(choices(), QStringLiteral("牛乳"));
    EXPECT_EQ(lineNames(*s), QStringList{QStringLiteral("牛乳")});
    EXPECT_EQ(s->Meisai()->Grid().model()->rowCount(), 1) << "no other line was started";
}

// The writing mode and the extra edit buttons are read back at the start
// from the options the user left.
TEST_F(AssistantTyping, TheOptionsLeftAreThereAfterARestart)
{
    commonOption("AllBtnShow", true);
    AppSettings().WriteInteger(QStringLiteral("Common"), QStringLiteral("Kakikata"), 1);
    TFrameDeru* s = openFoodLine();
    ASSERT_NE(s, nullptr);
    TFormSelecter& a = *TFormSelecter::Instance();
    EXPECT_TRUE(a.Action(QStringLiteral("ActAuto"))->isChecked()) << "入力ﾓｰﾄﾞ 自動 as stored";
    for (const char* n : {"DataSetApplyUpdates1", "DataSetUndo1", "DataSetCancelUpdates1"}) {
        QAction* act = s->Meisai()->Action(QString::fromLatin1(n));
        ASSERT_NE(act, nullptr) << n;
        EXPECT_TRUE(act->isVisible()) << n << " is shown";
    }
    // A click on a choice writes it, without a word.
    pick(choices(), QStringLiteral("牛乳"));
    EXPECT_EQ(lineNames(*s), QStringList{QStringLiteral("牛乳")}) << asked().toStdString();
    EXPECT_TRUE(asked().isEmpty()) << asked().toStdString();
}

// Tab from the item name goes to the assistant's choices, as the main
// window's Tab rule says; what is typed there shows in its search box and
// narrows the list, and Tab goes back to the line.
TEST_F(AssistantTyping, KeysTypedAfterTabShowInTheAssistant)
{
    TFrameDeru* s = openFoodLine();
    ASSERT_NE(s, nullptr);
    TFormSelecter& a = *TFormSelecter::Instance();
    press(Qt::Key_Tab);
    ASSERT_TRUE(focus() && a.isAncestorOf(focus())) << "Tab goes into the assistant";
    type(QStringLiteral("gyu"));
    EXPECT_EQ(a.FrSelecter()->EdName()->text(), QStringLiteral("gyu")) << "the keys are seen in the search box";
    commit(QStringLiteral("牛"));
    EXPECT_EQ(a.FrSelecter()->EdName()->text(), QStringLiteral("gyu牛"));
    press(Qt::Key_Tab);
    TMyDBGrid& g = s->Meisai()->Grid();
    EXPECT_TRUE(focus() == &g || g.isAncestorOf(focus())) << "Tab goes back to the line";
}

}  // namespace

namespace {

// The docked assistant keeps one place beside the table: opened again and
// again it neither moves nor widens, the chosen day stays in sight left of
// it, closed with × it stays closed until asked for, and a click meant for
// what it opened over does not reach it.
TEST_F(AssistantTyping, TheDockedAssistantKeepsItsPlaceAndStaysClosedWhenClosed)
{
    TFrameDeru* s = openFoodLine();
    ASSERT_NE(s, nullptr);
    TFormSelecter& a = *TFormSelecter::Instance();
    // A line with an item, so that it stays while the focus comes and goes.
    pick(choices(), QStringLiteral("牛乳"));
    ASSERT_EQ(lineNames(*s), QStringList{QStringLiteral("牛乳")});
    const QRect first = a.geometry();
    // The day chosen is shown whole, left of the assistant.
    TFrameMonthHyou& h = *s->Hyou();
    auto dayInSight = [&] {
        const QRect cell = h.Hyou()->CellRect(h.DayCol(today), 0);
        const QPoint assistantLeft = h.Hyou()->viewport()->mapFromGlobal(a.mapToGlobal(QPoint(0, 0)));
        return !cell.isEmpty() && cell.right() < assistantLeft.x();
    };
    EXPECT_TRUE(dayInSight()) << "today's column is not under the assistant";
    // Closed by × and opened by the cell changes, five times.
    for (int i = 0; i < 5; ++i) {
        QWidget* close = a.findChild<QWidget*>(QStringLiteral("BtnClose"));
        ASSERT_NE(close, nullptr);
        wait(QApplication::doubleClickInterval());
        QTest::mouseClick(close, Qt::LeftButton);
        wait(150);
        ASSERT_FALSE(a.isVisible());
        // Cell changes do not bring it back while the user keeps it closed.
        clickLine(*s, 0, "KINGAKU");
        clickLine(*s, 0, "HinmeiName");
        EXPECT_FALSE(a.isVisible()) << "it stays closed, round " << i;
        // The grid's セレクタ asks for it.
        QWidget* selecter = s->Meisai()->findChild<QToolBar*>()->widgetForAction(s->Meisai()->Action(QStringLiteral("ActShowSelecter")));
        ASSERT_NE(selecter, nullptr);
        QTest::mouseClick(selecter, Qt::LeftButton);
        ASSERT_TRUE(zk::test::SpinUntil([&] { return a.isVisible(); }, 3000)) << "セレクタ opens it, round " << i;
        EXPECT_EQ(a.geometry(), first) << "round " << i;
    }
    EXPECT_TRUE(dayInSight());
}

}  // namespace

namespace {

// The assistant opening by itself under the pointer takes no click of a
// double click's time: a second click meant for what it covers does not
// pick a choice.
TEST_F(AssistantTyping, AClickMeantForWhatTheAssistantOpenedOverDoesNotReachIt)
{
    TFrameDeru* s = openFoodLine();
    ASSERT_NE(s, nullptr);
    TFormSelecter& a = *TFormSelecter::Instance();
    ASSERT_TRUE(waitChoice(choices(), QStringLiteral("牛乳")));
    const QPoint at = choices().mapToGlobal(choiceRect(choices(), QStringLiteral("牛乳")).center());
    // Hidden (not by the user), then opened by itself as the grid is entered,
    // with the pointer where 牛乳 appears.
    a.HideSelecter();
    wait(100);
    QCursor::setPos(at);
    wait(100);
    clickLine(*s, 0, "KINGAKU");
    clickLine(*s, 0, "HinmeiName");
    ASSERT_TRUE(zk::test::SpinUntil([&] { return a.isVisible(); }, 3000));
    QTest::mouseClick(&choices(), Qt::LeftButton, {}, choices().mapFromGlobal(at));
    wait(50);
    EXPECT_TRUE(lineNames(*s).isEmpty()) << "the click went to what was under it";
    // Once the moment has passed the assistant takes clicks again.
    wait(QApplication::doubleClickInterval());
    pick(choices(), QStringLiteral("牛乳"));
    EXPECT_EQ(lineNames(*s), QStringList{QStringLiteral("牛乳")});
}

}  // namespace

namespace {

// A receipt typed with the keys alone, Enter moving right as the new-book
// wizard offers it: the assistant opens by itself with the category tree at
// a line's category, shows the items of that line's category at the item
// name and goes away at the amount (and comes back with the same page when
// the item name is clicked again); the next line, of another category,
// brings the tree back and then that category's items. Pinned, and then
// floating, it stays up at the amount with the keypad.
TEST_F(AssistantTyping, TheAssistantFollowsTheFieldsOfAReceiptTypedWithTheKeys)
{
    commonOption("YokoMove", true);
    commonOption("SelecterYokoMove", true);
    // The new receipt's date, its shop and its note, then the lines.
    TFrameDeru* s = newReceipt(QStringLiteral("マルエツ"));
    ASSERT_NE(s, nullptr);
    press(Qt::Key_Return);
    TMyDBGrid& g = s->Meisai()->Grid();
    auto field = [&] {
        const int mc = g.currentIndex().column();
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.ModelColumn(i) == mc) return g.Columns(i).FieldName();
        return QString();
    };
    TFormSelecter& a = *TFormSelecter::Instance();
    auto offered = [&] {
        QStringList names;
        zk::ds::TClientDataSet* ds = choices().DataSource() ? choices().DataSource()->DataSet() : nullptr;
        zk::ds::TField* f = ds && ds->Active() ? ds->FindField(QStringLiteral("NAME")) : nullptr;
        for (int r = 0; f && r < ds->RecordCount(); ++r) names << ds->DisplayTextAt(r, *f);
        return names;
    };
    struct Line {
        const char16_t* category;
        const char16_t* item;
        const char16_t* otherCategorysItem;
    };
    const Line lines[] = {{u"食費", u"牛乳", u"洗濯用品"}, {u"日用品", u"洗濯用品", u"牛乳"}, {u"食費", u"牛乳", u"洗濯用品"}};
    int row = 0;
    for (const Line& l : lines) {
        SCOPED_TRACE(QStringLiteral("line %1, %2").arg(row + 1).arg(QString::fromUtf16(l.category)).toStdString());
        ASSERT_EQ(field(), QStringLiteral("KARICODE"));
        ASSERT_EQ(g.currentIndex().row(), row);
        EXPECT_TRUE(a.isVisible()) << "up at the category";
        EXPECT_EQ(a.ActivePage(), spTree);
        EXPECT_TRUE(a.FrTree()->isVisible());
        type(QString::fromUtf16(l.category));
        press(Qt::Key_Return);
        ASSERT_EQ(field(), QStringLiteral("HinmeiName"));
        EXPECT_TRUE(a.isVisible()) << "up at the item name";
        EXPECT_EQ(a.ActivePage(), spSelector);
        EXPECT_TRUE(choices().isVisible());
        EXPECT_TRUE(waitChoice(choices(), QString::fromUtf16(l.item))) << offered().join(u',').toStdString();
        EXPECT_FALSE(offered().contains(QString::fromUtf16(l.otherCategorysItem))) << offered().join(u',').toStdString();
        type(QString::fromUtf16(l.item));
        press(Qt::Key_Return);
        ASSERT_EQ(field(), QStringLiteral("KINGAKU"));
        EXPECT_FALSE(a.isVisible()) << "gone at the amount";
        if (row == 0) {
            // Back to the item name by a click: the same page as it went away.
            clickLine(*s, row, "HinmeiName");
            EXPECT_TRUE(a.isVisible()) << "up again at the item name";
            EXPECT_EQ(a.ActivePage(), spSelector);
            EXPECT_TRUE(waitChoice(choices(), QString::fromUtf16(l.item)));
            clickLine(*s, row, "KINGAKU");
            EXPECT_FALSE(a.isVisible());
        }
        type(QStringLiteral("120"));
        press(Qt::Key_Return);
        ++row;
    }
    // Pinned by its button, then floating: up at the amount with the keypad,
    // and the tree again at the next line's category.
    for (const char* keep : {"ActPin", "ActFloating"}) {
        SCOPED_TRACE(keep);
        ASSERT_EQ(field(), QStringLiteral("KARICODE"));
        clickWritingMode(QString::fromLatin1(keep));
        ASSERT_TRUE(a.Action(QString::fromLatin1(keep))->isChecked());
        type(QStringLiteral("食費"));
        press(Qt::Key_Return);
        ASSERT_EQ(field(), QStringLiteral("HinmeiName"));
        EXPECT_TRUE(waitChoice(choices(), QStringLiteral("牛乳")));
        type(QStringLiteral("牛乳"));
        press(Qt::Key_Return);
        ASSERT_EQ(field(), QStringLiteral("KINGAKU"));
        EXPECT_TRUE(a.isVisible()) << "kept up at the amount";
        EXPECT_EQ(a.ActivePage(), spCalc);
        EXPECT_TRUE(a.FrCalclater()->isVisible());
        type(QStringLiteral("98"));
        press(Qt::Key_Return);
        ASSERT_EQ(field(), QStringLiteral("KARICODE"));
        EXPECT_TRUE(a.isVisible());
        EXPECT_EQ(a.ActivePage(), spTree);
        EXPECT_TRUE(a.FrTree()->isVisible());
        shoot(QStringLiteral("typing-assistant-kept-up.png"));
        clickWritingMode(QString::fromLatin1(keep));
    }
    press(Qt::Key_F12);
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO > 0 AND KARICODE = 111")), 1) << asked().toStdString();
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO > 0 AND KARICODE = 101")), 4) << asked().toStdString();
}

// The main window destroyed while a receipt's line is being typed beside
// the assistant, without a close first (a book's window replaced, or a
// harness's end): the screen lets go of the assistant before either goes,
// and nothing is written that the user did not save.
TEST_F(AssistantTyping, AWindowDestroyedWithALineBeingTypedLetsGoOfTheAssistantFirst)
{
    TFrameDeru* s = openFoodLine();
    ASSERT_NE(s, nullptr);
    type(QStringLiteral("牛乳"));
    ASSERT_TRUE(TFormSelecter::Instance() && TFormSelecter::Instance()->isVisible());
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TFormSelecter::Instance(), nullptr);
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO > 0")), 0);
}

}  // namespace
