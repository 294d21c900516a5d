#pragma once
// Values of fields: bringing a value to a field's type, comparing values,
// and the texts fields show (display formats of numbers and dates in the
// notation the screens' designs use: "#,##0", "#,#.#", "yy.mm.dd aaa").
#include "Currency.h"
#include "DataSetTypes.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace zk::ds {

// The number and date notation used for field texts. One per process; the
// book core copies its own settings (currency decimals above all) in here.
struct TDataSetFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    QString LongTimeFormat = QStringLiteral("h:nn:ss");
    int CurrencyDecimals = 0;  // decimals of a money field shown without a display format
};
TDataSetFormatSettings& DataSetFormatSettings();

// NULL is an invalid or null variant.
inline bool IsNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// The value as the field type stores it (int for ftSmallint/ftInteger,
// qint64, double, zk::Currency, QString, QDate, QTime, QDateTime, bool,
// QByteArray); NULL stays NULL. Throws zk::EConvertError when the value does
// not read as that type or is out of its range.
QVariant ConvertToFieldType(const QVariant& value, TFieldType type);

// A text typed by a user, read with the format settings: empty text is NULL
// for every type but strings; numbers may carry thousands separators.
QVariant TextToFieldValue(const QString& text, TFieldType type);

// Ordering of two values of one field: NULL first, then by value.
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive = false);
bool SameValue(const QVariant& a, const QVariant& b);

// Money from any numeric variant; nullopt when the value is not a number.
std::optional<zk::Currency> VariantToCurrency(const QVariant& v);

// The general number format: at most `precision` significant digits, no
// trailing zeros, fixed notation while the number has at most `precision`
// integer digits and is at least 0.00001, else "1.5E20" / "1E-7".
QString FloatToStrGeneral(double value, int precision = 15, QChar decimalSeparator = u'.');
// Reads a number written with `decimalSeparator` ("-1.5", "2E3", " 7 ");
// nullopt for anything else.
std::optional<double> TryTextToFloat(QStringView text, QChar decimalSeparator = u'.');

// A number by a display format: "0" and "#" digit places, "." the decimal
// point, "," thousands groups, up to three sections "positive;negative;zero",
// text in quotes and other characters before or after the digits kept.
QString FormatFloat(const QString& format, double value);
QString FormatCurrency(const QString& format, zk::Currency value);
// A date and time by a display format: y yy yyyy, m mm mmm mmmm (minutes
// after h), d dd ddd dddd, aaa aaaa (Japanese weekday), h hh, n nn, s ss,
// z zzz, "/" and ":" separators, text in quotes.
QString FormatDateTime(const QString& format, const QDateTime& value);
// The same for a day and a time of day that need no time zone: an invalid
// date gives an empty text.
QString FormatDateTime(const QString& format, const QDate& date, const QTime& time);

}  // namespace zk::ds
