// Story 6: a budget below what is spent. 食費 gets a budget of 1,000 for
// this month on the budget screen; then 5,000 of 食費 typed on the expense
// screen outruns it many times over, and the screen tabs' pictures turn red,
// the warning of a month spent beyond its budget's pace.
#include "AccountBook.h"

#include <QDate>
#include <QImage>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

// Pixels of the warning's red (the pictures of a pace far over budget) in
// the main window's tab `tab`, on the picture saved at `path`.
int redPixelsOfTab(const Screen& s, const QString& path, const QString& tab)
{
    const Widget* bar = s.inside(QStringLiteral("PageControl"), QStringLiteral("QTabBar"));
    const Item* item = bar ? bar->item(tab) : nullptr;
    if (!item) {
        ADD_FAILURE() << "no tab " << tab.toStdString() << " in the main window";
        return -1;
    }
    const QImage image(path);
    if (image.isNull()) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return -1;
    }
    int red = 0;
    const QRect r = item->rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 170 && c.green() < 90 && c.blue() < 90) ++red;
        }
    return red;
}

}  // namespace

TEST(Story06, ABudgetBelowWhatIsSpentTurnsTheTabsRed)
{
    Story story(QStringLiteral("Story06-Budget"));
    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    // The tabs that are not the current one show the season's picture.
    const QStringList others{QStringLiteral("収入"), QStringLiteral("予算"), QStringLiteral("通帳")};
    {
        const QString calm = story.shoot(QStringLiteral("no-budget"));
        const Screen s = app.screen();
        for (const QString& tab : others) EXPECT_EQ(redPixelsOfTab(s, calm, tab), 0) << tab.toStdString();
    }

    // The budget screen, its expense side: 1,000 for 食費, typed into its cell.
    OpenScreen(app, Screens::Yosan);
    app.clickItem(QStringLiteral("TabSyusi"), QStringLiteral("支出"));
    const Screen budget = app.waitFor(
        [](const Screen& s) {
            const Widget* g = s.find(QStringLiteral("YosanHyou"));
            return g && g->item(QStringLiteral("食費"));
        },
        QStringLiteral("食費 in the budget table"));
    const Widget& table = *budget.find(QStringLiteral("YosanHyou"));
    const Item* food = table.item(QStringLiteral("食費"));
    const Item* cell = nullptr;
    for (const Item& i : table.items)
        if (i.row == food->row && i.col == 1) cell = &i;
    ASSERT_NE(cell, nullptr) << "the budget cell of 食費";
    app.click(*cell);
    app.type(QStringLiteral("1000"));
    app.key(QStringLiteral("Return"));
    app.waitFor(
        [&](const Screen& s) {
            const Widget* g = s.find(QStringLiteral("YosanHyou"));
            if (!g) return false;
            for (const Item& i : g->items)
                if (i.row == food->row && i.col == 1) return i.text == QStringLiteral("1,000");
            return false;
        },
        QStringLiteral("the budget of 食費 to show 1,000"));
    story.shoot(QStringLiteral("budget"));

    // Leaving the budget screen saves it; nothing is spent yet: calm.
    OpenScreen(app, Screens::Deru);
    const QDate today = QDate::currentDate();
    app.waitFor(
        [&](const Screen&) {
            return story.book()
                       .value(QStringLiteral("select sum(KINGAKU) from YOSAN where HIMOKUCODE = 101 and DELETED = false"))
                       .toInt() == 1000;
        },
        QStringLiteral("the budget saved"));
    ChooseCategory(app, QStringLiteral("食費"));
    {
        const QString shown = story.shoot(QStringLiteral("budget-saved"));
        const Screen s = app.screen();
        for (const QString& tab : others) EXPECT_EQ(redPixelsOfTab(s, shown, tab), 0) << tab.toStdString();
    }

    // 5,000 spent today: far beyond the month's pace of 1,000.
    TypeDirectLines(app, {{QStringLiteral("弁当"), QStringLiteral("5000")}});
    app.waitFor([](const Screen& s) { return ShownDirectLines(s).contains(QStringLiteral("弁当 5,000")); },
                QStringLiteral("the line 弁当 5,000"));
    {
        const QString warned = story.shoot(QStringLiteral("over-budget"));
        const Screen s = app.screen();
        for (const QString& tab : others) EXPECT_GT(redPixelsOfTab(s, warned, tab), 20) << tab.toStdString();
    }
    app.key(QStringLiteral("F12"));
    app.waitFor(
        [&](const Screen&) {
            return story.book()
                       .value(QStringLiteral("select count(*) from SIWAKE where KARICODE = 101 and KINGAKU = 5000 "
                                             "and RECDATE = :D and DELETED = false"),
                              {today})
                       .toInt() == 1;
        },
        QStringLiteral("the line saved"));
    CloseAccountBook(app);
}
