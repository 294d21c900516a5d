// Every write of the data-operation module killed at any moment: the book
// validates and holds each operation whole or not at all.
#include "OpenBookFixture.h"

#include "Connection.h"
#include "CrashHarness.h"
#include "DatModDataOperation.h"

namespace {

// An operation stopped halfway would leave two values among these rows, and the COUNT(DISTINCT
// ...) checks below would then read 2 instead of 1.
constexpr int kKillLines = 500;
// Each trial starts a writer that logs in to the book first, which is most of
// its time: half the usual trials keep the seven writers within the test
// time on a loaded machine (ZK_KILL_TRIALS still sets a long run).
constexpr int kOperationKillTrials = zk::test::kDefaultKillTrials / 2;

zk::db::ConnectionParams killBook(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

// Opens a connection of its own on each call, so it sees what was committed and nothing of a
// transaction that a killed writer left open. It returns the first column; a query without rows
// gives an empty list.
QVariantList killColumn(const QString& file, const QString& text)
{
    zk::db::Connection c(killBook(file));
    c.open();
    zk::db::Query q(c);
    q.setSql(text);
    q.open();
    QVariantList v;
    while (q.next()) v << q.field(0).asVariant();
    return v;
}

// The first row's value, or 0 when the query gave no row, because QList::value() then hands back a
// default QVariant.
int killInt(const QString& file, const QString& text)
{
    return killColumn(file, text).value(0).toInt();
}

// Lines 1..kKillLines, all on food/cash.
void addKillLines(const QString& file)
{
    zk::db::Connection c(killBook(file));
    c.open();
    // The rows go in as one transaction and carry the same category, user, amount and remark, so
    // the DISTINCT checks hold at 1 even when a writer dies before its first commit.
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE,"
             " PERSONCODE, RESERVED, FIXED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME, BIKOU) VALUES (:NO,"
             " '2026-01-01', 1, 101, 100, 100, 1, 0, 0, 0, False, False, False, :NO, 'fixture',"
             " '2026-01-01 10:00:00', 'R0')");
    for (int i = 1; i <= kKillLines; ++i) {
        q.param("NO").setInt(i);
        q.execute();
    }
    t.commit();
}

// The writer's data module on the book (prompts answer their default: Yes, OK).
struct KillSession {
    // The order of these members matters: scope refers to prompt and op is built on dm, so
    // destruction in reverse order takes op and dm away before the prompt.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TDatMod dm;
    std::unique_ptr<TDatModDataOperation> op;
    explicit KillSession(const QString& file)
    {
        // Differs from the 'fixture' of the inserted rows: a recode that stamped this name on part
        // of the lines would leave two users, which the journal recode test counts.
        UpdateUserName = QStringLiteral("tester");
        AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, file, false));
        // Throws before op exists, so a writer without a book ends here and does not reach its
        // loop.
        if (!dm.OpenKakeibo(QString())) throw std::runtime_error("book did not open");
        op = std::make_unique<TDatModDataOperation>(dm);
    }
    void openAll()
    {
        TSiwakeQueryArgs a;
        a.Conditional = false;
        op->OpenSiwakeSql(a);
    }
    // Work of the writer itself (names it then operates on), committed.
    void setUp(const QStringList& statements)
    {
        // Runs on a separate connection and commits before the operation starts. A kill between
        // the two leaves the round's rows exactly as inserted, which is why the checks also accept
        // the untouched state (20 names, 3 names, or both rows of a pair).
        zk::db::Connection c(killBook(dm.MainConnection().params().database));
        c.open();
        zk::db::Transaction t(c);
        t.start();
        for (const QString& s : statements) {
            zk::db::Query q(c, &t);
            q.setSql(s);
            q.execute();
        }
        t.commit();
    }
};

class OperationKillTest : public OpenBookFixture {
protected:
    void kill(const char* writer, const std::function<void()>& check)
    {
        // The test's own session leaves the book first, so that the writer processes and the
        // connections of the checks are its users during the trials.
        if (dm.DataBaseConnected()) dm.LogOut(false, true);
        // The writer is this same test program started again; the book's path reaches it as
        // args.value(0).
        zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QLatin1String(writer), {file}),
                             kOperationKillTrials, [&](const zk::test::KillTrial&) {
                                 EXPECT_TRUE(zk::test::ValidateBook(file));
                                 check();
                             });
    }
};

}  // namespace

