// Story 10: a backup made from the 管理 screen brings back a line deleted
// after it; a backup file cut short is refused and the book stays as it was.
#include "AccountBook.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

const QString BackUpWindow = QStringLiteral("バックアップ");
const QString RestoreWindow = QStringLiteral("バックアップファイルの復元");

// The book's live lines: "item amount", in entry order.
QStringList bookLines(const Story& story)
{
    QStringList lines;
    for (const QVariantList& r : story.book().rows(QStringLiteral(
             "select H.NAME, S.KINGAKU from SIWAKE S join HINMEI H on H.CODE = S.HINMEICODE "
             "where S.DELETED = false order by S.DATANO")))
        lines << r.at(0).toString() + u' ' + QString::number(r.at(1).toLongLong());
    return lines;
}

// Opens the 管理 screen's dialog behind `button` and starts it on `file`.
void runBackUpDialog(Program& app, const QString& button, const QString& window, const QString& file)
{
    OpenScreen(app, Screens::Kanri);
    app.clickButton(button);
    app.waitWindow(window);
    app.fill(QStringLiteral("EditFileName"), file, window);
    app.clickButton(QStringLiteral("実行"), window);
}

}  // namespace

TEST(Story10, ARestoreBringsBackADeletedLineAndACutBackUpIsRefused)
{
    Story story(QStringLiteral("Story10-BackUp"));
    const QString backUp = story.file(QStringLiteral("家計簿の控え.zfk"));
    const QStringList both = {QStringLiteral("牛乳 198"), QStringLiteral("食パン 250")};

    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    TypeDirectLines(app, {{QStringLiteral("牛乳"), QStringLiteral("198")}, {QStringLiteral("食パン"), QStringLiteral("250")}});

    // Leaving the expense screen saves its lines; the backup takes them.
    runBackUpDialog(app, QStringLiteral("バックアップ（引越）"), BackUpWindow, backUp);
    app.answerMessage(QStringLiteral("終了しました。"), QStringLiteral("OK"));
    app.waitWindowGone(BackUpWindow);
    ASSERT_TRUE(QFile::exists(backUp));
    ASSERT_EQ(bookLines(story), both);

    // 食パン deleted (the grid bar's 削除) and saved (F12).
    OpenScreen(app, Screens::Deru);
    Screen s = app.waitFor([](const Screen& s) { return ShownDirectLines(s) == QStringList{
                                                           QStringLiteral("牛乳 198"), QStringLiteral("食パン 250")}; },
                           QStringLiteral("the two lines on the expense screen"));
    app.click(*s.find(QStringLiteral("TFrameDeruA/GRMeisai"))->cell(1, QStringLiteral("HinmeiName")));
    app.clickButton(QStringLiteral("削除"));
    app.waitFor([](const Screen& s) { return ShownDirectLines(s) == QStringList{QStringLiteral("牛乳 198")}; },
                QStringLiteral("食パン to leave the grid"));
    app.key(QStringLiteral("F12"));
    app.waitFor([&](const Screen&) { return bookLines(story) == QStringList{QStringLiteral("牛乳 198")}; },
                QStringLiteral("the book to hold 牛乳 only"));
    story.shoot(QStringLiteral("deleted"));

    // The restore replaces the book by the backup's: 食パン is back.
    runBackUpDialog(app, QStringLiteral("バックアップから復元（引越）"), RestoreWindow, backUp);
    app.answerMessage(QStringLiteral("と置き換えていいですか？"), QStringLiteral("はい(Y)"));
    app.answerMessage(QStringLiteral("終了しました。"), QStringLiteral("OK"));
    app.waitWindowGone(RestoreWindow);
    EXPECT_EQ(bookLines(story), both);
    OpenScreen(app, Screens::Deru);
    app.waitFor([&](const Screen& s) { return ShownDirectLines(s) == both; },
                QStringLiteral("the restored lines on the expense screen"));
    story.shoot(QStringLiteral("restored"));

    // A backup cut short (a copy broken off half way) is refused.
    const QString cut = story.file(QStringLiteral("途中まで.zfk"));
    {
        QFile whole(backUp);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile half(cut);
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write(bytes.left(bytes.size() / 2));
    }
    runBackUpDialog(app, QStringLiteral("バックアップから復元（引越）"), RestoreWindow, cut);
    // The whole container is checked before the replace question, so the
    // refusal comes without it.
    const QString refusal = app.waitMessage(QStringLiteral("壊れています"));
    story.shoot(QStringLiteral("cut-refused"));
    app.answerMessage(QStringLiteral("壊れています"), QStringLiteral("OK"));
    app.answerMessage(QStringLiteral("キャンセルしました。"), QStringLiteral("OK"));
    app.waitWindowGone(RestoreWindow);
    EXPECT_TRUE(refusal.contains(QStringLiteral("バックアップファイルが壊れています。"))) << refusal.toStdString();
    EXPECT_EQ(bookLines(story), both);
    OpenScreen(app, Screens::Deru);
    app.waitFor([&](const Screen& s) { return ShownDirectLines(s) == both; },
                QStringLiteral("the book still open with its two lines"));
    CloseAccountBook(app);
    EXPECT_EQ(bookLines(story), both);
}
