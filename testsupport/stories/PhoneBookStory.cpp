// Story 13 (ZumiDataSync): a phone book file made from the account book's
// book; merged back unchanged, it is refused as holding nothing of the
// phone's, and the book keeps its lines once each.
#include "AccountBook.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

const QString SyncWindow = QStringLiteral("ずみか君　スマホ同期");

QStringList liveLines(const Story& story)
{
    QStringList lines;
    for (const QVariantList& r : story.book().rows(QStringLiteral(
             "select H.NAME, S.KINGAKU from SIWAKE S join HINMEI H on H.CODE = S.HINMEICODE "
             "where S.DELETED = false order by S.DATANO")))
        lines << r.at(0).toString() + u' ' + QString::number(r.at(1).toLongLong());
    return lines;
}

void openTab(Program& app, const QString& tab)
{
    const Screen s = app.waitFor([&](const Screen& s) {
        for (const Widget& w : s.widgets)
            if (w.cls == QStringLiteral("QTabBar") && w.item(tab)) return true;
        return false;
    }, QStringLiteral("the tab %1").arg(tab));
    for (const Widget& w : s.widgets)
        if (w.cls == QStringLiteral("QTabBar") && w.item(tab)) return app.click(*w.item(tab));
}

// Types the file's name into the file dialog and presses Return.
void chooseFile(Program& app, const QString& file)
{
    app.waitWidget(QStringLiteral("QFileDialog/fileNameEdit"));
    app.fill(QStringLiteral("QFileDialog/fileNameEdit"), file);
    app.key(QStringLiteral("Return"));
}

}  // namespace

TEST(Story13, APhoneBookFileIsMadeAndMergingItBackUnchangedIsRefused)
{
    Story story(QStringLiteral("Story13-PhoneBook"));
    const QString phoneFile = story.file(QStringLiteral("スマホ用.ibzbk"));
    const QStringList typed = {QStringLiteral("牛乳 198"), QStringLiteral("食パン 250")};
    {
        Program book(story, Program::AccountBook);
        WaitAccountBookReady(book);
        TypeDirectLines(book, {{QStringLiteral("牛乳"), QStringLiteral("198")}, {QStringLiteral("食パン"), QStringLiteral("250")}});
        CloseAccountBook(book);
    }
    ASSERT_EQ(liveLines(story), typed);

    Program sync(story, Program::DataSync);
    sync.waitWindow(SyncWindow);
    // はじめに: a new phone book with the PC's book as its parent, as a file.
    openTab(sync, QStringLiteral(" はじめに "));
    sync.clickButton(QStringLiteral("スマホ用の家計簿ファイルを作成"), SyncWindow);
    chooseFile(sync, phoneFile);
    sync.waitMessage(QStringLiteral("保存しました。"), 60000);
    story.shoot(QStringLiteral("phone-book-made"));
    sync.answerMessage(QStringLiteral("保存しました。"), QStringLiteral("OK"));
    ASSERT_GT(QFileInfo(phoneFile).size(), 0);

    // 同期: the file merged into the PC's book.
    openTab(sync, QStringLiteral(" 同期 "));
    sync.clickButton(QStringLiteral("スマホの家計簿ファイルをパソコンの家計簿に統合"), SyncWindow);
    sync.answerMessage(QStringLiteral("統合します。"), QStringLiteral("はい(Y)"));
    chooseFile(sync, phoneFile);
    // The file holds nothing the phone wrote: the merge says so and stops.
    const QString refusal = sync.waitMessage(QStringLiteral("スマホのデータは含まれていません。"), 60000);
    story.shoot(QStringLiteral("merge-refused"));
    sync.answerMessage(QStringLiteral("スマホのデータは含まれていません。"), QStringLiteral("OK"));
    EXPECT_TRUE(refusal.contains(QStringLiteral("このファイルはPCにより生成されたデータです。"))) << refusal.toStdString();
    sync.closeWindow(SyncWindow);
    EXPECT_EQ(sync.waitForExit(), 0);
    EXPECT_EQ(liveLines(story), typed);
}
