#include "Connection.h"

#include "FbInternal.h"
#include "Query.h"
#include "Transaction.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace zk::db {

using detail::guarded;
using detail::Status;

QString ConnectionParams::attachString() const
{
    if (server.isEmpty()) return database;
    if (port.isEmpty()) return server + u':' + database;
    return server + u'/' + port + u':' + database;
}

namespace detail {

// One attach or creation run on a thread of its own, so that the caller can
// stop waiting for it. An attachment that comes after the caller gave up is
// let go again: a creation's database removed, since the caller was told it
// failed.
struct PendingAttach {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    Firebird::IAttachment* attachment = nullptr;
    std::exception_ptr error;
};

}  // namespace detail

namespace {

using detail::PendingAttach;

// How long a local attach or creation may wait. Normally it takes well under
// a second; a longer wait is a program of the same lock folder that hangs
// while it holds the book's lock table or the user mapping.
int attachLimitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ZUMIKA_ATTACH_LIMIT_MS", &ok);
    return ok && ms > 0 ? ms : 30000;
}

void letGo(Firebird::IAttachment* att, bool create)
{
    try {
        Status st;
        if (create)
            att->dropDatabase(&st);
        else
            att->detach(&st);
    } catch (const Firebird::FbException&) {
        att->release();
    }
}

std::shared_ptr<PendingAttach> startAttach(bool create, const QByteArray& path, const QByteArray& dpb)
{
    auto pending = std::make_shared<PendingAttach>();
    std::thread([pending, create, path, dpb] {
        Firebird::IAttachment* att = nullptr;
        std::exception_ptr error;
        try {
            Status st;
            Firebird::IProvider* prov = Engine::provider();
            const auto* buffer = reinterpret_cast<const unsigned char*>(dpb.constData());
            att = create ? prov->createDatabase(&st, path.constData(), unsigned(dpb.size()), buffer)
                         : prov->attachDatabase(&st, path.constData(), unsigned(dpb.size()), buffer);
        } catch (...) {
            error = std::current_exception();
        }
        std::unique_lock lock(pending->mutex);
        if (pending->abandoned) {
            lock.unlock();
            if (att) letGo(att, create);
            return;
        }
        pending->attachment = att;
        pending->error = error;
        pending->finished = true;
        pending->done.notify_all();
    }).detach();
    return pending;
}

// The attachment once the attach is done, or its error; an attach that takes
// longer than limitMs is abandoned and the wait fails with a message saying
// what most likely holds it.
Firebird::IAttachment* waitForAttach(const std::shared_ptr<PendingAttach>& pending, int limitMs, const QString& database)
{
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return pending->finished; })) {
        pending->abandoned = true;
        throw zk::Exception(
            QStringLiteral("データベースが応答しません: %1\n\n"
                           "同じロックフォルダー (%2) を使う別のプログラムが応答していない可能性があります。"
                           "ずみか君とその関連プログラムをすべて終了してから、もう一度お試しください。")
                .arg(QDir::toNativeSeparators(database), QDir::toNativeSeparators(Engine::lockFolder())));
    }
    if (pending->error) std::rethrow_exception(pending->error);
    return pending->attachment;
}

// Lets go of an attach whose attachment nobody will take: waited for (up to
// limitMs) and detached here, so that no thread of it outlives its owner and
// runs into the engine's end with the process; one that hangs longer is left
// to let go of its attachment when it comes.
void abandonAttach(const std::shared_ptr<PendingAttach>& pending, int limitMs)
{
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return pending->finished; })) {
        pending->abandoned = true;
        return;
    }
    Firebird::IAttachment* att = std::exchange(pending->attachment, nullptr);
    lock.unlock();
    if (att) letGo(att, false);
}

Firebird::IAttachment* attachWithin(bool create, const QByteArray& path, const QByteArray& dpb, int limitMs,
                                    const QString& database)
{
    return waitForAttach(startAttach(create, path, dpb), limitMs, database);
}

// The parameter block of an attach or creation with these parameters.
QByteArray dpbOf(const ConnectionParams& p, bool create, Status& st)
{
    Firebird::IXpbBuilder* dpb = Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
    struct Dispose {
        Firebird::IXpbBuilder* b;
        ~Dispose() { b->dispose(); }
    } disposer{dpb};
    if (!p.user.isEmpty()) dpb->insertString(&st, isc_dpb_user_name, p.user.toUtf8().constData());
    if (!p.password.isEmpty()) dpb->insertString(&st, isc_dpb_password, p.password.toUtf8().constData());
    if (!p.role.isEmpty()) dpb->insertString(&st, isc_dpb_sql_role_name, p.role.toUtf8().constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, p.charset.toUtf8().constData());
    if (p.noDatabaseTriggers && !create) dpb->insertInt(&st, isc_dpb_no_db_triggers, 1);
    if (p.forcedWrites >= 0) dpb->insertInt(&st, isc_dpb_force_write, p.forcedWrites ? 1 : 0);
    if (create) {
        dpb->insertInt(&st, isc_dpb_page_size, p.pageSize);
        dpb->insertString(&st, isc_dpb_set_db_charset, p.charset.toUtf8().constData());
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    }
    return QByteArray(reinterpret_cast<const char*>(dpb->getBuffer(&st)), int(dpb->getBufferLength(&st)));
}

}  // namespace

Connection::Connection() = default;

