// The keypad and its window on a book: key sequences and what the display
// shows, memory, the tax and rounding keys, an error that pastes nothing,
// reading and pasting the amount of an entry line, the keyboard, the
// window's colour setting and its place in the main window, and pictures.
#include "CalcRegister.h"
#include "CalculatorServices.h"
#include "EntryBookFixture.h"
#include "FormCalclater.h"
#include "FrameCalclater.h"
#include "FormatSettings.h"
#include "MainFormServices.h"
#include "MyRegistryIniFile.h"
#include "ShapeButtons.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest/QTest>

using namespace zk::entrytest;
using namespace zk::ds;
using zk::Currency;

namespace {

// The day of the entry lines only; the tax key goes by the current date.
const QDate kDay(2024, 5, 10);

// The button a letter of a key sequence presses.
QString buttonOf(QChar k)
{
    // A character without a case gives an empty name; press asserts that the button exists before
    // it clicks.
    if (k.isDigit()) return QStringLiteral("B") + k;
    switch (k.unicode()) {
    case u'.': return QStringLiteral("Bten");
    case u'+': return QStringLiteral("Btasu");
    case u'-': return QStringLiteral("Bhiku");
    case u'*': return QStringLiteral("Bkake");
    case u'/': return QStringLiteral("Bwaru");
    case u'=': return QStringLiteral("Bequal");
    // In these sequences A clears the calculation but keeps the memory, C takes back one digit, D
    // is the double zero, T the tax and R the rounding key. P and Q add to and subtract from the
    // memory, M recalls it, X empties it. L reads the bound field, V pastes, S posts, K cancels.
    // These letters are not the keyboard's: there the M key rounds.
    case u'A': return QStringLiteral("Bac");
    case u'C': return QStringLiteral("Bc");
    case u'D': return QStringLiteral("B00");
    case u'T': return QStringLiteral("Bzei");
    case u'R': return QStringLiteral("Bmaru");
    case u'P': return QStringLiteral("Bmp");
    case u'Q': return QStringLiteral("Bmm");
    case u'M': return QStringLiteral("Bmr");
    case u'X': return QStringLiteral("Bmc");
    case u'L': return QStringLiteral("Bcopy");
    case u'V': return QStringLiteral("Bpaste");
    case u'S': return QStringLiteral("ShpBtnPost");
    case u'K': return QStringLiteral("ShpBtnCancel");
    case u'<': return QStringLiteral("ShpBtnPri");
    case u'>': return QStringLiteral("ShpBtnNext");
    default: return {};
    }
}

// Clicks the buttons of a key sequence.
void press(TFrameCalclater& f, const QString& keys)
{
    for (QChar k : keys) {
        TMySpeedButton* b = f.Button(buttonOf(k));
        // A failed ASSERT leaves only this helper, so the calling test goes on with its next
        // check.
        ASSERT_NE(b, nullptr) << QString(k).toStdString();
        // The dataset keys' enabled states settle after the dataset's notices.
        QCoreApplication::processEvents();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, 4));
    }
}

// "A | B | marks": the operator sign, "=" while the result mark shows, "M"
// while the memory holds a value.
QString display(TFrameCalclater& f)
{
    // The marks are asked with isHidden because most keypads here are never shown: isVisible would
    // be false for every child of an unshown window, whatever the keypad had set.
    QString marks = f.EnzanLabel()->text();
    if (!f.EqualLabel()->isHidden()) marks += u'=';
    if (!f.MemLabel()->isHidden()) marks += u'M';
    return f.AReg().Label()->text() + QStringLiteral(" | ") + f.BReg().Label()->text() + QStringLiteral(" | ") +
           marks;
}

