#pragma once
// The number and date formats fixed for the whole run, whatever the system
// locale says, and the book's rounding mode. Stored texts and reports rely on them.
#include <QChar>
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    QChar DateSeparator = u'/';
    int TwoDigitYearCenturyWindow = 50;
    QString CurrencyString;          // no currency symbol
    int CurrencyDecimals = 0;        // a book may raise it to 2 when its settings load
    QChar ThousandSeparator = u',';
    QChar DecimalSeparator = u'.';
};

// The application's format settings (one per process).
TFormatSettings& FormatSettings();

// The book's rounding mode for amounts: 0 half away from zero, 1 truncate, 2 up.
extern uint8_t TaxCalcMode;

// Reads a date in the short date order (year, month, day) with the date
// separator: "2024/3/1", "2024/03/01", " 24/3/1 ". A year of one or two digits
// falls into the hundred years that begin TwoDigitYearCenturyWindow years
// before `currentYear` (0: this year); two numbers are a month and day of
// `currentYear`. nullopt for anything else.
std::optional<QDate> TryStrToDate(const QString& text, int currentYear = 0);
// As TryStrToDate; throws zk::EConvertError naming the text.
QDate StrToDate(const QString& text);
