#pragma once
// A Paradox table (".DB", with its memo file ".MB" and primary index ".PX")
// held in memory: read whole, changed in memory, written whole.
//
// Reading takes the file's bytes and never writes to the folder; a table
// whose header, blocks or memo pointers do not add up raises EParadoxError
// naming the file instead of handing pxlib bytes it could trip over. An
// encrypted table reads without its password (the format allows it): the
// caller checks the password against Encryption() (ParadoxPassword.h).
//
// Rows keep the bytes of the file's record; values are decoded when asked for
// and encoded (and checked) when set, so a value that cannot be written
// raises when it is set, not later. A keyed table has its first
// KeyFieldCount() fields as primary key: Write() sorts the rows by it and
// refuses duplicates, and writes the ".PX" that matches the rows.
//
// Write() replaces the table's files or none of them when it fails before
// its first file is in place: everything is built in memory first, then each
// file is saved under a temporary name and renamed over the old one.
#include "ParadoxTypes.h"

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <functional>
#include <vector>

namespace zk::px {

// What the header of a table says, read without its rows.
struct TParadoxHeader {
    TParadoxFields Fields;
    int KeyFieldCount = 0;
    int RowCount = 0;
    quint32 Encryption = 0;  // the password checksum; 0 when not encrypted
    int CodePage = 0;
};

class TParadoxTable {
public:
    TParadoxTable() = default;
    // An empty table; raises when a definition is not valid.
    explicit TParadoxTable(TParadoxFields fields, int keyFieldCount = 0);

    // The table at `path` (its ".DB"); the memo file is found beside it
    // whatever the letter case of its name.
    static TParadoxTable Read(const QString& path);
    static TParadoxHeader ReadHeader(const QString& path);

    // Writes the table at `path`, replacing the table there. A table with a
    // memo field gets a ".MB", a keyed one a ".PX"; a stale ".PX", ".MB" or
    // secondary index of the replaced table is removed.
    void Write(const QString& path);
    // As Write, encrypted under `password`. Only test folders are written
    // this way: the programs never protect a table of their own.
    void WriteProtected(const QString& path, const QString& password);
    // Writes only the ".PX" of the keyed table read from `path`, whose rows
    // are in key order there (RowsInKeyOrder); raises otherwise.
    void WritePrimaryIndex(const QString& path) const;
    // Whether the rows are in strictly ascending order of the key.
    bool RowsInKeyOrder() const;

    const TParadoxFields& Fields() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    // Position of a field by name (any letter case); -1 when missing.
    int FieldIndex(const QString& name) const;
    // As FieldIndex; raises naming the field when it is missing.
    int FieldByName(const QString& name) const;
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
    int KeyFieldCount() const { return m_keyFields; }
    void SetKeyFieldCount(int count);
    quint32 Encryption() const { return m_encryption; }
    // The file the table was read from or last written to (for messages).
    const QString& FileName() const { return m_fileName; }

    int RowCount() const { return int(m_rows.size()); }
    QVariant Value(int row, int field) const;
    QVariant Value(int row, const QString& field) const { return Value(row, FieldByName(field)); }
    QList<QVariant> RowValues(int row) const;
    void SetValue(int row, int field, const QVariant& value);
    void SetValue(int row, const QString& field, const QVariant& value) { SetValue(row, FieldByName(field), value); }

    // A new row at the end (or at `position`) with the values by field
    // position; missing ones are NULL. Raises, adding nothing, when a value
    // does not fit.
    int AppendRow(const QList<QVariant>& values = {});
    void InsertRow(int position, const QList<QVariant>& values = {});
    void RemoveRow(int row);
    void Clear();

    // Changing the fields keeps every row; a new field is NULL (or
    // `initial`) in every row.
    void AddField(const TParadoxField& field, const QVariant& initial = {});
    void DropField(const QString& name);

    // The statements callers had in SQL.
    using TRowPredicate = std::function<bool(const TParadoxTable& table, int row)>;
    // UPDATE ... SET field = value WHERE where (all rows when empty); the count changed.
    int UpdateRows(const TRowPredicate& where, const QString& field, const QVariant& value);
    // DELETE FROM ... WHERE where; the count removed.
    int DeleteRows(const TRowPredicate& where);
    // SELECT field ... GROUP BY field HAVING COUNT(*) > 1, in ascending order.
    QList<QVariant> RepeatedValues(const QString& field) const;
    // MAX(field); NULL when the table has no non-NULL value.
    QVariant MaxValue(const QString& field) const;
    // Appends every row of `source`, each target field (first) taking the
    // value of the source field (second). A row that cannot be written
    // raises and none is added.
    void CopyRowsFrom(const TParadoxTable& source, const QList<QPair<QString, QString>>& mapping);

private:
    struct TRow {
        QByteArray Record;        // the row as stored in the file
        QList<QByteArray> Memos;  // whole texts of the memo fields, in field order (CP932)
    };
    void SetFields(TParadoxFields fields);
    TRow NewRow() const;
    void Encode(TRow& row, int field, const QVariant& value) const;
    QVariant Decode(const TRow& row, int field) const;
    void WriteTable(const QString& path, const QByteArray& password);
    QString Describe() const;
    [[noreturn]] void Fail(const QString& what) const;

    TParadoxFields m_fields;
    std::vector<int> m_offsets;     // of each field in the record
    std::vector<int> m_memoSlot;    // index into TRow::Memos, -1 for other fields
    int m_recordSize = 0;
    int m_keyFields = 0;
    quint32 m_encryption = 0;
    QString m_fileName;
    std::vector<TRow> m_rows;
};

}  // namespace zk::px
