#pragma once
// The main data module: the one connection to the open book, its single
// writing transaction, new key numbers from the book's generators and the
// server time with which rows are stamped.
#include "Connection.h"
#include "DefineUnit.h"
#include "Query.h"
#include "Transaction.h"

#include <QDateTime>
#include <QObject>

#include <memory>

class TDatMod : public QObject {
    Q_OBJECT
public:
    explicit TDatMod(QObject* parent = nullptr);
    ~TDatMod() override;

    zk::db::Connection& MainConnection() { return m_connection; }
    zk::db::Transaction& MainTransaction() { return *m_transaction; }
    // The shared scratch query for one-shot statements, on the main transaction.
    zk::db::Query& UniDirectionSql() { return *m_uniDirectionSql; }

    // Starts the book's transaction. A transaction that is still open is
    // never discarded silently: that would commit half of a caller's work
    // and lose the rest, so the call fails and the open one stays as it is.
    void StartTransaction();
    void StartTransactionSnapShot();
    void Commit();
    void CommitRetaining();
    void RollBack();
    bool InTransaction() const;

    // The next number of a table's generator (table 1 is SIWAKE_HEADER).
    // The number is consumed even when the caller rolls back.
    int GetAutoIncNo(TTableNo tableNo);
    int GetAutoIncNo(TGen_Id genId);
    // Sets a generator to the largest key of a table, so the next number is one above it.
    void SetSequence(const QString& inSequenceName, const QString& inTableName, const QString& inFieldName,
                     bool inInterbase);
    // UpdateTime := the database server's current time.
    void SetServerTime();
    QDateTime UpdateTime() const { return m_updateTime; }

private:
    int nextNumber(QStringView generator);

    zk::db::Connection m_connection;
    std::unique_ptr<zk::db::Transaction> m_transaction;
    std::unique_ptr<zk::db::Query> m_uniDirectionSql;
    QDateTime m_updateTime;
};
