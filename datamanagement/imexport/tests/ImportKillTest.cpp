// A 10,000-line import killed at any moment: the book validates and holds
// each import whole (lines, vouchers, new names) or not at all.
#include "ImExportFixture.h"
#include "OwnFile.h"

#include "Connection.h"
#include "CrashHarness.h"
#include "Cp932.h"

using namespace zk::imexport;

namespace {

// Lets a second process import file after file into one book, kills it, and checks what the book
// holds. The writer is this same test program started under the name ImportSave; it gets the book
// and a folder as arguments and reports each completed import to the harness. After each kill the
// test opens the book itself and compares the row counts with the rounds reported. Each round has
// names and notes of its own, so its rows can be told apart; with these two constants it brings
// 10,000 lines and 1,000 vouchers.
constexpr int kLines = 10000;
constexpr int kPerVoucher = 10;

// Round r: every line carries the note "R<r>", a new category, item, shop
// and person of that round, and one voucher per ten lines.
QString roundFile(int round)
{
    QStringList lines;
    lines.reserve(kLines);
    const QString r = QString::number(round);
    for (int i = 0; i < kLines; ++i) {
        // Integer division groups the lines: 0 to 9 get voucher 1, and 9,990 to 9,999 get voucher
        // 1000. The numbers start again at 1 in each file, so only the note tells the vouchers of
        // two rounds apart.
        const QString v = QString::number(i / kPerVoucher + 1);
        lines << OwnLine({{3, "\"費R" + r + "\""}, {9, "\"品R" + r + "\""}, {10, "\"店R" + r + "\""},
                          {11, "\"人R" + r + "\""}, {12, "\"R" + r + "\""}, {14, v}, {28, v},
                          {32, "\"R" + r + "\""}, {33, "1"}, {36, "1"}});
    }
    return OwnFile(lines);
}

class NewCategory : public ScriptedImportDialogs {
public:
    std::optional<THimokuAnswer> SelectHimoku(TCodeConvert&, const THimokuQuestion& q) override
    {
        // Accepts the file's own name as a new expense category, so the import runs on without a
        // window.
        return THimokuAnswer{q.FromName, ssDeru, kkNon, 2};
    }
};

zk::db::ConnectionParams bookAt(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

}  // namespace

ZK_CRASH_WRITER(ImportSave)
{
    const QString file = args.value(0);
    const QString dir = args.value(1);
    UpdateUserName = QStringLiteral("tester");
    // The writer opens the book through this list entry; OpenKakeibo is given no path.
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, file, false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) return;
    int round = 0;
    {
        zk::db::Query q(dm.MainConnection());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
        q.open();
        // Continues after the imports that earlier runs left: 30,000 lines give 3, and the loop
        // starts with round 4. Starting at 1 again would reuse names that are already in the book.
        if (q.next()) round = q.field(0).asInt() / kLines;
    }
    NewCategory dialogs;
    // Reported only when the book is open and the round is known, so the setup comes before the
    // work that is counted.
    zk::test::CrashWriterReady();
    for (;;) {
        ++round;
        const QString name = dir + QStringLiteral("/r%1.zxp").arg(round);
        {
            // The inner block closes the file, and so flushes it, before the import opens it by
            // name.
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly)) return;
            f.write(zk::Cp932::encode(roundFile(round)));
        }
        TImportCore core(dm, &dialogs);
        core.SetImportFileName(name);
        if (!core.ReadFile() || !core.SaveImport()) return;
        // Reported after the save has returned. A kill between the two leaves an import in the
        // book that was not reported, which the upper bound in the test allows for.
        zk::test::CrashUnitDone();
    }
}

namespace {

TEST(ImportKill, AnImportIsWholeOrAbsentAfterAKill)
{
    zk::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("家計簿.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(file));
    // Rounds found after the previous kill; the book is kept from trial to trial, so the counts
    // build up.
    int rounds = 0;
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("ImportSave"), {file, folder.path()}), 10,
        [&](const zk::test::KillTrial& trial) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            zk::db::Connection db(bookAt(file));
            db.open();
            zk::db::Query q(db);
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
            q.open();
            ASSERT_TRUE(q.next());
            const int lines = q.field(0).asInt();
            q.close();
            // 20,000 lines pass as two imports, while 23,450 would leave a remainder of 3,450 and
            // fail.
            ASSERT_EQ(lines % kLines, 0) << "a part of an import was kept";
            const int now = lines / kLines;
            // Rounds from earlier trials are checked again too, since a later kill must not harm
            // them.
            for (int r = 1; r <= now; ++r) {
                const QString tag = QStringLiteral("R%1").arg(r);
                // RDB$DATABASE is Firebird's one-row system table, so the six counts come back as
                // a single row. With R2 as the parameter the name lookups ask for 費R2, 品R2, 店R2
                // and 人R2.
                q.setSql(QStringLiteral(
                    "SELECT (SELECT COUNT(*) FROM SIWAKE WHERE BIKOU = :T), "
                    "(SELECT COUNT(*) FROM SIWAKE_HEADER WHERE BIKOU = :T), "
                    "(SELECT COUNT(*) FROM HIMOKU WHERE NAME = '費' || :T), "
                    "(SELECT COUNT(*) FROM HINMEI WHERE NAME = '品' || :T), "
                    "(SELECT COUNT(*) FROM SHOP WHERE NAME = '店' || :T), "
                    "(SELECT COUNT(*) FROM PERSON WHERE NAME = '人' || :T) FROM RDB$DATABASE"));
                q.param(QStringLiteral("T")).setString(tag);
                q.open();
                ASSERT_TRUE(q.next());
                EXPECT_EQ(q.field(0).asInt(), kLines) << tag.toStdString();
                EXPECT_EQ(q.field(1).asInt(), kLines / kPerVoucher) << tag.toStdString();
                // The 10,000 lines of a round share each name, so exactly one row per table may
                // have been made for it.
                for (int c = 2; c < 6; ++c) EXPECT_EQ(q.field(c).asInt(), 1) << tag.toStdString() << " column " << c;
                q.close();
            }
            // The names of the round that was killed are absent too.
            q.setSql(QStringLiteral("SELECT (SELECT COUNT(*) FROM HINMEI WHERE NAME = :N) + "
                                    "(SELECT COUNT(*) FROM HIMOKU WHERE NAME = :H) FROM RDB$DATABASE"));
            // With three whole rounds in the book, round 4 was the one in progress, so 品R4 and 費R4
            // must not be found.
            q.param(QStringLiteral("N")).setString(QStringLiteral("品R%1").arg(now + 1));
            q.param(QStringLiteral("H")).setString(QStringLiteral("費R%1").arg(now + 1));
            q.open();
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.field(0).asInt(), 0);
            q.close();
            // With 5 rounds before and 2 reported, the book may hold 7, or 8 if the kill came
            // after the save but before the report. Fewer than 7 would mean that a finished import
            // was lost.
            EXPECT_GE(now, rounds + trial.unitsDone);
            EXPECT_LE(now, rounds + trial.unitsDone + 1);
            rounds = now;
            // Closed before the trial ends, so the test has no connection of its own open when the
            // next writer starts.
            db.close();
        });
    // Without a completed round the loop over the rounds checks nothing and the test would pass
    // emptily.
    EXPECT_GT(rounds, 0) << "no import was ever completed";
}

}  // namespace
