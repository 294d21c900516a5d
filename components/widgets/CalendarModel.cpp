/*
 * Works out which days a month grid shows, which cell is selected and what the texts say, without
 * painting. CalendarRules holds the stateless date arithmetic; the model keeps the shown year and
 * month, the chosen date and the limits. Most setters store a value and call UpdateCalendar, which
 * derives the period, the first cell, today and the selected cell in that order and then reports
 * the change. Choosing a date outside the shown period first finds the month it belongs to and
 * then takes the same route. Owner handlers may override the built-in period and month.
 */
#include "CalendarModel.h"

#include "Exceptions.h"

#include <algorithm>
#include <cmath>

namespace {

// 1 = Sunday .. 7 = Saturday.
int weekdayOf(const QDate& d) { return d.dayOfWeek() % 7 + 1; }

// Starts with Sunday, so a weekday number of 1 to 7 minus 1 is the index.
constexpr std::array<const char16_t*, 7> ShortDayNames{u"日", u"月", u"火", u"水", u"木", u"金", u"土"};

QString requiredEventsMessage()
{
    return QStringLiteral("月度表示には期間 (OnCalcDateRange) と月度 (OnCalcDateGetudo) を求めるイベントが両方必要です。");
}

}  // namespace

namespace CalendarRules {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysPerMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// A closing day of 0 or 31, or one the month does not have, means the last day: 30 in February
// 2023 gives the 28th. A month outside 1 to 12 has 0 days and yields an invalid date.
QDate ClosingDate(int year, int month, int simeBi)
{
    const int last = DaysPerMonth(year, month);
    const int day = simeBi <= 0 || simeBi >= 31 || simeBi > last ? last : simeBi;
    return QDate(year, month, day);
}

void StepGetudoForward(int& nendo, int& getudo, int simeTuki)
{
    if (++getudo > 12) getudo = 1;
    // The year turns on entering the month after the closing month. With simeTuki 3, 2024/3 steps
    // to 2025/4; with 12 the remainder is 0 and the turn falls on month 1.
    if (getudo == simeTuki % 12 + 1) ++nendo;
}

void StepGetudoBack(int& nendo, int& getudo, int simeTuki)
{
    if (--getudo < 1) getudo = 12;
    // Mirror of the forward step: with simeTuki 3, 2025/4 goes back to 2024/3.
    if (getudo == simeTuki) --nendo;
}

int CalendarYearOf(int nendo, int getudo, int simeTuki, int nendoShift)
{
    // Months after the closing month lie in the calendar year before: with simeTuki 3 and no
    // shift, month 4 of 2024 is April 2023 and month 3 is March 2024. A nendoShift of -1 moves
    // both one year later.
    return (getudo > simeTuki ? nendo - 1 : nendo) - nendoShift;
}

TDatePeriod BuiltInPeriod(TCalendarMode mode, int nendo, int getudo, int simeBi, int simeTuki, int nendoShift)
{
    if (mode == cmNormal) return {QDate(nendo, getudo, 1), ClosingDate(nendo, getudo, 0)};
    const int year = CalendarYearOf(nendo, getudo, simeTuki, nendoShift);
    if (simeBi <= 0 || simeBi >= 31) return {QDate(year, getudo, 1), ClosingDate(year, getudo, 0)};
    const QDate first(year, getudo, 1);
    const QDate prev = first.addMonths(-1);
    // Starting the day after the previous closing leaves no gap between periods. Closing day 20
    // gives 21 February to 20 March. Closing day 30 in March 2023 starts on 1 March, because
    // February already closed on the 28th.
    return {ClosingDate(prev.year(), prev.month(), simeBi).addDays(1), ClosingDate(year, getudo, simeBi)};
}

TGetudo BuiltInGetudo(const QDate& date, int simeBi)
{
    TGetudo g;
    if (!date.isValid()) return g;
    QDate end;
    if (simeBi <= 0 || simeBi >= 31) {
        end = ClosingDate(date.year(), date.month(), 0);
        g.Period = {QDate(date.year(), date.month(), 1), end};
    } else {
        // Days after the closing day belong to the next month: with closing day 20, 25 April falls
        // in 21 April to 20 May and is reported as month 5. Counting from day 1 keeps addMonths
        // from shortening the day.
        QDate month(date.year(), date.month(), 1);
        if (date.day() > simeBi) month = month.addMonths(1);
        end = ClosingDate(month.year(), month.month(), simeBi);
        const QDate prev = month.addMonths(-1);
        g.Period = {ClosingDate(prev.year(), prev.month(), simeBi).addDays(1), end};
    }
    g.Year = end.year();
    g.Month = end.month();
    return g;
}

int ClampStartOfWeek(int startOfWeek) { return std::clamp(startOfWeek, 0, 6); }

int ColumnWeekday(int startOfWeek, int col)
{
    // 0 puts Saturday (7) in the first column, 1 Sunday, 2 Monday. With 2, column 6 is (2 - 1 + 6)
    // % 7 + 1 = 1, Sunday.
    const int first = ClampStartOfWeek(startOfWeek) == 0 ? 7 : ClampStartOfWeek(startOfWeek);
    return (first - 1 + col) % 7 + 1;
}

QDate FirstDayCell(const QDate& periodStart, int startOfWeek)
{
    // Goes back 0 to 6 days. 1 March 2024 is a Friday (6); with Sunday (1) in the first column the
    // grid starts 5 days earlier, on 25 February.
    int back = weekdayOf(periodStart) - ColumnWeekday(startOfWeek, 0);
    if (back < 0) back += 7;
    return periodStart.addDays(-back);
}

TCalendarLayout CalendarLayout(int width, int height)
{
    TCalendarLayout l;
    l.DefaultColWidth = width / 7;
    l.DefaultRowHeight = (height - height / 6 - height / 10 - height / 12) / 6;
    l.ColWidths.fill(l.DefaultColWidth);
    // The columns add up to the full width: 705 gives 100 each with 5 left over, 2 for the first
    // column and 3 for the last.
    const int rest = width % 7;
    l.ColWidths[0] += rest / 2;
    l.ColWidths[6] += rest - rest / 2;
    // Fills all rows, after which title, weekday and bottom rows are overwritten; rows 2 to 7 keep
    // the week height. A height of 240 gives 40, 20, six times 26, and 24.
    l.RowHeights.fill(l.DefaultRowHeight);
    l.RowHeights[0] = height / 6;
    l.RowHeights[1] = height / 12;
    l.RowHeights[8] = height / 10;
    return l;
}

}  // namespace CalendarRules

