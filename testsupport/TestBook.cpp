/*
 * Hands CopyTemplateFile a template name, a maker that builds the book at a given path, and the
 * target file. Both makers switch forced writes off last, once the book is complete.
 */
#include "TestBook.h"

#include "Connection.h"
#include "CreateDatMod.h"
#include "Exceptions.h"
#include "Resources.h"
#include "Script.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "Transaction.h"

namespace zk::test {

bool CopyNewBook(const QString& file, TOdsVersion version)
{
    // The version is part of the name, so books of different versions never share a template:
    // number 12, if not InterBase, gives "book-12.fdb".
    const QString name = QStringLiteral("book-%1%2").arg(int(version)).arg(IsInterbaseOds(version) ? ".ib" : ".fdb");
    return CopyTemplateFile(name, [version](const QString& path) {
        if (!CreateNewKakeiboDB(path, QStringLiteral("SYSDBA"), version, QString(), {}))
            throw zk::Exception(QStringLiteral("the book creator declined"));
        SetAsyncWrites(path);
    }, file);
}

bool CopySchemaBook(const QString& file, bool interBase)
{
    const QString name = interBase ? QStringLiteral("schema.ib") : QStringLiteral("schema.fdb");
    return CopyTemplateFile(name, [interBase](const QString& path) {
        zk::db::ConnectionParams p;
        p.database = path;
        zk::db::Connection c(p);
        c.createDatabase();
        zk::db::Transaction t(c);
        zk::db::Script s(c, t);
        s.execute(zk::resources::sqlScript(interBase ? QStringLiteral("CreateTableIB") : QStringLiteral("CreateTable")));
        t.commit();
        // Closed first, because SetAsyncWrites makes an attachment of its own.
        c.close();
        SetAsyncWrites(path);
    }, file);
}

}  // namespace zk::test
