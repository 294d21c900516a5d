// Story 3: wages of 250,000 paid into 普通預金 (the income screen's
// 口座振込 voucher) and 30,000 drawn from 普通預金 into 現金 (the account
// screen); the status bar's totals and the 通帳 screen's balances follow.
#include "AccountBook.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

const QString BankAccount = QStringLiteral("普通預金");
const QString CashAccount = QStringLiteral("現金");

// The amount a status bar panel shows after its caption ("資産計　250,000").
qint64 bankStatusAmount(const Screen& s, int panel)
{
    const Widget* w = s.find(QStringLiteral("StatusPanel%1").arg(panel));
    if (!w) return -1;
    QString t = w->text.section(u'　', -1);
    return t.remove(u',').toLongLong();
}

const Item* bankCell(const Screen& s, const QString& grid, int row, const QString& field)
{
    const Widget* g = s.find(grid);
    return g ? g->cell(row, field) : nullptr;
}

void bankClickCell(Program& app, const QString& grid, int row, const QString& field)
{
    const Screen s = app.waitFor([&](const Screen& s) { return bankCell(s, grid, row, field) != nullptr; },
                                 QStringLiteral("%1 of line %2 shown").arg(field).arg(row + 1));
    app.click(*bankCell(s, grid, row, field));
    app.waitFor(
        [&](const Screen& s) {
            const Item* c = bankCell(s, grid, row, field);
            return c && c->current;
        },
        QStringLiteral("%1 of line %2 to be current").arg(field).arg(row + 1));
}

void bankWaitCell(Program& app, const QString& grid, int row, const QString& field, const QString& text)
{
    app.waitFor(
        [&](const Screen& s) {
            const Item* c = bankCell(s, grid, row, field);
            return c && c->text == text;
        },
        QStringLiteral("%1 of line %2 to show %3").arg(field).arg(row + 1).arg(text));
}

// The book's live lines: "debit<-credit amount".
QStringList bankBookLines(const Story& story)
{
    QStringList lines;
    for (const QVariantList& r : story.book().rows(QStringLiteral(
             "select A.NAME, B.NAME, S.KINGAKU from SIWAKE S join HIMOKU A on A.CODE = S.KARICODE "
             "join HIMOKU B on B.CODE = S.KASICODE where S.DELETED = false order by S.DATANO")))
        lines << QStringLiteral("%1<-%2 %3").arg(r.at(0).toString(), r.at(1).toString(), QString::number(r.at(2).toLongLong()));
    return lines;
}

// The balance the 通帳 screen's asset table shows beside an account.
QString bankBalance(const Screen& s, const QString& account)
{
    const Widget* t = s.find(QStringLiteral("HyouSisan"));
    if (!t) return QStringLiteral("(no asset table)");
    for (const Item& name : t->items)
        if (name.text == account)
            for (const Item& v : t->items)
                if (v.row == name.row && v.col == name.col + 1) return v.text;
    return QStringLiteral("(no %1)").arg(account);
}

// Clicks `name` in the input assistant's tree (shown by セレクタ when it is
// closed); in 自動 the click writes it where the screen's cursor is.
void pickInAssistant(Program& app, const QString& name)
{
    if (!app.screen().find(QStringLiteral("FormSelecter/VSTree"))) app.clickButton(QStringLiteral("セレクタ"));
    const Screen s = app.waitFor(
        [&](const Screen& s) {
            const Widget* t = s.find(QStringLiteral("FormSelecter/VSTree"));
            return t && t->item(name);
        },
        QStringLiteral("%1 in the assistant's tree").arg(name));
    const Widget* auto_ = s.actionButton(QStringLiteral("ActAuto"));
    if (auto_ && auto_->checked && !*auto_->checked) app.click(*auto_);
    app.click(*s.find(QStringLiteral("FormSelecter/VSTree"))->item(name));
}

}  // namespace

