/*
 * Keeps one table's rows in memory between Open and Close and writes them back whole. The first
 * change after a write goes through Rows(), which saves a copy of the rows; Post drops that copy
 * once the file is written, and Cancel moves it back. Append draws its number from the owner, so
 * it can fail halfway and has to undo itself.
 */
#include "BDETable.h"

#include "BDEDatMod.h"
#include "ParadoxFolder.h"

#include <QDir>

using zk::px::TParadoxTable;

TBDETable::TBDETable(TBDEDatMod& owner, const TBDETableDef& def) : FOwner(&owner), FDef(&def) {}

QString TBDETable::FilePath() const
{
    const QString folder = FOwner->WorkDataBaseDir();
    const QString found = zk::px::FindTableFile(folder, FDef->FileName);
    return found.isEmpty() ? QDir(folder).filePath(FDef->FileName) : found;
}

void TBDETable::Open()
{
    if (Active()) return;
    TParadoxTable table = TParadoxTable::Read(FilePath());
    // Both the read and the password check can throw; FData is set only after them, so a failed
    // Open leaves the table closed.
    FOwner->RequirePassword(table.Encryption());
    FData = std::move(table);
    FSaved.reset();
    FModified = false;
}

void TBDETable::Close()
{
    if (!Active()) return;
    if (FModified) Post();
    FData.reset();
}

const TParadoxTable& TBDETable::Data() const
{
    if (!FData) throw zk::px::EParadoxError(QStringLiteral("テーブル「%1」は開いていません。").arg(FDef->FileName));
    return *FData;
}

TParadoxTable& TBDETable::Rows()
{
    if (!FData) throw zk::px::EParadoxError(QStringLiteral("テーブル「%1」は開いていません。").arg(FDef->FileName));
    if (!FModified) {
        FSaved = *FData;
        FModified = true;
    }
    return *FData;
}

int TBDETable::Locate(const QString& field, const QVariant& value) const
{
    const TParadoxTable& data = Data();
    const int f = data.FieldByName(field);
    for (int r = 0; r < data.RowCount(); ++r)
        if (data.Value(r, f) == value) return r;
    return -1;
}

int TBDETable::Append()
{
    const bool wasModified = FModified;
    const int row = Rows().AppendRow();
    if (FOwner->FAutoIncStop) return row;
    try {
        if (FDef->NewRecord == TBDENewRecord::DataNo)
            Rows().SetValue(row, QStringLiteral("DATANO"), FOwner->GetAutoIncNo(FDef->FileName));
        else if (FDef->NewRecord == TBDENewRecord::Code)
            Rows().SetValue(row, QStringLiteral("CODE"), FOwner->GetAutoIncNo(FDef->FileName));
    } catch (...) {
        // Earlier unposted changes must survive a failed numbering, so only the new row goes; with
        // none pending, Cancel also clears FModified.
        if (wasModified) Rows().RemoveRow(row);
        else Cancel();
        throw;
    }
    return row;
}

void TBDETable::SetValue(int row, const QString& field, const QVariant& value)
{
    Rows().SetValue(row, field, value);
}

void TBDETable::Delete(int row)
{
    Rows().RemoveRow(row);
    // This also writes any other pending change of the table.
    Post();
}

void TBDETable::Post()
{
    if (!FModified) return;
    try {
        FData->Write(FilePath());
    } catch (...) {
        Cancel();
        throw;
    }
    FSaved.reset();
    FModified = false;
    if (FDef->MarksDataChanged) FOwner->FDataChanged = true;
}

void TBDETable::Cancel()
{
    if (!FModified) return;
    FData = std::move(FSaved);
    // A moved-from optional still holds a value, so it is emptied explicitly.
    FSaved.reset();
    FModified = false;
}
