// Converting an old book: a generated ten-year book (100,000 journal lines,
// 3,000 receipts of two lines each, a diary entry every third day) read
// again from its Paradox files and converted into a new book, against
// reading the same tables through the Paradox layer and inserting the same
// rows with prepared statements through the Firebird layer in one
// transaction. Both make their book the same way (database and schema).
#include "BenchSupport.h"
#include "BDEDatMod.h"
#include "BDETable.h"
#include "ConvertFromBDE.h"
#include "CreateDatMod.h"
#include "MyRegistryIniFile.h"
#include "OldBookWriter.h"
#include "ParadoxFolder.h"
#include "ParadoxTable.h"
#include "Prompt.h"
#include "Query.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Times two ways of carrying one old Paradox book into a new Firebird file and prints their ratio.
// main generates the book in a temporary folder, marks the receipts in it, opens it, and only then
// sets g_dm and runs the benchmarks, which take their input from these globals. One benchmark
// reads the table files itself and copies the rows column by column; the other hands the open
// module's tables to the conversion engine. Each iteration writes its own file, named by NextFile,
// and deletes it at the end.
QString g_book;
QString g_out;
TBDEDatMod* g_dm = nullptr;
int g_run = 0;

// The counter is shared by both benchmarks and never set back, so no name comes twice in a run:
// book1.fdb, book2.fdb and so on.
QString NextFile()
{
    return QDir(g_out).filePath(QStringLiteral("book%1.fdb").arg(++g_run));
}

// The old table's target, as the conversion names it.
QString Target(const QString& fileName)
{
    QString t = QFileInfo(fileName).completeBaseName().toUpper();
    // The full names are tested before MAST is cut out, since MASTER would otherwise end up as ER.
    if (t == QStringLiteral("MASTER")) return QStringLiteral("SIWAKE");
    if (t == QStringLiteral("MEMO")) return QStringLiteral("DIARY");
    t.remove(QStringLiteral("MAST"));
    // DATE is a reserved word in Firebird SQL and could not stand unquoted in the INSERT built
    // from this name.
    if (t == QStringLiteral("DATE")) return QStringLiteral("DATEMST");
    return t;
}

void BM_ReadAndInsert(benchmark::State& state)
{
    for (auto _ : state) {
        const QString file = NextFile();
        // Creating the file and its schema is timed too, as are the commit, the close and the
        // deletion.
        TCreateDatMod dm;
        dm.CreateDB(file, QStringLiteral("SYSDBA"), ovFireBied3, QString());
        dm.CreateTable(file, QStringLiteral("SYSDBA"), ovFireBied3, QString());
        zk::db::Connection& c = dm.CreateConnection();
        zk::db::Transaction& tx = dm.CreateTransaction();
        if (!tx.isActive()) tx.start();
        const QDateTime now = QDateTime::currentDateTime();
        for (const TBDETableDef& def : BDETableDefs()) {
            const QString target = Target(def.FileName);
            if (target == QStringLiteral("AUTOINC") || target == QStringLiteral("NUMBER")) continue;
            const auto table = zk::px::TParadoxTable::Read(zk::px::FindTableFile(g_book, def.FileName));
            // The columns of the target that the old table has, and the stamps.
            QStringList cols;
            {
                zk::db::Query q(c, &tx);
                // Firebird pads the names in its system tables with blanks; without TRIM the
                // contains() tests below would miss. Unquoted names are stored in upper case,
                // which is how Target returns them.
                q.setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T"));
                q.param(QStringLiteral("T")).setString(target);
                q.open();
                while (q.next()) cols.append(q.field(0).asString());
            }
            // oldFields and names run in step: names[i] is the new column for old field
            // oldFields[i]. An old field with no matching column in the target is dropped.
            QList<int> oldFields;
            QStringList names;
            for (int f = 0; f < table.FieldCount(); ++f) {
                const QString n = target == QStringLiteral("DIARY") && table.Fields()[size_t(f)].Name == QStringLiteral("MEMO")
                                      ? QStringLiteral("PLAINMEMO")
                                      : table.Fields()[size_t(f)].Name;
                if (cols.contains(n)) {
                    oldFields.append(f);
                    names.append(n);
                }
            }
            QStringList stamps;
            // The tax list and the closing days belong to a category.
            if (target == QStringLiteral("ZEILIST") || target == QStringLiteral("SIMEBILIST"))
                stamps.append(QStringLiteral("HIMOKUCODE"));
            // These columns are added only where the target has them, since an unknown column name
            // would make the INSERT fail.
            for (const char* s : {"DELETED", "UPDATEUSER", "UPDATETIME", "IDENTKEY"})
                if (cols.contains(QString::fromLatin1(s))) stamps.append(QString::fromLatin1(s));
            QStringList params;
            // Columns and parameters are joined in the same order, so CODE and DELETED give
            // (CODE,DELETED) and (:CODE,:DELETED).
            for (const QString& n : names + stamps) params.append(u':' + n);
            zk::db::Query ins(c, &tx);
            ins.setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(target, (names + stamps).join(u','), params.join(u',')));
            ins.prepare();
            QHash<int, bool> headers;
            zk::db::Query head(c, &tx);
            if (target == QStringLiteral("SIWAKE"))
                head.setSql(QStringLiteral("INSERT INTO SIWAKE_HEADER (DATANO, STYLE, ORIGIN, RECKIND, RECDATE, "
                                           "SHOPCODE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:D, 2, 2, 1, "
                                           ":R, :S, FALSE, 1, 'DataConverter', :T)"));
            // A negative index stands for a table without a CODE field; the row filter and the
            // HIMOKUCODE stamp both test for it.
            const int code = table.FieldIndex(QStringLiteral("CODE"));
            for (int r = 0; r < table.RowCount(); ++r) {
                // In these three tables codes up to 100 are left out: 100 is skipped, 101 is
                // inserted.
                if (code >= 0 && (target == QStringLiteral("HINMEI") || target == QStringLiteral("SHOP") ||
                                  target == QStringLiteral("HIMOKU")) &&
                    table.Value(r, code).toInt() <= 100)
                    continue;
                // A journal line is judged by its first field, taken by position; zero or less is
                // not carried over.
                if (target == QStringLiteral("SIWAKE") && table.Value(r, 0).toInt() <= 0) continue;
                for (int i = 0; i < oldFields.size(); ++i) ins.param(names[i]).setValue(table.Value(r, oldFields[i]));
                for (const QString& s : stamps) {
                    // HIMOKUCODE takes the row's own CODE, or 2 when the table has no such field.
                    // The last branch serves IDENTKEY, which gets the old row number counted from
                    // 0, so skipped rows leave gaps.
                    if (s == QStringLiteral("DELETED")) ins.param(s).setBool(false);
                    else if (s == QStringLiteral("UPDATEUSER")) ins.param(s).setString(QStringLiteral("DataConverter"));
                    else if (s == QStringLiteral("UPDATETIME")) ins.param(s).setDateTime(now);
                    else if (s == QStringLiteral("HIMOKUCODE"))
                        ins.param(s).setInt(code >= 0 ? table.Value(r, code).toInt() : 2);
                    else ins.param(s).setInt(r);
                }
                ins.execute();
                if (target == QStringLiteral("SIWAKE")) {
                    const int receipt = table.Value(r, table.FieldIndex(QStringLiteral("RECEIPTNO"))).toInt();
                    // Receipt 0 gets no header. Otherwise the first line met makes the header and
                    // gives it its date and shop; of the two lines numbered 200000, the second
                    // finds the key in the hash and adds nothing.
                    if (receipt != 0 && !headers.contains(receipt)) {
                        headers.insert(receipt, true);
                        head.param(QStringLiteral("D")).setInt(receipt);
                        head.param(QStringLiteral("R")).setValue(table.Value(r, table.FieldIndex(QStringLiteral("RECDATE"))));
                        head.param(QStringLiteral("S")).setValue(table.Value(r, table.FieldIndex(QStringLiteral("SHOPCODE"))));
                        head.param(QStringLiteral("T")).setDateTime(now);
                        head.execute();
                    }
                }
            }
        }
        tx.commit();
        dm.Close();
        QFile::remove(file);
    }
}

