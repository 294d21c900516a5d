// The lines list's ｼﾞｬﾝﾌﾟ as a user meets it: a line entered on another
// page is shown where it can be changed, or the user is told why not.
#include "TypingFixture.h"

#include <QToolBar>

using namespace zk::typing;

namespace {

class JumpTyping : public TypingWindow {
protected:
    // A direct line as the account screen stores it (its ORIGIN the account page).
    void accountPageLine(int no, const QDate& day, int kari, int kasi, int gaku)
    {
        zk::test::BookSql(
            file, QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, "
                                 "ZEIATUKAI, HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECKIND, STYLE, ORIGIN, FIXED, "
                                 "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (%1, '%2', 1, %3, %4, %5, 1, 0, 0, 0, "
                                 "0, False, 1, 1, 3, False, False, %1, 'tester', '2024-01-01 00:00:00')")
                      .arg(no)
                      .arg(day.toString(Qt::ISODate))
                      .arg(kari)
                      .arg(kasi)
                      .arg(gaku));
    }
};

// An income line entered on the account screen (普通預金 <- 賃金) and shown on
// the income page: ｼﾞｬﾝﾌﾟ goes to the account screen, which shows transfers
// only by default, and says why the line is not there.
TEST_F(JumpTyping, AnIncomeLineOfTheAccountPageSaysWhyItIsNotShownThere)
{
    commonOption("SelectorAutoPupup", false);
    accountPageLine(70001, today, kBank, kSalary, 250000);
    open();
    ASSERT_FALSE(HasFatalFailure());
    TFrameDeru* in = income();
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(clickCell(*in, today, kSalary));
    ASSERT_EQ(in->Meisai()->Grid().model()->rowCount(), 1) << "the line shows on the income page";
    clickLine(*in, 0, "HinmeiName");
    QAction* jump = in->Meisai()->Action(QStringLiteral("ActionJump"));
    ASSERT_TRUE(jump->isEnabled()) << "a line of another page can be jumped to";
    QWidget* button = nullptr;
    for (QObject* o : jump->associatedObjects())
        if (auto* bar = qobject_cast<QToolBar*>(o)) button = bar->widgetForAction(jump);
    ASSERT_TRUE(button && button->isVisible()) << "the bar shows ｼﾞｬﾝﾌﾟ";
    prompt.asked.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    wait(300);
    TCommonFrameForm* kouza = window->FindFrame(4);
    ASSERT_NE(kouza, nullptr);
    EXPECT_EQ(window->CurrentFrame(), kouza) << "the account screen is shown";
    EXPECT_TRUE(kouza->isVisible());
    EXPECT_EQ(asked().toStdString(),
              "現在、口座のページは収入、支出データを表示しない設定になっています。\r\n"
              "このため指定されたデータは表示できません。\r\n"
              "口座のページの設定で「月間集計表の表示は口座間振替だけに限定」\r\n"
              "のチェックを外してください。");
}

}  // namespace
