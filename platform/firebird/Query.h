#pragma once
// A statement with named parameters (":NAME", a name may repeat) and, for
// SELECT, a forward-only cursor with fields by name and by index.
//
// Values travel as bound parameters only. Amounts: a DOUBLE PRECISION column
// read as money is rounded to four decimals (never truncated), and money
// written into one is its nearest double; NUMERIC/DECIMAL read exactly.
#include "Connection.h"
#include "Currency.h"
#include "Transaction.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
class FbException;
}  // namespace Firebird

namespace zk::db {

namespace detail {
class Status;
}
class Query;

// Engine data types as the suite sees them.
enum class FieldType {
    Unknown,
    SmallInt,
    Integer,
    BigInt,
    Numeric,  // SMALLINT/INTEGER/BIGINT with a scale
    Float,
    Double,
    Char,
    VarChar,
    Date,
    Time,
    Timestamp,
    Boolean,
    TextBlob,
    BinaryBlob,
};

class Param {
public:
    const QString& name() const { return m_name; }

    void clear() { m_value = QVariant(); }  // NULL
    void setNull() { clear(); }
    void setInt(int64_t v) { m_value = QVariant::fromValue<qint64>(v); }
    void setDouble(double v) { m_value = v; }
    void setCurrency(zk::Currency v) { m_value = QVariant::fromValue(v); }
    void setString(const QString& v) { m_value = v; }
    void setBytes(const QByteArray& v) { m_value = v; }  // binary: OCTETS text or a binary BLOB
    void setDate(const QDate& v) { m_value = v.isValid() ? QVariant(v) : QVariant(); }
    void setTime(const QTime& v) { m_value = v.isValid() ? QVariant(v) : QVariant(); }
    void setDateTime(const QDateTime& v) { m_value = v.isValid() ? QVariant(v) : QVariant(); }
    void setBool(bool v) { m_value = v; }
    // Any of the types above (qint64/int, double, zk::Currency, QString,
    // QByteArray, QDate, QTime, QDateTime, bool); an invalid variant is NULL.
    void setValue(const QVariant& v) { m_value = v; }
    const QVariant& value() const { return m_value; }
    bool isNull() const { return !m_value.isValid() || m_value.isNull(); }

private:
    friend class Query;
    QString m_name;
    QVariant m_value;
    std::vector<unsigned> m_positions;  // the "?" slots this name fills
};

class Field {
public:
    const QString& name() const { return m_name; }        // the column's alias
    const QString& origin() const { return m_origin; }    // the source column name
    const QString& relation() const { return m_relation; }
    FieldType type() const { return m_type; }
    int scale() const { return m_scale; }
    unsigned length() const { return m_length; }  // bytes in the message
    int charLength() const;                       // characters for CHAR/VARCHAR

    bool isNull() const;
    int64_t asInt64() const;
    int asInt() const { return int(asInt64()); }
    double asDouble() const;
    zk::Currency asCurrency() const;
    QString asString() const;   // CHAR keeps no trailing blanks
    QByteArray asBytes() const; // raw bytes of text or blob
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const;
    bool asBool() const;
    // NULL is an invalid QVariant; NUMERIC with up to four decimals is zk::Currency.
    QVariant asVariant() const;

private:
    friend class Query;
    const unsigned char* data() const;
    QString m_name, m_origin, m_relation;
    FieldType m_type = FieldType::Unknown;
    unsigned m_sqlType = 0;
    int m_scale = 0;
    unsigned m_length = 0;
    unsigned m_charset = 0;
    unsigned m_offset = 0;
    unsigned m_nullOffset = 0;
    const Query* m_owner = nullptr;
};

enum class StatementType {
    Unknown,
    Select,
    Insert,
    Update,
    Delete,
    Ddl,
    ExecProcedure,
    Other,
};

// The rows a statement inserted, changed or deleted, as execute() returns
// it. The engine is asked only when the number is read: a program that
// inserts row after row seldom looks, and asking costs a good part of a
// one-row insert. Read it at once (compare it, or store it in an integer):
// the next execution of the same Query answers for itself.
class RowCount {
public:
    operator uint64_t() const;

private:
    friend class Query;
    explicit RowCount(const Query& query) : m_query(&query) {}
    const Query* m_query;
};

// Statements run (executed or opened) by every Query of the process since it
// started; a test tells from it whether a request reached the engine.
uint64_t StatementsRun();

class Query : private Connection::Resource {
public:
    // Without a transaction, or when the given one is not active, each
    // statement runs in a short transaction of its own that commits when the
    // statement is done (for a cursor: when it is closed or at its end).
    explicit Query(Connection& connection, Transaction* transaction = nullptr);
    ~Query() override;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setTransaction(Transaction* transaction);
    Transaction* transaction() const { return m_transaction; }
    Connection& connection() const { return m_connection; }

    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    // With parsing off, ":NAME" reaches the engine unchanged (procedure bodies
    // use it for variables) and parameters are the statement's "?" by index.
    void setParamCheck(bool on);
    bool paramCheck() const { return m_paramCheck; }

