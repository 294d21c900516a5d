/*
 * Gathers independent helpers: closing periods and fiscal months, equinox days, reading and
 * printing of amounts, text cut to a byte length, and SQL text built from user input. They keep no
 * changing state of their own; printed amounts and year-month text take their separators from the
 * global format settings. Bad dates, amounts and parameter values are reported as EConvertError,
 * arithmetic failures as EMathError. GetSimebiKikan reports a bad date by returning false instead.
 */
#include "ProjectUtil.h"

#include "Cp932.h"
#include "Exceptions.h"
#include "FormatSettings.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <optional>

using zk::Currency;

namespace {

[[noreturn]] void throwBadDate(int year, int month, int day)
{
    throw zk::EConvertError(QStringLiteral("%1年%2月%3日は正しい日付ではありません。").arg(year).arg(month).arg(day));
}

int daysInMonth(int year, int month)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12) throwBadDate(year, month, 1);
    return QDate(year, month, 1).daysInMonth();
}

}  // namespace

// ---------------------------------------------------------------------------
// Dates

QDate GetSimebiDate(int Year, int Month, int Day)
{
    const int last = daysInMonth(Year, Month);
    if (Day < 0) throwBadDate(Year, Month, Day);
    // 0 asks for the last day, and a day past the end of the month is clamped to it: 30 in
    // February 2023 gives the 28th. Negative days have been refused above.
    if (Day == 0 || Day == 31 || Day >= last) return QDate(Year, Month, last);
    return QDate(Year, Month, Day);
}

bool GetSimebiKikan(QDate& Start, QDate& End, int Year, int Month, int ClosingDay)
{
    if (ClosingDay >= 32) return false;
    try {
        if (ClosingDay == 0 || ClosingDay == 31) {
            const int last = daysInMonth(Year, Month);
            Start = QDate(Year, Month, 1);
            End = QDate(Year, Month, last);
            return true;
        }
        const QDate end = GetSimebiDate(Year, Month, ClosingDay);
        // The period starts the day after the previous month's closing date.
        // Taking "End one month earlier" instead would overlap the previous
        // period whenever End was clamped (closing day 30 in February).
        int prevYear = Year, prevMonth = Month - 1;
        if (prevMonth == 0) {
            prevMonth = 12;
            --prevYear;
        }
        // Closing day 20 in March 2023 gives February 21 to March 20. Closing day 30 gives March 1
        // to 30, because February closes on the 28th.
        const QDate start = GetSimebiDate(prevYear, prevMonth, ClosingDay).addDays(1);
        // The results are stored only once both dates are known, so on a false return Start and
        // End still hold what the caller put in.
        Start = start;
        End = end;
        return true;
    } catch (const zk::EConvertError&) {
        return false;
    }
}

void IncNendoMonth(int& Year, int& Month, int SimeTuki)
{
    if (SimeTuki == 12) {
        if (Month == 12) {
            Month = 1;
            ++Year;
        } else {
            ++Month;
        }
        return;
    }
    ++Month;
    // The year changes on leaving the closing month, not in January: with closing month 3, month 3
    // of 2023 is followed by month 4 of 2024, and month 12 by month 1 of the same Year.
    if (Month == SimeTuki + 1) ++Year;
    if (Month == 13) Month = 1;
}

void DecNendoMonth(int& Year, int& Month, int SimeTuki)
{
    // December needs its own branch: below, the comparison runs before 0 becomes 12, so a closing
    // month of 12 would never be met when stepping back from January.
    if (SimeTuki == 12) {
        if (Month == 1) {
            Month = 12;
            --Year;
        } else {
            --Month;
        }
        return;
    }
    --Month;
    if (Month == SimeTuki) --Year;
    if (Month == 0) Month = 12;
}

QDate EncodeDateClampDay(int Year, int Month, int Day)
{
    const int last = daysInMonth(Year, Month);
    if (Day < 1) throwBadDate(Year, Month, Day);
    return QDate(Year, Month, std::min(Day, last));
}