TEST(Story03, IncomeIntoTheBankAndCashDrawnFromIt)
{
    Story story(QStringLiteral("Story03-Bank"));
    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    const Screen start = app.screen();
    const qint64 assets = bankStatusAmount(start, 2);
    ASSERT_GE(assets, 0) << start.describe().toStdString();

    // The income screen's 口座振込 voucher: the account, then the line.
    const QString income = Screens::Iri.frame + QStringLiteral("/GRMeisai");
    OpenScreen(app, Screens::Iri);
    app.clickAction(QStringLiteral("ActModeCredit"));
    app.waitWidget(Screens::Iri.frame + QStringLiteral("/BtnNewReceipt"));
    app.clickAction(QStringLiteral("ActNewReceipt"));
    // The input assistant opens on 口座名 in its 自動 mode: a click on the
    // account writes it into the voucher.
    pickInAssistant(app, BankAccount);
    app.waitText(Screens::Iri.frame + QStringLiteral("/DBEditKouza"), BankAccount);
    app.click(income);
    // The voucher's lines each have their day: today's, typed.
    const QDate today = QDate::currentDate();
    bankClickCell(app, income, 0, QStringLiteral("RECDATE"));
    app.type(today.toString(QStringLiteral("yyyy/MM/dd")));
    app.key(QStringLiteral("Return"));
    bankClickCell(app, income, 0, QStringLiteral("KASICODE"));
    pickInAssistant(app, QStringLiteral("賃金"));
    bankWaitCell(app, income, 0, QStringLiteral("KASICODE"), QStringLiteral("賃金"));
    bankClickCell(app, income, 0, QStringLiteral("HinmeiName"));
    app.type(QStringLiteral("salary"));
    app.key(QStringLiteral("Return"));
    bankClickCell(app, income, 0, QStringLiteral("KINGAKU"));
    app.type(QStringLiteral("250000"));
    app.key(QStringLiteral("Return"));
    bankWaitCell(app, income, 0, QStringLiteral("KINGAKU"), QStringLiteral("250,000"));
    story.shoot(QStringLiteral("income-voucher"));
    app.key(QStringLiteral("F12"));
    app.waitFor([&](const Screen&) { return bankBookLines(story).size() == 1; }, QStringLiteral("the income saved"));
    EXPECT_EQ(bankBookLines(story), QStringList{BankAccount + QStringLiteral("<-賃金 250000")});
    app.waitFor([&](const Screen& s) { return bankStatusAmount(s, 2) == assets + 250000; },
                QStringLiteral("資産計 to grow by 250,000"));

    // The account screen on 普通預金: 30,000 drawn into 現金.
    const QString moves = Screens::Kouza.frame + QStringLiteral("/GRMeisai");
    OpenScreen(app, Screens::Kouza);
    ChooseCategory(app, BankAccount, Screens::Kouza);
    app.click(moves);
    bankClickCell(app, moves, 0, QStringLiteral("AiteCode"));
    pickInAssistant(app, CashAccount);
    bankWaitCell(app, moves, 0, QStringLiteral("AiteCode"), CashAccount);
    bankClickCell(app, moves, 0, QStringLiteral("KasiGaku"));
    app.type(QStringLiteral("30000"));
    app.key(QStringLiteral("Return"));
    bankWaitCell(app, moves, 0, QStringLiteral("KasiGaku"), QStringLiteral("30,000"));
    story.shoot(QStringLiteral("movement"));
    app.key(QStringLiteral("F12"));
    app.waitFor([&](const Screen&) { return bankBookLines(story).size() == 2; }, QStringLiteral("the movement saved"));
    EXPECT_EQ(bankBookLines(story), (QStringList{BankAccount + QStringLiteral("<-賃金 250000"), CashAccount + QStringLiteral("<-") + BankAccount + QStringLiteral(" 30000")}));

    // A movement between own accounts leaves the total assets alone.
    const Screen after = app.waitFor([&](const Screen& s) { return bankStatusAmount(s, 2) == assets + 250000; },
                                     QStringLiteral("資産計 as after the income"));
    EXPECT_EQ(bankStatusAmount(after, 3), bankStatusAmount(start, 3)) << "負債計";

    // 通帳: the balances of the two accounts.
    OpenScreen(app, Screens::Tutyo);
    const Screen book = app.waitFor(
        [&](const Screen& s) {
            return bankBalance(s, BankAccount) == QStringLiteral("220,000") &&
                bankBalance(s, CashAccount) == QStringLiteral("30,000");
        },
        QStringLiteral("通帳 to show 普通預金 220,000 and 現金 30,000"));
    story.shoot(QStringLiteral("passbook"));
    // The lines of the account shown (現金): 30,000 in, what is left.
    EXPECT_EQ(book.find(QStringLiteral("CEDIriGaku"))->text, QStringLiteral("30,000"));
    EXPECT_EQ(book.find(QStringLiteral("CedZanGaku"))->text, QStringLiteral("30,000"));
    CloseAccountBook(app);
}
