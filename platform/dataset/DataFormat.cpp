/*
 * Converts variant values to the types of dataset fields, parses user text into them, orders and
 * compares them, and formats numbers, money and dates through pattern strings. Conversion has two
 * entries: TextToFieldValue first undoes the separators set in the shared settings, then mostly
 * hands over to ConvertToFieldType, which works on neutral forms and throws EConvertError when a
 * value does not fit. Number formatting runs in stages: the pattern is split into sections, each
 * section is parsed into a NumberSection, and the absolute value, already written with fixed
 * decimals, is fitted into it. The shared settings are read at call time, so a change to them
 * affects later calls.
 */
#include "DataFormat.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <limits>

namespace zk::ds {

// The settings object is built on the first call and lives until the program ends. Callers get a
// reference to that one object, so a write through it changes parsing and formatting everywhere.
TDataSetFormatSettings& DataSetFormatSettings()
{
    static TDataSetFormatSettings s;
    return s;
}

namespace {

// Bool is not counted as an integer here, so callers that accept it test for it separately.
bool isIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isCurrency(const QVariant& v)
{
    // Currency is a custom type without a built-in QMetaType id constant, so the whole metatype is
    // compared instead of a typeId.
    return v.metaType() == QMetaType::fromType<zk::Currency>();
}

bool isFloat(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Conversion branches call this last and have no break after it. It must therefore keep throwing
// on every path, or control would fall into the next case of their switch.
[[noreturn]] void notA(const QVariant& v, const char* what)
{
    const QString text = v.typeId() == QMetaType::QString ? v.toString() : v.toString();
    // The two-argument form of arg fills both places in one pass, so a "%2" inside the user's text
    // is not taken for a placeholder.
    throw zk::EConvertError(QStringLiteral("'%1' は有効な%2ではありません").arg(text, QString::fromUtf8(what)));
}

std::optional<qint64> parseInteger(QStringView text)
{
    const QString t = text.trimmed().toString();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    // The explicit base 10 turns off prefix detection: "0x10" is refused and "010" is ten. Text
    // beyond the 64-bit range also clears ok.
    const qint64 v = t.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// Converts only when no information is lost and never rounds. A value with a fraction gives
// nullopt, which ConvertToFieldType turns into an error.
std::optional<qint64> toInteger(const QVariant& v)
{
    if (isIntegerType(v)) return v.toLongLong();
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    if (isCurrency(v)) {
        const zk::Currency c = v.value<zk::Currency>();
        // The raw amount counts units of 1/Scale, so a remainder means there is a fraction: 3.00
        // passes and 3.50 does not.
        if (c.raw() % zk::Currency::Scale != 0) return std::nullopt;
        return c.truncated();
    }
    if (isFloat(v)) {
        const double d = v.toDouble();
        // The limit lies a little below 2^63 (about 9.223e18), which keeps the cast below within
        // range. Casting a larger double to qint64 would be undefined behaviour.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.2e18) return std::nullopt;
        return qint64(d);
    }
    if (v.typeId() == QMetaType::QString) return parseInteger(v.toString());
    return std::nullopt;
}

// Text form used for string fields and for comparing values of different kinds. Date patterns are
// fixed here and do not follow the settings, so the same value gives the same text whatever
// display format is chosen.
QString variantText(const QVariant& v)
{
    if (isCurrency(v)) return v.value<zk::Currency>().toString();
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (isFloat(v)) return FloatToStrGeneral(v.toDouble());
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// Tries the patterns in turn and takes the first that yields a real date. Each one starts with the
// year, so day and month cannot be confused. An impossible date such as 2024/2/30 matches none and
// comes back invalid.
QDate parseDate(const QString& s)
{
    const QString t = s.trimmed();
    for (const char* f : {"yyyy/M/d", "yyyy-M-d", "yyyy/MM/dd", "yyyy-MM-dd", "yyyy.M.d"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid()) return d;
    }
    return {};
}

QDateTime parseDateTime(const QString& s)
{
    const QString t = s.trimmed();
    for (const char* f : {"yyyy/M/d H:mm:ss.zzz", "yyyy/M/d H:mm:ss", "yyyy/M/d H:mm", "yyyy-M-d H:mm:ss.zzz",
                          "yyyy-M-d H:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid()) return d;
    }
    const QDate d = parseDate(t);
    // Text with a date alone means the start of that day. startOfDay is used because midnight
    // itself can be skipped by a daylight saving change in some zones.
    return d.isValid() ? d.startOfDay() : QDateTime();
}

QTime parseTime(const QString& s)
{
    const QString t = s.trimmed();
    for (const char* f : {"H:mm:ss.zzz", "H:mm:ss", "H:mm"}) {
        const QTime v = QTime::fromString(t, QLatin1String(f));
        if (v.isValid()) return v;
    }
    return {};
}

}  // namespace

// Returns nullopt both for kinds that cannot be money and for amounts out of range, so callers
// choose between raising an error and falling back to another comparison.
std::optional<zk::Currency> VariantToCurrency(const QVariant& v)
{
    if (isCurrency(v)) return v.value<zk::Currency>();
    // The numeric conversions report overflow by throwing EMathError, which is turned into nullopt
    // here. Text goes through tryParse after the block, which reports failure through its
    // optional.
    try {
        if (v.typeId() == QMetaType::Bool) return zk::Currency::fromInt(v.toBool() ? 1 : 0);
        if (isIntegerType(v)) return zk::Currency::fromInt(v.toLongLong());
        if (isFloat(v)) return zk::Currency::fromDouble(v.toDouble());
    } catch (const zk::EMathError&) {
        return std::nullopt;
    }
    if (v.typeId() == QMetaType::QString) return zk::Currency::tryParse(v.toString());
    return std::nullopt;
}

// Null input gives an invalid QVariant for every field type. Otherwise the result has the type
// stored for the field, or EConvertError is thrown; nothing is silently clipped to fit.
QVariant ConvertToFieldType(const QVariant& value, TFieldType type)
{
    if (IsNullValue(value)) return {};
    const QVariant& v = value;
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        return v.typeId() == QMetaType::QString ? v : QVariant(variantText(v));
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: {
        const auto i = toInteger(v);
        if (!i) notA(v, "整数値");
        // Small and normal integers share this path and differ only in their limits: 32768 is
        // refused for ftSmallint but accepted for ftInteger. Both are stored as int, so the range
        // check must come before the narrowing cast.
        const qint64 lo = type == TFieldType::ftSmallint ? -32768 : std::numeric_limits<qint32>::min();
        const qint64 hi = type == TFieldType::ftSmallint ? 32767 : std::numeric_limits<qint32>::max();
        if (*i < lo || *i > hi)
            throw zk::EConvertError(QStringLiteral("%1 は %2 から %3 の範囲にありません").arg(*i).arg(lo).arg(hi));
        return int(*i);
    }
    case TFieldType::ftLargeint: {
        const auto i = toInteger(v);
        if (!i) notA(v, "整数値");
        return QVariant::fromValue<qint64>(*i);
    }
    case TFieldType::ftFloat: {
        if (isFloat(v)) return v.toDouble();
        if (isCurrency(v)) return v.value<zk::Currency>().toDouble();
        if (isIntegerType(v)) return double(v.toLongLong());
        if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1.0 : 0.0;
        if (v.typeId() == QMetaType::QString) {
            // Called without a separator of its own, so it uses the default one; TextToFieldValue
            // handles the user's separators before or instead of this path.
            if (const auto d = TryTextToFloat(v.toString())) return *d;
        }
        notA(v, "数値");
    }
    case TFieldType::ftCurrency: {
        if (const auto c = VariantToCurrency(v)) return QVariant::fromValue(*c);
        notA(v, "金額");
    }
    case TFieldType::ftBoolean: {
        if (v.typeId() == QMetaType::Bool) return v;
        // Any nonzero integer is true, and numeric text such as "2" follows the same rule further
        // down.
        if (isIntegerType(v)) return v.toLongLong() != 0;
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
            if (const auto i = parseInteger(s)) return *i != 0;
        }
        notA(v, "真偽値");
    }
    case TFieldType::ftDate: {
        if (v.typeId() == QMetaType::QDate) return v;
        // The time of day is dropped here, as the date is dropped for ftTime.
        if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
        if (v.typeId() == QMetaType::QString) {
            const QDate d = parseDate(v.toString());
            if (d.isValid()) return d;
        }
        notA(v, "日付");
    }
    case TFieldType::ftTime: {
        if (v.typeId() == QMetaType::QTime) return v;
        if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time();
        if (v.typeId() == QMetaType::QString) {
            const QTime t = parseTime(v.toString());
            if (t.isValid()) return t;
        }
        notA(v, "時刻");
    }
    case TFieldType::ftDateTime: {
        if (v.typeId() == QMetaType::QDateTime) return v;
        if (v.typeId() == QMetaType::QDate) return v.toDate().startOfDay();
        if (v.typeId() == QMetaType::QString) {
            const QDateTime d = parseDateTime(v.toString());
            if (d.isValid()) return d;
        }
        notA(v, "日時");
    }
    case TFieldType::ftBlob:
    case TFieldType::ftBytes:
        if (v.typeId() == QMetaType::QByteArray) return v;
        // Text is stored as its UTF-8 bytes, which is also the encoding variantText uses to turn
        // bytes back into text.
        if (v.typeId() == QMetaType::QString) return v.toString().toUtf8();
        notA(v, "バイナリ値");
    default:
        // Field types without a case of their own keep the value exactly as given.
        return v;
    }
}

// Entry for text typed by a user, written with the separators from the settings.
QVariant TextToFieldValue(const QString& text, TFieldType type)
{
    // String fields keep the text untouched, including surrounding blanks and the empty string.
    // For the other types blank text means null, as decided just below.
    if (type == TFieldType::ftString || type == TFieldType::ftMemo) return text;
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    const TDataSetFormatSettings& fs = DataSetFormatSettings();
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        QString plain = t;
        // Grouping marks are removed wherever they stand, without checking their positions: with
        // ',' as the separator, "1,234" becomes 1234.
        plain.remove(fs.ThousandSeparator);
        return ConvertToFieldType(plain, type);
    }
    case TFieldType::ftCurrency: {
        QString s = t;
        if (fs.DecimalSeparator != u'.') {
            // Grouping marks must go before the decimal mark is changed. With '.' for thousands
            // and ',' for decimals, "1.234,56" becomes "1234,56" and then "1234.56"; in the other
            // order the new point would be removed too.
            s.remove(fs.ThousandSeparator);
            s.replace(fs.DecimalSeparator, u'.');
        }
        if (const auto c = zk::Currency::tryParse(s)) return QVariant::fromValue(*c);
        // The message quotes the text as it was entered, not the normalised copy.
        throw zk::EConvertError(QStringLiteral("'%1' は有効な金額ではありません").arg(text));
    }
    case TFieldType::ftFloat: {
        QString s = t;
        s.remove(fs.ThousandSeparator);
        if (const auto d = TryTextToFloat(s, fs.DecimalSeparator)) return *d;
        throw zk::EConvertError(QStringLiteral("'%1' は有効な数値ではありません").arg(text));
    }
    case TFieldType::ftDate: {
        QString s = t;
        // parseDate knows only fixed separators, so the configured one is mapped to '/' first.
        if (fs.DateSeparator != u'/') s.replace(fs.DateSeparator, u'/');
        return ConvertToFieldType(s, type);
    }
    default:
        return ConvertToFieldType(t, type);
    }
}

// Only the sign of the result has meaning, because the string branches return whatever
// QString::compare gives. Nulls sort before all other values and equal each other. Values of
// unrelated kinds are ordered by text, so the integer 10 comes before the string "9".
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    const bool an = IsNullValue(a), bn = IsNullValue(b);
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    // Compares instead of subtracting, so large integers of opposite sign cannot overflow.
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // Two values of one common kind, read in place: the same order as the
    // conversions below give, without a copy or a metatype conversion per
    // call (datasets compare every column of a row on each post and sort).
    if (a.typeId() == b.typeId()) {
        // constData points at the stored object itself, so each cast below must name exactly the
        // type of its case label.
        const void* pa = a.constData();
        const void* pb = b.constData();
        switch (a.typeId()) {
        case QMetaType::Int: return sign(*static_cast<const int*>(pa), *static_cast<const int*>(pb));
        case QMetaType::LongLong: return sign(*static_cast<const qlonglong*>(pa), *static_cast<const qlonglong*>(pb));
        case QMetaType::Double: return sign(*static_cast<const double*>(pa), *static_cast<const double*>(pb));
        case QMetaType::Bool: return sign(*static_cast<const bool*>(pa), *static_cast<const bool*>(pb));
        case QMetaType::QDate: return sign(*static_cast<const QDate*>(pa), *static_cast<const QDate*>(pb));
        case QMetaType::QDateTime:
            return sign(*static_cast<const QDateTime*>(pa), *static_cast<const QDateTime*>(pb));
        case QMetaType::QString:
            return QString::compare(*static_cast<const QString*>(pa), *static_cast<const QString*>(pb),
                                    caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        default: break;
        }
    }
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return QString::compare(a.toString(), b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    if (isIntegerType(a) && isIntegerType(b)) return sign(a.toLongLong(), b.toLongLong());
    // Both raw amounts use the same scale, so comparing them is exact and needs no conversion.
    if (isCurrency(a) && isCurrency(b)) return sign(a.value<zk::Currency>().raw(), b.value<zk::Currency>().raw());
    // Bool is not a number in this test, so true against the integer 1 is decided by the text
    // comparison at the end.
    const bool an2 = isIntegerType(a) || isCurrency(a) || isFloat(a);
    const bool bn2 = isIntegerType(b) || isCurrency(b) || isFloat(b);
    if (an2 && bn2) {
        if (!isFloat(a) && !isFloat(b)) {
            // integers and money: compare exactly as money when in range
            const auto ca = VariantToCurrency(a), cb = VariantToCurrency(b);
            // Integer 3 equals money 3.00 here without passing through a double. If the integer is
            // too large for Currency, one side is empty and the double comparison below takes
            // over.
            if (ca && cb) return sign(ca->raw(), cb->raw());
        }
        const double da = isCurrency(a) ? a.value<zk::Currency>().toDouble() : a.toDouble();
        const double db = isCurrency(b) ? b.value<zk::Currency>().toDouble() : b.toDouble();
        return sign(da, db);
    }
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool) return sign(a.toBool(), b.toBool());
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate) return sign(a.toDate(), b.toDate());
    if (a.typeId() == QMetaType::QTime && b.typeId() == QMetaType::QTime) return sign(a.toTime(), b.toTime());
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return sign(a.toDateTime(), b.toDateTime());
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray)
        return sign(a.toByteArray(), b.toByteArray());
    // Values of different kinds: by their texts, so the order is at least stable.
    return QString::compare(variantText(a), variantText(b),
                            caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool SameValue(const QVariant& a, const QVariant& b)
{
    const bool an = IsNullValue(a), bn = IsNullValue(b);
    if (an || bn) return an == bn;
    // Equality of two strings needs no ordering, so they are compared directly and case counts.
    // The null test above has to come first, since it settles the result when either side has no
    // value.
    if (a.typeId() == b.typeId() && a.typeId() == QMetaType::QString)
        return *static_cast<const QString*>(a.constData()) == *static_cast<const QString*>(b.constData());
    return CompareValues(a, b) == 0;
}

// ------------------------------------------------------------ numbers

QString FloatToStrGeneral(double value, int precision, QChar decimalSeparator)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Catches negative zero as well, which would otherwise print with a minus sign.
    if (value == 0) return QStringLiteral("0");
    // The lower bound keeps precision - 1 from going negative, and 17 significant digits are
    // enough to identify any double.
    precision = std::clamp(precision, 1, 17);
    char buf[64];
    // The exponent form rounds to the wanted number of significant digits in one step. The rest
    // only moves the decimal point: 1234.5 yields the digits "12345" and exponent 3.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    // buf: [-]d.ddddde[+-]xx
    QString s = QString::fromLatin1(buf);
    const bool negative = s.startsWith(u'-');
    if (negative) s.remove(0, 1);
    const qsizetype e = s.indexOf(u'e');
    const int exponent = s.mid(e + 1).toInt();
    QString digits = s.left(e);
    digits.remove(u'.');
    while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);
    QString out;
    // Scientific form is used when the integer part needs more digits than the precision gives, or
    // for very small values: 0.00001 is still written out, while 0.000001 becomes 1E-6.
    if (exponent >= precision || exponent < -5) {
        out = digits.left(1);
        if (digits.size() > 1) out += decimalSeparator + digits.mid(1);
        out += u'E' + QString::number(exponent);
    } else if (exponent >= 0) {
        // The integer part takes exponent + 1 digits. Trailing zeros were stripped before, so 1200
        // arrives as "12" with exponent 3 and gets its two zeros back here.
        QString intPart = digits.left(exponent + 1);
        while (intPart.size() < exponent + 1) intPart += u'0';
        out = intPart;
        if (digits.size() > exponent + 1) out += decimalSeparator + digits.mid(exponent + 1);
    } else {
        // For 0.00012 the exponent is -4, so three zeros go between the separator and the digits
        // "12".
        out = QStringLiteral("0") + decimalSeparator + QString(-exponent - 1, u'0') + digits;
    }
    return negative ? u'-' + out : out;
}

