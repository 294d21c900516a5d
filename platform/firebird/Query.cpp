/*
 * Runs one SQL statement on a Firebird connection and converts values both ways between Qt types
 * and the engine's message buffers. The text is parsed into numbered parameter slots, prepared,
 * bound and run; each row then lands in the one m_outBuffer, which the Field getters decode in
 * place, so a field shows whichever row was fetched last. Set the SQL and the parameters first,
 * then call execute() or open(), and after open() call next() before reading a field. Without an
 * active transaction of its own a query uses the connection's automatic one, and ends it only if
 * it started it.
 */
#include "Query.h"
#include "PrepareCount.h"
#include "SqlText.h"

#include "FbInternal.h"
#include "IntMath.h"

#include <QStringEncoder>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace zk::db {

using detail::Status;


namespace {

using i128 = zk::int128;
using zk::pow10i;

// The most bytes bindInput() lets a text slot grow to; a longer value is refused before anything
// is sent.
constexpr unsigned kMaxVarChar = 32765;
// Text in this character set is raw bytes: asVariant() hands it out undecoded, and an input slot
// of it is not switched to UTF-8.
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;
// Added to an ISC_DATE it gives Qt's Julian day: 1970-01-01 is Julian day 2440588, so its ISC_DATE
// is 40587.
constexpr int kIscDateToJulian = 2400001;  // ISC_DATE 0 is 1858-11-17

constexpr int64_t pow10(int n) { return pow10i(n); }
using zk::divRoundHalfAway;

// An integer with `fromScale` decimals brought to `toScale` decimals
// (scales as the engine writes them: -4 means four decimals).
i128 rescale(i128 v, int fromScale, int toScale)
{
    // The value 123.45 is 12345 at scale -2. Brought to scale -4 it is multiplied by 100 and gives
    // 1234500; brought to scale 0 it is divided by 100 and gives 123. Working in 128 bits leaves
    // room for a full BIGINT times a power of ten, so callers must check the range before they
    // narrow the result.
    if (fromScale == toScale) return v;
    if (toScale < fromScale) return v * pow10(fromScale - toScale);
    return divRoundHalfAway(v, pow10(toScale - fromScale));
}

ISC_DATE toIscDate(const QDate& d)
{
    return ISC_DATE(d.toJulianDay() - kIscDateToJulian);
}

QDate fromIscDate(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + kIscDateToJulian);
}

ISC_TIME toIscTime(const QTime& t)
{
    // The engine counts tenths of a millisecond: 01:00:00 is 3600000 ms and becomes 36000000.
    return ISC_TIME(t.msecsSinceStartOfDay()) * 10;
}