void BM_Convert(benchmark::State& state)
{
    TMyRegistryIniFile settings(QStringLiteral("\\Software\\Rindel\\ZumiVantor4"));
    for (auto _ : state) {
        const QString file = NextFile();
        std::vector<TBDETable*> tables;
        for (auto& t : g_dm->Tables()) {
            // Read again from the files, as the baseline reads them.
            t->Close();
            t->Open();
            tables.push_back(t.get());
        }
        TConvertFromBDE engine(settings);
        engine.ExceureConvert(g_dm->WorkDataBaseDir(), tables, file, QStringLiteral("SYSDBA"), QString(),
                              g_dm->FPassword, g_dm->FDupList, g_dm->FSiwakeMaxNo);
        QFile::remove(file);
    }
}

// Two-line receipts: 3,000 vouchers in the generated journal.
void AddVouchers(const QString& folder)
{
    const QString path = zk::px::FindTableFile(folder, QStringLiteral("Master.DB"));
    auto master = zk::px::TParadoxTable::Read(path);
    const int style = master.FieldIndex(QStringLiteral("STYLE"));
    const int receipt = master.FieldIndex(QStringLiteral("RECEIPTNO"));
    for (int k = 0; k < 3000; ++k) {
        // Vouchers start 33 rows apart: k = 0 marks rows 1 and 2, k = 2999 marks rows 98968 and
        // 98969, so the journal must have at least 98,970 rows. Receipt numbers run from 200000 to
        // 202999.
        const int row = 1 + k * 33;
        for (int r : {row, row + 1}) {
            master.SetValue(r, style, 2);
            master.SetValue(r, receipt, 200000 + k);
        }
    }
    master.Write(path);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set once dir exists, so that on Unix later temporary files land inside it and are removed
    // with it.
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    g_book = dir.filePath(QStringLiteral("book"));
    g_out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(g_out);
    GenerateOldBook(g_book, 10);
    // The vouchers must be in the file before the module opens the book.
    AddVouchers(g_book);
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TBDEDatMod dm;
    QString folder = g_book;
    // LogIn is tried only once the folder is accepted; on failure the questions asked so far are
    // printed.
    if (!dm.SetDataBaseDir(QStringLiteral("ベンチ"), folder, false) || !dm.LogIn()) {
        std::printf("the generated book does not open: %s\n", prompt.asked.join(u'|').toUtf8().constData());
        return 1;
    }
    g_dm = &dm;
    std::printf("machine: %s (under load from other work)\n", BenchMachine().c_str());
    benchmark::RegisterBenchmark("ReadAndInsert", BM_ReadAndInsert)->Iterations(2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Convert", BM_Convert)->Iterations(2)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("convert a ten-year book", "Convert", "ReadAndInsert");
    const auto it = reporter.seconds.find("Convert");
    if (it != reporter.seconds.end()) reporter.printFigure("conversion", reporter.milliseconds("Convert") / 1000.0, "s");
    dm.LogOut();
    return 0;
}
