/*
 * Finds a table's files by name without regard to letter case, and deletes or renames its family
 * as one change. TFolderChange queues steps in memory; Commit() writes them to a journal and
 * RunJournal() carries them out, the same function FinishInterruptedChanges() uses for a journal
 * left behind. FindTableFile() and TableFamilyFiles() finish such changes before they look, so a
 * lookup can write to the folder and can raise; TableFileExists() only reads.
 */
#include "ParadoxFolder.h"

#include "ParadoxTypes.h"
#include "PxInternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zk::px {
namespace {

// "Master" of "Master.DB".
QString BaseOf(const QString& fileName)
{
    // The last dot counts: "A.B.DB" gives "A.B", and "Master.DB.zknew" gives "Master.DB", so saved
    // contents do not join the family "Master".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString ExtOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QStringList FilesOf(const QString& folder)
{
    // QDir::Hidden is needed: journal names start with a dot, and without it they would not be
    // listed on Unix and never be finished.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A change's journal and its saved new contents: names no table family
// claims (their part before the last dot is not a table's).
const QString kJournalPrefix = QStringLiteral(".zk-");
const QString kJournalSuffix = QStringLiteral(".journal");
const QString kPendingSuffix = QStringLiteral(".zknew");

bool IsJournal(const QString& name)
{
    return name.startsWith(kJournalPrefix) && name.endsWith(kJournalSuffix);
}

// Saved new contents, also a save cut short (QSaveFile's temporary file).
bool IsPending(const QString& name)
{
    return name.contains(kPendingSuffix);
}

bool Exists(const QString& path)
{
    return QFileInfo(path).isFile();
}

// rename(2) replaces the target in one step; QFile::rename would not replace it.
bool RenameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Carries out the steps of a journal; each step may have run before.
void RunJournal(const QString& folder, const QString& journal)
{
    QFile file(QDir(folder).filePath(journal));
    if (!file.open(QIODevice::ReadOnly))
        throw EParadoxError(QStringLiteral("「%1」を読めません（%2）。").arg(detail::NativePath(file.fileName()), file.errorString()));
    // Read whole and closed first, since the journal itself is removed at the end.
    const QByteArray text = file.readAll();
    file.close();
    // A journal is saved whole or not at all; one that does not end its
    // last line was not written by us and is left alone.
    if (!text.endsWith('\n'))
        throw EParadoxError(QStringLiteral("「%1」が壊れています。").arg(detail::NativePath(file.fileName())));
    // The journal holds bare file names, resolved against the folder it was found in, so it still
    // applies when the folder is reached by another path.
    const QDir dir(folder);
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> parts = line.split('\t');
        // value(1) gives an empty array when the line has no tab, so a malformed line reaches the
        // last branch instead of indexing past the list.
        const QString from = dir.filePath(QString::fromUtf8(parts.value(1)));
        if (parts.size() == 3 && parts[0] == "R") {
            // A source that is gone means this step ran before the interruption, so it is passed
            // over; this is what lets a journal be run again from its first line.
            if (Exists(from) && !RenameOver(from, dir.filePath(QString::fromUtf8(parts[2]))))
                throw EParadoxError(QStringLiteral("「%1」の名前を変更できません（%2）。").arg(detail::NativePath(from), QString::fromLocal8Bit(std::strerror(errno))));
        } else if (parts.size() == 2 && parts[0] == "D") {
            if (Exists(from) && !QFile::remove(from))
                throw EParadoxError(QStringLiteral("「%1」を削除できません。").arg(detail::NativePath(from)));
        } else {
            throw EParadoxError(QStringLiteral("「%1」が壊れています。").arg(detail::NativePath(file.fileName())));
        }
    }
    // The journal goes last: while it exists, the next run repeats the steps. A failed removal
    // counts only if the file is still there.
    if (!QFile::remove(file.fileName()) && Exists(file.fileName()))
        throw EParadoxError(QStringLiteral("「%1」を削除できません。").arg(detail::NativePath(file.fileName())));
}

}  // namespace

TFolderChange::TFolderChange(QString folder, QString name)
    : m_folder(std::move(folder)), m_journal(kJournalPrefix + name + kJournalSuffix)
{
}

TFolderChange::~TFolderChange()
{
    // After the journal is saved, the pending files are the sources of its steps; removing them
    // here would lose the new contents when a step failed.
    if (m_committed) return;
    for (const QString& pending : m_pending) QFile::remove(pending);
}

void TFolderChange::Replace(const QString& path, const QByteArray& bytes)
{
    // Saved beside the target, so that Commit() needs only a rename within one folder. The file at
    // `path` keeps its old contents until then.
    const QString pending = path + kPendingSuffix;
    QSaveFile save(pending);
    if (!save.open(QIODevice::WriteOnly) || save.write(bytes) != bytes.size() || !save.commit())
        throw EParadoxError(QStringLiteral("「%1」を書き込めません（%2）。").arg(detail::NativePath(path), save.errorString()));
    // Recorded only once the save has succeeded; QSaveFile discards its own temporary file when it
    // fails.
    m_pending.append(pending);
    m_steps.append({'R', pending, path});
}

void TFolderChange::Rename(const QString& from, const QString& to)
{
    // Nothing moves yet. Steps run in the order they were added.
    m_steps.append({'R', from, to});
}

void TFolderChange::Remove(const QString& path)
{
    m_steps.append({'D', path, {}});
}

void TFolderChange::Commit()
{
    QByteArray text;
    for (const TStep& step : m_steps) {
        const QString from = QFileInfo(step.From).fileName();
        const QString to = QFileInfo(step.To).fileName();
        // Tab and newline separate the journal's fields and lines, so a name holding one could not
        // be read back. This raises before anything is saved to the journal.
        if (from.contains(QLatin1Char('\t')) || from.contains(QLatin1Char('\n')) || to.contains(QLatin1Char('\t')) ||
            to.contains(QLatin1Char('\n')))
            throw EParadoxError(QStringLiteral("ファイル名「%1」は使えません。").arg(from + to));
        text += step.Kind;
        text += '\t' + from.toUtf8();
        // A replacement becomes "R", "Master.DB.zknew", "Master.DB" with tabs between; a deletion
        // has two fields only. RunJournal() checks these counts.
        if (step.Kind == 'R') text += '\t' + to.toUtf8();
        text += '\n';
    }
    QSaveFile journal(QDir(m_folder).filePath(m_journal));
    if (!journal.open(QIODevice::WriteOnly) || journal.write(text) != text.size() || !journal.commit())
        throw EParadoxError(QStringLiteral("「%1」を書き込めません（%2）。").arg(detail::NativePath(journal.fileName()), journal.errorString()));
    // Set between saving the journal and running it: if RunJournal() raises, the destructor must
    // already know to keep the pending files.
    m_committed = true;
    RunJournal(m_folder, m_journal);
}

// Must not run between a Replace() and its Commit() in the same folder: with no journal yet, the
// new contents would be taken for an abandoned change and removed. The lookups that call this fall
// under the same rule.
void FinishInterruptedChanges(const QString& folder)
{
    const QStringList files = FilesOf(folder);
    bool pending = false;
    for (const QString& name : files) {
        // Journals run before any pending file is removed, as their steps may still need those
        // files. If one raises, the cleanup below is not reached. The folder is then listed again,
        // because the steps have renamed files.
        if (IsJournal(name)) RunJournal(folder, name);
        else pending = pending || IsPending(name);
    }
    if (!pending) return;
    // New contents whose journal was never saved: the change did not happen.
    for (const QString& name : FilesOf(folder))
        if (IsPending(name)) QFile::remove(QDir(folder).filePath(name));
}


bool TableFileExists(const QString& folder, const QString& fileName)
{
    // The exact spelling is tried first, which saves listing the folder.
    if (QFileInfo(QDir(folder).filePath(fileName)).isFile()) return true;
    for (const QString& name : FilesOf(folder))
        if (name.compare(fileName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString FindTableFile(const QString& folder, const QString& fileName)
{
    // An interrupted rename may have left the table under its old name, so it is finished before
    // the search.
    FinishInterruptedChanges(folder);
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile()) return dir.filePath(fileName);
    // If several names differ only in case and none is spelt as asked, the first in the listing's
    // order is taken.
    for (const QString& name : FilesOf(folder))
        if (name.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(name);
    return {};
}

bool TableExists(const QString& folder, const QString& fileName)
{
    // Goes through FindTableFile(), so it may finish a change and raise.
    return !FindTableFile(folder, fileName).isEmpty();
}

QString FindFamilyFile(const QString& tablePath, const QString& ext)
{
    const QFileInfo info(tablePath);
    // For "Master.DB" and "MB" this looks for "Master.MB" and also finds "MASTER.mb".
    return FindTableFile(info.path(), BaseOf(info.fileName()) + QLatin1Char('.') + ext);
}

QStringList TableFamilyFiles(const QString& tablePath)
{
    const QFileInfo info(tablePath);
    const QString base = BaseOf(info.fileName());
    const QDir dir(info.path());
    FinishInterruptedChanges(info.path());
    QStringList out;
    // The test for a dot leaves out a file called just "Master", whose base is equal but which has
    // no extension.
    for (const QString& name : FilesOf(info.path()))
        if (BaseOf(name).compare(base, Qt::CaseInsensitive) == 0 && name.contains(QLatin1Char('.')))
            out.append(dir.filePath(name));
    return out;
}

void DeleteTable(const QString& tablePath)
{
    const QFileInfo info(tablePath);
    FinishInterruptedChanges(info.path());
    const QStringList files = TableFamilyFiles(tablePath);
    // With no files there is nothing to do, and no journal is written.
    if (files.isEmpty()) return;
    TFolderChange change(info.path(), info.fileName());
    for (const QString& file : files) change.Remove(file);
    change.Commit();
}

void RenameTable(const QString& tablePath, const QString& newFileName)
{
    const QFileInfo info(tablePath);
    const QDir dir(info.path());
    FinishInterruptedChanges(info.path());
    const QString newBase = BaseOf(newFileName);
    // Any file of the new family blocks the rename, even a memo file without its table, since a
    // rename step would replace it. A new name that differs only in case meets the table's own
    // files here and raises too.
    if (!TableFamilyFiles(dir.filePath(newFileName)).isEmpty())
        throw EParadoxError(QStringLiteral("テーブル「%1」はすでにあります。").arg(detail::NativePath(dir.filePath(newFileName))));
    const QStringList files = TableFamilyFiles(tablePath);
    // Family files may exist without the table file itself, so the table is checked on its own.
    if (FindTableFile(info.path(), info.fileName()).isEmpty())
        throw EParadoxError(QStringLiteral("テーブル「%1」がありません。").arg(detail::NativePath(tablePath)));
    TFolderChange change(info.path(), info.fileName());
    for (const QString& file : files) {
        // Renaming "Master.DB" to "Sales.DB" turns "Master.PX" into "Sales.PX".
        const QString name = QFileInfo(file).fileName();
        // The table file takes the new name as given; the others keep their extension.
        const QString target = name.compare(info.fileName(), Qt::CaseInsensitive) == 0
                                   ? dir.filePath(newFileName)
                                   : dir.filePath(newBase + QLatin1Char('.') + ExtOf(name));
        change.Rename(file, target);
    }
    change.Commit();
}

TTableFamily ResolveFamily(const QString& tablePath)
{
    const QFileInfo info(tablePath);
    const QDir dir(info.path());
    const QString base = BaseOf(info.fileName());
    TTableFamily family;
    family.Table = FindTableFile(info.path(), info.fileName());
    // Where a file is missing, the path it would have is filled in, so each member names a target
    // for the write. Here and below, the base keeps the spelling of `tablePath`.
    if (family.Table.isEmpty()) family.Table = dir.filePath(info.fileName());
    family.Memo = FindFamilyFile(tablePath, QStringLiteral("MB"));
    if (family.Memo.isEmpty()) family.Memo = dir.filePath(base + QStringLiteral(".MB"));
    family.Index = FindFamilyFile(tablePath, QStringLiteral("PX"));
    if (family.Index.isEmpty()) family.Index = dir.filePath(base + QStringLiteral(".PX"));
    return family;
}

QStringList StaleFamilyFiles(const TTableFamily& family, bool hasMemo, bool keyed)
{
    QStringList out;
    // Matches a whole extension of three characters such as "X01" or "yg0"; "DB", "MB" and "PX" do
    // not match.
    static const QRegularExpression secondary(QStringLiteral("^[XY][0-9A-Z]{2}$"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const QString& file : TableFamilyFiles(family.Table)) {
        const QString ext = ExtOf(QFileInfo(file).fileName());
        // The paths are compared exactly, letter case included, which relies on `family` holding
        // names as spelt on disk, as ResolveFamily() gives them.
        const bool stale = (!hasMemo && file == family.Memo) || (!keyed && file == family.Index) ||
                           secondary.match(ext).hasMatch();
        if (stale) out.append(file);
    }
    return out;
}

}  // namespace zk::px
