#pragma once
// One attachment to a book database, local (embedded engine) or on a server.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace zk::db {

class Transaction;

struct ConnectionParams {
    QString database;        // file path; for a server book the path as the server sees it
    QString server;          // empty: the embedded engine on this machine
    QString port;            // empty: the server's default port
    QString user = QStringLiteral("SYSDBA");
    QString password;        // never logged or shown
    QString role;
    QString charset = QStringLiteral("UTF8");
    int pageSize = 16384;    // used when the database is created
    // Attach without running the database's own triggers (ON CONNECT,
    // ON TRANSACTION START ...): a book that came from outside must not run
    // code of its own in this program. Ignored when creating.
    bool noDatabaseTriggers = false;
    // Changes whether the database writes its pages through to the disk at
    // once (a setting kept in the database file): -1 leaves it, 0 off, 1 on.
    // Off is only for a database that is written whole before anyone uses it.
    int forcedWrites = -1;

    // What the engine is asked to attach: "path", "host:path" or "host/port:path".
    QString attachString() const;

    bool operator==(const ConnectionParams&) const = default;
};

namespace detail {
struct PendingAttach;
}

// The attachment of a local book begun on a thread of its own before anyone
// asks for it, so that the engine's start and the book's first reads go on
// while the program builds its windows. A connection whose parameters are
// the same takes it when it opens (Connection::offer); one that nobody took
// is let go when this object dies. Its failure is never reported: the
// connection that was offered it attaches again as it would have without it.
class AttachAhead {
public:
    explicit AttachAhead(ConnectionParams params);
    ~AttachAhead();
    AttachAhead(const AttachAhead&) = delete;
    AttachAhead& operator=(const AttachAhead&) = delete;

    const ConnectionParams& params() const { return m_params; }

private:
    friend class Connection;
    ConnectionParams m_params;
    std::shared_ptr<detail::PendingAttach> m_pending;
};

class Connection {
public:
    Connection();
    explicit Connection(ConnectionParams params);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectionParams& params() const { return m_params; }
    // Only while closed; an attachment offered for other parameters is let go.
    void setParams(ConnectionParams params);
    // The next open() takes this attachment when its parameters are still
    // those of the connection then; otherwise it is let go.
    void offer(std::unique_ptr<AttachAhead> ahead);

    void open();
    // Creates the database file (failing when it exists) and stays attached.
    void createDatabase();
    // Ends every transaction (rolling back), releases every statement, detaches.
    void close();
    // Removes the database file; the connection must be open and is closed after.
    void dropDatabase();
    bool isConnected() const { return m_attachment != nullptr; }
    // Whether the attachment still answers (one round trip to a server);
    // false when it is gone, e.g. the server was stopped. Never throws.
    bool ping();

    // A transaction for statements that run without one of their caller's:
    // it starts for one statement and commits when the statement is done.
    Transaction& autoTransaction();

    // How many other attachments (other programs, other connections) hold this
    // database now, the service attachments of the engine not counted.
    int otherAttachmentCount();
    // The engine's version text, e.g. "3.0.11".
    QString engineVersion();

    Firebird::IAttachment* handle() const { return m_attachment; }

    // Things that hold engine handles bound to this attachment register here,
    // so that closing the connection first lets go of them.
    class Resource {
    public:
        virtual ~Resource() = default;
        virtual void releaseHandles() = 0;
    };
    void addResource(Resource* r);
    void removeResource(Resource* r);

private:
    void attach(bool create);

    ConnectionParams m_params;
    Firebird::IAttachment* m_attachment = nullptr;
    std::vector<Resource*> m_resources;
    std::unique_ptr<Transaction> m_auto;
    std::unique_ptr<AttachAhead> m_ahead;
};

}  // namespace zk::db