using namespace CalendarRules;

TMyCalendarModel::TMyCalendarModel(std::function<QDate()> today)
    : Today(std::move(today))
{
    const QDate now = CurrentToday();
    m_nendo = now.year();
    m_getudo = now.month();
    m_date = now;
    UpdateCalendar();
}

void TMyCalendarModel::SetCalendarMode(TCalendarMode mode)
{
    // Checked before anything changes, so a throw leaves the model as it was. Both handlers must
    // be installed first; their setters then refuse to remove one while the mode is cmGetudo.
    if (mode == cmGetudo && (!m_onCalcDateRange || !m_onCalcDateGetudo))
        throw zk::EAssertionFailed(requiredEventsMessage());
    if (mode == m_mode) return;
    m_mode = mode;
    // The normal mode shows whole calendar months, so the closing day returns to month end.
    if (mode == cmNormal) m_simeBi = 0;
    UpdateCalendar();
    changed();
}

void TMyCalendarModel::SetOnCalcDateRange(TDateRangeEvent handler)
{
    if (m_mode == cmGetudo && !handler) throw zk::EAssertionFailed(requiredEventsMessage());
    // Installing a handler rebuilds nothing; it takes effect at the next UpdateCalendar.
    m_onCalcDateRange = std::move(handler);
}

void TMyCalendarModel::SetOnCalcDateGetudo(TDateGetudoEvent handler)
{
    if (m_mode == cmGetudo && !handler) throw zk::EAssertionFailed(requiredEventsMessage());
    m_onCalcDateGetudo = std::move(handler);
}

