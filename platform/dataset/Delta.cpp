/*
 * Reads a dataset's pending changes one row at a time. Field accessors go through the delta's
 * current row; row() first checks the position and the store's version, because each row holds
 * bare pointers to values kept by the store. Old and new values are then picked by the row's
 * status and a per-field flag table. Each field points back to its delta, so moving a delta has to
 * relink them.
 */
#include "Delta.h"

#include "DataFormat.h"
#include "DataStore.h"

namespace zk::ds {

const TDeltaDataSet::Row& TDeltaDataSet::row() const
{
    // First() sets 0 even on an empty delta and Next() runs on past the last row, so the position
    // is checked here, at each read.
    if (m_cur < 0 || m_cur >= RecordCount())
        throw EDataSetError(QStringLiteral("差分データに現在の行がありません。"));
    if (m_store->version() != m_version)
        throw EDataSetError(QStringLiteral("差分データを作った後でデータが変わりました。"));
    return m_rows[size_t(m_cur)];
}

bool TDeltaDataSet::hasNew(const TDeltaField& f) const
{
    // The flags lie row by row in one flat array: with 5 fields, row 2, field 3 is entry 2 * 5 + 3
    // = 13. m_cur is not checked here, so callers go through row() first.
    return m_hasNew[size_t(m_cur) * m_fields.size() + size_t(f.m_index)] != 0;
}

QVariant TDeltaField::OldValue() const
{
    const auto& r = m_delta->row();
    if (r.status == TUpdateStatus::usInserted) return {};
    // The store's cells are indexed by m_storeIndex; m_index is the field's place in the delta.
    return (r.original ? r.original : r.current)[m_storeIndex];
}

QVariant TDeltaField::NewValue() const
{
    const auto& r = m_delta->row();
    return m_delta->hasNew(*this) ? r.current[m_storeIndex] : QVariant();
}

bool TDeltaField::HasNewValue() const
{
    // Called for its checks alone: it throws before hasNew can index with a bad position.
    m_delta->row();
    return m_delta->hasNew(*this);
}

QVariant TDeltaField::Value() const
{
    // The flag decides, not the value, so a field assigned NULL gives NULL here and not its old
    // value.
    return HasNewValue() ? NewValue() : OldValue();
}

bool TDeltaField::IsNull() const
{
    return IsNullValue(Value());
}

int TDeltaField::AsInteger() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return 0;
    return ConvertToFieldType(v, TFieldType::ftInteger).toInt();
}

QString TDeltaField::AsString() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return {};
    return ConvertToFieldType(v, TFieldType::ftString).toString();
}

QDateTime TDeltaField::AsDateTime() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return {};
    return ConvertToFieldType(v, TFieldType::ftDateTime).toDateTime();
}

TDeltaDataSet::TDeltaDataSet(TDeltaDataSet&& other) noexcept
    : m_fields(std::move(other.m_fields)), m_rows(std::move(other.m_rows)), m_hasNew(std::move(other.m_hasNew)),
      m_store(std::move(other.m_store)), m_version(other.m_version), m_cur(other.m_cur)
{
    // The moved fields still point to the delta they came from.
    relink();
}

TDeltaDataSet& TDeltaDataSet::operator=(TDeltaDataSet&& other) noexcept
{
    m_fields = std::move(other.m_fields);
    m_rows = std::move(other.m_rows);
    m_hasNew = std::move(other.m_hasNew);
    m_store = std::move(other.m_store);
    m_version = other.m_version;
    m_cur = other.m_cur;
    relink();
    return *this;
}

void TDeltaDataSet::relink()
{
    for (TDeltaField& f : m_fields) f.m_delta = this;
}

void TDeltaDataSet::SetRecNo(int recNo)
{
    // No range check: 0 gives position -1, and the next read of a row throws.
    m_cur = recNo - 1;
}

TUpdateStatus TDeltaDataSet::UpdateStatus() const
{
    return row().status;
}

TUpdateKind TDeltaDataSet::UpdateKind() const
{
    switch (row().status) {
    case TUpdateStatus::usInserted: return TUpdateKind::ukInsert;
    case TUpdateStatus::usDeleted: return TUpdateKind::ukDelete;
    default: return TUpdateKind::ukModify;
    }
}

TDeltaField* TDeltaDataSet::FindField(const QString& name)
{
    // Names are unique without regard to case; most callers spell them as
    // defined, which a plain comparison finds for a fraction of the cost.
    for (TDeltaField& f : m_fields)
        if (f.m_name == name) return &f;
    for (TDeltaField& f : m_fields)
        if (f.m_name.compare(name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

const TDeltaField* TDeltaDataSet::FindField(const QString& name) const
{
    return const_cast<TDeltaDataSet*>(this)->FindField(name);
}

TDeltaField& TDeltaDataSet::FieldByName(const QString& name)
{
    if (TDeltaField* f = FindField(name)) return *f;
    throw EDataSetError(QStringLiteral("フィールド '%1' が見つかりません").arg(name));
}

}  // namespace zk::ds
