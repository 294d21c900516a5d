// Story 7: a monthly scheduled entry made on the 予約 screen is posted when
// its day has come: the program started with a later clock offers it in
// 自動記帳, and 保存 turns it into an ordinary line; later months stay
// scheduled.
#include "AccountBook.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

const QString CardName = QStringLiteral("家賃");
const QString AutoRegister = QStringLiteral("自動記帳");

// The card's field right of `label` (the n-th one on its line).
Widget field(Program& app, const QString& label, const QString& cls, std::size_t n = 0)
{
    const Screen s = app.waitFor([&](const Screen& s) { return s.labelledAll(label, cls).size() > n; },
                                 QStringLiteral("the card's field %1").arg(label));
    return *s.labelledAll(label, cls).at(n);
}

// How many cells of the grids below `parent` show 80,000.
int amountsShown(const Screen& s, const QString& parent)
{
    int n = 0;
    for (const Widget* w : s.findAll(parent))
        for (const Widget& g : s.widgets)
            if (g.path.startsWith(w->path + u'/'))
                for (const Item& i : g.items) n += i.text == QStringLiteral("80,000");
    return n;
}

// The book's lines of the card's item, by date: "yyyy-MM-dd amount reserved".
QStringList cardLines(const Story& story)
{
    QStringList lines;
    for (const QVariantList& r : story.book().rows(QStringLiteral(
             "select s.RECDATE, s.KINGAKU, s.RESERVED from SIWAKE s join HINMEI h on h.CODE = s.HINMEICODE "
             "where h.NAME = ? and s.DELETED = false order by s.RECDATE"),
                                                   {CardName}))
        lines << QStringLiteral("%1 %2 %3")
                     .arg(r.at(0).toDate().toString(Qt::ISODate), QString::number(r.at(1).toLongLong()),
                          r.at(2).toBool() ? QStringLiteral("reserved") : QStringLiteral("posted"));
    return lines;
}

}  // namespace

TEST(Story07, AMonthlyScheduledEntryIsPostedWhenDue)
{
    Story story(QStringLiteral("Story07-Schedule"));
    const QDate first = QDate::currentDate().addMonths(1);
    const QDate last = first.addMonths(2);
    const auto on25 = [](const QDate& month) { return QDate(month.year(), month.month(), 25); };
    {
        Program app(story, Program::AccountBook);
        WaitAccountBookReady(app);
        OpenScreen(app, Screens::Reserve);
        app.clickButton(QStringLiteral("新規カード"));
        app.click(field(app, QStringLiteral("カード名"), QStringLiteral("QLineEdit")));
        app.key(QStringLiteral("ctrl+a"));
        app.paste(CardName);
        app.choose(field(app, QStringLiteral("費 目"), QStringLiteral("QComboBox")), QStringLiteral("住宅費"));
        app.choose(field(app, QStringLiteral("出金元"), QStringLiteral("QComboBox")), QStringLiteral("現金"));
        app.click(field(app, QStringLiteral("品名"), QStringLiteral("QLineEdit")));
        app.paste(CardName);
        app.click(field(app, QStringLiteral("定額"), QStringLiteral("QLineEdit")));
        app.type(QStringLiteral("80000"));
        app.choose(field(app, QStringLiteral("開始"), QStringLiteral("QComboBox"), 0), QString::number(first.year()));
        app.choose(field(app, QStringLiteral("開始"), QStringLiteral("QComboBox"), 1), QString::number(first.month()));
        app.choose(field(app, QStringLiteral("終了"), QStringLiteral("QComboBox"), 0), QString::number(last.year()));
        app.choose(field(app, QStringLiteral("終了"), QStringLiteral("QComboBox"), 1), QString::number(last.month()));
        app.choose(field(app, QStringLiteral("記入日"), QStringLiteral("QComboBox")), QStringLiteral("25"));
        story.shoot(QStringLiteral("card"));
        app.clickButton(QStringLiteral("カード保存"));
        // The list shows the card's three months.
        app.waitFor([](const Screen& s) { return amountsShown(s, QStringLiteral("FrMeisai")) == 3; },
                    QStringLiteral("the 予約リスト to show three lines of 80,000"));
        story.shoot(QStringLiteral("card-saved"));
        CloseAccountBook(app);
    }
    const QStringList scheduled = {
        on25(first).toString(Qt::ISODate) + QStringLiteral(" 80000 reserved"),
        on25(first.addMonths(1)).toString(Qt::ISODate) + QStringLiteral(" 80000 reserved"),
        on25(last).toString(Qt::ISODate) + QStringLiteral(" 80000 reserved"),
    };
    ASSERT_EQ(cardLines(story), scheduled);

    // The day after the first month's 25th: 自動記帳 offers the due line.
    Program app(story, Program::AccountBook,
                StartOptions{.clock = on25(first).addDays(1).toString(Qt::ISODate) + QStringLiteral(" 09:00:00")});
    // The new year has no holidays yet: its question comes first.
    const QString holidays = QStringLiteral("休日未指定リスト");
    Screen s = app.waitFor([&](const Screen& s) { return s.hasWindow(AutoRegister) || s.hasWindow(holidays); },
                           QStringLiteral("the window 自動記帳"), 60000);
    if (s.hasWindow(holidays)) {
        app.clickButton(QStringLiteral("キャンセル"), holidays);
        app.waitWindow(AutoRegister);
        s = app.screen();
    }
    // It lists the due month only.
    const QString dueDay = on25(first).toString(QStringLiteral("yyyy/MM/dd"));
    s = app.waitFor(
        [&](const Screen& s) {
            const Widget* grid = s.find(QStringLiteral("GRVMeisai"), AutoRegister);
            if (!grid) return false;
            QStringList days;
            for (const Item& i : grid->items)
                if (i.field == QStringLiteral("RECDATE") && !i.text.isEmpty()) days << i.text;
            return days == QStringList{dueDay};
        },
        QStringLiteral("自動記帳 to list the line of %1 only").arg(dueDay));
    story.shoot(QStringLiteral("auto-register"));
    app.clickButton(QStringLiteral("保存"), AutoRegister);
    app.waitWindowGone(AutoRegister);
    WaitAccountBookReady(app);
    CloseAccountBook(app);

    EXPECT_EQ(cardLines(story), (QStringList{
                                    on25(first).toString(Qt::ISODate) + QStringLiteral(" 80000 posted"),
                                    scheduled.at(1),
                                    scheduled.at(2),
                                }));
}
