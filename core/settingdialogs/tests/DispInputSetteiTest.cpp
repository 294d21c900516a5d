/*
 * Drives the display and input options dialog and the one-line text dialog through their widgets.
 * The fixture resets the application settings and the refresh flag, then a test builds a dialog,
 * clicks children found by object name, and compares what ends up in the settings store, in
 * CommonState and in RefreshScreensFlag. The options dialog frees itself after OK or Cancel, so
 * tests that check this hold it in a QPointer and deliver the deferred deletion by hand. The
 * picture tests save a grab of the window and check that its children fit inside.
 */
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "CommonState.h"
#include "DatMod.h"
#include "FormDispInputSettei.h"
#include "InputStringDlg.h"
#include "Prompt.h"
#include "ShapeButtons.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

const QString Common = QStringLiteral("Common");

class DispInputSettei : public ::testing::Test {
protected:
    void SetUp() override
    {
        zk::test::ResetAppSettings();
        // The flag is a global that outlives a test, so it is cleared on both sides: here for the
        // assertions of this test, in TearDown for whatever runs next.
        RefreshScreensFlag = false;
    }
    void TearDown() override { RefreshScreensFlag = false; }

    // A missing widget is recorded as a failure and null is still returned, because gtest's fatal
    // assertions work only in void functions. A caller that uses the result after a wrong name
    // will therefore crash.
    template <class T>
    static T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void save(QWidget& w, const QString& name)
    {
        const QString path = zk::test::outputFolder() + u'/' + name;
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
    }
    // Maps the rectangle of each visible child into window coordinates and wants it wholly inside
    // the window. Buttons must also be at least as wide as their minimum size hint, or the caption
    // would be cut.
    static void expectInside(QWidget& w)
    {
        for (QWidget* c : w.findChildren<QWidget*>()) {
            // isVisibleTo asks whether the child would show once the window does, so deliberately
            // hidden children are skipped.
            if (!c->isVisibleTo(&w)) continue;
            const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
            EXPECT_TRUE(w.rect().contains(r)) << c->objectName().toStdString();
            if (auto* b = qobject_cast<QAbstractButton*>(c))
                EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
        }
    }

    TMyRegistryIniFile& settings = AppSettings();
    // The scope is built from the prompt, so the prompt must be declared first: members are
    // constructed in this order and destroyed in reverse.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TDatMod dm;
};

}  // namespace

TEST_F(DispInputSettei, FirstReadWritesTheDefaultsAndSavingRoundTrips)
{
    const TDispInputOptions read = LoadDispInputOptions(settings);
    EXPECT_EQ(read, TDispInputOptions{});
    EXPECT_TRUE(settings.ValueExists(Common, QStringLiteral("SelectorAutoPupup")));
    // The fallback -1 differs from the expected 1, so the check passes only if the first load
    // really stored the value.
    EXPECT_EQ(settings.ReadInteger(Common, QStringLiteral("Kakikata"), -1), 1);

    TDispInputOptions o;
    o.CodeInput = o.YokoMove = o.AppendLeft = o.Asist2Moji = o.AsistMent = o.AllBtnShow = true;
    o.AlwaysShowEditor = o.InupuFormula = o.SelecterShowTree = o.SelectorAutoPupup = false;
    o.Kakikata = 0;
    o.SelecterYokoMove = true;
    SaveDispInputOptions(settings, o);
    EXPECT_EQ(LoadDispInputOptions(settings), o);
    EXPECT_TRUE(settings.ReadBool(Common, QStringLiteral("SelecterYokoMove"), false));
    EXPECT_EQ(settings.ReadInteger(Common, QStringLiteral("Kakikata"), -1), 0);
}

TEST_F(DispInputSettei, UnchangedOptionsConfirmedKeepTheEditorShown)
{
    // The data module's start-up default for the always-shown editor is on;
    // confirming the dialog untouched must not turn it off.
    dm.LoadCommonOption();
    ASSERT_TRUE(CommonState().AlwaysShowEditor());
    QPointer<TFormDispInputSettei> w = new TFormDispInputSettei(dm, settings, TDispInputOpener::Other);
    w->Ok();
    EXPECT_TRUE(CommonState().AlwaysShowEditor());
    EXPECT_TRUE(settings.ReadBool(Common, QStringLiteral("AlwaysShowEditor"), false));
}

