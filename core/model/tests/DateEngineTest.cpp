/*
 * Pins the date arithmetic behind closing days, fiscal years, accounting months and card payments
 * to fixed calendar dates. The free functions take their settings as plain arguments, while
 * TDateEngine looks them up by category code. Categories holds these settings for a test and
 * builds the engine over them, with the generated public holidays as the default calendar. A test
 * fills its Categories object first, then makes the engine, and must keep the object alive while
 * it queries. The case tables run under SCOPED_TRACE, so a failing row is named by its inputs.
 */
#include "DateEngine.h"
#include "HolidayRules.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

std::string str(const QDate& d) { return d.toString(Qt::ISODate).toStdString(); }

// The built-in public holidays of 2023 to 2025: 2024/01/08 is a Monday
// holiday, 2024/02/11 a Sunday one with its substitute on Monday the 12th.
const TDateListCalendar& builtInCalendar()
{
    // Built once on first use and shared by the tests, which is why it is handed out as const. The
    // list covers 2023 to 2025 only, so a new case that moves a date over a public holiday must
    // stay within these years or extend the range.
    static const TDateListCalendar cal(MakeHoliDays(DefaultHoliDayRules(), QDate(2023, 1, 1), QDate(2025, 12, 31)));
    return cal;
}

// A small category dictionary for the engine.
class Categories {
public:
    // Adding a code again overwrites the three fields of the existing entry and keeps its others.
    // Finish with the returned reference before the next add, because inserting into a QHash may
    // move its entries.
    THimokuData& add(int code, int simebi, int shift = 0)
    {
        THimokuData& h = FData[code];
        h.Code = code;
        h.Simebi = simebi;
        h.SimebiShift = shift;
        return h;
    }
    // The lookup captures this and returns a pointer into FData, or null for an unknown code. The
    // engine therefore must not be queried after this object is gone.
    TDateEngine engine(const IHoliDayCalendar& cal = builtInCalendar())
    {
        return TDateEngine(cal, [this](int code) -> const THimokuData* {
            auto it = FData.find(code);
            return it == FData.end() ? nullptr : &*it;
        });
    }

private:
    QHash<int, THimokuData> FData;
};

// Builds one step of a closing day history: the date it starts on and the closing day, narrowed to
// 16 bits. The third field keeps its default value.
TSimebiChangeData entry(const QDate& start, int simebi) { return {start, quint16(simebi), {}}; }

}  // namespace

// ---------------------------------------------------------------------------
// Holidays

TEST(DateEngineHolidays, EachShiftKindOnAMondayAndASundayHoliday)
{
    const auto& cal = builtInCalendar();
    struct Case {
        QDate from;
        THoliDayShift shift;
        QDate expected;
    } cases[] = {
        // Monday holiday 2024/01/08: back over Sunday; the "Sut" kinds also over Saturday
        {QDate(2024, 1, 8), hsNone, QDate(2024, 1, 8)},
        {QDate(2024, 1, 8), hsBfHoli, QDate(2024, 1, 6)},
        {QDate(2024, 1, 8), hsAfHoli, QDate(2024, 1, 9)},
        {QDate(2024, 1, 8), hsBfSutHoli, QDate(2024, 1, 5)},
        {QDate(2024, 1, 8), hsAfSutHoli, QDate(2024, 1, 9)},
        // Sunday holiday 2024/02/11, followed by its substitute day
        {QDate(2024, 2, 11), hsNone, QDate(2024, 2, 11)},
        {QDate(2024, 2, 11), hsBfHoli, QDate(2024, 2, 10)},
        {QDate(2024, 2, 11), hsAfHoli, QDate(2024, 2, 13)},
        {QDate(2024, 2, 11), hsBfSutHoli, QDate(2024, 2, 9)},
        {QDate(2024, 2, 11), hsAfSutHoli, QDate(2024, 2, 13)},
        // a Saturday only moves under the "Sut" kinds; forward it runs into Sunday too
        {QDate(2024, 2, 10), hsBfHoli, QDate(2024, 2, 10)},
        {QDate(2024, 2, 10), hsAfSutHoli, QDate(2024, 2, 13)},
        // Golden Week 2024: 5/3 Fri .. 5/6 Mon substitute, skipped as one run
        {QDate(2024, 5, 3), hsAfHoli, QDate(2024, 5, 7)},
        {QDate(2024, 5, 3), hsAfSutHoli, QDate(2024, 5, 7)},
        {QDate(2024, 5, 6), hsBfSutHoli, QDate(2024, 5, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.from) + " shift " + std::to_string(int(c.shift)));
        // The shift changes its argument in place, so it works on a copy and the table row stays
        // as it was. For 2024/02/11 with hsBfSutHoli the copy steps from Sunday over Saturday the
        // 10th to Friday the 9th.
        QDate d = c.from;
        HoliDayShiftDate(cal, d, c.shift, false);
        EXPECT_EQ(d, c.expected);
    }
}

