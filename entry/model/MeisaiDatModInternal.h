#pragma once
// Small helpers the entry model's units share.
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

// Runs the closing action on every way out of a scope.
template <class F>
struct Finally {
    F f;
    ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

// NULL reads as 0, as an empty text, as no amount.
inline int intOf(const TField* f) { return f && !f->IsNull() ? f->AsInteger() : 0; }
inline int intOf(const TField& f) { return intOf(&f); }
inline zk::Currency gakuOf(const TField* f) { return f && !f->IsNull() ? f->AsCurrency() : zk::Currency(); }
inline zk::Currency gakuOf(const TField& f) { return gakuOf(&f); }
inline QString textOf(const TField* f) { return f && !f->IsNull() ? f->AsString() : QString(); }
inline bool boolOf(const TField* f) { return f && !f->IsNull() && f->AsBoolean(); }

}  // namespace zk::entry
