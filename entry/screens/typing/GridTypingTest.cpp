// The line grid of the expense screen as a user types into it: the first
// key of an empty day, a key on a cell that holds a text, a click on the
// empty list, a click on a line of a reopened receipt, an amount wider than
// its column.
#include "TypingFixture.h"

using namespace zk::typing;

namespace {

class GridTyping : public TypingWindow {
protected:
    // The expense screen on today's food cell, the assistant not popping up
    // by itself, so that only the grid takes the keys.
    TFrameDeru* openFood()
    {
        open();
        if (HasFatalFailure()) return nullptr;
        TFrameDeru* s = expense();
        if (!s) return nullptr;
        EXPECT_TRUE(clickCell(*s, today, kFood));
        return s;
    }
    QString lineText(TFrameDeru& s, int row, const char* field)
    {
        TMyDBGrid& g = s.Meisai()->Grid();
        return g.model()->index(row, g.ModelColumn(columnOf(g, field))).data().toString();
    }
};

TEST_F(GridTyping, AClickOnTheEmptyListStartsALine)
{
    commonOption("SelectorAutoPupup", false);
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    TMyDBGrid& g = s->Meisai()->Grid();
    ASSERT_TRUE(s->Meisai()->EmptyTextShown()) << "the day has no lines yet";

    // The focus is in the grid already: entering it started a line, and
    // Escape took that line back, so the grid asks for a click again.
    g.setFocus();
    wait(100);
    press(Qt::Key_Escape);
    ASSERT_TRUE(focus() == &g) << "the grid keeps the focus";
    ASSERT_TRUE(s->Meisai()->EmptyTextShown()) << "the empty line is gone";
    ASSERT_EQ(s->Mod().MeisaiClt.State(), zk::ds::TDataSetState::dsBrowse);
    click(g.viewport(), g.viewport()->rect().center());
    EXPECT_EQ(s->Mod().MeisaiClt.State(), zk::ds::TDataSetState::dsInsert) << "a single click starts a line";
    EXPECT_FALSE(s->Meisai()->EmptyTextShown());
    EXPECT_TRUE(g.currentIndex().isValid()) << "a cell of the new line has the focus";

    // The item name typed at once: every key reaches the cell.
    clickLine(*s, 0, "HinmeiName");
    type(QStringLiteral("bread"));
    press(Qt::Key_Return);
    EXPECT_EQ(lineText(*s, 0, "HinmeiName"), QStringLiteral("bread"));
    shoot(QStringLiteral("typing-first-line.png"));
}

TEST_F(GridTyping, TheFirstKeyOfAnEmptyDayIsTheCellsFirstCharacter)
{
    commonOption("SelectorAutoPupup", false);
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    // The keyboard focus comes into the empty grid without a click: from the
    // table with Tab, as the focus chain goes.
    TMyDBGrid& g = s->Meisai()->Grid();
    for (int i = 0; i < 40 && focus() != &g && !g.isAncestorOf(focus()); ++i) press(Qt::Key_Tab);
    ASSERT_TRUE(focus() == &g || g.isAncestorOf(focus())) << "Tab reaches the lines";
    // Entering started a line; Escape takes it back and the focus stays:
    // the grid is empty and has the keyboard.
    press(Qt::Key_Escape);
    ASSERT_TRUE(s->Meisai()->EmptyTextShown());
    ASSERT_TRUE(focus() == &g);
    type(QStringLiteral("bread"));
    press(Qt::Key_Return);
    EXPECT_EQ(lineText(*s, 0, "HinmeiName"), QStringLiteral("bread"))
        << "no key is swallowed";
}

TEST_F(GridTyping, AKeyOnACellReplacesItsTextAndF2EditsInPlace)
{
    commonOption("SelectorAutoPupup", false);
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    TMyDBGrid& g = s->Meisai()->Grid();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.viewport()->rect().center());
    wait(150);
    clickLine(*s, 0, "HinmeiName");
    press(Qt::Key_F2);
    commit(QStringLiteral("紙製品"));
    press(Qt::Key_Return);
    ASSERT_EQ(lineText(*s, 0, "HinmeiName"), QStringLiteral("紙製品"));

    struct Case {
        const char* name;
        std::function<void()> open;  // how the cell is entered
        const char* keys;
        QString expected;
    };
    const Case cases[] = {
        {"a key on the focused cell", [] {}, "tissue", QStringLiteral("tissue")},
        {"F2, then keys", [&] { press(Qt::Key_F2); }, "2", QStringLiteral("tissue2")},
        {"a double click, then keys", [&] {
             QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, cellRect(*s, 0, "HinmeiName").center());
             wait(150);
             press(Qt::Key_End);
         }, "3", QStringLiteral("tissue23")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickLine(*s, 0, "HinmeiName");
        c.open();
        type(QString::fromLatin1(c.keys));
        press(Qt::Key_Return);
        EXPECT_EQ(lineText(*s, 0, "HinmeiName"), c.expected);
    }
}