TEST(DateEngineHolidays, SundayOnlyIgnoresTheCalendar)
{
    const auto& cal = builtInCalendar();
    // The second argument selects Sunday-only mode. Monday the 8th is a holiday only through the
    // list and so drops out in that mode, while Sunday the 7th still counts.
    EXPECT_TRUE(IsHoliday(cal, false, QDate(2024, 1, 8)));
    EXPECT_FALSE(IsHoliday(cal, true, QDate(2024, 1, 8)));
    EXPECT_TRUE(IsHoliday(cal, true, QDate(2024, 1, 7)));
    EXPECT_FALSE(IsHoliday(cal, false, QDate(2024, 1, 6)));  // Saturday

    // In Sunday-only mode this Monday is an ordinary day, so the shift must leave it where it is.
    QDate d(2024, 1, 8);
    ShiftAfHoli(cal, d, true);
    EXPECT_EQ(d, QDate(2024, 1, 8));
    d = QDate(2024, 2, 11);
    ShiftAfHoli(cal, d, true);
    EXPECT_EQ(d, QDate(2024, 2, 12));  // the substitute holiday does not count
}

TEST(DateEngineHolidays, OnlyPublicHolidaysOfTheListCount)
{
    // 2024/06/03 and 06/04 are a Monday and a Tuesday, so no Sunday is involved and only the type
    // of the entry decides. A company day is in the list but is not a public holiday.
    TDateListCalendar cal(QList<THoliDayDate>{{QDate(2024, 6, 3), QStringLiteral("会社"), hdCompany},
                                              {QDate(2024, 6, 4), QStringLiteral("祝日"), hdPublic}});
    EXPECT_FALSE(cal.IsPublicHoliday(QDate(2024, 6, 3)));
    EXPECT_TRUE(cal.IsPublicHoliday(QDate(2024, 6, 4)));
}

// ---------------------------------------------------------------------------
// Texts and fiscal-year arithmetic

TEST(DateEngineTexts, ClosingDayTexts)
{
    // 0 and 31 are two spellings of the month's end and must give the same text.
    EXPECT_EQ(SimebiToDayStr(0), QStringLiteral("月末"));
    EXPECT_EQ(SimebiToDayStr(31), QStringLiteral("月末"));
    EXPECT_EQ(SimebiToDayStr(15), QStringLiteral("15日"));
    EXPECT_EQ(NendoGetudoToStr(2024, 3), QStringLiteral("2024年 3月度"));
}

