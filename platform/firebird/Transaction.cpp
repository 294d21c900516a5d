/*
 * Runs an engine transaction through a single handle; the object is active while that handle is
 * set. start() turns the options into a parameter block and obtains the handle, commit() and
 * rollback() give it up, and the retaining variants keep it. The object stays registered with its
 * connection until destroyed, so the connection must outlive it.
 */
#include "Transaction.h"

#include "FbInternal.h"

namespace zk::db {

using detail::guarded;
using detail::Status;

Transaction::Transaction(Connection& connection, TransactionOptions options)
    : m_connection(connection), m_options(options)
{
    m_connection.addResource(this);
}

Transaction::~Transaction()
{
    try {
        if (isActive()) rollback();
    } catch (...) {
        if (m_handle) m_handle->release();
        m_handle = nullptr;
    }
    m_connection.removeResource(this);
}

void Transaction::start()
{
    if (isActive())
        throw zk::Exception(QStringLiteral("トランザクションは既に開始されています。"));
    if (!m_connection.isConnected())
        throw zk::Exception(QStringLiteral("データベースに接続していません。"));
    Status st;
    guarded(QStringLiteral("トランザクションを開始できません。"), [&] {
        Firebird::IXpbBuilder* tpb = Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::TPB, nullptr, 0);
        // Disposes of the builder on scope exit, also when an insert or startTransaction() throws.
        struct Dispose {
            Firebird::IXpbBuilder* b;
            ~Dispose() { b->dispose(); }
        } disposer{tpb};
        if (m_options.isolation == Isolation::Snapshot) {
            tpb->insertTag(&st, isc_tpb_concurrency);
        } else {
            tpb->insertTag(&st, isc_tpb_read_committed);
            // Readers get the last committed version of a record instead of conflicting with a
            // pending change.
            tpb->insertTag(&st, isc_tpb_rec_version);
        }
        tpb->insertTag(&st, m_options.readOnly ? isc_tpb_read : isc_tpb_write);
        if (m_options.wait) {
            tpb->insertTag(&st, isc_tpb_wait);
            // A timeout of 5 adds lock_timeout 5 to the wait; 0 adds nothing, so the wait has no
            // limit.
            if (m_options.lockTimeout > 0) tpb->insertInt(&st, isc_tpb_lock_timeout, m_options.lockTimeout);
        } else {
            tpb->insertTag(&st, isc_tpb_nowait);
        }
        m_handle = m_connection.handle()->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
    });
}

void Transaction::commit()
{
    if (!m_handle) throw zk::Exception(QStringLiteral("トランザクションが開始されていません。"));
    Status st;
    guarded(QStringLiteral("コミットできません。"), [&] {
        // If this throws, the handle stays set, so the transaction is still active and
        // TransactionGuard can roll it back.
        m_handle->commit(&st);
        m_handle = nullptr;  // commit releases the handle on success
    });
}

void Transaction::commitRetaining()
{
    if (!m_handle) throw zk::Exception(QStringLiteral("トランザクションが開始されていません。"));
    Status st;
    guarded(QStringLiteral("コミットできません。"), [&] { m_handle->commitRetaining(&st); });
}

void Transaction::rollback()
{
    if (!m_handle) return;
    Status st;
    Firebird::ITransaction* h = m_handle;
    // Cleared before the call, so even a failed rollback leaves the object inactive; the local
    // copy remains for releasing the handle.
    m_handle = nullptr;
    try {
        h->rollback(&st);
    } catch (const Firebird::FbException& e) {
        h->release();
        throw makeDatabaseError(e.getStatus(), QStringLiteral("ロールバックできません。"));
    }
}

void Transaction::rollbackRetaining()
{
    if (!m_handle) return;
    Status st;
    guarded(QStringLiteral("ロールバックできません。"), [&] { m_handle->rollbackRetaining(&st); });
}

void Transaction::releaseHandles()
{
    if (!m_handle) return;
    try {
        rollback();
    } catch (...) {
    }
}

}  // namespace zk::db