// An amount too large for the book, typed into the amount cell: every key
// that would leave the cell (Return, Tab, an arrow, a click on another cell)
// is refused with the message, the editor keeps the digits, and the line
// never gets another amount. Mended, the amount is the one stored.
TEST_F(GridTyping, AnAmountTooLargeIsRefusedAndKeptAsTyped)
{
    commonOption("SelectorAutoPupup", false);
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    TMyDBGrid& g = s->Meisai()->Grid();
    click(g.viewport(), g.viewport()->rect().center());
    clickLine(*s, 0, "HinmeiName");
    type(QStringLiteral("bread"));
    press(Qt::Key_Return);
    clickLine(*s, 0, "KINGAKU");
    const QString huge = QStringLiteral("99999999999999");
    type(huge);
    const int kingaku = columnOf(g, "KINGAKU");
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"Return", [&] { press(Qt::Key_Return); }},
        {"Tab", [&] { press(Qt::Key_Tab); }},
        {"Left at the start", [&] {
             press(Qt::Key_Home);
             press(Qt::Key_Left);
         }},
        {"Up", [&] { press(Qt::Key_Up); }},
        {"a click on the item", [&] {
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellRect(*s, 0, "HinmeiName").center());
             wait(150);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        c.leave();
        ASSERT_EQ(prompt.asked.size(), 1) << asked().toStdString();
        EXPECT_TRUE(prompt.asked.first().contains(QStringLiteral("入力値が不正です"))) << asked().toStdString();
        auto* ed = qobject_cast<QLineEdit*>(g.InplaceEditor());
        ASSERT_NE(ed, nullptr) << "the amount cell stays in edit";
        EXPECT_EQ(ed->text().remove(u','), huge) << "the digits typed are kept";
        EXPECT_EQ(g.SelectedIndex(), kingaku);
        EXPECT_TRUE(focus() == ed) << "the keys still go to the amount";
        EXPECT_TRUE(s->Mod().MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).IsNull())
            << "the line has no amount from it";
    }
    // Mended: the amount is taken and saved as typed.
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("480"));
    prompt.asked.clear();
    press(Qt::Key_Return);
    EXPECT_TRUE(prompt.asked.isEmpty()) << asked().toStdString();
    press(Qt::Key_F12);
    EXPECT_EQ(count(QStringLiteral("KARICODE = 101")), 1) << asked().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT KINGAKU FROM SIWAKE WHERE KARICODE = 101 AND DELETED = FALSE")).toInt(),
              480);
    shoot(QStringLiteral("typing-amount-too-large.png"));
}

}  // namespace

namespace {

// A receipt typed, saved, and opened again from the voucher list: a click on
// a line's amount selects that line.
TEST_F(GridTyping, AClickInAReopenedReceiptSelectsTheLineClicked)
{
    commonOption("SelectorAutoPupup", false);
    open();
    ASSERT_FALSE(HasFatalFailure());
    TFrameDeru* s = expense();
    ASSERT_NE(s, nullptr);
    clickMode(*s, dsReceipt);
    press(Qt::Key_F4);
    // The new receipt's date is focused: Return to the shop, Return to the lines.
    press(Qt::Key_Return);
    type(QStringLiteral("マルエツ"));
    press(Qt::Key_Return);
    TMyDBGrid& g = s->Meisai()->Grid();
    const char* items[] = {"bread", "milk", "eggs"};
    const char* amounts[] = {"120", "198", "230"};
    for (int i = 0; i < 3; ++i) {
        if (g.model()->rowCount() <= i) click(g.viewport(), g.viewport()->rect().center());
        clickLine(*s, i, "KARICODE");
        type(QStringLiteral("食費"));
        press(Qt::Key_Return);
        clickLine(*s, i, "HinmeiName");
        type(QString::fromLatin1(items[i]));
        press(Qt::Key_Return);
        clickLine(*s, i, "KINGAKU");
        type(QString::fromLatin1(amounts[i]));

        press(Qt::Key_Return);
    }
    press(Qt::Key_F12);
    ASSERT_EQ(count(QStringLiteral("KARICODE = 101 AND RECEIPTNO > 0")), 3) << asked().toStdString();

    // Opened again: back from the direct style, a click on it in the list.
    clickMode(*s, dsNormal);
    clickMode(*s, dsReceipt);
    TMyDBGrid& list = *s->Receipt()->GRReceipt();
    ASSERT_EQ(list.model()->rowCount(), 1);
    click(list.viewport(), list.visualRect(list.model()->index(0, 1)).center());
    ASSERT_TRUE(zk::test::SpinUntil([&] { return g.model()->rowCount() >= 3; }, 3000)) << "the lines are loaded";
    clickLine(*s, 2, "KINGAKU");
    EXPECT_EQ(g.currentIndex().row(), 2) << "the click selects the line clicked";
    type(QStringLiteral("250"));
    press(Qt::Key_Return);
    press(Qt::Key_F12);
    EXPECT_EQ(scalar(QStringLiteral("SELECT KINGAKU FROM SIWAKE S JOIN HINMEI H ON H.CODE = S.HINMEICODE "
                                    "WHERE H.NAME = 'eggs' AND S.DELETED = FALSE"))
                  .toInt(),
              250);
    EXPECT_EQ(scalar(QStringLiteral("SELECT KINGAKU FROM SIWAKE S JOIN HINMEI H ON H.CODE = S.HINMEICODE "
                                    "WHERE H.NAME = 'bread' AND S.DELETED = FALSE"))
                  .toInt(),
              120)
        << asked().toStdString();
    shoot(QStringLiteral("typing-reopened-receipt.png"));
}

}  // namespace