TEST(DateEngineNendo, AddNendoMonthAcrossTheClosingMonth)
{
    // The year is a fiscal one: it goes up on the step out of the closing month simeTuki and down
    // on the step back into it. With closing month 3, 2020/5 plus 35 passes from March to April
    // three times and ends at 2023/4. 2020/2 minus 3 goes back to November without meeting that
    // border, so the year stays 2020.
    struct Case {
        int simeTuki, year, month, n, year2, month2;
    } cases[] = {
        {3, 2020, 5, 11, 2021, 4},
        {3, 2020, 2, -3, 2020, 11},
        {3, 2020, 3, 1, 2021, 4},    // the fiscal year changes between March and April
        {3, 2021, 4, -1, 2020, 3},
        {3, 2020, 12, 1, 2020, 1},   // but not at the calendar year's end
        {12, 2020, 12, 1, 2021, 1},
        {12, 2020, 1, -12, 2019, 1},
        {3, 2020, 5, 0, 2020, 5},
        {3, 2020, 5, 35, 2023, 4},   // beyond a year: every year is carried
        {9, 2020, 10, -25, 2017, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.simeTuki) + ": " + std::to_string(c.year) + "/" + std::to_string(c.month) +
                     " + " + std::to_string(c.n));
        // AddNendoMonth changes both arguments in place, so the row's values are copied first.
        int y = c.year, m = c.month;
        AddNendoMonth(y, m, c.simeTuki, c.n);
        EXPECT_EQ(y, c.year2);
        EXPECT_EQ(m, c.month2);
    }
}

TEST(DateEngineNendo, CalendarMonthsAndAccountingMonthsBothWays)
{
    // The month shift is applied before the fiscal year is chosen. With closing month 3, 2020/3
    // shifted by 1 becomes April, which lies after the closing month and so belongs to 2021. The
    // year shift is then simply added, as in 2020/6 with closing month 9 and shift 2, which
    // becomes 2022/6.
    struct Case {
        int year, month, simeTuki, getudoShift, nendoShift;
        TNendoGetudo expected;
    } cases[] = {
        {2019, 4, 3, 0, 0, {2020, 4}},
        {2020, 3, 3, 0, 0, {2020, 3}},
        {2020, 3, 3, 1, 0, {2021, 4}},   // shifted into the next fiscal year
        {2020, 12, 12, 1, 0, {2021, 1}}, // the shift wraps the calendar year
        {2021, 1, 12, -1, 0, {2020, 12}},
        {2020, 6, 12, 0, -1, {2019, 6}}, // named one year earlier
        {2020, 6, 9, 0, 2, {2022, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.month) + " sime " + std::to_string(c.simeTuki) +
                     " shift " + std::to_string(c.getudoShift) + " nendo " + std::to_string(c.nendoShift));
        const TNendoGetudo ng = YearToNendoGetudo(c.year, c.month, c.simeTuki, c.getudoShift, c.nendoShift);
        EXPECT_EQ(ng, c.expected);
        // Converting back with the same closing month and shifts must return the calendar month
        // the row began with, so a change to one direction needs the matching change in the other.
        EXPECT_EQ(NendoGetudoToYear(ng.Nendo, ng.Getudo, c.simeTuki, c.getudoShift, c.nendoShift),
                  (TYearMonth{c.year, c.month}));
    }
    // A QDate here can stand for a fiscal year and month instead of a calendar day. Fiscal 2020/4
    // with closing month 3 is April 2019, given as the first of that month.
    EXPECT_EQ(EncodeNendoGetudo(2020, 4, 3, 0), QDate(2019, 4, 1));
    // The input date is read as fiscal year 2020, month 2, and its day 14 plays no part. The year
    // shift of 1 is taken off first, which leaves February of fiscal 2019, and that is February
    // 2019 in the calendar.
    EXPECT_EQ(NendoGetudoToDate(3, 1, QDate(2020, 2, 14)), QDate(2019, 2, 1));
    // The other direction: 2019/11 lies after closing month 3 and so counts to fiscal 2020. The
    // result holds that year and month with the day set to 1.
    EXPECT_EQ(DateToNendoGetudo(3, 0, QDate(2019, 11, 30)), QDate(2020, 11, 1));
}

