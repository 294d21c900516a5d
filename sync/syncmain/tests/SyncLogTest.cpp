/*
 * Checks two small rules on plain values, without a window: how a text is added to a list of log
 * lines, and which command line arguments count as the start switch.
 */
#include "SyncLog.h"
#include <gtest/gtest.h>

TEST(SyncLog, RepeatsFoldIntoOneLineWithACounter)
{
    struct Case {
        const char* name;
        QStringList before;
        QString text;
        QStringList after;
    };
    const QList<Case> cases{
        {"new line", {QStringLiteral("接続しました")}, QStringLiteral("送信しました。"),
         {QStringLiteral("接続しました"), QStringLiteral("送信しました。")}},
        {"repeat", {QStringLiteral("送信しました。")}, QStringLiteral("送信しました。"), {QStringLiteral("送信しました。 2")}},
        {"repeat again", {QStringLiteral("送信しました。 2")}, QStringLiteral("送信しました。"),
         {QStringLiteral("送信しました。 3")}},
        // The rest of the line is no number: it counts as the first.
        {"line only begins with the text", {QStringLiteral("送信しました。相手A")}, QStringLiteral("送信しました。"),
         {QStringLiteral("送信しました。 2")}},
        {"empty text", {QStringLiteral("a")}, QString(), {QStringLiteral("a")}},
        {"empty log", {}, QStringLiteral("a"), {QStringLiteral("a")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = c.before;
        // Changes the list in place. A line ending in " 2" becomes " 3" when its text comes again,
        // and an empty text leaves the list alone.
        SyncLog::AddLogLine(lines, c.text);
        EXPECT_EQ(lines, c.after);
    }
}

TEST(SyncLog, TheStartSwitchIsEWithEitherPrefixInEitherCase)
{
    for (const char* on : {"/E", "-E", "/e", "-e"}) EXPECT_TRUE(HasStartKakeiboSwitch({QString::fromLatin1(on)})) << on;
    // Near misses: no prefix, another letter, a doubled letter and a doubled dash, so the argument
    // has to match as a whole.
    for (const char* off : {"", "E", "/D", "/EE", "--e"})
        EXPECT_FALSE(HasStartKakeiboSwitch({QString::fromLatin1(off)})) << off;
    EXPECT_FALSE(HasStartKakeiboSwitch({}));
}
