// The data-operation window's journal page on a book of 100,000 lines:
// recoding one category (10,000 lines) through the data module's common
// course (collect, ask, one transaction with the changed-meanwhile check,
// reopen) against a prepared per-row UPDATE with that check run bare through
// the database layer in one transaction; and opening the
// whole journal against the bare SELECT read through the layer. The
// set-based UPDATE is timed for comparison, alone and with the journal read
// again after it.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "DatModDataOperation.h"
#include "Prompt.h"
#include "Query.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kLines = 100000, kEvery = 10;
TDatMod* g_dm = nullptr;
TDatModDataOperation* g_op = nullptr;
int g_from = 101, g_to = 199;

void fillBook(TDatMod& dm)
{
    dm.StartTransaction();
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
        "PERSONCODE, RESERVED, FIXED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME, BIKOU) VALUES (:NO, :D, 1, :KARI, 100, "
        ":G, 1, :I, 0, 0, False, False, False, :NO, 'bench', '2024-01-01 00:00:00', 'memo')"));
    for (int i = 1; i <= kLines; ++i) {
        q.param(QStringLiteral("NO")).setInt(i);
        q.param(QStringLiteral("D")).setDate(QDate(2015, 1, 1).addDays(i % 3650));
        q.param(QStringLiteral("KARI")).setInt(i % kEvery == 0 ? 101 : 102 + i % 9);
        q.param(QStringLiteral("G")).setCurrency(zk::Currency::fromInt(100 + i % 5000));
        q.param(QStringLiteral("I")).setInt(101 + i % 50);
        q.execute();
    }
    dm.Commit();
}

// The journal showing the lines of the category that is recoded next.
void openFiltered()
{
    TSiwakeQueryArgs a;
    a.KariCode = g_from;
    g_op->OpenSiwakeSql(a);
}

void flip()
{
    std::swap(g_from, g_to);
}

void BM_RecodeOurs(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        openFiltered();
        state.ResumeTiming();
        g_op->SiwakeHimokuChangeExecute(g_from, g_to, false, true);
        state.PauseTiming();
        // A refused recode (rolled back with a message) would time nothing.
        zk::db::Query left(g_dm->MainConnection());
        left.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE KARICODE = :K AND NOT DELETED"));
        left.param(QStringLiteral("K")).setInt(g_from);
        left.open();
        const bool recoded = left.next() && left.field(0).asInt() == 0;
        left.close();
        if (!recoded) {
            state.SkipWithError("not recoded");
            break;
        }
        state.ResumeTiming();
        flip();
    }
}

// Reads every cell of an open statement, as a plain fetch of the journal.
void readCells(zk::db::Query& q)
{
    qint64 cells = 0;
    while (q.next())
        for (int i = 0; i < q.fieldCount(); ++i) {
            benchmark::DoNotOptimize(q.field(i).asVariant());
            ++cells;
        }
    benchmark::DoNotOptimize(cells);
}

// Reads the filtered journal's statement again, every cell.
void readJournal(const QString& journal)
{
    zk::db::Query r(g_dm->MainConnection());
    r.setSql(journal);
    r.param(QStringLiteral("KariCode")).setInt(g_from);
    r.open();
    readCells(r);
}

// With reread, the filtered journal is read again after the commit, as the
// common course reopens it: that read also collects the old versions the
// UPDATEs left, which the bare run alone leaves to its next (untimed) read.
void recodeBare(benchmark::State& state, bool reread)
{
    QString journal;  // the filtered journal's statement, as the module builds it
    if (reread) {
        openFiltered();
        journal = g_op->SiwakeStatement();
        g_op->SiwakeSql.Close();
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::tuple<int, QString, QDateTime>> rows;
        {
            zk::db::Query r(g_dm->MainConnection());
            r.setSql(QStringLiteral("SELECT DATANO, UPDATEUSER, UPDATETIME FROM SIWAKE WHERE KARICODE = :K AND NOT DELETED "
                                    "ORDER BY RECDATE"));
            r.param(QStringLiteral("K")).setInt(g_from);
            r.open();
            while (r.next()) rows.emplace_back(r.field(0).asInt(), r.field(1).asString(), r.field(2).asDateTime());
        }
        state.ResumeTiming();
        g_dm->StartTransaction();
        zk::db::Query q(g_dm->MainConnection(), &g_dm->MainTransaction());
        q.setSql(QStringLiteral("UPDATE SIWAKE SET KARICODE = :NEWVALUE, UPDATEUSER = :UPDATEUSER, UPDATETIME = (SELECT "
                                "CURRENT_TIMESTAMP FROM RDB$DATABASE) WHERE DATANO = :DATANO AND UPDATEUSER IS NOT "
                                "DISTINCT FROM :OLDUSER AND UPDATETIME IS NOT DISTINCT FROM :OLDTIME"));
        q.prepare();
        for (const auto& [no, user, time] : rows) {
            q.param(QStringLiteral("NEWVALUE")).setInt(g_to);
            q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
            q.param(QStringLiteral("DATANO")).setInt(no);
            q.param(QStringLiteral("OLDUSER")).setString(user);
            q.param(QStringLiteral("OLDTIME")).setDateTime(time);
            if (q.execute() != 1) state.SkipWithError("row changed");
        }
        g_dm->Commit();
        if (reread) readJournal(journal);
        flip();
    }
}

