#pragma once
// Failures reported by the database engine, with the engine's own codes.
#include "Exceptions.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace Firebird {
class IStatus;
}

namespace zk::db {

// Engine error codes the suite reacts to.
namespace gds {
constexpr int deadlock = 335544336;           // "update conflicts with concurrent update" and kin
constexpr int lock_conflict = 335544345;      // lock conflict on no wait transaction
constexpr int io_error = 335544344;           // I/O error during "open" etc.: missing or unreadable file
constexpr int bad_db_format = 335544323;      // file is not a valid database
constexpr int wrong_ods = 335544379;          // unsupported on-disk structure
constexpr int unique_key_violation = 335544665;
constexpr int no_dup = 335544349;             // attempt to store duplicate value
constexpr int string_truncation = 335544914;  // string right truncation
constexpr int arith_except = 335544321;
constexpr int except = 335544517;             // a user exception (E_FIXED, E_UPDATE, ...)
constexpr int update_conflict = 335544451;
constexpr int lock_timeout = 335544510;
constexpr int bug_check = 335544333;   // internal consistency check (a wrong record length, ...)
constexpr int db_corrupt = 335544335;  // database file appears corrupt
constexpr int badpage = 335544405;     // page is of wrong type
constexpr int login = 335544472;              // user name and password are not defined
constexpr int network_error = 335544721;      // unable to complete network request to host
constexpr int net_connect_err = 335544722;    // failed to establish a connection
constexpr int net_lookup_err = 335544704;     // failed to locate host machine
constexpr int net_read_err = 335544726;       // error reading data from the connection
constexpr int net_write_err = 335544727;      // error writing data to the connection
constexpr int conn_lost = 335544648;          // connection lost to pipe server
constexpr int lost_db_connection = 335544741; // connection lost to database
constexpr int att_shutdown = 335544856;       // connection shutdown
constexpr int shutdown = 335544528;           // database shutdown
constexpr int unavailable = 335544375;        // unavailable database
}  // namespace gds

class DatabaseError : public zk::Exception {
public:
    DatabaseError(QString message, int sqlCode, int gdsCode, std::vector<intptr_t> codes = {});

    // The SQL code of the engine (-803 for a duplicate key, ...), 0 when none.
    int sqlCode() const { return m_sqlCode; }
    // The first engine error code (335544345 for a lock conflict, ...).
    int gdsCode() const { return m_gdsCode; }
    // True when any code of the error chain equals `code`.
    bool hasCode(int code) const;
    // Another transaction holds what this one needed (nowait conflict, a
    // wait that ended in an update conflict, or a lock timeout).
    bool isLockConflict() const;
    // The engine found the book damaged (a consistency check, a corrupt page).
    bool isDamage() const;
    // The server refused the user name or the password.
    bool isLoginRefused() const { return hasCode(gds::login); }
    // The attachment to a server is gone (the server stopped, the network
    // broke): nothing more goes through it, a new one must be made.
    bool isConnectionLost() const;
    // The operating system's error number the engine reported with a network
    // failure (ECONNREFUSED, EHOSTUNREACH ...), 0 when none.
    int osError() const { return m_osError; }
    void setOsError(int e) { m_osError = e; }
    // A Japanese sentence for the failures a user meets when opening a book,
    // saying what to check; empty when the error is of another kind.
    // `serverBook`: the book is reached through a server, so a missing file
    // is one the server cannot find.
    QString userHint(bool serverBook = false) const;

private:
    friend DatabaseError makeDatabaseError(Firebird::IStatus*, const QString&, const QString&);
    int m_sqlCode;
    int m_gdsCode;
    std::vector<intptr_t> m_codes;
    int m_osError = 0;
};

// A statement's parameter that does not exist or does not take the value given.
class ParameterError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

// Builds the exception from an engine status; `context` goes in front of the
// engine's message when not empty. When the engine found the book damaged,
// the message starts by saying so, naming `book` when given, and where the
// check and the repair are.
DatabaseError makeDatabaseError(Firebird::IStatus* status, const QString& context = {}, const QString& book = {});

}  // namespace zk::db
