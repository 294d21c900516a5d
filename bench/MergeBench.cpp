// The merge of a phone book into its PC book, in one run: a phone book with
// 1,000 new categories and 20,000 new names (18,000 items, 1,000 shops,
// 1,000 persons) merged whole (reading the phone book, login, status check,
// the matching on the scratch tables, the registrations, the bookkeeping,
// commit; no safety copy), against the same registrations done directly:
// for each category a generator number, its row and its mapping row, for
// each name its reading and the book's get-or-create procedure, all in one
// transaction through the database layer. Each run starts from the same
// copy of the PC book, whose copying is not timed.
#include "AimaiConvert.h"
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

// main builds a PC book and a phone book, puts the new names into the phone book and sets the PC
// book aside as the pristine copy. Both benchmarks then replace the working PC book with that copy
// and write into it, one through TDatModMerge and one through prepared statements. They share the
// three paths below, which main must set before anything runs. The phone book is not replaced
// between runs.
constexpr int kCategories = 1000;
constexpr int kItems = 18000, kShops = 1000, kPersons = 1000;
const QString kBook = QStringLiteral("ベンチの家計簿");

QString g_pristine, g_pc, g_phone;

void BM_Merge(benchmark::State& state)
{
    for (auto _ : state) {
        FreshBookCopy(state, g_pristine, g_pc);
        // The merge object lives for one iteration, so it is gone before the next copy overwrites
        // the book. Its construction and destruction count as merge time.
        TDatModMerge merge;
        QString id, name;
        if (!merge.MergeKakeibo(g_phone, QStringLiteral("2025/01/12 8:00:00"), id, name))
            state.SkipWithError("not merged");
    }
}

