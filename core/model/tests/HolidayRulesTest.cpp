/*
 * Checks how holiday rules become dated holidays: matching one rule against one date, generating a
 * year or a range, and the built-in rules against known days and totals. The generation first
 * collects the days matched by rules, then adds substitute days for Sunday holidays and bridge
 * days between two holidays. The hand-made rule lists are therefore picked by weekday, and moving
 * one of their dates or years can change which extra days arise. No test changes shared state; the
 * ones that alter the built-in rules work on a copy.
 */
#include "TestSupport.h"
#include "Exceptions.h"
#include "HolidayRules.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

using zk::test::str;

// Two entries for one date would collapse into the later one, and the order is lost. Tests that
// care about duplicates or order look at the list itself.
QHash<QDate, THoliDayDate> byDate(const QList<THoliDayDate>& days)
{
    QHash<QDate, THoliDayDate> h;
    for (const THoliDayDate& d : days) h.insert(d.RecDate, d);
    return h;
}

// Fields not set here, such as the year and the weekday, stay unset and do not restrict the rule,
// so it matches in each year.
THoliDayRule dayRule(const char16_t* name, int month, int day, THoliDayType type = hdPublic)
{
    THoliDayRule r;
    r.Name = QString::fromUtf16(name);
    r.AMonth = month;
    r.ADay = day;
    r.DateType = type;
    return r;
}

// ---------------------------------------------------------------------------
// The built-in rules

TEST(HolidayRules, BuiltInCalendarKnownDays)
{
    const auto days = byDate(MakeHoliDays(DefaultHoliDayRules(), QDate(2000, 1, 1), QDate(2025, 12, 31)));
    struct Case {
        QDate date;
        const char16_t* name;  // nullptr: no holiday
    } cases[] = {
        // fixed days and the law changes of 2007
        {QDate(2001, 1, 1), u"元旦"},
        {QDate(2006, 4, 29), u"みどりの日"},
        {QDate(2007, 4, 29), u"昭和の日"},
        {QDate(2007, 5, 4), u"みどりの日"},
        {QDate(2018, 12, 23), u"天皇誕生日"},
        {QDate(2019, 12, 23), nullptr},
        {QDate(2020, 2, 23), u"天皇誕生日"},
        // weekday rules: n-th Monday, and the fixed days before them
        {QDate(2001, 1, 8), u"成人の日"},
        {QDate(2002, 7, 20), u"海の日"},
        {QDate(2002, 7, 15), nullptr},
        {QDate(2003, 7, 21), u"海の日"},
        {QDate(2003, 7, 20), nullptr},
        {QDate(2002, 9, 15), u"敬老の日"},
        {QDate(2004, 9, 20), u"敬老の日"},
        {QDate(2019, 10, 14), u"体育の日"},
        // equinoxes from the formula, not from the rules' 3/21 and 9/23
        {QDate(2001, 3, 20), u"春分の日"},
        {QDate(2001, 3, 21), nullptr},
        {QDate(2012, 9, 22), u"秋分の日"},
        {QDate(2019, 3, 21), u"春分の日"},
        {QDate(2019, 9, 23), u"秋分の日"},
        {QDate(2020, 9, 22), u"秋分の日"},
        {QDate(2020, 9, 23), nullptr},
        // substitute holidays: after a Sunday holiday, and after a run of holidays
        {QDate(2001, 2, 12), u"振替休日"},
        {QDate(2008, 5, 6), u"振替休日"},
        {QDate(2009, 5, 6), u"振替休日"},
        {QDate(2018, 12, 24), u"振替休日"},
        {QDate(2020, 2, 24), u"振替休日"},
        // days between two holidays; a Saturday counts, a Sunday does not
        {QDate(2002, 5, 4), u"休日"},
        {QDate(2006, 5, 4), u"休日"},
        {QDate(2009, 9, 22), u"休日"},
        {QDate(2015, 9, 22), u"休日"},
        // 2019 and 2020
        {QDate(2019, 4, 30), u"休日"},
        {QDate(2019, 5, 1), u"即位の日"},
        {QDate(2019, 5, 2), u"休日"},
        {QDate(2019, 5, 6), u"振替休日"},
        {QDate(2019, 10, 22), u"即位礼正殿の儀"},
        {QDate(2020, 7, 20), nullptr},
        {QDate(2020, 7, 23), u"海の日"},
        {QDate(2020, 7, 24), u"スポーツの日"},
        {QDate(2020, 8, 10), u"山の日"},
        {QDate(2020, 8, 11), nullptr},
        {QDate(2020, 10, 12), nullptr},
        // the rules from 2021 on
        {QDate(2021, 7, 19), u"海の日"},
        {QDate(2021, 8, 11), u"山の日"},
        {QDate(2021, 10, 11), u"スポーツの日"},
        {QDate(2021, 2, 23), u"天皇誕生日"},
    };
    for (const Case& c : cases) {
        const auto it = days.constFind(c.date);
        if (!c.name) {
            // The streamed text is evaluated only when the check fails, which means that a day was
            // found, so it->Name does not read through the end iterator.
            EXPECT_EQ(it, days.constEnd()) << str(c.date.toString(Qt::ISODate)) << " " << str(it->Name);
            continue;
        }
        // ASSERT and not EXPECT, because the lines below read through the iterator.
        ASSERT_NE(it, days.constEnd()) << str(c.date.toString(Qt::ISODate));
        EXPECT_EQ(it->Name, QString::fromUtf16(c.name)) << str(c.date.toString(Qt::ISODate));
        // Holds for substitute and bridge days in the table too, as the holidays they come from
        // are public ones.
        EXPECT_EQ(it->DateType, hdPublic);
    }
}

