// The account book's offer of old data: the missing program, the question,
// a running converter brought forward, or the converter started with the
// switch; the account book ends only when the converter comes.
#include "DataConverterLauncher.h"

#include "Prompt.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct LaunchCase {
    const char* name;
    bool programThere;
    QList<zk::MsgButton> answers;
    bool running;
    bool expected;
    int starts, terminations;
};

class converter_launch : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(converter_launch, TheConverterComesOnlyWhenItIsThereAndTheUserAgrees)
{
    const LaunchCase& c = GetParam();
    zk::test::TempFolder folder;
    // An empty file is enough, because the launcher only asks whether a file of that name exists.
    if (c.programThere) {
        QFile f(folder.file(ConverterProgramName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    zk::ScriptedPrompt prompt;
    prompt.answers = c.answers;
    zk::PromptScope scope(prompt);
    TDataConverterLaunch l;
    // The launcher joins folder and program name without a separator, so the slash has to be here.
    l.ProgramFolder = folder.path() + u'/';
    int starts = 0, terminations = 0;
    QStringList started;
    l.ActivateRunning = [&] { return c.running; };
    l.Start = [&](const QString& program, const QStringList& args, const QString& dir) {
        ++starts;
        // Flattened into one list, program first and folder last, so that a single comparison
        // covers the whole call.
        started = QStringList{program} + args + QStringList{dir};
        return true;
    };
    l.Terminate = [&] { ++terminations; };
    EXPECT_EQ(ExecDataConverter(l), c.expected);
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(terminations, c.terminations);
    // Comparing the whole list also proves that no question follows the message. The other cases
    // look at the first prompt alone, which is the question.
    if (!c.programThere)
        EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("データコンバータが見つかりません。\r\n\r\n"
                                                           "ずみか君のインストーラでインストールしてください。")});
    else
        EXPECT_EQ(prompt.asked.value(0),
                  QStringLiteral("ずみか君を一旦終了してデータコンバータを起動します。\r\n\r\nよろしいですか？"));
    if (c.starts)
        EXPECT_EQ(started, (QStringList{l.ProgramFolder + ConverterProgramName, QStringLiteral("/E"), l.ProgramFolder}));
}

// "Missing" needs no answer since it ends before the question. "BroughtForward" expects 0 starts
// but 1 termination: a converter that answers makes Start unnecessary, yet the account book still
// ends. The names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    converter, converter_launch,
    ::testing::Values(LaunchCase{"Missing", false, {}, false, false, 0, 0},
                      LaunchCase{"No", true, {zk::MsgButton::No}, false, false, 0, 0},
                      LaunchCase{"Started", true, {zk::MsgButton::Yes}, false, true, 1, 1},
                      LaunchCase{"BroughtForward", true, {zk::MsgButton::Yes}, true, true, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