// Contains a return, so it fits only void functions with nothing left to do after it. `value` is
// evaluated twice and must have no side effects. Clamped values are compared after clamping:
// SetGetudo(13) at month 12 does nothing.
#define ZK_REBUILD_ON_CHANGE(field, value) \
    if ((field) == (value)) return;        \
    (field) = (value);                     \
    UpdateCalendar()

void TMyCalendarModel::SetNendo(int nendo) { ZK_REBUILD_ON_CHANGE(m_nendo, nendo); }
void TMyCalendarModel::SetGetudo(int getudo) { ZK_REBUILD_ON_CHANGE(m_getudo, std::clamp(getudo, 1, 12)); }
void TMyCalendarModel::SetSimeBi(int simeBi) { ZK_REBUILD_ON_CHANGE(m_simeBi, std::clamp(simeBi, 0, 31)); }
void TMyCalendarModel::SetSimeTuki(int simeTuki) { ZK_REBUILD_ON_CHANGE(m_simeTuki, std::clamp(simeTuki, 1, 12)); }
void TMyCalendarModel::SetNendoShift(int shift) { ZK_REBUILD_ON_CHANGE(m_nendoShift, shift); }
void TMyCalendarModel::SetGetudoShift(int shift) { ZK_REBUILD_ON_CHANGE(m_getudoShift, std::clamp(shift, -1, 1)); }
void TMyCalendarModel::SetStartOfWeek(int startOfWeek) { ZK_REBUILD_ON_CHANGE(m_startOfWeek, ClampStartOfWeek(startOfWeek)); }
void TMyCalendarModel::SetExtLimit(bool value) { ZK_REBUILD_ON_CHANGE(m_extLimit, value); }

void TMyCalendarModel::SetSimeStartDate(const QDate& d)
{
    // The limit does not shape the grid, so a change notice is enough and no rebuild is needed.
    m_extStart = d;
    changed();
}

void TMyCalendarModel::SetSimeEndDate(const QDate& d)
{
    m_extEnd = d;
    changed();
}

void TMyCalendarModel::SetWarnOutRange(bool value)
{
    m_warnOutRange = value;
    UpdateCalendar();
}

void TMyCalendarModel::SetHolyDays(const THolyDays& days)
{
    m_holyDays = days;
    changed();
}

void TMyCalendarModel::AddHolyDay(const QDate& d)
{
    if (m_holyDays.contains(d)) return;
    m_holyDays.append(d);
    changed();
}

void TMyCalendarModel::ClearHolyDay()
{
    m_holyDays.clear();
    changed();
}

bool TMyCalendarModel::WithinLimit(const QDate& d) const
{
    if (!d.isValid()) return false;
    // The external limit replaces the shown period as the test; it does not narrow it. A day
    // outside the grid's month can therefore be within the limit.
    if (m_extLimit) return TDatePeriod{m_extStart, m_extEnd}.Contains(d);
    return m_period.Contains(d);
}

void TMyCalendarModel::UpdateCalendar()
{
    // While this is set, period, first cell and selection keep their old values, even though
    // setters have stored new ones; another call is needed afterwards.
    if (m_stopDraw) return;
    const TDatePeriod builtIn = m_mode == cmNormal ? BuiltInPeriod(cmNormal, m_nendo, m_getudo, 0, 12, 0)
                                                   : BuiltInPeriod(cmGetudo, m_nendo, m_getudo, m_simeBi, m_simeTuki,
                                                                   m_nendoShift);
    TDatePeriod period = builtIn;
    if (m_onCalcDateRange) {
        int simeBi = m_simeBi;
        // The handler starts from the built-in period, so one that changes nothing keeps it. The
        // closing day goes through a local so that it is clamped before it is stored.
        m_onCalcDateRange(m_nendo, m_getudo, simeBi, period.Start, period.End);
        m_simeBi = std::clamp(simeBi, 0, 31);
    }
    // An owner that gives no usable period gets an empty one: every day
    // shows as outside it, and the grid stays on the built-in month.
    if (period.IsEmpty()) period = {};
    m_period = period;
    // The start of the built-in period stands in for an empty one, so the grid still has a valid
    // first day.
    m_firstDay = FirstDayCell(period.IsEmpty() ? builtIn.Start : period.Start, m_startOfWeek);
    m_today = CurrentToday();
    // Has to follow m_firstDay, from which the cell is counted.
    selectDateCell();
    changed();
}

