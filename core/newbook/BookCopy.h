#pragma once
// A new book made as a copy of a registered one: the source is dumped with
// the engine's backup service and restored as a new local file, then the
// tables the chosen copy method leaves out are emptied and the copy gets an
// identity of its own.
#include "BackupMod.h"
#include "ConnectionString.h"
#include "DefineUnit.h"
#include "MyRegistryIniFile.h"
#include "NewBook.h"

#include <QString>

class QWidget;
class TDatMod;

// What a copy keeps of its source.
enum class TCopyMethod {
    cmAll,                 // " 家計簿データ含めすべて": everything
    cmSettingsAndReserve,  // " 設定と予約カードだけ": settings and scheduled entries
    cmSettingsOnly,        // " 設定だけ": settings only
};

// A book on a database server (such a book is never copied).
bool IsServerConnectionString(const QString& ConnectionString);
// The format of the book a connection string names.
TOdsVersion OdsVersionOf(const QString& ConnectionString);

// The copy function of the new-book flow, over the book the data module has
// connected (the source): logs in to the source again, so its book password
// is asked; dumps it and restores the dump into File with the given login;
// empties what the method leaves out, gives the copy a new identity and sets
// its generators. False when the login or the restore failed.
bool CopyBookFile(TDatMod& DatMod, TCopyMethod Method, const QString& File, const QString& UserId,
                  const QString& Password, TOdsVersion OdsVersion);

// The dialog's "作成開始" for a registered book: a server book is refused;
// otherwise the source is connected and the wizard runs with the copy
// function; on OK the new book is connected and NewName is its name.
// Returns the wizard's result, 0 when nothing was started.
int CopyNewData(TDatMod& DatMod, TMyRegistryIniFile& Settings, const QString& SourceName, TCopyMethod Method,
                QString& NewName, QWidget* Parent = nullptr);
