/*
 * Moves rows both ways between a Firebird query and a client dataset. A fetch runs the dataset's
 * statement, settles fields, origins and key flags while no store exists yet, then copies each
 * query row into the store. Those origins and flags are what the apply later reads from the delta
 * to build its conditions, so reading prepares writing. The apply walks the delta in order and
 * hands rows no hook has written to a row writer, which turns flags and values into a shape, looks
 * up a prepared statement by it and binds the values by position.
 */
#include "Provider.h"

#include "ClientDataSet.h"
#include "DataFormat.h"
#include "DataStore.h"

#include <QRegularExpression>

namespace zk::ds {

using detail::DataStore;
using detail::StoreColumn;

namespace {

// The suggestion for a field the fetch defines itself; OnFieldType may replace it. A column kind
// with no counterpart gives ftUnknown, which readValue then reads through its default branch.
TFieldType fieldTypeOf(const zk::db::Field& f)
{
    using zk::db::FieldType;
    switch (f.type()) {
    case FieldType::SmallInt: return TFieldType::ftSmallint;
    case FieldType::Integer: return TFieldType::ftInteger;
    case FieldType::BigInt: return TFieldType::ftLargeint;
    // Scale is the negated number of decimals, so -2 (two decimals) passes the test and becomes
    // money. A column with more decimals than Currency holds becomes a float, because money would
    // cut its digits.
    case FieldType::Numeric: return f.scale() >= -zk::Currency::Decimals ? TFieldType::ftCurrency : TFieldType::ftFloat;
    case FieldType::Float:
    case FieldType::Double: return TFieldType::ftFloat;
    case FieldType::Char:
    case FieldType::VarChar: return TFieldType::ftString;
    case FieldType::Date: return TFieldType::ftDate;
    case FieldType::Time: return TFieldType::ftTime;
    case FieldType::Timestamp: return TFieldType::ftDateTime;
    case FieldType::Boolean: return TFieldType::ftBoolean;
    case FieldType::TextBlob: return TFieldType::ftMemo;
    case FieldType::BinaryBlob: return TFieldType::ftBlob;
    case FieldType::Unknown: break;
    }
    return TFieldType::ftUnknown;
}

// Picks the accessor by the dataset field's type, not the column's, so the cell has the type the
// field declares even when a persistent field differs from its column. The two small integer types
// share int as their storage.
QVariant readValue(const zk::db::Field& f, TFieldType t)
{
    // NULL is an invalid QVariant throughout the dataset, so it is settled before any accessor
    // could turn it into 0 or an empty text.
    if (f.isNull()) return {};
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: return int(f.asInt64());
    case TFieldType::ftLargeint: return QVariant::fromValue<qint64>(f.asInt64());
    case TFieldType::ftCurrency: return QVariant::fromValue(f.asCurrency());
    case TFieldType::ftFloat: return f.asDouble();
    case TFieldType::ftBoolean: return f.asBool();
    case TFieldType::ftString:
    case TFieldType::ftMemo: return f.asString();
    case TFieldType::ftDate: return f.asDate();
    case TFieldType::ftTime: return f.asTime();
    case TFieldType::ftDateTime: return f.asDateTime();
    case TFieldType::ftBlob:
    case TFieldType::ftBytes: return f.asBytes();
    default: return f.asVariant();
    }
}

// Table names are written into statement text: only plain names pass.
const QString& checkedTable(const QString& name)
{
    // A letter and then up to 62 letters, digits, underscores or dollar signs, 63 characters in
    // all. The name goes into the statement unquoted, so a blank, a quote or a semicolon in it
    // would change the statement itself.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!plain.match(name).hasMatch())
        throw EDataSetError(QStringLiteral("更新する表の名前が正しくありません: %1").arg(name));
    return name;
}

// Column names are written as quoted identifiers, with inner quotes doubled: A"B becomes "A""B".
// Quoted names are case-sensitive in the engine, so a field's origin must carry the exact case of
// the column.
QString quoted(const QString& column)
{
    QString c = column;
    c.replace(u'"', QStringLiteral("\"\""));
    return u'"' + c + u'"';
}

// Long texts and binary values are kept out of row conditions, even when their field is flagged
// for the key or the condition.
bool comparable(TFieldType t)
{
    return t != TFieldType::ftMemo && t != TFieldType::ftBlob && t != TFieldType::ftBytes;
}

}  // namespace

