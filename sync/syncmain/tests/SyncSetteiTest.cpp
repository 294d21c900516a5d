// The settings dialog: what OK stores and refuses, and the styles.
#include "AppRegistry.h"
#include "FoSettei.h"
#include "MyRegistryIniFile.h"
#include "Prompt.h"
#include "SyncFiles.h"
#include "TestSupport.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

namespace settei_test {
// Fixture for the settings dialog. Each test starts from the same stored folders and count, works
// below its own temporary folder, and has its message boxes answered and recorded by the scripted
// prompt.
class SyncSettei : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Erased first because the store outlives a test: a style name left behind would break the
        // test that starts with none stored.
        AppSettings().EraseSection(SyncKeys::Section);
        AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, folder.file(QStringLiteral("work")));
        AppSettings().WriteString(SyncKeys::Section, SyncKeys::BackUpPlace, folder.file(QStringLiteral("backup")));
        AppSettings().WriteInteger(SyncKeys::Section, SyncKeys::AutoBackUpCount, 7);
        // A file: no folder can be made below it.
        QFile f(folder.file(QStringLiteral("a file")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void TearDown() override { AppSettings().EraseSection(SyncKeys::Section); }
    // A missing key reads as an empty string, which is how the style test sees that nothing was
    // stored.
    QString stored(const QString& key) { return AppSettings().ReadString(SyncKeys::Section, key, QString()); }

    zk::test::TempFolder folder;
    zk::ScriptedPrompt prompt;
    // Declared after prompt because it is built from it; members are destroyed in reverse, so the
    // scope ends while prompt still exists.
    zk::PromptScope scope{prompt};
};
}  // namespace settei_test

using settei_test::SyncSettei;

TEST_F(SyncSettei, AnUnusableFolderKeepsTheDialogOpenAndStoresNothing)
{
    struct Case {
        const char* name;
        bool badWork;
        QString message;
    };
    // Each row spoils one folder and leaves the other usable, so the message shows which field was
    // refused, and a good value stored too early would show up below.
    const QList<Case> cases{{"work folder", true, SetteiText::BadWork}, {"backup folder", false, SetteiText::BadBackup}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFoSettei dlg;
        dlg.show();
        const QString bad = folder.file(QStringLiteral("a file/below"));
        (c.badWork ? dlg.EdWorkDir() : dlg.EdBackupDir())->setText(bad);
        (c.badWork ? dlg.EdBackupDir() : dlg.EdWorkDir())->setText(folder.file(QStringLiteral("new/ok")));
        dlg.SpnCount()->setValue(3);
        // The prompt is shared by both rounds; without this the second would also hold the first
        // round's message.
        prompt.asked.clear();
        dlg.BtnOK()->click();
        EXPECT_EQ(prompt.asked, QStringList{c.message});
        EXPECT_TRUE(dlg.isVisible());
        // 0 is also the value of QDialog::Rejected, so only together with the visibility check
        // does it show that the dialog was not closed.
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_EQ(stored(SyncKeys::WorkDir), folder.file(QStringLiteral("work")));
        EXPECT_EQ(stored(SyncKeys::BackUpPlace), folder.file(QStringLiteral("backup")));
        // 7 is the count from SetUp; 3 would mean the refused dialog stored its count, -1 that the
        // key was lost.
        EXPECT_EQ(AppSettings().ReadInteger(SyncKeys::Section, SyncKeys::AutoBackUpCount, -1), 7);
    }
}

TEST_F(SyncSettei, OkMakesMissingFoldersAndTakesACountOfNothing)
{
    TFoSettei dlg;
    EXPECT_EQ(dlg.SpnCount()->value(), 7);
    // Two missing levels, with a space and non-ASCII letters, so OK has to create the parent as
    // well.
    const QString work = folder.file(QStringLiteral("新しい/作業 フォルダ"));
    const QString backup = folder.file(QStringLiteral("控え"));
    dlg.EdWorkDir()->setText(work);
    // The browse button of the backup group fills the backup folder.
    QStringList prompts;
    dlg.SetBrowseFolder([&](const QString& p, const QString&) {
        prompts << p;
        return backup;
    });
    dlg.BtnBackupDir()->click();
    EXPECT_EQ(dlg.EdBackupDir()->text(), backup);
    EXPECT_EQ(dlg.EdWorkDir()->text(), work);
    EXPECT_EQ(prompts, QStringList{SetteiText::BackupPrompt});
    dlg.SpnCount()->setValue(0);
    dlg.BtnOK()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u',').toStdString();
    EXPECT_TRUE(QFileInfo(work).isDir());
    EXPECT_TRUE(QFileInfo(backup).isDir());
    EXPECT_EQ(stored(SyncKeys::WorkDir), work);
    EXPECT_EQ(stored(SyncKeys::BackUpPlace), backup);
    EXPECT_EQ(GetAutoBackupCount(), 0);
}

TEST_F(SyncSettei, AStyleIsAppliedAndStoredAtOnceAndAnUnknownOneShowsTheFirst)
{
    const QStringList styles = QStyleFactory::keys();
    // Stops the test here, since styles[1] is read below.
    ASSERT_GE(styles.size(), 2);
    // The style belongs to the whole application and outlives the dialog, so it is put back at the
    // end for later tests.
    const QString before = QApplication::style()->name();
    {
        // Nothing stored: the default name, which no Qt style bears.
        TFoSettei dlg;
        EXPECT_EQ(dlg.CmbStyle()->currentIndex(), 0);
        EXPECT_EQ(StoredSyncStyle(), SetteiText::DefaultStyle);
        EXPECT_TRUE(stored(SetteiText::StyleName).isEmpty());
        dlg.CmbStyle()->setCurrentIndex(1);
        // Compared without case, as a style's name may be spelled "fusion" where the factory's key
        // is "Fusion".
        EXPECT_EQ(QApplication::style()->name().toLower(), styles[1].toLower());
        EXPECT_EQ(stored(SetteiText::StyleName), styles[1]);
        dlg.BtnCancel()->click();  // not undone
        EXPECT_EQ(stored(SetteiText::StyleName), styles[1]);
    }
    {
        TFoSettei dlg;
        EXPECT_EQ(dlg.CmbStyle()->currentIndex(), 1);
    }
    AppSettings().WriteString(SyncKeys::Section, SetteiText::StyleName, QStringLiteral("もう無いスタイル"));
    {
        TFoSettei dlg;
        EXPECT_EQ(dlg.CmbStyle()->currentIndex(), 0);
        // Showing the first entry must not overwrite the stored name; only a choice in the box
        // does.
        EXPECT_EQ(stored(SetteiText::StyleName), QStringLiteral("もう無いスタイル"));
    }
    QApplication::setStyle(before);
}