std::optional<double> TryTextToFloat(QStringView text, QChar decimalSeparator)
{
    QString t = text.trimmed().toString();
    if (t.isEmpty()) return std::nullopt;
    if (decimalSeparator != u'.') {
        // With another decimal separator a point is refused, not guessed at; otherwise "1.234"
        // would be read as a fraction where the point may have meant thousands.
        if (t.contains(u'.')) return std::nullopt;
        t.replace(decimalSeparator, u'.');
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

namespace {

// One section of a number pattern after parsing. decMin never exceeds decMax: the number is
// rounded to decMax places, then trailing zeros are trimmed down to decMin.
struct NumberSection {
    QString prefix, suffix;
    int intZeros = 0;   // '0' places before the decimal point
    int decMin = 0;     // '0' places after it
    int decMax = 0;     // '0' and '#' places after it
    bool thousands = false;
    bool hasDigits = false;
};

// Reads one section from left to right. Literal text before the first digit place becomes the
// prefix and text after the last becomes the suffix; literals between digit places are dropped.
// "#,##0.0#" gives intZeros 1, decMin 1, decMax 2 and thousands set.
NumberSection parseSection(const QString& f)
{
    NumberSection s;
    bool seenDigit = false, afterPoint = false;
    QString literal;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = f.indexOf(c, i + 1);
            // Quoted characters are taken literally, even '0' or '#'. A quote that is never closed
            // runs to the end of the section.
            literal += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            i = end < 0 ? f.size() : end;
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (!seenDigit) {
                s.prefix = literal;
                seenDigit = true;
            }
            literal.clear();
            if (afterPoint) {
                ++s.decMax;
                // A '0' also makes the '#' places before it mandatory: ".#0" needs two decimals,
                // so decMin takes the full count so far.
                if (c == u'0') s.decMin = s.decMax;
            } else if (c == u'0') {
                ++s.intZeros;
            }
            continue;
        }
        if (c == u'.' && !afterPoint) {
            if (!seenDigit) {
                s.prefix = literal;
                seenDigit = true;
            }
            literal.clear();
            afterPoint = true;
            continue;
        }
        if (c == u',' && !afterPoint) {
            // The position of the comma does not matter; one before the decimal point turns on
            // grouping by three.
            s.thousands = true;
            continue;
        }
        literal += c;
    }
    if (seenDigit) s.suffix = literal;
    else s.prefix = literal;
    s.hasDigits = seenDigit;
    return s;
}

// `fixed` is the absolute value written with exactly s.decMax decimals ('.').
QString applySection(const NumberSection& s, const QString& fixed)
{
    // A section without digit places is pure text, so the number itself is not shown.
    if (!s.hasDigits) return s.prefix;
    const TDataSetFormatSettings& fs = DataSetFormatSettings();
    const qsizetype point = fixed.indexOf(u'.');
    QString intPart = point < 0 ? fixed : fixed.left(point);
    // After this split, trailing zeros are cut down to decMin and the integer part is stripped of
    // zeros and padded again to intZeros. So "0.50" under "#.0#" becomes ".5", while "0.00" keeps
    // "0.50".
    QString frac = point < 0 ? QString() : fixed.mid(point + 1);
    while (frac.size() > s.decMin && frac.endsWith(u'0')) frac.chop(1);
    while (intPart.size() > 0 && intPart.startsWith(u'0')) intPart.remove(0, 1);
    while (intPart.size() < s.intZeros) intPart.prepend(u'0');
    // Padding zeros are grouped too, because they are already in place: 5 under "0,000" gives
    // "0,005".
    if (s.thousands && intPart.size() > 3) {
        QString grouped;
        const qsizetype n = intPart.size();
        for (qsizetype i = 0; i < n; ++i) {
            // A separator goes in wherever the digits still to come are a multiple of three: for
            // 1234567 that is before index 1 and index 4, giving "1,234,567".
            if (i > 0 && (n - i) % 3 == 0) grouped += fs.ThousandSeparator;
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    QString out = s.prefix + intPart;
    if (!frac.isEmpty()) out += fs.DecimalSeparator + frac;
    return out + s.suffix;
}

// Tests the rounded text instead of the value, so 0.001 written with two decimals counts as zero.
bool isZeroText(const QString& fixed)
{
    for (QChar c : fixed)
        if (c != u'0' && c != u'.') return false;
    return true;
}

// Shared by floats and money. A pattern holds up to three sections, "positive;negative;zero".
// makeFixed writes the absolute value with a given number of decimals and is called again for each
// section chosen, since their decimal counts may differ.
template <typename MakeFixed>
QString formatNumber(const QString& format, bool negative, MakeFixed makeFixed)
{
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (QChar c : format) {
            // A null quote means the scan is outside quotes. Inside them ';' does not split, and
            // the quote marks stay in the section because parseSection has to see them.
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                cur += c;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
                cur += c;
            } else if (c == u';') {
                sections << cur;
                cur.clear();
            } else {
                cur += c;
            }
        }
        sections << cur;
    }
    const NumberSection pos = parseSection(sections.value(0));
    const QString fixedPos = makeFixed(pos.decMax);
    // Checked before the sign, so a small negative amount that rounds to zero also takes the zero
    // section. An empty zero section is ignored.
    if (isZeroText(fixedPos) && sections.size() > 2 && !sections[2].isEmpty()) {
        const NumberSection zero = parseSection(sections[2]);
        return applySection(zero, makeFixed(zero.decMax));
    }
    if (negative) {
        if (sections.size() > 1 && !sections[1].isEmpty()) {
            const NumberSection neg = parseSection(sections[1]);
            // A negative section supplies its own sign marks: -5 under "0.00;(0.00)" prints
            // "(5.00)", with no minus added.
            return applySection(neg, makeFixed(neg.decMax));
        }
        const QString text = applySection(pos, fixedPos);
        // Avoids "-0.00" for values such as -0.001 that round to zero.
        return isZeroText(fixedPos) ? text : u'-' + text;
    }
    return applySection(pos, fixedPos);
}

}  // namespace