void TMyCalendarModel::selectDateCell()
{
    m_selCol = m_selRow = -1;
    if (!m_date.isValid()) return;
    // With the first cell on 25 February 2024, 15 March is 19 days on: column 5, row 19 / 7 + 2 =
    // 4. Dates outside the 42 cells leave the selection at -1.
    const qint64 n = m_firstDay.daysTo(m_date);
    if (n < 0 || n >= 42) return;
    m_selCol = int(n % 7);
    m_selRow = int(n / 7) + 2;
}

QDate TMyCalendarModel::CellDate(int col, int row) const
{
    // Inverse of selectDateCell: row 2, column 0 is m_firstDay.
    if (IsDayCell(col, row)) return m_firstDay.addDays((row - 2) * 7 + col);
    if (IsTodayButton(col, row)) return m_today;
    return {};
}

QString TMyCalendarModel::CellText(int col, int row) const
{
    if (row == 1 && col >= 0 && col < ColCount)
        return QString::fromUtf16(ShortDayNames[std::size_t(ColumnWeekday(m_startOfWeek, col) - 1)]);
    if (!IsDayCell(col, row)) return {};
    const QDate d = CellDate(col, row);
    // A period with a closing day can span two months, so the first of a month also names the
    // month, as in 3/1.
    if (m_mode == cmGetudo && d.day() == 1) return QStringLiteral("%1/%2").arg(d.month()).arg(d.day());
    return QString::number(d.day());
}

void TMyCalendarModel::SetDate(const QDate& d) { setDate(d, true); }

// `fire` matters only when the calendar moves to another period. SelectCell passes false because
// UserSelectCell compares the dates and raises the event itself.
void TMyCalendarModel::setDate(const QDate& d, bool fire)
{
    if (!d.isValid()) return;
    if (!m_period.Contains(d)) {
        // Set before UpdateCalendar, which looks up the selected cell from it.
        m_date = d;
        const TGetudo g = BuiltInGetudo(d, m_mode == cmGetudo ? m_simeBi : 0);
        m_nendo = g.Year;
        m_getudo = g.Month;
        if (m_onCalcDateGetudo) {
            int year = m_nendo, month = m_getudo, simeBi = m_simeBi;
            QDate start = g.Period.Start, end = g.Period.End;
            // The handler receives the built-in guess and may replace year, month and closing day.
            // The start and end it leaves are not stored; UpdateCalendar works out the period
            // again from the month.
            m_onCalcDateGetudo(d, year, month, simeBi, start, end);
            m_nendo = year;
            m_getudo = std::clamp(month, 1, 12);
            m_simeBi = std::clamp(simeBi, 0, 31);
        }
        UpdateCalendar();
        if (fire) fireDateChange();
    } else if (d != m_date) {
        m_date = d;
        selectDateCell();
        changed();
    }
}

// Choosing a cell:
// - nothing with AllowSelect off; only day cells and the today button;
// - a date of the shown period is chosen when it is within the limit or
//   AlowOutRange is on (the today button moves the calendar to today and
//   never stays selected);
// - a date outside the shown period is chosen in place when within the
//   limit, or, with AlowOutRange, moves the calendar to its month.
bool TMyCalendarModel::SelectCell(int col, int row)
{
    if (!m_allowSelect) return false;
    const bool day = IsDayCell(col, row);
    const bool todayButton = IsTodayButton(col, row);
    if (!day && !todayButton) return false;
    const QDate d = CellDate(col, row);
    const bool inLimit = WithinLimit(d);
    if (m_period.Contains(d)) {
        // A day of the shown period can miss the limit only when the external limit is on.
        if (!inLimit && !m_alowOutRange) return false;
        if (todayButton) {
            // Asks for today again instead of using the cell's date, which dates from the last
            // UpdateCalendar and is a day old after midnight.
            setDate(CurrentToday(), false);
            return false;
        }
        m_date = d;
        m_selCol = col;
        m_selRow = row;
        changed();
        return true;
    }
    if (inLimit) {
        if (todayButton) {
            setDate(CurrentToday(), false);
            return false;
        }
        // Assigned directly, since setDate would move the calendar to the month of a date outside
        // the shown period.
        m_date = d;
        m_selCol = col;
        m_selRow = row;
        changed();
        return true;
    }
    if (m_alowOutRange) setDate(d, false);
    // False means that no cell became selected here, not that the date is unchanged, which is why
    // UserSelectCell compares dates.
    return false;
}

