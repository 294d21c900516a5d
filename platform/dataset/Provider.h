#pragma once
// A provider: fills client datasets from a statement of a book connection
// and writes their deltas back.
//
// Writing a delta, row by row: BeforeUpdateRecord may write the row itself
// and answer "applied"; otherwise the provider writes
//   modified: UPDATE <table> SET <changed fields flagged pfInUpdate>
//             WHERE <fields chosen by the update mode> = <their old values>
//   inserted: INSERT INTO <table> (<assigned fields flagged pfInUpdate>) VALUES (...)
//   deleted:  DELETE FROM <table> WHERE <fields chosen by the update mode>
// with every value bound as a parameter, and fails the row with
// RecordChangedMessage() when the statement touches a number of rows other
// than one. A modified row with no changed field to write writes nothing.
// A failed row goes to OnUpdateError; with no handler, or when the handler
// does not take the row as written, it counts as an error, and more errors
// than the caller tolerates stop the apply by raising the row's exception.
//
// The statements run in the provider's transaction when the caller has it
// active (the caller then commits or rolls back); otherwise the provider
// runs them in a transaction of its own, committed when the apply succeeds
// and rolled back when it raises.
#include "DataSetTypes.h"
#include "Delta.h"

#include "Connection.h"
#include "Query.h"
#include "Transaction.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace zk::ds {

namespace detail {
class DataStore;
}
class TClientDataSet;

class TDataSetProvider {
public:
    explicit TDataSetProvider(zk::db::Connection& connection, zk::db::Transaction* transaction = nullptr);
    ~TDataSetProvider();
    TDataSetProvider(const TDataSetProvider&) = delete;
    TDataSetProvider& operator=(const TDataSetProvider&) = delete;

    zk::db::Connection& Connection() const { return m_connection; }
    zk::db::Transaction* Transaction() const { return m_transaction; }
    void SetTransaction(zk::db::Transaction* transaction) { m_transaction = transaction; }

    // The statement that fills a dataset whose own command text is empty.
    void SetSQL(const QString& sql) { m_sql = sql; }
    const QString& SQL() const { return m_sql; }
    // The table written to; when empty, the table of the first column read.
    void SetUpdateTableName(const QString& table) { m_updateTable = table; }
    QString UpdateTableName() const { return m_updateTable.isEmpty() ? m_readTable : m_updateTable; }
    TUpdateMode UpdateMode() const { return m_updateMode; }
    void SetUpdateMode(TUpdateMode mode) { m_updateMode = mode; }

    // Writes the delta; returns the number of failed rows, each marked in
    // the delta, and raises when they are more than `maxErrors` (0: none
    // tolerated; -1: any number). An empty delta writes nothing and runs no
    // hook.
    int ApplyUpdates(TDeltaDataSet& delta, int maxErrors = 0);

    // The primary key columns of a table, in key order (read once per table).
    QStringList PrimaryKey(const QString& table);

    // The type of each field a fetch defines itself (a dataset without
    // persistent fields), given the column and the type the layer chose.
    std::function<TFieldType(const zk::db::Field& column, TFieldType chosen)> OnFieldType;

    std::function<void(TDeltaDataSet& delta)> OnUpdateData;
    std::function<void(TDeltaDataSet& delta, TUpdateKind kind, bool& applied)> BeforeUpdateRecord;
    std::function<void(TDeltaDataSet& delta, TUpdateKind kind)> AfterUpdateRecord;
    std::function<void(TDeltaDataSet& delta, const zk::Exception& error, TUpdateKind kind,
                       TResolverResponse& response)>
        OnUpdateError;

private:
    friend class TClientDataSet;
    void fetch(TClientDataSet& ds, std::shared_ptr<detail::DataStore>& store);
    void writeRow(TDeltaDataSet& delta, TUpdateKind kind, zk::db::Transaction& tx);
    template <typename MakeSql>
    zk::db::Query& statement(const QByteArray& shape, MakeSql&& sql);

    zk::db::Connection& m_connection;
    zk::db::Transaction* m_transaction;
    QString m_sql, m_updateTable, m_readTable;
    TUpdateMode m_updateMode = TUpdateMode::upWhereKeyOnly;
    QHash<QString, QStringList> m_primaryKeys;
    QHash<QByteArray, std::shared_ptr<zk::db::Query>> m_statements;
    QString m_statementTable;
    QByteArray m_shape;               // of the row being written
    std::vector<QVariant> m_values;   // its parameter values
};

}  // namespace zk::ds
