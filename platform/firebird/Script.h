#pragma once
// Runs a text of many statements: "SET TERM" blocks for procedures and
// triggers, "COMMIT"/"ROLLBACK" lines, and a commit after each DDL statement
// when asked, so later statements see the new objects. The first failing
// statement ends the run with its text.
#include "FbError.h"
#include "Transaction.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace zk::db {

class ScriptError : public DatabaseError {
public:
    ScriptError(const DatabaseError& cause, QString statement, int line);
    const QString& statement() const { return m_statement; }
    int line() const { return m_line; }  // 1-based line where the statement starts

private:
    QString m_statement;
    int m_line;
};

struct ScriptStatement {
    QString text;
    int line = 1;
};

class Script {
public:
    Script(Connection& connection, Transaction& transaction);

    // After each DDL statement the transaction commits (retaining), as the
    // engine needs before new objects are used. On by default.
    void setAutoDDL(bool on) { m_autoDDL = on; }
    bool autoDDL() const { return m_autoDDL; }

    // Splits and runs the text. The transaction is started when it is not
    // active and is left active at the end, for the caller to commit.
    void execute(const QString& text);

    // The statements of a text as the runner sees them (terminators removed,
    // "SET TERM" lines consumed, comments kept inside statements).
    static QList<ScriptStatement> split(const QString& text);

private:
    void run(const ScriptStatement& s);

    Connection& m_connection;
    Transaction& m_transaction;
    bool m_autoDDL = true;
};

}  // namespace zk::db
