/*
 * Keeps imported rows column by column, each field holding its values in one of three arrays
 * chosen by its type, beside a flag per row that tells a value from null. A field gets its arrays
 * only when a first non-null value is written to it, so appending and dropping rows touch just the
 * fields that have them. Fields are added while the table has no rows; Append then opens a row and
 * makes it current, SetValue writes to that row, and the readers ending in At take a row index.
 * Reset drops the rows but keeps the fields.
 */
#include "ImportTable.h"

#include "DataFormat.h"
#include "Exceptions.h"

using zk::ds::TFieldType;

namespace zk::imexport {

// Decides which array a field uses, and every switch on it below relies on this choice. A type
// moved to Number here also needs its own case in ValueAt, SetValue and AsStringAt, whose defaults
// treat it as a plain int or read m_others.
TImportField::Store TImportField::store() const
{
    switch (m_type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftBoolean:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate: return Store::Number;
    case TFieldType::ftString: return Store::Text;
    default: return Store::Other;
    }
}

// Sizes the arrays to the rows that exist already, all null. If the first value arrives when the
// table has 6 rows, 6 entries are made at once, and Append extends them from then on.
void TImportField::make()
{
    const size_t n = size_t(m_table->m_rows);
    switch (store()) {
    case Store::Number: m_numbers.assign(n, 0); break;
    case Store::Text: m_texts.assign(n, QString()); break;
    case Store::Other: m_others.assign(n, QVariant()); break;
    }
    m_set.assign(n, false);
}

// The current row can lie just past the end, after Reset or DropLast, so the index is checked
// before it is used for writing.
int TImportField::row() const
{
    const int r = m_table->m_current;
    if (r < 0 || r >= m_table->m_rows)
        throw zk::Exception(QStringLiteral("%1: 現在の行がありません").arg(m_name));
    return r;
}

QVariant TImportField::ValueAt(int r) const
{
    if (IsNullAt(r)) return {};
    switch (store()) {
    case Store::Text: return m_texts[size_t(r)];
    case Store::Other: return m_others[size_t(r)];
    case Store::Number: break;
    }
    // The number means something different per type: 0 or 1 for a boolean, the raw amount for a
    // currency, the Julian day for a date.
    const qint64 n = m_numbers[size_t(r)];
    switch (m_type) {
    case TFieldType::ftBoolean: return n != 0;
    case TFieldType::ftCurrency: return QVariant::fromValue(zk::Currency::fromRaw(n));
    case TFieldType::ftDate: return QDate::fromJulianDay(n);
    default: return int(n);
    }
}

// Writes to the current row, and throws without one even when the value is null. Null only clears
// the flag; the old entry stays in its array, which is why readers test for null first.
void TImportField::SetValue(const QVariant& value)
{
    const int r = row();
    if (zk::ds::IsNullValue(value)) {
        if (present()) m_set[size_t(r)] = false;
        return;
    }
    // Values already of the field's type, as the import writes them, need
    // no conversion.
    const QMetaType t = value.metaType();
    // An int outside the 16-bit range, such as 40000 for an ftSmallint field, does not take this
    // short cut and goes through ConvertToFieldType.
    const bool same = (t == QMetaType::fromType<int>() &&
                       (m_type == TFieldType::ftInteger || m_type == TFieldType::ftSmallint)) ||
                      (t == QMetaType::fromType<bool>() && m_type == TFieldType::ftBoolean) ||
                      (t == QMetaType::fromType<zk::Currency>() && m_type == TFieldType::ftCurrency) ||
                      (t == QMetaType::fromType<QDate>() && m_type == TFieldType::ftDate) ||
                      (t == QMetaType::fromType<QString>() && m_type == TFieldType::ftString);
    const QVariant v = same && !(m_type == TFieldType::ftSmallint && (value.toInt() < -32768 || value.toInt() > 32767))
                           ? value
                           : zk::ds::ConvertToFieldType(value, m_type);
    // As in the book's datasets an empty text is no value; nor is a day that is no date.
    if ((m_type == TFieldType::ftString && v.toString().isEmpty()) ||
        (m_type == TFieldType::ftDate && !v.toDate().isValid())) {
        if (present()) m_set[size_t(r)] = false;
        return;
    }
    // Only here, with a real value in hand, are the arrays made; writing nulls to an unused field
    // costs no memory.
    if (!present()) make();
    switch (store()) {
    case Store::Text: m_texts[size_t(r)] = v.toString(); break;
    case Store::Other: m_others[size_t(r)] = v; break;
    case Store::Number:
        switch (m_type) {
        case TFieldType::ftBoolean: m_numbers[size_t(r)] = v.toBool() ? 1 : 0; break;
        case TFieldType::ftCurrency: m_numbers[size_t(r)] = v.value<zk::Currency>().raw(); break;
        case TFieldType::ftDate: m_numbers[size_t(r)] = v.toDate().toJulianDay(); break;
        default: m_numbers[size_t(r)] = v.toInt(); break;
        }
        break;
    }
    m_set[size_t(r)] = true;
}

void TImportField::Clear() { SetValue(QVariant()); }

int TImportField::AsIntegerAt(int r) const
{
    if (IsNullAt(r)) return 0;
    // Currency and date are left out because their stored number is a raw amount or a day count,
    // not the integer value; they are converted from ValueAt instead.
    if (m_type == TFieldType::ftInteger || m_type == TFieldType::ftSmallint || m_type == TFieldType::ftBoolean)
        return int(m_numbers[size_t(r)]);
    return zk::ds::ConvertToFieldType(ValueAt(r), TFieldType::ftInteger).toInt();
}

bool TImportField::AsBooleanAt(int r) const
{
    if (IsNullAt(r)) return false;
    if (store() == Store::Number && m_type != TFieldType::ftCurrency && m_type != TFieldType::ftDate)
        return m_numbers[size_t(r)] != 0;
    return zk::ds::ConvertToFieldType(ValueAt(r), TFieldType::ftBoolean).toBool();
}

zk::Currency TImportField::AsCurrencyAt(int r) const
{
    if (IsNullAt(r)) return zk::Currency();
    if (m_type == TFieldType::ftCurrency) return zk::Currency::fromRaw(m_numbers[size_t(r)]);
    return zk::ds::ConvertToFieldType(ValueAt(r), TFieldType::ftCurrency).value<zk::Currency>();
}

QDate TImportField::AsDateAt(int r) const
{
    if (IsNullAt(r)) return QDate();
    if (m_type == TFieldType::ftDate) return QDate::fromJulianDay(m_numbers[size_t(r)]);
    return zk::ds::ConvertToFieldType(ValueAt(r), TFieldType::ftDate).toDate();
}

QString TImportField::AsStringAt(int r) const
{
    if (IsNullAt(r)) return {};
    const zk::ds::TDataSetFormatSettings& fs = zk::ds::DataSetFormatSettings();
    switch (m_type) {
    case TFieldType::ftString: return m_texts[size_t(r)];
    case TFieldType::ftBoolean: return m_numbers[size_t(r)] ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: return QString::number(m_numbers[size_t(r)]);
    case TFieldType::ftCurrency: {
        QString s = zk::Currency::fromRaw(m_numbers[size_t(r)]).toString();
        // toString is taken to write a point, which is exchanged for the separator of the dataset
        // settings.
        if (fs.DecimalSeparator != u'.') s.replace(u'.', fs.DecimalSeparator);
        return s;
    }
    case TFieldType::ftDate:
        return zk::ds::FormatDateTime(fs.ShortDateFormat, QDate::fromJulianDay(m_numbers[size_t(r)]), QTime(0, 0));
    case TFieldType::ftDateTime: {
        const QDateTime dt = m_others[size_t(r)].toDateTime();
        // A time of exactly midnight is left out, so such a value reads like a plain date.
        if (dt.time() == QTime(0, 0)) return zk::ds::FormatDateTime(fs.ShortDateFormat, dt);
        return zk::ds::FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, dt);
    }
    default: return m_others[size_t(r)].toString();
    }
}

