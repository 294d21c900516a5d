#include "Delta.h"

#include "DataFormat.h"

namespace zk::ds {

const TDeltaDataSet::Row& TDeltaDataSet::row() const
{
    if (m_cur < 0 || m_cur >= RecordCount())
        throw EDataSetError(QStringLiteral("差分データに現在の行がありません。"));
    return m_rows[size_t(m_cur)];
}

size_t TDeltaDataSet::cell(int field) const
{
    row();  // checks there is a current row
    return size_t(m_cur) * m_fields.size() + size_t(field);
}

QVariant TDeltaField::OldValue() const
{
    return m_delta->m_oldValues[m_delta->cell(m_index)];
}

QVariant TDeltaField::NewValue() const
{
    const size_t c = m_delta->cell(m_index);
    return m_delta->m_hasNew[c] ? m_delta->m_newValues[c] : QVariant();
}

bool TDeltaField::HasNewValue() const
{
    return m_delta->m_hasNew[m_delta->cell(m_index)] != 0;
}

QVariant TDeltaField::Value() const
{
    const size_t c = m_delta->cell(m_index);
    return m_delta->m_hasNew[c] ? m_delta->m_newValues[c] : m_delta->m_oldValues[c];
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
    : m_fields(std::move(other.m_fields)), m_rows(std::move(other.m_rows)),
      m_oldValues(std::move(other.m_oldValues)), m_newValues(std::move(other.m_newValues)),
      m_hasNew(std::move(other.m_hasNew)), m_cur(other.m_cur)
{
    relink();
}

TDeltaDataSet& TDeltaDataSet::operator=(TDeltaDataSet&& other) noexcept
{
    m_fields = std::move(other.m_fields);
    m_rows = std::move(other.m_rows);
    m_oldValues = std::move(other.m_oldValues);
    m_newValues = std::move(other.m_newValues);
    m_hasNew = std::move(other.m_hasNew);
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