TEST(DateEngineNendo, MonthEndFiscalYears)
{
    // A fiscal year is named after the calendar year it ends in, so 2020 with closing month 3
    // starts in April 2019.
    EXPECT_EQ(GetNendoKikanMonthEnd(2020, 3, 0), (TPeriod{QDate(2019, 4, 1), QDate(2020, 3, 31)}));
    EXPECT_EQ(GetNendoKikanMonthEnd(2024, 12, 0), (TPeriod{QDate(2024, 1, 1), QDate(2024, 12, 31)}));
    // With a year shift of 1 the name runs one year ahead, so fiscal 2024 covers the calendar year
    // 2023.
    EXPECT_EQ(GetNendoKikanMonthEnd(2024, 12, 1), (TPeriod{QDate(2023, 1, 1), QDate(2023, 12, 31)}));
    EXPECT_EQ(GetNendoKikanMonthEnd(2024, 2, 0), (TPeriod{QDate(2023, 3, 1), QDate(2024, 2, 29)}));
}

// ---------------------------------------------------------------------------
// Closing dates and periods

TEST(DateEngineSime, ClosingDatesAreClampedAndMovedWithinOrAcrossTheMonth)
{
    const auto& cal = builtInCalendar();
    // The closing day is first cut to the month's length, with 0 meaning the last day, then moved
    // off holidays, and addDay is applied last. For 2024/01/08 with hsBfSutHoli and addDay 1, the
    // move gives Friday the 5th and the added day Saturday the 6th. Adding first would give
    // Tuesday the 9th, which needs no move.
    struct Case {
        int year, month, simebi;
        bool crossMonth;
        int addDay;
        THoliDayShift shift;
        QDate expected;
    } cases[] = {
        {2024, 4, 31, false, 0, hsNone, QDate(2024, 4, 30)},
        {2024, 2, 30, false, 0, hsNone, QDate(2024, 2, 29)},
        {2023, 2, 31, false, 0, hsNone, QDate(2023, 2, 28)},
        {2024, 2, 0, false, 0, hsNone, QDate(2024, 2, 29)},
        // 2024/03/31 is a Sunday: moved into April only when crossing is allowed
        {2024, 3, 31, false, 0, hsAfHoli, QDate(2024, 3, 31)},
        {2024, 3, 31, true, 0, hsAfHoli, QDate(2024, 4, 1)},
        // 2024/01/01 moves back into December; without crossing it stays on the 1st
        {2024, 1, 1, false, 0, hsBfHoli, QDate(2024, 1, 1)},
        {2024, 1, 1, true, 0, hsBfHoli, QDate(2023, 12, 30)},
        // the added day comes after the move
        {2024, 1, 8, true, 1, hsBfSutHoli, QDate(2024, 1, 6)},
        {2024, 1, 15, true, -1, hsNone, QDate(2024, 1, 14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.month) + " day " + std::to_string(c.simebi) +
                     " shift " + std::to_string(int(c.shift)));
        EXPECT_EQ(GetSimeDate(cal, c.year, c.month, c.simebi, c.crossMonth, c.addDay, c.shift), c.expected);
    }
}

