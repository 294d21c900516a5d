// The merge of a phone book's journal lines, in one run: 10,000 new lines in
// 1,000 receipts and 1,000 changed single lines merged whole (reading the
// phone book, login, status check, the matching on the scratch tables, the
// voucher, update, insert and voucher passes, item use, the bookkeeping,
// commit; no safety copy), against the same rows written directly: the
// receipts and their lines inserted with their mapping rows and the changed
// lines updated by key, all in one transaction through the database layer.
// Each run starts from the same copy of the PC book, whose copying is not
// timed.
#include "AppRegistry.h"
#include "BenchSupport.h"
#include "MergeBenchSupport.h"
#include "BookList.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatModMerge.h"
#include "DatModNewChild.h"
#include "PhoneSimulator.h"
#include "Prompt.h"
#include "Query.h"
#include "SyncFiles.h"
#include "Transaction.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// main seeds a PC book with single lines, makes a phone book from it, adds receipts and changes
// the single lines on the phone, and then sets the PC book aside as the pristine copy. Both
// benchmarks start from that copy and apply the same volume of work, one through TDatModMerge and
// one through prepared statements. The paths and g_firstPcLine link the setup to the runs, so main
// must fill them first. The order of the setup matters, because the phone can change just those
// lines that existed when it was made.
constexpr int kReceipts = 1000, kLinesEach = 10, kChanged = 1000;
const QString kLinesBook = QStringLiteral("ベンチの家計簿");

QString g_linesPristine, g_linesPc, g_linesPhone;
// First key of the seeded single lines. They were drawn one after another, so the direct side
// reaches them as g_firstPcLine + i for i from 0 to 999.
int g_firstPcLine = 0;

void BM_MergeLines(benchmark::State& state)
{
    for (auto _ : state) {
        FreshBookCopy(state, g_linesPristine, g_linesPc);
        TDatModMerge merge;
        QString id, name;
        if (!merge.MergeKakeibo(g_linesPhone, QStringLiteral("2025/01/12 8:00:00"), id, name))
            state.SkipWithError("not merged");
        else if (merge.InsertCount() != kReceipts * kLinesEach || merge.UpdateCount() != kChanged)
            state.SkipWithError("wrong counts");
    }
}

