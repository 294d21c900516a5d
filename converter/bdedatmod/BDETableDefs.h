#pragma once
// The sixteen tables of an old book at the last layout (data level 6), with
// their fields and indexes, in the order the module and the conversion walk
// them.
#include "ParadoxTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TBDEIndexDef {
    QString Name;  // the primary index is "<component>Index1"; a secondary one is named after its field
    QStringList Fields;
    bool Primary = false;
};

// What a new row of the table gets from the numbering table.
enum class TBDENewRecord {
    None,
    DataNo,  // DATANO := GetAutoIncNo of the table
    Code,    // CODE := GetAutoIncNo of the table
};

struct TBDETableDef {
    QString ComponentName;  // "MasterTbl"
    QString FileName;       // "Master.DB"
    zk::px::TParadoxFields Fields;
    QList<TBDEIndexDef> Indexes;
    TBDENewRecord NewRecord = TBDENewRecord::None;
    // Posting or deleting in the table marks the book as changed.
    bool MarksDataChanged = true;

    // Fields of the primary index (the first fields of the table); 0 when none.
    int PrimaryKeyCount() const;
};

const QList<TBDETableDef>& BDETableDefs();
// The definition of a table by file name (any letter case); nullptr when none.
const TBDETableDef* FindBDETableDef(const QString& fileName);

// The data level of the last layout.
constexpr int LastDataLevel = 6;