qint64 DayDiff(const QDate& A, const QDate& B)
{
    if (!A.isValid() || !B.isValid())
        throw zk::EConvertError(QStringLiteral("日付が正しくありません。"));
    return A.toJulianDay() - B.toJulianDay();
}

qint64 DayDiff(const QDateTime& A, const QDateTime& B)
{
    // The time of day is ignored: 00:01 minus 23:59 of the day before gives 1.
    return DayDiff(A.date(), B.date());
}

namespace {

// Trunc(base + 0.242194 * (Year - 1980) - Int((Year - 1980) / 4)) with the
// constants in millionths, so no year lands on the wrong side of a whole day.
int equinoxDay(int year, int64_t baseMillionths)
{
    const int64_t n = year - 1980;
    // For the spring day of 2024, n is 44: 20843100 + 10656536 - 11000000 = 20499636, which
    // truncates to the 20th. The callers let only years from 1980 on through, so n is never
    // negative and the divisions round down.
    return int((baseMillionths + 242194 * n - (n / 4) * 1000000) / 1000000);
}

}  // namespace

QDate GetSyunbunDate(int Year)
{
    if (Year >= 1980 && Year <= 2099) return QDate(Year, 3, equinoxDay(Year, 20843100));
    return QDate(Year, 3, 21);
}

QDate GetSyuubunDate(int Year)
{
    if (Year >= 1980 && Year <= 2099) return QDate(Year, 9, equinoxDay(Year, 23248800));
    return QDate(Year, 9, 23);
}

QDate NenGetuStrToDate(const QString& Text)
{
    QString s = Text;
    s.replace(u'年', FormatSettings().DateSeparator);
    s.remove(u'月');
    // "2024年5月" has become "2024/5" when the separator is a slash, and the added "/1" completes
    // the date. Text that reads as a date only without that addition is taken by the next line,
    // which sets the day to 1.
    if (auto d = TryStrToDate(s + FormatSettings().DateSeparator + u'1')) return *d;
    if (auto d = TryStrToDate(s)) return QDate(d->year(), d->month(), 1);
    throw zk::EConvertError(QStringLiteral("'%1' は正しい日付ではありません。").arg(Text));
}

// ---------------------------------------------------------------------------
// Amounts

QString GakuToStr(Currency Amount)
{
    const TFormatSettings& fs = FormatSettings();
    QString s = Amount.format(fs.CurrencyDecimals, true);
    if (fs.ThousandSeparator != u',' || fs.DecimalSeparator != u'.') {
        // One pass with else-if, so a swap of the two separators works: "1,234.50" becomes
        // "1.234,50". Two replacements in a row would turn both marks into the same one. The
        // currency string is added later and keeps its own characters.
        for (QChar& c : s) {
            if (c == u',') c = fs.ThousandSeparator;
            else if (c == u'.') c = fs.DecimalSeparator;
        }
    }
    return fs.CurrencyString + s;
}

namespace {

[[noreturn]] void throwBadFormula()
{
    throw zk::EConvertError(QStringLiteral("式が正しくありません。"));
}

Currency readOperand(QStringView text)
{
    if (auto v = Currency::tryParse(text)) return *v;
    throwBadFormula();
}

// The first of "+" and "-" in text, -1 when neither is there.
qsizetype firstAddOperator(QStringView text)
{
    const qsizetype plus = text.indexOf(u'+');
    const qsizetype minus = text.indexOf(u'-');
    if (plus < 0) return minus;
    if (minus < 0) return plus;
    return std::min(plus, minus);
}

}  // namespace

