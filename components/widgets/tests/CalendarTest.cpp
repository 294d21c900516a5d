/*
 * Checks the calendar from the bottom up: first the plain date rules, then the model that holds
 * the shown month and the chosen date, then the widget under simulated clicks and keys. The model
 * and the widget get their current date from a function passed in, so the expected dates never
 * shift with the clock. In accounting mode the model asks its owner's callbacks for periods, and
 * these must be installed before the mode is switched on.
 */
#include "MyCalendar.h"
#include "MySpeedButton.h"

#include "Exceptions.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace CalendarRules;

QDate Ymd(int y, int m, int d) { return QDate(y, m, d); }

// A period starts the day after the previous month's closing date and ends on its own, where a
// closing day beyond the month's length becomes the last day. With closing day 30, February 2023
// runs from 31 January to 28 February, while March 2024 starts on 1 March because February closed
// on the 29th.
TEST(CalendarRules, BuiltInPeriod)
{
    struct Case {
        const char* name;
        TCalendarMode mode;
        // simeTuki is the month that ends the year, and nendo is the calendar year it ends in.
        // With simeTuki 3, month 4 of 2021 therefore lies in 2020, while month 3 lies in 2021.
        int nendo, getudo, simeBi, simeTuki;
        QDate start, end;
    };
    const Case cases[] = {
        {"calendar month", cmNormal, 2024, 2, 25, 12, Ymd(2024, 2, 1), Ymd(2024, 2, 29)},
        {"closing day 25", cmGetudo, 2021, 4, 25, 12, Ymd(2021, 3, 26), Ymd(2021, 4, 25)},
        {"closing day 25 across the year", cmGetudo, 2021, 1, 25, 12, Ymd(2020, 12, 26), Ymd(2021, 1, 25)},
        {"closing day 30 after February", cmGetudo, 2024, 3, 30, 12, Ymd(2024, 3, 1), Ymd(2024, 3, 30)},
        {"closing day 30 in February", cmGetudo, 2023, 2, 30, 12, Ymd(2023, 1, 31), Ymd(2023, 2, 28)},
        {"closing day 31: the calendar month", cmGetudo, 2021, 4, 31, 12, Ymd(2021, 4, 1), Ymd(2021, 4, 30)},
        {"closing day 0: the calendar month", cmGetudo, 2021, 4, 0, 12, Ymd(2021, 4, 1), Ymd(2021, 4, 30)},
        {"closing day above 31: month end", cmGetudo, 2021, 4, 40, 12, Ymd(2021, 4, 1), Ymd(2021, 4, 30)},
        {"closing month 3: April lies in the year before", cmGetudo, 2021, 4, 25, 3, Ymd(2020, 3, 26), Ymd(2020, 4, 25)},
        {"closing month 3: March in the year itself", cmGetudo, 2021, 3, 25, 3, Ymd(2021, 2, 26), Ymd(2021, 3, 25)},
    };
    for (const Case& c : cases) {
        const TDatePeriod p = BuiltInPeriod(c.mode, c.nendo, c.getudo, c.simeBi, c.simeTuki, 0);
        EXPECT_EQ(p.Start, c.start) << c.name;
        EXPECT_EQ(p.End, c.end) << c.name;
    }
    EXPECT_EQ(BuiltInPeriod(cmGetudo, 2021, 4, 25, 12, 1).Start, Ymd(2020, 3, 26));  // the year shift
}