QTime fromIscTime(ISC_TIME t)
{
    // The digit below a millisecond is dropped: 12345 units become 1234 ms, that is 1.234 seconds.
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

// The engine keeps NUMERIC as a scaled integer, so a nonzero scale is what tells it from a plain
// integer column; a NUMERIC without decimals therefore shows up as an integer type. A type without
// a case here becomes Unknown, for which asVariant() gives an empty value.
FieldType fieldTypeOf(unsigned sqlType, int scale, int subType)
{
    switch (sqlType) {
    case SQL_SHORT: return scale ? FieldType::Numeric : FieldType::SmallInt;
    case SQL_LONG: return scale ? FieldType::Numeric : FieldType::Integer;
    case SQL_INT64: return scale ? FieldType::Numeric : FieldType::BigInt;
    case SQL_FLOAT: return FieldType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FieldType::Double;
    case SQL_TEXT: return FieldType::Char;
    case SQL_VARYING: return FieldType::VarChar;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME: return FieldType::Time;
    case SQL_TIMESTAMP: return FieldType::Timestamp;
    case SQL_BOOLEAN: return FieldType::Boolean;
    case SQL_BLOB: return subType == 1 ? FieldType::TextBlob : FieldType::BinaryBlob;
    default: return FieldType::Unknown;
    }
}

// Bool is left out on purpose of the callers' checks: they test for it apart where it counts as 0
// or 1.
bool isIntegerVariant(const QVariant& v)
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

// Currency is a registered type of the program, not one of Qt's built-in ids, so the meta type
// itself is compared.
bool isCurrency(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<zk::Currency>();
}

// Tries the two-digit patterns first, then those that take single digits, so 2024/3/5 is matched
// by the third. Text that fits none gives an invalid QDate, which callers must check.
QDate parseDate(const QString& s)
{
    for (const char* f : {"yyyy/MM/dd", "yyyy-MM-dd", "yyyy/M/d", "yyyy-M-d"}) {
        const QDate d = QDate::fromString(s.trimmed(), QLatin1String(f));
        if (d.isValid()) return d;
    }
    return {};
}

QDateTime parseDateTime(const QString& s)
{
    const QString t = s.trimmed();
    for (const char* f : {"yyyy/MM/dd HH:mm:ss.zzz", "yyyy/MM/dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
                          "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid()) return d;
    }
    // Text with no time of day counts as midnight, or the first moment of that day where midnight
    // does not exist. The date patterns must match the whole text, so a malformed time after a
    // date gives an invalid result and not just the date.
    const QDate d = parseDate(t);
    return d.isValid() ? d.startOfDay() : QDateTime();
}

// Money from any numeric variant; nullopt when the value is not a number.
std::optional<zk::Currency> variantCurrency(const QVariant& v)
{
    if (isCurrency(v)) return v.value<zk::Currency>();
    if (v.typeId() == QMetaType::Bool) return zk::Currency::fromInt(v.toBool() ? 1 : 0);
    if (isIntegerVariant(v)) return zk::Currency::fromInt(v.toLongLong());
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return zk::Currency::fromDouble(v.toDouble());
    // Text that is not an amount also ends as nullopt, which bindInput() reports as a value of the
    // wrong type.
    if (v.typeId() == QMetaType::QString) return zk::Currency::tryParse(v.toString());
    return std::nullopt;
}

QString numericText(int64_t v, int scale)
{
    if (scale >= 0) return QString::number(v);
    const bool negative = v < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for the smallest int64_t,
    // where a signed -v would overflow.
    const uint64_t a = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    const uint64_t unit = uint64_t(pow10(-scale));
    // The fraction is padded on the left to its full width: -5 at scale -2 splits into 0 and 5 and
    // becomes -0.05, not -0.5.
    QString s = QString::number(a / unit) + u'.' + QString::number(a % unit).rightJustified(-scale, u'0');
    return negative ? u'-' + s : s;
}

// The unscaled value of a SMALLINT, INTEGER or BIGINT slot.
int64_t rawInteger(unsigned sqlType, const unsigned char* p)
{
    // The bytes are copied out with memcpy since a message buffer is plain bytes and must not be
    // read through an integer pointer. Any type other than SMALLINT and INTEGER is read as eight
    // bytes, so call this for integer columns only.
    if (sqlType == SQL_SHORT) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    if (sqlType == SQL_LONG) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace

// ---------------------------------------------------------------- Field

const unsigned char* Field::data() const
{
    // Points into the owner's buffer, so it holds only for the current row; a new prepare
    // reassigns the buffer and leaves an old pointer dangling.
    return m_owner->m_outBuffer.data() + m_offset;
}

int Field::charLength() const
{
    // The engine gives the length in bytes and reserves four per UTF-8 character: a VARCHAR(10) in
    // UTF-8 has length 40 and gives 10. Other character sets are counted as one byte per
    // character.
    if (m_type != FieldType::Char && m_type != FieldType::VarChar) return 0;
    return m_charset == kCharsetUtf8 ? int(m_length / 4) : int(m_length);
}

bool Field::isNull() const
{
    // With no current row every field counts as NULL, so before the first next() and after the
    // last row the getters give zero or empty values and not the bytes left over in the buffer.
    if (!m_owner->m_hasRow) return true;
    int16_t flag;
    std::memcpy(&flag, m_owner->m_outBuffer.data() + m_nullOffset, sizeof flag);
    return flag != 0;
}

int64_t Field::asInt64() const
{
    if (isNull()) return 0;
    const unsigned char* p = data();
    switch (m_sqlType) {
    case SQL_SHORT:
    case SQL_LONG:
    // Decimals are rounded away, not cut off: 12.70 is stored as 1270 at scale -2 and gives 13.
    case SQL_INT64: return int64_t(rescale(rawInteger(m_sqlType, p), m_scale, 0));
    case SQL_BOOLEAN: return *p ? 1 : 0;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return std::llround(asDouble());
    default: {
        const QString s = asString().trimmed();
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        if (ok) return v;
        // Text that is no plain integer gets a second chance as an amount, rounded to a whole
        // number; only when that fails too is the value refused.
        if (auto c = zk::Currency::tryParse(s)) return c->rounded(0).truncated();
        throw ParameterError(QStringLiteral("項目「%1」の値「%2」は整数ではありません。").arg(m_name, s));
    }
    }
}

double Field::asDouble() const
{
    if (isNull()) return 0;
    const unsigned char* p = data();
    switch (m_sqlType) {
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const int64_t raw = rawInteger(m_sqlType, p);
        // Undoes the scale by division: 1250 at scale -2 is 1250 / 100 = 12.5. A plain integer has
        // scale 0 and is divided by 1.
        return double(raw) / double(pow10(-m_scale));
    }
    case SQL_BOOLEAN: return *p ? 1 : 0;
    // Text is read as an amount, so text that is no amount raises the ParameterError of
    // asCurrency().
    default: return asCurrency().toDouble();
    }
}

zk::Currency Field::asCurrency() const
{
    if (isNull()) return {};
    const unsigned char* p = data();
    switch (m_sqlType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const int64_t raw = rawInteger(m_sqlType, p);
        // Widening to the decimals of Currency can carry a large BIGINT past 64 bits, so the
        // product is formed in 128 bits and checked before it is narrowed; otherwise it would wrap
        // to a wrong amount.
        const i128 v = rescale(raw, m_scale, -zk::Currency::Decimals);
        if (v > INT64_MAX || v < INT64_MIN) throw zk::EMathError(QStringLiteral("金額が範囲を超えました。"));
        return zk::Currency::fromRaw(int64_t(v));
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return zk::Currency::fromDouble(asDouble());
    case SQL_BOOLEAN: return zk::Currency::fromInt(*p ? 1 : 0);
    default: {
        const QString s = asString();
        if (auto c = zk::Currency::tryParse(s)) return *c;
        throw ParameterError(QStringLiteral("項目「%1」の値「%2」は金額ではありません。").arg(m_name, s));
    }
    }
}

QByteArray Field::asBytes() const
{
    if (isNull()) return {};
    const unsigned char* p = data();
    switch (m_sqlType) {
    // The whole fixed length is returned, padding included, as in binary data a trailing 0x20 may
    // be a real byte. asString() strips the padding instead.
    case SQL_TEXT: return QByteArray(reinterpret_cast<const char*>(p), int(m_length));
    // A VARCHAR in the message is a two-byte length followed by the text; bytes past that length
    // are left over and must not be read.
    case SQL_VARYING: {
        uint16_t len;
        std::memcpy(&len, p, 2);
        return QByteArray(reinterpret_cast<const char*>(p + 2), len);
    }
    case SQL_BLOB: return m_owner->readBlob(p);
    default: return asString().toUtf8();
    }
}

QString Field::asString() const
{
    if (isNull()) return {};
    const unsigned char* p = data();
    switch (m_sqlType) {
    case SQL_TEXT: {
        // The engine pads CHAR with blanks to its full byte length. They are cut before decoding,
        // so a value of blanks alone gives an empty string.
        qsizetype len = qsizetype(m_length);
        while (len > 0 && p[len - 1] == ' ') --len;
        return QString::fromUtf8(reinterpret_cast<const char*>(p), len);
    }
    case SQL_VARYING: {
        // Decoded from the message itself: a read of many rows makes no copy.
        uint16_t len;
        std::memcpy(&len, p, 2);
        return QString::fromUtf8(reinterpret_cast<const char*>(p + 2), len);
    }
    case SQL_BLOB: return QString::fromUtf8(asBytes());
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        if (m_scale == 0) return QString::number(asInt64());
        const int64_t raw = rawInteger(m_sqlType, p);
        // A NUMERIC keeps all its declared decimals: 1250 at scale -2 gives 12.50.
        return numericText(raw, m_scale);
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    // Fifteen significant digits are what a double carries reliably, so 0.1 reads as 0.1 and not
    // as a long tail of digits.
    case SQL_D_FLOAT: return QString::number(asDouble(), 'g', 15);
    case SQL_TYPE_DATE: return asDate().toString(QStringLiteral("yyyy/MM/dd"));
    case SQL_TYPE_TIME: return asTime().toString(QStringLiteral("HH:mm:ss"));
    // Fractions of a second are not shown; read asDateTime() where they matter.
    case SQL_TIMESTAMP: return asDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    case SQL_BOOLEAN: return *p ? QStringLiteral("True") : QStringLiteral("False");
    default: return {};
    }
}

// A DATE is decoded here and a TIMESTAMP goes through asDateTime(), which in turn calls back only
// for a DATE, so the two never loop. Everything else is read as text by parseDate(). An invalid
// QDate therefore means either NULL or no readable date; isNull() tells them apart.
QDate Field::asDate() const
{
    if (isNull()) return {};
    const unsigned char* p = data();
    switch (m_sqlType) {
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        return fromIscDate(d);
    }
    case SQL_TIMESTAMP: return asDateTime().date();
    default: return parseDate(asString());
    }
}

QTime Field::asTime() const
{
    if (isNull()) return {};
    const unsigned char* p = data();
    switch (m_sqlType) {
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof t);
        return fromIscTime(t);
    }
    case SQL_TIMESTAMP: return asDateTime().time();
    default: return QTime::fromString(asString().trimmed(), QStringLiteral("HH:mm:ss"));
    }
}

