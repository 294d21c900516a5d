// Story 5: lines typed on the expense screen show in the tables: 集計表 (the
// year's table), 一覧 (the list of lines), 抽出 (the search, by item name)
// and グラフ (the chart), with the sums the lines make.
#include "AccountBook.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

// The cells of a money grid's row that starts with `first`.
QStringList rowTexts(const Widget& grid, const QString& first)
{
    for (const Item& i : grid.items) {
        if (i.col != 0 || i.text != first) continue;
        QStringList out;
        for (const Item* c : grid.rowItems(i.row)) out << c->text;
        return out;
    }
    return {};
}

// The text of a money grid's cell in the row that starts with `first`,
// under the column that `header`'s first row captions `caption`.
QString cellUnder(const Widget& grid, const QString& first, const Widget& header, const QString& caption)
{
    int col = -1;
    for (const Item& i : header.items)
        if (i.row == 0 && i.text == caption) col = i.col;
    for (const Item& i : grid.items) {
        if (i.col != 0 || i.text != first) continue;
        for (const Item* c : grid.rowItems(i.row))
            if (c->col == col) return c->text;
    }
    return QStringLiteral("(no cell %1 / %2)").arg(first, caption);
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// "item amount" of each line a list shows, by the captions of its columns,
// sorted.
QStringList listedLines(const Widget& grid)
{
    QStringList out;
    for (const Item& i : grid.items) {
        if (i.title != QStringLiteral("品名")) continue;
        const Item* amount = grid.cell(i.row, QStringLiteral("金額"));
        out << i.text + u' ' + (amount ? amount->text : QString());
    }
    out.sort();
    return out;
}

}  // namespace

TEST(Story05, TheTablesShowTheEnteredSums)
{
    Story story(QStringLiteral("Story05-Tables"));
    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    TypeDirectLines(app, {{QStringLiteral("牛乳"), QStringLiteral("198")}, {QStringLiteral("食パン"), QStringLiteral("250")}});
    ChooseCategory(app, QStringLiteral("日用品"));
    TypeDirectLines(app, {{QStringLiteral("洗剤"), QStringLiteral("398")}});
    story.shoot(QStringLiteral("typed"));

    // 集計表: the month's column and the year's total of each category.
    OpenScreen(app, Screens::NenSyusi);
    const Screen year = app.waitFor(
        [](const Screen& s) {
            const Widget* t = s.find(QStringLiteral("DeruHyou"));
            return t && rowTexts(*t, QStringLiteral("日用品")).contains(QStringLiteral("398"));
        },
        QStringLiteral("集計表 with 日用品 398"));
    story.shoot(QStringLiteral("nensyusi"));
    const Widget& deru = *year.find(QStringLiteral("DeruHyou"));
    const Widget& header = *year.find(QStringLiteral("SyusiHyou"));
    const QString month = QStringLiteral("%1月").arg(QDate::currentDate().month());
    EXPECT_EQ(cellUnder(deru, QStringLiteral("食費"), header, month), QStringLiteral("448"));
    EXPECT_EQ(cellUnder(deru, QStringLiteral("食費"), header, QStringLiteral("費目合計")), QStringLiteral("448"));
    EXPECT_EQ(cellUnder(deru, QStringLiteral("日用品"), header, month), QStringLiteral("398"));
    EXPECT_EQ(cellUnder(deru, QStringLiteral("支出 合計"), header, month), QStringLiteral("846"));
    EXPECT_EQ(cellUnder(deru, QStringLiteral("支出 合計"), header, QStringLiteral("費目合計")), QStringLiteral("846"));

    // 一覧: the month's lines with their amounts.
    OpenScreen(app, Screens::Itiran);
    const QString list = Screens::Itiran.frame + QStringLiteral("/GRMeisai");
    const Screen lines = app.waitFor(
        [&](const Screen& s) {
            const Widget* g = s.find(list);
            return g && listedLines(*g).size() == 3;
        },
        QStringLiteral("一覧 with three lines"));
    story.shoot(QStringLiteral("itiran"));
    EXPECT_EQ(listedLines(*lines.find(list)),
              sorted({QStringLiteral("牛乳 198"), QStringLiteral("食パン 250"), QStringLiteral("洗剤 398")}));

    // 抽出 by the item name: one line and its sum.
    OpenScreen(app, Screens::TyuSyutu);
    app.fill(QStringLiteral("CmbDeruHinmei"), QStringLiteral("牛乳"));
    app.waitText(QStringLiteral("CmbDeruHinmei"), QStringLiteral("牛乳"));
    app.click(QStringLiteral("FrBtnExecute"));
    const QString found = Screens::TyuSyutu.frame + QStringLiteral("/GRMeisaiDeru");
    const Screen search = app.waitFor(
        [&](const Screen& s) {
            const Widget* g = s.find(found);
            return g && listedLines(*g).size() == 1;
        },
        QStringLiteral("抽出 with one line"));
    story.shoot(QStringLiteral("tyusyutu"));
    EXPECT_EQ(listedLines(*search.find(found)), QStringList{QStringLiteral("牛乳 198")});
    ASSERT_TRUE(search.labelled(QStringLiteral("支出合計")));
    EXPECT_EQ(search.labelled(QStringLiteral("支出合計"))->text, QStringLiteral("198"));

    // グラフ: the month's bar of each category.
    OpenScreen(app, Screens::Graph);
    const Screen chart = app.waitFor(
        [](const Screen& s) {
            const Widget* c = s.find(QStringLiteral("NenkanChartView"));
            return c && c->item(QStringLiteral("食費"));
        },
        QStringLiteral("the chart of the expenses"));
    story.shoot(QStringLiteral("graph"));
    const Widget& view = *chart.find(QStringLiteral("NenkanChartView"));
    const Item* categories = nullptr;
    for (const Item& i : view.items)
        if (i.name == QStringLiteral("categories")) categories = &i;
    ASSERT_TRUE(categories);
    const qsizetype at = categories->values.indexOf(month);
    ASSERT_GE(at, 0) << categories->values.join(u' ').toStdString();
    EXPECT_EQ(view.item(QStringLiteral("食費"))->values.value(at), QStringLiteral("448"));
    EXPECT_EQ(view.item(QStringLiteral("日用品"))->values.value(at), QStringLiteral("398"));
    EXPECT_EQ(view.item(QStringLiteral("食費"))->values.count(QStringLiteral("0")), 11);
    CloseAccountBook(app);
}
