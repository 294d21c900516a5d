// The instalment dialog's OK checks and enabling, and the month dialog's modes.
#include "CardDialogs.h"

#include "TestSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "EditMod.h"
#include "Prompt.h"

namespace {

using zk::Currency;

Currency yen(qint64 v) { return Currency::fromInt(v); }

// BunatuOkError takes a plain TBunatuInput, so the order of the checks is tested without a dialog.
// It returns one message, that of the first check that fails, or an empty text when OK may close.
TEST(CardDialogs, TheOkChecksInTheirOrder)
{
    struct Case {
        const char* name;
        TBunatuInput in;
        const char* error;  // "" : OK closes
    };
    const QDate may(2024, 5, 1);
    // Builds one input from plain numbers. The fixed amount defaults to 0, so a row that leaves it
    // out shows that 0 is allowed there, while 0 as the main amount is refused.
    const auto input = [&](qint64 amount, QDate start, std::array<quint16, 3> months, std::array<qint64, 3> gaku,
                           qint64 fixed = 0) {
        TBunatuInput in;
        in.Amount = yen(amount);
        in.StartMonth = start;
        in.FixedAmount = yen(fixed);
        in.BonusMonths = months;
        for (size_t i = 0; i < 3; ++i) in.BonusAmounts[i] = yen(gaku[i]);
        return in;
    };
    // A row with two faults fixes the order: -5 with no start month gives the amount message. For
    // bonuses the amount decides: {6, 12, 12} with {3000, 3000, 1} is a duplicate because even 1
    // counts, but {6, 6, 6} with {3000, 0, 0} passes since bonuses 2 and 3 are 0.
    const Case cases[] = {
        {"a plain plan", input(12000, may, {0, 0, 0}, {0, 0, 0}), ""},
        {"no amount", input(0, may, {0, 0, 0}, {0, 0, 0}), "返済額が0以下です。"},
        {"the amount comes before the month", input(-5, {}, {0, 0, 0}, {0, 0, 0}), "返済額が0以下です。"},
        {"a negative fixed amount", input(12000, may, {0, 0, 0}, {0, 0, 0}, -100), "返済額が0以下です。"},
        {"a negative bonus amount", input(12000, may, {6, 0, 0}, {-100, 0, 0}), "返済額が0以下です。"},
        {"no start month", input(12000, {}, {0, 0, 0}, {0, 0, 0}), "開始月を指定して下さい。"},
        {"bonus 1 without a month", input(12000, may, {0, 0, 0}, {3000, 0, 0}), "ボーナス時（１）の月を指定して下さい。"},
        {"bonus 2 without a month", input(12000, may, {6, 0, 0}, {3000, 3000, 0}), "ボーナス時（２）の月を指定して下さい。"},
        {"bonus 2 in bonus 1's month", input(12000, may, {6, 6, 0}, {3000, 3000, 0}), "ボーナス月が重複しています。"},
        {"bonus 3 without a month", input(12000, may, {6, 12, 0}, {3000, 3000, 1}), "ボーナス時（３）の月を指定して下さい。"},
        {"bonus 3 in bonus 2's month", input(12000, may, {6, 12, 12}, {3000, 3000, 1}), "ボーナス月が重複しています。"},
        {"a pair without an amount is not checked", input(12000, may, {6, 6, 6}, {3000, 0, 0}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BunatuOkError(c.in).toStdString(), std::string(c.error));
    }
}

TEST(CardDialogs, TheInstalmentDialogEnablesByMethodAndChecksOnOk)
{
    // The prompt must outlive both its scope and the dialog. Locals are destroyed in reverse
    // order, so the dialog goes first and the prompt last.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TFormBunatuSettei d;
    struct Case {
        int method;
        bool bonus;
        bool count, fixed, check, group;
    };
    // Method 2 is the odd one: the bonus group is open although the tick box is closed and
    // unticked. For methods 0 and 1 the group follows the tick, and the method chooses between
    // count and fixed amount.
    const Case cases[] = {{0, false, true, false, true, false}, {0, true, true, false, true, true},
                          {1, false, false, true, true, false}, {1, true, false, true, true, true},
                          {2, false, false, false, false, true}};
    for (const Case& c : cases) {
        // The trace packs both inputs into one number: method 1 with bonuses shows as 11.
        SCOPED_TRACE(c.method * 10 + c.bonus);
        // One dialog serves all rows, so each starts from the state the row before left. click()
        // is used because it emits clicked as a user's press does, which setChecked() would not.
        d.RgBunkatuType->button(c.method)->click();
        d.ChkBoxBouns->setChecked(c.bonus);
        EXPECT_EQ(d.EdKaisu->isEnabled(), c.count);
        EXPECT_EQ(d.EdTeiGaku->isEnabled(), c.fixed);
        EXPECT_EQ(d.ChkBoxBouns->isEnabled(), c.check);
        EXPECT_EQ(d.GrbBouns->isEnabled(), c.group);
    }
    EXPECT_EQ(d.EdKaisu->minimum(), 1);
    EXPECT_EQ(d.EdKaisu->maximum(), 120);
    // Method 0 without bonuses: the disabled bonus fields keep their values and are still checked.
    d.RgBunkatuType->button(0)->click();
    d.ChkBoxBouns->setChecked(true);
    d.EdBonusGaku[0]->setText(QStringLiteral("5000"));
    d.ChkBoxBouns->setChecked(false);
    // The start month and the amount are made valid here, so the bonus month is the one check left
    // to fail at OK.
    d.SetStartGetudoTag(QDate(2024, 3, 1));
    d.CmbStartGetudo->setCurrentText(QStringLiteral("2024年4月"));
    d.SetHensaiGaku(yen(12000));
    d.OkClick();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("ボーナス時（１）の月を指定して下さい。")});
    EXPECT_NE(d.result(), QDialog::Accepted);
    // Set from code, the box takes a month even while its group is disabled. With month 7 beside
    // the 5000 the same OK now passes.
    d.CmbBonusMonth[0]->setCurrentText(QStringLiteral("7"));
    d.OkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // A month is handed back as its first day: "2024年4月" becomes 2024-04-01.
    EXPECT_EQ(d.StartGetudo(), QDate(2024, 4, 1));
    EXPECT_EQ(d.BonusMonth(0), 7);
    EXPECT_EQ(d.BonusGaku(0), yen(5000));
    d.resize(420, 520);
    d.show();
    zk::test::Spin(30);
    EXPECT_TRUE(zk::test::ShootWindow(d, QStringLiteral("card-instalment-dialog.png")));
}

