#pragma once
// What the benches over a new book share: the program's settings in a
// scratch home of the run only, a new book opened in the data module, and
// the codes of its categories.
#include "BookList.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "Prompt.h"
#include "Query.h"
#include "Transaction.h"

#include <QDate>

#include <QDir>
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

// UseScratchHome for a bench that starts a program: its folders made, with a
// cache and a private runtime folder of their own.
inline void UseScratchProgramHome(const QTemporaryDir& home)
{
    UseScratchHome(home);
    for (const char* dir : {"run", "config", "data", "cache"}) QDir().mkpath(home.filePath(QString::fromLatin1(dir)));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("run"))));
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

// This year's holidays, so that a program started on the book does not ask
// for them.
inline void AddBenchHolidays(zk::db::Connection& c)
{
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                            "UPDATETIME) VALUES (:NO, :D, '休日', 1, NULL, False, 'BENCH', CURRENT_TIMESTAMP)"));
    q.prepare();
    const int year = QDate::currentDate().year();
    for (int d = 1; d <= 12; ++d) {
        q.param(QStringLiteral("NO")).setInt(900000 + d);
        q.param(QStringLiteral("D")).setDate(QDate(year, d, 1));
        q.execute();
    }
    t.commit();
}

// Ten years (2015 to 2024) of `lines` direct lines, nine in ten expenses,
// spread evenly over the days, categories and accounts.
inline void FillBenchLines(zk::db::Connection& c, int lines)
{
    const QDate first(2015, 1, 1), last(2024, 12, 31);
    const std::vector<int> expense = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 2"));
    const std::vector<int> income = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 1"));
    const std::vector<int> accounts = BenchCategoryCodes(c, QStringLiteral("BUNRUI > 52"));
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
        "PERSONCODE, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES ("
        "NEXT VALUE FOR SIWAKE, :D, :KARI, :KASI, :G, 1, 0, 0, 0, False, 0, 1, :O, False, 1, 'BENCH', "
        "CURRENT_TIMESTAMP)"));
    q.prepare();
    quint32 seed = 4711;
    auto rnd = [&seed](std::size_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % quint32(n);
    };
    const int days = int(first.daysTo(last)) + 1;
    for (int i = 0; i < lines; ++i) {
        int kari = 0, kasi = accounts[rnd(accounts.size())], origin = 2;
        if (rnd(10) < 9) {
            kari = expense[rnd(expense.size())];
        } else {
            kari = kasi;
            kasi = income[rnd(income.size())];
            origin = 1;
        }
        q.param(QStringLiteral("D")).setDate(first.addDays(rnd(size_t(days))));
        q.param(QStringLiteral("KARI")).setInt(kari);
        q.param(QStringLiteral("KASI")).setInt(kasi);
        q.param(QStringLiteral("G")).setCurrency(zk::Currency::fromInt(100 + rnd(50000)));
        q.param(QStringLiteral("O")).setInt(origin);
        q.execute();
    }
    t.commit();
}

// A book of `lines` lines with this year's holidays at `file`, registered
// under `name` as the only book, for a bench that starts the program on it.
inline bool MakeRegisteredBenchBook(const QString& file, const QString& name, int lines)
{
    {
        zk::ScriptedPrompt prompt;
        zk::PromptScope scope(prompt);
        TDatMod dm;
        if (!OpenNewBenchBook(dm, file)) return false;
        FillBenchLines(dm.MainConnection(), lines);
        AddBenchHolidays(dm.MainConnection());
        dm.LogOut(false, true);
    }
    AppBookList().Write(name, MakeConnectionString(false, {}, {}, {}, {}, file, false));
    return true;
}
