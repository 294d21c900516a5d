/*
 * Tests the book password from the stored value up to the dialog. The BookPassword tests work on a
 * real book file: they queue replies in answers, run the change or the login, and compare the
 * messages collected in asks with the expected sequence. The PasswordEntry tests drive
 * TPasswordDlg itself with keys, input method events and a paste. The last one checks that the
 * installed service uses that dialog.
 */
#include "BookPassword.h"
#include "BookSelectFixture.h"
#include "BookSelectServices.h"
#include "PasswordDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

using namespace BookPasswordText;
// The login's first question and its repeat after a wrong password; New and Again come from
// BookPasswordText.
const QString Ask = QStringLiteral("パスワードを入力してください。");
const QString Wrong = QStringLiteral("パスワードが違います。もう一度。");

// Starts each test with one registered book, open and without a password.
class BookPassword : public BookSelectFixture {
protected:
    void SetUp() override
    {
        BookSelectFixture::SetUp();
        file = addBook(QStringLiteral("わが家"), QStringLiteral("家計簿.fdb"));
        // A fatal failure here keeps the test body from running on a closed book; the messages
        // shown so far are printed with it.
        ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
        ASSERT_TRUE(dm.DataBaseConnected());
    }
    // Reads the value from the book itself, not through the password functions under test. A
    // missing setting counts as empty, the same as no password.
    QString stored() { return bookSetting(file, QStringLiteral("User"), QStringLiteral("Password")).value_or(QString()); }

    QString file;
};

}  // namespace

TEST_F(BookPassword, SetChangeAndRemoveRoundTripAndAskAtLogin)
{
    EXPECT_TRUE(asks.isEmpty()) << "a book without a password asks nothing";

    // No current password exists yet, so two replies are enough: the new one and its repetition.
    answers = {QStringLiteral("abc12345"), QStringLiteral("abc12345")};
    EXPECT_TRUE(ChangeDataPassword(dm));
    EXPECT_EQ(asks, (QStringList{New, Again}));
    EXPECT_EQ(stored(), QStringLiteral("abc12345"));
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_EQ(dm.PasswordMessage(), Done);
    EXPECT_EQ(backups, 1) << "the procedure logs out with the automatic backup";

    asks.clear();
    dm.LogOut(false, false);
    // The first reply lacks just the last character and must be refused, which brings up the
    // second message.
    answers = {QStringLiteral("abc1234"), QStringLiteral("abc12345")};
    EXPECT_TRUE(dm.LogIn(false));
    EXPECT_EQ(asks, (QStringList{Ask, Wrong}));

    asks.clear();
    // The wrong "nope" is asked again, then the new password is given twice. "x y~" shows that a
    // blank and a tilde survive the round trip.
    answers = {QStringLiteral("nope"), QStringLiteral("abc12345"), QStringLiteral("x y~"), QStringLiteral("x y~")};
    EXPECT_TRUE(ChangeDataPassword(dm));
    EXPECT_EQ(asks, (QStringList{Current, Wrong, New, Again}));
    EXPECT_EQ(stored(), QStringLiteral("x y~"));

    // Empty twice removes the protection: the next login asks nothing.
    answers = {QStringLiteral("x y~"), QString(), QString()};
    EXPECT_TRUE(ChangeDataPassword(dm));
    EXPECT_EQ(stored(), QString());
    asks.clear();
    dm.LogOut(false, false);
    EXPECT_TRUE(dm.LogIn(false));
    EXPECT_TRUE(asks.isEmpty());

    // The password lives in the book only: not in the settings file, not in any message.
    const QByteArray ini = settingsFileText();
    // Checked first, because an empty text would pass the two searches below without proving
    // anything.
    EXPECT_FALSE(ini.isEmpty());
    EXPECT_FALSE(ini.contains("abc12345"));
    EXPECT_FALSE(ini.contains("x y~"));
    EXPECT_FALSE(prompt.asked.join(u'\n').contains(QStringLiteral("abc12345")));
}

