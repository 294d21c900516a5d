#pragma once
// The rules of the month calendar, apart from its painting: the shown period
// (a calendar month, or an accounting month that ends on a closing day within
// a fiscal year), the dates of its 7 x 9 cells, the chosen date, which cells
// may be chosen, and the texts of its title and bottom rows.
//
// Grid: row 0 is the title (month buttons), row 1 the weekday names, rows 2
// to 7 six weeks of days, row 8 the today button (column 0) and today's date.
//
// In accounting-month mode (cmGetudo) the owner supplies the period of an
// accounting month and the accounting month of a date through OnCalcDateRange
// and OnCalcDateGetudo, so that the calendar follows the book's own rules;
// the built-in rules only agree with each other for a fiscal year that ends
// in December with no year shift, so the mode is refused without both events.
#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <functional>

enum TCalendarMode { cmNormal, cmGetudo };

using THolyDays = QList<QDate>;
// The period of accounting month inMonth of fiscal year inYear; the handler
// may change the closing day and the period (pre-set by the built-in rule).
using TDateRangeEvent =
    std::function<void(int inYear, int inMonth, int& outSimeBi, QDate& outStartDay, QDate& outEndDay)>;
// The accounting month of a date; the handler may change year, month and
// closing day (pre-set by the built-in rule). Start and end are not used.
using TDateGetudoEvent = std::function<void(const QDate& inDate, int& outYear, int& outMonth, int& outSimeBi,
                                            QDate& outStartDay, QDate& outEndDay)>;

// A run of days; empty when either end is missing or the start lies after the end.
struct TDatePeriod {
    QDate Start, End;
    bool IsEmpty() const { return !Start.isValid() || !End.isValid() || Start > End; }
    bool Contains(const QDate& d) const { return !IsEmpty() && d.isValid() && Start <= d && d <= End; }
    bool operator==(const TDatePeriod&) const = default;
};

// An accounting month and its period.
struct TGetudo {
    int Year = 0;
    int Month = 0;
    TDatePeriod Period;
};

namespace CalendarRules {

bool IsLeapYear(int year);
int DaysPerMonth(int year, int month);
// The closing date of a month: day `simeBi`, or the month's last day when
// simeBi is 0, 31 or more, or beyond the month's length.
QDate ClosingDate(int year, int month, int simeBi);

// One accounting month forward / back in a fiscal year that ends with month
// simeTuki: stepping past the closing month starts the next fiscal year
// (forward from 3 with simeTuki 3 gives 4 of the next year), and 13 / 0 wrap
// to 1 / 12.
void StepGetudoForward(int& nendo, int& getudo, int simeTuki);
void StepGetudoBack(int& nendo, int& getudo, int simeTuki);

// The calendar year of accounting month `getudo` of fiscal year `nendo`:
// nendo − 1 when getudo > simeTuki, else nendo, minus nendoShift.
int CalendarYearOf(int nendo, int getudo, int simeTuki, int nendoShift);
// The built-in period. cmNormal: calendar month getudo of year nendo.
// cmGetudo: in the calendar year above, the whole month for a closing day of
// 0 or 31 (or more), else from the day after the previous month's closing
// date to this month's closing date.
TDatePeriod BuiltInPeriod(TCalendarMode mode, int nendo, int getudo, int simeBi, int simeTuki, int nendoShift);
// The built-in accounting month of a date for closing day s (0 or 31 and
// more: the calendar month): a day after s belongs to the month that closes
// on day s of the next month, others to the month that closes in their own
// month; year and month are those of the closing date.
TGetudo BuiltInGetudo(const QDate& date, int simeBi);

// Start of week 1..6 is Sunday..Friday, 0 Saturday; other values are clamped
// to 0..6. The weekday shown in column `col` (1 = Sunday .. 7 = Saturday).
int ClampStartOfWeek(int startOfWeek);
int ColumnWeekday(int startOfWeek, int col);
// The date of the first day cell: the period's start moved back to the
// weekday of the first column.
QDate FirstDayCell(const QDate& periodStart, int startOfWeek);

// Column widths and row heights for a calendar of width w and height h.
struct TCalendarLayout {
    std::array<int, 7> ColWidths{};
    std::array<int, 9> RowHeights{};
    int DefaultColWidth = 0;
    int DefaultRowHeight = 0;
};
TCalendarLayout CalendarLayout(int width, int height);

}  // namespace CalendarRules

class TMyCalendarModel {
public:
    static constexpr int ColCount = 7;
    static constexpr int RowCount = 9;

    // Starts on today's month (cmNormal), today chosen; `today` replaces the
    // system date (tests fix it).
    explicit TMyCalendarModel(std::function<QDate()> today = {});

    // Notices to the widget: the cells or texts changed (repaint), and the
    // chosen date changed through a user action or Date.
    std::function<void()> Changed;
    std::function<void()> OnDateChange;
    // Today, asked at every rebuild and paint (tests fix it).
    std::function<QDate()> Today;

    TCalendarMode CalendarMode() const { return m_mode; }
    // Raises zk::EAssertionFailed for cmGetudo unless both owner events are
    // set. Switching to cmNormal sets SimeBi to 0.
    void SetCalendarMode(TCalendarMode mode);
    const TDateRangeEvent& OnCalcDateRange() const { return m_onCalcDateRange; }
    // Clearing an event while in cmGetudo raises zk::EAssertionFailed.
    void SetOnCalcDateRange(TDateRangeEvent handler);
    const TDateGetudoEvent& OnCalcDateGetudo() const { return m_onCalcDateGetudo; }
    void SetOnCalcDateGetudo(TDateGetudoEvent handler);

