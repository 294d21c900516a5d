// The converter's windows without a display: the old book list and its
// checks, the password field, the main window's actions and switch, and the
// whole way from the list to a registered new book, with a picture of each
// window under test-output/.
#include "AppRegistry.h"
#include "BDEDatMod.h"
#include "BookList.h"
#include "ConverterMainForm.h"
#include "DatMod.h"
#include "DatabaseLogin.h"
#include "FormConvertFromBDE.h"
#include "FormOldDataInport.h"
#include "FormSelectData.h"
#include "MyRegistryIniFile.h"
#include "NewBook.h"
#include "OldBookWriter.h"
#include "PasswordDlg.h"
#include "Prompt.h"
#include "TestSupport.h"

#include "Connection.h"
#include "Query.h"
#include "Transaction.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QWindow>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using zk::conv::TPasswordDlg;
using zk::conv::TFormSelectData;

namespace {

// Renders the widget with grab(), so no visible screen is needed. A picture that can't be written
// fails the test with its path but lets the rest of the test run on.
void SavePicture(QWidget& w, const QString& name)
{
    const QString path = zk::test::outputFolder() + QStringLiteral("/converter_") + name + QStringLiteral(".png");
    EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
}

// The scripted prompt, with the password asked in the converter's dialog.
class DialogPrompt : public zk::ScriptedPrompt {
public:
    // Notes the message like a scripted answer, then opens the real dialog. The call blocks until
    // that dialog closes, so a test that reaches it must have queued something beforehand to type
    // and press Enter.
    std::optional<QString> askPassword(const QString& message) override
    {
        passwordMessages.append(message);
        return TConverterPrompt().askPassword(message);
    }
};

// Gives each test its own temporary folder, an emptied settings store, a scripted prompt and a
// fresh module. The main window is made only when a test calls Form(), because several tests work
// on the module or on a single dialog alone.
class ConverterUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is kept as a QByteArray because a null one means the variable was not set
        // at all, which TearDown must tell apart from an empty value.
        m_oldTmp = qgetenv("TMPDIR");
        // A failed assertion here skips the rest of SetUp and the test body, but TearDown still
        // runs. That is why TearDown checks m_dm before using it.
        ASSERT_TRUE(QDir().mkpath(m_root.file(QStringLiteral("tmp"))));
        qputenv("TMPDIR", QFile::encodeName(m_root.file(QStringLiteral("tmp"))));
        m_scope = std::make_unique<zk::PromptScope>(m_prompt);
        // Both stores are emptied, section by section, before the module is created, so books and
        // settings left by an earlier test can't appear in this one.
        for (const QString& key : {QString::fromLatin1(TBDEDatMod::RegistryKey), ZumikaRegistryKey}) {
            TMyRegistryIniFile store{key};
            for (const QString& section : store.ReadSections()) store.EraseSection(section);
        }
        m_dm = std::make_unique<TBDEDatMod>();
    }
    void TearDown() override
    {
        // The order matters: the window was built on the module and goes first, then the book is
        // logged out, then the module goes. The prompt scope ends last, so a message raised during
        // these steps still reaches the scripted prompt.
        m_form.reset();
        if (m_dm) m_dm->LogOut();
        m_dm.reset();
        m_scope.reset();
        // Restoring a variable that was unset means removing it; putting back an empty value would
        // leave later code with a TMPDIR that exists but names no folder.
        if (m_oldTmp.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", m_oldTmp);
    }
    QString Book(const QString& name = QStringLiteral("家計簿")) const { return m_root.file(QStringLiteral("user/") + name); }
    // Writes only the pair of name and folder that the list reads. The folder is not checked here,
    // so a test can register one that does not exist or lacks a table.
    void Register(const QString& name, const QString& folder)
    {
        m_dm->Registry().WriteString(QStringLiteral("DataFolders"), name, folder);
    }
    // Builds the window with both outside contacts replaced: no account book counts as running,
    // and starting one only raises m_started. The reference holds until the next call or TearDown,
    // since each call replaces the window. A test that needs other hooks sets them on the returned
    // window.
    TZumiDataConverterMainForm& Form(const QStringList& args = {QStringLiteral("ZumiDataConverter")})
    {
        m_form = std::make_unique<TZumiDataConverterMainForm>(*m_dm, AppSettings(), args);
        m_form->AccountBookRunning = [] { return false; };
        m_form->StartAccountBook = [this] { ++m_started; };
        return *m_form;
    }
    // Opens a book directly, without the list dialog. The local copy gives SetDataBaseDir a string
    // of its own to work on, and the login is tried only when the folder was accepted.
    bool OpenBook(const QString& folder)
    {
        QString dir = folder;
        return m_dm->SetDataBaseDir(QStringLiteral("家計簿"), dir, false) && m_dm->LogIn();
    }

    // Declared first and therefore destroyed last, after the members that may still use files
    // below it. In the same way m_prompt outlives m_scope, which was built from it.
    zk::test::TempFolder m_root;
    QByteArray m_oldTmp;
    DialogPrompt m_prompt;
    std::unique_ptr<zk::PromptScope> m_scope;
    std::unique_ptr<TBDEDatMod> m_dm;
    std::unique_ptr<TZumiDataConverterMainForm> m_form;
    // Counts calls of StartAccountBook. Form() does not set it back to zero, so a test that makes
    // several windows resets it itself.
    int m_started = 0;
};