TEST(HolidayRules, BuiltInCalendarYearCounts)
{
    // Whole years from 2001 to 2020, and the two ranges the data scripts hold.
    EXPECT_EQ(MakeYearHoliDays(DefaultHoliDayRules(), 2019).size(), 22);
    EXPECT_EQ(MakeYearHoliDays(DefaultHoliDayRules(), 2020).size(), 18);
    // The totals support each other: 328 up to 23 November 2019 plus the 18 days of 2020 make 346.
    EXPECT_EQ(MakeHoliDays(DefaultHoliDayRules(), QDate(2001, 1, 1), QDate(2020, 11, 23)).size(), 346);
    EXPECT_EQ(MakeHoliDays(DefaultHoliDayRules(), QDate(2001, 1, 1), QDate(2019, 11, 23)).size(), 328);
    // Five weeks more than the first range but the same total, since no holiday falls after 23
    // November in 2020.
    EXPECT_EQ(MakeHoliDays(DefaultHoliDayRules(), QDate(2001, 1, 1), QDate(2020, 12, 31)).size(), 346);
}

TEST(HolidayRules, BuiltInRulesAreTheTwentyEightRows)
{
    const auto& rules = DefaultHoliDayRules();
    ASSERT_EQ(rules.size(), 28);
    // DataNo counts from 1 and the list from 0, so rules[10] below is row 11.
    for (int i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].DataNo, i + 1);
    EXPECT_EQ(rules[10].Name, QStringLiteral("海の日"));
    // Week 3 and weekday 2 mean the third Monday, as weekdays count from Sunday = 1. In July 2003
    // that is the 21st.
    EXPECT_EQ(rules[10].AWeek, 3);
    EXPECT_EQ(rules[10].Yobi, 2);
    EXPECT_EQ(rules[10].StartDay, QDate(2003, 1, 1));
    EXPECT_EQ(rules[10].EndDay, QDate(2019, 12, 31));
    EXPECT_EQ(rules[19].AYear, 2019);
    // An invalid date stands for a missing limit, so this rule has no first day.
    EXPECT_FALSE(rules[0].StartDay.isValid());
}

// ---------------------------------------------------------------------------
// The generation on rules of a user's own

