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

namespace zk::db {

using detail::guarded;
using detail::Status;

QString ConnectionParams::attachString() const
{
    if (server.isEmpty()) return database;
    if (port.isEmpty()) return server + u':' + database;
    return server + u'/' + port + u':' + database;
}

namespace {

// How long a local attach or creation may wait. Normally it takes well under
// a second; a longer wait is a program of the same lock folder that hangs
// while it holds the book's lock table or the user mapping.
int attachLimitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ZUMIKA_ATTACH_LIMIT_MS", &ok);
    return ok && ms > 0 ? ms : 30000;
}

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

Firebird::IAttachment* attachWithin(bool create, const QByteArray& path, const QByteArray& dpb, int limitMs,
                                    const QString& database)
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
            if (att) {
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
            return;
        }
        pending->attachment = att;
        pending->error = error;
        pending->finished = true;
        pending->done.notify_all();
    }).detach();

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
    m_params = std::move(params);
}

void Connection::attach(bool create)
{
    if (isConnected()) return;
    if (m_params.database.isEmpty())
        throw zk::Exception(QStringLiteral("データベースファイルが指定されていません。"));
    Engine::prepare();
    const QString context = create
        ? QStringLiteral("データベースを作成できません: %1").arg(m_params.database)
        : QStringLiteral("データベースに接続できません: %1").arg(m_params.database);
    Status st;
    guarded(context, [&] {
        Firebird::IXpbBuilder* dpb =
            Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        struct Dispose {
            Firebird::IXpbBuilder* b;
            ~Dispose() { b->dispose(); }
        } disposer{dpb};
        if (!m_params.user.isEmpty())
            dpb->insertString(&st, isc_dpb_user_name, m_params.user.toUtf8().constData());
        if (!m_params.password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, m_params.password.toUtf8().constData());
        if (!m_params.role.isEmpty())
            dpb->insertString(&st, isc_dpb_sql_role_name, m_params.role.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, m_params.charset.toUtf8().constData());
        if (m_params.noDatabaseTriggers && !create) dpb->insertInt(&st, isc_dpb_no_db_triggers, 1);
        if (m_params.forcedWrites >= 0) dpb->insertInt(&st, isc_dpb_force_write, m_params.forcedWrites ? 1 : 0);
        if (create) {
            dpb->insertInt(&st, isc_dpb_page_size, m_params.pageSize);
            dpb->insertString(&st, isc_dpb_set_db_charset, m_params.charset.toUtf8().constData());
            dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        }
        const QByteArray path = m_params.attachString().toLocal8Bit();
        if (m_params.server.isEmpty()) {
            const QByteArray buffer(reinterpret_cast<const char*>(dpb->getBuffer(&st)), int(dpb->getBufferLength(&st)));
            m_attachment = attachWithin(create, path, buffer, attachLimitMs(), m_params.database);
            return;
        }
        Firebird::IProvider* prov = Engine::provider();
        m_attachment = create
            ? prov->createDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st))
            : prov->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    });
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