// Runs the keypad against a real entry book. The currency decimals and the tax mode are
// process-wide settings, so they are saved, fixed for the test and put back afterwards.
class Calculator : public EntryBookFixture {
protected:
    void SetUp() override
    {
        EntryBookFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        savedDecimals = FormatSettings().CurrencyDecimals;
        savedMode = TaxCalcMode;
        // With no decimals the totals are whole numbers, while a pasted amount still keeps its
        // four decimals.
        FormatSettings().CurrencyDecimals = 0;
        TaxCalcMode = 0;
    }
    void TearDown() override
    {
        FormatSettings().CurrencyDecimals = savedDecimals;
        TaxCalcMode = savedMode;
        EntryBookFixture::TearDown();
    }
    // An expense day with three lines of 1000, 500 (FIXED) and 200 (a receipt's).
    void ExpenseLines()
    {
        Fresh();
        Direct(ssDeru, kClothes, kDay);
        Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 1000},
               {.DataNo = 2, .Kari = kClothes, .Kasi = kCash, .Kingaku = 500, .more = {{"FIXED", true}}},
               {.DataNo = 3, .Kari = kClothes, .Kasi = kCash, .Kingaku = 200, .Style = dsReceipt}});
    }
    // The field belongs to the dataset, not to a line: its value is that of the current record, so
    // call go first to choose the line.
    TField& Kingaku() { return mod->MeisaiClt.FieldByName(QStringLiteral("KINGAKU")); }
    // The amount field bound as the entry screens bind it.
    void BindAmount(TFrameCalclater& f)
    {
        // The check keeps a pointer to the fixture, so a keypad bound here must not outlive the
        // test; all of them are locals of the test bodies.
        f.SetTargetField(&Kingaku(), [this](TClientDataSet& ds) { return mod->AskCanEdit(ds); });
    }

    int savedDecimals = 0;
    uint8_t savedMode = 0;
};

// Each sequence runs on a new keypad, so that no memory, pending operator or error passes from one
// case to the next. No field is bound; only the engine and the display are tested.
TEST_F(Calculator, KeySequencesAndWhatTheDisplayShows)
{
    // An empty second operand counts as zero: "5+=" stays 5, but "2*=" gives 0. The tax key puts
    // 10 % of 1000 into line B with "＋" pending, so "=" then makes 1100. Rounding takes halves
    // away from zero: 2.5 gives 3 and -2.5 gives -3. A memory key ends the number being typed, so
    // "5P3P" adds 5 and 3, not 5 and 53. "C" after a result removes the "=" mark and leaves the
    // value.
    const struct {
        const char* keys;
        const char* shown;
    } cases[] = {
        {"", "0 |  | "},
        {"1/3=", "0.33333333 |  | ="},
        {"0-1=/3=", "-0.3333333 |  | ="},
        {"9999999999+1=", "Over |  | ="},
        {"9999999999+1=-1=", "9999999999 |  | ="},  // a value shown as Over is still used
        {"9999999999+.6=", "Over |  | ="},         // rounding carries into an eleventh digit
        {"999999999+.96=", "1000000000 |  | ="},
        {"000", "0 |  | "},
        {"1.50", "1.50 |  | "},
        {"5+=", "5 |  | ="},
        {"5+3", "5 | 3 | ＋"},
        {"5+3+", "8 |  | ＋"},
        {"5+3+2=", "10 |  | ="},
        {"5+3+=", "8 |  | ="},     // the used-up operand does not count again
        {"5+3=2*=", "0 |  | ="},
        {"5+-3=", "2 |  | ="},  // a second operator replaces the first
        {"2+3=4", "4 |  | "},   // a digit after a result starts anew
        {"2+3=*2=", "10 |  | ="},
        {"12345678901", "1234567890 |  | "},
        {"12C", "1 |  | "},
        {"1+2=C", "3 |  | "},
        {"1/100000000=", "0.00000001 |  | ="},
        {"1/1000000000=", "0 |  | ="},
        {"1D", "100 |  | "},
        {"D5", "5 |  | "},
        {"5+3A", "0 |  | "},
        {"1000T", "1000 | 100 | ＋"},  // the expense root's rate today is 10 %
        {"1000T=", "1100 |  | ="},
        {"2.5R", "3 |  | "},
        {"0-2.5=R", "-3 |  | ="},
        {"5P3PAM", "8 |  | M"},
        {"5P2QAM", "3 |  | M"},
        {"5P2QXM", "0 |  | "},
        {"8/0=", "Error |  | "},
    };
    for (const auto& c : cases) {
        // Names the key sequence in the message when a case fails.
        SCOPED_TRACE(c.keys);
        TFrameCalclater f;
        press(f, QString::fromUtf8(c.keys));
        EXPECT_EQ(display(f), QString::fromUtf8(c.shown));
    }

    // The error goes after a second, and the value is shown again.
    TFrameCalclater f;
    press(f, QStringLiteral("8/0="));
    EXPECT_EQ(f.AReg().Color(), QColor(Qt::red));
    // Polls for up to three seconds while events run, since the error text is taken away by the
    // keypad itself and not by a key.
    EXPECT_TRUE(zk::test::SpinUntil([&] { return f.AReg().Label()->text() == QStringLiteral("8"); }, 3000));
    EXPECT_NE(f.AReg().Color(), QColor(Qt::red));
    // The failed division leaves the 8 in line A, and calculation goes on from it: 8+1 is 9.
    press(f, QStringLiteral("+1="));
    EXPECT_EQ(display(f), QStringLiteral("9 |  | ="));
}

