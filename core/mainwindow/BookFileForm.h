#pragma once
// What kind of database file a path names, read from its header page
// without opening it in the engine. The smartphone edition's books are
// InterBase files; the account book opens only Firebird files, among them
// those made from the InterBase form of the schema. A real InterBase file is
// refused before the engine sees it, so nothing can touch it.
#include <QString>

enum class TBookFileForm {
    Missing,      // no such file, or it cannot be read
    Firebird,     // a Firebird database (its on-disk structure carries the Firebird mark)
    InterBase,    // an InterBase database
    NotDatabase,  // a file of something else
};

TBookFileForm BookFileFormOf(const QString& path);

// The message for a file that cannot be opened as a book; empty for a
// Firebird file.
QString BookFileFormMessage(TBookFileForm form, const QString& path);
