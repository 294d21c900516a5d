// The day of a card's line in a month: the posting day clamped to the month
// and moved off days off as the card says.
#include "DateEngine.h"
#include "ReserveMod.h"

#include <gtest/gtest.h>

namespace {

// One call of ReservePostDate and the day it should return. A postDate of 0 asks for the month's
// last day, and a day the month lacks falls back to its last one, as 30 does in February.
struct Case {
    const char* name;
    int year, month, postDate;
    THoliDayShift shift;
    bool weekendsOnly;
    QDate expected;
};

TEST(ReservePostDate, DayOfTheMonthAndTheShifts)
{
    // Only the three public holidays are added. No weekend is, and the June cases still expect
    // Saturdays and Sundays to move.
    TDateListCalendar calendar;
    calendar.Add(QDate(2024, 7, 15), hdPublic);  // a Monday holiday
    calendar.Add(QDate(2024, 9, 23), hdPublic);  // a Monday holiday after a Sunday one
    calendar.Add(QDate(2024, 9, 22), hdPublic);
    // A shift repeats until it reaches a working day. From the holiday on Monday 07-15, going back
    // passes Sunday and stops at Saturday 07-13 when only Sundays and holidays count, but at
    // Friday 07-12 when Saturdays count too. Going forward from Saturday 09-21 passes the 22nd and
    // 23rd to reach the 24th. The result may leave the month, as 06-01 moving to 05-31 does. With
    // weekendsOnly, holidays count as working days, so Sunday 09-22 moves only to the 23rd.
    const Case cases[] = {
        {"month end in a leap February", 2024, 2, 0, hsNone, false, QDate(2024, 2, 29)},
        {"month end in a February", 2023, 2, 0, hsNone, false, QDate(2023, 2, 28)},
        {"month end in a long month", 2024, 1, 0, hsNone, false, QDate(2024, 1, 31)},
        {"month end in a short month", 2024, 4, 0, hsNone, false, QDate(2024, 4, 30)},
        {"30 in a leap February", 2024, 2, 30, hsNone, false, QDate(2024, 2, 29)},
        {"30 in a February", 2025, 2, 30, hsNone, false, QDate(2025, 2, 28)},
        {"30 in a long month", 2024, 3, 30, hsNone, false, QDate(2024, 3, 30)},
        {"the first", 2024, 5, 1, hsNone, false, QDate(2024, 5, 1)},
        // 2024-06-01 is a Saturday, 06-02 a Sunday.
        {"Saturday, kept", 2024, 6, 1, hsNone, false, QDate(2024, 6, 1)},
        {"Saturday, before Sundays", 2024, 6, 1, hsBfHoli, false, QDate(2024, 6, 1)},
        {"Saturday, after Sundays", 2024, 6, 1, hsAfHoli, false, QDate(2024, 6, 1)},
        {"Saturday, before weekends", 2024, 6, 1, hsBfSutHoli, false, QDate(2024, 5, 31)},
        {"Saturday, after weekends", 2024, 6, 1, hsAfSutHoli, false, QDate(2024, 6, 3)},
        {"Sunday, before Sundays", 2024, 6, 2, hsBfHoli, false, QDate(2024, 6, 1)},
        {"Sunday, after Sundays", 2024, 6, 2, hsAfHoli, false, QDate(2024, 6, 3)},
        {"Sunday, before weekends", 2024, 6, 2, hsBfSutHoli, false, QDate(2024, 5, 31)},
        {"Sunday, after weekends", 2024, 6, 2, hsAfSutHoli, false, QDate(2024, 6, 3)},
        {"Monday holiday, kept", 2024, 7, 15, hsNone, false, QDate(2024, 7, 15)},
        {"Monday holiday, before Sundays", 2024, 7, 15, hsBfHoli, false, QDate(2024, 7, 13)},
        {"Monday holiday, after Sundays", 2024, 7, 15, hsAfHoli, false, QDate(2024, 7, 16)},
        {"Monday holiday, before weekends", 2024, 7, 15, hsBfSutHoli, false, QDate(2024, 7, 12)},
        {"Monday holiday, after weekends", 2024, 7, 15, hsAfSutHoli, false, QDate(2024, 7, 16)},
        {"two holidays after a Saturday", 2024, 9, 21, hsAfSutHoli, false, QDate(2024, 9, 24)},
        {"weekends only: the holiday stays", 2024, 7, 15, hsAfSutHoli, true, QDate(2024, 7, 15)},
        {"weekends only: Sunday still moves", 2024, 9, 22, hsAfSutHoli, true, QDate(2024, 9, 23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReservePostDate(calendar, c.year, c.month, c.postDate, c.shift, c.weekendsOnly), c.expected);
    }
}

}  // namespace