TEST_F(Calculator, ReadingAndPastingTheAmountOfALine)
{
    ExpenseLines();
    TFrameCalclater f;
    BindAmount(f);
    // Moving after the binding shows that the keypad follows the current record.
    go(1);
    press(f, QStringLiteral("L"));
    EXPECT_EQ(f.AReg().Label()->text(), QStringLiteral("1000"));

    // The result at four decimals; "登録" posts it.
    press(f, QStringLiteral("/3V"));
    EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsEdit);
    // There is no "=" in the sequence: the paste finishes the pending division first. 1000/3 is
    // stored as 333.3333, and the raw value counts ten-thousandths, hence 3333333.
    EXPECT_EQ(Kingaku().AsCurrency(), Currency::fromRaw(3333333));
    press(f, QStringLiteral("S"));
    EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsBrowse);
    ASSERT_FALSE(sums.empty()) << "the post recomputes the totals";
    // 333.3333 + 500 + 200 is 1033.3333, which is 1033 without decimals.
    EXPECT_EQ(sums.back().KingakuGoukei, Currency::fromInt(1033)) << "at the book's decimals";

    // Enter after a result pastes; "取消" cancels the pending edit.
    press(f, QStringLiteral("2*4="));
    QTest::keyClick(f.KeyEdit(), Qt::Key_Return);
    // The 8 is only pending in the edit state, so the cancel brings back the posted amount.
    EXPECT_EQ(Kingaku().AsCurrency(), Currency::fromInt(8));
    press(f, QStringLiteral("K"));
    EXPECT_EQ(Kingaku().AsCurrency(), Currency::fromRaw(3333333));

    // An error pastes nothing.
    press(f, QStringLiteral("8/0V"));
    // The paste runs the division, meets the error and stops before the dataset goes into edit.
    EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Kingaku().AsCurrency(), Currency::fromRaw(3333333));

    // A result beyond the money range: its message, and the line is not put into edit.
    prompt.asked.clear();
    press(f, QStringLiteral("9999999999*9999999999V"));
    // The product is about 1E20. Checking the state as well as the amount matters, because a line
    // left in edit would still show its old value.
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("金額が範囲を超えました。")});
    EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Kingaku().AsCurrency(), Currency::fromRaw(3333333));

    // Lines the page does not let the user change: the edit check says why.
    for (int dataNo : {2, 3}) {
        go(dataNo);
        const Currency before = Kingaku().AsCurrency();
        prompt.asked.clear();
        press(f, QStringLiteral("7=V"));
        // Exactly one message is expected: the check explains the refusal, and the keypad adds
        // none of its own. The wording is left open.
        EXPECT_EQ(prompt.asked.size(), 1) << dataNo;
        EXPECT_EQ(Kingaku().AsCurrency(), before);
        EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsBrowse);
    }

    // "↓" and "↑" move through the lines.
    mod->MeisaiClt.First();
    // Two steps from the first record reach the third. The events processed before each click let
    // the arrow keys' enabled states follow the move.
    press(f, QStringLiteral(">>"));
    EXPECT_EQ(mod->MeisaiClt.RecNo(), 3);
    press(f, QStringLiteral("<"));
    EXPECT_EQ(mod->MeisaiClt.RecNo(), 2);

    // Bound read-only: read, but no paste and no clipboard paste into the display.
    f.SetReadOnlyTargetField(&Kingaku());
    go(1);
    // "A" clears the earlier calculation, so that the value shown can only come from the field.
    press(f, QStringLiteral("AL"));
    EXPECT_EQ(f.AReg().Label()->text(), QStringLiteral("333.3333"));
    press(f, QStringLiteral("+1V"));
    EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Kingaku().AsCurrency(), Currency::fromRaw(3333333));
    f.show();
    f.activateWindow();
    // A widget has the keyboard focus only in an active window, so the wait must come before
    // setFocus, and the pop-up's actions are updated after both.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.KeyEdit()->setFocus();
    f.UpdatePopupActions();
    EXPECT_TRUE(f.ActCopy()->isEnabled());
    EXPECT_FALSE(f.ActPaste()->isEnabled());
    BindAmount(f);
    f.UpdatePopupActions();
    EXPECT_TRUE(f.ActPaste()->isEnabled()) << "a new binding clears the read-only mark";

    // The host takes the result instead.
    double sent = 0;
    // The handler writes to a local by reference; it is removed again before that variable goes
    // out of scope.
    f.SetOnSendValue([&sent](TFrameCalclater&, double v) { sent = v; });
    press(f, QStringLiteral("A6*7V"));
    // The paste key finishes 6*7 and hands 42 to the host; the bound line stays untouched although
    // a field is still bound.
    EXPECT_EQ(sent, 42);
    EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsBrowse);
    // Without this, the paste into the other dataset further down would go to the handler and not
    // to the field.
    f.SetOnSendValue(nullptr);

    // Without a target there is nothing to read or paste; Enter is "=".
    f.SetTargetField(nullptr);
    EXPECT_FALSE(f.PasteAction()->isEnabled());
    EXPECT_FALSE(f.CopyAction()->isEnabled());
    press(f, QStringLiteral("A2+2="));
    // Another "=" after a result changes nothing: the 4 stays, with its mark.
    QTest::keyClick(f.KeyEdit(), Qt::Key_Return);
    EXPECT_EQ(display(f), QStringLiteral("4 |  | ="));

    // A dataset that goes away takes its binding with it.
    {
        TClientDataSet other;
        other.AddField(QStringLiteral("GAKU"), TFieldType::ftCurrency);
        other.CreateDataSet();
        // Bound without an edit check, so the paste has nobody to ask and writes directly.
        f.SetTargetField(&other.FieldByName(QStringLiteral("GAKU")));
        EXPECT_TRUE(f.PasteAction()->isEnabled());
        press(f, QStringLiteral("5V"));
        EXPECT_EQ(other.FieldByName(QStringLiteral("GAKU")).AsCurrency(), Currency::fromInt(5))
            << "an empty dataset takes the paste in a new record";
    }
    // The dataset was destroyed at the end of the block, and the binding must be gone without any
    // call from the host.
    EXPECT_EQ(f.TargetField(), nullptr);
    EXPECT_FALSE(f.PasteAction()->isEnabled());
    // A paste with no target must do nothing; it must not reach for the field that was destroyed.
    press(f, QStringLiteral("V"));
}

