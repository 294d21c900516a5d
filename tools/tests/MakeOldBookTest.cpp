// The old-book tool writes books the converter's module opens: the last
// layout without a prompt, an earlier layout behind a password raised on
// login, and refuses a folder that holds something.
#include "BDEDatMod.h"
#include "OldDataUpgrade.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

int RunTool(const QStringList& args)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(ZK_MAKE_OLD_BOOK_EXE), args);
    if (!tool.waitForFinished(60000)) return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

TEST(make_old_book, WritesBooksTheConverterOpens)
{
    zk::test::TempFolder root;
    ASSERT_TRUE(QDir().mkpath(root.file("tmp")));
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(root.file("tmp")));
    struct {
        QStringList options;
        bool asksPassword;
    } cases[] = {{{}, false}, {{"--level", "3", "--password", "pw1"}, true}};
    int n = 0;
    for (const auto& c : cases) {
        const QString folder = root.file(QStringLiteral("book%1").arg(++n));
        ASSERT_EQ(RunTool(c.options + QStringList{folder}), 0) << c.options.join(' ').toStdString();
        zk::ScriptedPrompt prompt;
        prompt.answers = {zk::MsgButton::OK};  // the holiday question of an earlier level
        prompt.passwords = {QStringLiteral("pw1")};
        zk::PromptScope scope(prompt);
        TBDEDatMod dm;
        InstallOldDataUpgrader(dm);
        QString dir = folder;
        ASSERT_TRUE(dm.SetDataBaseDir(QStringLiteral("試し"), dir, false));
        ASSERT_TRUE(dm.LogIn()) << prompt.asked.join('|').toStdString();
        EXPECT_EQ(prompt.passwordMessages.size(), c.asksPassword ? 1 : 0);
        EXPECT_GT(dm.MasterTbl().RecordCount(), 1);
        EXPECT_GT(dm.HimokuTbl().RecordCount(), 5);
        EXPECT_EQ(dm.IniFile()->ReadString("DataLevel", "DataLevel", ""), "6");
        dm.LogOut();
    }
    // A folder that holds something is left alone.
    EXPECT_NE(RunTool({root.file("book1")}), 0);
    if (oldTmp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTmp);
}

}  // namespace
