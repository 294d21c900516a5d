// Saving and listing vouchers through the entry model, against the bare
// statements they come down to, in one run:
//   - a 20-line receipt with a new shop and 20 new items saved by
//     TMeisaiDatMod::ApplyUpdatesExecute, against the same generator calls,
//     procedure calls (names, item use) and INSERT statements run directly
//     through the Firebird layer in two transactions;
//   - the receipt list of a month of 300 receipts and 3,000 lines opened by
//     TMeisaiDatMod::MakeReceiptList, against the same SELECT fetched bare.
// Prints both ratios and the save's milliseconds.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "MeisaiDatMod.h"
#include "PrepareCount.h"
#include "Query.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Used by both save benchmarks, so the model and the bare statements write receipts of the same
// size. The labels printed by main spell out "20-line" and must follow a change here.
constexpr int kLines = 20;
// 300 receipts of 10 lines make the 3,000 lines named in main's labels. BM_ReceiptList also checks
// its result against kListReceipts.
constexpr int kListReceipts = 300, kListLinesEach = 10;
// June holds only what fillListMonth writes, because the two save benchmarks date their receipts
// in May. The list therefore stays at 300 receipts however many saves have run before it.
const QDate kListMonth(2024, 6, 1);

// Set by main before the benchmarks run, as a benchmark function gets nothing but its State. It
// points to a local of main and does not own it.
TDatMod* g_dm = nullptr;
// Shared by both save benchmarks and not reset between their runs. With five rounds of 20 saves
// for each of the two it counts from 1 to 200, so no shop or item name comes up twice in a book.
int g_round = 0;  // makes every save's names new

QString shopName(int round) { return QStringLiteral("ベンチ店%1").arg(round); }
QString itemName(int round, int line) { return QStringLiteral("ベンチ品%1-%2").arg(round).arg(line); }

// Puts a model into the state the benchmarks need: month 5 for typing receipts, month 6 for the
// list. BM_ReceiptListRaw reads the list's SQL and parameters straight after this call, so
// ReceiptListSet has to come before that.
void newModel(TMeisaiDatMod& mod, int month)
{
    mod.SetSyuSiIdo(ssDeru);
    mod.SetOrigin(ogDeru);
    mod.SetDataStyle(dsReceipt);
    mod.SetSimeBiCODE(ogDeru);
    mod.SetDefaultReceiptAiteCODE(100);
    mod.ReceiptListSet(false, 2024, month, false, -1, -1);
}

// A new receipt of May with its shop and 20 lines typed in, each with a new item.
void typeReceipt(TMeisaiDatMod& mod, int round)
{
    // The day runs from 1 to 28, which is valid whatever the round: round 27 gives 28 May, round
    // 28 gives 1 May again. The bare save uses the same formula.
    mod.SetNormalDate(QDate(2024, 5, 1 + round % 28));
    mod.NewReceipt(nullptr);
    mod.SiwakeHeaderClt.Edit();
    // The shop goes in as text, without a code. Its code is still to be found when the receipt is
    // saved, which is the work SHOP_PROC does in the bare version.
    mod.SiwakeHeaderClt.FieldByName(QStringLiteral("ShopName")).SetText(shopName(round));
    mod.SiwakeHeaderClt.Post();
    for (int i = 1; i <= kLines; ++i) {
        mod.MeisaiClt.Append();
        mod.MeisaiClt.FieldByName(QStringLiteral("KARICODE")).SetValue(101 + i % 10);
        mod.MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).SetValue(QVariant::fromValue(zk::Currency::fromInt(100 + i)));
        mod.MeisaiClt.FieldByName(QStringLiteral("HinmeiName")).SetText(itemName(round, i));
        mod.MeisaiClt.Post();
    }
}