// Copy and paste work on one display line at a time: line A until a click chooses the other.
TEST_F(Calculator, TheClipboardOfTheDisplay)
{
    TFrameCalclater f;
    f.show();
    f.activateWindow();
    // The shortcuts are sent to the key edit, which needs an active window to hold the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.KeyEdit()->setFocus();
    press(f, QStringLiteral("1/4="));
    QTest::keyClick(f.KeyEdit(), Qt::Key_C, Qt::ControlModifier);
    // No line has been clicked yet, so the copy takes line A: 1/4 as 0.25.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0.25"));

    // The lower line, chosen by a click, takes the clipboard's number.
    QTest::mouseClick(f.BReg().Label(), Qt::LeftButton);
    // The chosen line is marked by its cyan colour.
    EXPECT_EQ(f.BReg().Color(), QColor(Qt::cyan));
    QGuiApplication::clipboard()->setText(QStringLiteral("1,500"));
    QTest::keyClick(f.KeyEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.BReg().Label()->text(), QStringLiteral("1500"));

    QGuiApplication::clipboard()->setText(QStringLiteral("千円"));
    QTest::keyClick(f.KeyEdit(), Qt::Key_V, Qt::ControlModifier);
    // A text that is no number brings the message with the text quoted, and both lines keep their
    // values: B its 1500, A its 0.25.
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("\"千円\"は数値表現ではありません！！")});
    EXPECT_EQ(f.BReg().Label()->text(), QStringLiteral("1500"));
    EXPECT_EQ(f.AReg().Label()->text(), QStringLiteral("0.25"));
}

