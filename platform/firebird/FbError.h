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
    // A Japanese sentence for the failures a user meets when opening a book,
    // empty when the error is of another kind.
    QString userHint() const;

private:
    friend DatabaseError makeDatabaseError(Firebird::IStatus*, const QString&, const QString&);
    int m_sqlCode;
    int m_gdsCode;
    std::vector<intptr_t> m_codes;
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
