/*
 * Checks the numeric edit fields, from the rules that read, write and limit numbers and filter
 * characters up to the widgets under simulated keys, clicks and focus changes. Text set from code
 * skips the character filter, so bad text is caught when the field is read or committed. The
 * integer and decimal fields can be bound to a caller's variable, which typing alone does not
 * change: Enter, CommitText, reading Value or leaving the field brings the text over.
 */
#include "NumericEdits.h"

#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace NumericEditRules;

TEST(NumericEditRules, LimitsAndConversions)
{
    // Equal limits switch the limit off, so a range that allows a single value cannot be expressed
    // this way.
    EXPECT_EQ(LimitValue(12.5, 0, 0), 12.5);  // equal limits: no limit
    EXPECT_EQ(LimitValue(-3, 0, 0), -3);
    EXPECT_EQ(LimitValue(12.5, 0, 10), 10);
    EXPECT_EQ(LimitValue(-1, 0, 10), 0);
    EXPECT_EQ(LimitValue(5, 0, 10), 5);

    // Outer spaces are dropped, but the rest must be a plain decimal number as a whole. An empty
    // result marks failure, which keeps bad text apart from a real 0.
    const std::pair<const char*, std::optional<double>> parses[] = {
        {"12.5", 12.5}, {" -3 ", -3}, {"+.5", 0.5}, {"1e3", 1000}, {"abc", std::nullopt}, {"", std::nullopt},
        {"1,5", std::nullopt}, {"inf", std::nullopt}, {"0x10", std::nullopt}, {"1.2.3", std::nullopt}};
    for (const auto& [text, value] : parses) EXPECT_EQ(ParseFloat(QString::fromLatin1(text)), value) << text;

    EXPECT_EQ(FloatToText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(FloatToText(10), QStringLiteral("10"));
    // In binary this sum is slightly above 0.3. Writing at most 15 significant digits hides such
    // errors, and the same limit sets the length of one third below.
    EXPECT_EQ(FloatToText(0.1 + 0.2), QStringLiteral("0.3"));
    EXPECT_EQ(FloatToText(-0.0), QStringLiteral("0"));
    EXPECT_EQ(FloatToText(1.0 / 3), QStringLiteral("0.333333333333333"));
    EXPECT_EQ(FloatToText(INFINITY), QString());

    const std::pair<const char*, std::optional<int>> ints[] = {
        {"12", 12}, {" -7 ", -7}, {"+3", 3}, {"12a", std::nullopt}, {"", std::nullopt}, {"1.5", std::nullopt},
        {"99999999999", std::nullopt}, {"- 1", std::nullopt}};
    for (const auto& [text, value] : ints) EXPECT_EQ(ParseInteger(QString::fromLatin1(text)), value) << text;
    // Kept out of the table, whose texts are read as Latin-1 and cannot hold these digits.
    EXPECT_EQ(ParseInteger(QStringLiteral("１２")), std::nullopt);  // full-width digits
}

TEST(NumericEditRules, AcceptedCharacters)
{
    struct Case {
        char16_t c;
        bool spin, spinNoEditor, integer, decimal;
    };
    // The filters are narrower than the parsers: the integer field takes no sign although
    // ParseInteger reads one, and the decimal field takes no plus although ParseFloat does. With
    // its editor off, the spin edit still lets the control character 1 through but not backspace.
    const Case cases[] = {
        {u'5', true, false, true, true},    {u'+', true, false, false, false}, {u'-', true, false, false, true},
        {u'.', true, false, false, true},   {u'a', false, false, false, false}, {u',', false, false, false, false},
        {u'\b', true, false, true, true},   {u'\r', false, false, true, true},  {u'\x01', true, true, false, false},
        {u'あ', false, false, false, false}, {u'é', false, false, false, false}, {u'５', false, false, false, false},
    };
    for (const Case& c : cases) {
        const QChar ch(c.c);
        // The character is printed as its code, because control characters would be unreadable in
        // a failure message.
        EXPECT_EQ(SpinEditAcceptsChar(ch, true), c.spin) << int(c.c);
        EXPECT_EQ(SpinEditAcceptsChar(ch, false), c.spinNoEditor) << int(c.c);
        EXPECT_EQ(IntegerEditAcceptsChar(ch), c.integer) << int(c.c);
        EXPECT_EQ(FloatEditAcceptsChar(ch), c.decimal) << int(c.c);
    }
}

TEST(FloatSpinEdit, ValueLimitsAndSteps)
{
    TFloatSpinEdit e;
    EXPECT_EQ(e.text(), QStringLiteral("0"));
    QSignalSpy changes(&e, &TFloatSpinEdit::changeValue);
    e.SetValue(12.5);
    EXPECT_EQ(e.text(), QStringLiteral("12.5"));  // no limits
    e.SetMinValue(0);
    e.SetMaxValue(10);
    e.SetValue(12.5);
    EXPECT_EQ(e.text(), QStringLiteral("10"));
    EXPECT_EQ(changes.count(), 2);

    e.SetMinValue(2);
    // setText puts in what typing could not; Value then falls back to MinValue, here 2, and not to
    // 0.
    e.setText(QStringLiteral("abc"));
    EXPECT_EQ(e.Value(), 2);  // no number: MinValue

    e.SetIncrement(0.1);
    e.setText(QStringLiteral("2.2"));
    // 0.1 has no exact binary form, so repeated steps would show stray digits if the text were not
    // rounded.
    for (int i = 0; i < 3; ++i) e.UpClick();
    EXPECT_EQ(e.text(), QStringLiteral("2.5"));
    QTest::keyClick(&e, Qt::Key_Down);
    EXPECT_EQ(e.text(), QStringLiteral("2.4"));
    e.setText(QStringLiteral("2"));
    e.DownClick();
    EXPECT_EQ(e.text(), QStringLiteral("2"));  // held at MinValue

    // Read-only also stops UpClick when it is called from code, not just the keys.
    e.setReadOnly(true);
    e.UpClick();
    EXPECT_EQ(e.text(), QStringLiteral("2"));
}

TEST(FloatSpinEdit, EnterAppliesTheLimit)
{
    TFloatSpinEdit e;
    e.SetMinValue(0);
    e.SetMaxValue(10);
    QSignalSpy changes(&e, &TFloatSpinEdit::changeValue);
    // setText can put in a value past the limit, and Enter is what pulls it back.
    e.setText(QStringLiteral("15"));
    QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_EQ(e.text(), QStringLiteral("10"));
    EXPECT_EQ(changes.count(), 1);
    // The signal comes although the value stays 10, so a listener cannot take it as proof of a
    // change.
    QTest::keyClick(&e, Qt::Key_Return);  // within the limit: the event alone
    EXPECT_EQ(e.text(), QStringLiteral("10"));
    EXPECT_EQ(changes.count(), 2);
}

TEST(FloatSpinEdit, WithoutTheEditorOnlyTheArrowsChangeIt)
{
    TFloatSpinEdit e;
    e.SetEditorEnabled(false);
    e.setText(QStringLiteral("3"));
    // The cursor stands after the 3, so Backspace would have a digit to remove if it were let
    // through. For the same reason the text is selected before the cut below.
    e.setCursorPosition(1);
    QTest::keyClicks(&e, QStringLiteral("5.-"));
    QTest::keyClick(&e, Qt::Key_Backspace);
    QTest::keyClick(&e, Qt::Key_Delete);
    QApplication::clipboard()->setText(QStringLiteral("7"));
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    e.selectAll();
    QTest::keyClick(&e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(e.text(), QStringLiteral("3"));
    QTest::keyClick(&e, Qt::Key_Up);
    EXPECT_EQ(e.text(), QStringLiteral("4"));

    e.SetEditorEnabled(true);
    e.setCursorPosition(1);
    QTest::keyClicks(&e, QStringLiteral("x.5"));
    EXPECT_EQ(e.text(), QStringLiteral("4.5"));
}

TEST(SpinButtonRepeat, FirstAfter400ThenEvery100)
{
    QWidget parent;
    auto* b = new TTimerSpeedButton(&parent);
    b->setGeometry(0, 0, 15, 9);
    parent.show();
    QSignalSpy clicks(b, &TMySpeedButton::clicked);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(b->RepeatTimer().isActive());
    EXPECT_EQ(b->RepeatTimer().interval(), 400);
    // Calling the timer's handler directly checks intervals and clicks without waiting. The first
    // call also shortens the interval from 400 to 100 for the repeats that follow.
    b->TimerExpired();
    EXPECT_EQ(b->RepeatTimer().interval(), 100);
    b->TimerExpired();
    EXPECT_EQ(clicks.count(), 2);
    QTest::mouseMove(b, QPoint(30, 3));  // dragged off: no repeats
    b->TimerExpired();
    EXPECT_EQ(clicks.count(), 2);
    // Releasing away from the button adds no click: the count is still 2 when it is checked after
    // the next press.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(30, 3));
    EXPECT_FALSE(b->RepeatTimer().isActive());

    // And on the clock: nothing in the first 400 ms, then repeats.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::qWait(250);
    EXPECT_EQ(clicks.count(), 2);
    // Waits for the third click itself rather than for a fixed time, so a slow machine does not
    // fail the test.
    EXPECT_TRUE(zk::test::SpinUntil([&] { return clicks.count() >= 3; }));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(3, 3));
}

TEST(SpinButtonRepeat, SpinButtonsStepTheEditAndTakeTheFocusThere)
{
    QWidget form;
    auto* e = new TFloatSpinEdit(&form);
    e->setGeometry(0, 0, 80, 24);
    form.show();
    form.activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus check below depends
    // on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(e->Button()->UpButton(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(e->text(), QStringLiteral("1"));
    EXPECT_TRUE(e->hasFocus());
    QTest::mouseClick(e->Button()->DownButton(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(e->Button()->DownButton(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(e->text(), QStringLiteral("-1"));
    e->Button()->SetUpGlyph(QPixmap());
    EXPECT_FALSE(e->Button()->UpGlyph().isNull());  // back to the default arrow
}

TEST(IntegerEdit, TypingFiltersAndColours)
{
    TIntegerEdit e;
    EXPECT_EQ(e.text(), QStringLiteral("0"));
    EXPECT_EQ(e.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    int owner = 5;
    // The field writes through this pointer, so the variable must outlive the binding. Passing
    // nullptr later ends it, and owner then keeps 42 while the field goes on to 3.
    e.SetValuePtr(&owner);
    QSignalSpy sets(&e, &TIntegerEdit::valueSet);
    e.clear();
    QTest::keyClicks(&e, QStringLiteral("-12a"));
    EXPECT_EQ(e.text(), QStringLiteral("12"));  // no minus, no letter
    EXPECT_EQ(e.TextColor(), QColor(Qt::blue));
    QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_EQ(e.TextColor(), QColor(Qt::black));
    EXPECT_EQ(owner, 12);
    EXPECT_EQ(sets.count(), 1);

    e.clear();
    e.CommitText();  // empty commits 0
    EXPECT_EQ(owner, 0);
    e.SetValue(7);
    EXPECT_EQ(owner, 7);
    EXPECT_EQ(e.text(), QStringLiteral("7"));

    // These digits pass the character filter but exceed the range of int, so the commit puts back
    // the last good value, 7.
    e.setText(QStringLiteral("99999999999"));  // does not convert: restored
    e.CommitText();
    EXPECT_EQ(e.text(), QStringLiteral("7"));
    e.setText(QStringLiteral("abc"));
    EXPECT_EQ(e.Value(), 7);
    EXPECT_EQ(e.text(), QStringLiteral("7"));
    e.setText(QStringLiteral("42"));
    // Reading Value is not a passive call: it also commits the text, which is how owner becomes
    // 42.
    EXPECT_EQ(e.Value(), 42);
    EXPECT_EQ(owner, 42);

    QApplication::clipboard()->setText(QStringLiteral("a1-2"));
    e.clear();
    // Pasted text is filtered character by character and not refused as a whole, so a1-2 leaves
    // 12.
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.text(), QStringLiteral("12"));
    e.SetValuePtr(nullptr);  // back to its own variable
    e.SetValue(3);
    EXPECT_EQ(owner, 42);
}

TEST(FloatEdit, TypingCommitAndLeaving)
{
    QWidget form;
    auto* e = new TFloatEdit(&form);
    // A second field is needed so that the focus has somewhere to go, since leaving is what
    // triggers the commit.
    auto* other = new QLineEdit(&form);
    other->move(0, 30);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    double owner = 0.5;
    e->SetValuePtr(&owner);
    QSignalSpy exits(e, &TFloatEdit::exited);

    e->setFocus();
    e->clear();
    QTest::keyClicks(e, QStringLiteral("-1.5e"));
    EXPECT_EQ(e->text(), QStringLiteral("-1.5"));
    EXPECT_EQ(e->TextColor(), QColor(Qt::blue));
    other->setFocus();  // leaving commits and rewrites
    EXPECT_EQ(owner, -1.5);
    EXPECT_EQ(e->text(), QStringLiteral("-1.5"));
    EXPECT_EQ(e->TextColor(), QColor(Qt::black));
    EXPECT_EQ(exits.count(), 1);

    e->setFocus();
    e->setText(QStringLiteral("1.2.3"));
    other->setFocus();
    EXPECT_EQ(owner, -1.5);
    EXPECT_EQ(e->text(), QStringLiteral("-1.5"));

    e->setFocus();
    // Empty text counts as 0 on leaving, whereas text that is no number, such as 1.2.3 above,
    // restores the old value.
    e->clear();
    other->setFocus();
    EXPECT_EQ(owner, 0);
    EXPECT_EQ(e->text(), QStringLiteral("0"));

    e->SetValue(INFINITY);  // no text for it
    EXPECT_EQ(e->text(), QString());
}

TEST(NumericEditPictures, SmallForm)
{
    QWidget form;
    auto* layout = new QFormLayout(&form);
    auto* top = new TFloatSpinEdit;
    top->SetIncrement(0.1);
    top->SetMinValue(0);
    top->SetMaxValue(50);
    top->SetValue(10.5);
    auto* bottom = new TFloatSpinEdit;
    bottom->SetValue(12);
    bottom->SetEditorEnabled(false);
    auto* code = new TIntegerEdit;
    code->SetValue(1201);
    auto* typing = new TIntegerEdit;
    typing->setFixedWidth(120);
    auto* rate = new TFloatEdit;
    rate->SetValue(0.08);
    // The fields are created without a parent; adding them to the form's layout makes the form own
    // and delete them.
    layout->addRow(QStringLiteral("上余白 (mm)"), top);
    layout->addRow(QStringLiteral("下余白 (mm)"), bottom);
    layout->addRow(QStringLiteral("分類コード"), code);
    layout->addRow(QStringLiteral("入力中"), typing);
    layout->addRow(QStringLiteral("税率"), rate);
    form.resize(280, 170);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Typed after showing and left without Enter, so the picture includes a field whose text is
    // not yet committed.
    typing->clear();
    QTest::keyClicks(typing, QStringLiteral("305"));
    EXPECT_TRUE(form.grab().save(zk::test::outputFolder() + QStringLiteral("/numeric-edits.png")));
}

}  // namespace
