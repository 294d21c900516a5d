// The import killed at random moments: the book is whole with every entry
// or not there (it is made beside its place and put there when whole), and
// the next import over the book works and gives the whole book.
#include "Ver1Fixture.h"

#include "CrashHarness.h"
#include "MyRegistryIniFile.h"
#include "OldBackUpRestore.h"
#include "OldDataUpgrade.h"
#include "ParadoxFolder.h"

#include <QDir>

using zk::px::TParadoxTable;

ZK_CRASH_WRITER(Ver1Import)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    zk::test::CrashWriterReady();
    for (;;) {
        TBDEDatMod dm;
        InstallOldDataUpgrader(dm);
        zk::ver1::TVer1Henkan engine(dm);
        engine.RestoreTemplate = [](const QString& folder) {
            return zk::conv::RestoreTemplateBook(folder, QStringLiteral(ZK_OLD_TEMPLATE_DIR));
        };
        engine.Now = [] { return QStringLiteral("20000101000000"); };
        engine.OnChooseKouza = [](const QString& dir, TKouzaHenkanList& list) {
            list = zk::ver1::KouzaHenkanListOf(zk::ver1::MakeHimokuList(dir));
            return true;
        };
        prompt.answers = {zk::MsgButton::Yes};
        if (!engine.ChangeToVantorData(args.value(0), args.value(1), QStringLiteral("家計簿1"))) return;
        dm.LogOut();
        zk::test::CrashUnitDone();
    }
}

namespace {

class ver1_kill : public Ver1Fixture {};

TEST_F(ver1_kill, AKilledImportLeavesWholeTablesAndTheNextImportWorks)
{
    WriteFirstVersionFolder(Source(), Ver1StandardPlan());
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("Ver1Import"), {Source(), Target()}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
            // The book is there whole, with every entry, or not at all.
            if (zk::px::TableFileExists(Target(), "Master.DB")) {
                zk::px::FinishInterruptedChanges(Target());
                for (const QString& file : QDir(Target()).entryList({"*.db", "*.DB"}, QDir::Files))
                    EXPECT_NO_THROW(TParadoxTable::Read(QDir(Target()).filePath(file))) << file.toStdString();
                EXPECT_EQ(TParadoxTable::Read(QDir(Target()).filePath("Master.DB")).RowCount(), 8);
            }
            m_prompt.answers = {zk::MsgButton::Yes};
            auto engine = Engine();
            ASSERT_TRUE(engine->ChangeToVantorData(Source(), Target(), "家計簿1"))
                << m_prompt.asked.join('|').toStdString();
            m_dm->LogOut();
            m_dm->SetWorkInPlace(false);
            EXPECT_EQ(TParadoxTable::Read(QDir(Target()).filePath("Master.DB")).RowCount(), 8);
            EXPECT_EQ(TParadoxTable::Read(QDir(Target()).filePath("Yosan.db")).RowCount(), 3);
        });
}

}  // namespace
