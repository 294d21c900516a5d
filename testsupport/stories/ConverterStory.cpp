// Story 13 (ZumiDataConverter): the account book hands over to the converter
// from the first start's choice "Ver1,2,3のデータを読み込む" and from the 管理
// screen; closing the converter brings the account book back.
#include "AccountBook.h"

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

const QString Converter = QStringLiteral("ずみか君データコンバータ");

// The account book has asked and ended; the converter it started is shown.
// Closed, it starts the account book again, whose window is `back`.
void converterThenBack(Story& story, Program& book, const QString& back)
{
    // はい ends the account book: nothing of it is left to wait on but its end.
    book.waitMessage(QStringLiteral("データコンバータを起動します。"));
    book.clickButton(QStringLiteral("はい(Y)"));
    EXPECT_EQ(book.waitForExit(), 0);
    story.waitWindowShown(Converter, 30000);
    story.shoot(QStringLiteral("converter"));
    book.closeWindow(Converter);
    story.waitWindowsGone(Converter, 30000);
    story.waitWindowShown(back, 60000);
    story.shoot(QStringLiteral("account-book-again"));
}

}  // namespace

TEST(Story13, TheFirstStartsOldDataChoiceStartsTheConverter)
{
    Story story(QStringLiteral("Story13-ConverterFirstStart"), Story::FreshHome);
    const QString wizard = QStringLiteral("家計簿作成");
    Program book(story, Program::AccountBook);
    book.waitWindow(wizard);
    book.click(QStringLiteral("RbOld"));
    book.click(QStringLiteral("BtnNext"));
    // Without a book the account book comes back to its wizard.
    converterThenBack(story, book, wizard);
    book.closeWindow(wizard);
    story.waitWindowsGone(wizard, 30000);
}

TEST(Story13, TheManagementScreenStartsTheConverter)
{
    Story story(QStringLiteral("Story13-ConverterKanri"));
    const QString main = QStringLiteral("ずみか君v5  [") + WizardBookName + u']';
    Program book(story, Program::AccountBook);
    WaitAccountBookReady(book);
    OpenScreen(book, Screens::Kanri);
    book.clickButton(QStringLiteral("Ver1,2,3 のデータを読み込む"));
    // The account book comes back on its book.
    converterThenBack(story, book, main);
    book.closeWindow(main);
    story.waitWindowsGone(main, 60000);
}
