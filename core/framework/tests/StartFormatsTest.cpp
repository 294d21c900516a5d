#include "StartFormats.h"

#include "FormatSettings.h"
#include "ProjectUtil.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(StartFormats, FixedFormatsHoldUnderAnotherLocale)
{
    // A German system: day first, "." between thousands, "," for decimals.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FormatSettings().TwoDigitYearCenturyWindow = 0;
    FormatSettings().CurrencyDecimals = 2;  // left by a book of the last run
    FormatSettings().CurrencyString = QStringLiteral("€");

    FixFormatSettings();

    const QLocale l;
    EXPECT_EQ(l.toString(QDate(2026, 3, 1), QLocale::ShortFormat), QStringLiteral("2026/03/01"));
    EXPECT_EQ(l.toString(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(l.toString(12.5, 'f', 1), QStringLiteral("12.5"));
    EXPECT_EQ(GakuToStr(zk::Currency::fromInt(-1234567)), QStringLiteral("-1,234,567"));

    struct Case {
        const char* text;
        QDate expected;
    } cases[] = {
        {"2026/3/1", QDate(2026, 3, 1)},
        {"75/1/1", QDate(2075, 1, 1)},  // in 2026 the window runs 1976..2075
        {"76/1/1", QDate(1976, 1, 1)},
        {"1/3/2026", QDate()},  // the German order is no date here
        {"1.3.2026", QDate()},
    };
    for (const Case& c : cases) {
        const std::optional<QDate> d = TryStrToDate(QString::fromUtf8(c.text), 2026);
        ASSERT_EQ(d.has_value(), c.expected.isValid()) << c.text;
        if (d) EXPECT_EQ(*d, c.expected) << c.text;
    }
    QLocale::setDefault(QLocale::c());
}

}  // namespace