ZK_CRASH_WRITER(OpRecode)
{
    KillSession s(args.value(0));
    // The pair is swapped after each round (101 to 102, then 102 to 101) so that the next round
    // again has lines to change. A writer that starts while the lines sit on 102 finds none on 101
    // in its first round and moves them back in its second.
    int from = 101, to = 102;
    zk::test::CrashWriterReady();
    for (;;) {
        s.openAll();
        s.op->SiwakeHimokuChangeExecute(from, to, false, true);
        std::swap(from, to);
        zk::test::CrashUnitDone();
    }
}

ZK_CRASH_WRITER(OpGridEdit)
{
    KillSession s(args.value(0));
    s.openAll();
    zk::test::CrashWriterReady();
    for (int round = 1;; ++round) {
        // The edits of a round gather in the dataset and go out together in ApplySiwakeUpdates.
        // The round number makes each text new, so each line really changes.
        zk::ds::TClientDataSet& ds = s.op->SiwakeSql;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ds.Edit();
            ds.FieldByName("BIKOU").SetAsString(QStringLiteral("G%1").arg(round));
            ds.Post();
        }
        s.op->ApplySiwakeUpdates();
        zk::test::CrashUnitDone();
    }
}

ZK_CRASH_WRITER(OpUserSql)
{
    KillSession s(args.value(0));
    zk::test::CrashWriterReady();
    for (int round = 1;; ++round) {
        // KINGAKU grows from whatever is stored, so it shows a torn update even where the remark
        // cannot: a restarted writer begins again at 'U1', which the lines may already hold.
        s.op->SQLExecuete(QStringLiteral("UPDATE SIWAKE SET BIKOU = 'U%1', KINGAKU = KINGAKU + 1").arg(round));
        zk::test::CrashUnitDone();
    }
}