QString FormatFloat(const QString& format, double value)
{
    // Non-finite values have no digits to place into a pattern, so they are written as words.
    if (std::isnan(value) || std::isinf(value)) return FloatToStrGeneral(value);
    if (format.isEmpty()) return FloatToStrGeneral(value, 15, DataSetFormatSettings().DecimalSeparator);
    // The sign is passed separately, so only the magnitude is written. QString::number uses '.'
    // whatever the locale, which is the point applySection looks for.
    const double a = std::fabs(value);
    return formatNumber(format, value < 0, [a](int decimals) { return QString::number(a, 'f', decimals); });
}

QString FormatCurrency(const QString& format, zk::Currency value)
{
    if (format.isEmpty()) return value.toString();
    const bool negative = value.raw() < 0;
    return formatNumber(format, negative, [value, negative](int decimals) {
        const zk::Currency a = negative ? -value : value;  // min() cannot be negated; it is never a real amount
        if (decimals <= zk::Currency::Decimals) return a.format(decimals, false);
        // Currency holds no digits beyond its own Decimals, so a pattern asking for more gets
        // zeros appended as text.
        return a.format(zk::Currency::Decimals, false) + QString(decimals - zk::Currency::Decimals, u'0');
    });
}

QString FormatDateTime(const QString& format, const QDateTime& value)
{
    if (!value.isValid()) return {};
    return FormatDateTime(format, value.date(), value.time());
}

