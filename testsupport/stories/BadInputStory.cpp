// Story 14: bad input typed into the expense screen's date box and amount
// cell (letters, an amount too large): a clear Japanese message or a refusal
// that loses nothing, and never a line that nobody typed.
#include "AccountBook.h"

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

const QString BadInputDateBox = QStringLiteral("TFrameDeruA/DateEditMeisai");
const QString BadInputGrid = QStringLiteral("TFrameDeruA/GRMeisai");
const QString BadDate = QStringLiteral("日付として正しくありません");
const QString TooLarge = QStringLiteral("入力値が不正です");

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

    // An amount too large for the book: refused with its message when
    // Return would take it; the digits stay in the cell to be mended.
    app.click(*typed.find(BadInputGrid)->cell(1, QStringLiteral("HinmeiName")));
    app.type(QStringLiteral("milk"));
    app.key(QStringLiteral("Right"));
    const QString huge = QStringLiteral("99999999999999");
    app.type(huge);
    app.key(QStringLiteral("Return"));
    app.waitMessage(TooLarge);
    story.shoot(QStringLiteral("amount-refused"));
    app.answerMessage(TooLarge, QStringLiteral("OK"));
    const Screen kept = app.waitFor(
        [&](const Screen& s) {
            const Widget* e = s.inside(QStringLiteral("GRMeisai"), QStringLiteral("TMyCalcEdit"));
            return e && QString(e->text).remove(u',') == huge;
        },
        QStringLiteral("the amount's editor to keep the digits typed"));
    // Back in the cell (no window manager gives the window the keys again).
    app.click(*kept.inside(QStringLiteral("GRMeisai"), QStringLiteral("TMyCalcEdit")));
    app.key(QStringLiteral("ctrl+a"));
    app.type(QStringLiteral("300"));
    app.key(QStringLiteral("Return"));
    app.waitFor(
        [](const Screen& s) {
            const Widget* g = s.find(BadInputGrid);
            const Item* i = g ? g->cell(1, QStringLiteral("HinmeiName")) : nullptr;
            const Item* a = g ? g->cell(1, QStringLiteral("KINGAKU")) : nullptr;
            return i && a && i->text == QStringLiteral("milk") && a->text == QStringLiteral("300");
        },
        QStringLiteral("line 2: milk 300"));

    // Saved: the one line typed, none from the keys typed into the date box.
    app.key(QStringLiteral("F12"));
    app.waitFor([&](const Screen&) { return savedLines(story) > linesBefore + 1; }, QStringLiteral("the lines saved"));
    const auto rows = story.book().rows(QStringLiteral(
        "select H.NAME, S.KINGAKU from SIWAKE S join HINMEI H on H.CODE = S.HINMEICODE order by S.DATANO"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("bread"));
    EXPECT_FALSE(rows[0][1].isNull()) << "an amount never typed is stored as 0, not missing";
    EXPECT_EQ(rows[0][1].toInt(), 0);
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("milk"));
    EXPECT_EQ(rows[1][1].toLongLong(), 300);
    EXPECT_EQ(savedLines(story), linesBefore + 2);
    CloseAccountBook(app);
}
