#pragma once
// Small helpers the entry model's units share.
#include "ClientDataSet.h"
#include "Currency.h"
#include "DataFormat.h"
#include "DatMod.h"
#include "Field.h"

#include <QString>

#include <cstring>
#include <utility>
#include <vector>

namespace zk::entry {

// Sets a flag for the life of the scope and restores the earlier value
// however the scope ends.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// A field name written as a plain literal.
inline QString fn(const char* name) { return QString::fromLatin1(name); }

// The fields a pass over every row reads, each looked up by name once (a
// dataset keeps its fields while it is open).
class FieldCache {
public:
    explicit FieldCache(const zk::ds::TClientDataSet& ds) : m_ds(ds) {}
    TField& operator()(const char* name)
    {
        // The same literal is mostly the same pointer; the text decides otherwise.
        for (const auto& [n, f] : m_fields)
            if (n == name) return *f;
        for (const auto& [n, f] : m_fields)
            if (std::strcmp(n, name) == 0) return *f;
        TField& f = m_ds.FieldByName(fn(name));
        m_fields.emplace_back(name, &f);
        return f;
    }

private:
    const zk::ds::TClientDataSet& m_ds;
    std::vector<std::pair<const char*, TField*>> m_fields;
};

inline bool isEditing(const zk::ds::TClientDataSet& ds)
{
    return ds.State() == zk::ds::TDataSetState::dsEdit || ds.State() == zk::ds::TDataSetState::dsInsert;
}

// NULL reads as 0, as an empty text, as no amount.
inline int intOf(const TField* f) { return f && !f->IsNull() ? f->AsInteger() : 0; }
inline int intOf(const TField& f) { return intOf(&f); }
inline zk::Currency gakuOf(const TField* f) { return f && !f->IsNull() ? f->AsCurrency() : zk::Currency(); }
inline zk::Currency gakuOf(const TField& f) { return gakuOf(&f); }
inline QString textOf(const TField* f) { return f && !f->IsNull() ? f->AsString() : QString(); }
inline bool boolOf(const TField* f) { return f && !f->IsNull() && f->AsBoolean(); }

// One transaction of the data module for the life of a scope: started when
// made, rolled back when the scope is left without commit() (an exception
// or an early return), so no path leaves half a unit of work pending.
class DatModTransaction {
public:
    enum Kind { Writing, Snapshot };
    explicit DatModTransaction(TDatMod& dm, Kind kind = Writing) : m_dm(dm)
    {
        kind == Snapshot ? m_dm.StartTransactionSnapShot() : m_dm.StartTransaction();
        m_open = true;
    }
    ~DatModTransaction()
    {
        if (m_open && m_dm.InTransaction()) {
            try {
                m_dm.RollBack();
            } catch (...) {
            }
        }
    }
    DatModTransaction(const DatModTransaction&) = delete;
    DatModTransaction& operator=(const DatModTransaction&) = delete;
    void commit()
    {
        m_dm.Commit();
        m_open = false;
    }
    void rollback()
    {
        m_open = false;
        m_dm.RollBack();
    }

private:
    TDatMod& m_dm;
    bool m_open = false;
};

// Writes values into the current row only where they differ, so a row that
// ends as it was is not marked changed; post() keeps what it began, and a
// writer left without post() cancels it.
class RowWriter {
public:
    explicit RowWriter(zk::ds::TClientDataSet& ds) : m_ds(ds) {}
    ~RowWriter()
    {
        if (m_began && isEditing(m_ds)) {
            try {
                m_ds.Cancel();
            } catch (...) {
            }
        }
    }
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;
    void set(const QString& name, const QVariant& value)
    {
        TField& f = m_ds.FieldByName(name);
        const QVariant v = zk::ds::ConvertToFieldType(value, f.DataType());
        if (zk::ds::SameValue(f.Value(), v)) return;
        if (!isEditing(m_ds)) {
            m_ds.Edit();
            m_began = true;
        }
        f.SetValue(v);
    }
    void set(const char* name, const QVariant& value) { set(QString::fromLatin1(name), value); }
    void post()
    {
        if (m_began && isEditing(m_ds)) m_ds.Post();
        m_began = false;
    }

private:
    zk::ds::TClientDataSet& m_ds;
    bool m_began = false;
};

}  // namespace zk::entry