// The opposite direction: from a date to the month whose period holds it. The closing day still
// belongs to the month it closes. No closing month is passed in, so the year is the calendar year
// of that month, and a fiscal year has to be worked out by the caller.
TEST(CalendarRules, AccountingMonthOfADate)
{
    struct Case {
        const char* name;
        QDate date;
        int simeBi;
        int year, month;
        QDate start, end;
    };
    const Case cases[] = {
        {"after the closing day: next month", Ymd(2021, 3, 26), 25, 2021, 4, Ymd(2021, 3, 26), Ymd(2021, 4, 25)},
        {"on the closing day: this month", Ymd(2021, 3, 25), 25, 2021, 3, Ymd(2021, 2, 26), Ymd(2021, 3, 25)},
        {"late December: January of the next year", Ymd(2021, 12, 26), 25, 2022, 1, Ymd(2021, 12, 26), Ymd(2022, 1, 25)},
        {"closing day 30, 31 January (leap year)", Ymd(2024, 1, 31), 30, 2024, 2, Ymd(2024, 1, 31), Ymd(2024, 2, 29)},
        {"closing day 30, 31 January", Ymd(2023, 1, 31), 30, 2023, 2, Ymd(2023, 1, 31), Ymd(2023, 2, 28)},
        {"closing day 0: calendar month", Ymd(2021, 3, 26), 0, 2021, 3, Ymd(2021, 3, 1), Ymd(2021, 3, 31)},
        {"closing day 31: calendar month", Ymd(2021, 12, 31), 31, 2021, 12, Ymd(2021, 12, 1), Ymd(2021, 12, 31)},
    };
    for (const Case& c : cases) {
        const TGetudo g = BuiltInGetudo(c.date, c.simeBi);
        EXPECT_EQ(g.Year, c.year) << c.name;
        EXPECT_EQ(g.Month, c.month) << c.name;
        EXPECT_EQ(g.Period.Start, c.start) << c.name;
        EXPECT_EQ(g.Period.End, c.end) << c.name;
    }
}

// The year changes on passing simeTuki, not on passing December. The step functions change both
// arguments in place, which is why the loop hands them copies of the const table's values.
TEST(CalendarRules, AccountingMonthSteps)
{
    struct Case {
        const char* name;
        bool forward;
        int simeTuki, nendo, getudo;
        int nendoAfter, getudoAfter;
    };
    const Case cases[] = {
        {"December ends the year", true, 12, 2020, 12, 2021, 1},
        {"within the year", true, 12, 2020, 5, 2020, 6},
        {"back over the year's start", false, 12, 2021, 1, 2020, 12},
        {"closing month 3: past March starts the next year", true, 3, 2020, 3, 2021, 4},
        {"closing month 3: December to January stays", true, 3, 2021, 12, 2021, 1},
        {"closing month 3: back from April", false, 3, 2021, 4, 2020, 3},
        {"closing month 3: back from January", false, 3, 2021, 1, 2021, 12},
    };
    for (const Case& c : cases) {
        int nendo = c.nendo, getudo = c.getudo;
        if (c.forward) StepGetudoForward(nendo, getudo, c.simeTuki);
        else StepGetudoBack(nendo, getudo, c.simeTuki);
        EXPECT_EQ(nendo, c.nendoAfter) << c.name;
        EXPECT_EQ(getudo, c.getudoAfter) << c.name;
    }
}

// The first cell is the nearest chosen weekday on or before the period's start, 0 to 6 days back.
// Sunday counts as 1, Friday as 6 and Saturday as 0: for Monday, 2, the grid goes back four days
// from 1 March to 26 February.
TEST(CalendarRules, FirstDayCellByStartOfWeek)
{
    // 1 March 2024 is a Friday.
    const std::pair<int, QDate> cases[] = {
        {1, Ymd(2024, 2, 25)},  // Sunday
        {2, Ymd(2024, 2, 26)},  // Monday
        {6, Ymd(2024, 3, 1)},   // Friday: the start itself
        {0, Ymd(2024, 2, 24)},  // Saturday
        {-3, Ymd(2024, 2, 24)}, // clamped to 0
        {9, Ymd(2024, 3, 1)},   // clamped to 6
    };
    for (const auto& [startOfWeek, first] : cases)
        EXPECT_EQ(FirstDayCell(Ymd(2024, 3, 1), startOfWeek), first) << "start of week " << startOfWeek;
    // Columns count from 0, but the weekday returned runs from 1 for Sunday to 7 for Saturday, so
    // a week starting on 0 begins with 7 and wraps to 1.
    EXPECT_EQ(ColumnWeekday(1, 0), 1);  // Sunday first
    EXPECT_EQ(ColumnWeekday(1, 6), 7);  // Saturday last
    EXPECT_EQ(ColumnWeekday(0, 0), 7);
    EXPECT_EQ(ColumnWeekday(0, 1), 1);
}

// The sizes add up to the full width and height, so no strip is left over. 99 is 7 times 14 plus
// 1, and the spare pixel goes to the last column; 101 leaves 3, of which the first column gets 1
// and the last 2. The nine heights add up to 120.
TEST(CalendarRules, LayoutSpreadsTheRemainder)
{
    const TCalendarLayout l = CalendarLayout(99, 120);
    EXPECT_EQ(l.ColWidths, (std::array<int, 7>{14, 14, 14, 14, 14, 14, 15}));
    EXPECT_EQ(CalendarLayout(101, 120).ColWidths, (std::array<int, 7>{15, 14, 14, 14, 14, 14, 16}));
    EXPECT_EQ(l.RowHeights, (std::array<int, 9>{20, 10, 13, 13, 13, 13, 13, 13, 12}));
}