Currency CalcFormula(const QString& Text, bool UseFormula, Currency Current)
{
    QString s = Text.trimmed();
    if (s.isEmpty()) return Currency();
    s.remove(u',');
    s.remove(u'\\');
    s.remove(u'$');

    if (!UseFormula) return readOperand(s);

    // "*" and "/" bind first wherever they stand, so "+5*3" is 5 * 3.
    qsizetype pos = s.indexOf(u'*');
    if (pos < 0) pos = s.indexOf(u'/');
    if (pos < 0) pos = firstAddOperator(s);
    if (pos < 0) return readOperand(s);

    QChar op = s[pos];
    QStringView right = QStringView(s).mid(pos + 1);
    Currency left;
    if (pos > 0) {
        left = readOperand(QStringView(s).left(pos));
    } else {
        // An operator at the front works on Current: with a Current of 1000, "*2" gives 2000 and
        // "+500" gives 1500.
        left = Current;
        // A leading sign followed by a second operator is the sign of the
        // left operand: "-5-3" is (-5) - 3, while "-500" alone is Current - 500.
        if (op == u'+' || op == u'-') {
            const qsizetype second = firstAddOperator(right);
            if (second >= 0) {
                // For "-5-3", op is the first minus and right is "5-3"; left becomes -5, op the
                // second minus and right "3", which gives -8.
                left = readOperand(right.left(second));
                if (op == u'-') left = -left;
                op = right[second];
                right = right.mid(second + 1);
            }
        }
    }
    const Currency value = readOperand(right);
    if (op == u'/' && value.isZero()) throw zk::EMathError(QStringLiteral("0で除算できません。"));

    try {
        switch (op.unicode()) {
        case u'+': return left + value;
        case u'-': return left - value;
        case u'*': return left * value;
        default: return left / value;
        }
    } catch (const zk::EMathError&) {
        throw zk::EMathError(QStringLiteral("計算できません。"));
    }
}

Currency CheckInputGaku(const QVariant& Value)
{
    std::optional<Currency> amount;
    try {
        const QMetaType type = Value.metaType();
        if (type == QMetaType::fromType<Currency>()) {
            amount = Value.value<Currency>();
        } else {
            switch (type.id()) {
            case QMetaType::QString:
            case QMetaType::QByteArray:
                amount = Currency::tryParse(Value.toString());
                break;
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::SChar:
            case QMetaType::LongLong:
            case QMetaType::Long:
                amount = Currency::fromInt(Value.toLongLong());
                break;
            case QMetaType::UInt:
            case QMetaType::UShort:
            case QMetaType::UChar:
            case QMetaType::ULongLong:
            case QMetaType::ULong:
                // A value above INT64_MAX would turn negative in the cast; it is left without an
                // amount and refused below.
                if (Value.toULongLong() <= quint64(INT64_MAX)) amount = Currency::fromInt(qint64(Value.toULongLong()));
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                amount = Currency::fromDouble(Value.toDouble());
                break;
            default:
                break;
            }
        }
    } catch (const zk::Exception&) {
        amount.reset();
    }
    // The one exit for unreadable, failed and out-of-range input alike; both limits themselves are
    // accepted.
    if (!amount || *amount > MaxInputGaku || *amount < MinInputGaku)
        throw zk::EConvertError(
            QStringLiteral("入力値が不正です。\r\n入力し直すか、エスケープキーでクリアしてください。"));
    return *amount;
}

bool IsNumberText(const QString& Text)
{
    bool ok = false;
    const int n = Text.toInt(&ok, 10);
    return ok && n != -1;
}

// ---------------------------------------------------------------------------
// Text and SQL

QString JoinPath(const QString& Folder, const QString& FileName)
{
    // An empty folder would otherwise turn the name into a path from the root.
    if (Folder.isEmpty()) return FileName;
    if (Folder.endsWith(u'/')) return Folder + FileName;
    return Folder + u'/' + FileName;
}

QString LeftByteStr(const QString& Text, int N)
{
    int used = 0;
    qsizetype i = 0;
    while (i < Text.size()) {
        char32_t c = Text[i].unicode();
        qsizetype units = 1;
        // A surrogate pair is measured and taken as one character, so the cut cannot fall between
        // its halves.
        if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(Text[i], Text[i + 1]);
            units = 2;
        }
        const int bytes = zk::Cp932::byteLength(c);
        // Stops at the first character that does not fit: with N = 4, "aあい" uses 1 + 2 bytes and
        // the next 2 would make 5, so "aあ" is returned.
        if (used + bytes > N) break;
        used += bytes;
        i += units;
    }
    return Text.left(i);
}