TEST(DateEngineSime, ClosingPeriodsOfTheWorkedExample)
{
    const auto& cal = builtInCalendar();
    // A period starts the day after the previous month's closing date, and the third value counts
    // both ends: February 16 to 29 is 14 days and March 1 to 15 is 15, together 29. With closing
    // day 30 February closes on the 29th, so March starts on the 1st.
    EXPECT_EQ(GetSimeKikan(cal, 2024, 3, 15, true, 0, hsNone), (TSimeKikan{QDate(2024, 2, 16), QDate(2024, 3, 15), 29}));
    EXPECT_EQ(GetSimeKikan(cal, 2024, 3, 30, true, 0, hsNone), (TSimeKikan{QDate(2024, 3, 1), QDate(2024, 3, 30), 30}));
    EXPECT_EQ(GetSimeKikan(cal, 2024, 1, 31, true, 0, hsNone), (TSimeKikan{QDate(2024, 1, 1), QDate(2024, 1, 31), 31}));
    // with a move the previous month's closing date moves the same way
    EXPECT_EQ(GetSimeKikan(cal, 2024, 4, 31, true, 0, hsAfHoli), (TSimeKikan{QDate(2024, 4, 2), QDate(2024, 4, 30), 29}));

    // This variant takes no calendar, so its closing dates are not moved. The 20th is past closing
    // day 15 and falls into the period that ends in April.
    const TSimeKikanByDate after = GetSimeKikanByDate(15, QDate(2024, 3, 20));
    EXPECT_EQ((TYearMonth{after.Year, after.Month}), (TYearMonth{2024, 4}));
    EXPECT_EQ(after.Start, QDate(2024, 3, 16));
    EXPECT_EQ(after.End, QDate(2024, 4, 15));
    EXPECT_EQ(after.MonthDays, 31);
    // The closing day itself still belongs to the period it ends.
    const TSimeKikanByDate before = GetSimeKikanByDate(15, QDate(2024, 3, 15));
    EXPECT_EQ(before.Start, QDate(2024, 2, 16));
    EXPECT_EQ(before.End, QDate(2024, 3, 15));
    EXPECT_EQ(before.MonthDays, 29);
    // a closing day past the month's end: the clamped date still closes it
    const TSimeKikanByDate feb = GetSimeKikanByDate(30, QDate(2023, 2, 28));
    // January closes on the 30th, so the period that ends on the shortened February date begins on
    // January 31.
    EXPECT_EQ(feb.Start, QDate(2023, 1, 31));
    EXPECT_EQ(feb.End, QDate(2023, 2, 28));
    const TSimeKikanByDate monthEnd = GetSimeKikanByDate(31, QDate(2024, 2, 10));
    EXPECT_EQ(monthEnd.Start, QDate(2024, 2, 1));
    EXPECT_EQ(monthEnd.End, QDate(2024, 2, 29));
    EXPECT_EQ(monthEnd.MonthDays, 29);
}

// ---------------------------------------------------------------------------
// Accounting months of categories

TEST(DateEngineGetudo, TheWorkedCardExample)
{
    Categories cats;
    cats.add(200, 15);
    cats.add(201, 15, +1);
    cats.add(202, 30);
    // The categories are in place before the engine is made. The queries below pass 12 as the
    // closing month, which makes fiscal and calendar year the same and leaves only the closing day
    // and the month shift to check.
    const TDateEngine engine = cats.engine();

    // The result is empty for an unknown category, so it is asserted before it is dereferenced.
    const auto march = engine.GetGetudoKikan(200, 2024, 3, 12, 0);
    ASSERT_TRUE(march);
    EXPECT_EQ(march->StartDate, QDate(2024, 2, 16));
    EXPECT_EQ(march->EndDate, QDate(2024, 3, 15));
    EXPECT_EQ(march->Simebi, 15);

    TGetudoByDate g;
    ASSERT_TRUE(engine.GetGetudoByDate(200, 12, 0, QDate(2024, 3, 20), g));
    EXPECT_EQ((TNendoGetudo{g.Nendo, g.Getudo}), (TNendoGetudo{2024, 4}));
    EXPECT_EQ(g.StartDate, QDate(2024, 3, 16));
    EXPECT_EQ(g.EndDate, QDate(2024, 4, 15));
    EXPECT_EQ(g.Days, 31);

    // shifted by one month: the period ending in March is named April
    const auto shifted = engine.GetGetudoKikan(201, 2024, 4, 12, 0);
    ASSERT_TRUE(shifted);
    // The shift is taken off the requested name to find the period: April less one month is March,
    // which closes on March 15.
    EXPECT_EQ(shifted->StartDate, QDate(2024, 2, 16));
    EXPECT_EQ(shifted->EndDate, QDate(2024, 3, 15));
    ASSERT_TRUE(engine.GetGetudoByDate(201, 12, 0, QDate(2024, 3, 1), g));
    EXPECT_EQ((TNendoGetudo{g.Nendo, g.Getudo}), (TNendoGetudo{2024, 4}));
    // December 20 is past the 15th and so lies in the period ending 2024/01/15. The shift of one
    // month then names it February, and the year follows from the shifted month.
    ASSERT_TRUE(engine.GetGetudoByDate(201, 12, 0, QDate(2023, 12, 20), g));
    EXPECT_EQ((TNendoGetudo{g.Nendo, g.Getudo}), (TNendoGetudo{2024, 2}));  // Jan 15 period, shifted

    const auto day30 = engine.GetGetudoKikan(202, 2024, 3, 12, 0);
    ASSERT_TRUE(day30);
    EXPECT_EQ(day30->StartDate, QDate(2024, 3, 1));
    EXPECT_EQ(day30->EndDate, QDate(2024, 3, 30));

    EXPECT_FALSE(engine.GetGetudoKikan(999, 2024, 3, 12, 0));
    // The marker value shows that a failed lookup leaves the output structure untouched, so a
    // caller must test the return value and not the fields.
    g.Nendo = -7;
    EXPECT_FALSE(engine.GetGetudoByDate(999, 12, 0, QDate(2024, 3, 20), g));
    EXPECT_EQ(g.Nendo, -7);
    // With no optional or bool to return, an unknown category shows as an invalid date.
    EXPECT_FALSE(engine.GetGetudoDate(999, QDate(2024, 3, 20)).isValid());
}