QDateTime Field::asDateTime() const
{
    if (isNull()) return {};
    const unsigned char* p = data();
    switch (m_sqlType) {
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        // The two halves are stored apart, days and tenths of milliseconds, and are joined as
        // local time without any zone conversion by the engine.
        return QDateTime(fromIscDate(ts.timestamp_date), fromIscTime(ts.timestamp_time));
    }
    case SQL_TYPE_DATE: return asDate().startOfDay();
    default: return parseDateTime(asString());
    }
}

// Text is true only as "true" in any case or as "1"; all other text is false and raises no error.
// Numbers go through asInt64() and so are rounded first: 0.40 is false.
bool Field::asBool() const
{
    if (isNull()) return false;
    if (m_sqlType == SQL_BOOLEAN) return *data() != 0;
    if (m_sqlType == SQL_TEXT || m_sqlType == SQL_VARYING) {
        const QString s = asString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
    }
    return asInt64() != 0;
}

QVariant Field::asVariant() const
{
    if (isNull()) return {};
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer: return int(asInt64());
    case FieldType::BigInt: return QVariant::fromValue<qint64>(asInt64());
    case FieldType::Numeric:
        // A NUMERIC with no more decimals than Currency has is handed out as Currency and stays
        // exact. One with more would lose digits there, so it goes out as a double.
        if (m_scale >= -zk::Currency::Decimals) return QVariant::fromValue(asCurrency());
        return asDouble();
    case FieldType::Float:
    case FieldType::Double: return asDouble();
    case FieldType::Char:
    case FieldType::VarChar:
        if (m_charset == kCharsetOctets) return asBytes();
        return asString();
    case FieldType::Date: return asDate();
    case FieldType::Time: return asTime();
    case FieldType::Timestamp: return asDateTime();
    case FieldType::Boolean: return asBool();
    case FieldType::TextBlob: return asString();
    case FieldType::BinaryBlob: return asBytes();
    case FieldType::Unknown: break;
    }
    return {};
}

// ---------------------------------------------------------------- Query

Query::Query(Connection& connection, Transaction* transaction)
    : m_connection(connection), m_transaction(transaction)
{
    // The connection holds this object's address from here until the destructor takes it back.
    m_connection.addResource(this);
}

// Made at first use and then shared by the engine calls of this query. It is reachable from const
// methods because reading a count or a blob also talks to the engine.
detail::Status& Query::status() const
{
    if (!m_status) m_status = std::make_unique<detail::Status>();
    return *m_status;
}

Query::~Query()
{
    // Closing may commit the automatic transaction, and that can throw; an exception leaving a
    // destructor would end the program.
    try {
        close();
    } catch (...) {
    }
    m_countPending = false;  // no one can read it any more
    releaseHandles();
    m_connection.removeResource(this);
}

void Query::setTransaction(Transaction* transaction)
{
    // An open cursor belongs to the transaction it was opened in, so it is closed before the
    // switch. The prepared statement stays and is used again in the new one.
    if (isOpen()) close();
    m_transaction = transaction;
}

void Query::setSql(const QString& sql)
{
    // Setting the same text again keeps the prepared statement, the parameters with their values
    // and even an open cursor. This is what lets a repeated write run without a new prepare.
    if (sql == m_sql && m_parsed) return;
    close();
    unprepare();
    m_sql = sql;
    m_parsed = false;
    m_params.clear();
    m_paramIndex.clear();
}

// With the check off the text goes to the engine unchanged, as a trigger body needs whose :NAME
// are its own variables. The setting decides how the text is read, so a change throws away the
// statement and all parameters.
void Query::setParamCheck(bool on)
{
    if (on == m_paramCheck) return;
    close();
    unprepare();
    m_paramCheck = on;
    m_parsed = false;
    m_params.clear();
    m_paramIndex.clear();
}

