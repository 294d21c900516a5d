// Story 1: direct expense lines typed with the keys a user presses: three
// on today's 食費 (one of them a child item picked in the input
// assistant's 子項目 panel) and one on yesterday's 日用品 with an eight-digit
// amount; the book holds exactly those lines, and the month table, the
// footer and the status bar show the same sums.
#include "AccountBook.h"

#include <QDate>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

const QString DirectFrame = QStringLiteral("TFrameDeruA");
const QString DirectGrid = DirectFrame + QStringLiteral("/GRMeisai");

int directRows(const Widget& grid)
{
    int n = 0;
    for (const Item& i : grid.items) n = std::max(n, i.row + 1);
    return n;
}

// Waits until the grid's current cell is in `field` of line `row`.
void waitCurrent(Program& app, int row, const QString& field)
{
    app.waitFor(
        [&](const Screen& s) {
            const Widget* g = s.find(DirectGrid);
            const Item* c = g ? g->cell(row, field) : nullptr;
            return c && c->current;
        },
        QStringLiteral("%1 of line %2 to be current").arg(field).arg(row + 1));
}

// Waits until line `row` shows `item` and `amount`.
void waitLine(Program& app, int row, const QString& item, const QString& amount)
{
    app.waitFor(
        [&](const Screen& s) {
            const Widget* g = s.find(DirectGrid);
            const Item* i = g ? g->cell(row, QStringLiteral("HinmeiName")) : nullptr;
            const Item* a = g ? g->cell(row, QStringLiteral("KINGAKU")) : nullptr;
            return i && a && i->text == item && a->text == amount;
        },
        QStringLiteral("line %1 to show %2 %3").arg(row + 1).arg(item, amount));
}

// The month table's cell in the row captioned `row` under the day `day`.
QString directTableCell(const Screen& s, const QString& row, const QDate& day)
{
    const Widget* t = s.inside(QStringLiteral("FrHyou"), QStringLiteral("TExpandCurrencyGrid"));
    if (!t) return QStringLiteral("(no table)");
    const QString caption = QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
    int col = -1, r = -1;
    for (const Item& i : t->items) {
        if (i.text == caption && col < 0) col = i.col;
        if (i.col == 0 && i.text == row && r < 0) r = i.row;
    }
    for (const Item& i : t->items)
        if (i.row == r && i.col == col) return i.text;
    return QStringLiteral("(no cell %1 %2)").arg(row, caption);
}

}  // namespace