TEST(DateEngineGetudo, FiscalYearOfAClosingDayWithAClosingMonthOtherThanDecember)
{
    Categories cats;
    cats.add(1, 25);
    const TDateEngine engine = cats.engine();
    // fiscal year 2024 ending in March: April 2023 .. March 2024, each month closing on the 25th
    EXPECT_EQ(engine.GetNendoKikan(1, 2024, 3, 0), (TPeriod{QDate(2023, 3, 26), QDate(2024, 3, 25)}));
    // The year shift changes only the name: 2025 with shift 1 is the same period as 2024 without a
    // shift.
    EXPECT_EQ(engine.GetNendoKikan(1, 2025, 3, 1), (TPeriod{QDate(2023, 3, 26), QDate(2024, 3, 25)}));

    // Finds the accounting month of the date first and then the fiscal year around it. StartDate
    // and EndDate span that whole year, not the single month.
    const auto byDate = engine.GetNendoKikanByDate(1, 3, 0, QDate(2024, 3, 26));
    ASSERT_TRUE(byDate);
    EXPECT_EQ(byDate->Nendo, 2025);  // the 26th opens April, the first month of 2025
    EXPECT_EQ(byDate->Getudo, 4);
    EXPECT_EQ(byDate->StartDate, QDate(2024, 3, 26));
    EXPECT_EQ(byDate->EndDate, QDate(2025, 3, 25));

    // The accounting month comes back as the first of its month: December 26 is past the 25th, so
    // it counts to January 2025.
    EXPECT_EQ(engine.GetGetudoDate(1, QDate(2024, 12, 26)), QDate(2025, 1, 1));
    // 0 is the answer both for a category without a shift and for an unknown one, so this call
    // cannot be used to test whether a category exists.
    EXPECT_EQ(engine.GetRootSimebiShift(1), 0);
    EXPECT_EQ(engine.GetRootSimebiShift(2), 0);  // no such root here
}

