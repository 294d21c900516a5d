#include "TestDatabases.h"

#include "Connection.h"
#include "TestSupport.h"

namespace zk::test {

bool CopyEmptyDatabase(const QString& file)
{
    return CopyTemplateFile(QStringLiteral("empty.fdb"), [](const QString& path) {
        zk::db::ConnectionParams p;
        p.database = path;
        zk::db::Connection c(p);
        c.createDatabase();
        c.close();
    }, file);
}

}  // namespace zk::test