QString QuotedSqlStr(const QString& Text)
{
    QString s;
    s.reserve(Text.size() + 2);
    s += u'\'';
    for (QChar c : Text) {
        // A quote in the text is doubled, or it would end the literal early: it's is written as
        // 'it''s'.
        if (c == u'\'') s += u'\'';
        s += c;
    }
    s += u'\'';
    return s;
}

namespace {

const QString LikeEscapeClause = QStringLiteral(" ESCAPE '^'");

// The user's text inside a LIKE pattern that carries ESCAPE '^': "%" is
// matched literally and "^" must be doubled, or the engine rejects the
// statement ("^" followed by anything else is an invalid escape sequence).
QString escapeLikeText(QStringView text)
{
    QString s;
    s.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == u'%' || c == u'^') s += u'^';
        s += c;
    }
    return s;
}

QString makeLike(const QString& text, bool leadingWildcard)
{
    const QString lead = leadingWildcard ? QStringLiteral("%") : QString();
    // The clause is added only when there is a percent sign to escape: "50%" in MakeLikeContains
    // gives '%50^%%' ESCAPE '^'. Without the clause "^" is an ordinary character, so the plain
    // form below leaves it undoubled.
    if (text.contains(u'%')) return QuotedSqlStr(lead + escapeLikeText(text) + u'%') + LikeEscapeClause;
    return QuotedSqlStr(lead + text + u'%');
}

// The first n UTF-16 units of text, without leaving half a surrogate pair.
QStringView leftChars(QStringView text, qsizetype n)
{
    if (n >= text.size()) return text;
    if (n <= 0) return {};
    if (text[n - 1].isHighSurrogate()) --n;
    return text.left(n);
}

}  // namespace

QString MakeLikeForward(const QString& Text)
{
    return makeLike(Text, false);
}

QString MakeLikeContains(const QString& Text)
{
    return makeLike(Text, true);
}

void MakeLikeParam(const QString& Text, QString& Escape, int MaxLen, QString& Pattern)
{
    QStringView text = Text;
    if (MaxLen != 0 && text.size() > MaxLen - 2) text = leftChars(text, MaxLen - 2);
    // Escaping lengthens the text; cut further until the whole pattern fits,
    // or the engine refuses a parameter longer than its column.
    while (true) {
        if (!text.contains(u'%')) {
            Pattern = u'%' + text.toString() + u'%';
            // An earlier cut may have removed the last percent sign; the clause has to go with it,
            // and a value left over from the caller is wiped.
            Escape.clear();
            return;
        }
        const QString escaped = escapeLikeText(text);
        if (MaxLen == 0 || escaped.size() + 2 <= MaxLen) {
            Pattern = u'%' + escaped + u'%';
            Escape = LikeEscapeClause;
            return;
        }
        // With MaxLen 6, "a%b%" escapes to 6 units, 8 with the wildcards; cut to "a%b" it becomes
        // %a^%b%, exactly 6. The text shrinks by at least one unit each time, so the loop ends.
        text = leftChars(text, text.size() - 1);
    }
}