void BM_SaveReceipt(benchmark::State& state)
{
    // One model serves all passes of a run, so a pass measures a further save on a model already
    // in use and not the cost of building one.
    TMeisaiDatMod mod(*g_dm);
    newModel(mod, 5);
    const uint64_t prepared = zk::db::StatementsPrepared();
    for (auto _ : state) {
        // Typing the receipt is kept off the clock; only ApplyUpdatesExecute is timed. The
        // statement counter is not paused, so statements prepared while typing count towards the
        // "prepares" figure.
        state.PauseTiming();
        typeReceipt(mod, ++g_round);
        state.ResumeTiming();
        // A failed save marks the run as an error, and SaveBenchReporter leaves such runs out of
        // its processor times.
        if (!mod.ApplyUpdatesExecute(nullptr)) state.SkipWithError("the save failed");
    }
    // kAvgIterations divides the difference by the number of passes: 120 statements prepared over
    // 20 passes are shown as 6.
    state.counters["prepares"] = benchmark::Counter(double(zk::db::StatementsPrepared() - prepared),
                                                    benchmark::Counter::kAvgIterations);
}

// The statements of the same save, each prepared once per save.
void BM_SaveReceiptRaw(benchmark::State& state)
{
    zk::db::Connection& c = g_dm->MainConnection();
    // One Transaction object is started and committed twice in each pass, with the time query
    // between the two.
    zk::db::Transaction t(c);
    const uint64_t prepared = zk::db::StatementsPrepared();
    // Nothing is paused here: making the names and calling GetAimai for them are part of the
    // measured time.
    for (auto _ : state) {
        const int round = ++g_round;
        const QDate date(2024, 5, 1 + round % 28);
        t.start();
        int header = 0, shop = 0;
        std::vector<int> lines, items;
        {
            // The queries bound to t live in this inner block, so they are gone before the commit
            // that follows it. The generator gives the key of the header first; the lines refer to
            // it later through RECEIPTNO.
            zk::db::Query gen(c, &t);
            gen.setSql(QStringLiteral("SELECT GEN_ID(SIWAKE_HEADER,1) AS GEN_ID FROM RDB$DATABASE"));
            gen.open();
            gen.next();
            header = gen.field(0).asInt();
            gen.close();
            // The same Query object takes on the second statement. Closing and opening it again
            // for each line fetches one key at a time, so a receipt of 20 lines costs 20 round
            // trips here.
            gen.setSql(QStringLiteral("SELECT GEN_ID(SIWAKE,1) AS GEN_ID FROM RDB$DATABASE"));
            for (int i = 0; i < kLines; ++i) {
                gen.open();
                gen.next();
                lines.push_back(gen.field(0).asInt());
                gen.close();
            }
            zk::db::Query proc(c, &t);
            proc.setSql(QStringLiteral("EXECUTE PROCEDURE SHOP_PROC(:IN_NAME, :IN_AIMAI, :IN_ASK_ONLY, :IN_USER)"));
            proc.param(QStringLiteral("IN_NAME")).setString(shopName(round));
            proc.param(QStringLiteral("IN_AIMAI")).setString(g_dm->GetAimai(shopName(round)));
            proc.param(QStringLiteral("IN_ASK_ONLY")).setBool(false);
            proc.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
            proc.execute();
            // The code has to be read before close. It goes into the header and into each of the
            // 20 lines.
            shop = proc.field(QStringLiteral("OUT_CODE")).asInt();
            proc.close();
            zk::db::Query item(c, &t);
            item.setSql(QStringLiteral("EXECUTE PROCEDURE HINMEI_PROC(:IN_NAME, :IN_AIMAI, :IN_QUANTITY, :IN_GAKU, "
                                       ":IN_ZEIATUKAI, :IN_ZEIRITU, :IN_USER, :IN_ASK_ONLY, :IN_NAME_ONLY)"));
            // The statement is set once and run 20 times with new parameters. GetAimai is called
            // per name, as its result is one of the procedure's inputs.
            for (int i = 1; i <= kLines; ++i) {
                item.param(QStringLiteral("IN_NAME")).setString(itemName(round, i));
                item.param(QStringLiteral("IN_AIMAI")).setString(g_dm->GetAimai(itemName(round, i)));
                item.param(QStringLiteral("IN_QUANTITY")).setDouble(1.0);
                item.param(QStringLiteral("IN_GAKU")).setCurrency(zk::Currency());
                item.param(QStringLiteral("IN_ZEIATUKAI")).setInt(int(zaDontCare));
                item.param(QStringLiteral("IN_ZEIRITU")).setNull();
                item.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
                item.param(QStringLiteral("IN_ASK_ONLY")).setBool(false);
                item.param(QStringLiteral("IN_NAME_ONLY")).setBool(true);
                item.execute();
                // Filled in line order, so items[i - 1] belongs to line i. The item use calls and
                // the line inserts below both depend on that order.
                items.push_back(item.field(QStringLiteral("OUT_CODE")).asInt());
                item.close();
            }
        }
        // Ends the first of the two transactions: the keys are drawn and the shop and items stored
        // before any voucher row is written.
        t.commit();
        QDateTime now;
        {
            // Runs without t, which is not active between the two transactions. The server's time
            // is fetched once and written to the header and all lines, so the rows of one receipt
            // carry the same UPDATETIME.
            zk::db::Query time(c);
            time.setSql(QStringLiteral("SELECT CURRENT_TIMESTAMP AS \"CURRENT_TIMESTAMP\" FROM RDB$DATABASE"));
            time.open();
            time.next();
            now = time.field(0).asDateTime();
        }
        // The second transaction holds the item use calls, the header and the lines, so these rows
        // are stored together or not at all.
        t.start();
        {
            zk::db::Query use(c, &t);
            use.setSql(QStringLiteral(
                "EXECUTE PROCEDURE HIMOKU_HINMEILIST_PROC(:IN_HIMOKUCODE, :IN_KARI, :IN_HINMEICODE, :IN_USER)"));
            for (int i = 1; i <= kLines; ++i) {
                // Must be the same account as the KARICODE of line i below, since the call records
                // the line's item under that account.
                use.param(QStringLiteral("IN_HIMOKUCODE")).setInt(101 + i % 10);
                use.param(QStringLiteral("IN_KARI")).setBool(true);
                use.param(QStringLiteral("IN_HINMEICODE")).setInt(items[size_t(i - 1)]);
                use.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
                use.execute();
            }
            zk::db::Query h(c, &t);
            // Columns that do not differ between receipts are literals in the statement, so only
            // the values that change have to be bound.
            h.setSql(QStringLiteral("INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, STYLE, SHOPCODE, ORIGIN, RECKIND, DELETED, "
                                    "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:DATANO, :RECDATE, 2, :SHOPCODE, 2, 1, "
                                    "FALSE, :IDENTKEY, :UPDATEUSER, :UPDATETIME)"));
            h.param(QStringLiteral("DATANO")).setInt(header);
            h.param(QStringLiteral("RECDATE")).setDate(date);
            h.param(QStringLiteral("SHOPCODE")).setInt(shop);
            h.param(QStringLiteral("IDENTKEY")).setInt(round);
            h.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
            h.param(QStringLiteral("UPDATETIME")).setDateTime(now);
            h.execute();
            zk::db::Query l(c, &t);
            // The literal 100 for KASICODE is the account that newModel hands to
            // SetDefaultReceiptAiteCODE. If one changes, the other must too, or the two saves no
            // longer write the same lines.
            l.setSql(QStringLiteral(
                "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, ZEIRITU, "
                "HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, PAYKIND, FIXED, DELETED, "
                "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:DATANO, :RECDATE, :GYONO, :KARICODE, 100, :KINGAKU, 1, 1, 10, "
                ":HINMEICODE, :SHOPCODE, 0, FALSE, :RECEIPTNO, 1, 2, 2, 0, FALSE, FALSE, :IDENTKEY, :UPDATEUSER, "
                ":UPDATETIME)"));
            for (int i = 1; i <= kLines; ++i) {
                l.param(QStringLiteral("DATANO")).setInt(lines[size_t(i - 1)]);
                l.param(QStringLiteral("RECDATE")).setDate(date);
                l.param(QStringLiteral("GYONO")).setInt(i);
                l.param(QStringLiteral("KARICODE")).setInt(101 + i % 10);
                l.param(QStringLiteral("KINGAKU")).setCurrency(zk::Currency::fromInt(100 + i));
                l.param(QStringLiteral("HINMEICODE")).setInt(items[size_t(i - 1)]);
                l.param(QStringLiteral("SHOPCODE")).setInt(shop);
                // Ties the line to its receipt: RECEIPTNO holds the DATANO of the header inserted
                // just before.
                l.param(QStringLiteral("RECEIPTNO")).setInt(header);
                l.param(QStringLiteral("IDENTKEY")).setInt(i);
                l.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
                l.param(QStringLiteral("UPDATETIME")).setDateTime(now);
                l.execute();
            }
        }
        t.commit();
    }
    state.counters["prepares"] = benchmark::Counter(double(zk::db::StatementsPrepared() - prepared),
                                                    benchmark::Counter::kAvgIterations);
}