// today is declared before m, so it is already set if the model asks for the date while it is
// being built. The counter is attached after that and starts from a finished model.
class CalendarModelTest : public ::testing::Test {
protected:
    QDate today = Ymd(2021, 3, 10);
    TMyCalendarModel m{[this] { return today; }};
    int dateChanges = 0;
    void SetUp() override { m.OnDateChange = [this] { ++dateChanges; }; }
};

TEST_F(CalendarModelTest, StartsOnTodaysMonth)
{
    EXPECT_EQ(m.Nendo(), 2021);
    EXPECT_EQ(m.Getudo(), 3);
    EXPECT_EQ(m.Date(), today);
    EXPECT_EQ(m.ThisPeriod(), (TDatePeriod{Ymd(2021, 3, 1), Ymd(2021, 3, 31)}));
    EXPECT_EQ(m.CellDate(0, 2), Ymd(2021, 2, 28));  // Sunday before Monday 1 March
    // Rows 2 to 7 hold six weeks, and 42 days from 28 February end on 10 April.
    EXPECT_EQ(m.CellDate(6, 7), Ymd(2021, 4, 10));
    EXPECT_EQ(m.CellDate(0, 8), today);
    EXPECT_FALSE(m.CellDate(3, 8).isValid());
    EXPECT_FALSE(m.CellDate(7, 2).isValid());
    EXPECT_EQ(m.CellDate(m.SelectedCol(), m.SelectedRow()), today);
    EXPECT_EQ(m.CellText(0, 1), QStringLiteral("日"));
    EXPECT_EQ(m.TitleText(), QStringLiteral("2021年 3月"));
    EXPECT_EQ(m.BottomText(), QStringLiteral("今日： 2021.03.10"));
    m.SetStartOfWeek(0);
    EXPECT_EQ(m.CellText(0, 1), QStringLiteral("土"));
    EXPECT_EQ(m.CellDate(0, 2), Ymd(2021, 2, 27));
}

// The mode switch throws until both callbacks are set, and a refused switch leaves the old mode in
// force. Once accounting mode is on, clearing the range callback throws too and keeps the one in
// place.
TEST_F(CalendarModelTest, AccountingModeNeedsBothOwnerEvents)
{
    EXPECT_THROW(m.SetCalendarMode(cmGetudo), zk::EAssertionFailed);
    m.SetOnCalcDateRange([](int, int, int&, QDate&, QDate&) {});
    EXPECT_THROW(m.SetCalendarMode(cmGetudo), zk::EAssertionFailed);
    EXPECT_EQ(m.CalendarMode(), cmNormal);
    m.SetOnCalcDateGetudo([](const QDate&, int&, int&, int&, QDate&, QDate&) {});
    m.SetCalendarMode(cmGetudo);
    EXPECT_EQ(m.CalendarMode(), cmGetudo);
    EXPECT_THROW(m.SetOnCalcDateRange({}), zk::EAssertionFailed);
    EXPECT_TRUE(m.OnCalcDateRange());
}

// The owner of a book whose fiscal year ends in March with closing day 25:
// a fiscal year is named by the calendar year it ends in, as the calendar's
// own stepping does (April 2021 belongs to 2022).
void useMarchBook(TMyCalendarModel& m, int& rangeCalls, int& getudoCalls)
{
    // The two callbacks must agree on how a year is named, since one turns a date into year and
    // month and the other turns these back into a period. They hold references to the caller's
    // counters, which must stay alive while the model may call them.
    m.SetOnCalcDateRange([&rangeCalls](int nendo, int month, int& simeBi, QDate& start, QDate& end) {
        ++rangeCalls;
        simeBi = 25;
        // For nendo 2022 and month 4 this gives 2021, so first is 1 April 2021, start is the day
        // after 25 March and end is 25 April.
        const int year = month > 3 ? nendo - 1 : nendo;
        const QDate first(year, month, 1);
        start = ClosingDate(first.addMonths(-1).year(), first.addMonths(-1).month(), 25).addDays(1);
        end = ClosingDate(year, month, 25);
    });
    // The year and month arrive already filled in for the date. For 26 March 2021 the built-in
    // answer is April 2021, and the year is raised to 2022.
    m.SetOnCalcDateGetudo([&getudoCalls](const QDate&, int& year, int& month, int& simeBi, QDate&, QDate&) {
        ++getudoCalls;
        simeBi = 25;
        if (month > 3) ++year;  // the built-in rule gives the calendar year of the month
    });
    // The callbacks have to come before SetCalendarMode, which throws without them. UpdateCalendar
    // comes last, when closing month, closing day and mode are all in place.
    m.SetStopDraw(true);
    m.SetSimeTuki(3);
    m.SetSimeBi(25);
    m.SetCalendarMode(cmGetudo);
    m.SetStopDraw(false);
    m.UpdateCalendar();
}

