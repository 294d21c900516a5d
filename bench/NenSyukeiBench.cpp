// Yearly totals of one fiscal year over a generated book of 100,000 journal
// lines and 60 categories: TNenSyukeiData::CalcExec (last year and this year,
// month columns, budget, roll-up, results) against the single grouped SELECT
// that yields the same monthly sums per category, read through the same
// database layer, in one run.
#include "BenchSupport.h"
#include "CommonState.h"
#include "CreateDatMod.h"
#include "NenSyukei.h"
#include "Query.h"
#include "YearlySums.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <deque>
#include <map>

namespace {

// The lines are spread over kYear and the year before it, so one year gets roughly half of them.
constexpr int kLines = 100000;
constexpr int kYear = 2024;

// source holds pointers to the elements of records, so a Book must stay where it is and not be
// copied. A deque keeps its elements in place when more are appended, where a vector could move
// them.
struct Book {
    QString file;
    std::deque<THimokuData> records;
    TNenSyukeiPlainSource source;
    TNenSyukeiParentTree tree;
    std::vector<int> expense, income, accounts;
};
Book* g_book = nullptr;

// Fills the fields that roots and categories share, and returns the stored record so that a caller
// can set more, as makeModel does with the opening balance of the accounts. An oya of 0 marks a
// root.
THimokuData& addRecord(Book& b, int code, int nodeType, THimokuBunrui bunrui, TBunrui1 bu1, bool kari, int oya)
{
    THimokuData& h = b.records.emplace_back();
    h.Code = code;
    h.DataName = QStringLiteral("費目%1").arg(code);
    h.NodeType = THimokuNodeType(nodeType);
    h.Bunrui = bunrui;
    h.Bunrui1 = bu1;
    h.Kari = kari;
    h.OyaCode = oya;
    h.Simebi = 31;
    h.Visible = true;
    return h;
}

// 60 categories: 44 expense, 10 income and 6 accounts, under their roots.
void makeModel(Book& b)
{
    // The five roots. The categories below hang under 2, 1 and 51 through their last argument,
    // which has to be one of these codes.
    addRecord(b, 1, 20, 1, bu1Iri, false, 0);
    addRecord(b, 2, 20, 2, bu1Deru, true, 0);
    addRecord(b, 3, 20, 3, bu1Non, true, 0);
    addRecord(b, 51, 20, 51, bu1Sisan, true, 0);
    addRecord(b, 52, 20, 52, bu1Fusai, false, 0);
    // The codes do not overlap: expenses are 101 to 144, income 150 to 159, and the accounts 100
    // and 160 to 164. The dictionaries below are keyed by code, so a code used twice would lose a
    // record.
    for (int i = 0; i < 44; ++i) b.expense.push_back(101 + i);
    for (int i = 0; i < 10; ++i) b.income.push_back(150 + i);
    b.accounts = {100, 160, 161, 162, 163, 164};
    for (int c : b.expense) addRecord(b, c, 60, 2, bu1Deru, true, 2);
    for (int c : b.income) addRecord(b, c, 60, 1, bu1Iri, false, 1);
    for (int c : b.accounts) addRecord(b, c, 60, 55, bu1Sisan, true, 51).SyokiZan = zk::Currency::fromInt(100000);
    // The lists and dictionaries share the same records. The roots are included, so Deru gets 45
    // entries and Iri 11, while the accounts are found just through All and the dictionaries.
    for (THimokuData& h : b.records) {
        b.source.All.push_back(&h);
        if (h.Bunrui1 == bu1Iri) b.source.Iri.push_back(&h);
        if (h.Bunrui1 == bu1Deru) b.source.Deru.push_back(&h);
        b.source.AllDic.insert(h.Code, &h);
        b.source.SimuTreeDic.insert(h.Code, &h);
    }
    // The tree is built from source.All, so it has to wait until that list is complete.
    b.tree = TNenSyukeiParentTree::FromRecords(b.source.All);
}

// Reads the path from g_book, so main sets the pointer and the file name before anything connects.
zk::db::ConnectionParams params()
{
    zk::db::ConnectionParams p;
    p.database = g_book->file;
    return p;
}

// Lines over the shown year and the year before, nine in ten expenses paid
// from an account, the rest income into one; a few scheduled and deleted.
void fillJournal(Book& b)
{
    zk::db::Connection c(params());
    c.open();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral(
        "INSERT INTO SIWAKE (RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, RESERVED, DELETED, IDENTKEY, "
        "UPDATEUSER, UPDATETIME) VALUES (:D, :KARI, :KASI, :G, 1, :R, :DEL, 1, 'BENCH', CURRENT_TIMESTAMP)"));
    q.prepare();
    // The parameters are looked up by name once and then reused, which spares six lookups per line
    // over 100,000 lines. They belong to q, so they are good for as long as q keeps this
    // statement.
    zk::db::Param& d = q.param(QStringLiteral("D"));
    zk::db::Param& kari = q.param(QStringLiteral("KARI"));
    zk::db::Param& kasi = q.param(QStringLiteral("KASI"));
    zk::db::Param& g = q.param(QStringLiteral("G"));
    zk::db::Param& r = q.param(QStringLiteral("R"));
    zk::db::Param& del = q.param(QStringLiteral("DEL"));
    const QDate first(kYear - 1, 1, 1);
    quint32 seed = 12345;
    auto rnd = [&seed](quint32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < kLines; ++i) {
        // 731 is 365 days of 2023 plus 366 of 2024, so the dates end on 31 December 2024; another
        // kYear may need another count. The first draw: the seed becomes 87,628,868, shifted by 8
        // bits 342,300, modulo 731 192, which gives 12 July 2023.
        d.setDate(first.addDays(rnd(731)));
        const int account = b.accounts[rnd(quint32(b.accounts.size()))];
        // 0 to 8 out of ten values make an expense, with the account on the paying side; a 9 makes
        // an income, with the account on the receiving side.
        if (rnd(10) < 9) {
            kari.setInt(b.expense[rnd(quint32(b.expense.size()))]);
            kasi.setInt(account);
        } else {
            kari.setInt(account);
            kasi.setInt(b.income[rnd(quint32(b.income.size()))]);
        }
        g.setCurrency(zk::Currency::fromInt(100 + rnd(50000)));
        r.setBool(rnd(50) == 0);
        del.setBool(rnd(100) == 0);
        q.execute();
    }
    t.commit();
}

