#pragma once
// Tables read back with bare pxlib, for checking what the layer wrote.
#include <QList>
#include <QString>
#include <QVariant>

namespace zk::px::test {

// One decoded value per field and row (memos as their stored length, which
// needs no memo file).
QList<QList<QVariant>> ReadWithPxlib(const QString& path);
// The table's primary index lists each data block with its first key and
// its row count, and the rows are in ascending order of a Long first field.
void ExpectIndexMatches(const QString& tablePath);

}  // namespace zk::px::test
