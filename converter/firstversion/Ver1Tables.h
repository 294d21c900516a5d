#pragma once
// The tables of a first-version data folder, read only.
//
// The first version ran on a Japanese system, so its table names (and the
// field names inside the tables) are Japanese: a folder carried over may
// hold the names as CP932 bytes or, once a copy tool converted them, as
// UTF-8, and the extension in any letter case. A table is found either way.
// A table whose name is not valid UTF-8 on disk cannot be opened through a
// QString path: its files are copied under a UTF-8 name into a private
// folder first and read there; the data folder itself is never written.
#include "Currency.h"
#include "Exceptions.h"
#include "ParadoxTable.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace zk::ver1 {

// The eleven tables, in the order a folder is checked.
QStringList Ver1TableNames();
// The settings file of the first version.
QString Ver1IniFileName();  // "Zumika.ini"

// The table file `fileName` in `folder`, its name on disk as UTF-8 or CP932
// and its extension in any case; empty when there is none.
QByteArray FindVer1TableBytes(const QString& folder, const QString& fileName);
bool Ver1TableExists(const QString& folder, const QString& fileName);
// The first of the eleven tables missing in `folder`; empty when all are there.
QString FirstMissingVer1Table(const QString& folder);

// Reads first-version tables of one folder.
class TVer1Folder {
public:
    explicit TVer1Folder(QString folder);
    ~TVer1Folder();
    const QString& Folder() const { return FFolder; }
    // The whole table; raises naming the file when it is missing or cannot
    // be read. A table is read from the disk once.
    zk::px::TParadoxTable Read(const QString& fileName);
    // Reads every one of the eleven tables; raises naming the first that
    // cannot be read.
    void ReadAll();

private:
    zk::px::TParadoxTable ReadFromDisk(const QString& fileName);
    QString FFolder;
    std::unique_ptr<QTemporaryDir> FStage;
    QHash<QString, zk::px::TParadoxTable> FRead;  // by lower-case file name
};

// The distinct non-empty values of a text field, in ascending order
// (SELECT field FROM table GROUP BY field).
QStringList GroupByField(const zk::px::TParadoxTable& table, const QString& field);

// A field's text; empty for NULL or a missing field.
QString TextOf(const zk::px::TParadoxTable& table, int row, int field);
// An amount or rate from whichever numeric type holds it; 0 for NULL.
zk::Currency AmountOf(const QVariant& value);
double NumberOf(const QVariant& value);

}  // namespace zk::ver1
