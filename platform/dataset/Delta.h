#pragma once
// The delta of a client dataset: the rows of its change log as a provider
// writes them, each with its update status, the values it had when read
// and, per field, the new value when it has one. A modified row has new
// values only in the fields that changed; an inserted row in the fields that
// were assigned. The delta's fields carry their own provider flags, which
// the provider's hooks may change while the delta is applied.
//
// A delta reads its values from the dataset's rows, so it is made to be
// applied at once: once the rows change (an edit, a merge), reading it
// raises EDataSetError rather than give values it was not made from.
#include "DataSetTypes.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <deque>
#include <memory>
#include <vector>

namespace zk::ds {

namespace detail {
class DataStore;
}
class TDeltaDataSet;

class TDeltaField {
public:
    const QString& FieldName() const { return m_name; }
    // The source column as the engine names it; the field name in upper
    // case when no query told it.
    QString Origin() const { return m_origin.isEmpty() ? m_name.toUpper() : m_origin; }
    TFieldType DataType() const { return m_type; }
    TFieldKind FieldKind() const { return m_kind; }
    int Size() const { return m_size; }
    bool ReadOnly() const { return m_readOnly; }
    int Tag() const { return m_tag; }
    int Index() const { return m_index; }
    TProviderFlags ProviderFlags() const { return m_flags; }
    void SetProviderFlags(TProviderFlags flags) { m_flags = flags; }

    // Of the delta's current row.
    QVariant OldValue() const;
    QVariant NewValue() const;     // NULL when it has none
    bool HasNewValue() const;      // "assigned"
    QVariant Value() const;        // the new value when assigned, else the old one
    bool IsNull() const;
    int AsInteger() const;
    QString AsString() const;
    QDateTime AsDateTime() const;

private:
    friend class TDeltaDataSet;
    friend class TClientDataSet;
    const TDeltaDataSet* m_delta = nullptr;
    QString m_name, m_origin;
    TFieldType m_type = TFieldType::ftUnknown;
    TFieldKind m_kind = TFieldKind::fkData;
    int m_size = 0;
    bool m_readOnly = false;
    int m_tag = 0;
    int m_index = 0;
    int m_storeIndex = 0;
    TProviderFlags m_flags;
};

class TDeltaDataSet {
public:
    TDeltaDataSet() = default;
    TDeltaDataSet(TDeltaDataSet&& other) noexcept;
    TDeltaDataSet& operator=(TDeltaDataSet&& other) noexcept;
    TDeltaDataSet(const TDeltaDataSet&) = delete;
    TDeltaDataSet& operator=(const TDeltaDataSet&) = delete;

    int RecordCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.empty(); }
    int RecNo() const { return m_cur + 1; }  // 1-based
    void SetRecNo(int recNo);
    void First() { m_cur = 0; }
    void Next() { ++m_cur; }
    bool Eof() const { return m_cur >= RecordCount(); }

    TUpdateStatus UpdateStatus() const;
    TUpdateKind UpdateKind() const;

    int FieldCount() const { return int(m_fields.size()); }
    TDeltaField& Fields(int index) { return m_fields.at(size_t(index)); }
    const TDeltaField& Fields(int index) const { return m_fields.at(size_t(index)); }
    TDeltaField* FindField(const QString& name);
    const TDeltaField* FindField(const QString& name) const;
    TDeltaField& FieldByName(const QString& name);

    // What the provider recorded for each row.
    bool Applied(int row) const { return m_rows.at(size_t(row)).applied; }
    const QString& ErrorMessage(int row) const { return m_rows.at(size_t(row)).error; }
    void SetApplied(int row, bool on) { m_rows.at(size_t(row)).applied = on; }
    void SetErrorMessage(int row, const QString& message) { m_rows.at(size_t(row)).error = message; }
    // The store row behind a delta row (for merging what was written).
    int SourceSlot(int row) const { return m_rows.at(size_t(row)).slot; }

private:
    friend class TDeltaField;
    friend class TClientDataSet;
    struct Row {
        TUpdateStatus status = TUpdateStatus::usUnmodified;
        int slot = -1;
        const QVariant* current = nullptr;   // the row's values now
        const QVariant* original = nullptr;  // its values when read; null: the current ones
        bool applied = false;
        QString error;
    };
    const Row& row() const;
    bool hasNew(const TDeltaField& f) const;
    void relink();

    std::deque<TDeltaField> m_fields;  // stable addresses
    std::vector<Row> m_rows;
    std::vector<char> m_hasNew;  // row by row, one per field
    std::shared_ptr<const detail::DataStore> m_store;
    quint64 m_version = 0;
    int m_cur = 0;
};

}  // namespace zk::ds
