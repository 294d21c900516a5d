#pragma once
// The check and the repair of a damaged book. The check is the engine's full
// validation (pages and records, nothing changed). The repair never touches
// the book itself: it works on a copy (the engine's mend, then a backup and a
// restore of the copy, then the check again) and says per table how many rows
// the repaired book holds against the damaged one; the book is replaced only
// when the user agrees, and the damaged one stays beside it.
//
// All of them need the book to themselves: no other attachment.
#include <QList>
#include <QString>
#include <QStringList>

namespace zk::db {

struct BookCheck {
    qint64 errors = 0;
    qint64 warnings = 0;
    QString failure;  // the check itself could not run (the book cannot be opened)
    bool sound() const { return failure.isEmpty() && errors == 0; }
};

// The engine's full validation of `file`.
BookCheck checkBook(const QString& file);

struct TableRows {
    QString table;
    qint64 damaged = -1;   // rows read in the damaged book; -1: the table cannot be read through
    qint64 repaired = -1;  // rows in the repaired book
    qint64 lost() const { return damaged < 0 ? -1 : qMax<qint64>(0, damaged - repaired); }
};

struct BookRepairResult {
    QString repairedFile;  // beside the book; the caller replaces the book with it or removes it
    BookCheck check;       // of the repaired book
    QList<TableRows> rows;
};

// Repairs a copy of `file` into a new file beside it. Throws zk::Exception
// (in Japanese, naming the book) when even the copy cannot be repaired.
BookRepairResult repairBookCopy(const QString& file);

// Puts the repaired book in the place of `file`; the damaged book is kept
// beside it under a new name, which is returned.
QString replaceWithRepaired(const QString& file, const QString& repairedFile);

}  // namespace zk::db