    int Nendo() const { return m_nendo; }
    void SetNendo(int nendo);
    int Getudo() const { return m_getudo; }
    void SetGetudo(int getudo);  // clamped to 1..12
    // 1..30, or 0 / 31 for month end; above 31 is taken as 31.
    int SimeBi() const { return m_simeBi; }
    void SetSimeBi(int simeBi);
    int SimeTuki() const { return m_simeTuki; }
    void SetSimeTuki(int simeTuki);  // clamped to 1..12
    int NendoShift() const { return m_nendoShift; }
    void SetNendoShift(int shift);
    int GetudoShift() const { return m_getudoShift; }
    void SetGetudoShift(int shift);  // clamped to -1..1
    int StartOfWeek() const { return m_startOfWeek; }
    void SetStartOfWeek(int startOfWeek);  // clamped to 0..6

    QDate SimeStartDate() const { return m_extStart; }
    void SetSimeStartDate(const QDate& d);
    QDate SimeEndDate() const { return m_extEnd; }
    void SetSimeEndDate(const QDate& d);
    bool ExtLimit() const { return m_extLimit; }
    void SetExtLimit(bool value);
    bool AlowOutRange() const { return m_alowOutRange; }
    void SetAlowOutRange(bool value) { m_alowOutRange = value; }
    bool WarnOutRange() const { return m_warnOutRange; }
    void SetWarnOutRange(bool value);
    bool AllowSelect() const { return m_allowSelect; }
    void SetAllowSelect(bool value) { m_allowSelect = value; }
    bool StopDraw() const { return m_stopDraw; }
    void SetStopDraw(bool value) { m_stopDraw = value; }

    const THolyDays& HolyDays() const { return m_holyDays; }
    void SetHolyDays(const THolyDays& days);
    void AddHolyDay(const QDate& d);  // ignored when already listed
    void ClearHolyDay();
    bool IsHolyDay(const QDate& d) const { return m_holyDays.contains(d); }

    // The chosen date. A date outside the shown period moves the calendar to
    // its month (built-in rule, then OnCalcDateGetudo), rebuilds and fires
    // OnDateChange; a date inside only moves the selection.
    QDate Date() const { return m_date; }
    void SetDate(const QDate& d);

    // The shown period (empty when the owner gave a start after the end).
    TDatePeriod ThisPeriod() const { return m_period; }
    QDate ThisStartDate() const { return m_period.Start; }
    QDate ThisEndDate() const { return m_period.End; }
    // Within SimeStartDate..SimeEndDate with ExtLimit, else within the shown period.
    bool WithinLimit(const QDate& d) const;

    // Rebuilds period and cells (nothing while StopDraw).
    void UpdateCalendar();

    // The date of a cell: day cells and the today button; invalid elsewhere.
    QDate CellDate(int col, int row) const;
    // Weekday names in row 1, the day of month in day cells ("4/1" for the
    // first day of a month in cmGetudo); empty elsewhere.
    QString CellText(int col, int row) const;
    bool IsDayCell(int col, int row) const { return col >= 0 && col < ColCount && row >= 2 && row <= 7; }
    static bool IsTodayButton(int col, int row) { return col == 0 && row == 8; }
    // The selected cell, (-1, -1) for none.
    int SelectedCol() const { return m_selCol; }
    int SelectedRow() const { return m_selRow; }

    // Whether the selection may move to the cell, applying what choosing it
    // means (see the rules in the source). Fires no event.
    bool SelectCell(int col, int row);
    // A press or a key on a cell: SelectCell, then OnDateChange once when the
    // chosen date changed. True when the owner's date-mouse-down notice
    // applies (a day cell or the today button, and AlowOutRange or a date
    // within the limit).
    bool UserSelectCell(int col, int row);

    // The month buttons: one calendar month (cmNormal) or accounting month
    // (cmGetudo); the chosen date stays.
    void StepMonth(bool forward);
    // cmGetudo: as StepMonth. cmNormal: the chosen date one calendar month
    // back or forward, the day kept but not beyond the new month's length.
    void PrevMonth();
    void NextMonth();

    // Title and bottom texts.
    int TitleLineCount() const;   // 1 in cmNormal; 2 or 3 in cmGetudo
    QString TitleText() const;    // "2024年 3月" / "2024年度 3月"
    QString CalendarYearText() const;  // cmGetudo, 3 lines: "(2023年 4月)"
    QString LimitText() const;    // "24.03.26 ～ 24.04.25"
    bool LimitIsWarning() const;  // red rather than orange
    QString BottomText() const;   // "今日： 2024.03.05    25日〆"

    QDate CurrentToday() const { return Today ? Today() : QDate::currentDate(); }

private:
    void changed() const { if (Changed) Changed(); }
    void fireDateChange() const { if (OnDateChange) OnDateChange(); }
    void setDate(const QDate& d, bool fire);
    void selectDateCell();

    TCalendarMode m_mode = cmNormal;
    TDateRangeEvent m_onCalcDateRange;
    TDateGetudoEvent m_onCalcDateGetudo;
    int m_nendo = 2000;
    int m_getudo = 1;
    int m_simeBi = 31;
    int m_simeTuki = 12;
    int m_nendoShift = 0;
    int m_getudoShift = 0;
    int m_startOfWeek = 1;
    QDate m_extStart, m_extEnd;
    bool m_extLimit = false;
    bool m_alowOutRange = true;
    bool m_warnOutRange = false;
    bool m_allowSelect = true;
    bool m_stopDraw = false;
    THolyDays m_holyDays;
    QDate m_date;
    TDatePeriod m_period;
    QDate m_firstDay;
    QDate m_today;
    int m_selCol = -1;
    int m_selRow = -1;
};