Connection::Connection(ConnectionParams params) : m_params(std::move(params)) {}

Connection::~Connection()
{
    try {
        close();
    } catch (...) {
    }
}

void Connection::setParams(ConnectionParams params)
{
    if (isConnected())
        throw zk::Exception(QStringLiteral("接続中は接続先を変更できません。"));
    if (m_ahead && !(m_ahead->params() == params)) m_ahead.reset();
    m_params = std::move(params);
}

void Connection::offer(std::unique_ptr<AttachAhead> ahead)
{
    m_ahead = std::move(ahead);
}

void Connection::attach(bool create)
{
    if (isConnected()) return;
    // Taken or not, an attachment offered is for this open only.
    const std::unique_ptr<AttachAhead> ahead = std::move(m_ahead);
    if (m_params.database.isEmpty())
        throw zk::Exception(QStringLiteral("データベースファイルが指定されていません。"));
    Engine::prepare();
    if (ahead && ahead->m_pending && !create && ahead->params() == m_params) {
        try {
            m_attachment = waitForAttach(ahead->m_pending, attachLimitMs(), m_params.database);
            ahead->m_pending.reset();
            if (m_attachment) return;
        } catch (const Firebird::FbException&) {
            // Attached again below: whatever failed then is told as it is now.
            ahead->m_pending.reset();
        }
    }
    const QString context = create
        ? QStringLiteral("データベースを作成できません: %1").arg(m_params.database)
        : QStringLiteral("データベースに接続できません: %1").arg(m_params.database);
    Status st;
    guarded(context, [&] {
        const QByteArray dpb = dpbOf(m_params, create, st);
        const QByteArray path = m_params.attachString().toLocal8Bit();
        if (m_params.server.isEmpty()) {
            m_attachment = attachWithin(create, path, dpb, attachLimitMs(), m_params.database);
            return;
        }
        Firebird::IProvider* prov = Engine::provider();
        const auto* buffer = reinterpret_cast<const unsigned char*>(dpb.constData());
        m_attachment = create ? prov->createDatabase(&st, path.constData(), unsigned(dpb.size()), buffer)
                              : prov->attachDatabase(&st, path.constData(), unsigned(dpb.size()), buffer);
    });
}

AttachAhead::AttachAhead(ConnectionParams params) : m_params(std::move(params))
{
    // Only a book on this machine: a server's attach may ask for a password.
    if (!m_params.server.isEmpty() || m_params.database.isEmpty()) return;
    try {
        Engine::prepare();
        Status st;
        m_pending = startAttach(false, m_params.attachString().toLocal8Bit(), dpbOf(m_params, false, st));
    } catch (const Firebird::FbException&) {
        // Nothing begun: the open attaches as usual.
    }
}

AttachAhead::~AttachAhead()
{
    if (m_pending) abandonAttach(m_pending, attachLimitMs());
}

void Connection::open()
{
    attach(false);
}

void Connection::createDatabase()
{
    if (m_params.server.isEmpty() && QFileInfo::exists(m_params.database))
        throw zk::Exception(QStringLiteral("データファイルが既に存在します: %1").arg(m_params.database));
    attach(true);
}

void Connection::close()
{
    m_ahead.reset();
    if (!m_attachment) return;
    // Copy: releasing may unregister.
    const std::vector<Resource*> resources = m_resources;
    for (Resource* r : resources) r->releaseHandles();
    if (m_auto) m_auto.reset();
    Firebird::IAttachment* att = m_attachment;
    m_attachment = nullptr;
    Status st;
    try {
        att->detach(&st);
    } catch (const Firebird::FbException&) {
        // A lost connection cannot be detached cleanly; let the handle go.
        att->release();
    }
}

bool Connection::ping()
{
    if (!m_attachment) return false;
    Status st;
    try {
        m_attachment->ping(&st);
        return true;
    } catch (const Firebird::FbException&) {
        return false;
    }
}

void Connection::dropDatabase()
{
    if (!m_attachment)
        throw zk::Exception(QStringLiteral("データベースに接続していません。"));
    const std::vector<Resource*> resources = m_resources;
    for (Resource* r : resources) r->releaseHandles();
    m_auto.reset();
    Firebird::IAttachment* att = m_attachment;
    Status st;
    guarded(QStringLiteral("データベースを削除できません: %1").arg(m_params.database), [&] {
        att->dropDatabase(&st);
    });
    m_attachment = nullptr;
}

Transaction& Connection::autoTransaction()
{
    if (!m_auto) m_auto = std::make_unique<Transaction>(*this);
    return *m_auto;
}

int Connection::otherAttachmentCount()
{
    Query q(*this);
    q.setSql(QStringLiteral(
        "SELECT COUNT(*) FROM MON$ATTACHMENTS "
        "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
    q.open();
    const int n = q.next() ? int(q.field(0).asInt64()) : 0;
    q.close();
    return n;
}

QString Connection::engineVersion()
{
    Query q(*this);
    q.setSql(QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE"));
    q.open();
    const QString v = q.next() ? q.field(0).asString() : QString();
    q.close();
    return v;
}

void Connection::addResource(Resource* r)
{
    m_resources.push_back(r);
}

void Connection::removeResource(Resource* r)
{
    m_resources.erase(std::remove(m_resources.begin(), m_resources.end(), r), m_resources.end());
}

}  // namespace zk::db
