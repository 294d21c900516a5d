// The closing-month, tax-rate and closing-day dialogs driven on a real book.
#include "BookFixture.h"
#include "DataGrid.h"
#include "FormSimeTukiSet.h"
#include "FormSimebiList.h"
#include "FormTaxSet.h"
#include "FormatSettings.h"
#include "SimeTukiSetting.h"
#include "ShapeButtons.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

using zk::MsgButton;

namespace {

// Adds to the book fixture what the dialogs need: widget lookup, window pictures, a recording fake
// module and protection of the global rounding mode.
class SettingDialogs : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        // The tax dialog changes this global when the rounding is switched, so it is remembered
        // here and restored in TearDown before the base class cleans up.
        savedTaxCalcMode = TaxCalcMode;
    }
    void TearDown() override
    {
        TaxCalcMode = savedTaxCalcMode;
        BookFixture::TearDown();
    }
    // Returns null after recording a failure when the name or type does not match, so a wrong name
    // crashes the caller that uses it.
    template <class T>
    static T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Shows the window as a side effect and leaves it open. Later checks that a dialog has closed,
    // or is still visible, build on that.
    static void picture(QWidget& w, const QString& name)
    {
        w.show();
        QCoreApplication::processEvents();
        const QString path = zk::test::outputFolder() + u'/' + name;
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
        for (QWidget* c : w.findChildren<QWidget*>()) {
            if (!c->isVisibleTo(&w)) continue;
            const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
            EXPECT_TRUE(w.rect().contains(r)) << name.toStdString() << ": " << c->objectName().toStdString();
        }
    }
    QVariantList rows(const QString& sql, int code)
    {
        return column(sql, {{QStringLiteral("C"), code}});
    }

    uint8_t savedTaxCalcMode = 0;
    FakeHimokuDatMod fake;
};

}  // namespace

TEST(SimeTukiSetting, YearShiftFollowsTheNamingExceptForDecember)
{
    // A December year lies within one calendar year, so both namings give 0. For any other month
    // tried, naming by the start year gives -1 and naming by the end year gives 0.
    EXPECT_EQ(NendoShiftFor(12, true), 0);
    EXPECT_EQ(NendoShiftFor(12, false), 0);
    EXPECT_EQ(NendoShiftFor(3, true), -1);
    EXPECT_EQ(NendoShiftFor(3, false), 0);
    EXPECT_EQ(NendoShiftFor(1, true), -1);
}

TEST_F(SettingDialogs, ClosingMonthDialogReadsAndStoresTheFiscalYear)
{
    // The combo box counts from zero, so closing month 3 must appear as index 2, and a shift of -1
    // as the start-year button.
    WriteSimeTukiSetting(dm, {3, -1});
    {
        TFormSimeTukiSet w(dm);
        auto* combo = child<QComboBox>(&w, "CbSimeTuki");
        ASSERT_EQ(combo->count(), 12);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("１月締め"));
        EXPECT_EQ(combo->itemText(11), QStringLiteral("１２月締め"));
        EXPECT_EQ(combo->currentIndex(), 2);
        EXPECT_TRUE(child<QRadioButton>(&w, "RbStartYear")->isChecked());
        EXPECT_TRUE(child<QGroupBox>(&w, "GbNendo")->isEnabled());
        picture(w, QStringLiteral("settingdialogs-simetuki.png"));

        // December: the naming does not apply and the shift is 0.
        combo->setCurrentIndex(11);
        EXPECT_FALSE(child<QGroupBox>(&w, "GbNendo")->isEnabled());
        child<TFrameBtn>(&w, "BtnOk")->Click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ReadSimeTukiSetting(dm), (TSimeTukiSetting{12, 0}));
    EXPECT_EQ(GetMainSimeTuki(), 12);
    EXPECT_EQ(GetMainNendoShift(), 0);

    // March is saved under both namings: the end year stores {3, 0}, then the start year stores
    // {3, -1}. The second result is what the cancelled dialog below must leave alone.
    for (bool startYear : {false, true}) {
        TFormSimeTukiSet w(dm);
        child<QComboBox>(&w, "CbSimeTuki")->setCurrentIndex(2);
        child<QRadioButton>(&w, startYear ? "RbStartYear" : "RbEndYear")->click();
        w.Ok();
        EXPECT_EQ(ReadSimeTukiSetting(dm), (TSimeTukiSetting{3, startYear ? -1 : 0}));
        EXPECT_EQ(GetMainNendoShift(), startYear ? -1 : 0);
    }
    {
        TFormSimeTukiSet w(dm);
        // Index 5 would be June; Cancel must discard it.
        child<QComboBox>(&w, "CbSimeTuki")->setCurrentIndex(5);
        child<TFrameBtn>(&w, "BtnCancel")->Click();
    }
    EXPECT_EQ(ReadSimeTukiSetting(dm), (TSimeTukiSetting{3, -1}));
    // Puts back December without a shift, the setting under which the closing-day tests expect
    // their texts.
    WriteSimeTukiSetting(dm, {12, 0});
}

