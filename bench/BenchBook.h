#pragma once
// What the benches over a new book share: the program's settings in a
// scratch home of the run only, and a new book opened in the data module.
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"

#include <QFile>
#include <QTemporaryDir>

// Points HOME and the XDG settings and data folders into `home`, so a bench
// touches nothing of the developer's own.
inline void UseScratchHome(const QTemporaryDir& home)
{
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
}

// Makes the new book `file` and opens it in `dm`; false when either fails.
inline bool OpenNewBenchBook(TDatMod& dm, const QString& file)
{
    return CreateNewKakeiboDB(file, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {}) &&
        dm.OpenKakeibo(MakeConnectionString(false, {}, {}, {}, {}, file, false));
}