// Turns ":NAME" into "?" outside literals, quoted names and comments, and
// records which slots each name fills.
void Query::parseSql()
{
    if (m_parsed) return;
    m_params.clear();
    m_paramIndex.clear();
    m_slotCount = 0;
    if (!m_paramCheck) {
        m_engineSql = m_sql.toUtf8();
        m_parsed = true;
        return;
    }
    QString out;
    out.reserve(m_sql.size());
    const QString& s = m_sql;
    const qsizetype n = s.size();
    auto isNameStart = [](QChar c) { return c.isLetter() || c == u'_'; };
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        // A literal, quoted name or comment is copied whole, so a colon or question mark inside it
        // never becomes a slot.
        if (const SqlSpan span = sqlSpanAt(s, i); span.kind != SqlSpanKind::None) {
            out += QStringView(s).mid(i, span.end - i);
            i = span.end;
        } else if (c == u':' && i + 1 < n && isNameStart(s[i + 1])) {
            // For "A = :ID or B = :id" the engine gets "A = ? or B = ?", and there is one
            // parameter, named ID as first written, with positions 0 and 1. A colon not followed
            // by a letter or underscore is copied as it is.
            qsizetype j = i + 1;
            while (j < n && isNameChar(s[j])) ++j;
            const QString name = s.mid(i + 1, j - i - 1);
            const QString key = name.toUpper();
            auto it = m_paramIndex.find(key);
            int index;
            if (it == m_paramIndex.end()) {
                index = int(m_params.size());
                m_params.emplace_back();
                m_params.back().m_name = name;
                m_paramIndex.insert(key, index);
            } else {
                index = *it;
            }
            m_params[size_t(index)].m_positions.push_back(m_slotCount++);
            out += u'?';
            i = j;
        } else if (c == u'?') {
            // A bare "?" is a parameter of its own without a name, so it can be reached only by
            // its index.
            m_params.emplace_back();
            m_params.back().m_positions.push_back(m_slotCount++);
            out += u'?';
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    m_engineSql = out.toUtf8();
    m_parsed = true;
}

Param& Query::param(const QString& name)
{
    if (Param* p = findParam(name)) return *p;
    throw ParameterError(QStringLiteral("パラメータ「%1」がありません。").arg(name));
}

// Looks the name up regardless of case and parses the text if need be, but needs no connection.
// The pointer leads into m_params and dies when setSql() or setParamCheck() empties it. With the
// parameter check off there are no names, and the result is null.
Param* Query::findParam(const QString& name)
{
    parseSql();
    auto it = m_paramIndex.find(name.toUpper());
    return it == m_paramIndex.end() ? nullptr : &m_params[size_t(*it)];
}

Param& Query::param(int index)
{
    // With the check off only the engine knows how many parameters there are, so the statement
    // must be prepared before they can be counted or set.
    if (!m_paramCheck) ensurePrepared();
    parseSql();
    if (index < 0 || size_t(index) >= m_params.size())
        throw ParameterError(QStringLiteral("パラメータ番号 %1 は範囲外です。").arg(index));
    return m_params[size_t(index)];
}

int Query::paramCount()
{
    if (!m_paramCheck) ensurePrepared();
    parseSql();
    return int(m_params.size());
}

void Query::clearParams()
{
    for (Param& p : m_params) p.clear();
}

// Never returns normally: callers rely on the throw, as the code after their catch blocks assumes
// success. The SQL is put on one line and cut to 200 characters to keep the message readable.
void Query::fail(const Firebird::FbException& e) const
{
    QString head = m_sql.simplified();
    if (head.size() > 200) head = head.left(200) + QStringLiteral("...");
    throw makeDatabaseError(e.getStatus(), QStringLiteral("SQLの実行に失敗しました: %1").arg(head),
                            m_connection.params().database);
}

// The query's own transaction is used only while it is active; otherwise the connection's
// automatic one is. m_autoStarted records whether this call started it: a query that joins one
// already running must leave its end to whoever began it.
Transaction& Query::runningTransaction()
{
    if (m_transaction && m_transaction->isActive()) {
        m_autoStarted = false;
        return *m_transaction;
    }
    Transaction& t = m_connection.autoTransaction();
    if (!t.isActive()) {
        t.start();
        m_autoStarted = true;
    } else {
        m_autoStarted = false;
    }
    return t;
}

void Query::finishAuto(bool success)
{
    if (!m_autoStarted) return;
    // Cleared before the commit or rollback, so if that throws, a later close() does not try to
    // end the same transaction again.
    m_autoStarted = false;
    Transaction& t = m_connection.autoTransaction();
    if (!t.isActive()) return;
    if (success)
        t.commit();
    else
        t.rollback();
}

namespace {
// Counts the calls of execute() and open(), including those that fail afterwards.
uint64_t s_statementsRun = 0;
uint64_t s_statementsPrepared = 0;
}  // namespace

void Query::ensurePrepared()
{
    if (m_statement) return;
    if (!m_connection.isConnected()) throw zk::Exception(QStringLiteral("データベースに接続していません。"));
    parseSql();
    // The engine prepares only inside a transaction. When none is active, as when prepare() is
    // called on its own, one is started just for this and ended below. execute() and open() have
    // called runningTransaction() before, so they prepare in the transaction they run in.
    const bool ownTx = !(m_transaction && m_transaction->isActive()) && !m_connection.autoTransaction().isActive();
    Transaction& tx = (m_transaction && m_transaction->isActive()) ? *m_transaction : m_connection.autoTransaction();
    if (ownTx) tx.start();
    Status& st = status();
    try {
        ++s_statementsPrepared;
        // The text is prepared in SQL dialect 3. The flag brings the metadata along with the
        // prepare, so the descriptions read below cost no further requests to the server.
        m_statement = m_connection.handle()->prepare(&st, tx.handle(), unsigned(m_engineSql.size()),
                                                     m_engineSql.constData(), 3,
                                                     Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        switch (m_statement->getType(&st)) {
        case isc_info_sql_stmt_select:
        case isc_info_sql_stmt_select_for_upd: m_type = StatementType::Select; break;
        case isc_info_sql_stmt_insert: m_type = StatementType::Insert; break;
        case isc_info_sql_stmt_update: m_type = StatementType::Update; break;
        case isc_info_sql_stmt_delete: m_type = StatementType::Delete; break;
        case isc_info_sql_stmt_ddl: m_type = StatementType::Ddl; break;
        case isc_info_sql_stmt_exec_procedure: m_type = StatementType::ExecProcedure; break;
        default: m_type = StatementType::Other; break;
        }
        // Input: text goes as VARCHAR in the connection's character set, long
        // enough for what is bound; the engine then checks the column's length.
        Firebird::IMessageMetadata* described = m_statement->getInputMetadata(&st);
        const unsigned count = described->getCount(&st);
        // A length of 0 marks a slot that is not text; bindInput() relies on this to tell which
        // slots its first pass handles.
        m_inLengths.assign(count, 0);
        Firebird::IMetadataBuilder* builder = described->getBuilder(&st);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned t = described->getType(&st, i);
            if (t == SQL_TEXT || t == SQL_VARYING) {
                const unsigned cs = described->getCharSet(&st, i);
                builder->setType(&st, i, SQL_VARYING);
                builder->setCharSet(&st, i, cs == kCharsetOctets ? kCharsetOctets : kCharsetUtf8);
                // At least 1, so a text slot described with length 0 is not taken for a slot of
                // another type.
                m_inLengths[i] = std::max(described->getLength(&st, i), 1u);
                builder->setLength(&st, i, m_inLengths[i]);
            }
        }
        described->release();
        m_inMeta = builder->getMetadata(&st);
        builder->release();
        // The offsets must come from the rebuilt metadata, as a changed type or length moves the
        // slots after it.
        describeInput();
        if (!m_paramCheck) {
            m_params.clear();
            m_params.resize(count);
            for (unsigned i = 0; i < count; ++i) m_params[i].m_positions.push_back(i);
            m_slotCount = count;
        } else if (count != m_slotCount) {
            // bindInput() indexes the slots by the positions parseSql() counted, so it must not
            // run when the engine found a different number.
            throw ParameterError(QStringLiteral("パラメータの数が合いません。"));
        }
        m_outMeta = m_statement->getOutputMetadata(&st);
        describeOutput();
    } catch (const Firebird::FbException& e) {
        if (ownTx) tx.rollback();
        // A half-finished prepare leaves nothing behind: with m_statement null again, the next
        // call starts from the beginning.
        releaseHandles();
        fail(e);
    } catch (...) {
        if (ownTx) tx.rollback();
        releaseHandles();
        throw;
    }
    // The statement outlives the transaction it was prepared in, so ending that one here does not
    // spoil it.
    if (ownTx) tx.commit();
}

// Rebuilds the fields from the engine's description and sizes the buffer for one row. References
// to fields from an earlier prepare are no longer valid after this.
void Query::describeOutput()
{
    Status& st = status();
    m_fields.clear();
    m_fieldIndex.clear();
    const unsigned count = m_outMeta->getCount(&st);
    m_outBuffer.assign(m_outMeta->getMessageLength(&st), 0);
    m_fields.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        Field& f = m_fields[i];
        f.m_owner = this;
        f.m_name = QString::fromUtf8(m_outMeta->getAlias(&st, i));
        f.m_origin = QString::fromUtf8(m_outMeta->getField(&st, i));
        f.m_relation = QString::fromUtf8(m_outMeta->getRelation(&st, i));
        f.m_sqlType = m_outMeta->getType(&st, i);
        f.m_scale = m_outMeta->getScale(&st, i);
        f.m_length = m_outMeta->getLength(&st, i);
        f.m_charset = m_outMeta->getCharSet(&st, i);
        f.m_offset = m_outMeta->getOffset(&st, i);
        f.m_nullOffset = m_outMeta->getNullOffset(&st, i);
        f.m_type = fieldTypeOf(f.m_sqlType, f.m_scale, m_outMeta->getSubType(&st, i));
        const QString key = f.m_name.toUpper();
        // When two columns share a name, as ID does in "select A.ID, B.ID", the name leads to the
        // first; the second can be read only by its index.
        if (!m_fieldIndex.contains(key)) m_fieldIndex.insert(key, int(i));
    }
}