void TImportTable::AddField(const QString& name, TFieldType type)
{
    // Append and make size the arrays for the fields known so far, so the set of fields is fixed
    // once a row exists.
    if (m_rows > 0) throw zk::Exception(QStringLiteral("%1: 行のある表には項目を足せません").arg(name));
    if (m_byName.contains(name)) throw zk::Exception(QStringLiteral("項目 '%1' は二つ目です").arg(name));
    m_byName.insert(name, int(m_fields.size()));
    m_fields.push_back(TImportField(*this, name, type, int(m_fields.size())));
}

TImportField& TImportTable::FieldByName(const QString& name)
{
    const auto it = m_byName.constFind(name);
    if (it != m_byName.constEnd()) return m_fields[size_t(*it)];
    throw zk::Exception(QStringLiteral("項目 '%1' がありません").arg(name));
}

void TImportTable::Reset()
{
    for (TImportField& f : m_fields) {
        // The arrays' room goes back too: a table read again may be far smaller.
        std::vector<qint64>().swap(f.m_numbers);
        std::vector<QString>().swap(f.m_texts);
        std::vector<QVariant>().swap(f.m_others);
        std::vector<bool>().swap(f.m_set);
    }
    // With no rows, current row 0 is out of range, so a write throws until Append has been called.
    m_rows = 0;
    m_current = 0;
    m_active = true;
}