// Compares a key with a mouse click on the button it should reach, both from the same prepared
// state. The table therefore needs no expected results, only a key, a button and the keys to press
// first.
TEST_F(Calculator, KeysReachTheirButtons)
{
    // On a Japanese keyboard the keys for -, ; and : carry =, + and * when shifted, and the
    // unshifted and shifted codes lead to the same button. The preparation gives each key
    // something to change: "12V" leaves an edit to post or cancel, "12PA" a memory to recall on a
    // cleared display, "2.6" a fraction to round.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* button;
        const char* before;  // keys pressed first
    } cases[] = {
        {Qt::Key_7, {}, "B7", "12+3"},
        {Qt::Key_0, Qt::KeypadModifier, "B0", "12+3"},
        {Qt::Key_Asterisk, Qt::KeypadModifier, "Bkake", "12+3"},
        {Qt::Key_Colon, {}, "Bkake", "12+3"},
        {Qt::Key_Plus, Qt::KeypadModifier, "Btasu", "12-3"},
        {Qt::Key_Semicolon, {}, "Btasu", "12-3"},
        {Qt::Key_Minus, Qt::KeypadModifier, "Bhiku", "12+3"},
        {Qt::Key_Equal, {}, "Bhiku", "12+3"},
        {Qt::Key_Period, Qt::KeypadModifier, "Bten", "12+3"},
        {Qt::Key_Comma, Qt::KeypadModifier, "Bten", "12+3"},
        {Qt::Key_Slash, {}, "Bwaru", "12+3"},
        {Qt::Key_Enter, Qt::KeypadModifier, "Bequal", "12+3"},
        {Qt::Key_Return, {}, "Bpaste", "12+3="},
        {Qt::Key_Backspace, {}, "Bc", "12+34"},
        {Qt::Key_Delete, {}, "Bac", "12+3"},
        {Qt::Key_M, {}, "Bmaru", "2.6"},
        {Qt::Key_Z, {}, "Bzei", "1000"},
        {Qt::Key_F9, {}, "Bmp", "12"},
        {Qt::Key_F10, {}, "Bmm", "12"},
        {Qt::Key_F11, {}, "Bmr", "12PA"},
        {Qt::Key_F12, {}, "Bmc", "12P"},
        {Qt::Key_Escape, {}, "ShpBtnCancel", "12V"},
        {Qt::Key_Right, {}, "ShpBtnPost", "12V"},
        {Qt::Key_Up, {}, "ShpBtnPri", "12"},
        {Qt::Key_Down, {}, "ShpBtnNext", "12"},
    };
    // The keypad on the second line with its prepared keys, and what can change.
    auto prepare = [this](TFrameCalclater& f, const char* before) {
        // The book is rebuilt for each run because some keys post or change an amount; the key run
        // and the mouse run must start from equal data.
        Fresh();
        Direct(ssDeru, kClothes, kDay);
        Lines({{.DataNo = 1, .Kari = kClothes, .Kasi = kCash, .Kingaku = 1000},
               {.DataNo = 2, .Kari = kClothes, .Kasi = kCash, .Kingaku = 500},
               {.DataNo = 3, .Kari = kClothes, .Kasi = kCash, .Kingaku = 200}});
        BindAmount(f);
        // The middle line, so that both "↑" and "↓" have somewhere to go.
        go(2);
        press(f, QString::fromUtf8(before));
        // press handles events before each click but not after the last one, so the dataset keys
        // settle here.
        QCoreApplication::processEvents();
    };
    // The display alone would miss some effects: clearing the memory, moving to another line, or
    // posting and cancelling show in the record number, dataset state, amount and memory added
    // here.
    auto state = [this](TFrameCalclater& f) {
        return display(f) + QStringLiteral(" | line %1 %2 %3 | mem %4")
                                .arg(at("DATANO").toInt())
                                .arg(int(mod->MeisaiClt.State()))
                                .arg(Kingaku().AsCurrency().toString())
                                .arg(f.MemValue());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QString byKey, byMouse, start;
        {
            // The block ends the first keypad before the book is rebuilt for the second.
            TFrameCalclater f;
            prepare(f, c.before);
            start = state(f);
            // Press and release are sent separately, so that the button can be seen lit in
            // between.
            QTest::keyPress(f.KeyEdit(), c.key, c.modifiers);
            ASSERT_NE(f.OnButton(), nullptr);
            EXPECT_EQ(f.OnButton()->objectName(), QString::fromUtf8(c.button));
            // A dataset key whose action disabled itself shows disabled instead.
            if (f.OnButton()->isEnabled()) EXPECT_EQ(f.OnButton()->State(), bsDown) << "lit while the key is down";
            QTest::keyRelease(f.KeyEdit(), c.key, c.modifiers);
            // OnButton still names the last lit button after the key is up; only its state has
            // changed.
            EXPECT_NE(f.OnButton()->State(), bsDown) << "released on key-up";
            byKey = state(f);
        }
        {
            TFrameCalclater f;
            prepare(f, c.before);
            QTest::mouseClick(f.Button(QString::fromUtf8(c.button)), Qt::LeftButton, {}, QPoint(4, 4));
            byMouse = state(f);
        }
        EXPECT_EQ(byKey, byMouse);
        // Without this, a key and a button that both did nothing would pass as equal.
        EXPECT_NE(byKey, start) << "the key did something";
    }
}