TDataSetProvider::TDataSetProvider(zk::db::Connection& connection, zk::db::Transaction* transaction)
    : m_connection(connection), m_transaction(transaction)
{
}

TDataSetProvider::~TDataSetProvider() = default;

QStringList TDataSetProvider::PrimaryKey(const QString& table)
{
    // The engine's catalog holds unquoted names in upper case. The same upper-case name is the
    // cache key, so "book" and "BOOK" share one entry.
    const QString key = table.toUpper();
    // A table without a primary key is cached too, as an empty list. A key changed in the database
    // afterwards is not noticed by this provider.
    if (const auto it = m_primaryKeys.constFind(key); it != m_primaryKeys.constEnd()) return *it;
    // The provider's transaction is passed on only while it is active; otherwise the query gets
    // none. The fetch below chooses in the same way.
    zk::db::Query q(m_connection, m_transaction && m_transaction->isActive() ? m_transaction : nullptr);
    q.setSql(QStringLiteral("SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C "
                            "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                            "WHERE C.RDB$RELATION_NAME = :T AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                            "ORDER BY S.RDB$FIELD_POSITION"));
    q.param(QStringLiteral("T")).setString(key);
    q.open();
    // Catalog names come back padded with blanks; untrimmed, they would not match the origins in
    // fetch.
    QStringList cols;
    while (q.next()) cols << q.field(0).asString().trimmed();
    q.close();
    m_primaryKeys.insert(key, cols);
    return cols;
}

