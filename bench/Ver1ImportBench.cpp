// Importing a first-version folder: a generated ten-year folder (30,000
// entries, 200 categories, items, shops, budgets and menus to match) made
// into an old-format book, the whole import from the template's restore to
// the last table, against bare pxlib loops that read every record of the
// resulting book's tables and write each table once into a new file.
#include "BenchSupport.h"
#include "BDEDatMod.h"
#include "BDETableDefs.h"
#include "Currency.h"
#include "FolderUtils.h"
#include "KouzaHenkan.h"
#include "OldBackUpRestore.h"
#include "OldBookWriter.h"
#include "OldDataUpgrade.h"
#include "ParadoxFolder.h"
#include "ParadoxTable.h"
#include "Prompt.h"
#include "PxInternal.h"
#include "Ver1Henkan.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

// Paths set in main before the benchmarks run. g_book is the target of the import and afterwards
// the source the pxlib loops read.
QString g_source, g_scratch, g_book, g_template;

// Builds all rows in memory, one list per table, and writes them in a single call at the end. The
// tables are linked by names and not by codes, so the name patterns and their number ranges must
// agree between the lists.
void WriteVer1Folder(const QString& folder)
{
    // The fixed seed gives the same folder on every run, so figures from different runs compare.
    // Adding, removing or reordering draws changes all the data that follow.
    QRandomGenerator rng(48);
    TFirstVersionPlan plan;
    TOldRows deruNames, iriNames, deru, iri, deruBudget, iriBudget, items, shops, persons, menus;
    // Other rows draw category numbers below 170 for expense and below 30 for income, so these two
    // counts must not fall below those bounds.
    for (int c = 0; c < 170; ++c) deruNames.append({{"分類名", QStringLiteral("支出費目%1").arg(c)}});
    for (int c = 0; c < 30; ++c) iriNames.append({{"分類名", QStringLiteral("収入費目%1").arg(c)}});
    // Items share the 170 categories in turn, so item 170 returns to category 0. Every third item
    // has a detail name and the rest hold a null there.
    for (int i = 0; i < 600; ++i)
        items.append({{"分類名", QStringLiteral("支出費目%1").arg(i % 170)}, {"品名", QStringLiteral("品物%1").arg(i)},
                      {"詳細品名", i % 3 ? QVariant() : QVariant(QStringLiteral("詳細%1").arg(i))}});
    for (int s = 0; s < 150; ++s)
        shops.append({{"分類名", QStringLiteral("支出費目%1").arg(s % 170)}, {"店名", QStringLiteral("お店%1").arg(s)}});
    for (int p = 0; p < 5; ++p) persons.append({{"購入者", QStringLiteral("家族%1").arg(p)}});
    const QDate start(2001, 1, 1);
    for (int i = 0; i < 30000; ++i) {
        // About eight entries fall on a day: entry 0 is on 2001-01-01 and entry 29,999 on day
        // 3,649, which is 2010-12-29.
        const QDate day = start.addDays(int(qint64(i) * 3650 / 30000));
        // One entry in ten is income, so 3,000 rows go to the income table and 27,000 to the
        // expense table.
        const bool income = i % 10 == 0;
        TOldRow row{{"分類名", income ? QStringLiteral("収入費目%1").arg(rng.bounded(30)) : QStringLiteral("支出費目%1").arg(rng.bounded(170))},
                    {"日付", day},
                    {"金額", QVariant::fromValue(zk::Currency::fromInt(rng.bounded(100, 50000)))},
                    {"店名", QStringLiteral("お店%1").arg(rng.bounded(150))},
                    {"品名", QStringLiteral("品物%1").arg(rng.bounded(600))},
                    {"購入者", QStringLiteral("家族%1").arg(rng.bounded(5))}};
        (income ? iri : deru).append(row);
    }
    // Over 120 months this makes 2,400 expense budget rows, for the first 20 categories, and 120
    // income rows, all dated the first of the month.
    for (int m = 0; m < 120; ++m) {
        const QDate month = start.addMonths(m);
        for (int c = 0; c < 20; ++c)
            deruBudget.append({{"分類名", QStringLiteral("支出費目%1").arg(c)}, {"日付", month},
                               {"金額", QVariant::fromValue(zk::Currency::fromInt(30000))}});
        iriBudget.append({{"分類名", QStringLiteral("収入費目0")}, {"日付", month},
                          {"金額", QVariant::fromValue(zk::Currency::fromInt(300000))}});
    }
    // A menu every second day gives 1,825 rows.
    for (int d = 0; d < 3650; d += 2) menus.append({{"日付", start.addDays(d)}, {"献立", QStringLiteral("献立%1").arg(d)}});
    plan.Rows["支出分類名.db"] = deruNames;
    plan.Rows["収入分類名.db"] = iriNames;
    plan.Rows["支出データ.db"] = deru;
    plan.Rows["収入データ.db"] = iri;
    plan.Rows["支出予算.db"] = deruBudget;
    plan.Rows["収入予算.db"] = iriBudget;
    plan.Rows["品名.db"] = items;
    plan.Rows["店名.db"] = shops;
    plan.Rows["購入者.db"] = persons;
    plan.Rows["献立.db"] = menus;
    // All generated entries lie between the two start dates, so the 5 percent rate is the one in
    // force for them.
    plan.Rows["消費税率.db"] = {{{"適用開始日", QDate(1997, 4, 1)}, {"税率", 5.0}}, {{"適用開始日", QDate(2014, 4, 1)}, {"税率", 8.0}}};
    WriteFirstVersionFolder(folder, plan);
}

