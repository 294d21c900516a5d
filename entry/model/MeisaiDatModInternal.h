#pragma once
// Small helpers the entry model's units share.
#include "ClientDataSet.h"
#include "Currency.h"
#include "Field.h"

#include <QString>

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

}  // namespace zk::entry
