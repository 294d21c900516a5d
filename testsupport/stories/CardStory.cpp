// Story 9: a purchase paid with a credit card whose month closes at its end
// and is paid on the 10th of the next month from 普通預金 (the wizard's card
// ショッピングカード): saving the purchase makes the repayment line, and the
// クレジット調整 screen shows both.
#include "AccountBook.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

const QString CardAccount = QStringLiteral("ショッピングカード");

// The book's live lines touching the card: "date debit<-credit amount".
QStringList linesOfTheCard(const Story& story)
{
    QStringList lines;
    for (const QVariantList& r : story.book().rows(QStringLiteral(
             "select S.RECDATE, A.NAME, B.NAME, S.KINGAKU from SIWAKE S "
             "join HIMOKU A on A.CODE = S.KARICODE join HIMOKU B on B.CODE = S.KASICODE "
             "where S.DELETED = false and (A.NAME = ? or B.NAME = ?) order by S.RECDATE, S.DATANO"),
                                                   {CardAccount, CardAccount}))
        lines << QStringLiteral("%1 %2<-%3 %4")
                     .arg(r.at(0).toDate().toString(Qt::ISODate), r.at(1).toString(), r.at(2).toString(),
                          QString::number(r.at(3).toLongLong()));
    return lines;
}

// The card pays on the 10th, moved back to the working day before when the
// 10th is a Saturday, a Sunday or a holiday of the book's calendar.
QDate paymentDay(const Story& story, const QDate& month)
{
    QDate day(month.year(), month.month(), 10);
    const auto dayOff = [&](const QDate& d) {
        return d.dayOfWeek() >= 6 ||
            story.book().value(QStringLiteral("select count(*) from DATELIST where RECDATE = ? and DELETED = false"), {d})
                    .toInt() > 0;
    };
    while (dayOff(day)) day = day.addDays(-1);
    return day;
}

}  // namespace

TEST(Story09, ACardPurchaseMakesItsRepaymentInTheNextMonth)
{
    Story story(QStringLiteral("Story09-Card"));
    const QDate today = QDate::currentDate();
    const QDate next = today.addMonths(1);

    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    TypeDirectLines(app, {{QStringLiteral("靴"), QStringLiteral("5000")}});

    // 出金元 of the line: a double click opens the account tree of the input
    // assistant, which opens in its 閲覧 (look only) mode; in 変更 a click on
    // the card puts it into the line.
    const QString grid = Screens::Deru.frame + QStringLiteral("/GRMeisai");
    Screen s = app.screen();
    app.doubleClick(*s.find(grid)->cell(0, QStringLiteral("KASICODE")));
    s = app.waitFor([](const Screen& s) {
        const Widget* tree = s.find(QStringLiteral("FormSelecter/VSTree"));
        return tree && tree->item(CardAccount);
    }, QStringLiteral("the assistant's account tree with %1").arg(CardAccount));
    app.clickAction(QStringLiteral("ActChange"));
    app.click(*s.find(QStringLiteral("FormSelecter/VSTree"))->item(CardAccount));
    app.waitFor([&](const Screen& s) {
        const Widget* g = s.find(grid);
        const Item* paid = g ? g->cell(0, QStringLiteral("KASICODE")) : nullptr;
        return paid && paid->text == CardAccount;
    }, QStringLiteral("出金元 to show %1").arg(CardAccount));
    story.shoot(QStringLiteral("purchase"));
    app.key(QStringLiteral("F12"));

    // The month closes at its end: the save makes the repayment of the next
    // month, from 普通預金.
    const QString purchase = QStringLiteral("%1 食費<-%2 5000").arg(today.toString(Qt::ISODate), CardAccount);
    const QString repayment =
        QStringLiteral("%1 %2<-普通預金 5000").arg(paymentDay(story, next).toString(Qt::ISODate), CardAccount);
    app.waitFor([&](const Screen&) { return linesOfTheCard(story).size() >= 2; },
                QStringLiteral("the purchase and its repayment in the book"));
    EXPECT_EQ(linesOfTheCard(story), (QStringList{purchase, repayment}));

    // The card's screen: this month's use, and the payment day of next month.
    OpenScreen(app, Screens::Credit);
    const QString payDay = QStringLiteral("返済日 ") + paymentDay(story, next).toString(QStringLiteral("yyyy/M/d"));
    app.waitFor([&](const Screen& s) {
        bool used = false;
        for (const Widget& w : s.widgets)
            used = used || w.item(QStringLiteral("靴"));
        return used && s.withText(payDay);
    }, QStringLiteral("クレジット調整 to show 靴 and \"%1\"").arg(payDay));
    story.shoot(QStringLiteral("credit-screen"));
    CloseAccountBook(app);
    EXPECT_EQ(linesOfTheCard(story), (QStringList{purchase, repayment}));
}
