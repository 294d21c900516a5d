/*
 * Cuts a script into statements and runs them in order on the caller's transaction. execute()
 * splits the whole text before the first statement runs, then hands each piece to run(), which
 * handles transaction and session lines itself and sends the rest to the engine through a fresh
 * Query. A "SET AUTODDL" line changes the Script object's own flag, so it also affects later
 * execute() calls.
 */
#include "Script.h"

#include "Query.h"
#include "SqlText.h"

#include <QRegularExpression>

namespace zk::db {

// The base class is built before m_statement, so left(500) still reads the text before it is moved
// away.
ScriptError::ScriptError(const DatabaseError& cause, QString statement, int line)
    : DatabaseError(QStringLiteral("%1\n(%2行目の文)\n%3").arg(cause.message()).arg(line).arg(statement.left(500)),
                    cause.sqlCode(), cause.gdsCode()),
      m_statement(std::move(statement)),
      m_line(line)
{
}

Script::Script(Connection& connection, Transaction& transaction)
    : m_connection(connection), m_transaction(transaction)
{
}

QList<ScriptStatement> Script::split(const QString& text)
{
    QList<ScriptStatement> out;
    QString term = QStringLiteral(";");
    QString current;
    int line = 1;
    int startLine = 1;
    bool atStatementStart = true;
    const qsizetype n = text.size();
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);

    auto flush = [&] {
        const QString s = current.trimmed();
        if (!s.isEmpty()) {
            const auto m = setTerm.match(s);
            if (m.hasMatch()) {
                // With ";" in force, "SET TERM ^ ;" arrives here as "SET TERM ^" and makes "^" the
                // terminator, so the semicolons of a procedure body no longer cut it.
                term = m.captured(1);
            } else {
                out.append({s, startLine});
            }
        }
        current.clear();
        atStatementStart = true;
    };

    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (atStatementStart && !c.isSpace()) {
            startLine = line;
            atStatementStart = false;
        }
        if (c == u'\n') ++line;
        // Quoted text and comments are taken whole before the terminator is looked for, so a ";"
        // inside them ends nothing.
        if (const SqlSpan span = sqlSpanAt(text, i); span.kind != SqlSpanKind::None) {
            const QStringView piece = QStringView(text).mid(i, span.end - i);
            line += int(piece.mid(1).count(u'\n'));
            // A comment before any statement text is not a statement.
            if (span.kind == SqlSpanKind::Quoted || !current.trimmed().isEmpty()) current += piece;
            else atStatementStart = true;
            i = span.end;
            continue;
        }
        if (QStringView(text).mid(i).startsWith(term)) {
            // The old terminator must be skipped first, because flush() may replace it with one of
            // another length.
            i += term.size();
            flush();
            continue;
        }
        current += c;
        ++i;
    }
    flush();
    return out;
}

void Script::run(const ScriptStatement& s)
{
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral("^ROLLBACK(\\s+WORK)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression autoddl(QStringLiteral("^SET\\s+AUTODDL\\s+(ON|OFF)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ignored(QStringLiteral("^SET\\s+(NAMES|SQL\\s+DIALECT|ECHO|BAIL|LIST|STATS)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString t = s.text.simplified();
    if (commit.match(t).hasMatch()) {
        m_transaction.commit();
        m_transaction.start();
        return;
    }
    if (rollback.match(t).hasMatch()) {
        m_transaction.rollback();
        m_transaction.start();
        return;
    }
    if (const auto m = autoddl.match(t); m.hasMatch()) {
        m_autoDDL = m.captured(1).compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
        return;
    }
    if (ignored.match(t).hasMatch()) return;

    Query q(m_connection, &m_transaction);
    q.setParamCheck(false);
    // The engine gets the original text: simplified() also shrinks runs of blanks inside string
    // literals.
    q.setSql(s.text);
    try {
        q.execute();
        const bool ddl = q.statementType() == StatementType::Ddl;
        q.close();
        q.unprepare();
        // Firebird leaves part of the DDL work to the commit, so an error may surface only here.
        // Inside the try it is still reported with the statement that caused it.
        if (ddl && m_autoDDL) m_transaction.commitRetaining();
    } catch (const DatabaseError& e) {
        throw ScriptError(e, s.text, s.line);
    }
}

void Script::execute(const QString& text)
{
    const QList<ScriptStatement> statements = split(text);
    if (!m_transaction.isActive()) m_transaction.start();
    // An exception leaves the loop without a rollback here; what is not yet committed stays for
    // the caller to decide.
    for (const ScriptStatement& s : statements) run(s);
}

}  // namespace zk::db