void BM_RecodeBarePerRow(benchmark::State& state)
{
    recodeBare(state, false);
}

void BM_RecodeBarePerRowReread(benchmark::State& state)
{
    recodeBare(state, true);
}

// With reread, the filtered journal is read again after the commit, as the
// common course does; that read is where the engine collects the old record
// versions the UPDATE left.
void recodeSetBased(benchmark::State& state, bool reread)
{
    QString journal;
    if (reread) {
        openFiltered();
        journal = g_op->SiwakeStatement();
        g_op->SiwakeSql.Close();
    }
    for (auto _ : state) {
        g_dm->StartTransaction();
        zk::db::Query q(g_dm->MainConnection(), &g_dm->MainTransaction());
        q.setSql(QStringLiteral("UPDATE SIWAKE SET KARICODE = :TO, UPDATEUSER = :U, UPDATETIME = CURRENT_TIMESTAMP "
                                "WHERE KARICODE = :FROM AND NOT DELETED"));
        q.param(QStringLiteral("TO")).setInt(g_to);
        q.param(QStringLiteral("U")).setString(UpdateUserName);
        q.param(QStringLiteral("FROM")).setInt(g_from);
        q.execute();
        g_dm->Commit();
        if (reread) readJournal(journal);
        flip();
    }
}

void BM_RecodeSetBased(benchmark::State& state)
{
    recodeSetBased(state, false);
}

void BM_RecodeSetBasedReread(benchmark::State& state)
{
    recodeSetBased(state, true);
}

void BM_OpenJournalOurs(benchmark::State& state)
{
    TSiwakeQueryArgs a;
    a.Conditional = false;
    for (auto _ : state) {
        g_op->OpenSiwakeSql(a);
        benchmark::DoNotOptimize(g_op->SiwakeSql.RecordCount());
    }
}

void BM_OpenJournalBare(benchmark::State& state)
{
    TSiwakeQueryArgs a;
    a.Conditional = false;
    g_op->OpenSiwakeSql(a);
    const QString sql = g_op->SiwakeStatement();
    g_op->SiwakeSql.Close();
    for (auto _ : state) {
        zk::db::Query q(g_dm->MainConnection());
        q.setSql(sql);
        q.open();
        readCells(q);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseScratchHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zk::ScriptedPrompt prompt;  // every question gets its default answer: Yes
    zk::PromptScope scope(prompt);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    fillBook(dm);
    TDatModDataOperation op(dm);
    g_dm = &dm;
    g_op = &op;
    std::printf("journal lines %d, recoded per run %d\n", kLines, kLines / kEvery);
    std::printf("machine: %s\n", BenchMachine().c_str());
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("RecodeBarePerRow", BM_RecodeBarePerRow)->Iterations(4)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("RecodeOurs", BM_RecodeOurs)->Iterations(4)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("RecodeBarePerRowReread", BM_RecodeBarePerRowReread)
            ->Iterations(4)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("RecodeSetBased", BM_RecodeSetBased)->Iterations(4)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("RecodeSetBasedReread", BM_RecodeSetBasedReread)
            ->Iterations(4)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("OpenJournalBare", BM_OpenJournalBare)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("OpenJournalOurs", BM_OpenJournalOurs)->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("recode 10000 of 100000 lines", "RecodeOurs", "RecodeBarePerRow");
    reporter.printRatio("open the journal of 100000 lines", "OpenJournalOurs", "OpenJournalBare");
    reporter.printRatio("(set-based UPDATE / bare per row)", "RecodeSetBased", "RecodeBarePerRow");
    reporter.printRatio("recode / set-based UPDATE", "RecodeOurs", "RecodeSetBased");
    reporter.printRatio("(recode / bare per row + the journal read again)", "RecodeOurs", "RecodeBarePerRowReread");
    reporter.printRatio("(recode / set-based UPDATE + the journal read again)", "RecodeOurs", "RecodeSetBasedReread");
    op.AllClose();
    dm.LogOut(false, true);
    return 0;
}
