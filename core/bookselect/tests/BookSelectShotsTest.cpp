// Pictures of the book dialogs for a reviewer, under the test output folder.
#include "BookPassword.h"
#include "BookSelectFixture.h"
#include "FormConnectSettei.h"
#include "FormSelectData.h"
#include "PasswordDlg.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

// The entries are registered as text only. Two local books and one server book give the dialogs
// both kinds to draw.
class BookSelectShots : public BookSelectFixture {
protected:
    void SetUp() override
    {
        // The fixture's own set-up erases the book list and the current name, so it has to run
        // before the entries are written.
        BookSelectFixture::SetUp();
        books().Write(QStringLiteral("わが家の家計簿"),
                      QStringLiteral("ServerType=Local;Database=/home/hanako/ZumikaDB/わが家.fdb;Interbase=False"));
        books().Write(QStringLiteral("実家"),
                      QStringLiteral("ServerType=Server;ServerName=nas.local;Port=3050;UserId=SYSDBA;Password=s3;"
                                     "Database=/srv/zumika/jikka.fdb;Interbase=False"));
        books().Write(QStringLiteral("2023年の家計簿"),
                      QStringLiteral("ServerType=Local;Database=/home/hanako/ZumikaDB/2023.fdb;Interbase=False"));
        // With the server book as the current one, the chooser must come up with 実家 selected.
        WriteCurrentDataName(AppSettings(), QStringLiteral("実家"));
    }
    // A failed ASSERT ends only this helper, not the test that called it, so later pictures are
    // still taken.
    static void save(QWidget& w, const char* name)
    {
        const QString file = QDir(zk::test::outputFolder()).filePath(QString::fromUtf8(name));
        ASSERT_TRUE(w.grab().save(file)) << file.toStdString();
        // A window smaller than its minimum size hint would cut off its contents, which a saved
        // picture alone would not report.
        EXPECT_GE(w.width(), w.minimumSizeHint().width());
        EXPECT_GE(w.height(), w.minimumSizeHint().height());
    }
};

}  // namespace

TEST_F(BookSelectShots, ChooserInBothModes)
{
    TFormSelectData form(dm, nullptr, true, books(), AppSettings());
    form.show();
    EXPECT_EQ(form.LBXData()->currentItem()->text(), QStringLiteral("実家"));
    save(form, "bookselect-chooser-simple.png");
    // The same form is switched over, so both pictures show the same list and selection.
    form.SetSyousaiMode(true);
    save(form, "bookselect-chooser-detailed.png");
}

TEST_F(BookSelectShots, ConnectionSettingsOfAServerBook)
{
    TFormConnectSettei dialog(nullptr, books());
    dialog.SetDataName(QStringLiteral("実家"));
    dialog.show();
    EXPECT_TRUE(dialog.RbServer()->isChecked());
    EXPECT_EQ(dialog.EdPassword()->echoMode(), QLineEdit::Password);
    save(dialog, "bookselect-connection-server.png");
    // Switching the button on the open dialog pictures the local state with the server book's
    // entry still loaded.
    dialog.RbLocal()->setChecked(true);
    save(dialog, "bookselect-connection-local.png");
}

TEST_F(BookSelectShots, PasswordDialog)
{
    TPasswordDlg dlg;
    dlg.SetMessage(BookPasswordText::New);
    dlg.show();
    dlg.EditPassword()->setText(QStringLiteral("abc"));
    save(dlg, "bookselect-password.png");
}
