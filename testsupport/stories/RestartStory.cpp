// Story 4: lines typed on the expense screen are there after the program is
// closed and started again, and the close made the automatic backup.
#include "AccountBook.h"

#include <QDateTime>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zk::story;

TEST(Story04, RestartKeepsTheLinesAndTheCloseMadeABackup)
{
    Story story(QStringLiteral("Story04-Restart"));
    const QString backups = story.file(QStringLiteral(".local/share/ZumiAutoBackUp/"));
    const QString newest = backups + WizardBookName + QStringLiteral("_1.zfk");
    const QDateTime before = QFileInfo(newest).lastModified();
    {
        Program app(story, Program::AccountBook);
        WaitAccountBookReady(app);
        TypeDirectLines(app, {{QStringLiteral("牛乳"), QStringLiteral("198")}, {QStringLiteral("食パン"), QStringLiteral("250")}});
        story.shoot(QStringLiteral("typed"));
        CloseAccountBook(app);
    }
    // The close saved the lines.
    const auto saved = story.book().rows(QStringLiteral(
        "select H.NAME, S.KINGAKU, S.RECDATE from SIWAKE S join HINMEI H on H.CODE = S.HINMEICODE "
        "where S.DELETED = false order by S.DATANO"));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0][0].toString(), QStringLiteral("牛乳"));
    EXPECT_EQ(saved[1][0].toString(), QStringLiteral("食パン"));
    EXPECT_EQ(saved[0][2].toDate(), QDate::currentDate());
    // The close's backup is generation 1; the wizard's close moved to 2.
    const QFileInfo backup(newest);
    ASSERT_TRUE(backup.exists()) << backups.toStdString();
    EXPECT_GT(backup.lastModified(), before);
    EXPECT_GT(backup.size(), 10000);
    EXPECT_TRUE(QFileInfo::exists(backups + WizardBookName + QStringLiteral("_2.zfk")));

    Program again(story, Program::AccountBook);
    WaitAccountBookReady(again);
    const Screen s = again.waitFor(
        [](const Screen& s) { return ShownDirectLines(s).size() == 2; }, QStringLiteral("the two lines in the grid"));
    story.shoot(QStringLiteral("restarted"));
    EXPECT_EQ(ShownDirectLines(s), (QStringList{QStringLiteral("牛乳 198"), QStringLiteral("食パン 250")}));
    EXPECT_EQ(s.find(QStringLiteral("BbLbKarigou"))->text, QStringLiteral("448"));
    CloseAccountBook(again);
}
