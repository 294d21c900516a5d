// The calendar rows that new books and the calendar reset get are the days
// the holiday rules give, and the rules in them are the built-in ones.
#include "HolidayRules.h"
#include "Resources.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// dataNo stays text because a row carries either a literal number or the expression
// GEN_ID(DATELIST, 1), and the two tests below each require one of these forms.
struct ScriptDay {
    QString dataNo;
    THoliDayDate day;
};

// Reads the day rows in script order by matching the whole INSERT statement, fixed columns
// included. A row that differs in one of those columns is skipped without an error, so callers
// compare the number of "INSERT INTO DATELIST" texts with the size of the result.
QList<ScriptDay> scriptDays(const QString& script)
{
    static const QRegularExpression row(QStringLiteral(
        "INSERT INTO DATELIST \\(DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, UPDATETIME\\) "
        "VALUES \\((\\d+|GEN_ID\\(DATELIST, 1\\)), '(\\d{4}-\\d\\d-\\d\\d)', '([^']*)', (\\d+), NULL, False, "
        "'SYSTEM', '2000-01-01 00:00:00'\\);"));
    QList<ScriptDay> out;
    for (auto it = row.globalMatch(script); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(1),
                    {QDate::fromString(m.captured(2), Qt::ISODate), m.captured(3), THoliDayType(m.captured(4).toInt())}});
    }
    return out;
}

// Takes the literal with its quotes: for '2007-01-01' mid(1, 10) drops the opening quote and stops
// before the closing one. NULL becomes an invalid QDate, which compares equal to another unset
// date.
QDate scriptDate(const QString& literal)
{
    return literal == QLatin1String("NULL") ? QDate() : QDate::fromString(literal.mid(1, 10), Qt::ISODate);
}

QList<THoliDayRule> scriptRules(const QString& script)
{
    // Groups 9 and 10 capture the quotes along with the date, which is how scriptDate tells a date
    // from NULL.
    static const QRegularExpression row(QStringLiteral(
        "INSERT INTO DATEMST \\(DATANO, NAME, AYEAR, AMONTH, ADAY, AWEEK, YOBI, DATETYPE, STARTDAY, ENDDAY, DELETED, "
        "UPDATEUSER, UPDATETIME\\) VALUES \\((\\d+), '([^']*)', (\\d+), (\\d+), (\\d+), (\\d+), (\\d+), (\\d+), "
        "(NULL|'[-\\d]+'), (NULL|'[-\\d]+'), False, 'SYSTEM', '2000-01-01 00:00:00'\\);"));
    QList<THoliDayRule> out;
    for (auto it = row.globalMatch(script); it.hasNext();) {
        const auto m = it.next();
        THoliDayRule r;
        r.DataNo = m.captured(1).toInt();
        r.Name = m.captured(2);
        r.AYear = m.captured(3).toInt();
        r.AMonth = m.captured(4).toInt();
        r.ADay = m.captured(5).toInt();
        r.AWeek = m.captured(6).toInt();
        r.Yobi = m.captured(7).toInt();
        r.DateType = THoliDayType(m.captured(8).toInt());
        r.StartDay = scriptDate(m.captured(9));
        r.EndDay = scriptDate(m.captured(10));
        out.append(r);
    }
    return out;
}

// ASSERT_* returns from the enclosing function, so this helper must be void, and a failed
// assertion ends only the helper while the calling test goes on.
void expectBuiltInRules(const QString& script)
{
    const QList<THoliDayRule> rules = scriptRules(script);
    ASSERT_EQ(script.count(QStringLiteral("INSERT INTO DATEMST")), 28) << "every rule row is in the expected form";
    const QList<THoliDayRule>& builtIn = DefaultHoliDayRules();
    // The loop indexes both lists with one counter, so the sizes must agree before it starts.
    ASSERT_EQ(rules.size(), builtIn.size());
    // Rules are compared by position, so a script with the right rules in another order fails too.
    for (int i = 0; i < rules.size(); ++i) {
        const THoliDayRule& a = rules[i];
        const THoliDayRule& b = builtIn[i];
        EXPECT_TRUE(a.DataNo == b.DataNo && a.Name == b.Name && a.AYear == b.AYear && a.AMonth == b.AMonth &&
                    a.ADay == b.ADay && a.AWeek == b.AWeek && a.Yobi == b.Yobi && a.DateType == b.DateType &&
                    a.StartDay == b.StartDay && a.EndDay == b.EndDay)
            << "rule " << b.DataNo;
    }
}

