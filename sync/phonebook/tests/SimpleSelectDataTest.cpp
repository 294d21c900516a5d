// The sync program's book chooser: what it preselects, what a click shows,
// what "選択" and "キャンセル" do, and a picture of it for a reviewer.
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BookList.h"
#include "FormSimpleSelectData.h"
#include "Prompt.h"
#include "SecretStore.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Every test starts with the same three books, one for each kind the form must show: a local one,
// one on a server with a login, and a local one marked as InterBase. The form writes its choice to
// selectData, which the tests read after each step.
class SimpleSelectData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset must come before the writes, or books and the current name left by an earlier
        // test would still be in the list.
        zk::test::ResetAppSettings();
        books().Write(QStringLiteral("わが家"),
                      QStringLiteral("ServerType=Local;Database=/home/hanako/ZumikaDB/わが家.fdb;Interbase=False"));
        books().Write(QStringLiteral("実家"), QStringLiteral("ServerType=Server;ServerName=nas.local;UserId=SYSDBA;"
                                                           "Password=s3cret;Database=/srv/zumika/jikka.fdb"));
        books().Write(QStringLiteral("スマホの家計簿"),
                      QStringLiteral("ServerType=Local;Database=/home/hanako/phone/A.ib;Interbase=True"));
    }
    // Builds a new list on each call, but always over the same settings and the same secrets
    // member, so a form given one of these finds what SetUp wrote.
    TBookList books() { return TBookList(AppSettings(), secrets); }
    // Sends a real mouse click to the row with exactly this text. The event goes to the viewport
    // because visualItemRect gives viewport coordinates. A failed ASSERT here leaves only this
    // helper, so the calling test carries on with the old selection.
    void click(TFormSimpleSelectData& form, const QString& name)
    {
        QListWidget* list = form.LBXData();
        const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        const QRect r = list->visualItemRect(items.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

    TMemorySecretStore secrets;
    zk::ScriptedPrompt prompt;
    // Declared after prompt so that it is destroyed first and never outlives the object it refers
    // to.
    zk::PromptScope scope{prompt};
    // A value that is no book name, so a test can see that the form really wrote its choice.
    QString selectData = QStringLiteral("before");
};

}  // namespace

TEST_F(SimpleSelectData, PreselectsTheCurrentBookElseTheFirst)
{
    WriteCurrentDataName(AppSettings(), QStringLiteral("実家"));
    {
        TFormSimpleSelectData form(selectData, nullptr, books(), AppSettings());
        form.show();
        // The choice is already stored once the form is shown, before any click.
        EXPECT_EQ(selectData, QStringLiteral("実家"));
        EXPECT_EQ(form.LBXData()->currentItem()->text(), QStringLiteral("実家"));
        // A server book: its fields are on, the empty port shows the default, the password is masked.
        EXPECT_TRUE(form.RbServer()->isChecked());
        EXPECT_EQ(form.EdServerName()->text(), QStringLiteral("nas.local"));
        EXPECT_EQ(form.EdPort()->text(), QStringLiteral("3050"));
        EXPECT_EQ(form.EdUserId()->text(), QStringLiteral("SYSDBA"));
        EXPECT_EQ(form.EdPassword()->text(), QStringLiteral("s3cret"));
        EXPECT_EQ(form.EdPassword()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(form.EdPassword()->isEnabled());
        EXPECT_EQ(form.EditDB()->text(), QStringLiteral("/srv/zumika/jikka.fdb"));
        EXPECT_FALSE(form.CbInterBase()->isChecked());
        // Saving an image does not create missing folders, so the output folder is made first.
        QDir().mkpath(zk::test::outputFolder());
        EXPECT_TRUE(form.grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("phonebook-chooser.png"))));
    }
    // No book has this name, so the form must fall back to the first row. The expected name is
    // taken from the list itself, which leaves the test independent of the list's order.
    WriteCurrentDataName(AppSettings(), QStringLiteral("Default"));
    TFormSimpleSelectData form(selectData, nullptr, books(), AppSettings());
    form.show();
    EXPECT_EQ(selectData, books().Names().first());
    EXPECT_EQ(form.LBXData()->currentRow(), 0);
}

TEST_F(SimpleSelectData, AClickShowsTheBookAndSelectChoosesIt)
{
    WriteCurrentDataName(AppSettings(), QStringLiteral("実家"));
    TFormSimpleSelectData form(selectData, nullptr, books(), AppSettings());
    form.show();
    click(form, QStringLiteral("スマホの家計簿"));
    EXPECT_EQ(selectData, QStringLiteral("スマホの家計簿"));
    EXPECT_TRUE(form.RbLocal()->isChecked());
    EXPECT_TRUE(form.CbInterBase()->isChecked());
    EXPECT_EQ(form.EditDB()->text(), QStringLiteral("/home/hanako/phone/A.ib"));
    // A local book shows no login and its fields are off.
    EXPECT_TRUE(form.EdPassword()->text().isEmpty());
    // The form opened on the server book with a password and a port, so empty fields here prove
    // that the old values were cleared by the click.
    EXPECT_TRUE(form.EdPort()->text().isEmpty());
    EXPECT_FALSE(form.EdServerName()->isEnabled());
    click(form, QStringLiteral("わが家"));
    EXPECT_EQ(selectData, QStringLiteral("わが家"));
    QTest::mouseClick(form.BtnSelect(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(selectData, QStringLiteral("わが家"));
    // Choosing with a row selected must not ask anything.
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(SimpleSelectData, SelectWithNothingChosenAsksAndCancelCloses)
{
    TFormSimpleSelectData form(selectData, nullptr, books(), AppSettings());
    form.show();
    // Showing the form has preselected a row, so the selection has to be taken away to reach the
    // case with nothing chosen.
    form.LBXData()->setCurrentRow(-1);
    QTest::mouseClick(form.BtnSelect(), Qt::LeftButton);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("家計簿を選択してください。")});
    // The message does not end the dialog: the user can still pick a book or, as the next click
    // does, cancel.
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.BtnCancel(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());

    // No book registered at all: nothing is chosen.
    AppSettings().EraseSection(RegKeys::DataBaseList);
    // Emptied so that the comparison at the end sees only the message of the second form.
    prompt.asked.clear();
    TFormSimpleSelectData empty(selectData, nullptr, books(), AppSettings());
    empty.show();
    // With no books the form writes an empty text, so a name left from the form before can't be
    // taken for a choice.
    EXPECT_TRUE(selectData.isEmpty());
    QTest::mouseClick(empty.BtnSelect(), Qt::LeftButton);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("家計簿を選択してください。")});
}