// Fills the store the caller holds, creating it on the first call. Field definitions, origins and
// key flags are settled only while there is no store; a later call with the same store just
// replaces the rows.
void TDataSetProvider::fetch(TClientDataSet& ds, std::shared_ptr<DataStore>& store)
{
    // The dataset's own command text wins over the provider's statement, so one provider can serve
    // datasets with different texts.
    const QString sql = ds.CommandText().isEmpty() ? m_sql : ds.CommandText();
    if (sql.trimmed().isEmpty()) throw EDataSetError(QStringLiteral("%1: 読み込むSQLがありません").arg(ds.Name()));
    zk::db::Query q(m_connection, m_transaction && m_transaction->isActive() ? m_transaction : nullptr);
    q.setSql(sql);
    for (auto it = ds.Params().constBegin(); it != ds.Params().constEnd(); ++it) q.param(it.key()).setValue(it.value());
    q.open();
    const int n = q.fieldCount();
    // Columns are found by upper-case name, which makes field names case-insensitive. When two
    // columns share a name, the later one replaces the earlier in this map.
    QHash<QString, int> columnOf;
    for (int i = 0; i < n; ++i) columnOf.insert(q.field(i).name().toUpper(), i);
    // The first column that comes from a table names the table read; computed columns have no
    // relation and are passed over. It must be set before UpdateTableName() is asked, which falls
    // back on it.
    m_readTable.clear();
    for (int i = 0; i < n && m_readTable.isEmpty(); ++i) m_readTable = q.field(i).relation().trimmed();
    const QString table = UpdateTableName();
    QStringList key;
    if (!table.isEmpty()) key = PrimaryKey(table);

    if (!store) {
        // Fields are made from the query only when the dataset has none at all. A single
        // persistent field is enough to turn this off, and query columns without a field are then
        // not loaded.
        const bool define = ds.FieldCount() == 0;
        if (define) {
            for (int i = 0; i < n; ++i) {
                const zk::db::Field& qf = q.field(i);
                TFieldType t = fieldTypeOf(qf);
                if (OnFieldType) t = OnFieldType(qf, t);
                // The size follows the final type, after OnFieldType: a text column turned into a
                // memo gets size 0.
                const int size = (t == TFieldType::ftString) ? qf.charLength() : 0;
                TField& f = ds.AddField(qf.name(), t, size);
                f.m_dynamic = true;
                // Columns of joined tables and computed columns get no flags, so they are shown
                // but neither written nor used in a condition.
                const bool ours = !table.isEmpty() && qf.relation().trimmed().compare(table, Qt::CaseInsensitive) == 0;
                f.m_providerFlags = ours ? (pfInUpdate | pfInWhere) : TProviderFlags();
            }
        }
        // One field already flagged pfInKey means the caller chose the key, and the table's
        // primary key is then left out entirely.
        bool anyKey = false;
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField& f = ds.Fields(i);
            if (f.FieldKind() != TFieldKind::fkData) continue;
            const auto col = columnOf.constFind(f.FieldName().toUpper());
            if (col == columnOf.constEnd())
                throw EDataSetError(QStringLiteral("%1: フィールド '%2' が見つかりません").arg(ds.Name(), f.FieldName()));
            const zk::db::Field& qf = q.field(*col);
            // Origins set beforehand are kept; only empty ones are taken from the query.
            if (f.m_origin.isEmpty()) f.m_origin = qf.origin().trimmed();
            if (f.m_originTable.isEmpty()) f.m_originTable = qf.relation().trimmed();
            anyKey = anyKey || f.m_providerFlags.has(pfInKey);
        }
        // Fields that say nothing about the key get the table's primary key.
        if (!anyKey && !key.isEmpty()) {
            for (int i = 0; i < ds.FieldCount(); ++i) {
                TField& f = ds.Fields(i);
                if (f.FieldKind() != TFieldKind::fkData) continue;
                // The table must match as well as the column: in a join, another table's ID must
                // not pass for the key of the table written. Comparing origins rather than field
                // names lets SELECT ID AS CODE still flag CODE when ID is the key.
                if (f.m_originTable.compare(table, Qt::CaseInsensitive) != 0) continue;
                if (key.contains(f.m_origin, Qt::CaseInsensitive)) f.m_providerFlags = f.m_providerFlags | pfInKey;
            }
        }
        // Only stored fields get a column, in field order; lookup and calculated values have no
        // place in the store.
        std::vector<StoreColumn> cols;
        for (int i = 0; i < ds.FieldCount(); ++i)
            if (ds.Fields(i).IsStored()) cols.push_back({ds.Fields(i).FieldName(), ds.Fields(i).DataType()});
        store = std::make_shared<DataStore>(std::move(cols));
    } else {
        // The columns stay as they were built and only the rows go, so the fields still fit the
        // store.
        store->clear();
    }

    struct Bind {
        int queryCol, storeCol;
        TFieldType type;
    };
    // Column positions are resolved once, before the rows are read, so the loop below does no name
    // lookups.
    std::vector<Bind> binds;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField& f = ds.Fields(i);
        if (!f.IsStored()) continue;
        const auto col = columnOf.constFind(f.FieldName().toUpper());
        // An internal-calculated field takes a column of its name when the
        // query has one (a joined name), and starts empty otherwise.
        if (col == columnOf.constEnd()) {
            if (f.FieldKind() == TFieldKind::fkInternalCalc) continue;
            throw EDataSetError(QStringLiteral("%1: フィールド '%2' が見つかりません").arg(ds.Name(), f.FieldName()));
        }
        binds.push_back({*col, store->columnIndex(f.FieldName()), f.DataType()});
    }
    while (q.next()) {
        // The cells are indexed by store column, not by query column; the two orders can differ,
        // hence the pair in each Bind.
        QVariant* cells = store->appendLoaded();
        for (const Bind& b : binds) cells[b.storeCol] = readValue(q.field(b.queryCol), b.type);
    }
    q.close();
    // An open dataset has cursors that pointed into the old rows; they are reset once the new rows
    // are all in place.
    if (ds.Active()) store->resetCursors();
}

// One prepared statement per shape of row (kind, fields written, fields
// compared and which old values are NULL), so a long delta prepares a
// statement once and then only binds values.
template <typename MakeSql>
zk::db::Query& TDataSetProvider::statement(const QByteArray& shape, MakeSql&& sql)
{
    // The SQL is built only when the shape is not in the cache. The reference returned stays good
    // only until a later call empties the cache, so it is used at once and not kept.
    auto it = m_statements.find(shape);
    if (it == m_statements.end()) {
        // A bound on prepared statements: with 64 kept, a new shape drops them all and the cache
        // starts again.
        if (m_statements.size() >= 64) m_statements.clear();
        auto q = std::make_shared<zk::db::Query>(m_connection);
        q->setParamCheck(false);
        q->setSql(sql());
        it = m_statements.insert(shape, std::move(q));
    }
    return **it;
}