void BM_WriteDirectly(benchmark::State& state)
{
    for (auto _ : state) {
        FreshBookCopy(state, g_linesPristine, g_linesPc);
        zk::db::ConnectionParams p;
        p.database = g_linesPc;
        zk::db::Connection c(p);
        c.open();
        zk::db::Transaction t(c);
        t.start();
        zk::db::Query keys(c, &t), header(c, &t), line(c, &t), relation(c, &t), update(c, &t);
        // Reserves n consecutive numbers in one round trip and returns the first. GEN_ID gives the
        // value after the step: with the sequence at 1,000 and n = 10,000 it returns 11,000, and
        // 11,000 - 10,000 + 1 = 1,001 is the first free number. The sequence name goes in as text,
        // since an identifier cannot be a parameter.
        const auto take = [&keys](const char* sequence, int n) {
            keys.setSql(QStringLiteral("SELECT GEN_ID(%1, CAST(:N AS INTEGER)) FROM RDB$DATABASE").arg(QLatin1String(sequence)));
            keys.param(QStringLiteral("N")).setInt(n);
            keys.open();
            keys.next();
            const int last = keys.field(0).asInt();
            keys.close();
            return last - n + 1;
        };
        // The day is bound once and fills both RECDATE and GETUDO.
        header.setSql(QStringLiteral(
            "INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, HIMOKUCODE, SHOPCODE, STYLE, ORIGIN, GETUDO, RECKIND, DELETED, "
            "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:NO, :D, 101, 0, 2, 1, :D, 0, FALSE, :IK, 'phone', :UT)"));
        line.setSql(QStringLiteral(
            "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
            "PERSONCODE, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:NO, :D, "
            ":G, 101, 100, 100, 1, 0, 0, 0, FALSE, :R, 2, 1, FALSE, :IK, 'bench', :UT)"));
        // One statement serves both kinds of mapping row: T is 1 for a receipt header and 2 for a
        // line.
        relation.setSql(QStringLiteral(
            "INSERT INTO RELATION (RELATION_NO, SYNC_REV, TABLE_NO, CHILD_NO, IDENTKEY, PARENT_NO, UPDATEUSER, "
            "UPDATETIME) VALUES (2, 0, :T, :CHILD, :IK, :NO, 'bench', CURRENT_TIMESTAMP)"));
        update.setSql(QStringLiteral(
            "UPDATE SIWAKE SET KINGAKU = :K, UPDATEUSER = 'phone', UPDATETIME = :UT WHERE DATANO = :NO"));
        const QDate day(2025, 1, 9);
        const QDateTime at(day, QTime(12, 0));
        int voucher = take("SIWAKE_HEADER", kReceipts);
        // Both number blocks are taken before the loops, so the inserts need no further trip to
        // the sequences.
        int key = take("SIWAKE", kReceipts * kLinesEach);
        // voucher advances once per receipt, while key runs on through all receipts: with r = 3
        // and l = 4 the line gets the 35th number of its block.
        for (int r = 0; r < kReceipts; ++r, ++voucher) {
            header.param(QStringLiteral("NO")).setInt(voucher);
            header.param(QStringLiteral("D")).setDate(day);
            header.param(QStringLiteral("IK")).setInt(r);
            header.param(QStringLiteral("UT")).setDateTime(at);
            header.execute();
            relation.param(QStringLiteral("T")).setInt(1);
            // The child numbers are made up for this side. Those of the headers and those of the
            // lines are kept apart by TABLE_NO, so the two ranges need not be disjoint.
            relation.param(QStringLiteral("CHILD")).setInt(100000 + r);
            relation.param(QStringLiteral("IK")).setInt(r);
            relation.param(QStringLiteral("NO")).setInt(voucher);
            relation.execute();
            for (int l = 0; l < kLinesEach; ++l, ++key) {
                line.param(QStringLiteral("NO")).setInt(key);
                line.param(QStringLiteral("D")).setDate(day);
                line.param(QStringLiteral("G")).setInt(l + 1);
                // RECEIPTNO carries the voucher number of the header written just before, which is
                // what ties the ten lines to their receipt.
                line.param(QStringLiteral("R")).setInt(voucher);
                line.param(QStringLiteral("IK")).setInt(key);
                line.param(QStringLiteral("UT")).setDateTime(at);
                line.execute();
                relation.param(QStringLiteral("T")).setInt(2);
                relation.param(QStringLiteral("CHILD")).setInt(200000 + key);
                relation.param(QStringLiteral("IK")).setInt(key);
                relation.param(QStringLiteral("NO")).setInt(key);
                relation.execute();
            }
        }
        for (int i = 0; i < kChanged; ++i) {
            // The seeded lines all hold 500 and get 1 to 1,000 here. For i = 499 the amount stays
            // the same, but the row is still written because the user and time are set with it.
            update.param(QStringLiteral("K")).setInt(i + 1);
            update.param(QStringLiteral("UT")).setDateTime(at);
            update.param(QStringLiteral("NO")).setInt(g_firstPcLine + i);
            update.execute();
        }
        t.commit();
        c.close();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    UseMergeBenchHome(dir);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UpdateUserName = QStringLiteral("bench");
    YesToEverything yes;
    zk::PromptScope scope(yes);

    g_linesPc = dir.filePath(QStringLiteral("pc.fdb"));
    g_linesPristine = dir.filePath(QStringLiteral("pristine.fdb"));
    if (!MakeMergeBenchBook(dir, kLinesBook, g_linesPc)) return 1;
    {
        // The PC's single lines that the phone will change, under keys of the sequence.
        zk::db::ConnectionParams p;
        // The connection and the query live in this block, so they are closed before the phone
        // book is made from the same file.
        p.database = g_linesPc;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        // The block's body uses :K for its own variable. With parameter checking on, that would be
        // taken for a named parameter, so the one real input is the positional question mark.
        q.setParamCheck(false);
        // The lines are inserted on the server in one call instead of 1,000. STYLE 1 and the user
        // 'bench' are what the phone's UPDATE below selects by, and the fixed time in December
        // 2024 lies before the phone's change.
        q.setSql(QStringLiteral(
            "EXECUTE BLOCK (N INTEGER = ?) RETURNS (FIRST_NO INTEGER) AS DECLARE I INTEGER = 0; DECLARE K INTEGER; BEGIN "
            "WHILE (I < N) DO BEGIN K = GEN_ID(SIWAKE, 1); IF (I = 0) THEN FIRST_NO = K; "
            "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
            "PERSONCODE, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:K, "
            "'2024-12-01', 1, 101, 100, 500, 1, 0, 0, 0, FALSE, 0, 1, 1, FALSE, :K, 'bench', '2024-12-01 10:00:00'); "
            "I = I + 1; END SUSPEND; END"));
        q.param(0).setInt(kChanged);
        q.open();
        // SUSPEND stands after the loop, so the single result row arrives once all lines are
        // inserted; without this fetch the first key could not be read.
        q.next();
        g_firstPcLine = q.field(0).asInt();
        q.close();
    }
    g_linesPhone = dir.filePath(QStringLiteral("phone.ib"));
    // Made after the seeding, so that the phone book can contain the lines it is going to change.
    if (!MakeMergeBenchPhone(kLinesBook, ovInterbase2020, g_linesPhone)) return 1;
    TPhoneSimulator phone(g_linesPhone);
    phone.Adopt(QStringLiteral("端末A"));
    // The date, the counts and the codes 101 and 100 match what BM_WriteDirectly inserts.
    phone.AddReceipts(QDate(2025, 1, 9), kReceipts, kLinesEach, 101, 100);
    // The new time, January 11, 2025, is later than the seeded one and earlier than the time
    // handed to MergeKakeibo, January 12, so the lines count as changed on the phone since they
    // were written.
    phone.Sql(QStringLiteral("UPDATE SIWAKE SET KINGAKU = KINGAKU + 1, UPDATEUSER = 'phone', UPDATETIME = :UT "
                             "WHERE STYLE = 1 AND UPDATEUSER = 'bench'"),
              {{QStringLiteral("UT"), QDateTime(QDate(2025, 1, 11), QTime(9, 0))}});
    // Taken last, when the PC book holds both the seeded lines and anything the making of the
    // phone book wrote to it.
    if (!QFile::copy(g_linesPc, g_linesPristine)) return 1;
    std::printf("machine: %s\nphone book: %d new lines in %d receipts, %d changed lines\n", BenchMachine().c_str(),
                kReceipts * kLinesEach, kReceipts, kChanged);

    // The direct side and the merge alternate over two rounds, with one iteration per
    // registration.
    for (int round = 0; round < 2; ++round) {
        benchmark::RegisterBenchmark("WriteDirectly", BM_WriteDirectly)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("MergeLines", BM_MergeLines)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, seconds] : reporter.seconds) std::printf("TIME %-20s %.0f ms\n", name.c_str(), seconds);
    // Needs the results of both names, so it follows the complete run.
    reporter.printRatio("merge / direct writes", "MergeLines", "WriteDirectly");
    return 0;
}
