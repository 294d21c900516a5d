// The month-change dialog: what it shows for a voucher's month, what it
// hands back, and the texts that keep it open.
#include "FormGetudoChange.h"

#include "CommonState.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the month-change dialog without a user. Each test sets the closing month or takes it as
// it stands, fills a dialog through SetDenpyoInfo, then reads the combo boxes or types into them.
// The table test also presses the execute button and compares the dialog result, NewGetudo and the
// messages caught by the scripted prompt. The closing month and year shift live in CommonState,
// outside the fixture, so SetUp saves them and TearDown puts them back. The settings must be in
// place before SetDenpyoInfo, because the lists and the shown year depend on them.
class GetudoChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSimeTuki = CommonState().MainSimeTuki();
        savedShift = CommonState().MainNendoShift();
    }
    void TearDown() override
    {
        CommonState().SetMainSimeTuki(savedSimeTuki);
        CommonState().SetMainNendoShift(savedShift);
    }
    static QStringList items(QComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    }
    quint16 savedSimeTuki = 12;
    qint32 savedShift = 0;
    // The scope holds on to the prompt, so the prompt is declared first and, members being
    // destroyed in reverse order, outlives it.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
};

TEST_F(GetudoChange, ShowsTheVoucherMonthAndHandsBackTheChosenOne)
{
    // The expected date and the error flag are separate because a refusal has two forms: month 13
    // or 0 keeps the dialog open without a message, while a bad year keeps it open with one. The
    // shown year is named after the closing: with closing month 3, April 2024 belongs to the year
    // ending in March 2025 and shows as 2025, yet the date handed back is 2024-04-01. A shift of
    // -1 turns that label into 2024.
    struct Case {
        const char* name;
        int simeTuki, nendoShift, year, month;
        QString shownYear, shownMonth, firstMonth;
        const char* yearText;   // nullptr: as shown
        const char* monthText;
        QDate expected;         // invalid: the dialog stays open
        bool error;
    } cases[] = {
        {"closing 12, unchanged", 12, 0, 2024, 4, "2024", "4", "1", nullptr, nullptr, QDate(2024, 4, 1), false},
        {"closing 3, unchanged", 3, 0, 2024, 4, "2025", "4", "4", nullptr, nullptr, QDate(2024, 4, 1), false},
        {"closing 3, month 2 of 2025", 3, 0, 2024, 4, "2025", "4", "4", "2025", "2", QDate(2025, 2, 1), false},
        {"closing 3, naming shift -1", 3, -1, 2024, 4, "2024", "4", "4", nullptr, nullptr, QDate(2024, 4, 1), false},
        {"month 13", 12, 0, 2024, 4, "2024", "4", "1", nullptr, "13", QDate(), false},
        {"month 0", 12, 0, 2024, 4, "2024", "4", "1", nullptr, "0", QDate(), false},
        {"empty year", 12, 0, 2024, 4, "2024", "4", "1", "", nullptr, QDate(), true},
        {"year 0", 12, 0, 2024, 4, "2024", "4", "1", "0", nullptr, QDate(), true},
        {"year too large", 12, 0, 2024, 4, "2024", "4", "1", "99999", nullptr, QDate(), true},
        {"year beyond an integer", 12, 0, 2024, 4, "2024", "4", "1", "99999999999", nullptr, QDate(), true},
        {"no voucher month", 12, 0, 0, 0, "2003", "1", "1", nullptr, nullptr, QDate(2003, 1, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommonState().SetMainSimeTuki(quint16(c.simeTuki));
        CommonState().SetMainNendoShift(c.nendoShift);
        // One prompt serves all the cases, so a message from the previous case would otherwise be
        // counted in this one.
        prompt.asked.clear();
        TFormGetudoChange dlg;
        dlg.SetDenpyoInfo(17, c.year, c.month, false);
        EXPECT_EQ(dlg.CmbBoxYear()->currentText(), c.shownYear);
        EXPECT_EQ(dlg.CmbBoxMonth()->currentText(), c.shownMonth);
        EXPECT_EQ(dlg.CmbBoxMonth()->itemText(0), c.firstMonth);
        EXPECT_EQ(dlg.CmbBoxYear()->count(), 10);
        EXPECT_EQ(dlg.LbReceiptNo()->text(), QStringLiteral("伝票番号： 17"));
        // A null pointer leaves the shown text alone, while an empty string really empties the
        // field; the "empty year" case rests on that difference.
        if (c.yearText) dlg.CmbBoxYear()->setEditText(QString::fromUtf8(c.yearText));
        if (c.monthText) dlg.CmbBoxMonth()->setEditText(QString::fromUtf8(c.monthText));
        dlg.FrBtnExecute()->click();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.expected.isValid());
        if (c.expected.isValid()) EXPECT_EQ(dlg.NewGetudo(), c.expected);
        // Stops the test on a wrong count, which also guards the asked[0] below against an empty
        // list.
        ASSERT_EQ(prompt.asked.size(), c.error ? 1 : 0) << prompt.asked.join(u'\n').toStdString();
        // The message has to quote the refused year exactly as it stands in the box, for example
        // 「99999」.
        if (c.error)
            EXPECT_TRUE(prompt.asked[0].contains(u'「' + dlg.CmbBoxYear()->currentText() + u'」'))
                << prompt.asked[0].toStdString();
    }
}

TEST_F(GetudoChange, ListsMonthsFromTheMonthAfterClosingAndYearsAround)
{
    // With closing month 3 the list starts at 4 and wraps after 12 to end at 3. April 2024 shows
    // as 2025 here, so the ten years run from five before the shown one to four after it.
    CommonState().SetMainSimeTuki(3);
    TFormGetudoChange dlg;
    dlg.SetDenpyoInfo(1, 2024, 4, true);
    EXPECT_EQ(items(dlg.CmbBoxMonth()), QString("4,5,6,7,8,9,10,11,12,1,2,3").split(u','));
    EXPECT_EQ(items(dlg.CmbBoxYear()), QString("2020,2021,2022,2023,2024,2025,2026,2027,2028,2029").split(u','));
    // The dialog is never shown in this test, so isVisible would be false in both cases; isHidden
    // tells whether the label itself was hidden. The last argument of SetDenpyoInfo decides it,
    // also on a second call to the same dialog.
    EXPECT_FALSE(dlg.LbCredit()->isHidden());
    dlg.SetDenpyoInfo(1, 2024, 4, false);
    EXPECT_TRUE(dlg.LbCredit()->isHidden());
}

TEST_F(GetudoChange, TypedLettersAreDropped)
{
    TFormGetudoChange dlg;
    dlg.SetDenpyoInfo(5, 2024, 4, false);
    dlg.show();
    for (QComboBox* c : {dlg.CmbBoxYear(), dlg.CmbBoxMonth()}) {
        c->lineEdit()->clear();
        c->lineEdit()->setFocus();
        // Real key events pass through the field's input filtering, one character at a time: of
        // "a1b-2 x" only 1 and 2 remain. The Backspace that follows shows that editing keys still
        // get through.
        QTest::keyClicks(c->lineEdit(), QStringLiteral("a1b-2 x"));
        EXPECT_EQ(c->currentText(), QStringLiteral("12"));
        QTest::keyClick(c->lineEdit(), Qt::Key_Backspace);
        EXPECT_EQ(c->currentText(), QStringLiteral("1"));
    }
    // The global pointer refers to the dialog that is alive at the moment.
    EXPECT_EQ(FormGetudoChange, &dlg);
}

TEST_F(GetudoChange, Picture)
{
    CommonState().SetMainSimeTuki(12);
    TFormGetudoChange dlg;
    dlg.SetDenpyoInfo(1024, 2024, 4, true);
    dlg.show();
    // Only the saving is checked; the picture itself is for looking at.
    ASSERT_TRUE(dlg.grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("getudo-change.png"))));
}

}  // namespace
