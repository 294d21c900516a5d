#pragma once
// Listens to named database events (POST_EVENT in triggers and procedures)
// and reports them on the thread that owns the listener, normally the Qt main
// thread, whatever engine thread delivered them.
#include <QObject>
#include <QStringList>

#include <memory>

namespace zk::db {

class Connection;

class EventListener : public QObject {
    Q_OBJECT
public:
    explicit EventListener(QObject* parent = nullptr);
    ~EventListener() override;

    void setNames(const QStringList& names);  // only while stopped
    const QStringList& names() const { return m_names; }

    // Registers the names on the connection; the engine's first answer, which
    // only reports the current counts, is not passed on.
    void start(Connection& connection);
    void stop();
    bool isActive() const;

signals:
    // `count` is how many times the event was posted since the last report
    // (one transaction posting it three times reports 3).
    void eventReceived(const QString& name, int count);
    void errorOccurred(const QString& message);
    // The attachment is gone (the server stopped, the network broke); the
    // listener has stopped and needs a new attachment to start again.
    void connectionLost();

private:
    class Callback;
    friend class Callback;
    void delivered(const QByteArray& counts);
    void queue();

    QStringList m_names;
    Connection* m_connection = nullptr;
    std::unique_ptr<Callback> m_callback;
    QByteArray m_block;   // the event parameter block with the counts last seen
    bool m_first = true;
    quint64 m_generation = 0;
};

}  // namespace zk::db