// Writes the delta's current record; the caller sets the record number first. It throws when the
// row cannot be identified or the statement does not touch exactly one row.
void TDataSetProvider::writeRow(TDeltaDataSet& delta, TUpdateKind kind, zk::db::Transaction& tx)
{
    const QString table = UpdateTableName();
    if (table.isEmpty()) throw EDataSetError(QStringLiteral("更新する表がわかりません"));
    // Shapes do not contain the table, so statements for another table must go before the cache is
    // used. The name is remembered only after it passes the check, so a refused name is checked
    // again on the next row.
    if (table != m_statementTable) {
        checkedTable(table);
        m_statements.clear();
        m_statementTable = table;
    }
    enum : char { inSet = 1, inWhere = 2, whereNull = 4 };
    const int n = delta.FieldCount();
    QByteArray& shape = m_shape;
    // One byte for the kind and one per field. The buffers are members so that a long delta reuses
    // their memory, and they must be reset for each row.
    shape.fill('\0', n + 1);
    shape[0] = char('0' + int(kind));
    std::vector<QVariant>& values = m_values;
    values.clear();
    // Values in statement order: the fields written, then the row condition.
    if (kind != TUpdateKind::ukDelete) {
        for (int i = 0; i < n; ++i) {
            const TDeltaField& f = delta.Fields(i);
            // Only assigned values are written, so a column left untouched in an inserted row gets
            // the database's default instead of an explicit NULL.
            if (f.FieldKind() != TFieldKind::fkData || !f.ProviderFlags().has(pfInUpdate) || !f.HasNewValue()) continue;
            shape[i + 1] = char(shape[i + 1] | inSet);
            values.push_back(f.NewValue());
        }
    }
    const size_t written = values.size();
    bool anyWhere = false;
    if (kind != TUpdateKind::ukInsert) {
        for (int i = 0; i < n; ++i) {
            const TDeltaField& f = delta.Fields(i);
            if (f.FieldKind() != TFieldKind::fkData || !comparable(f.DataType())) continue;
            const TProviderFlags fl = f.ProviderFlags();
            // Key fields are compared in each update mode; the modes only add fields. With
            // upWhereChanged a deleted row is found by its key alone, since it has no new values.
            bool take = fl.has(pfInKey);
            if (m_updateMode == TUpdateMode::upWhereAll) take = take || fl.has(pfInWhere);
            else if (m_updateMode == TUpdateMode::upWhereChanged)
                take = take || (fl.has(pfInWhere) && kind == TUpdateKind::ukModify && f.HasNewValue());
            if (!take) continue;
            anyWhere = true;
            QVariant old = f.OldValue();
            // In SQL "= NULL" matches no row, so a NULL old value becomes IS NULL, binds nothing
            // and gives the row another shape.
            if (IsNullValue(old)) {
                shape[i + 1] = char(shape[i + 1] | whereNull);
            } else {
                shape[i + 1] = char(shape[i + 1] | inWhere);
                values.push_back(std::move(old));
            }
        }
    }
    if (kind == TUpdateKind::ukModify && written == 0) return;  // nothing of this row is written
    // Never a statement without a row condition: it would touch the whole table.
    if (kind != TUpdateKind::ukInsert && !anyWhere)
        throw EUpdateError(QStringLiteral("%1: 更新する行を特定する項目（キー）がありません").arg(table));

    // For example, ID 1 is the key and NAME goes from NULL to "x" under upWhereChanged: the ID
    // byte is 2 and the NAME byte 1 + 4 = 5. The text is UPDATE T SET "NAME" = ? WHERE "ID" = ?
    // AND "NAME" IS NULL, with the values "x" and 1. All written columns come before the condition
    // in both the text and the values, so the positions agree.
    zk::db::Query& q = statement(shape, [&] {
        QStringList sets, cond;
        for (int i = 0; i < n; ++i) {
            const QString col = quoted(delta.Fields(i).Origin());
            if (shape[i + 1] & inSet) sets << col;
            if (shape[i + 1] & inWhere) cond << col + QStringLiteral(" = ?");
            if (shape[i + 1] & whereNull) cond << col + QStringLiteral(" IS NULL");
        }
        const QString where = cond.join(QStringLiteral(" AND "));
        switch (kind) {
        case TUpdateKind::ukModify:
            for (QString& c : sets) c += QStringLiteral(" = ?");
            return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), where);
        case TUpdateKind::ukInsert:
            // An inserted row with nothing assigned still has to create a row, and an empty column
            // list is not valid SQL.
            if (sets.isEmpty()) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
            return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, sets.join(QStringLiteral(", ")),
                     QStringList(sets.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        case TUpdateKind::ukDelete:
            break;
        }
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where);
    });
    // A cached statement may have last run in another transaction, so it is tied to the current
    // one before each execution.
    q.setTransaction(&tx);
    for (size_t i = 0; i < values.size(); ++i) q.param(int(i)).setValue(values[i]);
    const uint64_t rows = q.execute();
    // No row touched usually means that someone else changed or deleted it since it was read.
    if (rows != 1) throw EUpdateError(RecordChangedMessage());
}

