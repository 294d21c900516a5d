// The whole flow with the data module: the first start with no book, the
// new-book dialog (a new book in the smartphone form, a copy) and the
// management screen's run of it.
#include "BookCopy.h"
#include "DatMod.h"
#include "FormNewData.h"
#include "NewBookFixture.h"
#include "TestBook.h"
#include "NewBookServices.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using zk::test::BookExec;
using zk::test::BookValue;
using zk::test::Button;
using zk::test::NewBookSettings;
using zk::test::RunStartWizard;
using zk::test::WhenModal;

namespace {

// Adds a data module to the settings fixture, so a test can follow a book from the dialogs to the
// login. The dialogs are modal and block their caller, so each test hands its clicks to WhenModal
// before the call that opens the dialog.
class NewBookFlow : public NewBookSettings {
protected:
    void TearDown() override
    {
        // The base class teardown then runs with no book connected. The check skips the logout for
        // tests that end offline, such as the converter one and the copy, which logs out itself.
        if (dm.DataBaseConnected()) dm.LogOut(false, true);
        NewBookSettings::TearDown();
    }
    // Next until the confirmation page, then "実行".
    static void execute(TFormInputNewDataName* w)
    {
        // The bound of 10 ends the loop when a page refuses to let Next through; the test then
        // fails on its expectations instead of hanging.
        for (int i = 0; i < 10 && w->CurrentPage() != TFormInputNewDataName::PageConfirm; ++i)
            Button(w, "BtnNext")->click();
        Button(w, "BtnExecute")->click();
        // A wizard that stayed open after a failed run would keep its modal call, and with it the
        // test, waiting.
        if (w->isVisible()) w->reject();
    }
    // A member of the derived class, so it is destroyed before the base fixture and its members.
    TDatMod dm;
};

}  // namespace

TEST_F(NewBookFlow, FirstStartWithoutBooksCreatesTheFirstDefaultBookAndOpensIt)
{
    InstallNewBookServices(dm, nullptr);
    // Stays false if no wizard ever opens, so the later expectation covers that case too.
    bool wizardWasOwnWindow = false;
    WhenModal<TFormInputNewDataName>([&](TFormInputNewDataName* w) {
        wizardWasOwnWindow = w->parentWidget() == nullptr && w->NewDatatype() == ndStart;
        RunStartWizard(w);
    });
    // With an empty name and an empty book list, opening leads into the first-start wizard.
    ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(wizardWasOwnWindow);
    ASSERT_TRUE(dm.DataBaseConnected()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("新規家計簿1"));
    // The number is set off by an underscore in the file name but not in the book's name.
    const QString file = dataPlace + QStringLiteral("/新規家計簿_1.fdb");
    EXPECT_EQ(AppBookList().ConnectString(QStringLiteral("新規家計簿1")), localBook(file));
    EXPECT_EQ(ReadCurrentDataName(AppSettings()), QStringLiteral("新規家計簿1"));
    // The default passed here is true, so false can only come from a value that was really
    // written. The same holds for the next line.
    EXPECT_FALSE(AppSettings().ReadBool(RegKeys::Common, RegKeys::YokoMove, true));
    EXPECT_FALSE(AppSettings().ReadBool(RegKeys::Common, RegKeys::AllBtnShow, true));
    EXPECT_TRUE(prompt.asked.contains(QStringLiteral("新規家計簿1　を作成しました。")));
}

TEST_F(NewBookFlow, OldDataAtFirstStartHandsOverToTheConverter)
{
    InstallNewBookServices(dm, nullptr);
    // The program's own converter start (the wizard installs none of its own).
    EXPECT_FALSE(dm.Services().ExecDataConverter);
    int started = 0;
    // Captured by reference: each round of the loop below changes what the converter start
    // answers.
    bool starts = false;
    dm.Services().ExecDataConverter = [&] {
        ++started;
        return starts;
    };
    // Both rounds use the same data module. The second one gets the wizard again because the
    // declined first round registered no book.
    for (const bool s : {false, true}) {
        starts = s;
        WhenModal<TFormInputNewDataName>([](TFormInputNewDataName* w) {
            // On the button's mark (a click beyond its text misses it).
            auto* old = w->findChild<QRadioButton*>(QStringLiteral("RbOld"));
            QTest::mouseClick(old, Qt::LeftButton, {}, QPoint(8, old->height() / 2));
            QTest::mouseClick(Button(w, "BtnNext"), Qt::LeftButton);
        });
        // Declined, the start goes on without a book; started, the account book ends.
        EXPECT_EQ(dm.OpenKakeibo(QString()), !s);
        EXPECT_FALSE(dm.DataBaseConnected());
    }
    // One call for each round, whether the start was declined or accepted.
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'|').toStdString();
    EXPECT_EQ(AppBookList().Count(), 0);
}

