// Texts of field values: display formats, the general number format and
// reading numbers back.
#include "DataFormat.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zk::ds;

TEST(DataFormat, NumbersByDisplayFormat)
{
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // Halves round away from zero (-1234.5 gives -1,235). An optional # digit disappears together
    // with its point when there is nothing to show, so 2 gives "2". Sections are separated by
    // semicolons for positive, negative and zero; the negative one supplies its own sign, so -42
    // gives (42) with no minus.
    const Case cases[] = {
        {"#,##0", 1234567.4, "1,234,567"},
        {"#,##0", -1234.5, "-1,235"},
        {"#,##0", 0, "0"},
        {"#,##0", -0.4, "0"},  // rounds to zero: no sign
        {"#,#.#", 1.5, "1.5"},
        {"#,#.#", 1234.56, "1,234.6"},
        {"#,#.#", 2, "2"},
        {"0.00", 3.14159, "3.14"},
        {"000", 7, "007"},
        {"#,##0円", 1500, "1,500円"},
        {"\"¥\"#,##0", 1500, "¥1,500"},
        {"#,##0;(#,##0)", -42, "(42)"},
        {"#,##0;-#,##0;ゼロ", 0, "ゼロ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text)) << c.format << " " << c.value;
    // Money formats exactly, from its own digits.
    EXPECT_EQ(FormatCurrency(QStringLiteral("#,##0.00"), zk::Currency::parse(u"12345678901234.565")),
              QStringLiteral("12,345,678,901,234.57"));
    // Exactly one half rounds away from zero and keeps its sign, unlike the -0.4 above, which
    // becomes a plain 0.
    EXPECT_EQ(FormatCurrency(QStringLiteral("#,##0"), zk::Currency::parse(u"-0.5")), QStringLiteral("-1"));
}

TEST(DataFormat, DatesByDisplayFormat)
{
    // Single-digit month, day, hour, minute and second, so that padded and unpadded parts give
    // different texts.
    const QDateTime t(QDate(2024, 3, 1), QTime(9, 5, 7, 30));
    struct Case {
        const char* format;
        const char* text;
    };
    // An m is the month unless it follows the hour. The aaa and aaaa parts give Japanese weekday
    // names, ddd the English one, and quoted text is copied as it is.
    const Case cases[] = {
        {"yy.mm.dd aaa", "24.03.01 金"},
        {"yyyy/m/d", "2024/3/1"},
        {"yyyy\"年\"m\"月\"d\"日\"(aaaa)", "2024年3月1日(金曜日)"},
        {"hh:mm:ss", "09:05:07"},  // m after h is the minute
        {"h:nn", "9:05"},
        {"ddd", "Fri"},
        {"zzz", "030"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), t), QString::fromUtf8(c.text)) << c.format;
    // An invalid date-time stands for no value and gives an empty text instead of zeros.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy"), QDateTime()), QString());
}

TEST(DataFormat, GeneralNumberFormatAndBack)
{
    struct Case {
        double value;
        const char* text;
    };
    // The limits of plain notation: 15 digits before the point still fit, while 1e15 needs 16 and
    // turns to an exponent. On the small side 0.00001 is still plain and 0.000001 is not.
    const Case cases[] = {
        {0, "0"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {0.1 + 0.2, "0.3"},  // 15 significant digits hide the binary fraction
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {-1.25e-7, "-1.25E-7"},
        {1.0 / 3.0, "0.333333333333333"},
    };
    for (const Case& c : cases) {
        const QString text = FloatToStrGeneral(c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.value;
        const auto back = TryTextToFloat(text);
        // Stops the test here, because the next line reads the optional.
        ASSERT_TRUE(back.has_value()) << c.text;
        // The tolerance is relative: one third cut to 15 digits is off by about 3E-16, and 3E-15
        // is allowed. For 0 it is zero, so that value must come back exactly.
        EXPECT_NEAR(*back, c.value, std::fabs(c.value) * 1e-14) << c.text;
    }
    EXPECT_EQ(FloatToStrGeneral(2.5, 15, u','), QStringLiteral("2,5"));
    EXPECT_EQ(TryTextToFloat(u"2,5", u','), 2.5);
    // The whole text must be a number: "1,5" fails because the separator here is the point, and
    // "1e" because its exponent has no digits.
    for (const char* bad : {"", "abc", "1.2.3", "1,5", "--1", "1e"})
        EXPECT_FALSE(TryTextToFloat(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_FALSE(TryTextToFloat(u"2.5", u',').has_value());
}

TEST(DataFormat, ValuesAreBroughtToTheFieldType)
{
    EXPECT_EQ(ConvertToFieldType(QStringLiteral(" 42 "), TFieldType::ftInteger).toInt(), 42);
    EXPECT_EQ(ConvertToFieldType(3.0, TFieldType::ftSmallint).toInt(), 3);
    // A fraction is refused, not rounded, whereas 3.0 above passes because nothing is lost.
    EXPECT_THROW(ConvertToFieldType(3.5, TFieldType::ftInteger), zk::EConvertError);
    // 40000 is beyond the 16-bit limit of 32767; it must raise an error and not wrap to a negative
    // number.
    EXPECT_THROW(ConvertToFieldType(40000, TFieldType::ftSmallint), zk::EConvertError);
    EXPECT_EQ(ConvertToFieldType(1234.56789, TFieldType::ftCurrency).value<zk::Currency>(),
              zk::Currency::parse(u"1234.5679"));
    EXPECT_EQ(ConvertToFieldType(QStringLiteral("TRUE"), TFieldType::ftBoolean).toBool(), true);
    EXPECT_EQ(ConvertToFieldType(QStringLiteral("2024/3/1"), TFieldType::ftDate).toDate(), QDate(2024, 3, 1));
    EXPECT_FALSE(ConvertToFieldType(QVariant(), TFieldType::ftInteger).isValid());
    // Blank text typed for a number means NULL, not 0.
    EXPECT_FALSE(TextToFieldValue(QStringLiteral(" "), TFieldType::ftCurrency).isValid());
    EXPECT_EQ(TextToFieldValue(QString(), TFieldType::ftString).toString(), QString());
    // Values of one column compare by value, NULL first.
    EXPECT_LT(CompareValues(QVariant(), 0), 0);
    // Money against a plain integer: the comparison goes by amount, not by the type each QVariant
    // holds.
    EXPECT_EQ(CompareValues(QVariant::fromValue(zk::Currency::fromInt(2)), 2), 0);
    EXPECT_TRUE(SameValue(QVariant::fromValue<qint64>(5), 5));
}
