// Story 14: bad input typed into the expense screen's date box and amount
// cell: a clear Japanese message or a refusal that loses nothing, and never
// a line that nobody typed.
#include "AccountBook.h"

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

const QString BadInputDateBox = QStringLiteral("TFrameDeruA/DateEditMeisai");
const QString BadInputGrid = QStringLiteral("TFrameDeruA/GRMeisai");
const QString BadDate = QStringLiteral("日付として正しくありません");

int savedLines(const Story& story)
{
    return story.book().value(QStringLiteral("select count(*) from SIWAKE")).toInt();
}

}  // namespace

TEST(Story14, BadInputIsRefusedAndMakesNoLine)
{
    Story story(QStringLiteral("Story14-BadInput"));
    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    const int linesBefore = savedLines(story);
    const QString shownDay = app.waitWidget(BadInputDateBox).text;

    // A half-typed and an impossible date, typed key by key: a message that
    // names what was typed; the box keeps its day and the keys make no line.
    for (const QString& typed : {QStringLiteral("2026/02/30"), QStringLiteral("2026/02")}) {
        app.click(BadInputDateBox);
        app.key(QStringLiteral("ctrl+a"));
        app.type(typed);
        app.key(QStringLiteral("Return"));
        EXPECT_TRUE(app.waitMessage(BadDate).contains(typed)) << typed.toStdString();
        story.shoot(QStringLiteral("date-refused"));
        app.answerMessage(BadDate, QStringLiteral("OK"));
        app.waitText(BadInputDateBox, shownDay);
    }
    // Letters do not get into the box at all.
    app.click(BadInputDateBox);
    app.key(QStringLiteral("ctrl+a"));
    app.type(QStringLiteral("abc"));
    app.key(QStringLiteral("Return"));
    app.waitText(BadInputDateBox, shownDay);
    EXPECT_FALSE(app.screen().message()) << "letters are refused as they are typed";

    // The amount cell: letters are not taken; the line keeps what was typed.
    app.click(BadInputGrid);
    app.type(QStringLiteral("bread"));
    app.key(QStringLiteral("Right"));
    app.type(QStringLiteral("abc"));
    app.key(QStringLiteral("Return"));
    const Screen typed = app.waitFor(
        [](const Screen& s) {
            const Widget* g = s.find(BadInputGrid);
            const Item* i = g ? g->cell(0, QStringLiteral("HinmeiName")) : nullptr;
            const Item* a = g ? g->cell(0, QStringLiteral("KINGAKU")) : nullptr;
            return i && a && i->text == QStringLiteral("bread") && a->text.isEmpty() && g->cell(1, QStringLiteral("HinmeiName"));
        },
        QStringLiteral("line 1: bread without an amount, and the next line"));
    EXPECT_FALSE(typed.message());
    story.shoot(QStringLiteral("letters-refused"));

    // Saved: the one line typed, none from the keys typed into the date box.
    app.key(QStringLiteral("F12"));
    app.waitFor([&](const Screen&) { return savedLines(story) > linesBefore; }, QStringLiteral("the line saved"));
    const auto rows = story.book().rows(QStringLiteral(
        "select H.NAME, S.KINGAKU from SIWAKE S join HINMEI H on H.CODE = S.HINMEICODE order by S.DATANO"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("bread"));
    EXPECT_FALSE(rows[0][1].isNull()) << "an amount never typed is stored as 0, not missing";
    EXPECT_EQ(rows[0][1].toInt(), 0);
    EXPECT_EQ(savedLines(story), linesBefore + 1);
    CloseAccountBook(app);
}