TEST_F(DispInputSettei, EnterMovesRightDisablesAppendLeftAndItsLabel)
{
    auto* w = new TFormDispInputSettei(dm, settings, TDispInputOpener::Other);
    auto* yoko = child<QCheckBox>(w, "CbYokoMove");
    auto* append = child<QCheckBox>(w, "CbAppendLeft");
    auto* label = child<QLabel>(w, "LbAppendLeft");
    // The two clicks below rely on this starting state: the first ticks the box and disables the
    // append-left pair, the second unticks it and enables them again.
    ASSERT_FALSE(yoko->isChecked());
    EXPECT_TRUE(append->isEnabled());
    yoko->click();
    EXPECT_FALSE(append->isEnabled());
    EXPECT_FALSE(label->isEnabled());
    yoko->click();
    EXPECT_TRUE(append->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    delete w;
    // Deleting the dialog directly has to clear the global pointer too, not just closing it with a
    // button.
    EXPECT_EQ(FormDispInputSettei, nullptr);
}

TEST_F(DispInputSettei, OkWritesAppliesAndRefreshesOnlyForOtherOpeners)
{
    for (auto opener : {TDispInputOpener::Other, TDispInputOpener::HimokuSettei, TDispInputOpener::InputAssist}) {
        // Each pass needs fresh defaults because click() toggles. With the previous pass's
        // CodeInput=true still stored, the same click would switch it off and the checks below
        // would fail.
        zk::test::ResetAppSettings();
        RefreshScreensFlag = false;
        QPointer<TFormDispInputSettei> w = new TFormDispInputSettei(dm, settings, opener);
        EXPECT_EQ(FormDispInputSettei, w.data());
        w->show();
        child<QRadioButton>(w, "RbSelecterYoko")->click();
        child<QRadioButton>(w, "RbKakikataRead")->click();
        child<QCheckBox>(w, "CbCodeInput")->click();
        child<QCheckBox>(w, "CbAllBtnShow")->click();
        child<TFrameBtn>(w, "BtnOk")->Click();
        // Deferred deletions normally wait for control to return to an event loop. The test never
        // gets there, so it delivers them itself before looking at the pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull()) << "the dialog frees itself";
        EXPECT_EQ(FormDispInputSettei, nullptr);
        EXPECT_TRUE(settings.ReadBool(Common, QStringLiteral("SelecterYokoMove"), false));
        EXPECT_EQ(settings.ReadInteger(Common, QStringLiteral("Kakikata"), -1), 0);
        EXPECT_TRUE(CommonState().SelecterYokoMove());
        EXPECT_TRUE(CommonState().CodeInput());
        EXPECT_TRUE(CommonState().AllBtnShow());
        EXPECT_EQ(CommonState().Kakikata(), kkRead);
        // Of the three openers only Other raises the flag; HimokuSettei and InputAssist leave it
        // false although the options are saved and applied just the same.
        EXPECT_EQ(RefreshScreensFlag, opener == TDispInputOpener::Other);
    }
    dm.LoadCommonOption();
}

TEST_F(DispInputSettei, CancelWritesNothing)
{
    // The first load stores the defaults. The final read uses true as its fallback, so a false
    // there must come from the stored default and not from a missing key.
    LoadDispInputOptions(settings);
    QPointer<TFormDispInputSettei> w = new TFormDispInputSettei(dm, settings, TDispInputOpener::Other);
    child<QRadioButton>(w, "RbSelecterYoko")->click();
    child<TFrameBtn>(w, "BtnCancel")->Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(settings.ReadBool(Common, QStringLiteral("SelecterYokoMove"), true));
    EXPECT_FALSE(RefreshScreensFlag);
}

TEST_F(DispInputSettei, Picture)
{
    auto* w = new TFormDispInputSettei(dm, settings, TDispInputOpener::Other);
    child<QCheckBox>(w, "CbYokoMove")->click();
    w->show();
    QCoreApplication::processEvents();
    save(*w, QStringLiteral("settingdialogs-dispinput.png"));
    expectInside(*w);
    delete w;
}

TEST_F(DispInputSettei, TextInputReturnsTheTextOnEnterAndEmptyAsEmpty)
{
    // The empty string is the second case because it must come back as empty, not as the preset
    // text 新規費目1.
    for (const QString& typed : {QStringLiteral("旅行用"), QString()}) {
        TInputStringDlg dlg;
        EXPECT_EQ(InputStringDlg, &dlg);
        dlg.SetMessageStr(QStringLiteral("新しい費目名を入力してください。"));
        dlg.SetResultStr(QStringLiteral("新規費目1"));
        dlg.show();
        QCoreApplication::processEvents();
        auto* edit = child<QLineEdit>(&dlg, "EdResult");
        // Where the platform activates no window, no widget has focus at all, and that is accepted
        // as well.
        EXPECT_TRUE(edit->hasFocus() || QApplication::focusWidget() == nullptr);
        edit->setText(typed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent hands the key straight to the edit and returns after it is handled, so the
        // result can be read at once and no window focus is needed.
        QApplication::sendEvent(edit, &enter);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.ResultStr(), typed);
    }
    EXPECT_EQ(InputStringDlg, nullptr);

    TInputStringDlg dlg;
    dlg.show();
    child<TFrameBtn>(&dlg, "BtnCancel")->Click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(DispInputSettei, TextInputPicture)
{
    TInputStringDlg dlg;
    dlg.setWindowTitle(QStringLiteral("口座の追加"));
    dlg.SetResultStr(QStringLiteral("新規口座1"));
    dlg.show();
    QCoreApplication::processEvents();
    save(dlg, QStringLiteral("settingdialogs-inputstring.png"));
    expectInside(dlg);
}