void Query::prepare()
{
    ensurePrepared();
}

void Query::unprepare()
{
    // Must come first: releaseHandles() forgets m_autoStarted, and without close() an automatic
    // transaction started by this query would never be ended by it.
    close();
    releaseHandles();
}

StatementType Query::statementType()
{
    ensurePrepared();
    return m_type;
}

void Query::describeInput()
{
    Status& st = status();
    const unsigned count = m_inMeta->getCount(&st);
    m_slots.resize(count);
    for (unsigned i = 0; i < count; ++i)
        m_slots[i] = {m_inMeta->getOffset(&st, i), m_inMeta->getNullOffset(&st, i), m_inMeta->getType(&st, i),
                      m_inMeta->getScale(&st, i)};
    // Wipes the encoded texts along with the layout, which is why bindInput() sets them aside when
    // it calls this in the middle of a bind.
    m_slotText.assign(count, QByteArray());
    m_textEncoded.assign(count, 0);
    m_inBuffer.assign(m_inMeta->getMessageLength(&st), 0);
}

void Query::bindInput(Transaction& tx)
{
    Status& st = status();
    // Text first, once: a value longer than its slot makes the slots grow.
    // A string of n UTF-16 units needs at most 3n bytes: one that surely fits
    // is encoded straight into the message below instead.
    bool grow = false;
    std::vector<unsigned> need;
    for (const Param& p : m_params) {
        int null = -1;  // asked once, and only of a text slot's value
        for (unsigned pos : p.m_positions) {
            if (m_inLengths[pos] == 0) continue;  // not a text slot
            m_textEncoded[pos] = 0;
            if (null < 0) null = p.isNull();
            if (null) continue;
            const QVariant& v = p.m_value;
            // A slot of 40 bytes takes 13 units directly, since 13 * 3 = 39. With 14 the bound is
            // 42, so the text is encoded first and its true length decides whether the slot must
            // grow.
            if (v.typeId() == QMetaType::QString &&
                size_t(static_cast<const QString*>(v.constData())->size()) * 3 <= m_inLengths[pos])
                continue;
            QByteArray& bytes = m_slotText[pos];
            m_textEncoded[pos] = 1;
            // A value of another type bound to a text column is written out as text; a double gets
            // 17 digits, enough to read back the very same number.
            if (v.typeId() == QMetaType::QString)
                bytes = v.toString().toUtf8();
            else if (v.typeId() == QMetaType::QByteArray)
                bytes = v.toByteArray();
            else if (isCurrency(v))
                bytes = v.value<zk::Currency>().toString().toUtf8();
            else if (v.typeId() == QMetaType::QDate)
                bytes = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            else if (v.typeId() == QMetaType::QDateTime)
                bytes = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
            else if (v.typeId() == QMetaType::Bool)
                bytes = v.toBool() ? "True" : "False";
            else if (v.typeId() == QMetaType::Double)
                bytes = QByteArray::number(v.toDouble(), 'g', 17);
            else if (isIntegerVariant(v))
                bytes = QByteArray::number(v.toLongLong());
            else
                throw ParameterError(QStringLiteral("パラメータ「%1」に設定した値（%2）はこの項目の型に合いません。")
                                         .arg(p.m_name.isEmpty() ? QString::number(pos + 1) : p.m_name,
                                              QString::fromLatin1(v.typeName())));
            const unsigned len = unsigned(bytes.size());
            if (len > m_inLengths[pos]) {
                if (len > kMaxVarChar)
                    throw ParameterError(QStringLiteral("パラメータ「%1」の文字列が長すぎます。").arg(p.m_name));
                // The lengths are copied only once a slot is too short, so the usual bind
                // allocates nothing here.
                if (need.empty()) need = m_inLengths;
                need[pos] = std::max(need[pos], len);
                grow = true;
            }
        }
    }
    if (grow) {
        Firebird::IMetadataBuilder* builder = m_inMeta->getBuilder(&st);
        for (unsigned i = 0; i < need.size(); ++i)
            if (need[i] != m_inLengths[i]) builder->setLength(&st, i, need[i]);
        Firebird::IMessageMetadata* meta = builder->getMetadata(&st);
        builder->release();
        // Given up only after the new metadata exists, so an error while building it leaves
        // m_inMeta usable.
        m_inMeta->release();
        m_inMeta = meta;
        // The larger lengths stay until the next prepare, so a later value of the same size needs
        // no new layout.
        m_inLengths = need;
        // The texts encoded by the first pass are still to be written, and describeInput() would
        // empty them.
        std::vector<QByteArray> keep = std::move(m_slotText);
        std::vector<char> keepEncoded = std::move(m_textEncoded);
        describeInput();
        m_slotText = std::move(keep);
        m_textEncoded = std::move(keepEncoded);
    }

    // Taken only now, because growing replaces the buffer.
    unsigned char* buf = m_inBuffer.data();
    for (const Param& p : m_params) {
        const bool null = p.isNull();
        for (unsigned pos : p.m_positions) {
            const Slot& slot = m_slots[pos];
            const int16_t nullFlag = null ? -1 : 0;
            // The engine looks at this flag first: -1 means NULL, and the bytes of the value are
            // then ignored, so they may stay as they were.
            std::memcpy(buf + slot.nullOffset, &nullFlag, 2);
            if (null) continue;
            const unsigned t = slot.type;
            const QVariant& v = p.m_value;
            unsigned char* dst = buf + slot.offset;
            auto wrongType = [&]() -> ParameterError {
                return ParameterError(QStringLiteral("パラメータ「%1」に設定した値（%2）はこの項目の型に合いません。")
                                          .arg(p.m_name.isEmpty() ? QString::number(pos + 1) : p.m_name,
                                               QString::fromLatin1(v.typeName())));
            };
            switch (t) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                const int scale = slot.scale;
                i128 value;
                if (isIntegerVariant(v) || v.typeId() == QMetaType::Bool) {
                    // Whole numbers are scaled exactly: 12 for a column with two decimals becomes
                    // 1200.
                    value = rescale(v.toLongLong(), 0, scale);
                } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                    const double d = v.toDouble() * double(pow10(-scale));
                    // Infinities, NaN and anything near the limit of 64 bits are refused here,
                    // since llround() has no defined result for what does not fit. 12.5 for two
                    // decimals passes as 1250.
                    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw wrongType();
                    value = std::llround(d);
                } else if (auto c = variantCurrency(v)) {
                    value = rescale(c->raw(), -zk::Currency::Decimals, scale);
                } else {
                    throw wrongType();
                }
                // The range is checked on the wide value before the cast, so a number too large is
                // refused and does not wrap. In a NUMERIC(4,2), kept as SMALLINT, 400 becomes
                // 40000, which is over 32767.
                if (t == SQL_SHORT) {
                    if (value < INT16_MIN || value > INT16_MAX) throw wrongType();
                    const int16_t x = int16_t(value);
                    std::memcpy(dst, &x, 2);
                } else if (t == SQL_LONG) {
                    if (value < INT32_MIN || value > INT32_MAX) throw wrongType();
                    const int32_t x = int32_t(value);
                    std::memcpy(dst, &x, 4);
                } else {
                    if (value < INT64_MIN || value > INT64_MAX) throw wrongType();
                    const int64_t x = int64_t(value);
                    std::memcpy(dst, &x, 8);
                }
                break;
            }
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double d;
                if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || isIntegerVariant(v))
                    d = v.toDouble();
                else if (auto c = variantCurrency(v))
                    d = c->toDouble();
                else
                    throw wrongType();
                if (t == SQL_FLOAT) {
                    const float f = float(d);
                    std::memcpy(dst, &f, 4);
                } else {
                    std::memcpy(dst, &d, 8);
                }
                break;
            }
            case SQL_VARYING: {
                // An unencoded text slot holds a QString for certain: the first pass encoded every
                // other type that is not null, or threw. The cast below rests on that.
                if (!m_textEncoded[pos]) {
                    // Fits (see above): encoded in place. Text that is not valid
                    // UTF-16 goes the way of QString::toUtf8, as it always has.
                    const QString& text = *static_cast<const QString*>(v.constData());
                    thread_local QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
                    char* start = reinterpret_cast<char*>(dst + 2);
                    const char* end = utf8.appendToBuffer(start, text);
                    if (!utf8.hasError()) {
                        const uint16_t len = uint16_t(end - start);
                        std::memcpy(dst, &len, 2);
                        break;
                    }
                    // The error state would otherwise stay with the thread's encoder and make the
                    // next text fail as well. The replacement text still fits, as it too needs at
                    // most three bytes per unit.
                    utf8.resetState();
                    m_slotText[pos] = text.toUtf8();
                }
                const QByteArray& bytes = m_slotText[pos];
                const uint16_t len = uint16_t(bytes.size());
                std::memcpy(dst, &len, 2);
                std::memcpy(dst + 2, bytes.constData(), len);
                break;
            }
            case SQL_TYPE_DATE: {
                QDate d;
                if (v.typeId() == QMetaType::QDate) d = v.toDate();
                else if (v.typeId() == QMetaType::QDateTime) d = v.toDateTime().date();
                else if (v.typeId() == QMetaType::QString) d = parseDate(v.toString());
                // Text that parseDate() cannot read ends here as well, so an unreadable date
                // raises an error and is not stored as NULL.
                if (!d.isValid()) throw wrongType();
                const ISC_DATE x = toIscDate(d);
                std::memcpy(dst, &x, sizeof x);
                break;
            }
            case SQL_TYPE_TIME: {
                QTime tm;
                if (v.typeId() == QMetaType::QTime) tm = v.toTime();
                else if (v.typeId() == QMetaType::QDateTime) tm = v.toDateTime().time();
                if (!tm.isValid()) throw wrongType();
                const ISC_TIME x = toIscTime(tm);
                std::memcpy(dst, &x, sizeof x);
                break;
            }
            case SQL_TIMESTAMP: {
                QDateTime dt;
                if (v.typeId() == QMetaType::QDateTime) dt = v.toDateTime();
                else if (v.typeId() == QMetaType::QDate) dt = v.toDate().startOfDay();
                else if (v.typeId() == QMetaType::QString) dt = parseDateTime(v.toString());
                if (!dt.isValid()) throw wrongType();
                ISC_TIMESTAMP x;
                x.timestamp_date = toIscDate(dt.date());
                x.timestamp_time = toIscTime(dt.time());
                std::memcpy(dst, &x, sizeof x);
                break;
            }
            case SQL_BOOLEAN: {
                bool b;
                if (v.typeId() == QMetaType::Bool || isIntegerVariant(v)) {
                    b = v.toBool();
                } else if (v.typeId() == QMetaType::QString) {
                    // Stricter than Field::asBool(): text must say true or false, and "1" is
                    // refused, while a whole number counts as true unless it is 0.
                    const QString s = v.toString().trimmed();
                    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) b = true;
                    else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) b = false;
                    else throw wrongType();
                } else {
                    throw wrongType();
                }
                *dst = b ? 1 : 0;
                break;
            }
            case SQL_BLOB: {
                QByteArray bytes;
                if (v.typeId() == QMetaType::QString) bytes = v.toString().toUtf8();
                else if (v.typeId() == QMetaType::QByteArray) bytes = v.toByteArray();
                else throw wrongType();
                ISC_QUAD id{};
                // The message carries only the blob's id. The blob must be made in the same
                // transaction the statement runs in, since a new blob belongs to it until a row
                // takes it over.
                Firebird::IBlob* blob = m_connection.handle()->createBlob(&st, tx.handle(), &id, 0, nullptr);
                try {
                    // A segment's length is limited, so the data goes in pieces: 70000 bytes are
                    // sent as 32768, 32768 and 4464. Empty data sends no piece and stores an empty
                    // blob, not NULL.
                    for (qsizetype at = 0; at < bytes.size(); at += 32768) {
                        const unsigned chunk = unsigned(std::min<qsizetype>(32768, bytes.size() - at));
                        blob->putSegment(&st, chunk, bytes.constData() + at);
                    }
                    blob->close(&st);
                } catch (...) {
                    // A successful close() gives the handle up by itself, so it is released by
                    // hand only on failure.
                    blob->release();
                    throw;
                }
                std::memcpy(dst, &id, sizeof id);
                break;
            }
            // The type of a parameter in "? is null": the engine needs only the null flag written
            // above.
            case SQL_NULL:
                break;
            default:
                throw wrongType();
            }
        }
    }
}