bool TMyCalendarModel::UserSelectCell(int col, int row)
{
    const QDate before = m_date;
    const QDate cellDate = CellDate(col, row);
    // Worked out before SelectCell, which may rebuild the grid and put another date into the same
    // cell.
    const bool applies = (IsDayCell(col, row) || IsTodayButton(col, row)) && (m_alowOutRange || WithinLimit(cellDate));
    SelectCell(col, row);
    if (m_date != before) fireDateChange();
    return applies;
}

void TMyCalendarModel::StepMonth(bool forward)
{
    if (m_mode == cmGetudo) {
        // Only the shown month moves; m_date stays, and the selection disappears when that date is
        // no longer in the grid.
        if (forward) StepGetudoForward(m_nendo, m_getudo, m_simeTuki);
        else StepGetudoBack(m_nendo, m_getudo, m_simeTuki);
    } else {
        const QDate month = QDate(m_nendo, m_getudo, 1).addMonths(forward ? 1 : -1);
        m_nendo = month.year();
        m_getudo = month.month();
    }
    UpdateCalendar();
}

void TMyCalendarModel::PrevMonth()
{
    if (m_mode == cmGetudo) StepMonth(false);
    else SetDate(m_date.addMonths(-1));
}

void TMyCalendarModel::NextMonth()
{
    if (m_mode == cmGetudo) StepMonth(true);
    else SetDate(m_date.addMonths(1));
}

int TMyCalendarModel::TitleLineCount() const
{
    if (m_mode == cmNormal) return 1;
    // With closing month 12 and no shifts, year and month equal the calendar's; any other setting
    // can make them differ and adds a third line.
    return m_simeTuki != 12 || m_nendoShift != 0 || m_getudoShift != 0 ? 3 : 2;
}

QString TMyCalendarModel::TitleText() const
{
    if (m_mode == cmNormal) return QStringLiteral("%1年 %2月").arg(m_nendo).arg(m_getudo);
    return QStringLiteral("%1年度 %2月").arg(m_nendo).arg(m_getudo);
}

QString TMyCalendarModel::CalendarYearText() const
{
    int year = CalendarYearOf(m_nendo, m_getudo, m_simeTuki, m_nendoShift);
    // The shift is clamped to -1..1, so a single wrap is enough: month 1 of 2024 with shift 1
    // becomes month 12 of 2023.
    int month = m_getudo - m_getudoShift;
    if (month < 1) {
        month += 12;
        --year;
    } else if (month > 12) {
        month -= 12;
        ++year;
    }
    return QStringLiteral("(%1年 %2月)").arg(year).arg(month);
}

QString TMyCalendarModel::LimitText() const
{
    // An open end of the limit shows as nothing, with the separator still in place.
    auto text = [](const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yy.MM.dd")) : QString(); };
    return text(m_extStart) + QStringLiteral(" ～ ") + text(m_extEnd);
}

bool TMyCalendarModel::LimitIsWarning() const
{
    // No warning only when choosing outside is allowed, WarnOutRange is off and the limit matches
    // the shown period on both ends.
    return !m_alowOutRange || m_warnOutRange || m_period.Start != m_extStart || m_period.End != m_extEnd;
}

QString TMyCalendarModel::BottomText() const
{
    QString text = QStringLiteral("今日： ") + CurrentToday().toString(QStringLiteral("yyyy.MM.dd"));
    if (m_mode == cmGetudo)
        text += m_simeBi >= 1 && m_simeBi <= 30 ? QStringLiteral("    %1日〆").arg(m_simeBi) : QStringLiteral("     月末〆");
    return text;
}
