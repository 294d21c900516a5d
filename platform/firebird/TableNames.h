#pragma once
// The names of a database's own tables: no system tables, no views.
#include "Connection.h"

#include <QStringList>

namespace zk::db {

QStringList GetTableNames(Connection& connection);

}  // namespace zk::db
