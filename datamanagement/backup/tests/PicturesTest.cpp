// Pictures of the backup dialog in both modes and of the settings dialog,
// under <build>/test-output for a reviewer; and the settings dialog's OK.
#include "BackUpFixture.h"
#include "FormBackUp.h"
#include "FormOtherOption.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace zk::test;

namespace {

// The event loop runs for a moment between show and grab, so that layout and painting are done
// before the picture is taken. Closing the widget keeps it from staying on the display during the
// next one.
void save(QWidget& w, const QString& name)
{
    w.show();
    zk::test::Spin(50);
    EXPECT_TRUE(w.grab().save(QDir(zk::test::outputFolder()).filePath(name)));
    w.close();
}

TEST_F(BackUpBook, PicturesOfTheDialogs)
{
    {
        TFormBackUp form(dm, true, ScriptedDialogs().dialogs());
        // The form has not been shown yet, so isVisible would be false in both modes. isVisibleTo
        // tells whether the button would appear once the form does.
        EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("BtnAutoBackFolder"))->isVisibleTo(&form));
        save(form, QStringLiteral("backup_dialog_backup.png"));
    }
    {
        TFormBackUp form(dm, false, ScriptedDialogs().dialogs());
        EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("BtnAutoBackFolder"))->isVisibleTo(&form));
        QString start;
        // Stands in for the system's file dialog. It records the folder the dialog would start in
        // and returns a fixed choice, which Browse has to put into the file name.
        form.SetFileDialog([&](bool, const QString& s) {
            start = s;
            return QStringLiteral("/x/chosen.zfk");
        });
        form.Browse(true);
        EXPECT_EQ(start, autoPlace);
        EXPECT_EQ(form.FileName(), QStringLiteral("/x/chosen.zfk"));
        save(form, QStringLiteral("backup_dialog_restore.png"));
    }
    TFormOtherOption options;
    EXPECT_EQ(options.findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->value(), 10);
    save(options, QStringLiteral("backup_other_option.png"));
}

// OK has to turn down the whole dialog if one folder cannot be made: neither the folder nor the
// count may be stored.
TEST_F(BackUpBook, TheSettingsDialogStoresOnlyFoldersThatExistOrCanBeMade)
{
    // Folders cannot be created under /proc, which gives a path that fails even for a privileged
    // user. The successful case has to stay last: it stores the count 3, while the failing ones
    // expect the default of 10 to be still in force.
    const struct {
        const char* name;
        QString backUpPlace, dataPlace, message;
    } cases[] = {
        {"backup folder cannot be made", QStringLiteral("/proc/zk/auto"), folder.file(QStringLiteral("d")),
         QStringLiteral("自動バックアップ先のフォルダは存在しません。")},
        {"data folder cannot be made", folder.file(QStringLiteral("a")), QStringLiteral("/proc/zk/data"),
         QStringLiteral("既定のデータフォルダは存在しません。")},
        {"both made", folder.file(QStringLiteral("new/auto")), folder.file(QStringLiteral("new/data")), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        TFormOtherOption form;
        form.findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->setValue(3);
        form.findChild<QLineEdit*>(QStringLiteral("EditAutoBackUpPlace"))->setText(c.backUpPlace);
        form.findChild<QLineEdit*>(QStringLiteral("DEDefaultDataPlace"))->setText(c.dataPlace);
        form.Ok();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(prompt.asked, QStringList{c.message});
            // The result 0 means that the dialog was not accepted, so the user can correct the
            // folder.
            EXPECT_EQ(form.result(), 0);
            EXPECT_EQ(AutoBackUpCount(), 10);
            continue;
        }
        EXPECT_TRUE(prompt.asked.isEmpty());
        EXPECT_EQ(form.result(), int(QDialog::Accepted));
        EXPECT_EQ(AutoBackUpCount(), 3);
        EXPECT_EQ(GetAutoBackUpPlace(), c.backUpPlace);
        EXPECT_EQ(GetDataPlace(), c.dataPlace);
        // Neither folder existed before, so OK itself has created them, including the parent
        // "new".
        EXPECT_TRUE(QFileInfo(c.backUpPlace).isDir());
        EXPECT_TRUE(QFileInfo(c.dataPlace).isDir());
    }
}

}  // namespace