// Works on the parts alone: a QDateTime in local time asks the C library for
// the zone on every construction, which costs a file check per value.
QString FormatDateTime(const QString& format, const QDate& d, const QTime& t)
{
    // Only the date has to be valid; an invalid time does not stop the formatting.
    if (!d.isValid()) return {};
    const TDataSetFormatSettings& fs = DataSetFormatSettings();
    // The name tables start on Monday because QDate::dayOfWeek returns 1 for Monday, so the index
    // is that number less one.
    static const char16_t* const weekShort[] = {u"月", u"火", u"水", u"木", u"金", u"土", u"日"};
    static const char16_t* const weekLong[] = {u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日", u"日曜日"};
    static const char* const dayShort[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const dayLong[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // Builds the usual two digits directly. Numbers outside 0 to 99, such as the -1 an invalid
    // QTime returns for its parts, go through arg.
    auto two = [](int n) {
        if (n < 0 || n > 99) return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        const QChar digits[2] = {QChar(u'0' + n / 10), QChar(u'0' + n % 10)};
        return QString(digits, 2);
    };
    QString out;
    // Tells whether 'm' means minutes or months: it is set by an hour field and kept only across
    // what may stand between hour and minute.
    bool afterHour = false;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        // A field is a run of the same letter in either case, and its length selects the form of
        // the output.
        qsizetype run = 1;
        while (i + run < n && format[i + run].toLower() == lc) ++run;
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            out += format.mid(i + 1, (end < 0 ? n : end) - i - 1);
            // Quoted text leaves afterHour as it was, so hh'時'mm at 14:05 prints "14時05" with
            // minutes.
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (lc == u'y') {
            // One or two letters give the year within the century, three or more the full year:
            // 2024 becomes "24" or "2024".
            out += run <= 2 ? two(d.year() % 100) : QString::number(d.year()).rightJustified(4, u'0');
        } else if (lc == u'm') {
            // In "h:mm" this run means minutes, in "yyyy/mm" months. Three or more letters give
            // the month even after an hour.
            if (afterHour && run <= 2) {
                out += run == 1 ? QString::number(t.minute()) : two(t.minute());
            } else if (run == 1) {
                out += QString::number(d.month());
            } else if (run == 2) {
                out += two(d.month());
            } else {
                out += QString::number(d.month()) + QStringLiteral("月");
            }
            afterHour = false;
        } else if (lc == u'd') {
            // Runs of one or two give the day number, three or four the English weekday name. Five
            // or more insert the configured short date by a recursive call, so ShortDateFormat
            // itself must use shorter runs.
            const int wd = d.dayOfWeek() - 1;
            if (run == 1) out += QString::number(d.day());
            else if (run == 2) out += two(d.day());
            else if (run == 3) out += QString::fromLatin1(dayShort[wd]);
            else if (run == 4) out += QString::fromLatin1(dayLong[wd]);
            else out += FormatDateTime(fs.ShortDateFormat, d, t);
        } else if (lc == u'a' && run >= 3) {
            const int wd = d.dayOfWeek() - 1;
            out += QString::fromUtf16(run == 3 ? weekShort[wd] : weekLong[wd]);
        } else if (lc == u'h') {
            out += run == 1 ? QString::number(t.hour()) : two(t.hour());
            afterHour = true;
            // Skips the common tail of the loop, which would clear the flag just set.
            i += run;
            continue;
        } else if (lc == u'n') {
            out += run == 1 ? QString::number(t.minute()) : two(t.minute());
        } else if (lc == u's') {
            out += run == 1 ? QString::number(t.second()) : two(t.second());
        } else if (lc == u'z') {
            out += run >= 3 ? QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0')) : QString::number(t.msec());
        } else if (c == u'/') {
            // '/' and ':' stand for the configured separators; quote them in the pattern to print
            // them literally.
            out += QString(run, fs.DateSeparator);
        } else if (c == u':') {
            out += QString(run, fs.TimeSeparator);
        } else {
            out += QString(run, c);
        }
        // Colons and spaces keep the hour context, so "h : mm" still means minutes. Any other
        // field or character that reaches this line ends it.
        if (lc != u' ') afterHour = afterHour && (lc == u':');
        i += run;
    }
    return out;
}

}  // namespace zk::ds
