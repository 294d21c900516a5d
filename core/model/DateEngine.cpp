/*
 * Works out closing days, accounting periods, fiscal years and card payment dates. Plain functions
 * do the calendar arithmetic: steps from month to month go through addMonths, holiday moves
 * through HoliDayShiftDate. TDateEngine adds the categories: it finds one by its code, takes
 * closing day, moves and month shift from it and hands them to these functions. The way from a
 * calendar month to a fiscal month and the way back have to stay each other's inverse, so a change
 * to one needs the same change in the other.
 */
#include "DateEngine.h"

#include "HolidayRules.h"

#include <algorithm>

namespace {

int daysIn(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

// A closing day read the way the book stores it: 0, 31, anything past the
// month's end and (defensively) a negative day all mean the month end.
bool isMonthEnd(int simebi) { return simebi <= 0 || simebi >= 31; }

// A day past the end of a short month is cut to its last day: closing day 30 gives 28 February in
// 2026.
QDate closingDate(int year, int month, int simebi)
{
    const int last = daysIn(year, month);
    return QDate(year, month, isMonthEnd(simebi) ? last : std::min(simebi, last));
}

TYearMonth addMonths(int year, int month, int n)
{
    // Counts months from year 0 with January as 0. One month before January 2026 is 2026 * 12 + 0
    // - 1 = 24311, which splits into year 2025 and remainder 11, December.
    const int index = year * 12 + (month - 1) + n;
    // Floor division, so that months before year 0 still come out in 1..12.
    const int y = index >= 0 ? index / 12 : -((-index + 11) / 12);
    return {y, index - y * 12 + 1};
}

TYearMonth prevMonth(int year, int month) { return addMonths(year, month, -1); }

// Brings a month number back into 1..12: 13 becomes 1 and 0 becomes 12. The 1200 is a multiple of
// 12 that keeps the left side of % from going negative.
int wrapMonth(int month) { return (month - 1 + 1200) % 12 + 1; }

int dayCount(const QDate& start, const QDate& end) { return int(start.daysTo(end)) + 1; }

bool holds(const TSimeKikan& k, const QDate& d) { return k.Start <= d && d <= k.End; }

// The closing day in force for a month under a history of several entries:
// the last entry starting on or before the month's first day, else the first.
int simebiInForce(const TSimebiChangeList& list, int year, int month)
{
    const QDate first(year, month, 1);
    // The list must hold at least one entry and be sorted by start, because the loop stops at the
    // first later one. Entries without a valid start are passed over, though the first still
    // serves as the fallback.
    int simebi = list.front().Simebi;
    for (const TSimebiChangeData& e : list) {
        if (e.StartGetudo.isValid() && e.StartGetudo <= first) simebi = e.Simebi;
        else if (e.StartGetudo.isValid() && e.StartGetudo > first) break;
    }
    return simebi;
}

}  // namespace

// ---------------------------------------------------------------------------
// Calendar days

TDateListCalendar::TDateListCalendar(const QList<THoliDayDate>& days)
{
    for (const THoliDayDate& d : days) Add(d.RecDate, d.DateType);
}

void TDateListCalendar::Add(const QDate& date, THoliDayType type)
{
    if (type == hdPublic && date.isValid()) FPublic.insert(date);
}

bool IsHoliday(const IHoliDayCalendar& Calendar, bool SundayOnly, const QDate& Date)
{
    // Sundays count whatever the switch says; SundayOnly just leaves the calendar out.
    if (Date.dayOfWeek() == Qt::Sunday) return true;
    return !SundayOnly && Calendar.IsPublicHoliday(Date);
}

void ShiftBfHoli(const IHoliDayCalendar& Calendar, QDate& Date, bool SundayOnly)
{
    while (Date.isValid() && IsHoliday(Calendar, SundayOnly, Date)) Date = Date.addDays(-1);
}

void ShiftAfHoli(const IHoliDayCalendar& Calendar, QDate& Date, bool SundayOnly)
{
    while (Date.isValid() && IsHoliday(Calendar, SundayOnly, Date)) Date = Date.addDays(1);
}

namespace {

void shiftSutHoli(const IHoliDayCalendar& calendar, QDate& date, bool sundayOnly, int step)
{
    // One step can land on another free day, so both tests repeat until neither applies. Forward
    // from Saturday 7 March 2026 the first pass reaches Sunday and the second Monday the 9th; if
    // that is a public holiday, the third goes on to Tuesday.
    bool changed = true;
    while (changed && date.isValid()) {
        changed = false;
        if (IsHoliday(calendar, sundayOnly, date)) {
            date = date.addDays(step);
            changed = true;
        }
        if (date.dayOfWeek() == Qt::Saturday) {
            date = date.addDays(step);
            changed = true;
        }
    }
}

}  // namespace

void ShiftBfSutHoli(const IHoliDayCalendar& Calendar, QDate& Date, bool SundayOnly)
{
    shiftSutHoli(Calendar, Date, SundayOnly, -1);
}

void ShiftAfSutHoli(const IHoliDayCalendar& Calendar, QDate& Date, bool SundayOnly)
{
    shiftSutHoli(Calendar, Date, SundayOnly, 1);
}

void HoliDayShiftDate(const IHoliDayCalendar& Calendar, QDate& Date, THoliDayShift Shift, bool SundayOnly)
{
    switch (Shift) {
    case hsBfHoli: ShiftBfHoli(Calendar, Date, SundayOnly); break;
    case hsAfHoli: ShiftAfHoli(Calendar, Date, SundayOnly); break;
    case hsBfSutHoli: ShiftBfSutHoli(Calendar, Date, SundayOnly); break;
    case hsAfSutHoli: ShiftAfSutHoli(Calendar, Date, SundayOnly); break;
    case hsNone: break;
    }
}

// ---------------------------------------------------------------------------
// Texts

QString SimebiToDayStr(int Simebi)
{
    if (Simebi == 0 || Simebi == 31) return QStringLiteral("月末");
    return QString::number(Simebi) + QStringLiteral("日");
}

QString NendoGetudoToStr(int Nendo, int Getudo) { return QStringLiteral("%1年 %2月度").arg(Nendo).arg(Getudo); }

// ---------------------------------------------------------------------------
// Fiscal years

void AddNendoMonth(int& Year, int& Month, int SimeTuki, int N)
{
    // Position within the fiscal year: 0 is the month after the closing month.
    const int pos = (Month - SimeTuki - 1 + 1200) % 12;
    // Treats the position as a month of a year that begins after the closing month, so the carry
    // falls at the end of the fiscal year. With closing month 3, month 3 of 2026 has position 11;
    // one month on gives year 2027 and moved.Month 1, which wrapMonth(3 + 1) turns into month 4.
    const TYearMonth moved = addMonths(Year, pos + 1, N);
    Year = moved.Year;
    Month = wrapMonth(SimeTuki + moved.Month);
}

TNendoGetudo YearToNendoGetudo(int Year, int Month, int SimeTuki, int GetudoShift, int NendoShift)
{
    const TYearMonth shifted = addMonths(Year, Month, GetudoShift);
    // Before NendoShift is added, a fiscal year bears the number of the calendar year it closes
    // in. With closing month 3, March 2026 belongs to 2026 and April 2026 to 2027. The month shift
    // comes first and may itself cross a new year.
    const int nendo = SimeTuki < shifted.Month ? shifted.Year + 1 : shifted.Year;
    return {nendo + NendoShift, shifted.Month};
}

TYearMonth NendoGetudoToYear(int Nendo, int Getudo, int SimeTuki, int GetudoShift, int NendoShift)
{
    // Undoes YearToNendoGetudo in reverse order, the year first and the month shift last. With
    // closing month 3 and month shift 1, fiscal month 4 of 2027 gives year 2026, and one month
    // back is March 2026.
    const int year = (SimeTuki < Getudo ? Nendo - 1 : Nendo) - NendoShift;
    return addMonths(year, Getudo, -GetudoShift);
}

QDate EncodeNendoGetudo(int Nendo, int Getudo, int SimeTuki, int NendoShift)
{
    const TYearMonth ym = NendoGetudoToYear(Nendo, Getudo, SimeTuki, 0, NendoShift);
    return QDate(ym.Year, ym.Month, 1);
}

QDate NendoGetudoToDate(int SimeTuki, int NendoShift, const QDate& D)
{
    // D is no calendar day here: its year carries the fiscal year and its month the fiscal month.
    return EncodeNendoGetudo(D.year(), D.month(), SimeTuki, NendoShift);
}

QDate DateToNendoGetudo(int SimeTuki, int NendoShift, const QDate& D)
{
    const TNendoGetudo ng = YearToNendoGetudo(D.year(), D.month(), SimeTuki, 0, NendoShift);
    return QDate(ng.Nendo, ng.Getudo, 1);
}

// ---------------------------------------------------------------------------
// Closing dates and periods

QDate GetSimeDate(const IHoliDayCalendar& Calendar, int Year, int Month, int Simebi, bool CrossMonth, int AddDay,
                  THoliDayShift HolidayShift)
{
    const QDate plain = closingDate(Year, Month, Simebi);
    if (HolidayShift == hsNone && AddDay == 0) return plain;
    QDate d = plain;
    HoliDayShiftDate(Calendar, d, HolidayShift, false);
    d = d.addDays(AddDay);
    // Without CrossMonth a date pushed out of its month is cut to the edge it crossed. The month
    // end 31 May 2026, a Sunday, moved forward lands in June and comes back as 31 May.
    if (!CrossMonth && (d.year() != Year || d.month() != Month))
        return d > plain ? QDate(Year, Month, daysIn(Year, Month)) : QDate(Year, Month, 1);
    return d;
}

TSimeKikan GetSimeKikan(const IHoliDayCalendar& Calendar, int Year, int Month, int Simebi, bool CrossMonth,
                        int AddDay, THoliDayShift HolidayShift)
{
    // Without a move this is the plain period: the day after the previous
    // month's clamped closing date to this month's (the whole month for a
    // month end), which is the same formula.
    const TYearMonth prev = prevMonth(Year, Month);
    TSimeKikan k;
    k.End = GetSimeDate(Calendar, Year, Month, Simebi, CrossMonth, AddDay, HolidayShift);
    // Beginning one day after the previous closing date lets neighbouring periods join without a
    // gap. Closing day 20 without moves gives 21 January to 20 February for February.
    k.Start = GetSimeDate(Calendar, prev.Year, prev.Month, Simebi, CrossMonth, AddDay, HolidayShift).addDays(1);
    k.Days = dayCount(k.Start, k.End);
    return k;
}

TSimeKikanByDate GetSimeKikanByDate(int Simebi, const QDate& D)
{
    TSimeKikanByDate r;
    if (isMonthEnd(Simebi)) {
        r.Start = QDate(D.year(), D.month(), 1);
        r.End = QDate(D.year(), D.month(), D.daysInMonth());
        r.MonthDays = D.daysInMonth();
    } else {
        const QDate closeThis = closingDate(D.year(), D.month(), Simebi);
        // A date after this month's closing day belongs to the period that closes next month: with
        // closing day 20, 25 March lies in 21 March to 20 April.
        if (D > closeThis) {
            const TYearMonth next = addMonths(D.year(), D.month(), 1);
            r.Start = closeThis.addDays(1);
            r.End = closingDate(next.Year, next.Month, Simebi);
            r.MonthDays = D.daysInMonth();
        } else {
            const TYearMonth prev = prevMonth(D.year(), D.month());
            r.Start = closingDate(prev.Year, prev.Month, Simebi).addDays(1);
            r.End = closeThis;
            // This is the length of a calendar month, not of the period. With closing day 30, 10
            // February 2026 lies in 31 January to 28 February, which is 29 days, while MonthDays
            // is 31.
            r.MonthDays = daysIn(prev.Year, prev.Month);
        }
    }
    r.Year = r.End.year();
    r.Month = r.End.month();
    return r;
}

TPeriod GetNendoKikanMonthEnd(int Nendo, int SimeTuki, int NendoShift)
{
    // The fiscal year opens in the month after the closing month: closing month 3, year 2026 and
    // no shift give 1 April 2025 to 31 March 2026.
    const TYearMonth first = NendoGetudoToYear(Nendo, wrapMonth(SimeTuki + 1), SimeTuki, 0, NendoShift);
    const TYearMonth last = NendoGetudoToYear(Nendo, SimeTuki, SimeTuki, 0, NendoShift);
    return {QDate(first.Year, first.Month, 1), QDate(last.Year, last.Month, daysIn(last.Year, last.Month))};
}

QDate GetFurikomiDateOf(const IHoliDayCalendar& Calendar, const QDate& UseDate, int Furikomibi, int Cycle,
                        THoliDayShift Shift, QDate* Unshifted)
{
    // Such input gives a null date and leaves Unshifted as it was. Furikomibi 0 passes, since
    // closingDate reads it as the month end.
    if (!UseDate.isValid() || Furikomibi < 0 || Cycle < 0) return {};
    // A cycle of any length lands in a real month: years are carried as often as needed.
    const TYearMonth pay = addMonths(UseDate.year(), UseDate.month(), Cycle);
    QDate d = closingDate(pay.Year, pay.Month, Furikomibi);
    if (Unshifted) *Unshifted = d;
    HoliDayShiftDate(Calendar, d, Shift, false);
    return d;
}

// ---------------------------------------------------------------------------
// Accounting months of categories

TDateEngine::TDateEngine(const IHoliDayCalendar& Calendar, THimokuLookup Lookup)
    : FCalendar(Calendar), FLookup(std::move(Lookup))
{
}

int TDateEngine::GetRootSimebiShift(int Kind) const
{
    if (Kind < 1 || Kind > 3) return 0;
    const THimokuData* root = find(Kind);
    return root ? root->SimebiShift : 0;
}

std::optional<TGetudoKikan> TDateEngine::GetGetudoKikan(int HimokuCode, int Nendo, int Getudo, int SimeTuki,
                                                        int NendoShift) const
{
    const THimokuData* h = find(HimokuCode);
    if (!h) return std::nullopt;
    const TYearMonth ym = NendoGetudoToYear(Nendo, Getudo, SimeTuki, h->SimebiShift, NendoShift);
    TGetudoKikan r;
    r.SimebiShift = h->SimebiShift;
    const TSimebiChangeList& history = h->SimebiChangeList;
    // With several closing days, start and end are worked out with the day in force in their own
    // months, and CrossMonth is false, so a moved closing date stays in its month. Closing day 20
    // until March and 25 from April gives 21 March to 25 April for April.
    if (history.size() > 1) {
        const TYearMonth prev = prevMonth(ym.Year, ym.Month);
        r.Simebi = simebiInForce(history, ym.Year, ym.Month);
        r.EndDate = GetSimeDate(FCalendar, ym.Year, ym.Month, r.Simebi, false, h->SimeAddDay, h->SimeHoliDayShift);
        r.StartDate = GetSimeDate(FCalendar, prev.Year, prev.Month, simebiInForce(history, prev.Year, prev.Month),
                                  false, h->SimeAddDay, h->SimeHoliDayShift)
                          .addDays(1);
        return r;
    }
    // One entry applies to every month, even those before its start.
    r.Simebi = history.size() == 1 ? history.front().Simebi : h->Simebi;
    const TSimeKikan k = GetSimeKikan(FCalendar, ym.Year, ym.Month, r.Simebi, true, h->SimeAddDay, h->SimeHoliDayShift);
    r.StartDate = k.Start;
    r.EndDate = k.End;
    return r;
}

bool TDateEngine::GetGetudoByDate(int HimokuCode, int SimeTuki, int NendoShift, const QDate& D,
                                  TGetudoByDate& Out) const
{
    const THimokuData* h = find(HimokuCode);
    if (!h || !D.isValid()) return false;
    Out.SimebiShift = h->SimebiShift;
    const TSimebiChangeList& history = h->SimebiChangeList;

    bool found = false;
    TYearMonth ym{D.year(), D.month()};
    auto take = [&](const TSimeKikan& k, int simebi, const TYearMonth& month) {
        Out.StartDate = k.Start;
        Out.EndDate = k.End;
        Out.Days = k.Days;
        Out.Simebi = simebi;
        ym = month;
        found = true;
    };

    if (history.size() > 1) {
        // Each month's period by the closing day in force then, chained so that
        // a change of closing day leaves neither a gap nor an overlap.
        TSimeKikan prevKikan;
        // Holiday moves and added days can put D into the period of a neighbouring month, so the
        // five months around it are tried, earliest first, until one holds it.
        for (int i = -2; i <= 2 && !found; ++i) {
            const TYearMonth m = addMonths(D.year(), D.month(), i);
            const int simebi = simebiInForce(history, m.Year, m.Month);
            TSimeKikan k = GetSimeKikan(FCalendar, m.Year, m.Month, simebi, false, h->SimeAddDay, h->SimeHoliDayShift);
            if (i > -2) {
                k.Start = prevKikan.End.addDays(1);
                k.Days = dayCount(k.Start, k.End);
            }
            if (holds(k, D)) take(k, simebi, m);
            prevKikan = k;
        }
    } else {
        const int simebi = history.size() == 1 ? history.front().Simebi : h->Simebi;
        // Without any move the period follows directly from the date and no search is needed. Days
        // is counted from start and end, because MonthDays can differ from the length of the
        // period.
        if (h->SimeHoliDayShift == hsNone && h->SimeAddDay == 0) {
            const TSimeKikanByDate p = GetSimeKikanByDate(simebi, D);
            take({p.Start, p.End, dayCount(p.Start, p.End)}, simebi, {p.Year, p.Month});
        } else {
            for (int i = -2; i <= 2 && !found; ++i) {
                const TYearMonth m = addMonths(D.year(), D.month(), i);
                const TSimeKikan k =
                    GetSimeKikan(FCalendar, m.Year, m.Month, simebi, true, h->SimeAddDay, h->SimeHoliDayShift);
                if (holds(k, D)) take(k, simebi, m);
            }
        }
    }
    // The fiscal month comes from the closing month, not from D's own: without shifts, 25 March
    // with closing day 20 counts as April, which for closing month 3 opens the next fiscal year.
    const TNendoGetudo ng = YearToNendoGetudo(ym.Year, ym.Month, SimeTuki, Out.SimebiShift, NendoShift);
    Out.Nendo = ng.Nendo;
    Out.Getudo = ng.Getudo;
    return true;
}

std::optional<TPeriod> TDateEngine::GetNendoKikan(int HimokuCode, int Nendo, int SimeTuki, int NendoShift) const
{
    const auto first = GetGetudoKikan(HimokuCode, Nendo, wrapMonth(SimeTuki + 1), SimeTuki, NendoShift);
    const auto last = GetGetudoKikan(HimokuCode, Nendo, SimeTuki, SimeTuki, NendoShift);
    if (!first || !last) return std::nullopt;
    return TPeriod{first->StartDate, last->EndDate};
}

std::optional<TNendoKikanByDate> TDateEngine::GetNendoKikanByDate(int HimokuCode, int SimeTuki, int NendoShift,
                                                                  const QDate& D) const
{
    TGetudoByDate g;
    if (!GetGetudoByDate(HimokuCode, SimeTuki, NendoShift, D, g)) return std::nullopt;
    const auto year = GetNendoKikan(HimokuCode, g.Nendo, SimeTuki, NendoShift);
    if (!year) return std::nullopt;
    return TNendoKikanByDate{year->StartDate, year->EndDate, g.Getudo, g.Nendo};
}

QDate TDateEngine::GetGetudoDate(int HimokuCode, const QDate& D) const
{
    // Closing month 12 makes fiscal and calendar year the same, so the result is the first day of
    // the accounting month that D falls into.
    const auto r = GetNendoKikanByDate(HimokuCode, 12, 0, D);
    return r ? QDate(r->Nendo, r->Getudo, 1) : QDate();
}

QDate TDateEngine::GetFurikomiDate(int CardCode, QDate& Unshifted, const QDate& UseDate) const
{
    const THimokuData* h = find(CardCode);
    if (!h) return {};
    // Unshifted receives the date before the holiday move; for an unknown card it keeps its old
    // value.
    return GetFurikomiDateOf(FCalendar, UseDate, h->Furikomibi, h->Cycle, h->FurikomiHoliDayShift, &Unshifted);
}

QDate TDateEngine::GetFurikomiDateInMonth(int CardCode, const QDate& D) const
{
    const THimokuData* h = find(CardCode);
    if (!h) return {};
    return GetFurikomiDateOf(FCalendar, D, h->Furikomibi, 0, h->FurikomiHoliDayShift);
}
