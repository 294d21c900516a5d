/*
 * Resets the shared format settings to fixed values, then sets Qt's default locale and the C
 * library's character type and number format to match.
 */
#include "StartFormats.h"

#include "FormatSettings.h"

#include <QLocale>

#include <clocale>
#include <cstring>

void FixFormatSettings()
{
    TFormatSettings& fs = FormatSettings();
    fs = TFormatSettings{};
    fs.ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    fs.DateSeparator = u'/';
    fs.TwoDigitYearCenturyWindow = 50;
    fs.CurrencyString.clear();
    fs.CurrencyDecimals = 0;
    fs.ThousandSeparator = u',';
    fs.DecimalSeparator = u'.';

    // Japanese gives exactly these: "yyyy/MM/dd", "," and ".".
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));

    // A null locale only queries, so a UTF-8 setting such as ja_JP.UTF-8 is kept.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (!ctype || (!std::strstr(ctype, "UTF-8") && !std::strstr(ctype, "utf8") && !std::strstr(ctype, "UTF8")))
        std::setlocale(LC_CTYPE, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
}