TEST_F(SettingDialogs, TaxHistoryStartedFromARateChangeIsSavedByTheSaveButton)
{
    TFormTaxSet w(dm);
    w.SetHimokuDatMod(&fake);
    // Starting a history from a change of 8 to 10 percent makes two rows: the old rate without a
    // start date, so that it covers all earlier time, and the new rate from today.
    w.StartRirekiKanri(101, 8.0, 10.0);
    zk::ds::TClientDataSet& ds = w.History().DataSet();
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("STARTDATE")).IsNull());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ZEIRITU")).AsFloat(), 8.0);
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("STARTDATE")).AsDate(), QDate::currentDate());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ZEIRITU")).AsFloat(), 10.0);
    EXPECT_EQ(child<QLabel>(&w, "LbName")->text(), QStringLiteral("食費"));
    picture(w, QStringLiteral("settingdialogs-taxset.png"));

    child<TShapeBtn>(&w, "BtnSave")->Click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.DataChanged());
    EXPECT_EQ(rows(QStringLiteral("SELECT ZEIRITU FROM ZEILIST WHERE HIMOKUCODE = :C AND DELETED = False "
                                  "ORDER BY STARTDATE NULLS FIRST"),
                   101),
              (QVariantList{8.0, 10.0}));
    // Both rows are saved in one go, so the module is notified once and not per row.
    EXPECT_EQ(fake.calls, (QStringList{QStringLiteral("DataChanged"), QStringLiteral("ZeiHistory=1")}));
    EXPECT_FALSE(RefreshScreensFlag) << "the settings window refreshes when it closes";
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
}

TEST_F(SettingDialogs, TaxDialogWithNothingToSaveStaysOpenAndUnknownCodesLoadNothing)
{
    TFormTaxSet w(dm);
    // An unknown code leaves the history closed, but the same dialog can still load a known code
    // afterwards.
    w.SetHimokuCODE(9999);
    EXPECT_FALSE(w.History().Active());
    w.SetHimokuCODE(2);
    ASSERT_TRUE(w.History().Active());
    EXPECT_GT(w.History().DataSet().RecordCount(), 0);
    w.show();
    child<TShapeBtn>(&w, "BtnSave")->Click();
    // When there is nothing to save, the Save button neither closes the dialog nor marks the data
    // as changed.
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.DataChanged());
    w.hide();
}

TEST_F(SettingDialogs, ACategorySavedSinceTheModelWasBuiltGetsItsHistories)
{
    // Saved by the settings window after the category model was made.
    sql(QStringLiteral("INSERT INTO HIMOKU (CODE, POS, NAME, NODETYPE, BUNRUI, OYACODE, SIMESHIFT, VISIBLE, SYSTEM, "
                       "DELETED, TOKUBETU, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (400, 9, '新しいカード', 60, 59, "
                       "52, -1, TRUE, FALSE, FALSE, FALSE, 0, 'T', CURRENT_TIMESTAMP)"));
    QPointer<TFormSimebiList> w = new TFormSimebiList(dm);
    // The category is found although the model predates it, and its SIMESHIFT of -1 from the
    // inserted row turns up as the editor's month shift below.
    w->StartRirekiKanri(400, 31, 15);
    EXPECT_TRUE(w->History().Active());
    EXPECT_EQ(w->History().DataSet().RecordCount(), 2);
    EXPECT_EQ(w->History().GetudoShift(), -1);
    EXPECT_EQ(child<QLabel>(w, "LbName")->text(), QStringLiteral("新しいカード"));
    // This dialog was never shown or closed, so it does not free itself and is deleted here.
    delete w.data();
    TFormTaxSet tax(dm);
    tax.SetHimokuCODE(400);
    EXPECT_TRUE(tax.History().Active());
    // A deleted row has none.
    sql(QStringLiteral("UPDATE HIMOKU SET DELETED = TRUE WHERE CODE = 400"));
    // Setting the same code again has to look at the book once more; keeping the loaded history
    // would miss the deletion.
    tax.SetHimokuCODE(400);
    EXPECT_FALSE(tax.History().Active());
}

TEST_F(SettingDialogs, RoundingChangedFromTheManagementScreenRefreshesEveryScreen)
{
    TFormTaxSet w(dm);
    w.SetHimokuCODE(2);
    ASSERT_EQ(w.TaxCalcIndex(), int(TaxCalcMode));
    // Picks a mode that surely differs from the current one: 1 becomes 2, and anything else
    // becomes 1. RbTrunc stands for 1 and RbUp for 2.
    const int other = TaxCalcMode == 1 ? 2 : 1;
    w.show();
    child<QRadioButton>(&w, other == 1 ? "RbTrunc" : "RbUp")->click();
    // The rounding is stored on closing, without the Save button and without a question. The
    // global, the book's State/TaxCalc entry and DataChanged must then agree.
    w.reject();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.DataChanged());
    EXPECT_EQ(int(TaxCalcMode), other);
    EXPECT_EQ(dm.ReadBookInteger(QStringLiteral("State"), QStringLiteral("TaxCalc"), -1), other);
    // No module was set on this dialog, so it raises the refresh flag itself. In the test that
    // passes the fake, the flag stays false.
    EXPECT_TRUE(RefreshScreensFlag);

    // Unchanged rounding and history: nothing to refresh.
    RefreshScreensFlag = false;
    TFormTaxSet again(dm);
    again.SetHimokuCODE(2);
    EXPECT_EQ(again.TaxCalcIndex(), other);
    again.show();
    again.reject();
    EXPECT_FALSE(again.DataChanged());
    EXPECT_FALSE(RefreshScreensFlag);
}

