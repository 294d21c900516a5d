// The template old book the build writes beside the converter: it restores
// into an empty book at the last level, with the rows the first-version
// import counts on, and converts into a new book.
#include "OldBookFixture.h"

#include "ConvertFromBDE.h"
#include "CrashHarness.h"
#include "OldBackUpRestore.h"
#include "OldDataUpgrade.h"

#include <QDir>
#include <QFileInfo>

namespace {

class old_restore_template : public OldBookFixture {};

TEST_F(old_restore_template, TheTemplateRestoresToAnEmptyBookThatConverts)
{
    const QString folder = m_root.file("template");
    ASSERT_TRUE(zk::conv::RestoreTemplateBook(folder, QStringLiteral(ZK_OLD_TEMPLATE_DIR)));
    InstallOldDataUpgrader(*m_dm);
    QString dir = folder;
    ASSERT_TRUE(m_dm->SetDataBaseDir(QStringLiteral("雛形"), dir, false));
    ASSERT_TRUE(m_dm->LogIn()) << m_prompt.asked.join('|').toStdString();
    EXPECT_TRUE(m_prompt.asked.isEmpty()) << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(m_dm->IniFile()->ReadString("DataLevel", "DataLevel", ""), "6");
    // Items and shops: exactly the codes 0 to 100, in order.
    for (const char* file : {"HinmeiMast.db", "ShopMast.db"}) {
        const auto& t = m_dm->Table(QString::fromLatin1(file)).Data();
        ASSERT_EQ(t.RowCount(), 101) << file;
        for (int r = 0; r <= 100; ++r) ASSERT_EQ(t.Value(r, "CODE"), r) << file;
    }
    EXPECT_EQ(m_dm->Table("HinmeiMast.db").Value(4, "NAME"), "繰越残高");
    const auto& himoku = m_dm->HimokuTbl().Data();
    ASSERT_EQ(himoku.RowCount(), 100);
    EXPECT_EQ(himoku.Value(99, "CODE"), 100);
    EXPECT_EQ(himoku.Value(99, "NAME"), "現金");
    EXPECT_EQ(himoku.Value(99, "BUNRUI"), 3);
    EXPECT_EQ(himoku.Value(98, "NAME"), "諸口");
    EXPECT_EQ(m_dm->MasterTbl().RecordCount(), 1);
    EXPECT_EQ(m_dm->MasterTbl().Value(0, "DATANO"), 0);
    EXPECT_EQ(m_dm->Table("Person.DB").RecordCount(), 1);
    for (const char* file : {"Memo.db", "Yosan.db", "DateList.db", "ReserveList.DB"})
        EXPECT_EQ(m_dm->Table(QString::fromLatin1(file)).RecordCount(), 0) << file;

    const QString book = m_root.file("new/雛形.fdb");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(book).path()));
    std::vector<TBDETable*> tables;
    for (auto& t : m_dm->Tables()) tables.push_back(t.get());
    TMyRegistryIniFile settings(QStringLiteral("\\Software\\Rindel\\ZumiVantor4"));
    TConvertFromBDE convert(settings);
    convert.ExceureConvert(m_dm->WorkDataBaseDir(), tables, book, QStringLiteral("SYSDBA"), QString(), m_dm->FPassword,
                           m_dm->FDupList, m_dm->FSiwakeMaxNo);
    m_dm->LogOut();
    ASSERT_TRUE(QFileInfo(book).isFile());
    EXPECT_TRUE(zk::test::ValidateBook(book));
}

// Killed while it unpacks the template (into a new folder or over the
// last one): the folder holds the whole template or is not there, and the
// next restore ends.
TEST_F(old_restore_template, AKilledTemplateRestoreLeavesTheFolderWholeOrAbsent)
{
    const QString whole = m_root.file("whole"), target = m_root.file("target");
    ASSERT_TRUE(zk::conv::RestoreTemplateBook(whole, QStringLiteral(ZK_OLD_TEMPLATE_DIR)));
    const auto expected = HashFolder(whole);
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("OldTemplateRestore"), {target}),
                         zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
                             if (QFileInfo::exists(target)) EXPECT_EQ(HashFolder(target), expected);
                             ASSERT_TRUE(zk::conv::RestoreTemplateBook(target, QStringLiteral(ZK_OLD_TEMPLATE_DIR)));
                             EXPECT_EQ(HashFolder(target), expected);
                         });
}

}  // namespace

ZK_CRASH_WRITER(OldTemplateRestore)
{
    zk::test::CrashWriterReady();
    for (;;) {
        // Over the folder of the round before, once there is one.
        if (!zk::conv::RestoreTemplateBook(args.value(0), QStringLiteral(ZK_OLD_TEMPLATE_DIR))) return;
        zk::test::CrashUnitDone();
    }
}