    void prepare();
    void unprepare();
    bool isPrepared() const { return m_statement != nullptr; }
    StatementType statementType();

    // Throws ParameterError naming the parameter when there is none.
    Param& param(const QString& name);
    Param& param(int index);
    Param* findParam(const QString& name);
    int paramCount();
    void clearParams();

    // Runs the statement; returns the rows it inserted, changed or deleted.
    // A procedure call or a statement with RETURNING makes its output values
    // readable as fields. A SELECT opens and reads its first row.
    RowCount execute();
    uint64_t rowsAffected() const;

    void open();
    // Moves to the next row; false at the end (the cursor then closes).
    bool next();
    void close();
    bool isOpen() const { return m_cursor != nullptr; }
    bool hasRow() const { return m_hasRow; }

    int fieldCount();
    const Field& field(int index) const;
    const Field& field(const QString& name) const;  // ParameterError when missing
    const Field* findField(const QString& name) const;

private:
    friend class Field;
    void releaseHandles() override;
    void parseSql();
    void ensurePrepared();
    void bindInput(Transaction& tx);
    void describeOutput();
    void describeInput();
    detail::Status& status() const;
    Transaction& runningTransaction();
    void finishAuto(bool success);
    QByteArray readBlob(const unsigned char* quad) const;
    [[noreturn]] void fail(const Firebird::FbException& e) const;

    Connection& m_connection;
    Transaction* m_transaction = nullptr;
    Transaction* m_running = nullptr;   // the one the current statement/cursor uses
    bool m_autoStarted = false;

    QString m_sql;
    QByteArray m_engineSql;
    bool m_paramCheck = true;
    bool m_parsed = false;
    std::vector<Param> m_params;
    QHash<QString, int> m_paramIndex;   // upper-case name -> index
    unsigned m_slotCount = 0;           // "?" in the engine text

    Firebird::IStatement* m_statement = nullptr;
    StatementType m_type = StatementType::Unknown;
    Firebird::IMessageMetadata* m_inMeta = nullptr;
    std::vector<unsigned> m_inLengths;  // text lengths the input metadata allows
    struct Slot {
        unsigned offset, nullOffset, type;
        int scale;
    };
    std::vector<Slot> m_slots;          // the input layout, read once per metadata
    std::vector<QByteArray> m_slotText; // text of each slot, encoded once per execution
    std::vector<char> m_textEncoded;    // m_slotText[pos] holds this execution's text
    std::vector<unsigned char> m_inBuffer;
    Firebird::IMessageMetadata* m_outMeta = nullptr;
    std::vector<unsigned char> m_outBuffer;
    std::vector<Field> m_fields;
    QHash<QString, int> m_fieldIndex;

    mutable std::unique_ptr<detail::Status> m_status;
    Firebird::IResultSet* m_cursor = nullptr;
    bool m_hasRow = false;
    mutable uint64_t m_rowsAffected = 0;
    mutable bool m_countPending = false;  // the last execution's count not asked yet
    void fetchCount() const;
};

}  // namespace zk::db
