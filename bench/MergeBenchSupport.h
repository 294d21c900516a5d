#pragma once
// What the merge benches share: a private home, a prompt that answers every
// question with Yes, the registered PC book with the sync settings, its first
// phone book, and a fresh copy of the PC book before each run, whose copying
// is not timed.
#include "AppRegistry.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatModNewChild.h"
#include "Prompt.h"
#include "SyncFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

class YesToEverything : public zk::IPrompt {
public:
    zk::MsgButton ask(const QString&, zk::MsgType, const QList<zk::MsgButton>&, zk::MsgButton) override
    {
        return zk::MsgButton::Yes;
    }
};

inline void FreshBookCopy(benchmark::State& state, const QString& pristine, const QString& book)
{
    state.PauseTiming();
    QFile::remove(book);
    if (!QFile::copy(pristine, book)) state.SkipWithError("no copy");
    state.ResumeTiming();
}

// Settings and data of the run in the folder, no display; before the application.
inline void UseMergeBenchHome(const QTemporaryDir& dir)
{
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(v, QFile::encodeName(dir.filePath(QString::fromLatin1(v))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A new PC book at `pc`, registered as `book`, with the sync work folder in
// `dir` and no automatic backups.
inline bool MakeMergeBenchBook(const QTemporaryDir& dir, const QString& book, const QString& pc)
{
    if (!CreateNewKakeiboDB(pc, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {})) return false;
    AppBookList().Write(book, MakeConnectionString(false, {}, {}, {}, {}, pc, false));
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, dir.filePath(QStringLiteral("work")));
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::AutoBackUpCount, QStringLiteral("0"));
    return true;
}

// The book's phone book of the form, moved to `phone`.
inline bool MakeMergeBenchPhone(const QString& book, TOdsVersion form, const QString& phone)
{
    TDatModNewChild child;
    const QString made = child.CreateChildData_PCtoSM(book, QString(), QStringLiteral("Parent"), form);
    return !made.isEmpty() && QFile::rename(made, phone);
}
