// Handing over to the converter or the sync program.
#include "CompanionStart.h"

#include "InstanceChannel.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QFile>
#include <QSignalSpy>

#include <gmock/gmock.h>

class CompanionStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A child process inherits the environment, so this must be set before any start.
        qputenv("ZK_STANDIN_OUT", out.toLocal8Bit());
        // Channels of this test only: tests running beside it listen too.
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qunsetenv("ZK_STANDIN_OUT");
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    // The stand-in program under the companion's name.
    void installStandIn(TCompanion kind)
    {
        const QString target = folder.file(CompanionFileName(kind));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZK_STANDIN_EXE), target));
        // Adds the owner's execute right to whatever rights the copy has, so that it can be
        // started.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
    }
    // Passes the folder to search and the callback that ends the account book, which here only
    // counts.
    bool exec(TCompanion kind) { return ExecCompanion(kind, {folder.path(), [this] { ++ended; }}); }

    zk::test::TempFolder folder;
    zk::test::TempFolder outFolder;
    zk::test::TempFolder runtime;
    QByteArray savedRuntime;
    // Initialised from outFolder, so it must stay declared after it. The same holds for scope and
    // prompt below.
    QString out = outFolder.file(QStringLiteral("started.txt"));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    int ended = 0;
};

TEST_F(CompanionStartTest, MissingProgramOrDeclinedQuestionKeepsTheAccountBook)
{
    // Nothing is installed yet, so the user gets the notice alone and no question.
    EXPECT_FALSE(exec(TCompanion::Converter));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral(
                                "データコンバータが見つかりません。\r\n\r\nずみか君のインストーラでインストールしてください。")});
    installStandIn(TCompanion::DataSync);
    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::No};
    EXPECT_FALSE(exec(TCompanion::DataSync));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral(
                                "ずみか君を一旦終了してデータ同期アプリを起動します。\r\n\r\nよろしいですか？")});
    EXPECT_EQ(ended, 0);
    // A process started by mistake would need a moment to write its file; without the wait its
    // absence would prove little.
    zk::test::Spin(300);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(CompanionStartTest, StartsWithTheArgumentInTheProgramFolderAndEnds)
{
    installStandIn(TCompanion::Converter);
    prompt.answers = {zk::MsgButton::Yes};
    EXPECT_TRUE(exec(TCompanion::Converter));
    EXPECT_EQ(ended, 1);
    // The file can be seen half written, so the wait is for both line ends and not just for the
    // file to exist.
    ASSERT_TRUE(zk::test::SpinUntil([&] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') == 2;
    }));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first line is the argument and the second the working directory, which must be the
    // program folder.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("/E\n") + folder.path() + u'\n');
}

TEST_F(CompanionStartTest, ARunningCompanionIsOnlyBroughtToTheFrontAndTheAccountBookStillEnds)
{
    installStandIn(TCompanion::Converter);
    TInstanceChannel running(CompanionChannelName(TCompanion::Converter));
    ASSERT_TRUE(running.Listen());
    QSignalSpy asked(&running, &TInstanceChannel::ActivateRequested);
    prompt.answers = {zk::MsgButton::Yes};
    EXPECT_TRUE(exec(TCompanion::Converter));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(zk::test::SpinUntil([&] { return asked.count() == 1; }, 5000));
    // The request to come forward has arrived; the extra wait shows that no second process was
    // started beside it.
    zk::test::Spin(300);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(CompanionStartTest, AStartThatFailsIsShownAndTheAccountBookGoesOn)
{
    // A program file that cannot be run.
    QFile bad(folder.file(CompanionFileName(TCompanion::DataSync)));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a program");
    bad.close();
    // The file exists, so the search finds it and the question is asked, but without an execute
    // right the start itself must fail.
    QFile::setPermissions(bad.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    prompt.answers = {zk::MsgButton::Yes};
    EXPECT_FALSE(exec(TCompanion::DataSync));
    EXPECT_EQ(ended, 0);
    // The question comes first and the failure notice second. The end callback must not have run,
    // or the user would be left with neither program.
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("データ同期アプリを起動できませんでした。"));
}