TEST_F(Calculator, TheWindowItsColourAndItsPlaceInTheMainWindow)
{
    // The settings live in a temporary folder, so neither the user's settings nor an earlier run
    // can supply a colour.
    zk::test::TempFolder folder;
    TMyRegistryIniFile settings(TIniFileName{folder.file(QStringLiteral("calc.ini"))});
    QWidget owner;
    {
        // The window is a local with a parent: it must be destroyed before its owner, which the
        // inner block ensures, or the owner would delete it a second time.
        TFormCalclater form(settings, &owner);
        EXPECT_EQ(FormCalclater, &form);
        EXPECT_TRUE(form.isHidden());
        EXPECT_EQ(form.FormColor(), TFormCalclater::DesignColor);
        EXPECT_EQ(settings.ReadString(QStringLiteral("Calclater"), QStringLiteral("FormColor"), QString()),
                  QStringLiteral("$00000040")) << "the default is written on first read";
        EXPECT_EQ(form.FrCalclater()->Color(), TFormCalclater::DesignColor);
        EXPECT_EQ(form.size(), TFormCalclater::ClientSize);

        // A chosen colour colours the window and is kept.
        QTimer::singleShot(0, [] {
            // The dialog blocks the click further down in its own event loop. The timer is
            // therefore set first and fires inside that loop, where the dialog is the active modal
            // widget.
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(FromQColor(dialog->currentColor()), TFormCalclater::DialogColor);
            dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
            dialog->accept();
        });
        QTest::mouseClick(form.FrCalclater()->ColorButton(), Qt::LeftButton, {}, QPoint(3, 3));
        // A TColor holds blue in the high byte and red in the low one: red 12, green 34, blue 56
        // become 563412.
        EXPECT_EQ(form.FormColor(), 0x563412u);
        EXPECT_EQ(settings.ReadString(QStringLiteral("Calclater"), QStringLiteral("FormColor"), QString()),
                  QStringLiteral("$00563412"));

        // "off" closes it; the strip above the display moves it.
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QWidget* strip = form.FrCalclater()->DragStrip();
        const QPoint start = form.pos();
        // The global point is fixed before the window moves. The strip moves along with the
        // window, so a global position computed later would include the movement already made.
        const QPoint at(50, 6), global = strip->mapToGlobal(at);
        auto send = [strip, at, global](QEvent::Type type, QPoint by, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at + by, global + by, Qt::LeftButton, buttons, {});
            QApplication::sendEvent(strip, &e);
        };
        send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
        send(QEvent::MouseMove, {1, 1}, Qt::LeftButton);
        // One pixel each way is too little to start a drag, so a slightly shaky click leaves the
        // window in place.
        EXPECT_EQ(form.pos(), start) << "no drag within two pixels";
        send(QEvent::MouseMove, {20, 10}, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {20, 10}, Qt::NoButton);
        // The distance counts from the point of the press: the window moves by the full 20 and 10,
        // with nothing taken off for the small first move.
        EXPECT_EQ(form.pos(), start + QPoint(20, 10));
        QTest::mouseClick(form.FrCalclater()->OffButton(), Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_TRUE(form.isHidden());
    }
    EXPECT_EQ(FormCalclater, nullptr) << "the global reference goes with the window";

    // A stored colour in the settings' text form; a text that is no colour gives the design colour.
    settings.SetData(QStringLiteral("Calclater"), QStringLiteral("FormColor"), QStringLiteral("clNavy"));
    // Each check builds a new window, so its colour comes from the stored text and not from an
    // earlier choice.
    EXPECT_EQ(TFormCalclater(settings).FormColor(), clNavy);
    settings.SetData(QStringLiteral("Calclater"), QStringLiteral("FormColor"), QStringLiteral("紫"));
    EXPECT_EQ(TFormCalclater(settings).FormColor(), TFormCalclater::DesignColor);

    // The main window's seam: made hidden, and its target dropped.
    TMainFormServices services;
    InstallCalculatorServices(services);
    ExpenseLines();
    // The pointer and the parent widget both hold the calculator. It has to be reset while the
    // owner is alive, so that the deletion also takes it out of the owner's children.
    std::unique_ptr<QWidget> calculator(services.CreateCalculator(&owner));
    ASSERT_EQ(calculator.get(), FormCalclater);
    EXPECT_TRUE(calculator->isHidden());
    EXPECT_EQ(calculator->parentWidget(), &owner);
    FormCalclater->FrCalclater()->SetTargetField(&Kingaku());
    // The service takes a plain widget, so its caller need not know the keypad class; afterwards
    // the keypad has no field, although the dataset still exists.
    services.ReleaseCalculatorTarget(calculator.get());
    EXPECT_EQ(FormCalclater->FrCalclater()->TargetField(), nullptr);
    calculator.reset();
    EXPECT_EQ(FormCalclater, nullptr);
}

