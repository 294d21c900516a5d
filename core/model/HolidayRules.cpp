/*
 * Turns holiday rules into dated calendar days. A request for a range is split into whole years;
 * each year computes its two equinox days once, tests every day against every rule and adds the
 * bridge and substitute days while walking forward. The single-date check uses the same matching
 * function but knows nothing of those added days. The built-in rules are one constant list shared
 * by every caller.
 */
#include "HolidayRules.h"

#include "Exceptions.h"
#include "ProjectUtil.h"

#include <vector>

int DateToYobi(const QDate& Date)
{
    return Date.dayOfWeek() % 7 + 1;  // Qt: Monday 1 .. Sunday 7
}

int DateToWeekOfMonth(const QDate& Date)
{
    // Days 1 to 7 are the first occurrence of their weekday whatever day the month begins on; the
    // 8th gives 7 / 7 + 1 = 2 and the 31st 30 / 7 + 1 = 5.
    return (Date.day() - 1) / 7 + 1;
}

namespace {

bool fieldMatches(int Field, int Value)
{
    return Field == 0 || Field == Value;
}

// The rule's match with the year's equinox days already computed.
bool ruleMatches(const THoliDayRule& Rule, const QDate& Date, const QDate& Vernal, const QDate& Autumnal)
{
    // The names are tested before anything else because the stored fields of an equinox rule need
    // not agree with the year: the built-in rule says March 21, but 2024 gives March 20.
    if (Rule.Name == SyunbunDayName) return Date == Vernal;
    if (Rule.Name == SyuubunDayName) return Date == Autumnal;
    const bool noFields =
        Rule.AYear == 0 && Rule.AMonth == 0 && Rule.ADay == 0 && Rule.AWeek == 0 && Rule.Yobi == 0;
    // Without this line an empty rule would match every day, since a field of 0 accepts any value.
    if (noFields && !Rule.StartDay.isValid() && !Rule.EndDay.isValid()) return false;
    if (Rule.StartDay.isValid() && Date < Rule.StartDay) return false;
    if (Rule.EndDay.isValid() && Date > Rule.EndDay) return false;
    return fieldMatches(Rule.ADay, Date.day()) && fieldMatches(Rule.AMonth, Date.month()) &&
           fieldMatches(Rule.AYear, Date.year()) && fieldMatches(Rule.AWeek, DateToWeekOfMonth(Date)) &&
           fieldMatches(Rule.Yobi, DateToYobi(Date));
}

void checkYear(int Year)
{
    if (Year < 1 || Year > 9999)
        throw zk::EAssertionFailed(QStringLiteral("休日を生成できない年です: %1").arg(Year));
}

constexpr int Sunday = 1;

}  // namespace

bool IsHoliDayRuleMatch(const THoliDayRule& Rule, const QDate& Date)
{
    if (!Date.isValid()) return false;
    return ruleMatches(Rule, Date, GetSyunbunDate(Date.year()), GetSyuubunDate(Date.year()));
}

QList<THoliDayDate> MakeYearHoliDays(const QList<THoliDayRule>& Rules, int Year)
{
    checkYear(Year);
    const QDate first(Year, 1, 1);
    const int dayCount = first.daysInYear();
    const QDate vernal = GetSyunbunDate(Year);
    const QDate autumnal = GetSyuubunDate(Year);

    // Index = day of the year - 1. A day keeps the last name written to it,
    // as a bridge day may be written after its own step.
    std::vector<bool> matched(dayCount, false);
    std::vector<std::optional<THoliDayDate>> days(dayCount);
    // The kind of a Sunday holiday still waiting for its substitute day.
    bool owed = false;
    THoliDayType owedType = hdNone;

    for (int i = 0; i < dayCount; ++i) {
        const QDate d = first.addDays(i);
        const THoliDayRule* rule = nullptr;
        for (const THoliDayRule& r : Rules) {
            if (ruleMatches(r, d, vernal, autumnal)) rule = &r;
        }
        if (rule) {
            // Only rule matches are marked; bridge and substitute days never count as holidays for
            // a later bridge.
            matched[i] = true;
            days[i] = THoliDayDate{d, rule->Name, rule->DateType};
            // Seen from the later holiday, two days back: in 2009 the built-in rules match
            // September 21 and 23, so the 22nd is written when the loop reaches the 23rd.
            if (i >= 2 && matched[i - 2] && !matched[i - 1] && DateToYobi(d.addDays(-1)) != Sunday)
                days[i - 1] = THoliDayDate{d.addDays(-1), KokuminHoliDayName.toString(), rule->DateType};
            if (DateToYobi(d) == Sunday) {
                owed = true;
                owedType = rule->DateType;
            }
        } else if (owed) {
            // Matched days leave the debt open: May 3, 2009 is a Sunday and the 4th and 5th are
            // holidays too, so the substitute falls on the 6th.
            days[i] = THoliDayDate{d, FurikaeHoliDayName.toString(), owedType};
            owed = false;
        }
    }

    QList<THoliDayDate> out;
    for (auto& day : days) {
        if (day) out.append(std::move(*day));
    }
    return out;
}

