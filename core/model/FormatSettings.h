#pragma once
// The number and date formats fixed for the whole run, whatever the system
// locale says, and the book's rounding mode. Stored texts and reports rely on them.
#include <QChar>
#include <QString>
#include <cstdint>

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