TEST(DateEngineGetudo, HolidayMovesPickTheMonthByTheMovedClosingDate)
{
    Categories cats;
    THimokuData& card = cats.add(300, 25);
    card.SimeHoliDayShift = hsAfHoli;  // 2024/08/25 is a Sunday: August closes on the 26th
    const TDateEngine engine = cats.engine();

    // The start comes from July's closing date, which is moved by the same rule. 2024/07/25 is a
    // Thursday and stays, so August begins on July 26.
    const auto aug = engine.GetGetudoKikan(300, 2024, 8, 12, 0);
    ASSERT_TRUE(aug);
    EXPECT_EQ(aug->StartDate, QDate(2024, 7, 26));
    EXPECT_EQ(aug->EndDate, QDate(2024, 8, 26));

    TGetudoByDate g;
    // The 26th is past the nominal closing day 25 but still counts to August, because the month is
    // chosen by the moved closing date. The period has 32 days, 6 in July and 26 in August, so
    // code must not assume that 31 is the longest.
    ASSERT_TRUE(engine.GetGetudoByDate(300, 12, 0, QDate(2024, 8, 26), g));
    EXPECT_EQ(g.Getudo, 8);
    EXPECT_EQ(g.Days, 32);
    // September must begin right after the moved date. A start taken from the nominal 25th would
    // put August 26 into two months.
    ASSERT_TRUE(engine.GetGetudoByDate(300, 12, 0, QDate(2024, 8, 27), g));
    EXPECT_EQ(g.Getudo, 9);
    EXPECT_EQ(g.StartDate, QDate(2024, 8, 27));
}

TEST(DateEngineGetudo, ClosingDayHistories)
{
    Categories cats;
    THimokuData& several = cats.add(400, 31);
    // With the history switched on, the closing day comes from SimebiChangeList. The plain value
    // 31 set by add does not show up in the results below.
    several.SimeHistory = true;
    several.SimebiChangeList = {entry(QDate(2020, 1, 1), 10), entry(QDate(2024, 4, 1), 20)};
    THimokuData& one = cats.add(401, 31);
    one.SimeHistory = true;
    one.SimebiChangeList = {entry(QDate(2030, 1, 1), 10)};
    const TDateEngine engine = cats.engine();

    // The entry starting 2024/04/01 sets closing day 20 from April on, while March still closes on
    // the 10th. April therefore runs from March 11 to April 20, 41 days, and neither a gap nor an
    // overlap arises at the change.
    struct Case {
        int month;
        QDate start, end;
        int simebi;
    } cases[] = {
        {3, QDate(2024, 2, 11), QDate(2024, 3, 10), 10},
        {4, QDate(2024, 3, 11), QDate(2024, 4, 20), 20},  // the change month takes the longer period
        {5, QDate(2024, 4, 21), QDate(2024, 5, 20), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month);
        const auto k = engine.GetGetudoKikan(400, 2024, c.month, 12, 0);
        ASSERT_TRUE(k);
        EXPECT_EQ(k->StartDate, c.start);
        EXPECT_EQ(k->EndDate, c.end);
        EXPECT_EQ(k->Simebi, c.simebi);

        TGetudoByDate g;
        // Looks up both ends of the period by date, since an error of one day in the choice of the
        // month would show there first. It also ties GetGetudoByDate to GetGetudoKikan: both must
        // agree on month, start and closing day.
        for (const QDate& d : {c.start, c.end}) {
            ASSERT_TRUE(engine.GetGetudoByDate(400, 12, 0, d, g));
            EXPECT_EQ(g.Getudo, c.month) << str(d);
            EXPECT_EQ(g.Simebi, c.simebi);
            EXPECT_EQ(g.StartDate, c.start);
        }
    }

    // a single entry counts for every month, also before it starts
    const auto early = engine.GetGetudoKikan(401, 2024, 3, 12, 0);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->Simebi, 10);
    EXPECT_EQ(early->EndDate, QDate(2024, 3, 10));
}

// ---------------------------------------------------------------------------
// Card payment days

