// The entry screens' date box typed key by key: the date is taken when it
// is complete, a half-typed or impossible date is refused with a message,
// and no key typed there ever becomes a line.
#include "TypingFixture.h"

using namespace zk::typing;

namespace {

class DateBoxTyping : public TypingWindow {
protected:
    // Clicks the date box and selects its text, as a user starts to type over it.
    void startTyping(TFrameDeru& s)
    {
        QDateEdit* box = s.DateEditMeisai;
        click(box, QPoint(10, box->height() / 2));
        press(Qt::Key_A, Qt::ControlModifier);
    }
};

TEST_F(DateBoxTyping, ADateIsTakenWhenCompleteAndAnImpossibleOneIsRefused)
{
    open();
    if (HasFatalFailure()) return;
    TFrameDeru* s = expense();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(clickCell(*s, today, kFood));
    const QDate shown = s->Mod().NormalDate();
    const int lines = count(QStringLiteral("1 = 1"));

    struct Case {
        const char* keys;
        bool refused;  // a message, the shown day stays
    };
    const Case cases[] = {
        {"2026/02", true},     // half-typed
        {"2026/02/30", true},  // no such day
        {"2026/13/01", true},
        {"20260230", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        prompt.asked.clear();
        startTyping(*s);
        const QString keys = QString::fromLatin1(c.keys);
        for (int i = 0; i < keys.size(); ++i) {
            type(keys.mid(i, 1));

            // Nothing moves while the date is being typed.
            ASSERT_EQ(s->Mod().NormalDate(), shown) << "after " << keys.left(i + 1).toStdString();
            ASSERT_EQ(focus(), s->DateEditMeisai) << "the keys stay in the date box";
        }
        EXPECT_EQ(s->DateEditMeisai->findChild<QLineEdit*>()->text(), keys) << "the box shows what was typed";
        press(Qt::Key_Return);
        EXPECT_EQ(s->Mod().NormalDate(), shown);
        EXPECT_EQ(s->DateEditMeisai->date(), shown) << "the box shows the day it had";
        ASSERT_EQ(prompt.asked.size(), 1) << asked().toStdString();
        EXPECT_TRUE(prompt.asked.first().contains(keys)) << asked().toStdString();
    }
    // Letters are refused as they are typed; the box keeps its date.
    prompt.asked.clear();
    startTyping(*s);
    type(QStringLiteral("abc"));
    press(Qt::Key_Return);
    EXPECT_EQ(s->Mod().NormalDate(), shown);
    EXPECT_TRUE(prompt.asked.isEmpty()) << asked().toStdString();

    // A complete date typed and Return: the screen shows that day.
    const QDate other = shown.addDays(shown.day() > 10 ? -3 : 3);
    startTyping(*s);
    type(other.toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_EQ(s->Mod().NormalDate(), shown);
    press(Qt::Key_Return);
    wait(200);
    EXPECT_EQ(s->Mod().NormalDate(), other);
    // Leaving the box takes a typed date too.
    startTyping(*s);
    type(shown.toString(QStringLiteral("yyyy/M/d")));
    QTest::mouseClick(s->Meisai()->Grid().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    wait(300);
    EXPECT_EQ(s->Mod().NormalDate(), shown);
    // No key typed into the box became a line.
    press(Qt::Key_F12);
    EXPECT_EQ(count(QStringLiteral("1 = 1")), lines) << asked().toStdString();
    EXPECT_EQ(count(QStringLiteral("KINGAKU IS NULL")), 0);
    shoot(QStringLiteral("typing-date-box.png"));
}

// A line that has an item but no amount is never stored with the amount
// missing: the amount the user did not type is 0.
TEST_F(DateBoxTyping, ALineWithoutAnAmountIsNotStoredWithoutOne)
{
    commonOption("SelectorAutoPupup", false);
    open();
    if (HasFatalFailure()) return;
    TFrameDeru* s = expense();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(clickCell(*s, today, kFood));
    TMyDBGrid& g = s->Meisai()->Grid();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.viewport()->rect().center());
    wait(150);
    clickLine(*s, 0, "HinmeiName");
    type(QStringLiteral("30"));
    press(Qt::Key_Return);
    press(Qt::Key_F12);
    EXPECT_EQ(count(QStringLiteral("KINGAKU IS NULL")), 0) << asked().toStdString();
    EXPECT_EQ(count(QStringLiteral("KARICODE = 101 AND KINGAKU = 0")), 1) << asked().toStdString();
}

}  // namespace