TEST_F(CalendarModelTest, ClosingMonthThreeThroughTheOwnerEvents)
{
    int rangeCalls = 0, getudoCalls = 0;
    useMarchBook(m, rangeCalls, getudoCalls);
    // One day past the closing day, so the date belongs to April, the month that opens the year
    // named 2022.
    m.SetDate(Ymd(2021, 3, 26));
    EXPECT_EQ(getudoCalls, 1);
    EXPECT_EQ(dateChanges, 1);
    EXPECT_EQ(m.Nendo(), 2022);
    EXPECT_EQ(m.Getudo(), 4);
    EXPECT_EQ(m.ThisPeriod(), (TDatePeriod{Ymd(2021, 3, 26), Ymd(2021, 4, 25)}));
    EXPECT_EQ(m.TitleLineCount(), 3);
    EXPECT_EQ(m.TitleText(), QStringLiteral("2022年度 4月"));
    EXPECT_EQ(m.CalendarYearText(), QStringLiteral("(2021年 4月)"));
    EXPECT_EQ(m.BottomText(), QStringLiteral("今日： 2021.03.10    25日〆"));
    EXPECT_EQ(m.CellDate(5, 2), Ymd(2021, 3, 26));  // the weeks start on Sunday 21 March
    EXPECT_EQ(m.CellText(4, 3), QStringLiteral("4/1"));  // Thursday 1 April
    EXPECT_EQ(m.CellText(5, 3), QStringLiteral("2"));

    // Going back from April passes the closing month, so the year drops to 2021; the steps forward
    // pass it again.
    m.StepMonth(false);
    EXPECT_EQ(m.Nendo(), 2021);
    EXPECT_EQ(m.Getudo(), 3);
    EXPECT_EQ(m.ThisPeriod(), (TDatePeriod{Ymd(2021, 2, 26), Ymd(2021, 3, 25)}));
    EXPECT_EQ(m.Date(), Ymd(2021, 3, 26));  // the chosen date stays
    m.NextMonth();
    m.NextMonth();
    EXPECT_EQ(m.Nendo(), 2022);
    EXPECT_EQ(m.Getudo(), 5);
    EXPECT_EQ(m.ThisPeriod(), (TDatePeriod{Ymd(2021, 4, 26), Ymd(2021, 5, 25)}));
    // A lower bound: the date change and the three steps each need a period, and further
    // recalculations do no harm.
    EXPECT_GE(rangeCalls, 4);
}

TEST_F(CalendarModelTest, OwnerPeriodEndingBeforeItStartsIsEmpty)
{
    // A callback that writes nothing leaves the built-in values it was handed.
    m.SetOnCalcDateGetudo([](const QDate&, int&, int&, int&, QDate&, QDate&) {});
    m.SetOnCalcDateRange([](int, int, int&, QDate& start, QDate& end) { std::swap(start, end); });
    m.SetCalendarMode(cmGetudo);
    EXPECT_TRUE(m.ThisPeriod().IsEmpty());
    EXPECT_EQ(m.CellDate(0, 2), Ymd(2021, 2, 28));  // the grid stays on the built-in month
    // With an empty period no date in the six weeks counts as within the limit, so the cell is
    // refused once AlowOutRange is off.
    for (int row = 2; row <= 7; ++row)
        for (int col = 0; col < 7; ++col) EXPECT_FALSE(m.WithinLimit(m.CellDate(col, row)));
    m.SetAlowOutRange(false);
    EXPECT_FALSE(m.SelectCell(3, 3));
    m.SetAlowOutRange(true);
    m.UserSelectCell(3, 3);  // moves to the date's month: still empty, no crash
    EXPECT_EQ(m.Date(), m.CellDate(3, 3));
}

