#pragma once
// The import's own tables (the rows read from a file, the journal lines
// made from them): fixed fields of a few types, rows only appended, read
// and rewritten in passes. A file of tens of thousands of lines must not
// cost a record object per row, so each field keeps its values in one
// array of its own, made only once a row gives the field a value; a field
// no row fills costs nothing. Writes go straight into the current row.
#include "Currency.h"
#include "DataSetTypes.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <vector>

namespace zk::imexport {

class TImportTable;

// One field of an import table, read and written at the table's current row.
class TImportField {
public:
    const QString& FieldName() const { return m_name; }
    zk::ds::TFieldType DataType() const { return m_type; }
    int Index() const { return m_index; }

    bool IsNull() const { return IsNullAt(row()); }
    // NULL is an invalid QVariant.
    QVariant Value() const { return ValueAt(row()); }
    // The value is brought to the field's type (zk::EConvertError when it
    // does not read as one or is out of its range); NULL clears the field.
    void SetValue(const QVariant& value);
    void Clear();

    int AsInteger() const { return AsIntegerAt(row()); }
    bool AsBoolean() const { return AsBooleanAt(row()); }
    zk::Currency AsCurrency() const { return AsCurrencyAt(row()); }
    QDate AsDate() const { return AsDateAt(row()); }
    // Text as a dataset field gives it ("True"/"False", plain numbers, the
    // short date format).
    QString AsString() const { return AsStringAt(row()); }

    // The same of any row (0 to RecordCount() - 1), leaving the current row
    // where it is: a view may read while a pass over the rows goes on.
    bool IsNullAt(int row) const { return !present() || !m_set[size_t(row)]; }
    QVariant ValueAt(int row) const;
    int AsIntegerAt(int row) const;
    bool AsBooleanAt(int row) const;
    zk::Currency AsCurrencyAt(int row) const;
    QDate AsDateAt(int row) const;
    QString AsStringAt(int row) const;

private:
    friend class TImportTable;
    TImportField(TImportTable& t, QString name, zk::ds::TFieldType type, int index)
        : m_table(&t), m_name(std::move(name)), m_type(type), m_index(index)
    {
    }
    // What kind of array the values live in.
    enum class Store : std::uint8_t { Number, Text, Other };
    Store store() const;
    // Makes the arrays once a value is written; false while never written.
    bool present() const { return !m_set.empty(); }
    void make();
    int row() const;

    TImportTable* m_table;
    QString m_name;
    zk::ds::TFieldType m_type;
    int m_index;
    // Integers, booleans, money (its raw units) and dates (their day number).
    std::vector<qint64> m_numbers;
    std::vector<QString> m_texts;
    std::vector<QVariant> m_others;  // date and time values
    std::vector<bool> m_set;         // the row has a value
};

class TImportTable {
public:
    TImportTable() = default;
    TImportTable(const TImportTable&) = delete;
    TImportTable& operator=(const TImportTable&) = delete;

    // Defining: only while the table holds no rows.
    void AddField(const QString& name, zk::ds::TFieldType type);
    int FieldCount() const { return int(m_fields.size()); }
    TImportField& Fields(int i) { return m_fields[size_t(i)]; }
    // Throws zk::Exception for a name the table lacks.
    TImportField& FieldByName(const QString& name);

    // No rows, ready to be filled; Active from then on.
    void Reset();
    bool Active() const { return m_active; }
    int RecordCount() const { return m_rows; }

    // The current row; writes and reads go to it.
    void First() { m_current = 0; }
    void Next()
    {
        if (m_current < m_rows) ++m_current;
    }
    bool Eof() const { return m_current >= m_rows; }
    int RecNo() const { return m_current; }
    void SetRecNo(int row) { m_current = row; }
    // A new row of NULLs at the end becomes the current row.
    void Append();
    // Drops the last row (one appended and then given up).
    void DropLast();
    // Gives the current row the values of row `row` of `from`, a table of the
    // same fields; the fields NULL there keep their values here.
    void CopyValuesFrom(const TImportTable& from, int row);

private:
    friend class TImportField;
    // Fields live in a deque: references handed out stay valid as more are added.
    std::deque<TImportField> m_fields;
    QHash<QString, int> m_byName;
    int m_rows = 0;
    int m_current = 0;
    bool m_active = false;
};

}  // namespace zk::imexport
