#pragma once
#include <QString>

namespace zk::resources {

// Makes the embedded files reachable; call once before the first read.
void init();

// The text of an embedded SQL script by its name ("CreateTable" reads
// ":/sql/CreateTable.sql"); throws zk-independent std::runtime_error when missing.
QString sqlScript(const QString& name);

}  // namespace zk::resources
