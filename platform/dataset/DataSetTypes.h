#pragma once
// The vocabulary of client datasets: field types and kinds, the provider
// flags that say how a field takes part in the statements a provider writes,
// the update status of a row in the change log, dataset states, and the
// failures of the layer.
#include "Exceptions.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

// The field class lives in the global namespace, where the book's shared
// definitions already name it; zk::ds::TField is the same class.
class TField;

namespace zk::ds {

class TClientDataSet;
using ::TField;

enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,  // zk::Currency, exact
    ftDate,
    ftTime,
    ftDateTime,
    ftMemo,      // long text (a text BLOB)
    ftBlob,      // bytes (a binary BLOB)
    ftBytes,
    // Kinds a provider never writes; the layer itself makes none of them.
    ftAutoInc,
    ftCursor,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
};

enum class TFieldKind {
    fkData,          // a column: stored with the row and sent to the provider
    fkInternalCalc,  // stored with the row (and in the delta), never written by a provider
    fkCalculated,    // computed by OnCalcFields for each row shown, not stored
    fkLookup,        // looked up in another dataset by key fields, not stored
};

enum TProviderFlag : std::uint8_t {
    pfInUpdate = 1,  // written by UPDATE and INSERT
    pfInWhere = 2,   // compared in the WHERE clause (update modes "where all" and "where changed")
    pfInKey = 4,     // compared in the WHERE clause in every update mode
    pfHidden = 8,    // kept for the resolver only, never written by "update or insert"
};

// A set of TProviderFlag values.
class TProviderFlags {
public:
    constexpr TProviderFlags() = default;
    constexpr TProviderFlags(TProviderFlag f) : m_bits(f) {}
    constexpr static TProviderFlags fromBits(std::uint8_t b)
    {
        TProviderFlags f;
        f.m_bits = b;
        return f;
    }
    constexpr bool has(TProviderFlag f) const { return (m_bits & f) != 0; }
    constexpr TProviderFlags operator|(TProviderFlags o) const { return fromBits(m_bits | o.m_bits); }
    constexpr TProviderFlags without(TProviderFlag f) const { return fromBits(m_bits & ~f); }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr std::uint8_t bits() const { return m_bits; }
    constexpr bool operator==(const TProviderFlags&) const = default;

private:
    std::uint8_t m_bits = 0;
};
constexpr TProviderFlags operator|(TProviderFlag a, TProviderFlag b)
{
    return TProviderFlags(a) | TProviderFlags(b);
}

enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum class TUpdateKind { ukModify, ukInsert, ukDelete };

enum class TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsCalcFields,  // OnCalcFields is computing the calculated fields of one row
};

// How a provider finds the row of a modified or deleted record.
enum class TUpdateMode {
    upWhereAll,      // every field flagged pfInWhere or pfInKey, with its old value
    upWhereChanged,  // the key fields and the changed fields flagged pfInWhere
    upWhereKeyOnly,  // the fields flagged pfInKey only
};

// What an update-error handler tells the provider to do with the failed row.
enum class TResolverResponse {
    rrSkip,    // count the error, keep the row in the change log, go on
    rrAbort,   // count the error and stop the apply
    rrMerge,   // take the row as written (the handler dealt with it)
    rrApply,   // the same as rrMerge here
    rrIgnore,  // the same as rrMerge here
};

enum TLocateOption : std::uint8_t {
    loCaseInsensitive = 1,
    loPartialKey = 2,  // text values match when the field starts with them
};
using TLocateOptions = std::uint8_t;

enum class TAggregateKind { akSum, akCount, akMin, akMax };

// A stable reference to a row of a dataset's store, valid in every cursor on
// that store until the row is removed.
struct TBookmark {
    int slot = -1;
    bool isValid() const { return slot >= 0; }
    bool operator==(const TBookmark&) const = default;
};

// A failure of the dataset layer (wrong state, a missing field, a value that
// does not fit the field, a required field left empty).
class EDataSetError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

// A row of a change log that could not be written. ErrorCode is the engine's
// SQL code when the cause was a database error, 0 otherwise.
class EUpdateError : public zk::Exception {
public:
    explicit EUpdateError(QString message, int errorCode = 0) : zk::Exception(std::move(message)), m_code(errorCode) {}
    int ErrorCode() const { return m_code; }

private:
    int m_code;
};

// The silent failure: a Before handler throws it (through Abort()) to stop
// the operation without a message. Whoever runs a user's action drops it.
class EAbort : public zk::Exception {
public:
    EAbort() : zk::Exception(QStringLiteral("Operation aborted")) {}
};
[[noreturn]] inline void Abort()
{
    throw EAbort();
}

// What a provider reports when an UPDATE or DELETE touched no row (or more
// than one): the row was changed or removed by someone else since it was read.
inline QString RecordChangedMessage()
{
    return QStringLiteral("レコードが見つからないか，またはほかのユーザーによって変更されました");
}

using TDataSetNotifyEvent = std::function<void(TClientDataSet&)>;
using TFieldNotifyEvent = std::function<void(TField&)>;

}  // namespace zk::ds
