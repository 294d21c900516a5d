#pragma once
// Which days belong to a month or a year of the book: days off and moving a
// date off them, closing dates and closing periods of categories (with their
// closing-day histories, month shifts, holiday moves and added days),
// accounting months (Getudo) and fiscal years (Nendo), and card payment days.
//
// Nothing here reads the book. The calendar days come through
// IHoliDayCalendar (the data module fills a TDateListCalendar from DATELIST,
// tests from a plain list) and the categories through a lookup by code over
// the dictionary of all categories. The routines keep no state of their own.
#include "DefineUnit.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

struct THoliDayDate;

// ---------------------------------------------------------------------------
// Calendar days

// The book's calendar as the date engine sees it.
class IHoliDayCalendar {
public:
    virtual ~IHoliDayCalendar() = default;
    // True when the calendar holds a public holiday (DATETYPE hdPublic) on the date.
    virtual bool IsPublicHoliday(const QDate& date) const = 0;
};

// A calendar made from a plain list of days; only the public holidays count.
class TDateListCalendar : public IHoliDayCalendar {
public:
    TDateListCalendar() = default;
    explicit TDateListCalendar(const QList<THoliDayDate>& days);

    void Add(const QDate& date, THoliDayType type);
    void Clear() { FPublic.clear(); }
    bool IsPublicHoliday(const QDate& date) const override { return FPublic.contains(date); }

private:
    QSet<QDate> FPublic;
};

// True on a Sunday; otherwise, unless SundayOnly, on a public holiday of the
// calendar. Saturdays are not holidays here.
bool IsHoliday(const IHoliDayCalendar& Calendar, bool SundayOnly, const QDate& Date);
// While the date is a holiday, one day back / forward.
void ShiftBfHoli(const IHoliDayCalendar& Calendar, QDate& Date, bool SundayOnly);
void ShiftAfHoli(const IHoliDayCalendar& Calendar, QDate& Date, bool SundayOnly);
// Back / forward over holidays and Saturdays alike, until the date is neither.
void ShiftBfSutHoli(const IHoliDayCalendar& Calendar, QDate& Date, bool SundayOnly);
void ShiftAfSutHoli(const IHoliDayCalendar& Calendar, QDate& Date, bool SundayOnly);
// The move a THoliDayShift names; hsNone leaves the date.
void HoliDayShiftDate(const IHoliDayCalendar& Calendar, QDate& Date, THoliDayShift Shift, bool SundayOnly);

// ---------------------------------------------------------------------------
// Texts

// "月末" for 0 and 31, else the day followed by "日".
QString SimebiToDayStr(int Simebi);
// A fiscal year and accounting month as shown: "2024年 3月度".
QString NendoGetudoToStr(int Nendo, int Getudo);

// ---------------------------------------------------------------------------
// Fiscal years and accounting months on (year, month) pairs

struct TNendoGetudo {
    int Nendo = 0;
    int Getudo = 0;
    friend bool operator==(const TNendoGetudo&, const TNendoGetudo&) = default;
};

struct TYearMonth {
    int Year = 0;
    int Month = 0;
    friend bool operator==(const TYearMonth&, const TYearMonth&) = default;
};

// Moves (Year, Month) by N months, Year being the fiscal-year number of a year
// that ends with month SimeTuki: it changes between SimeTuki and the month
// after it. Any N; as many years are carried as needed.
void AddNendoMonth(int& Year, int& Month, int SimeTuki, int N);
// The calendar month shifted by GetudoShift (-1, 0, +1) named as an
// accounting month of its fiscal year (plus NendoShift).
TNendoGetudo YearToNendoGetudo(int Year, int Month, int SimeTuki, int GetudoShift, int NendoShift);
// The inverse: the calendar month of an accounting month.
TYearMonth NendoGetudoToYear(int Nendo, int Getudo, int SimeTuki, int GetudoShift, int NendoShift);
// The first day of the calendar month of (Nendo, Getudo) = (D's year, D's month).
QDate NendoGetudoToDate(int SimeTuki, int NendoShift, const QDate& D);
QDate EncodeNendoGetudo(int Nendo, int Getudo, int SimeTuki, int NendoShift);
// D's calendar month as a label date: year Nendo, month Getudo, day 1.
QDate DateToNendoGetudo(int SimeTuki, int NendoShift, const QDate& D);

// ---------------------------------------------------------------------------
// Closing dates and periods

struct TSimeKikan {
    QDate Start;
    QDate End;
    int Days = 0;  // End - Start + 1
    friend bool operator==(const TSimeKikan&, const TSimeKikan&) = default;
};