ZK_CRASH_WRITER(OpUnusedNames)
{
    KillSession s(args.value(0));
    // A writer killed before goes on with the next round's codes.
    int round = killInt(args.value(0), "SELECT COALESCE(MAX(CODE), 100000) FROM HINMEI WHERE AIMAI = 'きる'");
    // Round 1 makes codes 100100 to 100119; the next writer reads 100119 and gets 119 / 100 + 1 =
    // 2. With no names yet, COALESCE gives 100000 and the round is 1. Deleted names count too, so
    // a code is not used twice.
    round = (round - 100000) / 100 + 1;
    zk::test::CrashWriterReady();
    for (;; ++round) {
        QStringList names;
        for (int i = 0; i < 20; ++i)
            names << QStringLiteral("INSERT INTO HINMEI (CODE, NAME, AIMAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                                    "VALUES (%1, 'k%1', 'きる', False, False, 'fixture', CURRENT_TIMESTAMP)")
                         .arg(100000 + round * 100 + i);
        // Gives the first name of the round a pick-list row, so that deleting the names has to
        // change a second table as well.
        names << QStringLiteral("INSERT INTO HINMEILIST (DATANO, HIMOKUCODE, OYACODE, KOCODE, VISIBLE, DELETED, "
                                "UPDATEUSER, UPDATETIME) VALUES (%1, 101, 0, %2, True, False, 'fixture', "
                                "CURRENT_TIMESTAMP)")
                     .arg(200000 + round)
                     .arg(100000 + round * 100);
        s.setUp(names);
        s.op->FMastTblMode = 4;
        // The reading is the one given to the names above, which keeps the book's other names out
        // of the deletion.
        s.op->SetMastTblSql({}, QStringLiteral("きる"), 0);
        s.op->MasterDeleteNonUseExecute();
        zk::test::CrashUnitDone();
    }
}

ZK_CRASH_WRITER(OpMerge)
{
    KillSession s(args.value(0));
    int round = killInt(args.value(0), "SELECT COALESCE(MAX(CODE), 300000) FROM HINMEI WHERE AIMAI STARTING 'まーじ'");
    // Each round takes ten codes and uses three: round 1 has 300010 to 300012, and a restart reads
    // 300012 and gets 12 / 10 + 1 = 2.
    round = (round - 300000) / 10 + 1;
    zk::test::CrashWriterReady();
    for (;; ++round) {
        QStringList work;
        const int base = 300000 + round * 10;
        for (int i = 0; i < 3; ++i) {
            work << QStringLiteral("INSERT INTO HINMEI (CODE, NAME, AIMAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                                   "VALUES (%1, 'm%1', 'まーじ%2', False, False, 'fixture', CURRENT_TIMESTAMP)")
                        .arg(base + i)
                        .arg(round);
            work << QStringLiteral("INSERT INTO HINMEILIST (DATANO, HIMOKUCODE, OYACODE, KOCODE, VISIBLE, DELETED, "
                                   "UPDATEUSER, UPDATETIME) VALUES (%1, 101, 0, %2, %3, False, 'fixture', "
                                   "CURRENT_TIMESTAMP)")
                        .arg(base + i)
                        .arg(base + i)
                        .arg(i == 0 ? "True" : "False");
            // Spreads the journal lines over the three names by DATANO modulo 3, so the merge into
            // base has to move about two thirds of them. It also takes the lines off the names of
            // earlier rounds.
            work << QStringLiteral("UPDATE SIWAKE SET HINMEICODE = %1 WHERE MOD(DATANO, 3) = %2").arg(base + i).arg(i);
        }
        s.setUp(work);
        s.op->FMastTblMode = 4;
        s.op->SetMastTblSql({}, QStringLiteral("まーじ%1").arg(round), 0);
        s.op->MasterTougouExecute(base);
        zk::test::CrashUnitDone();
    }
}

ZK_CRASH_WRITER(OpListCopy)
{
    KillSession s(args.value(0));
    s.op->FSelectListMode = slHinmei;
    // The highest target category so far, 1001 say, gives round 2 and therefore target 1002;
    // without copies the default 1000 gives round 1. A fresh target for each round keeps the
    // counts of the rounds apart.
    int round = killInt(args.value(0), "SELECT COALESCE(MAX(HIMOKUCODE), 1000) FROM HINMEILIST WHERE HIMOKUCODE > 1000") - 999;
    zk::test::CrashWriterReady();
    for (;; ++round) {
        s.op->SetSelectListTblSql(QStringLiteral("x"), 0, {}, 0, {}, 101);
        s.op->ListCopyExecute(1000 + round);
        zk::test::CrashUnitDone();
    }
}

ZK_CRASH_WRITER(OpListDup)
{
    KillSession s(args.value(0));
    s.op->FSelectListMode = slHinmei;
    // Works like the copy writer's formula: no rows gives 2000 - 1999 = 1 and category 2001, and
    // an existing 2001 leads to 2002.
    int round = killInt(args.value(0), "SELECT COALESCE(MAX(HIMOKUCODE), 2000) FROM HINMEILIST WHERE HIMOKUCODE > 2000") - 1999;
    zk::test::CrashWriterReady();
    for (;; ++round) {
        // A hidden row first, then a visible one of the same triple.
        QStringList work;
        for (int i = 0; i < 2; ++i)
            work << QStringLiteral("INSERT INTO HINMEILIST (DATANO, HIMOKUCODE, OYACODE, KOCODE, VISIBLE, DELETED, "
                                   "UPDATEUSER, UPDATETIME) VALUES (%1, %2, 0, 0, %3, False, 'fixture', "
                                   "CURRENT_TIMESTAMP)")
                        .arg(400000 + round * 2 + i)
                        .arg(2000 + round)
                        .arg(i == 1 ? "True" : "False");
        s.setUp(work);
        s.op->SetSelectListTblSql({}, -1, {}, 0, {}, 0);
        s.op->ListDeleteDupExecute(s.op->ListSql);
        zk::test::CrashUnitDone();
    }
}

TEST_F(OperationKillTest, JournalRecodeIsWholeOrNothing)
{
    addKillLines(file);
    kill("OpRecode", [&] {
        EXPECT_EQ(killInt(file, "SELECT COUNT(DISTINCT KARICODE) FROM SIWAKE"), 1);
        EXPECT_EQ(killInt(file, "SELECT COUNT(DISTINCT UPDATEUSER) FROM SIWAKE"), 1);
    });
}

TEST_F(OperationKillTest, GridEditsAreWholeOrNothing)
{
    addKillLines(file);
    kill("OpGridEdit", [&] { EXPECT_EQ(killInt(file, "SELECT COUNT(DISTINCT BIKOU) FROM SIWAKE"), 1); });
}

TEST_F(OperationKillTest, UserSqlIsWholeOrNothing)
{
    addKillLines(file);
    kill("OpUserSql", [&] {
        EXPECT_EQ(killInt(file, "SELECT COUNT(DISTINCT BIKOU) FROM SIWAKE"), 1);
        EXPECT_EQ(killInt(file, "SELECT COUNT(DISTINCT KINGAKU) FROM SIWAKE"), 1);
    });
}

TEST_F(OperationKillTest, UnusedNameDeletionIsWholeOrNothing)
{
    addKillLines(file);
    // CODE / 100 is an integer division, so codes 100100 to 100119 form group 1001. A round
    // deleted as a whole forms no group and the loop passes over it.
    kill("OpUnusedNames", [&] {
        // Each round's twenty names all live or all deleted, pick-list row with them.
        for (const QVariant& n : killColumn(file, "SELECT COUNT(*) FROM HINMEI WHERE AIMAI = 'きる' AND NOT DELETED "
                                                  "GROUP BY CODE / 100"))
            EXPECT_EQ(n.toInt(), 20);
        // There is no condition on L.DELETED here: a row that is merely marked deleted still
        // counts, so the pick-list row of a deleted name has to be gone from the table.
        EXPECT_EQ(killInt(file, "SELECT COUNT(*) FROM HINMEILIST L JOIN HINMEI H ON H.CODE = L.KOCODE "
                                "WHERE H.DELETED AND L.KOCODE >= 100000"),
                  0);
    });
}

TEST_F(OperationKillTest, MergeIsWholeOrNothing)
{
    addKillLines(file);
    kill("OpMerge", [&] {
        // No line, card or pick-list row points at a merged-away name, and
        // each round keeps one name or all three.
        EXPECT_EQ(killInt(file, "SELECT COUNT(*) FROM SIWAKE S JOIN HINMEI H ON H.CODE = S.HINMEICODE WHERE H.DELETED"
                                " AND S.HINMEICODE >= 300000"),
                  0);
        // Unlike the check for unused names, this one accepts a pick-list row that is marked
        // deleted.
        EXPECT_EQ(killInt(file, "SELECT COUNT(*) FROM HINMEILIST L JOIN HINMEI H ON H.CODE = L.KOCODE "
                                "WHERE H.DELETED AND NOT L.DELETED AND L.KOCODE >= 300000"),
                  0);
        for (const QVariant& n : killColumn(file, "SELECT COUNT(*) FROM HINMEI WHERE AIMAI STARTING 'まーじ' AND NOT "
                                                  "DELETED GROUP BY AIMAI"))
            EXPECT_TRUE(n.toInt() == 1 || n.toInt() == 3) << n.toInt();
    });
}

TEST_F(OperationKillTest, PickListCopyIsWholeOrNothing)
{
    const int rows = killInt(file, "SELECT COUNT(*) FROM HINMEILIST WHERE HIMOKUCODE = 101 AND NOT DELETED");
    // Without rows to copy, no target category would appear and the loop below would pass without
    // checking anything.
    ASSERT_GT(rows, 0);
    kill("OpListCopy", [&] {
        for (const QVariant& n : killColumn(file, "SELECT COUNT(*) FROM HINMEILIST WHERE HIMOKUCODE > 1000 "
                                                  "GROUP BY HIMOKUCODE"))
            EXPECT_EQ(n.toInt(), rows);
    });
}

TEST_F(OperationKillTest, DuplicateRemovalIsWholeOrNothing)
{
    // The number packs two counts: rows times ten plus visible rows. Both rows as inserted give 2
    // * 10 + 1 = 21 and the visible one alone gives 11; 10 would mean that the hidden row was kept
    // in its place.
    kill("OpListDup", [&] {
        // A group is both rows as inserted, or its one visible row.
        for (const QVariant& n : killColumn(file, "SELECT COUNT(*) * 10 + SUM(IIF(VISIBLE, 1, 0)) FROM HINMEILIST "
                                                  "WHERE HIMOKUCODE > 2000 AND NOT DELETED GROUP BY HIMOKUCODE"))
            EXPECT_TRUE(n.toInt() == 21 || n.toInt() == 11) << n.toInt();
    });
}
