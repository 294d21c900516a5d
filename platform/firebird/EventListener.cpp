#include "EventListener.h"

#include "Connection.h"
#include "FbInternal.h"

#include <QMetaObject>
#include <QPointer>
#include <QtEndian>

#include <atomic>
#include <mutex>

namespace zk::db {

using detail::Status;

// The engine calls back on a thread of its own; the callback only hands the
// counts over to the listener's thread.
class EventListener::Callback
    : public Firebird::IEventCallbackImpl<EventListener::Callback, Firebird::ThrowStatusWrapper> {
public:
    Callback(EventListener* owner, quint64 generation) : m_owner(owner), m_generation(generation) {}

    void addRef() override { ++m_refs; }
    int release() override { return --m_refs; }  // owned by the listener, never deleted here

    void eventCallbackFunction(unsigned length, const ISC_UCHAR* events) override
    {
        // A call without counts only says that a registration ended (the
        // remote client makes one when the spent registration is let go):
        // it is no delivery, and queueing again on it would spin, one round
        // trip to the server after another.
        if (length == 0) return;
        QByteArray counts(reinterpret_cast<const char*>(events), int(length));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_owner) return;
        QPointer<EventListener> target(m_owner);
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            m_owner,
            [target, counts, generation] {
                if (target && target->m_generation == generation) target->delivered(counts);
            },
            Qt::QueuedConnection);
    }

    void detach()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_owner = nullptr;
    }

    Firebird::IEvents* events = nullptr;

private:
    std::mutex m_mutex;
    EventListener* m_owner;
    quint64 m_generation;
    std::atomic<int> m_refs{1};
};

namespace {

// The block: a version byte, then per name its length, the name, and a
// 4-byte little-endian count.
QByteArray makeBlock(const QStringList& names)
{
    QByteArray b;
    b.append(char(1));  // EPB_version1
    for (const QString& n : names) {
        const QByteArray name = n.toUtf8();
        b.append(char(name.size()));
        b.append(name);
        b.append(4, '\0');
    }
    return b;
}

}  // namespace

EventListener::EventListener(QObject* parent) : QObject(parent) {}

EventListener::~EventListener()
{
    stop();
}

void EventListener::setNames(const QStringList& names)
{
    if (isActive()) throw zk::Exception(QStringLiteral("イベント受信中は登録名を変更できません。"));
    for (const QString& n : names)
        if (n.toUtf8().size() > 255) throw zk::Exception(QStringLiteral("イベント名が長すぎます: %1").arg(n));
    m_names = names;
}

bool EventListener::isActive() const
{
    return m_callback != nullptr;
}

void EventListener::start(Connection& connection)
{
    stop();
    if (m_names.isEmpty()) return;
    if (!connection.isConnected()) throw zk::Exception(QStringLiteral("データベースに接続していません。"));
    m_connection = &connection;
    m_block = makeBlock(m_names);
    m_first = true;
    m_callback = std::make_unique<Callback>(this, ++m_generation);
    queue();
}

void EventListener::queue()
{
    if (!m_callback || !m_connection || !m_connection->isConnected()) return;
    Status st;
    try {
        m_callback->events = m_connection->handle()->queEvents(
            &st, m_callback.get(), unsigned(m_block.size()), reinterpret_cast<const unsigned char*>(m_block.constData()));
    } catch (const Firebird::FbException& e) {
        const DatabaseError err = makeDatabaseError(e.getStatus(), QStringLiteral("イベントを登録できません。"));
        m_callback->detach();
        m_callback->events = nullptr;
        stop();
        if (err.isConnectionLost())
            emit connectionLost();
        else
            emit errorOccurred(err.message());
    }
}

void EventListener::stop()
{
    if (!m_callback) return;
    m_callback->detach();
    ++m_generation;  // reports still in the queue are dropped
    if (m_callback->events) {
        Status st;
        try {
            if (m_connection && m_connection->isConnected()) m_callback->events->cancel(&st);
            else m_callback->events->release();
        } catch (const Firebird::FbException&) {
            m_callback->events->release();
        }
        m_callback->events = nullptr;
    }
    // The engine may still be inside the callback on its own thread; a
    // detached callback does nothing, so it is kept rather than freed under it.
    static std::mutex graveyardMutex;
    static std::vector<std::unique_ptr<Callback>> graveyard;
    {
        std::lock_guard<std::mutex> lock(graveyardMutex);
        graveyard.push_back(std::move(m_callback));
    }
    m_connection = nullptr;
}

void EventListener::delivered(const QByteArray& counts)
{
    if (!m_callback) return;
    // The engine's interface for this round is spent; let it go before queueing again.
    if (m_callback->events) {
        m_callback->events->release();
        m_callback->events = nullptr;
    }
    QList<QPair<QString, int>> fired;
    if (counts.size() == m_block.size()) {
        qsizetype at = 1;
        for (const QString& name : m_names) {
            const int len = uchar(m_block[at]);
            at += 1 + len;
            const quint32 before = qFromLittleEndian<quint32>(m_block.constData() + at);
            const quint32 after = qFromLittleEndian<quint32>(counts.constData() + at);
            if (after > before && !m_first) fired.append({name, int(after - before)});
            at += 4;
        }
        m_block = counts;
    }
    m_first = false;
    queue();
    for (const auto& f : fired) emit eventReceived(f.first, f.second);
}

}  // namespace zk::db