// June 2024: 300 receipts of 10 lines each.
void fillListMonth()
{
    zk::db::Connection& c = g_dm->MainConnection();
    zk::db::Transaction t(c);
    t.start();
    // Both statements are set once and then run with new parameters, 300 times for the headers and
    // 3,000 times for the lines, inside one transaction.
    zk::db::Query h(c, &t), l(c, &t);
    h.setSql(QStringLiteral("INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, STYLE, SHOPCODE, ORIGIN, RECKIND, DELETED, IDENTKEY, "
                            "UPDATEUSER, UPDATETIME) VALUES (:N, :D, 2, :S, 2, 1, FALSE, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    l.setSql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, RESERVED, "
                            "RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:N, :D, :G, :K, "
                            "100, :A, 1, FALSE, :R, 2, 2, FALSE, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    for (int r = 0; r < kListReceipts; ++r) {
        const int header = 100000 + r;
        // r % 30 stays within June's 30 days and gives ten receipts a day. Receipt 0 falls on 1
        // June, receipt 29 on 30 June, receipt 30 on 1 June again.
        const QDate d = kListMonth.addDays(r % 30);
        h.param(QStringLiteral("N")).setInt(header);
        h.param(QStringLiteral("D")).setDate(d);
        h.param(QStringLiteral("S")).setInt(101 + r % 4);
        h.execute();
        for (int i = 0; i < kListLinesEach; ++i) {
            l.param(QStringLiteral("N")).setInt(1000000 + r * kListLinesEach + i);
            l.param(QStringLiteral("D")).setDate(d);
            l.param(QStringLiteral("G")).setInt(i + 1);
            // Lines take accounts 101 to 110 and amounts 10 to 100, which makes 550 for each
            // receipt.
            l.param(QStringLiteral("K")).setInt(101 + i);
            l.param(QStringLiteral("A")).setCurrency(zk::Currency::fromInt(10 * (i + 1)));
            l.param(QStringLiteral("R")).setInt(header);
            l.execute();
        }
    }
    t.commit();
}

void BM_ReceiptList(benchmark::State& state)
{
    TMeisaiDatMod mod(*g_dm);
    newModel(mod, kListMonth.month());
    for (auto _ : state) {
        // Fills the same model's list anew in each pass; the model itself is set up once outside
        // the loop.
        mod.MakeReceiptList();
        benchmark::DoNotOptimize(mod.ReceiptListClt.RecordCount());
    }
    // Checked after the loop, so it costs no measured time. A list with more or fewer than 300
    // receipts makes the run an error, since its time could not be compared with the bare SELECT.
    if (mod.ReceiptListClt.RecordCount() != kListReceipts) state.SkipWithError("not the month's receipts");
}

void BM_ReceiptListRaw(benchmark::State& state)
{
    // This model is only there to supply the list's own SQL and parameters. Taking them from it
    // keeps the baseline on the same SELECT when the model's query changes.
    TMeisaiDatMod mod(*g_dm);
    newModel(mod, kListMonth.month());
    // The text and the parameters are copied into locals before the list is closed; the loop no
    // longer touches the model.
    const QString sql = mod.ReceiptListClt.CommandText();
    const QVariantHash params = mod.ReceiptListClt.Params();
    mod.ReceiptListClt.Close();
    zk::db::Connection& c = g_dm->MainConnection();
    for (auto _ : state) {
        // A new Query in each pass, so setting the SQL and binding the parameters are inside the
        // measured time.
        zk::db::Query q(c);
        q.setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
        q.open();
        int rows = 0;
        while (q.next()) {
            // Each field is turned into a variant and kept from being optimized away; otherwise
            // the baseline would leave out the cost of reading the values.
            for (int i = 0; i < q.fieldCount(); ++i) benchmark::DoNotOptimize(q.field(i).asVariant());
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}

// The fastest real time of each benchmark, and its fastest processor time:
// on a loaded machine the waits for the disk and the other programs move the
// real times more than the work itself.
class SaveBenchReporter : public FastestRunReporter {
public:
    // Keeps the lowest processor time per name and then hands all runs on to the base class, which
    // gathers the real times. Leaving out that last call would empty the ratios printed from them.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // The plain function name has no "/iterations:20" behind it. The five registrations
            // under one name therefore share one entry, and printCpuRatio can look it up by the
            // registered name.
            const std::string name = r.run_name.function_name;
            const double t = r.GetAdjustedCPUTime();
            const auto it = cpu.find(name);
            // Runs of 5.2, 4.8 and 5.0 ms leave 4.8. The value is time per pass in the unit of the
            // registration, so two benchmarks are comparable only if they are registered with the
            // same unit.
            if (it == cpu.end() || t < it->second) cpu[name] = t;
        }
        FastestRunReporter::ReportRuns(runs);
    }
    // Prints nothing when either name has no run, for example because a filter left it out or its
    // runs failed, or when the baseline time is zero and could not be divided by.
    void printCpuRatio(const char* label, const std::string& ours, const std::string& baseline) const
    {
        auto a = cpu.find(ours), b = cpu.find(baseline);
        if (a == cpu.end() || b == cpu.end() || b->second <= 0) return;
        std::printf("CPU   %-40s %.3f  (%s / %s)\n", label, a->second / b->second, ours.c_str(), baseline.c_str());
    }
    std::map<std::string, double> cpu;
};


}  // namespace

