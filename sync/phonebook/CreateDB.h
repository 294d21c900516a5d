#pragma once
// An empty phone book: a new database file in the InterBase form of the book
// schema (here a Firebird file made from that form), with the program's
// default database login, every generator at its table's highest key.
#include "CreateDatMod.h"
#include "DefineUnit.h"

#include <QString>

class TCreateDB {
public:
    explicit TCreateDB(TOdsVersion inOdsVersion);
    // Closes the connection.
    ~TCreateDB();
    TCreateDB(const TCreateDB&) = delete;
    TCreateDB& operator=(const TCreateDB&) = delete;

    TOdsVersion OdsVersion() const { return FOdsVersion; }
    TCreateDatMod& CreateDatMod() { return FCreateDatMod; }
    // The new book's connection (open after CreateEmptyDataIB).
    zk::db::Connection& CreateConnection() { return FCreateDatMod.CreateConnection(); }

    // Creates the file (which must not exist), runs the schema of the
    // format, sets the generators and commits; the connection stays open.
    // Until CloseAndSync (or CloseForPacking) the book writes its pages to
    // the disk lazily: it is a new file nobody uses before it is written whole.
    void CreateEmptyDataIB(const QString& inDBFileName);
    // The same with the sample data, then the generators again; closes.
    void CreateDataIB(const QString& inDBFileName);
    // Closes the book, makes it write through to the disk again from now on
    // (as every book does) and flushes the file to the disk.
    void CloseAndSync();
    // For a book that is only packed and then deleted: the same book as
    // CloseAndSync leaves (writing through to the disk once opened), without
    // flushing the file to the disk, as it is read back at once.
    void CloseForPacking();
    // Every generator to its table's highest key, in the engine's syntax for
    // an InterBase-form book or not; commits retaining.
    void SetSequence(bool inInterbase);

private:
    TOdsVersion FOdsVersion;
    TCreateDatMod FCreateDatMod;
    QString FFileName;
};
