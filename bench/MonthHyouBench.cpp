// The expense page's month table over a generated book of ten years and
// 100,000 lines, whose shown month holds 3,000 lines over 60 categories:
// NormalHyouSet with a new query (query, filling, sums, budgets, schedule,
// first paint offscreen) against the same grouped SELECT fetched bare, in
// one run. Prints the ratio and the table's time.
#include "BenchBook.h"
#include "BenchSupport.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "FrameMonthHyou.h"
#include "MeisaiDatMod.h"
#include "Prompt.h"
#include "Query.h"
#include "Transaction.h"
#include "Tree.h"
#include "YosanWarn.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// fillBook gives the first kMonthLines indexes of its loop to the shown month and the remaining
// 97,000 to other dates. With 60 categories the month holds 3,000 / 60 = 50 lines per category.
constexpr int kLines = 100000;
constexpr int kMonthLines = 3000;
constexpr int kMonthCategories = 60;
// Both days are inclusive. fillBook adds 0 to 30 days to the start, and main passes 2024 and 5 as
// plain numbers, so a move to another month has to touch those places as well.
const QDate kMonthStart(2024, 5, 1);
const QDate kMonthEnd(2024, 5, 31);

// A benchmark function receives just its State, so main hands the book, the table and the data
// module over through these. They point at objects that main owns.
TDatMod* g_dm = nullptr;
TFrameMonthHyou* g_frame = nullptr;
TMeisaiDatMod* g_mod = nullptr;
int g_categories = 0;

// Expense categories beside the new book's, copies of its first one under
// the same group, so the month can spread over 60.
void addCategories(int wanted)
{
    zk::db::Connection& c = g_dm->MainConnection();
    const std::vector<int> expense = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 2"));
    // The first expense category serves as the model for the copies, so with none there is nothing
    // to copy and front() would have no element.
    if (int(expense.size()) >= wanted || expense.empty()) return;
    QStringList columns;
    {
        zk::db::Query q(c);
        // The column list comes from the database's own catalogue, so the copy follows the table
        // whatever columns it has. TRIM drops the padding of the catalogue's names; with it left
        // on, the tests for CODE and NAME below would not match.
        q.setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'HIMOKU'"
                                " ORDER BY RDB$FIELD_POSITION"));
        q.open();
        while (q.next()) columns << q.field(0).asString();
    }
    QStringList copied;
    // A column is selected as itself, except CODE and NAME, which become parameters. Columns CODE,
    // NAME, X would give INSERT (CODE,NAME,X) SELECT :CODE,:NAME,X.
    for (const QString& col : columns) copied << (col == u"CODE" ? QStringLiteral(":CODE") : col == u"NAME" ? QStringLiteral(":NAME") : col);
    int next = 0;
    {
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT MAX(CODE) FROM HIMOKU"));
        q.open();
        q.next();
        // MAX runs over the whole table and not just the expenses, so the new codes cannot meet
        // one in use by another kind of category.
        next = q.field(0).asInt() + 1;
    }
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("INSERT INTO HIMOKU (%1) SELECT %2 FROM HIMOKU WHERE CODE = :SRC")
                 .arg(columns.join(u','), copied.join(u',')));
    // Counting starts at what is there: with 20 expense categories, i runs from 20 to 59 and adds
    // 40. The copies keep BUNRUI = 2, which is how fillBook finds them.
    for (int i = int(expense.size()); i < wanted; ++i, ++next) {
        q.param(QStringLiteral("CODE")).setInt(next);
        q.param(QStringLiteral("NAME")).setString(QStringLiteral("ベンチ費目%1").arg(i));
        q.param(QStringLiteral("SRC")).setInt(expense.front());
        q.execute();
    }
    t.commit();
}

// Ten years of lines, nine in ten expenses paid from an account; the shown
// month gets its 3,000 lines over (up to) 60 expense categories, the other
// lines fall outside it.
void fillBook()
{
    zk::db::Connection& c = g_dm->MainConnection();
    const std::vector<int> expense = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 2"));
    const std::vector<int> income = BenchCategoryCodes(c, QStringLiteral("BUNRUI = 1"));
    const std::vector<int> accounts = BenchCategoryCodes(c, QStringLiteral("BUNRUI > 52"));
    // The month's lines take the categories in turn by i % g_categories, so this must not exceed
    // the number of codes in the list.
    g_categories = std::min<int>(kMonthCategories, int(expense.size()));
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
        "PERSONCODE, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES ("
        "NEXT VALUE FOR SIWAKE, :D, :KARI, :KASI, :G, 1, 0, 0, 0, :R, 0, 1, 2, :DEL, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    q.prepare();
    // The fixed seed makes successive runs build the same book. The product wraps at 32 bits by
    // design, and the low 8 bits are dropped because they repeat after short periods. n must be
    // above zero, so the lists drawn from must hold something.
    quint32 seed = 12345;
    auto rnd = [&seed](std::size_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % quint32(n);
    };
    const QDate first(2015, 1, 1);
    // The last day counts too: 3,652 days lie between the two dates, which makes 3,653 possible
    // days, and rnd gives 0 to 3,652.
    const int days = int(first.daysTo(QDate(2024, 12, 31))) + 1;
    for (int i = 0; i < kLines; ++i) {
        QDate d;
        int kari = 0, kasi = accounts[rnd(accounts.size())];
        if (i < kMonthLines) {
            d = kMonthStart.addDays(rnd(31));
            kari = expense[size_t(i % g_categories)];
        } else {
            // The date is drawn again while it falls in the shown month; otherwise the month would
            // hold more than its 3,000 lines.
            do d = first.addDays(rnd(size_t(days)));
            while (d >= kMonthStart && d <= kMonthEnd);
            if (rnd(10) < 9) {
                kari = expense[rnd(expense.size())];
            } else {
                // The account moves to the receiving side before kasi is overwritten with the
                // income category; in the other order it would be lost.
                kari = kasi;
                kasi = income[rnd(income.size())];
            }
        }
        q.param(QStringLiteral("D")).setDate(d);
        q.param(QStringLiteral("KARI")).setInt(kari);
        q.param(QStringLiteral("KASI")).setInt(kasi);
        // Amounts run from 100 to 50,099. About one line in 50 is then marked reserved and one in
        // 100 deleted.
        q.param(QStringLiteral("G")).setCurrency(zk::Currency::fromInt(100 + rnd(50000)));
        q.param(QStringLiteral("R")).setBool(rnd(50) == 0);
        q.param(QStringLiteral("DEL")).setBool(rnd(100) == 0);
        q.execute();
    }
    t.commit();
}

