#pragma once
// Holiday rules and the calendar days made from them. A rule is what a DATEMST
// row holds; the days are what DATELIST rows hold. Nothing here reads the book:
// the calendar screen passes the rules it shows and stores the days it gets,
// and the data scripts of a new book were made from the built-in rules.
#include "DefineUnit.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

// One holiday rule. Each number field that is not 0 must equal the date's
// value; StartDay and EndDay bound the dates the rule holds on (invalid: open).
struct THoliDayRule {
    int DataNo = 0;
    QString Name;
    int AYear = 0;   // one year only; 0 = every year
    int AMonth = 0;
    int ADay = 0;    // fixed day of the month
    int AWeek = 0;   // n-th occurrence of the weekday in the month, 1..5
    int Yobi = 0;    // weekday, 1 = Sunday .. 7 = Saturday
    THoliDayType DateType = hdPublic;
    QDate StartDay;
    QDate EndDay;
};

// One generated calendar day.
struct THoliDayDate {
    QDate RecDate;
    QString Name;
    THoliDayType DateType = hdPublic;

    friend bool operator==(const THoliDayDate&, const THoliDayDate&) = default;
};

// Rules with these names are the equinox days: they match the computed day of
// each year (GetSyunbunDate, GetSyuubunDate) whatever their fields and range say.
inline constexpr QStringView SyunbunDayName = u"春分の日";
inline constexpr QStringView SyuubunDayName = u"秋分の日";
// Names of the days the generation adds by itself.
inline constexpr QStringView FurikaeHoliDayName = u"振替休日";  // after a Sunday holiday
inline constexpr QStringView KokuminHoliDayName = u"休日";      // a weekday between two holidays

// 1 = Sunday .. 7 = Saturday, as YOBI stores it.
int DateToYobi(const QDate& Date);
// The occurrence of the date's weekday within its month, 1..5, as AWEEK stores it.
int DateToWeekOfMonth(const QDate& Date);

// Whether the rule gives a holiday on the date. A rule with all five number
// fields 0 and an open range matches nothing; with a start or end day it
// matches every day of its range.
bool IsHoliDayRuleMatch(const THoliDayRule& Rule, const QDate& Date);

// The days of one year made from the rules, in date order: every day a rule
// matches (the last matching rule in list order names it), a weekday other
// than Sunday between two matched days as "休日" with the later day's kind,
// and after a matched Sunday the first day that no rule matches as "振替休日"
// with the Sunday rule's kind. The year is looked at alone: the days before
// January 1 count as no holidays. Throws zk::EAssertionFailed for a year
// outside 1..9999.
QList<THoliDayDate> MakeYearHoliDays(const QList<THoliDayRule>& Rules, int Year);

// The days from From to To (both included) made year by year as above; empty
// when To is before From. Throws zk::EAssertionFailed for an invalid date.
QList<THoliDayDate> MakeHoliDays(const QList<THoliDayRule>& Rules, const QDate& From, const QDate& To);

// The 28 built-in rules of a new book (DATANO 1 to 28, all public holidays),
// in DATANO order.
const QList<THoliDayRule>& DefaultHoliDayRules();
