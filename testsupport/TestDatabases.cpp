#include "TestDatabases.h"

#include "Connection.h"
#include "Engine.h"
#include "FbError.h"
#include "TestSupport.h"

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

void SetAsyncWrites(const QString& file)
{
    using zk::db::Engine;
    Firebird::IStatus* status = Engine::master()->getStatus();
    Firebird::ThrowStatusWrapper st(status);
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
        const zk::db::DatabaseError error = zk::db::makeDatabaseError(e.getStatus(), file);
        if (dpb) dpb->dispose();
        status->dispose();
        throw error;
    }
}

}  // namespace zk::test
