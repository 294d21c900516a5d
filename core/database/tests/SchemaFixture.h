#pragma once
// A new book database in a temporary folder, made by one of the schema
// scripts (a copy of the run's template; SchemaScripts runs them afresh),
// with small helpers that keep every value of a statement bound.
#include "Connection.h"
#include "Query.h"
#include "Exceptions.h"
#include "Resources.h"
#include "Script.h"
#include "TestBook.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace zk::test {

enum class BookForm { Firebird, InterBase };

inline const char* formName(BookForm form)
{
    return form == BookForm::Firebird ? "Firebird" : "InterBase";
}

// What the fixture writes into the audit columns of the rows it inserts.
inline const QString fixtureUser = QStringLiteral("FIXTURE");
inline QDateTime fixtureTime()
{
    return QDateTime(QDate(2024, 1, 1), QTime(10, 0));
}

// Runs a script in a transaction of its own and commits it.
inline void runScript(zk::db::Connection& db, const QString& text, bool autoDDL = true)
{
    zk::db::Transaction t(db);
    zk::db::Script s(db, t);
    s.setAutoDDL(autoDDL);
    s.execute(text);
    t.commit();
}

// The first field of the first row; an invalid QVariant when there is none.
inline QVariant queryValue(zk::db::Connection& db, const QString& sql, const QVariantMap& params = {},
                           zk::db::Transaction* t = nullptr)
{
    zk::db::Query q(db, t);
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
    q.open();
    const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
    q.close();
    return v;
}

// The first row by column name; empty when there is none. Doubles come as
// zk::Currency, since every DOUBLE PRECISION column of a book holds money, a
// quantity or a rate of at most four decimals.
inline QVariantMap queryRow(zk::db::Connection& db, const QString& sql, const QVariantMap& params = {},
                            zk::db::Transaction* t = nullptr)
{
    zk::db::Query q(db, t);
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
    q.open();
    QVariantMap row;
    if (q.next()) {
        for (int i = 0; i < q.fieldCount(); ++i) {
            const zk::db::Field& f = q.field(i);
            row.insert(f.name(), f.type() == zk::db::FieldType::Double && !f.isNull()
                                     ? QVariant::fromValue(f.asCurrency())
                                     : f.asVariant());
        }
    }
    q.close();
    return row;
}

// Every row of a query as text, one line a row with the fields joined by "|".
inline QStringList queryLines(zk::db::Connection& db, const QString& sql, const QVariantMap& params = {})
{
    zk::db::Query q(db);
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
    QStringList lines;
    for (q.open(); q.next();) {
        QStringList fields;
        for (int i = 0; i < q.fieldCount(); ++i)
            fields << (q.field(i).isNull() ? QStringLiteral("<null>") : q.field(i).asString().trimmed());
        lines << fields.join(u'|');
    }
    return lines;
}

// EXECUTE PROCEDURE with the arguments bound in order; the output values by name.
inline QVariantMap callProc(zk::db::Connection& db, const QString& proc, const QVariantList& args,
                            zk::db::Transaction* t = nullptr)
{
    QStringList marks;
    for (int i = 0; i < args.size(); ++i) marks << QStringLiteral(":P%1").arg(i);
    zk::db::Query q(db, t);
    q.setSql(QStringLiteral("EXECUTE PROCEDURE %1(%2)").arg(proc, marks.join(QStringLiteral(", "))));
    for (int i = 0; i < args.size(); ++i) q.param(QStringLiteral("P%1").arg(i)).setValue(args[i]);
    q.execute();
    QVariantMap out;
    for (int i = 0; i < q.fieldCount(); ++i) out.insert(q.field(i).name(), q.field(i).asVariant());
    return out;
}

// Inserts one row with every value bound. DELETED, IDENTKEY and the audit
// columns get fixture values when the table has them and they are not given.
inline void insertRow(zk::db::Connection& db, const QString& table, QVariantMap values,
                      zk::db::Transaction* t = nullptr)
{
    const QVariant columns = queryValue(
        db, QStringLiteral("SELECT LIST(TRIM(RDB$FIELD_NAME)) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T"),
        {{QStringLiteral("T"), table}}, t);
    const QStringList has = columns.toString().split(u',');
    auto fill = [&](const QString& column, const QVariant& v) {
        if (has.contains(column) && !values.contains(column)) values.insert(column, v);
    };
    fill(QStringLiteral("DELETED"), false);
    fill(QStringLiteral("IDENTKEY"), 0);
    fill(QStringLiteral("UPDATEUSER"), fixtureUser);
    fill(QStringLiteral("UPDATETIME"), fixtureTime());

    QStringList names, marks;
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << it.key();
        marks << u':' + it.key();
    }
    zk::db::Query q(db, t);
    q.setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (auto it = values.begin(); it != values.end(); ++it) q.param(it.key()).setValue(it.value());
    q.execute();
}

// A book made by CreateTable (Firebird form) or CreateTableIB.
class SchemaBook {
public:
    explicit SchemaBook(BookForm form = BookForm::Firebird) : m_form(form)
    {
        m_params.database = m_folder.file(QStringLiteral("book.fdb"));
        if (!CopySchemaBook(m_params.database, form == BookForm::InterBase))
            throw zk::Exception(QStringLiteral("no schema book"));
        m_db = std::make_unique<zk::db::Connection>(m_params);
        m_db->open();
    }

    BookForm form() const { return m_form; }
    bool isFirebird() const { return m_form == BookForm::Firebird; }
    zk::db::Connection& db() { return *m_db; }
    const zk::db::ConnectionParams& params() const { return m_params; }

    void run(const QString& script, bool autoDDL = true) { runScript(*m_db, script, autoDDL); }
    void runResource(const QString& name) { run(zk::resources::sqlScript(name)); }

    QVariant value(const QString& sql, const QVariantMap& params = {}, zk::db::Transaction* t = nullptr)
    {
        return queryValue(*m_db, sql, params, t);
    }
    QVariantMap row(const QString& sql, const QVariantMap& params = {}, zk::db::Transaction* t = nullptr)
    {
        return queryRow(*m_db, sql, params, t);
    }
    QStringList lines(const QString& sql, const QVariantMap& params = {})
    {
        return queryLines(*m_db, sql, params);
    }
    QVariantMap call(const QString& proc, const QVariantList& args, zk::db::Transaction* t = nullptr)
    {
        return callProc(*m_db, proc, args, t);
    }
    void insert(const QString& table, const QVariantMap& values, zk::db::Transaction* t = nullptr)
    {
        insertRow(*m_db, table, values, t);
    }
    int64_t count(const QString& table, const QString& where = QStringLiteral("1 = 1"),
                  const QVariantMap& params = {})
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), params).toLongLong();
    }
    int64_t generator(const QString& name)
    {
        return value(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(name)).toLongLong();
    }
    // Moves a generator to the highest key of its table, as making a new book
    // does after the initial data, so that the next number is one above it.
    void raiseGenerator(const QString& name, const QString& table, const QString& key)
    {
        value(QStringLiteral("SELECT GEN_ID(%1, (SELECT COALESCE(MAX(%3), 0) FROM %2) - GEN_ID(%1, 0)) "
                             "FROM RDB$DATABASE")
                  .arg(name, table, key));
    }

private:
    BookForm m_form;
    TempFolder m_folder;
    zk::db::ConnectionParams m_params;
    std::unique_ptr<zk::db::Connection> m_db;
};

}  // namespace zk::test
