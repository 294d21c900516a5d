// A saving program killed at any moment: every voucher in the book is whole
// (its header and all of its lines, their names registered) or absent, and
// a voucher being moved to another month is in one month or the other.
#include "EntryBookFixture.h"
#include "SavedMonthFixture.h"

#include "BookList.h"
#include "BookRepair.h"
#include "CrashHarness.h"
#include "ConnectionString.h"
#include "LongKillRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

using namespace zk::entrytest;

namespace {

constexpr int kLinesPerVoucher = 20;

// Saves receipts of 20 lines, each with a new shop and new item names, one
// after another, the way the expense screen saves them.
ZK_CRASH_WRITER(SaveReceipts)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) {
        std::fprintf(stderr, "no book: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(2);
    }
    TMeisaiDatMod mod(dm);
    mod.SetSyuSiIdo(ssDeru);
    mod.SetOrigin(ogDeru);
    mod.SetDataStyle(dsReceipt);
    mod.SetSimeBiCODE(ogDeru);
    mod.SetDefaultReceiptAiteCODE(kCash);
    mod.ReceiptListSet(false, 2024, 5, false, -1, -1);
    const QString run = QString::number(QCoreApplication::applicationPid());
    zk::test::CrashWriterReady();
    for (int n = 0;; ++n) {
        mod.SetNormalDate(QDate(2024, 5, 1 + n % 28));
        mod.NewReceipt(nullptr);
        mod.SiwakeHeaderClt.Edit();
        mod.SiwakeHeaderClt.FieldByName(QStringLiteral("ShopName")).SetText(QStringLiteral("店%1-%2").arg(run).arg(n));
        mod.SiwakeHeaderClt.Post();
        for (int i = 1; i <= kLinesPerVoucher; ++i) {
            mod.MeisaiClt.Append();
            mod.MeisaiClt.FieldByName(QStringLiteral("KARICODE")).SetValue(i % 2 ? kGroceries : kDrinks);
            mod.MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).SetValue(QVariant::fromValue(zk::Currency::fromInt(i)));
            mod.MeisaiClt.FieldByName(QStringLiteral("HinmeiName")).SetText(QStringLiteral("品%1-%2-%3").arg(run).arg(n).arg(i));
            mod.MeisaiClt.Post();
        }
        if (!mod.ApplyUpdatesExecute(nullptr)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

// Moves the May bill 903 to June and back again and again, as the month
// change's 実行 does.
ZK_CRASH_WRITER(MoveBillMonth)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) {
        std::fprintf(stderr, "no book: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(2);
    }
    TMeisaiDatMod mod(dm);
    mod.SetSyuSiIdo(ssDeru);
    mod.SetOrigin(ogDeru);
    mod.SetDataStyle(dsBill);
    mod.SetSimeBiCODE(ogDeru);
    mod.SetDefaultReceiptAiteCODE(kCash);
    int month = 0;
    for (int m : {5, 6}) {
        mod.ReceiptListSet(false, 2024, m, false, -1, -1);
        if (mod.ReceiptListClt.Locate(QStringLiteral("DATANO"), 903)) {
            month = m;
            break;
        }
    }
    if (!month) {
        std::fprintf(stderr, "no bill 903\n");
        std::exit(4);
    }
    mod.OpenDenpyou(false, -1);
    zk::test::CrashWriterReady();
    for (;;) {
        month = month == 5 ? 6 : 5;
        if (!mod.DoChangeGetudo(QDate(2024, month, 1))) {
            std::fprintf(stderr, "move failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

class MeisaiSaveKill : public EntryBookFixture {};
class MonthMoveKill : public SavedMonthFixture {};

TEST_F(MeisaiSaveKill, EveryVoucherIsWholeOrAbsentAfterAKill)
{
    dm.LogOut(false, true);  // the book is the writer's alone
    int vouchers = 0;         // at the last check
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("SaveReceipts"), {file}), zk::test::kDefaultKillTrials,
        [&](const zk::test::KillTrial& trial) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            zk::db::Connection c(other());
            c.open();
            auto one = [&c](const char* text) {
                zk::db::Query q(c);
                q.setSql(QString::fromUtf8(text));
                q.open();
                return q.next() ? q.field(0).asInt64() : -1;
            };
            const qint64 now = one("SELECT COUNT(*) FROM SIWAKE_HEADER WHERE DELETED = FALSE");
            EXPECT_EQ(one("SELECT COUNT(*) FROM SIWAKE_HEADER H WHERE (SELECT COUNT(*) FROM SIWAKE M WHERE "
                          "M.RECEIPTNO = H.DATANO AND M.DELETED = FALSE) <> 20 OR (SELECT SUM(M.KINGAKU) FROM "
                          "SIWAKE M WHERE M.RECEIPTNO = H.DATANO) <> 210"),
                      0)
                << "a voucher without all of its lines";
            EXPECT_EQ(one("SELECT COUNT(*) FROM SIWAKE M WHERE NOT EXISTS (SELECT 1 FROM SIWAKE_HEADER H WHERE "
                          "H.DATANO = M.RECEIPTNO)"),
                      0)
                << "lines without their voucher";
            EXPECT_EQ(one("SELECT COUNT(*) FROM SIWAKE M WHERE NOT EXISTS (SELECT 1 FROM HINMEI I WHERE I.CODE = "
                          "M.HINMEICODE) OR NOT EXISTS (SELECT 1 FROM SHOP S WHERE S.CODE = M.SHOPCODE)"),
                      0)
                << "lines naming an item or shop the book does not have";
            EXPECT_EQ(one("SELECT COUNT(*) FROM SIWAKE_HEADER H WHERE NOT EXISTS (SELECT 1 FROM SHOP S WHERE S.CODE = "
                          "H.SHOPCODE AND S.NAME STARTING WITH '店')"),
                      0)
                << "a voucher without its new shop";
            // Every voucher reported saved is there; the kill may have come
            // after a commit and before its report.
            EXPECT_GE(now, vouchers + trial.unitsDone);
            EXPECT_LE(now, vouchers + trial.unitsDone + 1);
            vouchers = int(now);
        });
    EXPECT_GT(vouchers, 0);
}

// The long run (scripts/kill-run.sh saver; minutes, so not part of the
// suite): the saver killed again and again beside another program on the
// book, judged only at the end (LongKillRun.h).
TEST_F(MeisaiSaveKill, DISABLED_ManyKillsBesideAnotherProgram)
{
    dm.LogOut(false, true);
    zk::test::KillManyTimesBesideAnotherProgram(file, zk::test::WriterArgs(QStringLiteral("SaveReceipts"), {file}));
}

TEST_F(MonthMoveKill, AMovedVoucherIsInOneMonthOrTheOther)
{
    dm.LogOut(false, true);  // the book is the writer's alone
    int moves = 0;
    zk::test::KillDuring(
        // One row's update per move: fewer trials than a save of many rows needs
        // (each trial starts a writer that opens the book).
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("MoveBillMonth"), {file}), 5,
        [&](const zk::test::KillTrial& trial) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            zk::db::Connection c(other());
            c.open();
            auto one = [&c](const char* text) {
                zk::db::Query q(c);
                q.setSql(QString::fromUtf8(text));
                q.open();
                return q.next() ? q.field(0).asInt64() : -1;
            };
            const qint64 now = one("SELECT EXTRACT(MONTH FROM GETUDO) FROM SIWAKE_HEADER WHERE DATANO = 903 AND "
                                   "EXTRACT(YEAR FROM GETUDO) = 2024 AND EXTRACT(DAY FROM GETUDO) = 1");
            EXPECT_TRUE(now == 5 || now == 6) << "the first of May or of June 2024, not " << now;
            EXPECT_EQ(one("SELECT COUNT(*) FROM SIWAKE WHERE RECEIPTNO = 903 AND DELETED = FALSE"), 3)
                << "the bill keeps its lines";
            EXPECT_EQ(one("SELECT COUNT(*) FROM SIWAKE_HEADER WHERE DATANO = 903"), 1);
            moves += trial.unitsDone;
        });
    EXPECT_GT(moves, 0);
}

}  // namespace