int TDataSetProvider::ApplyUpdates(TDeltaDataSet& delta, int maxErrors)
{
    if (delta.RecordCount() == 0) return 0;
    zk::db::Transaction* tx = m_transaction;
    std::unique_ptr<zk::db::Transaction> ownTx;
    // The one who starts the transaction ends it. A transaction that was given but is not active
    // is started, committed and rolled back here, just like a local one.
    const bool own = !(tx && tx->isActive());
    if (own) {
        if (!tx) {
            ownTx = std::make_unique<zk::db::Transaction>(m_connection);
            tx = ownTx.get();
        }
        tx->start();
    }
    try {
        // Runs once, before the first row and inside the transaction, so the handler can still
        // adjust the delta. An exception here ends the whole apply.
        if (OnUpdateData) OnUpdateData(delta);
        int errors = 0;
        for (int r = 0; r < delta.RecordCount(); ++r) {
            // Record numbers start at 1, while SetApplied and SetErrorMessage take the index from
            // 0.
            delta.SetRecNo(r + 1);
            const TUpdateKind kind = delta.UpdateKind();
            try {
                bool applied = false;
                if (BeforeUpdateRecord) BeforeUpdateRecord(delta, kind, applied);
                if (!applied) writeRow(delta, kind, *tx);
                delta.SetApplied(r, true);
                if (AfterUpdateRecord) AfterUpdateRecord(delta, kind);
            } catch (const zk::Exception& e) {
                // A hook may have moved the delta to another record; the error handler must see
                // the one that failed.
                delta.SetRecNo(r + 1);
                // Without a handler the answer stays rrSkip: the row counts as an error and the
                // loop goes on while the limit allows it.
                TResolverResponse response = TResolverResponse::rrSkip;
                if (OnUpdateError) OnUpdateError(delta, e, kind, response);
                // These three answers all mark the row as applied without writing it again, and it
                // does not count as an error.
                if (response == TResolverResponse::rrMerge || response == TResolverResponse::rrApply ||
                    response == TResolverResponse::rrIgnore) {
                    delta.SetApplied(r, true);
                    continue;
                }
                ++errors;
                delta.SetErrorMessage(r, e.message());
                // With maxErrors 2, two failed rows are tolerated and the third raises its own
                // exception. A negative limit leaves only rrAbort to stop the loop.
                if (response == TResolverResponse::rrAbort || (maxErrors >= 0 && errors > maxErrors)) throw;
            }
        }
        // Reached also with tolerated errors: the rows that succeeded are committed and the failed
        // ones stay marked in the delta.
        if (own) tx->commit();
        return errors;
    } catch (...) {
        if (own && tx->isActive()) {
            // A failing rollback is swallowed so that the caller gets the exception that stopped
            // the apply.
            try {
                tx->rollback();
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace zk::ds
