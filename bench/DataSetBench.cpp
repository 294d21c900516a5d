// Client datasets against the bare database layer, in one run:
//  - opening 100,000 journal-like rows into a dataset, against fetching
//    them with a query and reading every column;
//  - applying 10,000 modified rows through the provider, against running
//    the same UPDATE statements directly in one transaction.
#include "BenchSupport.h"
#include "ClientDataSet.h"
#include "Connection.h"
#include "Provider.h"
#include "Query.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <vector>

using namespace zk::ds;

namespace {

constexpr int kRows = 100000;
constexpr int kModified = 10000;
zk::db::ConnectionParams g_book;
int g_round = 0;

const char* kSelect = "SELECT * FROM SIWAKE ORDER BY DATANO";

void makeBook(const QString& path)
{
    g_book.database = path;
    zk::db::Connection c(g_book);
    c.createDatabase();
    {
        zk::db::Query q(c);
        q.setSql(QStringLiteral(
            "CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY, RECDATE DATE, GYONO SMALLINT, "
            "KARICODE INTEGER, KASICODE INTEGER, KINGAKU NUMERIC(18,4), BIKOU VARCHAR(40), "
            "UPDATEUSER VARCHAR(20), UPDATETIME TIMESTAMP, DELETED BOOLEAN)"));
        q.execute();
    }
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("INSERT INTO SIWAKE VALUES (:DATANO, :RECDATE, :GYONO, :KARI, :KASI, :KINGAKU, :BIKOU, "
                            ":UPDATEUSER, :UPDATETIME, FALSE)"));
    q.prepare();
    for (int i = 1; i <= kRows; ++i) {
        q.param(QStringLiteral("DATANO")).setInt(i);
        q.param(QStringLiteral("RECDATE")).setDate(QDate(2024, 1, 1).addDays(i % 366));
        q.param(QStringLiteral("GYONO")).setInt(i % 20 + 1);
        q.param(QStringLiteral("KARI")).setInt(100 + i % 30);
        q.param(QStringLiteral("KASI")).setInt(100);
        q.param(QStringLiteral("KINGAKU")).setCurrency(zk::Currency::fromRaw(int64_t(i) * 1234567 % 100000000));
        if (i % 3) q.param(QStringLiteral("BIKOU")).setNull();
        else q.param(QStringLiteral("BIKOU")).setString(QStringLiteral("備考メモ%1").arg(i % 100));
        q.param(QStringLiteral("UPDATEUSER")).setString(QStringLiteral("hanako"));
        q.param(QStringLiteral("UPDATETIME")).setDateTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
        q.execute();
    }
    t.commit();
}

// ------------------------------------------------------------ loading

void BM_OpenDataSet(benchmark::State& state)
{
    zk::db::Connection c(g_book);
    c.open();
    TDataSetProvider provider(c);
    provider.SetSQL(QString::fromLatin1(kSelect));
    int64_t check = 0;
    for (auto _ : state) {
        TClientDataSet ds;
        ds.SetProvider(&provider);
        ds.Open();
        check += ds.RecordCount();
        state.PauseTiming();
        ds.Close();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(check);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FetchBare(benchmark::State& state)
{
    zk::db::Connection c(g_book);
    c.open();
    int64_t check = 0;
    for (auto _ : state) {
        zk::db::Query q(c);
        q.setSql(QString::fromLatin1(kSelect));
        q.open();
        while (q.next()) {
            check += q.field(0).asInt();
            check += q.field(1).asDate().day();
            check += q.field(2).asInt() + q.field(3).asInt() + q.field(4).asInt();
            check += q.field(5).asCurrency().raw();
            check += q.field(6).asString().size();
            check += q.field(7).asString().size();
            check += q.field(8).asDateTime().time().hour();
            check += q.field(9).asBool();
        }
        q.close();
    }
    benchmark::DoNotOptimize(check);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// ------------------------------------------------------------ applying

// The rows every round changes: every tenth one, a new remark and amount.
struct Change {
    int dataNo;
    QString bikou;
    zk::Currency kingaku;
};
std::vector<Change> changesOfRound(int round)
{
    std::vector<Change> out;
    out.reserve(kModified);
    for (int k = 0; k < kModified; ++k) {
        const int dataNo = 1 + k * (kRows / kModified);
        out.push_back({dataNo, QStringLiteral("変更%1-%2").arg(round).arg(k % 50),
                       zk::Currency::fromInt(round * 1000 + k % 997)});
    }
    return out;
}

void BM_ApplyDataSet(benchmark::State& state)
{
    zk::db::Connection c(g_book);
    c.open();
    TDataSetProvider provider(c);
    provider.SetSQL(QString::fromLatin1(kSelect));
    TClientDataSet ds;
    ds.SetProvider(&provider);
    ds.Open();
    TField& datano = ds.FieldByName(QStringLiteral("DATANO"));
    TField& bikou = ds.FieldByName(QStringLiteral("BIKOU"));
    TField& kingaku = ds.FieldByName(QStringLiteral("KINGAKU"));
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Change> changes = changesOfRound(++g_round);
        ds.First();
        for (const Change& ch : changes) {
            while (datano.AsInteger() != ch.dataNo) ds.Next();
            ds.Edit();
            bikou.SetAsString(ch.bikou);
            kingaku.SetAsCurrency(ch.kingaku);
            ds.Post();
        }
        if (ds.ChangeCount() != kModified) state.SkipWithError("not every row changed");
        state.ResumeTiming();
        if (ds.ApplyUpdates(0) != 0) state.SkipWithError("rows failed");
    }
    state.SetItemsProcessed(state.iterations() * kModified);
}

void BM_ApplyBare(benchmark::State& state)
{
    zk::db::Connection c(g_book);
    c.open();
    zk::db::Query q(c);
    q.setSql(QStringLiteral("UPDATE SIWAKE SET BIKOU = :BIKOU, KINGAKU = :KINGAKU WHERE DATANO = :DATANO"));
    zk::db::Param& pBikou = q.param(QStringLiteral("BIKOU"));
    zk::db::Param& pKingaku = q.param(QStringLiteral("KINGAKU"));
    zk::db::Param& pDataNo = q.param(QStringLiteral("DATANO"));
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Change> changes = changesOfRound(++g_round);
        zk::db::Transaction t(c);
        q.setTransaction(&t);
        state.ResumeTiming();
        t.start();
        for (const Change& ch : changes) {
            pBikou.setString(ch.bikou);
            pKingaku.setCurrency(ch.kingaku);
            pDataNo.setInt(ch.dataNo);
            if (q.execute() != 1) state.SkipWithError("row not found");
        }
        t.commit();
    }
    state.SetItemsProcessed(state.iterations() * kModified);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    makeBook(dir.filePath(QStringLiteral("bench.fdb")));
    // Alternate ours and the baseline so drift of the machine hits both.
    benchmark::RegisterBenchmark("FetchBare", BM_FetchBare)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenDataSet", BM_OpenDataSet)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ApplyBare", BM_ApplyBare)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ApplyDataSet", BM_ApplyDataSet)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("open 100000 rows into a dataset", "OpenDataSet", "FetchBare");
    reporter.printRatio("apply 10000 modified rows", "ApplyDataSet", "ApplyBare");
    return 0;
}
