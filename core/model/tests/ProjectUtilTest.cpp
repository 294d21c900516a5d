/*
 * Pins down shared helpers for closing dates and fiscal months, amounts and cell formulas, paths
 * and CP932 text, SQL literals and parameters, and generated identifiers. Tables of inputs and
 * expected outputs drive many of the tests, and the text streamed after a check names the failing
 * row. Where a refused call or a stale output matters, the output starts from a sentinel. Tests
 * that change the global currency decimals or the application version put the old value back,
 * because later tests share the process.
 */
#include "TestSupport.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "ProjectUtil.h"

#include <QCoreApplication>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>

using zk::Currency;

namespace {

using zk::test::str;
std::string str(Currency c) { return c.toString().toStdString(); }

// ---------------------------------------------------------------------------
// Dates

TEST(ProjectUtilDates, SimebiDate)
{
    // Day 0 and a day past the month's end both stand for its last day, so February 2024 gives the
    // 29th for 0 and for 30. A negative day or month 13 throws instead.
    struct Case {
        int year, month, day;
        QDate expected;
    } cases[] = {
        {2024, 2, 0, QDate(2024, 2, 29)},  {2023, 2, 31, QDate(2023, 2, 28)}, {2024, 2, 29, QDate(2024, 2, 29)},
        {2024, 2, 30, QDate(2024, 2, 29)}, {2024, 4, 30, QDate(2024, 4, 30)}, {2024, 4, 15, QDate(2024, 4, 15)},
        {2024, 4, 1, QDate(2024, 4, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(GetSimebiDate(c.year, c.month, c.day), c.expected) << c.month << "/" << c.day;
    EXPECT_THROW(GetSimebiDate(2024, 13, 1), zk::EConvertError);
    EXPECT_THROW(GetSimebiDate(2024, 1, -1), zk::EConvertError);
}

TEST(ProjectUtilDates, SimebiKikan)
{
    // A period runs from the day after the previous month's closing date to this month's. With day
    // 25, March 2024 starts on 26 February. With day 30, February 2024 closes on the 29th, so
    // March starts on the 1st. Day 0 closes at the month's end, as in GetSimebiDate.
    struct Case {
        int year, month, closingDay;
        QDate start, end;  // invalid: no period
    } cases[] = {
        {2024, 3, 25, QDate(2024, 2, 26), QDate(2024, 3, 25)},
        {2024, 3, 30, QDate(2024, 3, 1), QDate(2024, 3, 30)},
        {2023, 3, 30, QDate(2023, 3, 1), QDate(2023, 3, 30)},
        {2024, 2, 31, QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {2023, 2, 0, QDate(2023, 2, 1), QDate(2023, 2, 28)},
        {2024, 1, 25, QDate(2023, 12, 26), QDate(2024, 1, 25)},
        {2024, 1, 1, QDate(2023, 12, 2), QDate(2024, 1, 1)},
        // February clamps its closing date; the period still begins right
        // after January's (which ends 30 January), never overlapping it.
        {2023, 2, 30, QDate(2023, 1, 31), QDate(2023, 2, 28)},
        {2024, 3, 32, QDate(), QDate()},
        {2024, 13, 25, QDate(), QDate()},
        {2024, 3, -1, QDate(), QDate()},
    };
    for (const Case& c : cases) {
        // A refused period must leave both output dates alone, which this sentinel makes visible.
        // An invalid start in the row marks such a refusal.
        const QDate untouched(2000, 1, 1);
        QDate start = untouched, end = untouched;
        const bool ok = GetSimebiKikan(start, end, c.year, c.month, c.closingDay);
        ASSERT_EQ(ok, c.start.isValid()) << c.year << "/" << c.month << " day " << c.closingDay;
        EXPECT_EQ(start, ok ? c.start : untouched) << c.month << " day " << c.closingDay;
        EXPECT_EQ(end, ok ? c.end : untouched) << c.month << " day " << c.closingDay;
    }
}

TEST(ProjectUtilDates, ClosingPeriodsOfAYearFollowEachOtherWithoutGapOrOverlap)
{
    for (int closingDay = 1; closingDay <= 31; ++closingDay) {
        // Stays invalid until January has been computed, so the comparison starts with February.
        QDate prevEnd;
        for (int month = 1; month <= 12; ++month) {
            QDate start, end;
            ASSERT_TRUE(GetSimebiKikan(start, end, 2023, month, closingDay));
            if (prevEnd.isValid()) EXPECT_EQ(start, prevEnd.addDays(1)) << "day " << closingDay << " month " << month;
            EXPECT_LE(start, end);
            prevEnd = end;
        }
    }
}

TEST(ProjectUtilDates, NendoMonthSteps)
{
    // The year here is the fiscal year, so it changes after the closing month simeTuki and not
    // after December. With a March closing, 2024/3 is followed by 2025/4, while 2024/12 is
    // followed by 2024/1.
    struct Case {
        int simeTuki, year, month, nextYear, nextMonth;
    } cases[] = {
        {3, 2024, 3, 2025, 4},   // the fiscal year ends with March
        {3, 2024, 12, 2024, 1},  // January still belongs to the same fiscal year
        {3, 2024, 4, 2024, 5},
        {12, 2024, 12, 2025, 1},
        {12, 2024, 5, 2024, 6},
        {11, 2024, 11, 2025, 12},
        {11, 2025, 12, 2025, 1},
    };
    for (const Case& c : cases) {
        int year = c.year, month = c.month;
        IncNendoMonth(year, month, c.simeTuki);
        EXPECT_EQ(year, c.nextYear) << c.simeTuki << ": " << c.month;
        EXPECT_EQ(month, c.nextMonth) << c.simeTuki << ": " << c.month;
        DecNendoMonth(year, month, c.simeTuki);
        EXPECT_EQ(year, c.year) << c.simeTuki << ": back from " << c.nextMonth;
        EXPECT_EQ(month, c.month) << c.simeTuki << ": back from " << c.nextMonth;
    }
    // Twelve steps from the first month of a fiscal year reach the first month of the next.
    for (int simeTuki = 1; simeTuki <= 12; ++simeTuki) {
        // The month after the closing one opens the fiscal year; the modulo wraps December, so 3
        // gives 4 and 12 gives 1. The year has to hold for eleven steps and change on the twelfth.
        int year = 2024, month = simeTuki % 12 + 1;
        for (int i = 0; i < 12; ++i) {
            IncNendoMonth(year, month, simeTuki);
            if (i < 11) EXPECT_EQ(year, 2024) << simeTuki << " step " << i;
        }
        EXPECT_EQ(year, 2025) << simeTuki;
        EXPECT_EQ(month, simeTuki % 12 + 1) << simeTuki;
    }
}

TEST(ProjectUtilDates, EncodeDateClampDayAndDayDiff)
{
    // Only days past the month's end are clamped here. Day 0 throws, unlike in GetSimebiDate,
    // where it means the last day.
    EXPECT_EQ(EncodeDateClampDay(2023, 2, 31), QDate(2023, 2, 28));
    EXPECT_EQ(EncodeDateClampDay(2024, 2, 31), QDate(2024, 2, 29));
    EXPECT_EQ(EncodeDateClampDay(2024, 4, 10), QDate(2024, 4, 10));
    EXPECT_THROW(EncodeDateClampDay(2024, 4, 0), zk::EConvertError);
    EXPECT_THROW(EncodeDateClampDay(2024, 0, 1), zk::EConvertError);

    EXPECT_EQ(DayDiff(QDate(2024, 3, 1), QDate(2024, 2, 1)), 29);
    EXPECT_EQ(DayDiff(QDate(2024, 1, 1), QDate(2024, 1, 2)), -1);
    // Counts calendar days and not elapsed time: these moments are two minutes apart, but midnight
    // lies between them, so the result is 1.
    EXPECT_EQ(DayDiff(QDateTime(QDate(2024, 1, 2), QTime(0, 1)), QDateTime(QDate(2024, 1, 1), QTime(23, 59))), 1);
    EXPECT_THROW(DayDiff(QDate(), QDate(2024, 1, 1)), zk::EConvertError);
}

TEST(ProjectUtilDates, Equinoxes)
{
    // Neighbouring years are listed where the day moves: the vernal equinox goes from 21 March in
    // 1979 to 20 March in 1980, and from 20 March in 2099 to 21 March in 2100.
    struct Case {
        int year, vernalDay, autumnalDay;
    } cases[] = {
        {1980, 20, 23}, {2000, 20, 23}, {2012, 20, 22}, {2023, 21, 23}, {2024, 20, 22},
        {2025, 20, 23}, {2026, 20, 23}, {2099, 20, 23}, {1979, 21, 23}, {2100, 21, 23},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetSyunbunDate(c.year), QDate(c.year, 3, c.vernalDay)) << c.year;
        EXPECT_EQ(GetSyuubunDate(c.year), QDate(c.year, 9, c.autumnalDay)) << c.year;
    }
}

TEST(ProjectUtilDates, NenGetuStrToDate)
{
    const std::pair<const char*, QDate> cases[] = {
        {"2024年3月", QDate(2024, 3, 1)},
        {"2024年12月", QDate(2024, 12, 1)},
        {"2024/03", QDate(2024, 3, 1)},
        {"2024/3/15", QDate(2024, 3, 1)},
    };
    for (const auto& [text, date] : cases) EXPECT_EQ(NenGetuStrToDate(QString::fromUtf8(text)), date) << text;
    for (const char* bad : {"", "abc", "2024年13月", "2024年"})
        EXPECT_THROW(NenGetuStrToDate(QString::fromUtf8(bad)), zk::EConvertError) << bad;
}

// ---------------------------------------------------------------------------
// Amounts

class ProjectUtilBookDecimals : public ::testing::Test {
protected:
    void TearDown() override { FormatSettings().CurrencyDecimals = m_decimals; }
    // Read when the fixture is built, before the test body changes the global value. TearDown also
    // runs after a failed assertion, so the restore is not skipped.
    int m_decimals = FormatSettings().CurrencyDecimals;
};

TEST_F(ProjectUtilBookDecimals, GakuToStrUsesTheBookDecimals)
{
    FormatSettings().CurrencyDecimals = 0;
    EXPECT_EQ(str(GakuToStr(Currency::parse(u"1234567"))), "1,234,567");
    EXPECT_EQ(str(GakuToStr(Currency::parse(u"-1234.5"))), "-1,235");
    FormatSettings().CurrencyDecimals = 2;
    EXPECT_EQ(str(GakuToStr(Currency::parse(u"1234.5"))), "1,234.50");
    EXPECT_EQ(str(GakuToStr(Currency())), "0.00");
}

// One entry into an amount cell, where current is the amount the cell already holds. The message
// is compared only when result is null.
struct FormulaCase {
    const char* text;
    bool useFormula;
    const char* current;
    const char* result;  // nullptr: raises `message`
    const char* message;
};

const char* const BadFormula = "式が正しくありません。";
const char* const DivByZero = "0で除算できません。";
const char* const CannotCalc = "計算できません。";

class CalcFormulaCases : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(CalcFormulaCases, Evaluates)
{
    const FormulaCase& c = GetParam();
    const Currency current = Currency::parse(QString::fromUtf8(c.current));
    if (c.result) {
        EXPECT_EQ(str(CalcFormula(QString::fromUtf8(c.text), c.useFormula, current)), c.result);
        return;
    }
    try {
        const Currency v = CalcFormula(QString::fromUtf8(c.text), c.useFormula, current);
        FAIL() << "no exception, got " << str(v);
    } catch (const zk::Exception& e) {
        EXPECT_EQ(str(e.message()), c.message);
    }
}

// A leading operator works on the cell's amount: -500 on 1000 gives 500. When a second operator
// follows, the leading sign belongs to the first number and the cell is ignored, so -5-3 gives -8
// and +5-3 gives 2. Results are rounded to four decimals: 0.0001*0.5 is 0.00005 and becomes
// 0.0001. CannotCalc marks results beyond the range of Currency. Test names use the index because
// GoogleTest does not accept the characters of a formula in a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalcFormulaCases,
    ::testing::Values(
        FormulaCase{"", true, "100", "0", nullptr},
        FormulaCase{"  ", true, "100", "0", nullptr},
        FormulaCase{"1,000", true, "0", "1000", nullptr},
        FormulaCase{"\\1,000", true, "0", "1000", nullptr},
        FormulaCase{"$5", true, "0", "5", nullptr},
        FormulaCase{"-5-3", true, "100", "-8", nullptr},
        FormulaCase{"-500", true, "1000", "500", nullptr},   // subtracts from the cell's value
        FormulaCase{"-500", false, "1000", "-500", nullptr},
        FormulaCase{"*2", true, "1000", "2000", nullptr},
        FormulaCase{"/3", true, "10", "3.3333", nullptr},
        FormulaCase{"+5*3", true, "100", "15", nullptr},
        FormulaCase{"+5-3", true, "100", "2", nullptr},
        FormulaCase{"-5+3", true, "100", "-2", nullptr},
        FormulaCase{"5*-3", true, "100", "-15", nullptr},
        FormulaCase{" 10 + 5 ", true, "0", "15", nullptr},
        FormulaCase{"1,000*1.08", true, "0", "1080", nullptr},
        FormulaCase{"20/3", true, "0", "6.6667", nullptr},
        FormulaCase{"0.0001*0.5", true, "0", "0.0001", nullptr},
        FormulaCase{"1,000/0", true, "0", nullptr, DivByZero},
        FormulaCase{"/0", true, "5", nullptr, DivByZero},
        FormulaCase{"12a", true, "0", nullptr, BadFormula},
        FormulaCase{"12a", false, "0", nullptr, BadFormula},
        FormulaCase{"1+2", false, "0", nullptr, BadFormula},  // no formulas: one amount only
        FormulaCase{"1+2+3", true, "0", nullptr, BadFormula},
        FormulaCase{"-5-3-1", true, "0", nullptr, BadFormula},
        FormulaCase{"-", true, "0", nullptr, BadFormula},
        FormulaCase{"5*", true, "0", nullptr, BadFormula},
        FormulaCase{"--5", true, "0", nullptr, BadFormula},
        FormulaCase{"900000000000000*2", true, "0", nullptr, CannotCalc},
        FormulaCase{"+1", true, "922337203685477", nullptr, CannotCalc}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ProjectUtilAmounts, CheckInputGakuBounds)
{
    const char* const message = "入力値が不正です。\r\n入力し直すか、エスケープキーでクリアしてください。";
    // The accepted range is narrower than that of Currency and not symmetric: the last accepted
    // amounts are 92233720368547.758 and -9223372036854.7758, and one ten-thousandth further is
    // refused. Integers, doubles and Currency values in the QVariant are bounded too, and an empty
    // or null value is an error, not zero.
    struct Case {
        QVariant value;
        std::optional<const char*> accepted;  // the amount, or nullopt for the error
    } cases[] = {
        {QStringLiteral("1000"), "1000"},
        {QStringLiteral("1,000.5"), "1000.5"},
        {QStringLiteral("92233720368547.758"), "92233720368547.758"},
        {QStringLiteral("92233720368547.7581"), std::nullopt},
        {QStringLiteral("-9223372036854.7758"), "-9223372036854.7758"},
        {QStringLiteral("-9223372036854.7759"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QVariant(), std::nullopt},
        {QVariant(12), "12"},
        {QVariant(qint64(-9223372036854)), "-9223372036854"},
        {QVariant(qint64(-9223372036855)), std::nullopt},
        {QVariant(1.5), "1.5"},
        {QVariant(1e300), std::nullopt},
        {QVariant::fromValue(Currency::parse(u"7.25")), "7.25"},
        {QVariant::fromValue(Currency::max()), std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.accepted) {
            EXPECT_EQ(str(CheckInputGaku(c.value)), *c.accepted) << str(c.value.toString());
            continue;
        }
        try {
            CheckInputGaku(c.value);
            ADD_FAILURE() << "accepted " << str(c.value.toString());
        } catch (const zk::EConvertError& e) {
            EXPECT_EQ(str(e.message()), message);
        }
    }
}

TEST(ProjectUtilAmounts, IsNumberText)
{
    // Whole numbers within 32 bits only: 1.5 and 99999999999 are refused. So is -1, although -2
    // passes, and a plain integer conversion would not reproduce that.
    const std::pair<const char*, bool> cases[] = {{"12", true},  {"0", true},    {"-2", true},          {"-1", false},
                                                  {"abc", false}, {"", false},   {"1.5", false},        {"99999999999", false}};
    for (auto [text, expected] : cases) EXPECT_EQ(IsNumberText(QString::fromUtf8(text)), expected) << text;
}

// ---------------------------------------------------------------------------
// Text and SQL

TEST(ProjectUtilText, JoinPath)
{
    // One separator ends up between the parts whether or not the folder brings its own. An empty
    // folder gives the bare name, since a leading slash would make the path absolute.
    EXPECT_EQ(str(JoinPath(QStringLiteral("/data/book"), QStringLiteral("a.fdb"))), "/data/book/a.fdb");
    EXPECT_EQ(str(JoinPath(QStringLiteral("/data/book/"), QStringLiteral("a.fdb"))), "/data/book/a.fdb");
    EXPECT_EQ(str(JoinPath(QString(), QStringLiteral("a.fdb"))), "a.fdb");
}

TEST(ProjectUtilText, LeftByteStrCountsCp932Bytes)
{
    // The limit n counts CP932 bytes, where full-width characters take two and half-width kana
    // one, and a character that does not fit is dropped whole: 5 bytes hold only two full-width
    // kana. The emoji has no CP932 code; it counts as one byte and its surrogate pair stays
    // together, so 2 bytes hold the letter a and the emoji.
    struct Case {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {
        {"abc", 2, "ab"},       {"あいう", 5, "あい"}, {"aあ", 2, "a"},   {"ｱｲｳ", 2, "ｱｲ"},
        {"①髙b", 3, "①"},      {"①髙b", 4, "①髙"},   {"a😀b", 2, "a😀"}, {"abc", 0, ""},
        {"abc", -1, ""},         {"abc", 10, "abc"},    {"", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(LeftByteStr(QString::fromUtf8(c.text), c.n)), c.expected) << c.text << " " << c.n;
}

TEST(ProjectUtilSql, QuotedSqlStrDoublesInnerQuotes)
{
    EXPECT_EQ(str(QuotedSqlStr(QStringLiteral("O'Brien"))), "'O''Brien'");
    EXPECT_EQ(str(QuotedSqlStr(QStringLiteral("''"))), "''''''");
    EXPECT_EQ(str(QuotedSqlStr(QString())), "''");
}

TEST(ProjectUtilSql, LikeLiterals)
{
    // Quotes are doubled for the literal and percent signs get ^ in front, with the ESCAPE clause
    // added only if the text has a percent sign. An underscore goes through unchanged.
    struct Case {
        const char* text;
        const char* forward;
        const char* contains;
    } cases[] = {
        {"50%off", "'50^%off%' ESCAPE '^'", "'%50^%off%' ESCAPE '^'"},
        {"abc", "'abc%'", "'%abc%'"},
        {"", "'%'", "'%%'"},
        {"it's", "'it''s%'", "'%it''s%'"},
        {"x' OR 1=1 --", "'x'' OR 1=1 --%'", "'%x'' OR 1=1 --%'"},
        {"'%", "'''^%%' ESCAPE '^'", "'%''^%%' ESCAPE '^'"},
        {"a_b", "'a_b%'", "'%a_b%'"},
        {"a_b%", "'a_b^%%' ESCAPE '^'", "'%a_b^%%' ESCAPE '^'"},
        // Without an ESCAPE clause "^" is an ordinary character; with one it is doubled.
        {"a^b", "'a^b%'", "'%a^b%'"},
        {"5%^", "'5^%^^%' ESCAPE '^'", "'%5^%^^%' ESCAPE '^'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(MakeLikeForward(QString::fromUtf8(c.text))), c.forward) << c.text;
        EXPECT_EQ(str(MakeLikeContains(QString::fromUtf8(c.text))), c.contains) << c.text;
    }
}

TEST(ProjectUtilSql, LikeParameters)
{
    // The limit maxLen counts characters of the finished pattern, both outer wildcards included,
    // so 10 leaves room for 8; 0 means no limit. In ab%cdefghijk the escaped percent sign uses two
    // places, giving ab^%cdef. In abcdefg% only one place is left for it, so the percent sign is
    // dropped whole and the clause with it.
    struct Case {
        const char* text;
        int maxLen;
        const char* pattern;
        const char* escape;
    } cases[] = {
        {"abcdefghijkl", 10, "%abcdefgh%", ""},
        {"abcdefgh", 10, "%abcdefgh%", ""},
        {"abc", 0, "%abc%", ""},
        {"50%", 0, "%50^%%", " ESCAPE '^'"},
        {"a^b%", 0, "%a^^b^%%", " ESCAPE '^'"},
        {"a'b_", 0, "%a'b_%", ""},  // a parameter value: no quoting
        // The escapes count towards the limit: the pattern never exceeds it.
        {"ab%cdefghijk", 10, "%ab^%cdef%", " ESCAPE '^'"},
        {"abcdefgh%ij", 10, "%abcdefgh%", ""},
        {"abcdefg%", 10, "%abcdefg%", ""},
        {"あいうえおかきくけこ", 6, "%あいうえ%", ""},
        {"abc", 2, "%%", ""},
    };
    for (const Case& c : cases) {
        // Starts with old text because the function must empty it when no escape is needed, not
        // only fill it when one is.
        QString escape = QStringLiteral("stale"), pattern;
        MakeLikeParam(QString::fromUtf8(c.text), escape, c.maxLen, pattern);
        EXPECT_EQ(str(pattern), c.pattern) << c.text << " " << c.maxLen;
        EXPECT_EQ(str(escape), c.escape) << c.text << " " << c.maxLen;
        if (c.maxLen > 0) EXPECT_LE(pattern.size(), c.maxLen) << c.text;
    }
}

TSqlParam param(const char* name, TSqlParamType type, QVariant value)
{
    return TSqlParam{QString::fromUtf8(name), type, std::move(value)};
}

TEST(ProjectUtilSql, EmbedSqlParamsPutsValuesInSafely)
{
    // Strings go in quoted, integers bare and a null value as NULL. Names match without regard to
    // case and as whole words, so :IDX is not read as :ID followed by X. Placeholders inside
    // literals, quoted names and comments stay, and the :ID inside the first value is not replaced
    // in turn.
    TSqlParams params = {
        param("Name", TSqlParamType::String, QStringLiteral("O'Brien :ID")),
        param("ID", TSqlParamType::Integer, 5),
        param("IDX", TSqlParamType::SmallInt, 7),
        param("Day", TSqlParamType::Other, QDate(2024, 3, 1)),
        param("Note", TSqlParamType::String, QVariant()),
    };
    const QString sql = QStringLiteral(
        "SELECT * FROM T WHERE NAME = :NAME AND ID = :id AND K = :IDX AND D = :Day AND N = :note"
        " AND L = ':ID' -- :ID\n/* :ID */ AND \":ID\" = 1");
    const QString result = EmbedSqlParams(sql, params);
    EXPECT_EQ(str(result),
              "SELECT * FROM T WHERE NAME = 'O''Brien :ID' AND ID = 5 AND K = 7 AND D = :Day AND N = NULL"
              " AND L = ':ID' -- :ID\n/* :ID */ AND \":ID\" = 1");
    // Embedded parameters leave the list. Day has type Other, so its placeholder stays in the SQL
    // and its entry stays here to match.
    ASSERT_EQ(params.size(), 1);
    EXPECT_EQ(str(params[0].Name), "Day");
}

TEST(ProjectUtilSql, EmbedSqlParamsTakesTheLaterOfTwoNamesAndRejectsBadIntegers)
{
    // Names that differ only in case are the same parameter: the later value 2 wins, and both
    // entries are removed.
    TSqlParams twice = {param("A", TSqlParamType::Integer, 1), param("a", TSqlParamType::Integer, 2)};
    EXPECT_EQ(str(EmbedSqlParams(QStringLiteral("X=:A"), twice)), "X=2");
    EXPECT_TRUE(twice.isEmpty());

    TSqlParams unused = {param("Gone", TSqlParamType::String, QStringLiteral("x"))};
    EXPECT_EQ(str(EmbedSqlParams(QStringLiteral("SELECT 1"), unused)), "SELECT 1");
    EXPECT_TRUE(unused.isEmpty());

    // An integer is written without quotes, so text that does not convert to a number has to throw
    // before it reaches the SQL.
    TSqlParams bad = {param("N", TSqlParamType::Integer, QStringLiteral("1; DROP TABLE T"))};
    EXPECT_THROW(EmbedSqlParams(QStringLiteral("X=:N"), bad), zk::EConvertError);
}

TEST(ProjectUtilSql, SameParams)
{
    const TSqlParams a = {param("A", TSqlParamType::Integer, 1), param("B", TSqlParamType::String, QStringLiteral("x"))};
    TSqlParams b = a;
    EXPECT_TRUE(SameParams(nullptr, &a));
    EXPECT_TRUE(SameParams(&a, nullptr));
    EXPECT_TRUE(SameParams(&a, &b));
    // Names compare without regard to case, while value, count and order all matter. Below, b is
    // copied from a again before the count and order checks, so that each sees one difference.
    b[0].Name = QStringLiteral("a");
    EXPECT_TRUE(SameParams(&a, &b));
    b[1].Value = QStringLiteral("y");
    EXPECT_FALSE(SameParams(&a, &b));
    b = a;
    b.removeLast();
    EXPECT_FALSE(SameParams(&a, &b));
    b = a;
    std::swap(b[0], b[1]);
    EXPECT_FALSE(SameParams(&a, &b));

    // A null value equals another null but not 0, just as EmbedSqlParams writes NULL for the one
    // and a number for the other.
    const TSqlParams n1 = {param("A", TSqlParamType::Integer, QVariant())};
    TSqlParams n2 = n1;
    EXPECT_TRUE(SameParams(&n1, &n2));
    n2[0].Value = 0;
    EXPECT_FALSE(SameParams(&n1, &n2));
}

// ---------------------------------------------------------------------------
// Identity

TEST(ProjectUtilIdentity, DataBaseIdsAreFreshGuids)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = MakeDataBaseID();
        // 32 hexadecimal digits, four hyphens and two braces make 38 characters.
        ASSERT_EQ(id.size(), 38) << str(id);
        EXPECT_TRUE(id.startsWith(u'{') && id.endsWith(u'}')) << str(id);
        EXPECT_EQ(id, id.toUpper());
        EXPECT_EQ(id.count(u'-'), 4);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(ProjectUtilIdentity, IdentKeysAreInRange)
{
    QSet<qint32> seen;
    for (int i = 0; i < 1000; ++i) {
        const qint32 k = MakeIdentKey();
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 2000000000);
        seen.insert(k);
    }
    // Keys are not promised to be unique: a few repeats among 1000 pass.
    EXPECT_GT(seen.size(), 990);
}

TEST(ProjectUtilIdentity, FileVersionIsTheApplicationVersion)
{
    const QString saved = QCoreApplication::applicationVersion();
    // The version is global to the application, hence the saved copy. EXPECT rather than ASSERT
    // matters below, since an early return would skip the restore.
    QCoreApplication::setApplicationVersion(QStringLiteral(" 5.2.1.0 "));
    EXPECT_EQ(str(GetFileVersionStr()), "5.2.1.0");
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(str(GetFileVersionStr()), "");
    QCoreApplication::setApplicationVersion(saved);
}

}  // namespace