void BM_MonthTable(benchmark::State& state)
{
    TNode* node = g_mod->NormalNode();
    for (auto _ : state) {
        // The whole refill is timed, while the node was looked up before the loop and stays
        // outside the measurement.
        g_frame->NormalHyouSet(QDate(2024, 5, 10), kMonthStart, kMonthEnd, node, false, true);
        // grab() renders the widget into a pixmap, which brings layout and painting into the
        // measured time without a visible window.
        benchmark::DoNotOptimize(g_frame->grab());
    }
}

void BM_MonthGrouped(benchmark::State& state)
{
    for (auto _ : state) {
        zk::db::Query q(g_dm->MainConnection());
        // The statement comes from the table's own class, with the same kind and the same month,
        // so both benchmarks ask the database the same question. The query is built anew in the
        // loop, so preparing it counts here too.
        TFrameMonthHyou::BindHyouSql(q, ssDeru, false, false, kMonthStart, kMonthEnd);
        q.open();
        zk::Currency sum;
        int rows = 0;
        while (q.next()) {
            benchmark::DoNotOptimize(q.field(0).asDate());
            benchmark::DoNotOptimize(q.field(1).asInt());
            sum += q.field(2).asCurrency();
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(rows);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared first and so destroyed last: the folder is removed after the database module that
    // has its file open there.
    QTemporaryDir home;
    UseScratchHome(home);
    // Qt picks its platform while QApplication is constructed, so this has to come before it. A
    // value set from outside wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("bench.fdb"));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!OpenNewBenchBook(dm, file)) return 1;
    g_dm = &dm;
    // The helpers read g_dm, so it is set first. The categories must exist before HimokuListSet
    // runs and before fillBook reads the codes from the table.
    addCategories(kMonthCategories);
    dm.HimokuListSet();
    fillBook();
    CommonState().SetIncludeReseved(false);
    CommonState().SetTokubetuShow(false);
    CreateYosanWarns(dm);
    {
        // The inner block ends the life of the module and the frame before the budget warnings are
        // freed and the book is logged out.
        TMeisaiDatMod mod(dm);
        mod.SetSyuSiIdo(ssDeru);
        mod.SetOrigin(TOrigin(ssDeru));
        mod.SetDataStyle(dsNormal);
        mod.SetCurrentNendo(2024);
        mod.SetCurrentGetudo(5);
        // Every category open, so each has its own row.
        if (TTree* tree = mod.SyuSiIdoHimokuTree()) {
            // An explicit stack walks the tree from the top node down. A null entry, the top node
            // included, is skipped.
            std::vector<TNode*> open{tree->TopNode()};
            while (!open.empty()) {
                TNode* n = open.back();
                open.pop_back();
                if (!n) continue;
                n->SetExpanded(true);
                for (TNode* child : n->ChildList()) open.push_back(child);
            }
        }
        g_mod = &mod;
        TFrameMonthHyou* made = TFrameMonthHyou::CreateFrameHyou(nullptr, ssDeru, &mod);
        // The frame is made without a parent widget, so this pointer owns it. Being declared after
        // mod, it is destroyed before the module it was given.
        std::unique_ptr<TFrameMonthHyou> frame(made);
        frame->SetShowYosanRitu(true);
        frame->resize(1200, 800);
        // One untimed filling, so that the row count and the month total can be printed before the
        // measurement starts.
        frame->NormalHyouSet(QDate(2024, 5, 10), kMonthStart, kMonthEnd, nullptr, false, true);
        g_frame = frame.get();
        std::printf("machine: %s\n", BenchMachine().c_str());
        std::printf("%d lines, %d in the month over %d categories; table rows %d, month total %s\n", kLines,
                    kMonthLines, g_categories, frame->Hyou()->RowCount(),
                    qPrintable(frame->Hyou()->GetData(frame->SumCol(), frame->ALLGoukeiRow()).toString()));

        // The two benchmarks take turns over five rounds of five iterations, so a machine that
        // slows down or speeds up midway affects both sides.
        for (int round = 0; round < 5; ++round) {
            benchmark::RegisterBenchmark("MonthGrouped", BM_MonthGrouped)->Iterations(5)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("MonthTable", BM_MonthTable)->Iterations(5)->Unit(benchmark::kMillisecond);
        }
        benchmark::Initialize(&argc, argv);
        FastestRunReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.printRatio("expense month table (3,000 lines)", "MonthTable", "MonthGrouped");
        if (reporter.milliseconds("MonthTable") >= 0)
            reporter.printFigure("expense month table", reporter.milliseconds("MonthTable"), "ms");
        // Cleared while the objects still exist, so no global is left pointing at a destroyed
        // frame or module.
        g_frame = nullptr;
        g_mod = nullptr;
    }
    FreeYosanWarns();
    dm.LogOut(false, true);
    return 0;
}