uint64_t StatementsRun() { return s_statementsRun; }
uint64_t StatementsPrepared() { return s_statementsPrepared; }

// The engine is asked for the count only when the result is used as a number, which spares a
// request when nobody looks. The object just points to its query, so read it before the query runs
// again or is destroyed.
RowCount::operator uint64_t() const
{
    return m_query->rowsAffected();
}

uint64_t Query::rowsAffected() const
{
    if (m_countPending) fetchCount();
    return m_rowsAffected;
}

void Query::fetchCount() const
{
    // Cleared first, so a failed request is not repeated and the count then reads as 0.
    m_countPending = false;
    m_rowsAffected = 0;
    if (!m_statement) return;
    try {
        m_rowsAffected = m_statement->getAffectedRecords(&status());
    } catch (const Firebird::FbException& e) {
        fail(e);
    }
}

RowCount Query::execute()
{
    if (isOpen()) close();
    ++s_statementsRun;
    // The count asked of no one belongs to the execution now replaced.
    m_countPending = false;
    m_rowsAffected = 0;
    Transaction& tx = runningTransaction();
    try {
        ensurePrepared();
        if (m_type == StatementType::Select) {
            // A one-row question: open, read the first row, keep the cursor.
            Status& st = status();
            bindInput(tx);
            m_running = &tx;
            m_cursor = m_statement->openCursor(&st, tx.handle(), m_inMeta, m_inBuffer.data(), m_outMeta, 0);
            // The first row is already read here, so next() moves on to the second. The cursor,
            // and an automatic transaction started for it, stay open until close().
            m_hasRow = m_cursor->fetchNext(&st, m_outBuffer.data()) == Firebird::IStatus::RESULT_OK;
            return RowCount(*this);
        }
        Status& st = status();
        bindInput(tx);
        m_running = &tx;
        // A statement can give back one row without a cursor, as a procedure with output does. It
        // lands in m_outBuffer and stays readable after the commit below, except for blobs, which
        // need an active transaction.
        const bool hasOutput = !m_fields.empty();
        m_statement->execute(&st, tx.handle(), m_inMeta, m_inBuffer.data(), hasOutput ? m_outMeta : nullptr,
                             hasOutput ? m_outBuffer.data() : nullptr);
        m_hasRow = hasOutput;
        // Set only after the statement has succeeded, so a failed one never leaves a count to be
        // asked for.
        m_countPending = true;
        // A statement in a transaction of its own is asked now, before that
        // transaction commits.
        if (m_autoStarted) fetchCount();
    } catch (const Firebird::FbException& e) {
        m_running = nullptr;
        m_hasRow = false;
        // An error while rolling back is swallowed so that the caller gets the one that caused it.
        // In a transaction of the caller's nothing is rolled back: what becomes of it is the
        // caller's decision.
        try {
            finishAuto(false);
        } catch (...) {
        }
        fail(e);
    } catch (...) {
        m_running = nullptr;
        m_hasRow = false;
        try {
            finishAuto(false);
        } catch (...) {
        }
        throw;
    }
    // Stands outside the try: an error of the commit reaches the caller directly, and no rollback
    // follows. If this query did not start the transaction, nothing happens here.
    finishAuto(true);
    return RowCount(*this);
}

