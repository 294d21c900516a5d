#pragma once
// Databases for tests, copied from templates made once per test run.
//
// Templates are set to write without waiting for the disk (forced writes
// off), and so are their copies: a test's book needs no protection against
// a power cut, and a kill test none either (a killed process's writes are
// in the system's cache already). Books the product makes itself keep the
// engine's default.
#include <QString>

namespace zk::test {

// An empty database (the layer's default page size and character set) at
// `file`, which must not exist; false when it cannot be copied.
bool CopyEmptyDatabase(const QString& file);

// Damages `table` in the closed database `file` the way a torn write does:
// on each of the table's data pages the first record of some length is made
// shorter than it is, so that reading it fails ("wrong record length") and
// the engine's validation counts an error. False when the table has no such
// record.
bool DamageARecord(const QString& file, const QString& table);

// Switches a database's forced writes off; for template makers.
void SetAsyncWrites(const QString& file);

}  // namespace zk::test