// Only the import call is timed, through the manual clock; removing the old book, preparing the
// engine and logging out stay outside the figure. The prompt scope puts a scripted prompt in place
// for the whole run, so no one has to answer.
void BM_Ver1Import(benchmark::State& state)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    for (auto _ : state) {
        // Removes the book of the previous pass so that every import starts from nothing. The book
        // of the last pass is left in place, and the pxlib benchmark needs it.
        DeleteFolder(g_book, true);
        TBDEDatMod dm;
        InstallOldDataUpgrader(dm);
        zk::ver1::TVer1Henkan engine(dm);
        // The engine calls this during the import, so restoring the template is part of the
        // measured time.
        engine.RestoreTemplate = [](const QString& folder) { return zk::conv::RestoreTemplateBook(folder, g_template); };
        // Stands in for the user's choice of accounts: the list is made from the folder's own
        // categories and accepted by returning true.
        engine.OnChooseKouza = [](const QString& dir, TKouzaHenkanList& list) {
            list = zk::ver1::KouzaHenkanListOf(zk::ver1::MakeHimokuList(dir));
            return true;
        };
        QElapsedTimer timer;
        timer.start();
        const bool ok = engine.ChangeToVantorData(g_source, g_book, QStringLiteral("bench"));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Logs out before the result is looked at, so a failed import also leaves the book closed.
        dm.LogOut();
        if (!ok) {
            // The error shown is the list of questions the import asked, joined by bars. The loop
            // must be left after SkipWithError, hence the return.
            state.SkipWithError(prompt.asked.join(QLatin1Char('|')).toLocal8Bit().constData());
            return;
        }
    }
}

// Needs the finished book in g_book, so it has to run after an import has succeeded.
void BM_PxlibReadWrite(benchmark::State& state)
{
    const QString out = QDir(g_scratch).filePath(QStringLiteral("pxlib"));
    QDir().mkpath(out);
    for (auto _ : state) {
        for (const TBDETableDef& def : BDETableDefs()) {
            const QString path = zk::px::FindTableFile(g_book, def.FileName);
            FILE* fp = std::fopen(QFile::encodeName(path).constData(), "rb");
            pxdoc_t* in = PX_new();
            PX_open_fp(in, fp);
            const int fields = PX_get_num_fields(in);
            pxfield_t* defs = zk::px::detail::NewPxFields(fields);
            // Copies the field definitions so that the new table has the same record layout, which
            // is what allows whole records to be passed on below without conversion. The names are
            // duplicated because the originals belong to the document being read.
            for (int f = 0; f < fields; ++f) {
                const pxfield_t* field = PX_get_field(in, f);
                defs[f].px_fname = strdup(field->px_fname);
                defs[f].px_ftype = field->px_ftype;
                defs[f].px_flen = field->px_flen;
                defs[f].px_fdc = field->px_fdc;
            }
            pxdoc_t* w = PX_new();
            const QByteArray target = QFile::encodeName(QDir(out).filePath(def.FileName));
            PX_create_file(w, defs, fields, target.constData(), pxfFileTypNonIndexDB);
            PX_set_value(w, "codepage", 932);
            // One buffer of the source's record size serves all records of the table.
            std::vector<char> rec(size_t(PX_get_recordsize(in)));
            // Records go over as raw bytes at the same position, so no field is decoded and the
            // loop stays a floor for reading and writing the tables.
            for (int r = 0; r < PX_get_num_records(in); ++r) {
                PX_get_record(in, r, rec.data());
                PX_put_recordn(w, rec.data(), r);
            }
            PX_close(w);
            PX_delete(w);
            PX_close(in);
            PX_delete(in);
            // The stream was opened here and not by pxlib, so it is closed here, once the document
            // that reads from it is gone.
            std::fclose(fp);
        }
    }
}

}  // namespace

// The generated folder, the book and the pxlib copies all lie in one temporary folder, which is
// removed when main ends. Generating the data happens before the benchmarks and is reported on its
// own.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_scratch = dir.path();
    g_template = QString::fromUtf8(ZK_OLD_TEMPLATE_DIR);
    g_source = dir.filePath(QStringLiteral("ZumikaData"));
    g_book = dir.filePath(QStringLiteral("book"));
    QElapsedTimer made;
    made.start();
    WriteVer1Folder(g_source);
    std::printf("generated a ten-year first-version folder in %.1f s\n", double(made.elapsed()) / 1000.0);
    // Benchmarks run in the order they are registered, so the import must stay first to leave its
    // book for the pxlib loops. UseManualTime is what makes the time set in BM_Ver1Import count.
    benchmark::RegisterBenchmark("Ver1Import", BM_Ver1Import)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PxlibReadWrite", BM_PxlibReadWrite)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("first-version import", "Ver1Import", "PxlibReadWrite");
    return 0;
}