// The second tick box is open just while the first is off. The later steps switch one combo box
// between months and payment kinds and watch what happens to the choice.
TEST(CardDialogs, TheMonthDialogSwitchesItsListAndItsBoxes)
{
    TFormGetudo d;
    EXPECT_TRUE(d.ChbTaisyouOnly->isChecked());
    EXPECT_FALSE(d.ChbWithSeikyu->isEnabled());
    d.ChbTaisyouOnly->setChecked(false);
    EXPECT_TRUE(d.ChbWithSeikyu->isEnabled());
    d.ChbTaisyouOnly->setChecked(true);
    EXPECT_FALSE(d.ChbWithSeikyu->isEnabled());

    d.CmbNenGetudo->setCurrentText(QStringLiteral("2024年5月"));
    EXPECT_EQ(d.Getudo(), QDate(2024, 5, 1));
    // The switch swaps the list's contents, so the May choice goes with the old list and PayKind
    // gives -1 for no choice.
    d.SetPayKindMode(true);
    EXPECT_EQ(d.LbMessage->text(), QStringLiteral("返済区分を指定してください。"));
    EXPECT_EQ(d.PayKind(), -1) << "the month was cleared";
    d.CmbNenGetudo->setCurrentIndex(d.CmbNenGetudo->findData(int(pkManual)));
    EXPECT_EQ(d.PayKind(), int(pkManual));
    // Asking for the mode already set must not refill the list, or the user's choice would be
    // lost.
    d.SetPayKindMode(true);
    EXPECT_EQ(d.PayKind(), int(pkManual)) << "the same list keeps its choice";
    d.SetPayKindMode(false);
    EXPECT_EQ(d.LbMessage->text(), QStringLiteral("月度を指定して下さい。"));
    // With no month chosen after the switch back, Getudo returns an invalid date, which callers
    // have to test for.
    EXPECT_FALSE(d.Getudo().isValid());
    d.show();
    zk::test::Spin(30);
    EXPECT_TRUE(zk::test::ShootWindow(d, QStringLiteral("card-month-dialog.png")));
}

}  // namespace
