// The input assistant beside the expense screen's lines, used with the
// mouse and the keyboard: the child items of its sub-item panel, its
// assist button, the options it starts with, and the keys typed into it
// after Tab.
#include "TypingFixture.h"

#include "FrameFukuHinmei.h"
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