// Runs the cases on one book, so each has to restore the state it starts from.
TEST_F(BookPassword, CancelsAndMismatchesStoreNothing)
{
    // before is the password stored at the start, which must still be there at the end; connected
    // tells whether the book stays open, and mismatch whether the message about differing entries
    // appears.
    struct Case {
        const char* name;
        QString before;
        QList<std::optional<QString>> answers;
        QStringList asks;
        bool connected;
        bool mismatch;
    };
    const QString pw = QStringLiteral("pw");
    const QList<Case> cases = {
        {"two different new entries", {}, {QStringLiteral("aaa"), QStringLiteral("bbb")}, {New, Again}, true, true},
        {"cancel at the first new entry", {}, {std::nullopt}, {New}, true, false},
        {"cancel at the second new entry", pw, {pw, QStringLiteral("aaa"), std::nullopt}, {Current, New, Again}, true,
         false},
        {"cancel at the current password", pw, {std::nullopt}, {Current}, false, false},
        {"wrong current password, then cancel", pw, {QStringLiteral("bad"), std::nullopt}, {Current, Wrong}, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that ends at the current password leaves the book closed. The next one logs in
        // with whatever is stored before it sets its own password.
        if (!dm.DataBaseConnected()) {
            answers = {stored()};
            ASSERT_TRUE(dm.LogIn(false));
        }
        dm.SaveDataPassword(c.before);
        // Cleared only now, so that the messages of the login above are not counted.
        prompt.asked.clear();
        asks.clear();
        answers = c.answers;
        EXPECT_FALSE(ChangeDataPassword(dm));
        EXPECT_EQ(asks, c.asks);
        EXPECT_EQ(stored(), c.before);
        // Giving up at the current password leaves the book closed, while a cancel or mismatch at
        // the new entries leaves it connected.
        EXPECT_EQ(dm.DataBaseConnected(), c.connected);
        EXPECT_EQ(prompt.asked, c.mismatch ? QStringList{Mismatch} : QStringList{});
        if (!c.connected) EXPECT_EQ(dm.PasswordMessage(), Ask) << "closing resets the message line";
    }
}

// ---------------------------------------------------------------------------
TEST(PasswordEntry, TakesOnlyEightPasswordCharactersHoweverTheyArrive)
{
    TPasswordDlg dlg;
    dlg.show();
    QLineEdit* e = dlg.EditPassword();
    EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(e->testAttribute(Qt::WA_InputMethodEnabled));

    // Nine letters are typed; the "i" finds the entry full.
    QTest::keyClicks(e, QStringLiteral("abcdefghi"));
    EXPECT_EQ(e->text(), QStringLiteral("abcdefgh")) << "a ninth character cannot be typed";
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), QStringLiteral("abcdefg"));

    e->clear();
    // The blank is code 32, the lowest allowed, and the tilde is 126.
    QTest::keyClicks(e, QStringLiteral(" ~Az09"));
    EXPECT_EQ(e->text(), QStringLiteral(" ~Az09"));

    e->clear();
    for (const QString& text : {QStringLiteral("あ"), QStringLiteral("é"), QStringLiteral("Ａ")}) {
        // Built by hand so that the event carries the character as its text without a known key
        // code.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(e, &press);
    }
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("あい"));
    QApplication::sendEvent(e, &commit);
    // A preedit alone, with nothing committed, must not show up either.
    QInputMethodEvent preedit(QStringLiteral("か"), {});
    QApplication::sendEvent(e, &preedit);
    // insert and paste send no key event, so here the validator has to refuse the text. "日本1" is
    // refused whole, although "1" alone would be allowed.
    e->insert(QStringLiteral("パス"));
    QGuiApplication::clipboard()->setText(QStringLiteral("日本1"));
    e->paste();
    EXPECT_EQ(e->text(), QString()) << "non-ASCII text never enters the entry";

    QInputMethodEvent mixed;
    // A mixed commit is filtered, unlike a mixed paste: the two letters stay.
    mixed.setCommitString(QStringLiteral("aあb"));
    QApplication::sendEvent(e, &mixed);
    EXPECT_EQ(e->text(), QStringLiteral("ab"));
}

TEST(PasswordEntry, EnterAcceptsAndEachAskStartsEmpty)
{
    TPasswordDlg dlg;
    // Queued before Ask, which blocks; the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, &dlg, [&] {
        QTest::keyClicks(dlg.EditPassword(), QStringLiteral("pw1"));
        QTest::keyClick(dlg.EditPassword(), Qt::Key_Return);
    });
    EXPECT_EQ(dlg.Ask(BookPasswordText::New), std::optional<QString>(QStringLiteral("pw1")));
    // The second line shows that the line break of the stored message reached the label as "\n".
    EXPECT_EQ(dlg.Message(), QStringLiteral("新しいパスワードを入力してください。\n半角英数だけです。(空欄で解除)"));

    // The starting value makes the test fail if the timer never ran. The "pw1" of the first run
    // must be gone when the second begins.
    QString seen = QStringLiteral("not asked");
    QTimer::singleShot(0, &dlg, [&] {
        seen = dlg.EditPassword()->text();
        QTest::keyClick(dlg.EditPassword(), Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.Ask(BookPasswordText::Again), std::nullopt);
    EXPECT_EQ(seen, QString());
}

TEST(PasswordEntry, TheInstalledServiceAsksInTheOneDialog)
{
    zk::test::ResetAppSettings();
    TDatMod dm;
    InstallBookSelectServices(dm, nullptr);
    ASSERT_TRUE(dm.Services().AskBookPassword);
    ASSERT_TRUE(dm.Services().RunBookChooser);
    QList<QWidget*> dialogs;
    // Queues one reply for the next modal password dialog and records which dialog took it. The
    // text is captured by value because the timer fires after this call has returned.
    auto type = [&](const QString& text) {
        QTimer::singleShot(0, [&dialogs, text] {
            auto* dlg = qobject_cast<TPasswordDlg*>(QApplication::activeModalWidget());
            if (!dlg) return;
            dialogs.append(dlg);
            QTest::keyClicks(dlg->EditPassword(), text);
            QTest::keyClick(dlg->EditPassword(), Qt::Key_Enter);
        });
    };
    type(QStringLiteral("one"));
    EXPECT_EQ(dm.Services().AskBookPassword(Ask), std::optional<QString>(QStringLiteral("one")));
    type(QStringLiteral("two"));
    EXPECT_EQ(dm.Services().AskBookPassword(Wrong), std::optional<QString>(QStringLiteral("two")));
    // Stops here unless both questions were answered, since the lines below index the list.
    ASSERT_EQ(dialogs.size(), 2);
    // The same object both times: the service keeps one dialog instead of building one for each
    // question.
    EXPECT_EQ(dialogs[0], dialogs[1]);
    EXPECT_EQ(dialogs[0]->windowTitle(), QStringLiteral("パスワード"));
    EXPECT_EQ(dialogs[0]->parentWidget(), nullptr);
}
