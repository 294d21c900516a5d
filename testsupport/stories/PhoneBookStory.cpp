// Story 13 (ZumiDataSync): a phone book file made from the account book's
// book; merged back unchanged, it is refused as holding nothing of the
// phone's, and the book keeps its lines once each. Then the phone takes the
// file into use and adds a line (the phone's edits are made by the tests'
// phone stand-in, on the file as the phone sends it back): merged, the line
// is in the book beside the PC's own.
#include "AccountBook.h"
#include "PhoneSimulator.h"

#include <QDateTime>
#include <QFile>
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

TEST(Story13, APhoneBookFileIsRefusedUnchangedAndMergesThePhonesLineOnceEdited)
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
    EXPECT_EQ(liveLines(story), typed);

    // On the phone: the file taken into use, a line of バナナ 158 on 食費
    // paid in cash today, the file sent back.
    {
        const QString onPhone = story.file(QStringLiteral("onphone.ib"));
        TPhoneSimulator phone = TPhoneSimulator::Unpack(phoneFile, onPhone);
        phone.Adopt(QStringLiteral("スマホ"));
        phone.SetClock(QDateTime::currentDateTime().addSecs(-60));
        const int item = phone.AddName({QStringLiteral("HINMEI"), QStringLiteral("バナナ")});
        const int line = phone.AddLine(QDate::currentDate(), 1, 101, 100, 158);
        phone.Sql(QStringLiteral("UPDATE SIWAKE SET HINMEICODE = :I WHERE DATANO = :N"),
                  {{QStringLiteral("I"), item}, {QStringLiteral("N"), line}});
        phone.Pack(phoneFile, QDateTime::currentDateTime());
        QFile::remove(onPhone);
    }
    sync.clickButton(QStringLiteral("スマホの家計簿ファイルをパソコンの家計簿に統合"), SyncWindow);
    sync.answerMessage(QStringLiteral("統合します。"), QStringLiteral("はい(Y)"));
    chooseFile(sync, phoneFile);
    // The file's name and maker, the book it goes into, the count of what
    // the phone added: yes to each.
    const QString info = sync.waitMessage(QStringLiteral("ファイル情報："), 60000);
    EXPECT_TRUE(info.contains(QStringLiteral("家計簿名：我が家の家計簿"))) << info.toStdString();
    sync.answerMessage(QStringLiteral("ファイル情報："), QStringLiteral("はい(Y)"));
    sync.answerMessage(QStringLiteral("にスマホの家計簿を統合します。"), QStringLiteral("はい(Y)"));
    sync.waitMessage(QStringLiteral("追加 1 件、更新 0 件 あります。"), 60000);
    story.shoot(QStringLiteral("merge-counts"));
    sync.answerMessage(QStringLiteral("追加 1 件、更新 0 件 あります。"), QStringLiteral("はい(Y)"));
    // The merged book written back into the file, for the phone.
    sync.answerMessage(QStringLiteral("統合したデータを元のファイルに保存しますか？"), QStringLiteral("はい(Y)"));
    sync.answerMessage(QStringLiteral("保存しました。"), QStringLiteral("OK"));
    EXPECT_EQ(liveLines(story), typed + QStringList{QStringLiteral("バナナ 158")});
    const auto phoneLine = story.book().rows(QStringLiteral(
        "select S.RECDATE, S.KARICODE, S.KASICODE from SIWAKE S join HINMEI H on H.CODE = S.HINMEICODE "
        "where S.DELETED = false and H.NAME = ?"), {QStringLiteral("バナナ")});
    ASSERT_EQ(phoneLine.size(), 1u);
    EXPECT_EQ(phoneLine[0][0].toDate(), QDate::currentDate());
    EXPECT_EQ(phoneLine[0][1].toInt(), 101) << "食費";
    EXPECT_EQ(phoneLine[0][2].toInt(), 100) << "現金";
    {
        // What goes back to the phone holds the PC's lines and its own.
        const QString back = story.file(QStringLiteral("back.ib"));
        const TPhoneSimulator phone = TPhoneSimulator::Unpack(phoneFile, back);
        EXPECT_EQ(phone.Value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DELETED = FALSE AND KINGAKU IN (198, 250, 158)")).toInt(), 3);
    }
    sync.closeWindow(SyncWindow);
    EXPECT_EQ(sync.waitForExit(), 0);
}