// Saves pictures to be looked at. The test itself checks that they could be written, and for the
// embedded keypad the scaled bounds and font sizes.
TEST_F(Calculator, Pictures)
{
    zk::test::TempFolder folder;
    TMyRegistryIniFile settings(TIniFileName{folder.file(QStringLiteral("calc.ini"))});
    TFormCalclater form(settings);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Together the two sequences fill the picture: the quotient in line A, "＋" and 5 as the
    // pending operation, and the memory mark.
    press(*form.FrCalclater(), QStringLiteral("1234/7=P"));
    press(*form.FrCalclater(), QStringLiteral("+5"));
    // The colours are set by direct calls, so the pictures do not depend on whether the window is
    // really active.
    form.FrCalclater()->FormActivate();
    EXPECT_TRUE(form.grab().save(zk::test::outputFolder() + QStringLiteral("/calculator-active.png")));
    form.FrCalclater()->FormDeactivate();
    EXPECT_TRUE(form.grab().save(zk::test::outputFolder() + QStringLiteral("/calculator-inactive.png")));

    // Embedded at twice its design size: every control and font scaled.
    QWidget host;
    host.resize(TFrameCalclater::DesignSize * 2);
    auto* keypad = new TFrameCalclater(&host);
    keypad->SetColor(0x00F0CAA6);
    keypad->SetSelectoerMode(true);
    // Twice 134 by 208 is 268 by 416; the resize after the mode change is what scales the
    // controls.
    keypad->resize(TFrameCalclater::DesignSize * 2);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    press(*keypad, QStringLiteral("98.6*3="));
    keypad->FormActivate();
    EXPECT_TRUE(keypad->OffButton()->isHidden());
    EXPECT_TRUE(keypad->ColorButton()->isHidden());
    const QRect equal = keypad->Button(QStringLiteral("Bequal"))->geometry();
    // The top edge goes from 125 to 120 and doubles to 240, the height from 83 to 166. The button
    // thus ends at 406, within the 416 of the frame.
    EXPECT_EQ(equal, QRect(74 * 2, (125 - 5) * 2, 23 * 2, 83 * 2)) << "design bounds, 5 pixels up, doubled";
    // The font sizes double with the frame, so these stand for 16 and 12 pixels at the design
    // size.
    EXPECT_EQ(keypad->AReg().Label()->font().pixelSize(), 32);
    EXPECT_EQ(keypad->Button(QStringLiteral("B7"))->font().pixelSize(), 24);
    EXPECT_TRUE(host.grab().save(zk::test::outputFolder() + QStringLiteral("/calculator-embedded-2x.png")));
}

}  // namespace
