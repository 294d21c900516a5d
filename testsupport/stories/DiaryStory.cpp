// Story 8: a diary text typed on the diary screen is there after a restart,
// and 日記検索 finds its day, by its words and, with あいまい検索, by the same
// words in katakana.
#include "AccountBook.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

// The searches further down rely on this wording: it contains 初雪 and the hiragana さんぽ, but neither
// 台風 nor the katakana サンポ.
const QString DiaryText = QStringLiteral("初雪が降った。こうえんまでさんぽ。");

// Today's card of the diary's month view: its day label, its diary cell.
const Widget* todaysDiaryCell(const Screen& s)
{
    // The bare day number, without a leading zero: on the 5th the label has to read "5", not "05".
    const QString day = QString::number(QDate::currentDate().day());
    for (const Widget& card : s.widgets) {
        if (card.cls != QStringLiteral("TDiaryCard")) continue;
        bool today = false;
        const Widget* cell = nullptr;
        for (const Widget& w : s.widgets) {
            // The screen lists its widgets flat, so a label or cell counts as a card's own when
            // its rectangle lies wholly inside the card's.
            if (!card.rect.contains(w.rect)) continue;
            if (w.cls == QStringLiteral("QLabel") && w.text == day) today = true;
            if (w.cls == QStringLiteral("TDiaryRichCell")) cell = &w;
        }
        // Decided only after the whole list is read, because the label and the cell may come in
        // either order.
        if (today && cell) return cell;
    }
    return nullptr;
}

}  // namespace

TEST(Story08, TheDiaryIsKeptAcrossARestartAndFoundBySearch)
{
    Story story(QStringLiteral("Story08-Diary"));
    {
        // The inner block ends this first program before the book is read and the second program
        // starts.
        Program app(story, Program::AccountBook);
        WaitAccountBookReady(app);
        OpenScreen(app, Screens::Diary);
        // Keep this screen in a variable: the cell clicked next is a pointer into its widgets. The
        // wait has already ensured that the pointer is not null.
        const Screen s = app.waitFor([](const Screen& s) { return todaysDiaryCell(s) != nullptr; },
                                     QStringLiteral("today's diary card"));
        app.click(*todaysDiaryCell(s));
        app.paste(DiaryText);
        app.waitFor(
            [](const Screen& s) {
                const Widget* cell = todaysDiaryCell(s);
                return cell && cell->text == DiaryText;
            },
            QStringLiteral("the text in today's card"));
        story.shoot(QStringLiteral("typed"));
        // Leaving the screen saves the diary.
        OpenScreen(app, Screens::Deru);
        CloseAccountBook(app);
    }
    EXPECT_EQ(story.book()
                  .value(QStringLiteral("select PLAINMEMO from DIARY where RECDATE = ? and DELETED = false"),
                         {QDate::currentDate()})
                  .toString()
                  .trimmed(),
              DiaryText);

    // A second start on the same story. Nothing is typed in this run, so the text it shows has to
    // come from what the first run saved.
    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    OpenScreen(app, Screens::Diary);
    app.waitFor(
        [](const Screen& s) {
            const Widget* cell = todaysDiaryCell(s);
            return cell && cell->text == DiaryText;
        },
        QStringLiteral("today's card to show the text after the restart"));
    story.shoot(QStringLiteral("restarted"));

    app.clickAction(QStringLiteral("ActMemoSearch"));
    app.waitWindow(QStringLiteral("日記検索"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    const auto foundToday = [&](const Screen& s) {
        const Widget* grid = s.find(QStringLiteral("GrData"));
        if (!grid) return false;
        int rows = 0;
        bool day = false;
        for (const Item& i : grid->items) {
            if (i.title != QStringLiteral("日付")) continue;
            ++rows;
            // Each row overwrites the flag, which is enough because the result also demands
            // exactly one row: two hits give rows == 2 and fail whatever their dates.
            day = i.text.startsWith(today);
        }
        return rows == 1 && day;
    };
    // By its words.
    app.fill(QStringLiteral("EditSearch"), QStringLiteral("初雪"));
    app.click(QStringLiteral("BtnSearch"));
    app.waitFor(foundToday, QStringLiteral("日記検索 to list today for 初雪"));
    story.shoot(QStringLiteral("found"));
    // A word the diary does not hold finds nothing.
    app.fill(QStringLiteral("EditSearch"), QStringLiteral("台風"));
    app.click(QStringLiteral("BtnSearch"));
    app.waitFor(
        [](const Screen& s) {
            const Widget* grid = s.find(QStringLiteral("GrData"));
            // An empty grid passes, and so does a row with a blank date; a missing grid keeps the
            // wait going. The hit for 初雪 must disappear first, so the old result cannot satisfy
            // this.
            return grid && std::none_of(grid->items.begin(), grid->items.end(), [](const Item& i) {
                       return i.title == QStringLiteral("日付") && !i.text.isEmpty();
                   });
        },
        QStringLiteral("日記検索 to list nothing for 台風"));
    // The fuzzy search takes katakana for hiragana.
    app.click(QStringLiteral("ChkAimai"));
    // The search before this one emptied the list, so foundToday can only be met by a new hit.
    // Without that step, the row left from 初雪 would pass at once.
    app.fill(QStringLiteral("EditSearch"), QStringLiteral("サンポ"));
    app.click(QStringLiteral("BtnSearch"));
    app.waitFor(foundToday, QStringLiteral("あいまい検索 to list today for サンポ"));
    story.shoot(QStringLiteral("found-fuzzy"));
    app.closeWindow(QStringLiteral("日記検索"));
    app.waitWindowGone(QStringLiteral("日記検索"));
    CloseAccountBook(app);
}
