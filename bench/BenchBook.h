#pragma once
// What the benches over a new book share: the program's settings in a
// scratch home of the run only, a new book opened in the data module, and
// the codes of its categories.
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "Query.h"

#include <QFile>
#include <QTemporaryDir>

#include <vector>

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

// The codes of the book's live leaf categories that `where` picks (a fixed
// condition of the bench, such as "BUNRUI = 2").
inline std::vector<int> BenchCategoryCodes(zk::db::Connection& c, const QString& where)
{
    zk::db::Query q(c);
    q.setSql(QStringLiteral("SELECT CODE FROM HIMOKU WHERE NODETYPE = 60 AND DELETED = False AND ") + where);
    q.open();
    std::vector<int> out;
    while (q.next()) out.push_back(q.field(0).asInt());
    return out;
}
