// A table written and renamed over and over, killed at any moment: the
// table reads whole afterwards, with its memo file and primary index, and
// holds the rows of one write, the last one done or the one after it.
#include "Currency.h"
#include "CrashHarness.h"
#include "ParadoxFolder.h"
#include "ParadoxTable.h"
#include "PxlibReader.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zk::px;

namespace {

const QString kNames[2] = {QStringLiteral("Kill.DB"), QStringLiteral("Moved.DB")};

TParadoxFields KillFields()
{
    return {{QStringLiteral("DATANO"), TParadoxFieldType::Long, 0},
            {QStringLiteral("NAME"), TParadoxFieldType::Alpha, 40},
            {QStringLiteral("KINGAKU"), TParadoxFieldType::Money, 0},
            {QStringLiteral("MEMO"), TParadoxFieldType::Memo, 240}};
}

int RowsOf(int round)
{
    return 2 + round % 4;
}

// Memos that stay in the row, share a block or take blocks of their own.
QString MemoOf(int round, int row)
{
    static const int pieces[3] = {5, 200, 2000};
    return QStringLiteral("%1-%2:").arg(round).arg(row) + QStringLiteral("①髙～").repeated(pieces[(round + row) % 3]);
}

TParadoxTable RoundTable(int round)
{
    TParadoxTable t(KillFields(), 1);
    for (int r = 0; r < RowsOf(round); ++r)
        t.AppendRow({r + 1, QStringLiteral("第%1回ｶﾅ").arg(round), QVariant::fromValue(zk::Currency::fromInt(round)),
                     MemoOf(round, r)});
    return t;
}

// The name the table has in the folder (0 or 1); -1 when neither or both.
int Where(const QString& folder)
{
    const bool first = !TableFamilyFiles(QDir(folder).filePath(kNames[0])).isEmpty();
    const bool second = !TableFamilyFiles(QDir(folder).filePath(kNames[1])).isEmpty();
    return first == second ? -1 : (first ? 0 : 1);
}

}  // namespace

// Each round writes new rows (another count, other memos) over the table;
// every second round then renames it to its other name.
ZK_CRASH_WRITER(ParadoxRewrite)
{
    const QString folder = args.value(0);
    int at = Where(folder);
    int round = 0;
    if (at < 0) {
        at = 0;
        RoundTable(0).Write(QDir(folder).filePath(kNames[0]));
    } else {
        round = int(TParadoxTable::Read(QDir(folder).filePath(kNames[at])).Value(0, 2).value<zk::Currency>().truncated());
        // A kill between a write and its rename: the rename first.
        if (at != (round / 2) % 2) {
            RenameTable(QDir(folder).filePath(kNames[at]), kNames[1 - at]);
            at = 1 - at;
        }
    }
    zk::test::CrashWriterReady();
    for (;;) {
        ++round;
        RoundTable(round).Write(QDir(folder).filePath(kNames[at]));
        if (round % 2 == 0) {
            RenameTable(QDir(folder).filePath(kNames[at]), kNames[1 - at]);
            at = 1 - at;
        }
        zk::test::CrashUnitDone();
    }
}

namespace {

TEST(paradox_kill, AWriteOrRenameKilledLeavesOneWholeTable)
{
    zk::test::TempFolder folder;
    int round = 0;  // of the last check
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("ParadoxRewrite"), {folder.path()}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial& trial) {
            // Looking the table up finishes a change the kill cut short.
            const int at = Where(folder.path());
            ASSERT_GE(at, 0) << "the table under one name";
            const QString path = QDir(folder.path()).filePath(kNames[at]);
            const TParadoxTable table = TParadoxTable::Read(path);
            ASSERT_GT(table.RowCount(), 0);
            const int now = int(table.Value(0, 2).value<zk::Currency>().truncated());
            ASSERT_EQ(table.RowCount(), RowsOf(now));
            for (int r = 0; r < table.RowCount(); ++r) {
                EXPECT_EQ(table.Value(r, 0).toInt(), r + 1);
                EXPECT_EQ(table.Value(r, 1).toString(), QStringLiteral("第%1回ｶﾅ").arg(now));
                EXPECT_EQ(table.Value(r, 2).value<zk::Currency>(), zk::Currency::fromInt(now));
                EXPECT_EQ(table.Value(r, 3).toString(), MemoOf(now, r)) << "row " << r;
            }
            zk::px::test::ExpectIndexMatches(path);
            // A table sits under the name of its round, or of the round
            // before when the kill came between a write and its rename.
            EXPECT_TRUE(at == (now / 2) % 2 || (now % 2 == 0 && at == (now / 2 + 1) % 2)) << at << " " << now;
            // Only the table's own files are left.
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
                << QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
            EXPECT_GE(now, round + trial.unitsDone);
            EXPECT_LE(now, round + trial.unitsDone + 1);
            round = now;
        });
    EXPECT_GT(round, 0) << "no write was ever completed";
}

}  // namespace
