/*
 * Lists tables by querying the engine's catalogue, sorted by name; TRIM drops the column's blank
 * padding, and a NULL system flag counts as 0.
 */
#include "TableNames.h"

#include "Query.h"

namespace zk::db {

QStringList GetTableNames(Connection& connection)
{
    Query q(connection);
    q.setSql(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
                            "ORDER BY RDB$RELATION_NAME"));
    q.open();
    QStringList names;
    while (q.next()) names << q.field(0).asString();
    return names;
}

}  // namespace zk::db