// ------------------------------------------------------------ baseline


// ------------------------------------------------------------ benchmarks

void BM_NenSyukei(benchmark::State& state)
{
    // Connecting and constructing the data object happen before the loop, so the time covers
    // CalcExec alone. The same object is recalculated in successive iterations.
    zk::db::Connection c(params());
    c.open();
    TNenSyukeiData data(c, nullptr, g_book->source);
    data.SetGetudoMode(false);
    for (auto _ : state) {
        data.CalcExec(kYear, g_book->tree);
        benchmark::DoNotOptimize(data.GetSyusiSumData(stSyusi)->Gaku[13]);
    }
    // Counts the journal lines as items, so the report also shows lines per second, on the same
    // basis as the baseline.
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_GroupedSelect(benchmark::State& state)
{
    zk::db::Connection c(params());
    c.open();
    for (auto _ : state) {
        // Asks for both years because CalcExec fills the year before as well.
        MonthSums s = groupedSelect(c, kYear - 1, kYear);
        benchmark::DoNotOptimize(s.size());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// Both give the same monthly sums of every expense category.
bool sameSums()
{
    zk::db::Connection c(params());
    c.open();
    const MonthSums base = groupedSelect(c, kYear - 1, kYear);
    TNenSyukeiData data(c, nullptr, g_book->source);
    data.SetGetudoMode(false);
    data.CalcExec(kYear, g_book->tree);
    for (int code : g_book->expense) {
        const TNenSyukeiRec* r = data.GetDataByCode(stDeru, code);
        for (int m = 1; m <= 12; ++m) {
            const auto get = [&](int ym) {
                // The key is the category and year * 100 + month. For code 101 and month 5,
                // Gaku[5] is held against {101, 202405} and GakuB[5] against {101, 202305}.
                const auto it = base.find({code, ym});
                // A month without lines has no row in the grouped result, so a missing key counts
                // as a default amount and not as a difference.
                return it == base.end() ? zk::Currency() : it->second;
            };
            if (r->Gaku[std::size_t(m)] != get(kYear * 100 + m) || r->GakuB[std::size_t(m)] != get((kYear - 1) * 100 + m))
                return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Book book;
    // Set before the file name is used, since params() reads it through this pointer.
    g_book = &book;
    book.file = dir.filePath(QStringLiteral("bench.fdb"));
    if (!CreateNewKakeiboDB(book.file, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {})) return 1;
    makeModel(book);
    fillJournal(book);
    // Set before the first CalcExec: sameSums compares its month columns with plain calendar
    // months of kYear.
    CommonState().SetMainSimeTuki(12);
    CommonState().SetMainNendoShift(0);
    // The answer is printed and does not stop the run, so look at this line before relying on the
    // ratio.
    std::printf("same monthly sums: %s\n", sameSums() ? "yes" : "NO");

    // Alternate ours and the baseline so drift of the machine hits both.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("GroupedSelect", BM_GroupedSelect)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("NenSyukei", BM_NenSyukei)->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("yearly totals of 100000 lines", "NenSyukei", "GroupedSelect");
    return 0;
}
