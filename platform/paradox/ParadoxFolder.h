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
// As TableExists, but finishes no change: for a folder that must only be
// read (a book that is copied before it is used).
bool TableFileExists(const QString& folder, const QString& fileName);
// The family member of the table at `tablePath` with extension `ext`
// ("MB", "PX"); empty when there is none.
QString FindFamilyFile(const QString& tablePath, const QString& ext);
// Every file of the table's family, the table file included.
QStringList TableFamilyFiles(const QString& tablePath);

// Changes of several files of one folder, made whole or not at all. New
// contents are saved beside their files first; Commit() then saves a
// journal of every step (from here on the change counts), carries the
// steps out and removes the journal. A change dropped before Commit()
// leaves the folder as it was.
class TFolderChange {
public:
    // `name` names the journal (the table's file name).
    TFolderChange(QString folder, QString name);
    ~TFolderChange();
    TFolderChange(const TFolderChange&) = delete;
    TFolderChange& operator=(const TFolderChange&) = delete;

    // The file at `path` (in the folder) gets `bytes`.
    void Replace(const QString& path, const QByteArray& bytes);
    // The file at `from` takes the name of `to`, replacing a file there.
    void Rename(const QString& from, const QString& to);
    // The file at `path` goes.
    void Remove(const QString& path);
    // Raises EParadoxError naming the file that failed; once the journal is
    // saved the change is finished later even when a step fails now.
    void Commit();

private:
    struct TStep {
        char Kind;  // 'R' rename, 'D' delete
        QString From, To;
    };
    QString m_folder;
    QString m_journal;
    QList<TStep> m_steps;
    QStringList m_pending;  // saved new contents not yet in place
    bool m_committed = false;
};

// Finishes a change of the folder that was cut short after its journal was
// saved, and removes new contents of one that was not. Raises when the
// folder holds such a change that cannot be finished (a folder that cannot
// be written).
void FinishInterruptedChanges(const QString& folder);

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
// The files a write leaves stale: the memo file or primary index the table
// no longer has, and every secondary index (this layer writes none, so they
// would not match the rows).
QStringList StaleFamilyFiles(const TTableFamily& family, bool hasMemo, bool keyed);

}  // namespace zk::px