void TImportTable::Append()
{
    for (TImportField& f : m_fields) {
        if (!f.present()) continue;
        switch (f.store()) {
        case TImportField::Store::Number: f.m_numbers.push_back(0); break;
        case TImportField::Store::Text: f.m_texts.emplace_back(); break;
        case TImportField::Store::Other: f.m_others.emplace_back(); break;
        }
        f.m_set.push_back(false);
    }
    // The new row takes the old count as its index: with 2 rows, the current row becomes 2 and the
    // count 3.
    m_current = m_rows++;
}

void TImportTable::DropLast()
{
    if (m_rows == 0) return;
    for (TImportField& f : m_fields) {
        if (!f.present()) continue;
        switch (f.store()) {
        case TImportField::Store::Number: f.m_numbers.pop_back(); break;
        case TImportField::Store::Text: f.m_texts.pop_back(); break;
        case TImportField::Store::Other: f.m_others.pop_back(); break;
        }
        f.m_set.pop_back();
    }
    --m_rows;
    // Dropping the current last row leaves no current row: with 3 rows and row 2 current, the
    // count falls to 2 and the current row stays 2, one past the end. Writing then throws until
    // the next Append, which uses index 2 again.
    if (m_current > m_rows) m_current = m_rows;
}

// Copies one row of another table into the current row here, pairing fields by position and
// checking their types but not their names. The stored entries are copied directly, with no
// conversion.
void TImportTable::CopyValuesFrom(const TImportTable& from, int row)
{
    if (from.FieldCount() != FieldCount()) throw zk::Exception(QStringLiteral("項目の違う表からは写せません"));
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const TImportField& s = from.m_fields[i];
        TImportField& d = m_fields[i];
        if (s.m_type != d.m_type) throw zk::Exception(QStringLiteral("%1: 型の違う項目には写せません").arg(d.m_name));
        // A null in the source is skipped, not written, so a value already in the target row would
        // stay. A freshly appended row, all null, gives an exact copy.
        if (s.IsNullAt(row)) continue;
        if (!d.present()) d.make();
        const size_t to = size_t(d.row());
        switch (d.store()) {
        case TImportField::Store::Number: d.m_numbers[to] = s.m_numbers[size_t(row)]; break;
        case TImportField::Store::Text: d.m_texts[to] = s.m_texts[size_t(row)]; break;
        case TImportField::Store::Other: d.m_others[to] = s.m_others[size_t(row)]; break;
        }
        d.m_set[to] = true;
    }
}

}  // namespace zk::imexport
