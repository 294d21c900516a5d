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
};

class Connection {
public:
    Connection();
    explicit Connection(ConnectionParams params);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectionParams& params() const { return m_params; }
    void setParams(ConnectionParams params);  // only while closed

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
};

}  // namespace zk::db
