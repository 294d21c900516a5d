/*
 * Holds the process-wide format settings and rounding mode, and parses typed dates by those
 * settings instead of the locale. TryStrToDate splits the text at DateSeparator, checks each part
 * and settles the year before QDate judges the day; StrToDate turns its nullopt into an exception.
 */
#include "FormatSettings.h"

#include "Exceptions.h"

#include <QList>

uint8_t TaxCalcMode = 0;

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

std::optional<QDate> TryStrToDate(const QString& text, int currentYear)
{
    const TFormatSettings& fs = FormatSettings();
    if (currentYear == 0) currentYear = QDate::currentDate().year();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QList<QStringView> parts = QStringView(trimmed).split(fs.DateSeparator);
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    int numbers[3] = {0, 0, 0};
    int yearDigits = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView p = parts[i].trimmed();
        // At most four characters keep toInt in range; the digit test below also refuses signs.
        if (p.isEmpty() || p.size() > 4) return std::nullopt;
        for (QChar c : p)
            if (c < u'0' || c > u'9') return std::nullopt;
        numbers[i] = p.toInt();
        if (i == 0) yearDigits = int(p.size());
    }
    int year = currentYear, month = numbers[0], day = numbers[1];
    if (parts.size() == 3) {
        year = numbers[0];
        month = numbers[1];
        day = numbers[2];
        if (yearDigits <= 2) {
            // With currentYear 2024 and a window of 50, base is 1974: 80 becomes 1980 and stays,
            // 24 becomes 1924 and moves on to 2024.
            const int base = currentYear - fs.TwoDigitYearCenturyWindow;
            year += base / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && year < base) year += 100;
        }
    }
    if (year < 1 || year > 9999) return std::nullopt;
    const QDate d(year, month, day);
    if (!d.isValid()) return std::nullopt;
    return d;
}

QDate StrToDate(const QString& text)
{
    if (auto d = TryStrToDate(text)) return *d;
    throw zk::EConvertError(QStringLiteral("'%1' は正しい日付ではありません。").arg(text));
}