TEST(HolidayRules, MatchingFieldsAndRanges)
{
    // With no field and no range set, a rule matches nothing. Taking unset fields as "any" without
    // this exception would turn the whole calendar into holidays.
    THoliDayRule allZero;
    allZero.Name = QStringLiteral("なし");
    THoliDayRule vacation = allZero;
    // A range alone is enough for a match: each day from the 13th to the 15th counts, both ends
    // included.
    vacation.StartDay = QDate(2024, 8, 13);
    vacation.EndDay = QDate(2024, 8, 15);
    THoliDayRule fromOnly = allZero;
    // Without an end the rule stays in force, so a day in 2031 still matches.
    fromOnly.StartDay = QDate(2024, 12, 30);
    THoliDayRule thirdWednesday;
    thirdWednesday.AWeek = 3;
    // Weekday 4 is Wednesday. The Wednesdays of January 2024 are the 3rd, 10th, 17th, 24th and
    // 31st, so the third one is the 17th.
    thirdWednesday.Yobi = 4;
    THoliDayRule leapDay = dayRule(u"閏日", 2, 29);
    leapDay.AYear = 2024;
    // -1 does not count from the end of the month: January 31 is no match.
    THoliDayRule negative = dayRule(u"負", 1, -1);

    struct Case {
        const THoliDayRule* rule;
        QDate date;
        bool match;
    } cases[] = {
        {&allZero, QDate(2024, 1, 1), false},
        {&vacation, QDate(2024, 8, 12), false},
        {&vacation, QDate(2024, 8, 13), true},
        {&vacation, QDate(2024, 8, 15), true},
        {&vacation, QDate(2024, 8, 16), false},
        {&fromOnly, QDate(2024, 12, 29), false},
        {&fromOnly, QDate(2031, 5, 5), true},
        {&thirdWednesday, QDate(2024, 1, 17), true},
        {&thirdWednesday, QDate(2024, 1, 10), false},
        {&thirdWednesday, QDate(2024, 1, 24), false},
        {&leapDay, QDate(2024, 2, 29), true},
        {&leapDay, QDate(2028, 2, 29), false},
        {&negative, QDate(2024, 1, 31), false},
        {&leapDay, QDate(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHoliDayRuleMatch(*c.rule, c.date), c.match)
            << str(c.rule->Name) << " " << str(c.date.toString(Qt::ISODate));
}

TEST(HolidayRules, EquinoxRulesGoByNameNotByFields)
{
    THoliDayRule vernal = dayRule(u"春分の日", 1, 1);  // fields and range are ignored
    vernal.EndDay = QDate(1990, 1, 1);
    THoliDayRule renamed = dayRule(u"春分", 3, 21);    // another name: matched by its fields
    // By its fields this rule would match no day at all, so the match on September 22 can only
    // come from the name.
    THoliDayRule autumnal = dayRule(u"秋分の日", 0, 0);

    EXPECT_TRUE(IsHoliDayRuleMatch(vernal, QDate(2024, 3, 20)));
    EXPECT_FALSE(IsHoliDayRuleMatch(vernal, QDate(2024, 1, 1)));
    EXPECT_TRUE(IsHoliDayRuleMatch(renamed, QDate(2024, 3, 21)));
    EXPECT_FALSE(IsHoliDayRuleMatch(renamed, QDate(2024, 3, 20)));
    EXPECT_TRUE(IsHoliDayRuleMatch(autumnal, QDate(2024, 9, 22)));
    // Outside 1980..2099 the equinoxes are March 21 and September 23.
    EXPECT_TRUE(IsHoliDayRuleMatch(vernal, QDate(2100, 3, 21)));
    EXPECT_TRUE(IsHoliDayRuleMatch(autumnal, QDate(1979, 9, 23)));

    // Without the rule named "春分の日" no vernal equinox is generated.
    QList<THoliDayRule> rules = DefaultHoliDayRules();
    // Index 3 is the vernal equinox, row 4. The list is a copy, the built-in rules stay as they
    // are, and the autumnal equinox is still generated.
    rules.removeAt(3);
    const auto days = byDate(MakeYearHoliDays(rules, 2024));
    EXPECT_FALSE(days.contains(QDate(2024, 3, 20)));
    EXPECT_TRUE(days.contains(QDate(2024, 9, 22)));
}

TEST(HolidayRules, SubstituteAndBridgeDays)
{
    // 2023: January 1 is a Sunday, May 3-5 are Wednesday to Friday.
    const QList<THoliDayRule> rules = {
        dayRule(u"元旦", 1, 1),
        dayRule(u"会社", 1, 2, hdCompany),  // Monday, after a Sunday holiday
        dayRule(u"甲", 3, 4, hdCompany),    // Saturday; the Sunday between is no bridge
        dayRule(u"乙", 3, 6, hdSchool),     // Monday
        dayRule(u"丙", 6, 6, hdCompany),    // Tuesday
        dayRule(u"丁", 6, 8, hdPersonal),   // Thursday: Wednesday between gets its kind
        dayRule(u"戊", 10, 1, hdMemorial),  // Sunday, followed by Monday and Tuesday
        dayRule(u"己", 10, 2, hdPublic),
        dayRule(u"庚", 10, 3, hdPublic),
        dayRule(u"辛", 12, 31, hdPersonal),  // Sunday: no substitute in the next year
    };
    // January 1 is a Sunday and Monday is taken, so the substitute moves on to Tuesday the 3rd.
    // October 1 is pushed past two holidays to the 4th in the same way. Both take their kind from
    // the Sunday holiday, not from the days that were skipped.
    const auto days = byDate(MakeYearHoliDays(rules, 2023));
    struct Case {
        QDate date;
        const char16_t* name;
        THoliDayType type;
    } cases[] = {
        {QDate(2023, 1, 2), u"会社", hdCompany},
        {QDate(2023, 1, 3), u"振替休日", hdPublic},  // the Sunday rule's kind
        {QDate(2023, 3, 5), nullptr, hdNone},
        {QDate(2023, 3, 7), nullptr, hdNone},
        {QDate(2023, 6, 7), u"休日", hdPersonal},
        {QDate(2023, 10, 4), u"振替休日", hdMemorial},
    };
    for (const Case& c : cases) {
        const auto it = days.constFind(c.date);
        if (!c.name) {
            EXPECT_EQ(it, days.constEnd()) << str(c.date.toString(Qt::ISODate));
            continue;
        }
        ASSERT_NE(it, days.constEnd()) << str(c.date.toString(Qt::ISODate));
        EXPECT_EQ(it->Name, QString::fromUtf16(c.name)) << str(c.date.toString(Qt::ISODate));
        EXPECT_EQ(it->DateType, c.type) << str(c.date.toString(Qt::ISODate));
    }
    // Ten days from the rules and three derived ones, January 3, June 7 and October 4. The number
    // also catches an extra day at a date that the table does not ask for.
    EXPECT_EQ(days.size(), 13);
}

TEST(HolidayRules, YearsAreGeneratedOneByOne)
{
    // December 30 and January 1 do not make December 31 a bridge day.
    const QList<THoliDayRule> rules = {dayRule(u"年末", 12, 30), dayRule(u"元旦", 1, 1), dayRule(u"三日", 1, 3)};
    // The range crosses the year boundary on purpose. Within 2025, January 1 and 3 do make the 2nd
    // a bridge day, so the rule itself is at work.
    const auto days = MakeHoliDays(rules, QDate(2024, 12, 1), QDate(2025, 1, 31));
    QList<QDate> dates;
    for (const THoliDayDate& d : days) dates.append(d.RecDate);
    // Compared as a list, which also fixes the order by date across the two years.
    EXPECT_EQ(dates, (QList<QDate>{QDate(2024, 12, 30), QDate(2025, 1, 1), QDate(2025, 1, 2), QDate(2025, 1, 3)}));
    EXPECT_EQ(days[2].Name, QStringLiteral("休日"));

    // A Sunday holiday on December 31 (2023) owes nothing to the next year.
    const auto sunday = MakeHoliDays({dayRule(u"大晦日", 12, 31)}, QDate(2023, 12, 1), QDate(2024, 1, 31));
    // January 1, 2024 is a Monday and would be the substitute day if the years were joined.
    // December 31, 2024 matches the rule too but lies outside the range.
    ASSERT_EQ(sunday.size(), 1);
    EXPECT_EQ(sunday[0].RecDate, QDate(2023, 12, 31));
}

TEST(HolidayRules, LastMatchingRuleNamesTheDay)
{
    const QList<THoliDayRule> rules = {dayRule(u"先", 5, 1, hdCompany), dayRule(u"後", 5, 1, hdBirthday)};
    const auto days = MakeYearHoliDays(rules, 2024);
    // One entry for the day, not two. The later rule supplies both name and kind, so the order of
    // the rules matters.
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0], (THoliDayDate{QDate(2024, 5, 1), QStringLiteral("後"), hdBirthday}));
}

TEST(HolidayRules, RangeArguments)
{
    // A range that ends before it starts is a valid question with an empty answer, while an
    // invalid date or year below is an error of the caller.
    EXPECT_TRUE(MakeHoliDays(DefaultHoliDayRules(), QDate(2024, 2, 1), QDate(2024, 1, 1)).isEmpty());
    EXPECT_TRUE(MakeYearHoliDays({}, 2024).isEmpty());
    // QDate has no year 0, so no first or last day could be made for it.
    EXPECT_THROW(MakeYearHoliDays(DefaultHoliDayRules(), 0), zk::EAssertionFailed);
    EXPECT_THROW(MakeHoliDays(DefaultHoliDayRules(), QDate(), QDate(2024, 1, 1)), zk::EAssertionFailed);
}

}  // namespace