// Unlike execute(), reads no row: all fields count as NULL until next() is called. An automatic
// transaction started here runs until close().
void Query::open()
{
    if (isOpen()) close();
    ++s_statementsRun;
    Transaction& tx = runningTransaction();
    try {
        ensurePrepared();
        Status& st = status();
        bindInput(tx);
        m_running = &tx;
        m_cursor = m_statement->openCursor(&st, tx.handle(), m_inMeta, m_inBuffer.data(), m_outMeta, 0);
        m_hasRow = false;
    } catch (const Firebird::FbException& e) {
        m_running = nullptr;
        try {
            finishAuto(false);
        } catch (...) {
        }
        fail(e);
    } catch (...) {
        m_running = nullptr;
        try {
            finishAuto(false);
        } catch (...) {
        }
        throw;
    }
}

bool Query::next()
{
    // Without a cursor there is nothing to move, so after a statement that is no SELECT this gives
    // false and leaves a returned row in place.
    if (!m_cursor) return false;
    Status& st = status();
    try {
        // Overwrites the previous row, so copy out what is needed before moving on. At the end the
        // cursor stays open until close().
        m_hasRow = m_cursor->fetchNext(&st, m_outBuffer.data()) == Firebird::IStatus::RESULT_OK;
    } catch (const Firebird::FbException& e) {
        m_hasRow = false;
        fail(e);
    }
    return m_hasRow;
}

