// The book every story starts from: made by the first-start wizard through
// its pages, as a new user makes it, with account management on (the bank
// account and card stories need it). The first start's question about the
// year's holidays is answered as a new user would: カレンダー設定をする,
// 保存. Then the program is closed once.
#include "AccountBook.h"
#include "StoryDriver.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

namespace zk::story {

void MakeWizardBookHome(const QString& target)
{
    Story story(QStringLiteral("StoryBook"), Story::FreshHome);
    {
        Program app(story, Program::AccountBook);
        app.waitWindow(QStringLiteral("家計簿作成"));
        story.shoot(QStringLiteral("wizard-first-page"));
        app.click(QStringLiteral("RbNew"));
        app.click(QStringLiteral("BtnNext"));
        app.fill(QStringLiteral("EdName"), WizardBookName);
        app.waitText(QStringLiteral("EdName"), WizardBookName);
        story.shoot(QStringLiteral("wizard-name"));
        app.click(QStringLiteral("BtnNext"));
        app.waitWidget(QStringLiteral("PageUseField"));
        app.click(QStringLiteral("BtnNext"));
        app.click(QStringLiteral("CbKouza"));
        app.waitFor(
            [](const Screen& s) {
                const Widget* w = s.find(QStringLiteral("CbKouza"));
                return w && w->checked == true;
            },
            QStringLiteral("口座管理機能を使う ticked"));
        app.click(QStringLiteral("BtnNext"));
        app.waitWidget(QStringLiteral("RbTate"));
        app.click(QStringLiteral("BtnNext"));
        app.waitWidget(QStringLiteral("RbBtnHide"));
        app.click(QStringLiteral("BtnNext"));
        app.waitWidget(QStringLiteral("ConfirmName"));
        story.shoot(QStringLiteral("wizard-confirm"));
        app.click(QStringLiteral("BtnExecute"));
        app.waitMessage(QStringLiteral("を作成しました。"), 60000);
        story.shoot(QStringLiteral("wizard-made"));
        app.answerMessage(QStringLiteral("を作成しました。"), QStringLiteral("OK"));
        // A book without this year's holidays asks for them.
        const Screen s = app.waitFor(
            [](const Screen& s) { return s.hasWindow(QStringLiteral("休日未指定リスト")) || s.find(QStringLiteral("TFrameDeruA")); },
            QStringLiteral("the holiday question or the expense screen"), 60000);
        if (s.hasWindow(QStringLiteral("休日未指定リスト"))) {
            story.shoot(QStringLiteral("holiday-question"));
            app.clickButton(QStringLiteral("カレンダー設定をする"));
            app.waitWindow(QStringLiteral("カレンダー設定"));
            app.clickButton(QStringLiteral("保存"), QStringLiteral("カレンダー設定"));
            app.clickButton(QStringLiteral("閉じる"), QStringLiteral("カレンダー設定"));
        }
        WaitAccountBookReady(app);
        // The whole screen for the main window, as a user would make it;
        // the program keeps the place for the next start.
        app.placeWindow(app.waitWidget(QStringLiteral("MainForm")), QRect(0, 0, 1600, 1000));
        app.waitFor(
            [](const Screen& s) {
                const Widget* w = s.find(QStringLiteral("MainForm"));
                return w && w->rect.width() >= 1500 && w->rect.height() >= 900;
            },
            QStringLiteral("the main window to fill the screen"));
        story.shoot(QStringLiteral("main-window"));
        CloseAccountBook(app);
    }
    // What the story's home holds now, without what belongs to a running
    // program (its runtime folder, the engine's locks).
    CopyFolder(story.home(), target + QStringLiteral("/home"),
               {QStringLiteral("run"), QStringLiteral(".cache/zumika/engine/lock")});
    QFile madeIn(target + QStringLiteral("/made-in"));
    if (!madeIn.open(QIODevice::WriteOnly) || madeIn.write(story.home().toUtf8()) <= 0)
        throw StoryFailure(QStringLiteral("cannot write %1").arg(madeIn.fileName()));
}

}  // namespace zk::story

// The fixture of every story: the book made once per test run.
TEST(StoryBook, MadeByTheFirstStartWizard)
{
    zk::story::RemoveWizardBookHome();
    zk::story::WizardBookHome();
    zk::story::Story story(QStringLiteral("StoryBookCheck"));
    const zk::story::BookReader book = story.book();
    EXPECT_EQ(book.value(QStringLiteral("select count(*) from SIWAKE")).toInt(), 0);
    // This year's holidays are there.
    const int year = QDate::currentDate().year();
    EXPECT_GT(book.value(QStringLiteral("select count(*) from DATELIST where RECDATE between ? and ?"),
                         {QDate(year, 1, 1), QDate(year, 12, 31)})
                  .toInt(),
              10);
}