// The closing date of (Year, Month) for closing day Simebi (0, 31 and any day
// past the month's end give its last day), moved by HolidayShift over the
// calendar's holidays and then by AddDay days. Without CrossMonth a move that
// leaves the month stops on its last day (moved later) or first day (earlier).
QDate GetSimeDate(const IHoliDayCalendar& Calendar, int Year, int Month, int Simebi, bool CrossMonth, int AddDay,
                  THoliDayShift HolidayShift);
// The closing period ending in (Year, Month): from the day after the previous
// month's closing date to this month's, both by GetSimeDate.
TSimeKikan GetSimeKikan(const IHoliDayCalendar& Calendar, int Year, int Month, int Simebi, bool CrossMonth,
                        int AddDay, THoliDayShift HolidayShift);

struct TSimeKikanByDate {
    int Year = 0;   // calendar month of End
    int Month = 0;
    QDate Start;
    QDate End;
    int MonthDays = 0;  // length of the month the period starts in
};
// The plain closing period (no moves) that holds D.
TSimeKikanByDate GetSimeKikanByDate(int Simebi, const QDate& D);

struct TPeriod {
    QDate StartDate;
    QDate EndDate;
    friend bool operator==(const TPeriod&, const TPeriod&) = default;
};

// The fiscal year Nendo when every month ends on its last day.
TPeriod GetNendoKikanMonthEnd(int Nendo, int SimeTuki, int NendoShift);

// The payment date of a card used on UseDate: day Furikomibi (0 = month end,
// cut to the month's length) of the month Cycle months after UseDate's, moved
// off holidays by Shift. Null when Furikomibi or Cycle is negative. Unshifted,
// when given, receives the date before the move.
QDate GetFurikomiDateOf(const IHoliDayCalendar& Calendar, const QDate& UseDate, int Furikomibi, int Cycle,
                        THoliDayShift Shift, QDate* Unshifted = nullptr);

// ---------------------------------------------------------------------------
// Accounting months of categories

// The record of a category code in the dictionary of all categories, or null.
using THimokuLookup = std::function<const THimokuData*(int Code)>;

struct TGetudoKikan {
    int Simebi = 0;
    int SimebiShift = 0;
    QDate StartDate;
    QDate EndDate;
};

// What GetGetudoByDate fills.
struct TGetudoByDate {
    QDate StartDate;
    QDate EndDate;
    int Days = 0;
    int SimebiShift = 0;
    int Simebi = 0;
    int Getudo = 0;
    int Nendo = 0;
};

struct TNendoKikanByDate {
    QDate StartDate;
    QDate EndDate;
    int Getudo = 0;
    int Nendo = 0;
};

class TDateEngine {
public:
    // Neither is owned; both must outlive the engine.
    TDateEngine(const IHoliDayCalendar& Calendar, THimokuLookup Lookup);

    const IHoliDayCalendar& Calendar() const { return FCalendar; }

    // The SimebiShift of root 1 (income), 2 (expense) or 3 (accounts); 0 for
    // another kind or a missing root.
    int GetRootSimebiShift(int Kind) const;

    // The dates of one accounting month of a category; none for an unknown code.
    std::optional<TGetudoKikan> GetGetudoKikan(int HimokuCode, int Nendo, int Getudo, int SimeTuki,
                                               int NendoShift) const;
    // The accounting month of a category that holds D. False (Out untouched)
    // for an unknown code. When no period near D holds it (possible only when
    // the calendar's holidays move a closing date by weeks), Out keeps the
    // caller's dates, days and closing day, and (Nendo, Getudo) name D's
    // calendar month.
    bool GetGetudoByDate(int HimokuCode, int SimeTuki, int NendoShift, const QDate& D, TGetudoByDate& Out) const;
    // From the start of the fiscal year's first accounting month to the end of
    // its month SimeTuki; none for an unknown code.
    std::optional<TPeriod> GetNendoKikan(int HimokuCode, int Nendo, int SimeTuki, int NendoShift) const;
    // The fiscal year of the category that holds D.
    std::optional<TNendoKikanByDate> GetNendoKikanByDate(int HimokuCode, int SimeTuki, int NendoShift,
                                                         const QDate& D) const;
    // The first day of the calendar-named accounting month that holds D; null
    // for an unknown code.
    QDate GetGetudoDate(int HimokuCode, const QDate& D) const;

    // A card's payment date for a use on UseDate (GetFurikomiDateOf with the
    // card's payment day, cycle and holiday move); null for an unknown card or
    // one without a payment day.
    QDate GetFurikomiDate(int CardCode, QDate& Unshifted, const QDate& UseDate) const;
    // The card's payment day in D's own month, moved off holidays.
    QDate GetFurikomiDateInMonth(int CardCode, const QDate& D) const;

private:
    const THimokuData* find(int code) const { return FLookup ? FLookup(code) : nullptr; }

    const IHoliDayCalendar& FCalendar;
    THimokuLookup FLookup;
};