TEST(Story01, DirectLinesTypedWithTheUsersKeys)
{
    Story story(QStringLiteral("Story01-DirectLines"));
    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    ChooseCategory(app, QStringLiteral("食費"));
    const QDate today = QDate::currentDate();

    // One click on the empty list starts the first line; the first key typed
    // is the item's first letter; Right at the end of the text goes to 金額.
    app.click(DirectGrid);
    waitCurrent(app, 0, QStringLiteral("HinmeiName"));
    app.type(QStringLiteral("bread"));
    app.key(QStringLiteral("Right"));
    waitCurrent(app, 0, QStringLiteral("KINGAKU"));
    app.type(QStringLiteral("250"));
    app.key(QStringLiteral("Return"));
    waitLine(app, 0, QStringLiteral("bread"), QStringLiteral("250"));

    // A Japanese name: a click on the new line's 品名, F2, the input method's text.
    Widget grid = app.waitFor([](const Screen& s) { const Widget* g = s.find(DirectGrid); return g && directRows(*g) >= 2; },
                              QStringLiteral("a second line"))
                      .find(DirectGrid)[0];
    app.click(*grid.cell(1, QStringLiteral("HinmeiName")));
    waitCurrent(app, 1, QStringLiteral("HinmeiName"));
    app.key(QStringLiteral("F2"));
    app.paste(QStringLiteral("牛乳"));
    app.key(QStringLiteral("Right"));
    waitCurrent(app, 1, QStringLiteral("KINGAKU"));
    app.type(QStringLiteral("198"));
    app.key(QStringLiteral("Return"));
    waitLine(app, 1, QStringLiteral("牛乳"), QStringLiteral("198"));

    // A child item from the input assistant: セレクタ shows it, 自動 writes
    // the pick into the line, a right click on 飲料 lists its 子項目.
    grid = app.waitFor([](const Screen& s) { const Widget* g = s.find(DirectGrid); return g && directRows(*g) >= 3; },
                       QStringLiteral("a third line"))
               .find(DirectGrid)[0];
    app.click(*grid.cell(2, QStringLiteral("HinmeiName")));
    waitCurrent(app, 2, QStringLiteral("HinmeiName"));
    if (!app.screen().find(QStringLiteral("DBCtlGridSelecter"))) app.clickButton(QStringLiteral("セレクタ"));
    app.waitWidget(QStringLiteral("DBCtlGridSelecter"));
    app.clickAction(QStringLiteral("ActAuto"));
    const Screen choices = app.waitFor(
        [](const Screen& s) {
            const Widget* c = s.find(QStringLiteral("DBCtlGridSelecter"));
            return c && c->item(QStringLiteral("飲料"));
        },
        QStringLiteral("飲料 among the assistant's choices"));
    app.clickAt(choices.find(QStringLiteral("DBCtlGridSelecter"))->item(QStringLiteral("飲料"))->rect.center(), 3);
    const Screen children = app.waitFor(
        [](const Screen& s) {
            const Widget* c = s.find(QStringLiteral("DBCtlGridSelecterSub"));
            return c && c->item(QStringLiteral("ウーロン茶"));
        },
        QStringLiteral("ウーロン茶 in the 子項目 panel"));
    story.shoot(QStringLiteral("child-items"));
    // The right click also opened the choices' menu: Escape closes it.
    app.key(QStringLiteral("Escape"));
    app.waitFor(
        [](const Screen& s) {
            return std::none_of(s.widgets.begin(), s.widgets.end(), [](const Widget& w) { return w.cls == QStringLiteral("QMenu"); });
        },
        QStringLiteral("the choices' menu closed"));
    app.click(*children.find(QStringLiteral("DBCtlGridSelecterSub"))->item(QStringLiteral("ウーロン茶")));
    app.waitFor(
        [](const Screen& s) {
            const Widget* g = s.find(DirectGrid);
            const Item* i = g ? g->cell(2, QStringLiteral("HinmeiName")) : nullptr;
            return i && i->text == QStringLiteral("ウーロン茶");
        },
        QStringLiteral("line 3 to show ウーロン茶"));
    grid = *app.screen().find(DirectGrid);
    app.click(*grid.cell(2, QStringLiteral("KINGAKU")));
    waitCurrent(app, 2, QStringLiteral("KINGAKU"));
    app.type(QStringLiteral("120"));
    app.key(QStringLiteral("Return"));
    waitLine(app, 2, QStringLiteral("ウーロン茶"), QStringLiteral("120"));
    story.shoot(QStringLiteral("three-lines"));

    // Yesterday's 日用品: the date typed into the date box, the category
    // picked, an eight-digit amount.
    const QDate yesterday = today.addDays(-1);
    app.click(QStringLiteral("TFrameDeruA/DateEditMeisai"));
    app.key(QStringLiteral("ctrl+a"));
    app.type(yesterday.toString(QStringLiteral("yyyy/MM/dd")));
    app.key(QStringLiteral("Return"));
    ChooseCategory(app, QStringLiteral("日用品"));
    app.click(DirectGrid);
    waitCurrent(app, 0, QStringLiteral("HinmeiName"));
    app.type(QStringLiteral("tissue"));
    app.key(QStringLiteral("Right"));
    waitCurrent(app, 0, QStringLiteral("KINGAKU"));
    app.type(QStringLiteral("12345678"));
    app.key(QStringLiteral("Return"));
    waitLine(app, 0, QStringLiteral("tissue"), QStringLiteral("12,345,678"));
    app.key(QStringLiteral("F12"));

    // The book holds exactly the lines typed.
    const auto saved = app.waitFor(
        [&](const Screen&) {
            return story.book().value(QStringLiteral("select count(*) from SIWAKE where DELETED = false")).toInt() >= 4;
        },
        QStringLiteral("the four lines saved"));
    (void)saved;
    const auto lines = story.book().rows(QStringLiteral(
        "select H.NAME, S.KINGAKU, S.RECDATE, S.KARICODE, S.KASICODE, S.ZEIATUKAI, S.ZEIRITU from SIWAKE S "
        "join HINMEI H on H.CODE = S.HINMEICODE where S.DELETED = false order by S.DATANO"));
    ASSERT_EQ(lines.size(), 4u);
    struct Want {
        const char* name;
        int amount;
        QDate day;
        int category;
    };
    const Want want[] = {{"bread", 250, today, 101},
                         {"牛乳", 198, today, 101},
                         {"ウーロン茶", 120, today, 101},
                         {"tissue", 12345678, yesterday, 111}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(lines[i][0].toString(), QString::fromUtf8(want[i].name));
        EXPECT_EQ(lines[i][1].toLongLong(), want[i].amount);
        EXPECT_EQ(lines[i][2].toDate(), want[i].day);
        EXPECT_EQ(lines[i][3].toInt(), want[i].category);
        EXPECT_EQ(lines[i][4].toInt(), 100) << "paid from 現金";
        // The tax fields as the grid showed them: 内税 at 10 %, the same for every line.
        EXPECT_EQ(lines[i][5], lines[0][5]);
        EXPECT_EQ(lines[i][6].toInt(), 10);
    }

    // The month table, the footer and the status bar show the same sums,
    // the eight-digit amount whole.
    const Screen s = app.waitFor(
        [&](const Screen& s) {
            return directTableCell(s, QStringLiteral("日用品"), yesterday) == QStringLiteral("12,345,678") &&
                   directTableCell(s, QStringLiteral("食費"), today) == QStringLiteral("568");
        },
        QStringLiteral("the table's 食費 and 日用品 cells"));
    story.shoot(QStringLiteral("saved"));
    EXPECT_EQ(s.find(QStringLiteral("BbLbKarigou"))->text, QStringLiteral("12,345,678"));
    const Widget* assets = s.find(QStringLiteral("StatusPanel2"));
    ASSERT_NE(assets, nullptr);
    EXPECT_TRUE(assets->text.contains(QStringLiteral("12,346,246"))) << assets->text.toStdString();
    CloseAccountBook(app);
}
