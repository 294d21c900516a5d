#include "Exceptions.h"
#include "FormatSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatSettings, ReadsDatesInTheFixedOrderWithTheCenturyWindow)
{
    struct Case {
        const char* text;
        QDate expected;  // invalid: not a date
    } cases[] = {
        {"2024/3/1", QDate(2024, 3, 1)},
        {"2024/03/01", QDate(2024, 3, 1)},
        {" 2024/12/31 ", QDate(2024, 12, 31)},
        {"75/1/1", QDate(2075, 1, 1)},  // in 2026 the window runs 1976..2075
        {"76/1/1", QDate(1976, 1, 1)},
        {"0075/1/1", QDate(75, 1, 1)},  // four digits are taken as written
        {"3/15", QDate(2026, 3, 15)},   // month and day of this year
        {"2024/2/29", QDate(2024, 2, 29)},
        {"2023/2/29", QDate()},
        {"2024-03-01", QDate()},
        {"2024/3", QDate()},  // two numbers are month and day: 2024 is no month
        {"2024/3/1/1", QDate()},
        {"2024/a/1", QDate()},
        {"", QDate()},
    };
    for (const Case& c : cases) {
        const std::optional<QDate> d = TryStrToDate(QString::fromUtf8(c.text), 2026);
        ASSERT_EQ(d.has_value(), c.expected.isValid()) << c.text;
        if (d) EXPECT_EQ(*d, c.expected) << c.text;
    }
    EXPECT_THROW(StrToDate(QStringLiteral("2024/13/1")), zk::EConvertError);
}

}  // namespace