TEST_F(CalendarModelTest, ClosingDayAboveThirtyOneIsMonthEnd)
{
    m.SetOnCalcDateRange([](int, int, int&, QDate&, QDate&) {});
    m.SetOnCalcDateGetudo([](const QDate&, int&, int&, int&, QDate&, QDate&) {});
    m.SetCalendarMode(cmGetudo);
    // 45 is stored as 31, which closes at month end, so the period is the calendar month and the
    // title needs two lines, not three.
    m.SetSimeBi(45);
    EXPECT_EQ(m.SimeBi(), 31);
    EXPECT_EQ(m.ThisPeriod(), (TDatePeriod{Ymd(2021, 3, 1), Ymd(2021, 3, 31)}));
    EXPECT_EQ(m.TitleLineCount(), 2);
    EXPECT_TRUE(m.BottomText().endsWith(QStringLiteral("     月末〆")));
    m.SetCalendarMode(cmNormal);
    EXPECT_EQ(m.SimeBi(), 0);
}

TEST_F(CalendarModelTest, SettingTheDate)
{
    // SetDate reports a change when the calendar has to move to another month. Choosing a cell is
    // different: it reports a change inside the shown month too.
    m.SetDate(Ymd(2021, 3, 20));  // inside: only the selection moves
    EXPECT_EQ(dateChanges, 0);
    EXPECT_EQ(m.CellDate(m.SelectedCol(), m.SelectedRow()), Ymd(2021, 3, 20));
    m.SetDate(Ymd(2021, 5, 2));  // outside: the calendar follows
    EXPECT_EQ(dateChanges, 1);
    EXPECT_EQ(m.Getudo(), 5);

    m.SetDate(Ymd(2024, 1, 31));
    // NextMonth and PrevMonth carry the chosen date along and cut it to the length of the new
    // month.
    m.NextMonth();
    EXPECT_EQ(m.Date(), Ymd(2024, 2, 29));
    m.SetDate(Ymd(2023, 1, 31));
    m.NextMonth();
    EXPECT_EQ(m.Date(), Ymd(2023, 2, 28));
    m.SetDate(Ymd(2023, 3, 31));
    m.PrevMonth();
    EXPECT_EQ(m.Date(), Ymd(2023, 2, 28));
    // From here the shown month is March while 28 February stays chosen, so code must not assume
    // that the chosen date lies in the shown month.
    m.StepMonth(true);  // the month buttons keep the chosen date
    EXPECT_EQ(m.Getudo(), 3);
    EXPECT_EQ(m.Date(), Ymd(2023, 2, 28));
}

TEST_F(CalendarModelTest, ChoosingCells)
{
    // March 2021: row 2 starts on Sunday 28 February, so (3, 3) is Wednesday 10 March.
    ASSERT_EQ(m.CellDate(3, 3), Ymd(2021, 3, 10));

    EXPECT_FALSE(m.UserSelectCell(3, 0));  // title row
    EXPECT_FALSE(m.UserSelectCell(3, 1));  // weekday names
    EXPECT_FALSE(m.UserSelectCell(3, 8));  // bottom text
    EXPECT_TRUE(m.UserSelectCell(4, 3));
    EXPECT_EQ(m.Date(), Ymd(2021, 3, 11));
    EXPECT_EQ(dateChanges, 1);

    // Outside the shown month with AlowOutRange: the calendar moves there.
    EXPECT_FALSE(m.SelectCell(0, 2));
    // The false above is no refusal: the date was taken, but the calendar moved to February and
    // the clicked position no longer marks it. A caller has to look at Date to learn whether a
    // choice was made.
    EXPECT_EQ(m.Date(), Ymd(2021, 2, 28));
    EXPECT_EQ(m.Getudo(), 2);

    // With a limit and AlowOutRange off, dates outside it cannot be chosen.
    m.SetDate(Ymd(2021, 3, 15));
    m.SetSimeStartDate(Ymd(2021, 3, 5));
    m.SetSimeEndDate(Ymd(2021, 3, 20));
    m.SetExtLimit(true);
    m.SetAlowOutRange(false);
    const int before = dateChanges;
    EXPECT_FALSE(m.UserSelectCell(1, 2));  // 1 March
    EXPECT_FALSE(m.UserSelectCell(0, 6));  // 28 March
    EXPECT_EQ(m.Date(), Ymd(2021, 3, 15));
    EXPECT_EQ(dateChanges, before);
    EXPECT_TRUE(m.SelectCell(5, 3));  // 12 March
    EXPECT_FALSE(m.WithinLimit(Ymd(2021, 3, 21)));
    EXPECT_TRUE(m.LimitIsWarning());
    EXPECT_EQ(m.LimitText(), QStringLiteral("21.03.05 ～ 21.03.20"));

    // The today button chooses today and never stays selected.
    m.SetAlowOutRange(true);
    EXPECT_FALSE(m.SelectCell(0, 8));
    EXPECT_EQ(m.Date(), today);
    EXPECT_NE(m.SelectedRow(), 8);

    m.SetAllowSelect(false);
    // This cell is 18 March, inside the limit of 5 to 20 March, so the refusal comes from
    // AllowSelect and not from the limit.
    EXPECT_FALSE(m.SelectCell(4, 4));
    EXPECT_EQ(m.Date(), today);
}