// Generates the days again from 2001-01-01 up to end and compares them one by one with the
// script's rows. Order counts, and the name and type are compared as well as the date, through the
// equality of THoliDayDate.
void expectDays(const QList<ScriptDay>& rows, const QDate& end)
{
    const QList<THoliDayDate> expected = MakeHoliDays(DefaultHoliDayRules(), QDate(2001, 1, 1), end);
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].day, expected[i]) << "row " << i + 1 << " " << rows[i].day.RecDate.toString(Qt::ISODate).toStdString();
}

TEST(CalendarScripts, InitialDataHoldsTheGeneratedHolidays)
{
    const QString script = zk::resources::sqlScript(QStringLiteral("InsertSampleData"));
    const QList<ScriptDay> rows = scriptDays(script);
    EXPECT_EQ(script.count(QStringLiteral("INSERT INTO DATELIST")), rows.size()) << "every day row is in the expected form";
    ASSERT_EQ(rows.size(), 346);
    // The numbers must run from 1 to 346 without a gap and in row order.
    for (int i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].dataNo, QString::number(i + 1));
    // The last row is also the end date handed to expectDays, so the generated list stops at the
    // same holiday and not at the end of the year.
    EXPECT_EQ(rows.last().day.RecDate, QDate(2020, 11, 23));
    expectDays(rows, QDate(2020, 11, 23));
    expectBuiltInRules(script);
}

TEST(CalendarScripts, ResetHoldsTheGeneratedHolidaysUpTo2019)
{
    const QString script = zk::resources::sqlScript(QStringLiteral("ResetCalender"));
    const QList<ScriptDay> rows = scriptDays(script);
    EXPECT_EQ(script.count(QStringLiteral("INSERT INTO DATELIST")), rows.size());
    ASSERT_EQ(rows.size(), 328);
    // Here the numbers come from the database generator, so a literal DATANO in a row is an error.
    for (const ScriptDay& r : rows) ASSERT_EQ(r.dataNo, QStringLiteral("GEN_ID(DATELIST, 1)"));
    expectDays(rows, QDate(2019, 11, 23));
    expectBuiltInRules(script);

    // One transaction of the caller's: the old days go first, the rules are
    // replaced after the days, and nothing commits on its own.
    const qsizetype deleteDays = script.indexOf(QStringLiteral("DELETE FROM DATELIST WHERE RECDATE >= '2001/01/01';"));
    const qsizetype deleteRules = script.indexOf(QStringLiteral("DELETE FROM DATEMST;"));
    // indexOf gives -1 for a missing text, and -1 would pass the "less than" check that follows,
    // so presence is asserted first.
    ASSERT_GE(deleteDays, 0);
    EXPECT_LT(deleteDays, script.indexOf(QStringLiteral("INSERT INTO DATELIST")));
    // lastIndexOf and indexOf together place the rule deletion between the last day row and the
    // first rule row. A missing deletion gives -1 and fails here.
    EXPECT_GT(deleteRules, script.lastIndexOf(QStringLiteral("INSERT INTO DATELIST")));
    EXPECT_LT(deleteRules, script.indexOf(QStringLiteral("INSERT INTO DATEMST")));
    EXPECT_FALSE(script.contains(QStringLiteral("COMMIT")));
}

}  // namespace