int main(int argc, char** argv)
{
    // The program's settings go to a folder of this run only.
    QTemporaryDir home;
    // Called before the application object and the data module exist. Since home is declared first
    // it is also destroyed last, so the folder with the book outlives the module working in it.
    UseScratchHome(home);
    QCoreApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    // Has to come before the benchmarks, as both list benchmarks only read June.
    fillListMonth();
    std::printf("machine: %s\n", BenchMachine().c_str());

    // Registering the four in turn, five times over, spreads each one across the whole run, so a
    // slow spell of the machine does not hit only one side of a ratio. The fixed pass counts make
    // both sides save equally many receipts.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("SaveReceiptRaw", BM_SaveReceiptRaw)->Iterations(20)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SaveReceipt", BM_SaveReceipt)->Iterations(20)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ReceiptListRaw", BM_ReceiptListRaw)->Iterations(10)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ReceiptList", BM_ReceiptList)->Iterations(10)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    SaveBenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("save of a 20-line receipt with new names", "SaveReceipt", "SaveReceiptRaw");
    reporter.printRatio("list of 300 receipts / 3000 lines", "ReceiptList", "ReceiptListRaw");
    reporter.printCpuRatio("save of a 20-line receipt with new names", "SaveReceipt", "SaveReceiptRaw");
    reporter.printCpuRatio("list of 300 receipts / 3000 lines", "ReceiptList", "ReceiptListRaw");
    QFile load(QStringLiteral("/proc/loadavg"));
    // The format has no line end of its own: the text of /proc/loadavg brings one, and so does the
    // "?" printed where that file cannot be opened.
    std::printf("load average at the end: %s", load.open(QIODevice::ReadOnly) ? load.readAll().constData() : "?\n");
    // The figure is left out when no run of the save was recorded.
    if (const auto it = reporter.seconds.find("SaveReceipt"); it != reporter.seconds.end())
        reporter.printFigure("save of a 20-line receipt", reporter.milliseconds("SaveReceipt"), "ms");
    dm.LogOut(false, true);
    return 0;
}