void BM_RegisterDirectly(benchmark::State& state)
{
    for (auto _ : state) {
        FreshBookCopy(state, g_pristine, g_pc);
        zk::db::ConnectionParams p;
        p.database = g_pc;
        zk::db::Connection c(p);
        // Opening the connection is inside the timed part, as is closing it at the end.
        c.open();
        zk::db::Transaction t(c);
        t.start();
        zk::db::Query gen(c, &t), himoku(c, &t), relation(c, &t), hinmei(c, &t), shop(c, &t), person(c, &t);
        // RDB$DATABASE holds exactly one row, so one select advances the sequence by one.
        gen.setSql(QStringLiteral("SELECT GEN_ID(HIMOKU, 1) FROM RDB$DATABASE"));
        // CODE also serves as POS, and NAME also as AIMAI; each of these parameters is bound once
        // and fills both places.
        himoku.setSql(QStringLiteral(
            "INSERT INTO HIMOKU (CODE, POS, NAME, AIMAI, NODETYPE, BUNRUI, OYACODE, OTHERCODE, AITECODE, VISIBLE, "
            "SYSTEM, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:CODE, :CODE, :NAME, :NAME, 60, 2, 2, 0, "
            "NULL, TRUE, FALSE, FALSE, :IK, 'phone', CURRENT_TIMESTAMP)"));
        // The mapping row ties a number of the phone's side to the code just drawn here: for i =
        // 5, CHILD_NO is 1005, IDENTKEY is 5 and PARENT_NO is the generated code.
        relation.setSql(QStringLiteral(
            "INSERT INTO RELATION (RELATION_NO, SYNC_REV, TABLE_NO, CHILD_NO, IDENTKEY, PARENT_NO, UPDATEUSER, "
            "UPDATETIME) VALUES (2, 0, 3, :CHILD, :IK, :CODE, 'bench', CURRENT_TIMESTAMP)"));
        hinmei.setSql(QStringLiteral("EXECUTE PROCEDURE HINMEI_PROC(:IN_NAME, :IN_AIMAI, 1, 100, 1, 0, 'bench', "
                                     "FALSE, FALSE)"));
        shop.setSql(QStringLiteral("EXECUTE PROCEDURE SHOP_PROC(:IN_NAME, :IN_AIMAI, FALSE, 'bench')"));
        person.setSql(QStringLiteral("EXECUTE PROCEDURE PERSON_PROC(:IN_NAME, :IN_AIMAI, FALSE, FALSE, 'bench')"));
        for (int i = 1; i <= kCategories; ++i) {
            // The code must be fetched before the two inserts, as both the category row and its
            // mapping row carry it. The cursor is closed so that the next round can open the
            // statement again and draw a new number.
            gen.open();
            gen.next();
            const int code = gen.field(0).asInt();
            gen.close();
            himoku.param(QStringLiteral("CODE")).setInt(code);
            himoku.param(QStringLiteral("NAME")).setString(QStringLiteral("費目%1").arg(i));
            himoku.param(QStringLiteral("IK")).setInt(i);
            himoku.execute();
            relation.param(QStringLiteral("CHILD")).setInt(1000 + i);
            relation.param(QStringLiteral("IK")).setInt(i);
            relation.param(QStringLiteral("CODE")).setInt(code);
            relation.execute();
        }
        // The three procedures take the same two named parameters, so one loop body serves them.
        // The tuples hold pointers because the prepared queries are to be reused, not copied;
        // 18,000, 1,000 and 1,000 calls make the 20,000 names.
        for (const auto& [q, prefix, n] : {std::tuple{&hinmei, "品名", kItems}, std::tuple{&shop, "店", kShops},
                                          std::tuple{&person, "人", kPersons}})
            for (int i = 1; i <= n; ++i) {
                const QString name = QString::fromUtf8(prefix) + QString::number(i);
                q->param(QStringLiteral("IN_NAME")).setString(name);
                // The reading is computed for each name inside the timed loop, so its cost is part
                // of the direct side too.
                q->param(QStringLiteral("IN_AIMAI")).setString(GetAimaiText(name));
                q->execute();
                q->close();
            }
        t.commit();
        // Closed before the iteration ends, because the next run deletes and replaces the file at
        // g_pc.
        c.close();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // The environment has to be in place before QApplication is constructed, as Qt reads the
    // platform name there.
    UseMergeBenchHome(dir);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UpdateUserName = QStringLiteral("bench");
    YesToEverything yes;
    // From here on the questions asked through the prompt are answered with Yes, so the run cannot
    // stop to wait for a user.
    zk::PromptScope scope(yes);

    g_pc = dir.filePath(QStringLiteral("pc.fdb"));
    g_pristine = dir.filePath(QStringLiteral("pristine.fdb"));
    // The PC book must exist and be registered first, since the phone book is made from it by its
    // registered name.
    if (!MakeMergeBenchBook(dir, kBook, g_pc)) return 1;
    g_phone = dir.filePath(QStringLiteral("phone.ib"));
    if (!MakeMergeBenchPhone(kBook, ovInterbase2020, g_phone)) return 1;
    TPhoneSimulator phone(g_phone);
    phone.Adopt(QStringLiteral("端末A"));
    phone.AddCategories(QStringLiteral("費目"), kCategories);
    phone.AddNames(QStringLiteral("HINMEI"), QStringLiteral("品名"), kItems);
    phone.AddNames(QStringLiteral("SHOP"), QStringLiteral("店"), kShops);
    phone.AddNames(QStringLiteral("PERSON"), QStringLiteral("人"), kPersons);
    // Copied after the phone book was made, so whatever its creation recorded in the PC book is in
    // the pristine copy as well. An earlier copy could lack what the merge needs to recognise the
    // phone.
    if (!QFile::copy(g_pc, g_pristine)) return 1;
    std::printf("machine: %s\nphone book: %d new categories, %d new names\n", BenchMachine().c_str(), kCategories,
                kItems + kShops + kPersons);

    // A run consumes its book copy, so each registration has one iteration, and two rounds
    // alternate the sides.
    for (int round = 0; round < 2; ++round) {
        benchmark::RegisterBenchmark("RegisterDirectly", BM_RegisterDirectly)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Merge", BM_Merge)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, seconds] : reporter.seconds) std::printf("TIME %-20s %.0f ms\n", name.c_str(), seconds);
    reporter.printRatio("merge / direct registrations", "Merge", "RegisterDirectly");
    return 0;
}