namespace {

// A digit cannot start a name, so the colon in 12:30 is copied as plain text.
bool isNameStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isNamePart(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

// Decides both which parameters are written into the statement and which are removed from the list
// afterwards; the two must agree, or a placeholder would lose its value. Types not named here stay
// as :NAME for binding.
bool isEmbedded(TSqlParamType type)
{
    return type == TSqlParamType::String || type == TSqlParamType::SmallInt || type == TSqlParamType::Integer;
}

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

QString sqlValueText(const TSqlParam& p)
{
    if (isNullValue(p.Value)) return QStringLiteral("NULL");
    if (p.DataType == TSqlParamType::String) return QuotedSqlStr(p.Value.toString());
    bool ok = false;
    const qlonglong n = p.Value.toLongLong(&ok);
    if (!ok)
        throw zk::EConvertError(
            QStringLiteral("パラメータ %1 の値 '%2' は整数ではありません。").arg(p.Name, p.Value.toString()));
    // Printing the parsed number, not the original text, means that digits and a possible minus
    // sign are all that can enter the statement here.
    return QString::number(n);
}

}  // namespace

QString EmbedSqlParams(const QString& Sql, TSqlParams& Params)
{
    // One pass over the statement: values put in are never scanned again, so
    // a value holding ":NAME" or a quote cannot change the statement.
    QString out;
    out.reserve(Sql.size() + 16 * Params.size());
    const qsizetype n = Sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Sql[i];
        if (c == u'\'' || c == u'"') {
            // A literal or quoted name, copied up to its closing quote (a
            // doubled quote closes and reopens, which copies the same way).
            const qsizetype close = Sql.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            out += QStringView(Sql).mid(i, end - i);
            i = end;
        } else if (c == u'-' && i + 1 < n && Sql[i + 1] == u'-') {
            const qsizetype eol = Sql.indexOf(u'\n', i);
            const qsizetype end = eol < 0 ? n : eol;
            out += QStringView(Sql).mid(i, end - i);
            i = end;
        } else if (c == u'/' && i + 1 < n && Sql[i + 1] == u'*') {
            const qsizetype close = Sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = close < 0 ? n : close + 2;
            out += QStringView(Sql).mid(i, end - i);
            i = end;
        } else if (c == u':' && i + 1 < n && isNameStart(Sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && isNamePart(Sql[end])) ++end;
            const QStringView name = QStringView(Sql).mid(i + 1, end - i - 1);
            const TSqlParam* found = nullptr;
            // From the last parameter back: a name given twice takes the later value.
            for (qsizetype k = Params.size() - 1; k >= 0 && !found; --k)
                if (isEmbedded(Params[k].DataType) && name.compare(Params[k].Name, Qt::CaseInsensitive) == 0)
                    found = &Params[k];
            if (found) out += sqlValueText(*found);
            else out += QStringView(Sql).mid(i, end - i);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    // Removed only after the scan, because a name may occur several times and is looked up each
    // time. If a value throws, the list is still complete.
    Params.removeIf([](const TSqlParam& p) { return isEmbedded(p.DataType); });
    return out;
}

bool SameParams(const TSqlParams* A, const TSqlParams* B)
{
    if (!A || !B) return true;
    if (A->size() != B->size()) return false;
    for (qsizetype i = 0; i < A->size(); ++i) {
        const TSqlParam& a = (*A)[i];
        const TSqlParam& b = (*B)[i];
        // Lists are compared position by position: the same parameters in another order count as
        // different. Types are not compared.
        if (a.Name.compare(b.Name, Qt::CaseInsensitive) != 0) return false;
        const bool aNull = isNullValue(a.Value);
        const bool bNull = isNullValue(b.Value);
        if (aNull || bNull) {
            // Two nulls match each other; a null and a value do not, whatever the value.
            if (aNull != bNull) return false;
            continue;
        }
        if (a.Value != b.Value) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Program and book identity

QString GetFileVersionStr()
{
    return QCoreApplication::applicationVersion().trimmed();
}

QString MakeDataBaseID()
{
    const QUuid id = QUuid::createUuid();
    // Fallback should no UUID come back: 17 digits of local time, without braces, distinct only to
    // the millisecond.
    if (id.isNull()) return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    return id.toString(QUuid::WithBraces).toUpper();
}

// Gives 0 to 1999999999, since the bound itself is excluded, and so fits a qint32. Zero is a
// possible key, and two calls may return the same one.
qint32 MakeIdentKey()
{
    // The process-wide generator is seeded once, from the system.
    return QRandomGenerator::global()->bounded(2000000000);
}
