// A book of 100,000 journal lines: its backup (the engine's dump and the
// container) against the bare backup service writing a file, and its
// restore (reading the container and the checked restore into place)
// against the bare restore service, in the same run.
#include "BackUp.h"
#include "BackUpFile.h"
#include "BackupMod.h"
#include "BenchSupport.h"
#include "Connection.h"
#include "CreateDatMod.h"
#include "Script.h"
#include "Services.h"
#include "Transaction.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir* g_dir = nullptr;
QString g_book, g_fbk, g_container;
int g_n = 0;

// Only builds a path and creates nothing. The counter rises on each call and is shared by the
// benches, so names run f1, f2, f3 whatever the extension and no iteration meets a file left by
// another.
QString fresh(const QString& ext)
{
    return g_dir->filePath(QStringLiteral("f%1%2").arg(++g_n).arg(ext));
}

QString localBook(const QString& file)
{
    return MakeConnectionString(false, {}, {}, {}, {}, file, false);
}

void makeBook()
{
    CreateNewKakeiboDB(g_book, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {});
    zk::db::ConnectionParams p;
    p.database = g_book;
    zk::db::Connection c(p);
    c.open();
    zk::db::Transaction t(c);
    zk::db::Script(c, t).execute(QStringLiteral(
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO BEGIN "
        "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, BIKOU, DELETED, IDENTKEY, UPDATEUSER, "
        "UPDATETIME) VALUES (:I + 1, DATEADD(MOD(:I, 3650) DAY TO DATE '2015-01-01'), 101, 100, MOD(:I, 9973) * 10, "
        "'スーパー駅前店 ' || :I, FALSE, 1, 'T', CURRENT_TIMESTAMP); I = I + 1; END END^\nSET TERM ; ^\n"));
    // The backups read the book through connections of their own and see committed lines only.
    t.commit();
}

void BM_ServicesBackUp(benchmark::State& state)
{
    for (auto _ : state) {
        const QString out = fresh(QStringLiteral(".fbk"));
        zk::db::Services().backupToFile(g_book, out);
        // The removal is timed too, here as in BM_BookBackUp, and keeps the scratch folder from
        // growing with each iteration.
        QFile::remove(out);
    }
}

void BM_BookBackUp(benchmark::State& state)
{
    for (auto _ : state) {
        QString dump;
        // Sets `dump` to the path of the engine's backup, which SaveBackUpFile then packs. The
        // dump has to last until the container is written and is removed by the caller.
        GbakBackUpToTemp(localBook(g_book), dump);
        const QString out = fresh(QStringLiteral(".zfk"));
        SaveBackUpFile(QStringLiteral("わが家"), localBook(g_book), out, true, dump, TBackUpInputSettings());
        QFile::remove(dump);
        QFile::remove(out);
    }
}

void BM_ServicesRestore(benchmark::State& state)
{
    for (auto _ : state) {
        const QString out = fresh(QStringLiteral(".fdb"));
        zk::db::Services().restoreFromFile(g_fbk, out);
        QFile::remove(out);
    }
}

// Works in two steps: TBackUp unpacks the container into a new folder, then TBackupMod restores
// the first unpacked file as a new book. The folder has to be made before RestoreExecue writes
// into it.
void BM_BookRestore(benchmark::State& state)
{
    for (auto _ : state) {
        const QString dir = fresh(QStringLiteral(".d"));
        TBackUp b;
        b.SetDataKind(BookBackUpDataKind);
        b.SetBackUpFileName(g_container);
        b.SetRestoreDir(dir);
        QDir().mkpath(dir);
        b.RestoreExecue();
        const QString out = fresh(QStringLiteral(".fdb"));
        TBackupMod mod;
        mod.RestoreExecute(stLocal, {}, {}, QDir(dir).filePath(b.FileList().value(0)), out, QStringLiteral("SYSDBA"), {});
        QDir(dir).removeRecursively();
        QFile::remove(out);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication, which picks its platform plugin when constructed; a value
    // from the caller's environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    g_book = dir.filePath(QStringLiteral("book.fdb"));
    g_fbk = dir.filePath(QStringLiteral("book.fbk"));
    g_container = dir.filePath(QStringLiteral("book.zfk"));
    makeBook();
    // The restore benches read g_fbk and g_container in every iteration and never remove them, so
    // both are made once here, outside the timing.
    zk::db::Services().backupToFile(g_book, g_fbk);
    {
        QString dump;
        GbakBackUpToTemp(localBook(g_book), dump);
        SaveBackUpFile(QStringLiteral("わが家"), localBook(g_book), g_container, true, dump, TBackUpInputSettings());
        QFile::remove(dump);
    }
    // The names are the keys by which printRatio finds the times below, so a renamed bench must be
    // renamed there too.
    for (auto [name, f] : {std::pair{"ServicesBackUp", &BM_ServicesBackUp}, std::pair{"BookBackUp", &BM_BookBackUp},
                           std::pair{"ServicesRestore", &BM_ServicesRestore}, std::pair{"BookRestore", &BM_BookRestore}})
        benchmark::RegisterBenchmark(name, f)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("backup of a 100,000-line book", "BookBackUp", "ServicesBackUp");
    reporter.printRatio("restore of a 100,000-line book", "BookRestore", "ServicesRestore");
    return 0;
}
