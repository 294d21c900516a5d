#pragma once
// The files of a table in its folder. A table "Name.DB" has a family of
// files named "Name.<ext>": its memo file ".MB", primary index ".PX",
// secondary indexes ".Xnn"/".Ynn" and others. Names compare without regard
// to letter case, as they did where the books were made.
#include <QString>
#include <QStringList>

namespace zk::px {

// The path of `fileName` in `folder` spelt as it is on disk; empty when
// there is none.
QString FindTableFile(const QString& folder, const QString& fileName);
bool TableExists(const QString& folder, const QString& fileName);
// The family member of the table at `tablePath` with extension `ext`
// ("MB", "PX"); empty when there is none.
QString FindFamilyFile(const QString& tablePath, const QString& ext);
// Every file of the table's family, the table file included.
QStringList TableFamilyFiles(const QString& tablePath);

// Removes the table's family; raises when a file stays.
void DeleteTable(const QString& tablePath);
// Renames every file of the family to the new name (extensions kept);
// raises when a table of that name exists or a file cannot be renamed.
void RenameTable(const QString& tablePath, const QString& newFileName);

// The three files a write puts in place, spelt as on disk when they exist.
struct TTableFamily {
    QString Table;
    QString Memo;
    QString Index;
};
TTableFamily ResolveFamily(const QString& tablePath);
// After a write: removes the memo file or primary index the table no longer
// has, and every secondary index (this layer writes none, so they would
// not match the rows).
void RemoveStaleFamilyFiles(const TTableFamily& family, bool hasMemo, bool keyed);

}  // namespace zk::px