TEST_F(CalendarModelTest, Holidays)
{
    m.AddHolyDay(Ymd(2021, 3, 20));
    m.AddHolyDay(Ymd(2021, 3, 20));
    EXPECT_EQ(m.HolyDays().size(), 1);
    EXPECT_TRUE(m.IsHolyDay(Ymd(2021, 3, 20)));
    m.ClearHolyDay();
    EXPECT_TRUE(m.HolyDays().isEmpty());
}

TEST(MyCalendarWidget, ClicksButtonsAndPictures)
{
    // With this date fixed, the grid starts on Sunday 25 February 2024, which makes cell (4, 3)
    // Thursday 7 March and the Right key after it 8 March.
    const QDate today = Ymd(2024, 3, 5);
    TMyCalendar cal(nullptr, [today] { return today; });
    cal.resize(300, 270);
    cal.Model().SetHolyDays({Ymd(2024, 3, 20)});
    cal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cal));
    QSignalSpy mouseDowns(&cal, &TMyCalendar::dateMouseDown);
    QSignalSpy changes(&cal, &TMyCalendar::dateChanged);

    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.CellRect(3, 0).center());  // title row
    EXPECT_EQ(mouseDowns.count(), 0);
    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.CellRect(4, 3).center());
    EXPECT_EQ(mouseDowns.count(), 1);
    EXPECT_EQ(cal.Date(), cal.Model().CellDate(4, 3));
    EXPECT_EQ(changes.count(), 1);
    QTest::keyClick(&cal, Qt::Key_Right);
    EXPECT_EQ(cal.Date(), cal.Model().CellDate(5, 3));

    QTest::mouseClick(cal.NextButton(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(cal.Model().Getudo(), 4);
    QTest::mouseClick(cal.PriorButton(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(cal.Model().Getudo(), 3);
    // The picture is there to be looked at; the check covers that it was written, not what it
    // shows.
    EXPECT_TRUE(cal.grab().save(zk::test::outputFolder() + QStringLiteral("/calendar-normal.png")));

    // Accounting months of a book closing on the 25th, in a fiscal year that
    // ends in March, with a limit range that differs from the shown period.
    TMyCalendarModel& m = cal.Model();
    int rangeCalls = 0, getudoCalls = 0;
    useMarchBook(m, rangeCalls, getudoCalls);
    m.SetSimeStartDate(Ymd(2024, 3, 26));
    m.SetSimeEndDate(Ymd(2024, 4, 20));
    m.SetExtLimit(true);
    m.SetDate(Ymd(2024, 3, 27));
    EXPECT_EQ(m.Getudo(), 4);
    EXPECT_EQ(m.Nendo(), 2025);
    m.SetStartOfWeek(2);
    cal.setFocus();
    EXPECT_TRUE(cal.grab().save(zk::test::outputFolder() + QStringLiteral("/calendar-getudo.png")));

    TMyCalendar small(nullptr, [today] { return today; });
    // The same size as in the layout test, so the widget has to arrive at the same widths.
    small.resize(99, 120);
    small.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
    EXPECT_EQ(small.GridLayout().ColWidths[6], 15);
    EXPECT_GT(small.DayFontHeight(), 0);
    EXPECT_TRUE(small.grab().save(zk::test::outputFolder() + QStringLiteral("/calendar-small.png")));
}

}  // namespace