QList<THoliDayDate> MakeHoliDays(const QList<THoliDayRule>& Rules, const QDate& From, const QDate& To)
{
    if (!From.isValid() || !To.isValid())
        throw zk::EAssertionFailed(QStringLiteral("休日の生成範囲が日付ではありません。"));
    QList<THoliDayDate> out;
    // This return comes before the year checks, so a reversed range is empty even when its years
    // are out of bounds.
    if (To < From) return out;
    checkYear(From.year());
    checkYear(To.year());
    for (int y = From.year(); y <= To.year(); ++y) {
        // Each year is built whole and trimmed afterwards; a range that starts on May 6, 2009
        // still gets the substitute day owed since May 3.
        for (THoliDayDate& day : MakeYearHoliDays(Rules, y)) {
            if (day.RecDate >= From && day.RecDate <= To) out.append(std::move(day));
        }
    }
    return out;
}

const QList<THoliDayRule>& DefaultHoliDayRules()
{
    static const QList<THoliDayRule> rules = [] {
        struct Row {
            QStringView name;
            int year, month, day, week, yobi;
            QDate start, end;
        };
        const QDate open;
        // The position of a row becomes its DataNo, so a row inserted in the middle renumbers
        // those after it. A holiday that moved has one row per period, with ranges that do not
        // overlap.
        const Row rows[] = {
            {u"元旦", 0, 1, 1, 0, 0, open, open},
            {u"成人の日", 0, 1, 0, 2, 2, open, open},
            {u"建国記念の日", 0, 2, 11, 0, 0, open, open},
            {u"春分の日", 0, 3, 21, 0, 0, open, open},
            {u"みどりの日", 0, 4, 29, 0, 0, open, QDate(2006, 12, 31)},
            {u"昭和の日", 0, 4, 29, 0, 0, QDate(2007, 1, 1), open},
            {u"憲法記念日", 0, 5, 3, 0, 0, open, open},
            {u"みどりの日", 0, 5, 4, 0, 0, QDate(2007, 1, 1), open},
            {u"こどもの日", 0, 5, 5, 0, 0, open, open},
            {u"海の日", 0, 7, 20, 0, 0, open, QDate(2002, 12, 31)},
            {u"海の日", 0, 7, 0, 3, 2, QDate(2003, 1, 1), QDate(2019, 12, 31)},
            {u"山の日", 0, 8, 11, 0, 0, QDate(2016, 1, 1), QDate(2019, 12, 31)},
            {u"敬老の日", 0, 9, 15, 0, 0, open, QDate(2002, 12, 31)},
            {u"敬老の日", 0, 9, 0, 3, 2, QDate(2003, 1, 1), open},
            {u"秋分の日", 0, 9, 23, 0, 0, open, open},
            {u"体育の日", 0, 10, 0, 2, 2, open, QDate(2019, 12, 31)},
            {u"文化の日", 0, 11, 3, 0, 0, open, open},
            {u"勤労感謝の日", 0, 11, 23, 0, 0, open, open},
            {u"天皇誕生日", 0, 12, 23, 0, 0, open, QDate(2018, 12, 31)},
            {u"即位の日", 2019, 5, 1, 0, 0, QDate(2019, 1, 1), QDate(2019, 12, 31)},
            {u"即位礼正殿の儀", 2019, 10, 22, 0, 0, QDate(2019, 1, 1), QDate(2019, 12, 31)},
            {u"海の日", 2020, 7, 23, 0, 0, QDate(2020, 1, 1), QDate(2020, 12, 31)},
            {u"山の日", 2020, 8, 10, 0, 0, QDate(2020, 1, 1), QDate(2020, 12, 31)},
            {u"スポーツの日", 2020, 7, 24, 0, 0, QDate(2020, 1, 1), QDate(2020, 12, 31)},
            {u"天皇誕生日", 0, 2, 23, 0, 0, QDate(2020, 1, 1), open},
            {u"海の日", 0, 7, 0, 3, 2, QDate(2021, 1, 1), open},
            {u"山の日", 0, 8, 11, 0, 0, QDate(2021, 1, 1), open},
            {u"スポーツの日", 0, 10, 0, 2, 2, QDate(2021, 1, 1), open},
        };
        QList<THoliDayRule> list;
        int no = 0;
        for (const Row& r : rows) {
            THoliDayRule rule;
            rule.DataNo = ++no;
            rule.Name = r.name.toString();
            rule.AYear = r.year;
            rule.AMonth = r.month;
            rule.ADay = r.day;
            rule.AWeek = r.week;
            rule.Yobi = r.yobi;
            rule.DateType = hdPublic;
            rule.StartDay = r.start;
            rule.EndDay = r.end;
            list.append(rule);
        }
        return list;
    }();
    return rules;
}
