// The old-book module killed while it numbers and posts journal rows and
// writes the settings file: the user's folder stays as it was, every table
// of the book worked on reads whole, and the next login works. Worked on in
// place (the first-version import), the book keeps each posted row once.
#include "OldBookFixture.h"

#include "BDEDatMod.h"
#include "CrashHarness.h"
#include "Currency.h"
#include "FolderUtils.h"
#include "ParadoxTable.h"

#include <QDate>
#include <QDir>

using zk::px::TParadoxTable;

namespace {

const QString kMode[2] = {QStringLiteral("copy"), QStringLiteral("inplace")};

}  // namespace

// Each round draws a journal number (AutoInc.db), posts a row with it
// (Master.DB) and notes the row count in the settings file.
ZK_CRASH_WRITER(OldBookNumbering)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TBDEDatMod dm;
    dm.SetWorkInPlace(args.value(1) == kMode[1]);
    QString dir = args.value(0);
    if (!dm.SetDataBaseDir(QStringLiteral("家計簿"), dir, false) || !dm.LogIn()) return;
    zk::test::CrashWriterReady();
    for (;;) {
        TBDETable& master = dm.MasterTbl();
        const int row = master.Append();
        dm.SetMasterTblDefault(master, row);
        master.SetValue(row, QStringLiteral("RECDATE"), QDate(2016, 1, 1).addDays(row));
        master.SetValue(row, QStringLiteral("KINGAKU"), QVariant::fromValue(zk::Currency::fromInt(row)));
        master.Post();
        dm.IniFile()->SetData(QStringLiteral("Test"), QStringLiteral("Rows"), master.RecordCount());
        zk::test::CrashUnitDone();
    }
}

namespace {

class oldbook_kill : public OldBookFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(oldbook_kill, AKilledLoginLeavesEveryTableWholeAndTheNextLoginWorks)
{
    const bool inPlace = GetParam();
    WriteBook();
    m_dm->SetWorkInPlace(inPlace);
    // The killed writer's copy, the only one in the work folder.
    const auto copyLeft = [] {
        const QDir work(QDir(GetTempFolder()).filePath(QStringLiteral("ZumiTempDir")));
        const QStringList copies = work.entryList({QStringLiteral("Book-*")}, QDir::Dirs);
        EXPECT_EQ(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
        return work.filePath(copies.value(0));
    };
    int rows = 4;  // Master.DB's rows at the last check
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("OldBookNumbering"), {Book(), kMode[inPlace]}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial& trial) {
            if (!inPlace) ExpectBookUntouched();
            const QString worked = inPlace ? Book() : copyLeft();
            // The book worked on: each table reads, and the numbering table
            // is at or past the last journal number. A copy starts afresh,
            // so its numbers run on from 0 without a gap and the numbering
            // table is at most one ahead (drawn, not yet posted); in place a
            // number drawn by a killed round stays used.
            const TParadoxTable master = TParadoxTable::Read(QDir(worked).filePath(QStringLiteral("Master.DB")));
            const int last = master.RowCount() - 1;
            for (int r = 0; r <= last; ++r) {
                const int number = master.Value(r, QStringLiteral("DATANO")).toInt();
                if (inPlace) ASSERT_TRUE(r == 0 || number > master.Value(r - 1, QStringLiteral("DATANO")).toInt());
                else ASSERT_EQ(number, r);
            }
            const TParadoxTable autoInc = TParadoxTable::Read(QDir(worked).filePath(QStringLiteral("AutoInc.db")));
            int maxNo = -1;
            for (int r = 0; r < autoInc.RowCount(); ++r)
                if (autoInc.Value(r, QStringLiteral("NAME")) == QStringLiteral("master.db"))
                    maxNo = autoInc.Value(r, QStringLiteral("MAXNO")).toInt();
            const int lastNo = master.Value(last, QStringLiteral("DATANO")).toInt();
            EXPECT_GE(maxNo, lastNo);
            if (!inPlace) EXPECT_LE(maxNo, lastNo + 1);
            for (const TBDETableDef& def : BDETableDefs())
                EXPECT_NO_THROW(TParadoxTable::Read(QDir(worked).filePath(def.FileName))) << def.FileName.toStdString();
            const int noted = TMyMemIniFile(QDir(worked).filePath(QStringLiteral("ZumiVantorData.ini")))
                                  .ReadString(QStringLiteral("Test"), QStringLiteral("Rows"), QStringLiteral("4"))
                                  .toInt();
            // The count noted after each post; in place a round killed
            // before its note leaves the note behind.
            EXPECT_LE(noted, master.RowCount());
            if (!inPlace) EXPECT_GE(noted, master.RowCount() - 1);
            if (inPlace) {
                // Every posted row stays; a copy starts afresh at each login.
                EXPECT_GE(master.RowCount(), rows + trial.unitsDone);
                EXPECT_LE(master.RowCount(), rows + trial.unitsDone + 1);
                rows = master.RowCount();
            } else {
                EXPECT_LE(master.RowCount(), 4 + trial.unitsDone + 1);
            }
            // The next login, over what the killed one left.
            m_prompt.asked.clear();
            ASSERT_TRUE(Open()) << m_prompt.asked.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(m_dm->MasterTbl().RecordCount(), inPlace ? rows : 4);
            m_dm->LogOut();
            if (!inPlace) ExpectBookUntouched();
        });
}

INSTANTIATE_TEST_SUITE_P(oldbook, oldbook_kill, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InPlace" : "OnACopy"; });

}  // namespace
