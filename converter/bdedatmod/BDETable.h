#pragma once
// One table of the open old book: its stored definition and, while open,
// its rows in memory. Changes are made on the rows and written by Post();
// a Post that fails puts the rows back as they were last written, so the
// table in memory never differs from the file after a failed write.
//
// The tables live in the module's work copy of the book (see BDEDatMod.h).
#include "BDETableDefs.h"
#include "ParadoxTable.h"

#include <QVariant>

#include <optional>

class TBDEDatMod;

class TBDETable {
public:
    TBDETable(TBDEDatMod& owner, const TBDETableDef& def);

    const TBDETableDef& Def() const { return *FDef; }
    const QString& TableName() const { return FDef->FileName; }
    // The file in the work copy.
    QString FilePath() const;

    bool Active() const { return FData.has_value(); }
    // Reads the table (asking for its password when the session has none
    // that opens it); raises when it cannot be read.
    void Open();
    // Posts pending changes, then forgets the rows.
    void Close();

    // The rows; the table must be open.
    const zk::px::TParadoxTable& Data() const;
    int RecordCount() const { return Data().RowCount(); }
    QVariant Value(int row, const QString& field) const { return Data().Value(row, field); }
    // The first row whose field equals `value` exactly; -1 when none.
    int Locate(const QString& field, const QVariant& value) const;

    // A new row at the end; the new-record handler numbers it (DATANO or
    // CODE) unless numbering is stopped. Not written until Post.
    int Append();
    void SetValue(int row, const QString& field, const QVariant& value);
    void Delete(int row);
    bool Modified() const { return FModified; }
    // Writes the rows to the table's file; on failure the rows are put back
    // and the failure raised.
    void Post();
    // Drops the changes made since the last Post.
    void Cancel();

private:
    zk::px::TParadoxTable& Rows();
    TBDEDatMod* FOwner;
    const TBDETableDef* FDef;
    std::optional<zk::px::TParadoxTable> FData;
    std::optional<zk::px::TParadoxTable> FSaved;
    bool FModified = false;
};