TEST_F(NewBookFlow, TheDialogMakesASmartphoneFormBookAndConnectsIt)
{
    TFormNewData form(dm, AppSettings());
    // This choice is what leads to the .ib file and the InterBase connection checked below.
    form.SetSmartphoneForm(true);
    form.show();
    WhenModal<TFormInputNewDataName>([](TFormInputNewDataName* w) {
        EXPECT_EQ(w->NewDatatype(), ndNewData);
        execute(w);
    });
    QTest::mouseClick(Button(&form, "BtnNew"), Qt::LeftButton);
    // Nothing in the test closes this form; the handler touches only the wizard. So mrOK has to
    // come from the successful run itself.
    EXPECT_EQ(form.result(), mrOK);
    EXPECT_EQ(form.NewDataName(), QStringLiteral("新規家計簿1"));
    const QString cs = AppBookList().ConnectString(QStringLiteral("新規家計簿1"));
    // The second argument asks for the InterBase form of the connection string, the one with
    // Interbase=True.
    EXPECT_EQ(cs, localBook(dataPlace + QStringLiteral("/新規家計簿_1.ib"), true));
    EXPECT_TRUE(dm.DataBaseConnected()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(dm.InterBase());
}

TEST_F(NewBookFlow, ManagementCopiesABookAndLogsInToTheCopy)
{
    const QString source = folder.file(QStringLiteral("元.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(source));
    // One memo row serves as the marker: a settings-only copy must arrive with 0 rows while the
    // source keeps its 1.
    BookExec(source, "INSERT INTO MEMORANDUM (DATANO, TITLE, DELETED, UPDATEUSER, UPDATETIME) "
                     "VALUES (7, 'メモ', FALSE, 'T', CURRENT_TIMESTAMP)");
    AppBookList().Write(QStringLiteral("わが家"), localBook(source));
    ASSERT_TRUE(dm.ConnectDataBase(QStringLiteral("わが家")));
    ASSERT_TRUE(dm.LogIn(false));

    // Two dialogs nest here: the wizard opens from within the click on BtnStart, so its handler is
    // set inside this one, just before that click.
    WhenModal<TFormNewData>([&](TFormNewData* form) {
        QTest::mouseClick(Button(form, "BtnCopy"), Qt::LeftButton);
        EXPECT_TRUE(form->CopyPanelShown());
        EXPECT_TRUE(form->SelectSourceBook(QStringLiteral("わが家")));
        // Choosing a local book fills in its file path and locks the server field.
        EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("EdDatabase"))->text(), source);
        EXPECT_FALSE(form->findChild<QLineEdit*>(QStringLiteral("EdServer"))->isEnabled());
        form->SetCopyMethod(TCopyMethod::cmSettingsOnly);
        WhenModal<TFormInputNewDataName>([](TFormInputNewDataName* w) {
            EXPECT_EQ(w->NewDatatype(), ndCopy);
            execute(w);
        });
        QTest::mouseClick(Button(form, "BtnStart"), Qt::LeftButton);
        // Ends the dialog if the copy failed and left it open, so that RunNewBookDialog returns
        // and the expectations report the failure.
        if (form->isVisible()) form->reject();
    });
    EXPECT_TRUE(RunNewBookDialog(dm, nullptr)) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(dm.DataBaseConnected());
    // The login moved from the source to the copy, which took the first free default name.
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("新規家計簿1"));
    const QString copy = dataPlace + QStringLiteral("/新規家計簿_1.fdb");
    // The data module lets go of the copy before both files are read through connections of their
    // own.
    dm.LogOut(false, true);
    EXPECT_EQ(BookValue(copy, QStringLiteral("SELECT COUNT(*) FROM MEMORANDUM")).toInt(), 0);
    EXPECT_EQ(BookValue(source, QStringLiteral("SELECT COUNT(*) FROM MEMORANDUM")).toInt(), 1);
}

TEST_F(NewBookFlow, ManagementCancelledLogsInToThePreviousBookAgain)
{
    const QString source = folder.file(QStringLiteral("元.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(source));
    AppBookList().Write(QStringLiteral("わが家"), localBook(source));
    // Both names lead to the same file, so only the current name checked at the end can tell which
    // entry was logged in to.
    AppBookList().Write(QStringLiteral("ほか"), localBook(source));
    ASSERT_TRUE(dm.ConnectDataBase(QStringLiteral("わが家")));
    ASSERT_TRUE(dm.LogIn(false));

    bool wasOffline = false;
    WhenModal<TFormNewData>([&](TFormNewData* form) {
        // Read while the dialog is open: RunNewBookDialog has by then logged out of the book that
        // was connected before.
        wasOffline = !dm.DataBaseConnected();
        // A copy started from another book and cancelled in the wizard.
        form->ShowCopyPanel();
        form->SelectSourceBook(QStringLiteral("ほか"));
        // Set before StartCopy, which opens the wizard and returns only after it is closed.
        WhenModal<TFormInputNewDataName>([](TFormInputNewDataName* w) { w->reject(); });
        form->StartCopy();
        if (form->isVisible()) form->reject();
    });
    // The result tells whether a new book came out of the dialog, not whether a book is connected:
    // it is false here although the previous book is open again.
    EXPECT_FALSE(RunNewBookDialog(dm, nullptr));
    EXPECT_TRUE(wasOffline);
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("わが家"));
    // The two entries written above; the cancelled copy added none.
    EXPECT_EQ(AppBookList().Count(), 2);
}