TEST_F(SettingDialogs, TaxDialogClosingWithUnsavedRowsAsks)
{
    TFormTaxSet w(dm);
    w.SetHimokuDatMod(&fake);
    w.SetHimokuCODE(101);
    w.History().AppendRow(QDate(2030, 1, 1), 10.0);
    w.show();
    // The first reject is answered with Cancel and leaves the dialog open; the second is answered
    // with No, closes it and drops the row.
    prompt.answers = {MsgButton::Cancel, MsgButton::No};
    w.reject();
    EXPECT_TRUE(w.isVisible());
    w.reject();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(prompt.asked.size(), 2);
    EXPECT_TRUE(rows(QStringLiteral("SELECT DATANO FROM ZEILIST WHERE HIMOKUCODE = :C"), 101).isEmpty());
}

TEST_F(SettingDialogs, ClosingDayHistoryStartsFromMonthEndAndRefusesDuplicateMonths)
{
    QPointer<TFormSimebiList> w = new TFormSimebiList(dm);
    EXPECT_EQ(FormSimebiList, w.data());
    w->SetHimokuDatMod(&fake);
    // The old closing day is passed as 0, which is also month end, and must arrive in the first
    // row as 31.
    w->StartRirekiKanri(100, 0, 25);
    zk::ds::TClientDataSet& ds = w->History().DataSet();
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("STARTDATE")).IsNull());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SIMEBI")).AsInteger(), 31);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SIMEBI")).DisplayText(), QStringLiteral("月末"));
    EXPECT_EQ(child<QLabel>(w, "LbName")->text(), QStringLiteral("現金"));
    EXPECT_EQ(child<QLabel>(w, "LbNendo")->text(), QStringLiteral("年度末は 12月です。"));
    picture(*w, QStringLiteral("settingdialogs-simebilist.png"));

    // Both rows in the same accounting month.
    ds.Edit();
    // The cursor is on the first row, which had no start date. Giving it the current month makes
    // it clash with the second row, since a closing-day history is compared by accounting month.
    ds.FieldByName(QStringLiteral("STARTDATE")).SetText(
        SimebiStartText(QDate::currentDate(), true, 12, 0, 0));
    ds.Post();
    child<TShapeBtn>(w, "BtnSave")->Click();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("適用開始月度が重複しています。")});
    // A refused save must leave the dialog alive, as the test goes on using it and its data set.
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());

    ds.First();
    ds.Edit();
    // Without a start date the first row differs from the second again, so the next save goes
    // through.
    ds.FieldByName(QStringLiteral("STARTDATE")).Clear();
    ds.Post();
    child<TShapeBtn>(w, "BtnSave")->Click();
    // Closing only schedules the deletion; it has to be delivered here before the pointer can be
    // seen to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << "the dialog frees itself when it closes";
    EXPECT_EQ(FormSimebiList, nullptr);
    EXPECT_EQ(rows(QStringLiteral("SELECT SIMEBI FROM SIMEBILIST WHERE HIMOKUCODE = :C ORDER BY STARTDATE NULLS FIRST"),
                   100),
              (QVariantList{31, 25}));
    // Save was clicked twice, but the refused attempt notified nobody, so the calls appear just
    // once.
    EXPECT_EQ(fake.calls, (QStringList{QStringLiteral("SimeHistory=1"), QStringLiteral("DataChanged")}));
}

TEST_F(SettingDialogs, StartMonthTypedInTheGridIsStoredAsItsCalendarMonth)
{
    QPointer<TFormSimebiList> w = new TFormSimebiList(dm);
    w->SetHimokuCODE(100);
    w->show();
    QCoreApplication::processEvents();
    w->History().DataSet().Append();
    TMyDBGrid& grid = w->Grid();
    grid.setFocus();
    // Column 0 holds the start month. Selecting it gives the grid a current cell, which edit()
    // needs to open the in-place editor.
    grid.SetSelectedIndex(0);
    const QModelIndex cell = grid.currentIndex();
    ASSERT_TRUE(cell.isValid());
    grid.edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid.InplaceEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("2024/4"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // Lets any commit posted by the key press run before the field is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->History().DataSet().FieldByName(QStringLiteral("STARTDATE")).AsDate(), QDate(2024, 4, 1));
    // Drops the unsaved row, so that closing the window has no changes to ask about.
    w->History().DataSet().Cancel();
    w->close();
}