// ---- the list

TEST(converter_select, TheSelectedEntryFollowsTheNameThenThePreviousThenTheFirst)
{
    const QStringList books{QStringLiteral("家計簿1"), QStringLiteral("家計簿3"), QStringLiteral("旅行")};
    struct {
        QStringList names;
        const char* current;
        int previous, expected;
    } cases[] = {
        {{}, "Default", -1, -1},        // no books
        {books, "Default", -1, 0},      // no such name: the first
        {books, "家計簿3", -1, 1},      // by name
        {books, "家計簿3", 2, 1},       // the name wins over the previous row
        {books, "ない", 2, 2},          // the previous selection kept
        {books, "ない", 7, 2},          // ... at most the last entry
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the others; the streamed name
    // tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(SelectDataIndex(c.names, QString::fromUtf8(c.current), c.previous), c.expected) << c.current;
}

// Follows one dialog from its first display through two refusals to a successful opening. The
// folder registered for "家計簿3" is never created, yet the entry is listed and selected: folders are
// checked when a book is opened, not when the list is filled.
TEST_F(ConverterUi, TheListShowsTheRegisteredBooksAndRefusesAFolderThatIsNoOldBook)
{
    WriteOldBook(Book());
    Register(QStringLiteral("家計簿1"), Book());
    Register(QStringLiteral("家計簿3"), m_root.file(QStringLiteral("elsewhere")));
    m_dm->Registry().WriteString(QStringLiteral("CurrentFolders"), QStringLiteral("Current"), QStringLiteral("家計簿3"));
    TFormSelectData dlg(*m_dm);
    ASSERT_EQ(dlg.ListBox->count(), 2);
    EXPECT_EQ(dlg.ListBox->currentRow(), 1);
    EXPECT_EQ(dlg.LbSelect->text(), QStringLiteral("家計簿3"));
    // Changing the row must bring the folder field along, because OpenData is later driven through
    // that field.
    dlg.ListBox->setCurrentRow(0);
    EXPECT_EQ(dlg.LbEditDir->text(), Book());
    dlg.show();
    SavePicture(dlg, QStringLiteral("list"));

    // A folder that is missing, and one without the settings file: refused
    // before the module is touched.
    const QString empty = m_root.file(QStringLiteral("empty"));
    // This folder exists but holds nothing, so it passes the first check and reaches the second
    // message; the other one is never made and stops at the first.
    QDir().mkpath(empty);
    for (const auto& [dir, message] :
         {std::pair{m_root.file(QStringLiteral("missing")), QStringLiteral("指定されたフォルダは存在しません。")},
          std::pair{empty, QStringLiteral("指定されたフォルダはずみか君のデータフォルダではありません。")}}) {
        // Cleared for each folder, so that the comparison with a one-entry list shows that exactly
        // one message came up.
        m_prompt.asked.clear();
        dlg.LbEditDir->setText(dir);
        dlg.OpenData();
        EXPECT_EQ(m_prompt.asked, QStringList{message});
        EXPECT_TRUE(m_dm->FCurrentDataBaseDir.isEmpty());
        EXPECT_FALSE(m_dm->FDataBaseOpened);
    }
    // The folder route: the browsed folder's last part names the book.
    dlg.OnBrowseFolder = [&](const QString&, const QString&) { return std::optional<QString>(Book()); };
    // The row becomes -1 because the book no longer comes from the list. The name is taken from
    // the path: the folder ends in "家計簿", so that is the name shown, although the same folder is
    // registered as "家計簿1".
    dlg.Browse();
    EXPECT_EQ(dlg.ListBox->currentRow(), -1);
    EXPECT_EQ(dlg.LbSelect->text(), QStringLiteral("家計簿"));
    // The same dialog that refused two folders now opens a good one, so a refusal must leave it
    // usable. The book stays open at the end and is logged out by TearDown.
    dlg.OpenData();
    EXPECT_TRUE(m_dm->FDataBaseOpened);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(ConverterUi, AnEmptyListSelectsNothing)
{
    // SetUp has emptied the store, so there is neither a book nor a current name. The label then
    // falls back to "Default" and the folder field stays empty.
    TFormSelectData dlg(*m_dm);
    EXPECT_EQ(dlg.ListBox->count(), 0);
    EXPECT_EQ(dlg.LbSelect->text(), QStringLiteral("Default"));
    EXPECT_TRUE(dlg.LbEditDir->text().isEmpty());
}

// ---- the password field

TEST(converter_password, OnlyPrintableAsciiUpToEightCharactersReachesTheField)
{
    TPasswordDlg dlg;
    dlg.show();
    QTest::keyClicks(dlg.EditPassword, QStringLiteral("ab"));
    // QTest::keyClicks types ASCII only, so these key events are built by hand, with key code 0
    // and the character as their text. All three characters, hiragana, full-width and half-width,
    // lie above 127 and must be stopped before the field sees them.
    for (const QString& refused : {QStringLiteral("あ"), QStringLiteral("Ａ"), QStringLiteral("ｶ")}) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, refused);
        QApplication::sendEvent(dlg.EditPassword, &key);
    }
    EXPECT_EQ(dlg.EditPassword->text(), QStringLiteral("ab"));
    // The field holds "ab", so only six more characters fit: "c", the blank, "d", "~", "1" and
    // "2". The remaining "345" is dropped one key at a time.
    QTest::keyClicks(dlg.EditPassword, QStringLiteral("c d~12345"));
    EXPECT_EQ(dlg.EditPassword->text(), QStringLiteral("abc d~12"));  // the ninth character refused
    QTest::keyClick(dlg.EditPassword, Qt::Key_Backspace);
    EXPECT_EQ(dlg.EditPassword->text(), QStringLiteral("abc d~1"));
    // A paste of Japanese text keeps only what may be typed.
    dlg.EditPassword->clear();
    dlg.EditPassword->insert(QStringLiteral("x"));
    // The signal is sent by hand with the text a paste would leave. The "y" in the result was
    // never typed into the field, so the filter must work from the signal's argument and write the
    // filtered text back.
    emit dlg.EditPassword->textEdited(QStringLiteral("xあy"));
    EXPECT_EQ(dlg.EditPassword->text(), QStringLiteral("xy"));
    QTest::keyClick(dlg.EditPassword, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Only "キャンセル" cancels; Escape and the close box submit what was typed.
TEST(converter_password, EscapeAndTheCloseBoxSubmitAsOkDoesOnlyCancelCancels)
{
    enum class How { Escape, CloseBox, CancelButton };
    struct {
        How how;
        const char* name;
        int result;
    } cases[] = {{How::Escape, "Escape", QDialog::Accepted},
                 {How::CloseBox, "close box", QDialog::Accepted},
                 {How::CancelButton, "キャンセル", QDialog::Rejected}};
    // One dialog serves all three cases, so every showing must produce its own result: the
    // Accepted of the first two must not survive into the cancelled one.
    TPasswordDlg dlg;
    for (const auto& c : cases) {
        dlg.EditPassword->clear();
        dlg.show();
        // The native window must be there before the close box can be imitated, because
        // windowHandle() is null until it has been created; the mouse click on the button also
        // needs a window that is really shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QTest::keyClicks(dlg.EditPassword, QStringLiteral("pw1"));
        switch (c.how) {
        case How::Escape: QTest::keyClick(dlg.EditPassword, Qt::Key_Escape); break;
        // What the window system does for the close box.
        case How::CloseBox: dlg.windowHandle()->close(); break;
        case How::CancelButton:
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
            break;
        }
        EXPECT_FALSE(dlg.isVisible()) << c.name;
        EXPECT_EQ(dlg.result(), c.result) << c.name;
        // The text stays in the field even after a cancel, so a caller has to judge by the result
        // and not by whether the field is empty.
        EXPECT_EQ(dlg.EditPassword->text(), QStringLiteral("pw1")) << c.name;
    }
}

// ---- the main window

TEST_F(ConverterUi, TheLoginComesFromZumikaIniAndAMissingPasswordKeepsTheDefault)
{
    // The trailing slash is needed because the file name is simply appended to this string.
    const QString folder = m_root.file(QStringLiteral("prog/"));
    QDir().mkpath(folder);
    QFile ini(folder + QStringLiteral("Zumika.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Only the user is given. The missing password entry must lead to the default password, not to
    // an empty one.
    ini.write("[System]\r\nUserId=KAKEIBO\r\n");
    // Closing writes the buffered text to disk; FormCreate, which opens the file by itself, might
    // otherwise find it empty.
    ini.close();
    TZumiDataConverterMainForm& form = Form();
    form.FormCreate(folder);
    EXPECT_EQ(form.UserId(), QStringLiteral("KAKEIBO"));
    EXPECT_EQ(form.PassWord(), DefaultPassword());
    // A second call without an ini file must return to the default user rather than keep "KAKEIBO"
    // from the first call.
    form.FormCreate(m_root.file(QStringLiteral("nowhere/")));
    EXPECT_EQ(form.UserId(), DefaultUserId());
}

// Covers the check that comes before each of the three routes, then the first steps of the
// first-version and backup routes once the check passes.
TEST_F(ConverterUi, ARunningAccountBookStopsEachActionWithItsMessage)
{
    TZumiDataConverterMainForm& form = Form();
    // Overrides the answer "not running" that Form() installs.
    form.AccountBookRunning = [] { return true; };
    int lists = 0, restores = 0;
    form.RunSelectData = [&] { ++lists; };
    form.RunRestore = [&] { ++restores; };
    for (QPushButton* b : {form.BtnVer1, form.BtnVer2, form.BtnRestore}) {
        m_prompt.asked.clear();
        b->click();
        // Comparing the whole list shows that the warning is the only message: the route's own
        // notice must not follow it.
        EXPECT_EQ(m_prompt.asked, QStringList{QStringLiteral("ずみか君が起動中です。ずみか君を終了してください。")})
            << b->objectName().toStdString();
    }
    // The counters stay at zero only if the check comes before the windows are opened, not after.
    EXPECT_EQ(lists, 0);
    EXPECT_EQ(restores, 0);
    // Without it, the first-version route starts with its notice; a
    // cancelled source window ends it.
    form.AccountBookRunning = [] { return false; };
    int sources = 0;
    // Takes the place of the source window and answers as if the user had cancelled it. The route
    // must then end quietly, with its opening notice as the only message and no book opened.
    form.Ver1ImportSeams.RunOldDataInport = [&](zk::ver1::TFormOldDataInport&) {
        ++sources;
        return int(QDialog::Rejected);
    };
    m_prompt.asked.clear();
    form.BtnVer1->click();
    EXPECT_EQ(sources, 1);
    ASSERT_EQ(m_prompt.asked.size(), 1);
    EXPECT_TRUE(m_prompt.asked.first().startsWith(QStringLiteral("Ver1からの移行では")));
    EXPECT_FALSE(m_dm->FDataBaseOpened);
    // The backup route starts with its own notice, before its window.
    m_prompt.asked.clear();
    // The check sits inside the hook because the order is what matters: when the restore window
    // would open, the notice must already have been shown. Counting after the click could not tell
    // which came first.
    form.RunRestore = [&] {
        ++restores;
        EXPECT_EQ(m_prompt.asked.size(), 1);
    };
    form.show();
    QTest::mouseClick(form.BtnRestore, Qt::LeftButton);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(m_prompt.asked.value(0),
              QStringLiteral("バックアップの復元は、一旦Ver2形式にしてから、再度変換します。\r\n"
                             "変換作業が2回になりますので、ご注意ください。"));
}

// A registered book whose folder lacks a table: after "テーブルが見つかりません。"
// and Yes to correcting it, the folder browser opens; the folder chosen
// there is used and, on Yes, stored.
TEST_F(ConverterUi, ACorrectedBookFolderIsChosenInTheFolderBrowser)
{
    // Two books are written: a complete one, and one without "Yosan.db". The registered name
    // points to the incomplete one, so the first attempt to open it must fail.
    WriteOldBook(Book());
    const QString broken = m_root.file(QStringLiteral("broken"));
    TOldBookPlan lacking;
    lacking.Omit = {QStringLiteral("Yosan.db")};
    WriteOldBook(broken, lacking);
    Register(QStringLiteral("家計簿"), broken);
    TZumiDataConverterMainForm& form = Form();
    // The list is shown without an event loop of its own. The click runs the whole opening, and
    // the messages and the folder browser are dealt with before it returns.
    form.RunSelectData = [&] {
        TFormSelectData dlg(*m_dm, &form);
        dlg.show();
        dlg.BtnSelect->click();
    };
    // The scripted Cancel at the conversion's question ends the route before the wizard. Should
    // the flow get this far after all, it is cancelled instead of opening a window that nobody
    // would close.
    form.RunNewDataFlow = [](QString&, QString&, const TFuncNewDB&) { return mrCancel; };
    QString caption;
    QTimer browser;
    // The modal browser blocks the click that opened it, so it has to be operated from a timer
    // that fires inside its event loop. Ticks that find no file dialog do nothing, and the first
    // one that does stops the timer so the dialog is filled in once.
    QObject::connect(&browser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        browser.stop();
        caption = dialog->windowTitle();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The path as an input method hands it over (QTest types ASCII only).
        name->setText(Book());
        QTest::keyClick(name, Qt::Key_Return);
    });
    browser.start(50);
    // OK to the missing table, Yes to correcting, Yes to storing, then
    // Cancel at the conversion's question.
    m_prompt.answers = {zk::MsgButton::OK, zk::MsgButton::Yes, zk::MsgButton::Yes, zk::MsgButton::Cancel};
    form.show();
    QTest::mouseClick(form.BtnVer2, Qt::LeftButton);
    // Also ends the polling when the browser never appeared, so it can't act on a later dialog.
    browser.stop();
    EXPECT_EQ(caption, QStringLiteral("家計簿　のデータフォルダを指定してください。"));
    EXPECT_EQ(m_prompt.asked.value(0), QStringLiteral("テーブルが見つかりません。\rYosan.db"))
        << m_prompt.asked.join('|').toStdString();
    // The last message is the conversion's question, so the corrected folder was really opened and
    // the route went on with the book under its registered name.
    EXPECT_TRUE(m_prompt.asked.last().endsWith(QStringLiteral("変換元家計簿名： 家計簿")))
        << m_prompt.asked.join('|').toStdString();
    // The entry must now hold the complete book's folder in place of the broken one. Both paths
    // are cleaned first, so a trailing or doubled separator makes no difference.
    EXPECT_EQ(QDir::cleanPath(m_dm->Registry().ReadString(QStringLiteral("DataFolders"), QStringLiteral("家計簿"), {})),
              QDir::cleanPath(Book()));
}

// Runs the same window twice, cancelling at a different step each time. Both ways out must log the
// book out, because the next source is opened on the same module.
TEST_F(ConverterUi, CancelAtTheConfirmationLogsTheBookOutAndTheNextSourceOpensAtOnce)
{
    WriteOldBook(Book());
    TZumiDataConverterMainForm& form = Form();
    int lists = 0, flows = 0;
    form.RunSelectData = [&] {
        ++lists;
        ASSERT_TRUE(OpenBook(Book()));
    };
    form.RunNewDataFlow = [&](QString&, QString&, const TFuncNewDB&) {
        ++flows;
        return mrCancel;
    };
    // The single scripted answer goes to the conversion's question. With Cancel there, the wizard
    // must not be reached, so flows stays 0.
    m_prompt.answers = {zk::MsgButton::Cancel};
    form.BtnVer2->click();
    EXPECT_FALSE(m_dm->FDataBaseOpened);
    EXPECT_EQ(flows, 0);
    ASSERT_FALSE(m_prompt.asked.isEmpty());
    EXPECT_TRUE(m_prompt.asked.last().endsWith(QStringLiteral("変換元家計簿名： 家計簿")));
    // The window has to take input again after a cancelled run; the second round clicks the very
    // same button.
    EXPECT_TRUE(form.isEnabled());
    // Again, this time on to the wizard, which is cancelled: logged out too.
    m_prompt.answers = {zk::MsgButton::OK};
    form.BtnVer2->click();
    EXPECT_EQ(lists, 2);
    // Two lists but one wizard: only the second round, answered with OK, got past the question.
    EXPECT_EQ(flows, 1);
    EXPECT_FALSE(m_dm->FDataBaseOpened);
}

TEST_F(ConverterUi, TheSwitchInEitherSpellingStartsTheAccountBookOnClose)
{
    // The first argument is the program's own name and does not count, so "/E" standing alone
    // starts nothing. The switch needs its prefix, "/" or "-", ignores case and must match as a
    // whole: "E" and "/EX" are both refused.
    struct {
        QStringList args;
        bool starts;
    } cases[] = {
        {{"c", "/E"}, true}, {{"c", "-e"}, true}, {{"c", "/e"}, true}, {{"c", "-E"}, true},
        {{"c"}, false},      {{"c", "E"}, false}, {{"c", "/EX"}, false}, {{"/E"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasStartAccountBookSwitch(c.args), c.starts) << c.args.join(' ').toStdString();
        // The counter belongs to the fixture and would otherwise carry over the starts of earlier
        // cases.
        m_started = 0;
        TZumiDataConverterMainForm& form = Form(c.args);
        form.show();
        // The account book is started by closing the window, so each case goes through the button
        // and not only through the function that reads the switch.
        form.BtnClose->click();
        EXPECT_EQ(m_started, c.starts ? 1 : 0) << c.args.join(' ').toStdString();
    }
}

// ---- the whole way

TEST_F(ConverterUi, FromTheListThroughThePasswordToARegisteredNewBook)
{
    // Protecting a single table is enough to make the login ask for a password. The same "pass1"
    // must later turn up as the new book's own password.
    TOldBookPlan plan;
    plan.Passwords.insert(QStringLiteral("AutoInc.db"), QStringLiteral("pass1"));
    WriteOldBook(Book(), plan);
    Register(QStringLiteral("家計簿"), Book());
    TZumiDataConverterMainForm& form = Form();
    form.show();
    SavePicture(form, QStringLiteral("main"));

    const QString newFile = m_root.file(QStringLiteral("books/変換家計簿.fdb"));
    int passwordShown = 0;
    form.RunSelectData = [&] {
        TFormSelectData dlg(*m_dm, &form);
        dlg.show();
        ASSERT_EQ(dlg.ListBox->currentRow(), 0);
        // The password dialog opens inside the login.
        QTimer::singleShot(0, [&] {
            // Queued before the click below, this runs in the event loop of the password dialog,
            // when that dialog is the active modal widget. Run any earlier, the cast would give
            // null and fail the test.
            auto* pw = qobject_cast<TPasswordDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(pw, nullptr);
            ++passwordShown;
            QTest::keyClicks(pw->EditPassword, QStringLiteral("pass1"));
            SavePicture(*pw, QStringLiteral("password"));
            QTest::keyClick(pw->EditPassword, Qt::Key_Return);
        });
        // Returns only after the queued step has typed the password and closed the prompt, so the
        // result can be checked at once.
        dlg.BtnSelect->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    };
    // The wizard's "実行" with the name and file the user typed.
    form.RunNewDataFlow = [&](QString& Name, QString& DataBaseFile, const TFuncNewDB& CallBack) {
        // Does what the wizard does on its last page: it creates the new book with the form's user
        // and password and runs the conversion through CallBack. The file name is handed back only
        // on success; a failure counts as a cancel.
        TMyRegistryIniFile settings(ZumikaRegistryKey);
        TNewDataClosure closure(settings, CallBack, ndConvert, ovFireBied3, form.PassWord(), form.UserId());
        if (!closure.Execute(Name, newFile, TNewDBOption{})) return mrCancel;
        DataBaseFile = newFile;
        return mrOK;
    };
    bool pictured = false;
    form.OnConvertFormShown = [&](TFormConvertFromBDE& cf) {
        // Called repeatedly with the progress. The picture is taken once, at the first report of
        // 50 percent or more while the bar's text names "仕訳": a report of 49 is passed over, and
        // after the picture every later one returns at once.
        cf.OnShown = [&](int percent) {
            if (pictured || percent < 50 || !cf.ProgressBar->format().contains(QStringLiteral("仕訳"))) return;
            pictured = true;
            SavePicture(cf, QStringLiteral("converting"));
        };
    };
    m_prompt.answers = {zk::MsgButton::OK};
    form.BtnVer2->click();
    EXPECT_EQ(passwordShown, 1);
    // Guards the hook above: if its condition were never met, the missing picture would otherwise
    // go unnoticed.
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(m_prompt.asked.contains(QStringLiteral("終了しました。"))) << m_prompt.asked.join('|').toStdString();
    EXPECT_FALSE(m_dm->FDataBaseOpened);
    // Registered as the current book, with the old password as its own.
    TBookList books = AppBookList();
    EXPECT_TRUE(books.Names().contains(QStringLiteral("家計簿"))) << books.Names().join(',').toStdString();
    // The new file is read over a separate connection, so the check sees what was really stored
    // and not what the converter holds in memory.
    zk::db::ConnectionParams p;
    p.database = newFile;
    zk::db::Connection c(p);
    c.open();
    zk::db::Transaction tx(c);
    tx.start();
    zk::db::Query q(c, &tx);
    // RDB$DATABASE has exactly one row in every Firebird database, so both values arrive together
    // in a single record.
    q.setSql(QStringLiteral("SELECT (SELECT COUNT(*) FROM SIWAKE), "
                            "(SELECT SETVALUE FROM SETTING WHERE SECTION = 'User' AND IDENT = 'Password') "
                            "FROM RDB$DATABASE"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asInt(), 3);
    EXPECT_EQ(q.field(1).asString(), QStringLiteral("pass1"));
    // The transaction and connection are finished before the account book opens the same file.
    tx.commit();
    c.close();

    // The account book opens the current book, the new one, and asks for
    // the old book's password.
    TDatMod account;
    // The first answer is wrong on purpose. Two questions in the end mean that the wrong password
    // was refused and asked for again, and that the right one was accepted. A third question would
    // get nullopt, a cancel, instead of running out of answers.
    QStringList asks;
    QList<std::optional<QString>> answers{QStringLiteral("wrong"), QStringLiteral("pass1")};
    account.Services().AskBookPassword = [&](const QString& message) -> std::optional<QString> {
        asks.append(message);
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    };
    // Replaced by an empty function, so that opening and closing the book starts no backup.
    account.Services().RunAutoBackUp = [](const QString&, const QString&, bool) {};
    EXPECT_TRUE(account.OpenKakeibo(QString())) << m_prompt.asked.join('|').toStdString();
    EXPECT_TRUE(account.DataBaseConnected());
    EXPECT_EQ(asks.size(), 2);
    EXPECT_EQ(account.CurrentDataName(), QStringLiteral("家計簿"));
    // Logs out only if the opening worked; after a failure the checks above have already reported
    // it.
    if (account.DataBaseConnected()) account.LogOut(false, true);
}

}  // namespace