TEST(DateEnginePayment, PaymentDaysAtMonthEndsLeapYearsAndLongCycles)
{
    const auto& cal = builtInCalendar();
    // The payment month is the month of use plus cycle, and the payment day is then cut to that
    // month's length, with 0 meaning the last day. November 2023 plus 14 is January 2025, so the
    // cycle may run over more than one year end. The expected column adds the holiday move, which
    // may leave the payment month.
    struct Case {
        QDate use;
        int furikomibi, cycle;
        THoliDayShift shift;
        QDate unshifted, expected;
    } cases[] = {
        {QDate(2024, 1, 20), 0, 1, hsNone, QDate(2024, 2, 29), QDate(2024, 2, 29)},
        {QDate(2023, 1, 20), 0, 1, hsNone, QDate(2023, 2, 28), QDate(2023, 2, 28)},
        {QDate(2024, 1, 20), 31, 1, hsNone, QDate(2024, 2, 29), QDate(2024, 2, 29)},
        {QDate(2024, 3, 5), 31, 1, hsNone, QDate(2024, 4, 30), QDate(2024, 4, 30)},
        {QDate(2024, 1, 5), 30, 1, hsNone, QDate(2024, 2, 29), QDate(2024, 2, 29)},
        {QDate(2024, 12, 5), 10, 1, hsNone, QDate(2025, 1, 10), QDate(2025, 1, 10)},
        {QDate(2023, 11, 5), 10, 14, hsNone, QDate(2025, 1, 10), QDate(2025, 1, 10)},
        {QDate(2023, 1, 5), 10, 36, hsNone, QDate(2026, 1, 10), QDate(2026, 1, 10)},
        {QDate(2024, 6, 5), 10, 0, hsNone, QDate(2024, 6, 10), QDate(2024, 6, 10)},
        // a month-end payment day on a Sunday moves into the next month
        {QDate(2024, 2, 5), 0, 1, hsAfHoli, QDate(2024, 3, 31), QDate(2024, 4, 1)},
        {QDate(2024, 2, 5), 0, 1, hsBfSutHoli, QDate(2024, 3, 31), QDate(2024, 3, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.use) + " day " + std::to_string(c.furikomibi) + " cycle " + std::to_string(c.cycle));
        QDate unshifted;
        // The last argument receives the payment date before the holiday move. It can be left out,
        // as in the two calls after the loop.
        EXPECT_EQ(GetFurikomiDateOf(cal, c.use, c.furikomibi, c.cycle, c.shift, &unshifted), c.expected);
        EXPECT_EQ(unshifted, c.unshifted);
    }
    // A negative payment day or cycle gives an invalid date, so callers have to check isValid
    // before they use the result.
    EXPECT_FALSE(GetFurikomiDateOf(cal, QDate(2024, 1, 5), -1, 1, hsNone).isValid());
    EXPECT_FALSE(GetFurikomiDateOf(cal, QDate(2024, 1, 5), 10, -1, hsNone).isValid());
}

TEST(DateEnginePayment, CardsFromTheDictionary)
{
    Categories cats;
    // Closing day 31 puts a use on January 31 into January's period. Cycle 1 then leads to
    // February and Furikomibi 10 to the 10th, which hsAfSutHoli moves on to the next working day.
    THimokuData& card = cats.add(126, 31);
    card.Furikomibi = 10;
    card.Cycle = 1;
    card.FurikomiHoliDayShift = hsAfSutHoli;
    const TDateEngine engine = cats.engine();

    QDate unshifted;
    // 2024/02/10 is a Saturday, the 11th a holiday and the 12th its substitute
    EXPECT_EQ(engine.GetFurikomiDate(126, unshifted, QDate(2024, 1, 31)), QDate(2024, 2, 13));
    // The date before the move is reported separately, so a caller can show or compare the nominal
    // payment day.
    EXPECT_EQ(unshifted, QDate(2024, 2, 10));
    // This call starts from the payment month, not from a day of use, so February leads to the
    // same payment date as the use in January.
    EXPECT_EQ(engine.GetFurikomiDateInMonth(126, QDate(2024, 2, 1)), QDate(2024, 2, 13));
    // The bad code shows in the returned date, so unshifted, which still serves as the output
    // argument here, is not checked.
    EXPECT_FALSE(engine.GetFurikomiDate(999, unshifted, QDate(2024, 1, 31)).isValid());
}
