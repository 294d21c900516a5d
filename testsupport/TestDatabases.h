#pragma once
// Databases for tests, copied from templates made once per test run.
#include <QString>

namespace zk::test {

// An empty database (the layer's default page size and character set) at
// `file`, which must not exist; false when it cannot be copied.
bool CopyEmptyDatabase(const QString& file);

}  // namespace zk::test
