#pragma once
// A transaction on one connection. Several may be open at once on the same
// connection; each ends by commit or rollback, and one left open is rolled back
// when the object goes or the connection closes.
#include "Connection.h"

namespace Firebird {
class ITransaction;
}

namespace zk::db {

enum class Isolation {
    ReadCommitted,  // sees what others committed (record version)
    Snapshot,       // sees the database as it was when the transaction started
};

struct TransactionOptions {
    Isolation isolation = Isolation::ReadCommitted;
    bool wait = true;      // wait on a lock conflict instead of failing at once
    int lockTimeout = 0;   // seconds to wait; 0 waits as long as it takes
    bool readOnly = false;
};

class Transaction : private Connection::Resource {
public:
    explicit Transaction(Connection& connection, TransactionOptions options = {});
    ~Transaction() override;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Connection& connection() const { return m_connection; }
    const TransactionOptions& options() const { return m_options; }
    void setOptions(TransactionOptions options) { m_options = options; }

    void start();              // fails when already active
    void commit();
    void commitRetaining();    // commits, stays active with the same context
    void rollback();
    void rollbackRetaining();
    bool isActive() const { return m_handle != nullptr; }

    Firebird::ITransaction* handle() const { return m_handle; }

private:
    void releaseHandles() override;

    Connection& m_connection;
    TransactionOptions m_options;
    Firebird::ITransaction* m_handle = nullptr;
};

// Rolls back on scope exit unless committed: the shape of every write.
class TransactionGuard {
public:
    explicit TransactionGuard(Transaction& t) : m_t(t) { m_t.start(); }
    ~TransactionGuard()
    {
        if (m_t.isActive()) {
            try {
                m_t.rollback();
            } catch (...) {
            }
        }
    }
    void commit() { m_t.commit(); }

private:
    Transaction& m_t;
};

}  // namespace zk::db
