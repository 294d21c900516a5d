/*
 * Makes test databases and alters them below the SQL level. CopyEmptyDatabase builds its template
 * through the connection layer and then calls SetAsyncWrites, which attaches once more just to
 * change the write mode. DamageARecord asks the engine for the table's number, closes the
 * connection and then edits the pages as plain bytes.
 */
#include "TestDatabases.h"

#include "Connection.h"
#include "Engine.h"
#include "FbError.h"
#include "Query.h"
#include "TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <firebird/Interface.h>
#include <ibase.h>

namespace zk::test {

bool CopyEmptyDatabase(const QString& file)
{
    return CopyTemplateFile(QStringLiteral("empty.fdb"), [](const QString& path) {
        zk::db::ConnectionParams p;
        p.database = path;
        zk::db::Connection c(p);
        c.createDatabase();
        c.close();
        SetAsyncWrites(path);
    }, file);
}

bool DamageARecord(const QString& file, const QString& table)
{
    // Stays -1 when no table has that name, and the function then returns false before it changes
    // anything.
    int relation = -1;
    {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N"));
        q.param(QStringLiteral("N")).setString(table);
        q.open();
        if (q.next()) relation = int(q.field(0).asInt64());
        q.close();
        c.close();
    }
    QFile f(file);
    if (relation < 0 || !f.open(QIODevice::ReadWrite)) return false;
    const QByteArray header = f.read(1024);
    const int pageSize = qFromLittleEndian<quint16>(header.constData() + 16);  // of the header page
    // Also keeps the page loop below from stepping by zero, which would never end.
    if (pageSize < 1024) return false;
    // Every data page of the table gets one: a page the table used once and
    // gave back still says whose it was, and damage there would go unseen.
    bool damaged = false;
    for (qint64 at = 0; at < f.size(); at += pageSize) {
        f.seek(at);
        QByteArray page = f.read(pageSize);
        // A page starts with its kind (5: data); a data page has its table
        // at byte 20, its slot count at 22 and the slots (offset, length) from 24.
        if (page.size() < 32 || page[0] != 5 || qFromLittleEndian<quint16>(page.constData() + 20) != relation)
            continue;
        const int count = qFromLittleEndian<quint16>(page.constData() + 22);
        for (int slot = 0; slot < count; ++slot) {
            char* length = page.data() + 24 + 4 * slot + 2;
            const quint16 was = qFromLittleEndian<quint16>(length);
            if (was < 30) continue;
            // Only the length in the slot changes; the offset and the record's bytes stay. A
            // record of 80 bytes is now listed with 40. One slot per page is enough, hence the
            // break.
            qToLittleEndian<quint16>(quint16(was / 2), length);
            // The read moved the position to the next page, so it is set back before writing.
            f.seek(at);
            if (f.write(page) != page.size()) return false;
            damaged = true;
            break;
        }
    }
    return damaged;
}

void SetAsyncWrites(const QString& file)
{
    using zk::db::Engine;
    Firebird::IStatus* status = Engine::master()->getStatus();
    Firebird::ThrowStatusWrapper st(status);
    // Null until the builder exists, so the handler can tell whether there is one to dispose of.
    Firebird::IXpbBuilder* dpb = nullptr;
    try {
        dpb = Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertInt(&st, isc_dpb_force_write, 0);
        const QByteArray path = file.toLocal8Bit();
        Firebird::IAttachment* att =
            Engine::provider()->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        att->detach(&st);
        dpb->dispose();
        status->dispose();
    } catch (const Firebird::FbException& e) {
        // The error is built before the cleanup and thrown after it, so the builder and the status
        // are released on failure too.
        const zk::db::DatabaseError error = zk::db::makeDatabaseError(e.getStatus(), file);
        if (dpb) dpb->dispose();
        status->dispose();
        throw error;
    }
}

}  // namespace zk::test