void Query::close()
{
    if (m_cursor) {
        Status& st = status();
        Firebird::IResultSet* c = m_cursor;
        // Forgotten before the engine is called, so this cursor is never closed or released a
        // second time.
        m_cursor = nullptr;
        try {
            c->close(&st);
        } catch (const Firebird::FbException&) {
            // A cursor that failed to close is still owned here and must be released; a closed one
            // has already given itself up.
            c->release();
        }
    }
    m_hasRow = false;
    // Commits only a transaction this query started, and only after the cursor in it is gone. On a
    // query that is not open this does nothing.
    finishAuto(true);
    m_running = nullptr;
}

int Query::fieldCount()
{
    ensurePrepared();
    return int(m_fields.size());
}

// Does not prepare the statement, unlike fieldCount(): before the first prepare there are no
// fields, and every index is refused.
const Field& Query::field(int index) const
{
    if (index < 0 || size_t(index) >= m_fields.size())
        throw ParameterError(QStringLiteral("項目番号 %1 は範囲外です。").arg(index));
    return m_fields[size_t(index)];
}

const Field& Query::field(const QString& name) const
{
    if (const Field* f = findField(name)) return *f;
    throw ParameterError(QStringLiteral("項目「%1」がありません。").arg(name));
}

const Field* Query::findField(const QString& name) const
{
    auto it = m_fieldIndex.find(name.toUpper());
    return it == m_fieldIndex.end() ? nullptr : &m_fields[size_t(*it)];
}

QByteArray Query::readBlob(const unsigned char* quad) const
{
    // The row holds only a blob's id, which the engine resolves within the transaction that read
    // it. Read blobs before close(), and not after an execute() whose automatic transaction has
    // already been committed.
    if (!m_running || !m_running->isActive())
        throw zk::Exception(QStringLiteral("トランザクションの外ではBLOBを読めません。"));
    ISC_QUAD id;
    std::memcpy(&id, quad, sizeof id);
    Status& st = status();
    QByteArray result;
    try {
        Firebird::IBlob* blob = m_connection.handle()->openBlob(&st, m_running->handle(), &id, 0, nullptr);
        char chunk[32768];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(&st, sizeof chunk, chunk, &got);
            // Only this result ends the loop. A segment longer than the chunk arrives in several
            // calls, each with its part in `got`, and is joined here.
            if (rc == Firebird::IStatus::RESULT_NO_DATA) break;
            result.append(chunk, int(got));
        }
        blob->close(&st);
    } catch (const Firebird::FbException& e) {
        throw makeDatabaseError(e.getStatus(), QStringLiteral("BLOBを読めません。"));
    }
    return result;
}

void Query::releaseHandles()
{
    // The engine can tell the count only while the statement exists, so a count still owed is
    // fetched before the release. An error is dropped, and the count then stays 0.
    if (m_countPending) {
        try {
            fetchCount();
        } catch (...) {
        }
    }
    // The cursor goes before the statement it came from.
    if (m_cursor) {
        m_cursor->release();
        m_cursor = nullptr;
    }
    m_hasRow = false;
    if (m_inMeta) {
        m_inMeta->release();
        m_inMeta = nullptr;
    }
    if (m_outMeta) {
        m_outMeta->release();
        m_outMeta = nullptr;
    }
    if (m_statement) {
        m_statement->release();
        m_statement = nullptr;
    }
    m_fields.clear();
    m_fieldIndex.clear();
    m_running = nullptr;
    m_autoStarted = false;
    // With the check off the parameters came from the engine's description of this statement, so
    // they go with it: the next parseSql() empties them and the next prepare builds them anew,
    // without their old values.
    if (!m_paramCheck) {
        m_parsed = false;
    }
}

}  // namespace zk::db
