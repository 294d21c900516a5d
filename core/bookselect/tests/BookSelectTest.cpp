/*
 * Checks how registered books are listed, edited, removed, tested and opened, partly through the
 * models behind the dialogs and partly through the chooser form itself. The first two tests need
 * no book list and work on TBookConnection alone. The others start from the fixture's emptied
 * list, script the user's answers in prompt.answers and compare prompt.asked with the messages
 * expected. Results are mostly read back through a fresh books() or the settings, so that what was
 * stored is checked and not just what a model remembers.
 */
#include "BookSelectFixture.h"
#include "BookSelectRules.h"
#include "DatabaseLogin.h"
#include "FormConnectSettei.h"
#include "FormSelectData.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using namespace BookSelectText;
using zk::MsgButton;

// Stands for a local book wherever no database is opened. It is also the value an entry must still
// have after a refused save.
const QString Local = QStringLiteral("ServerType=Local;Database=/data/a.fdb;Interbase=False");

class BookSelect : public BookSelectFixture {
protected:
    // Each call gives a new model over the settings as they are now. The tests call Fill before
    // they read names or the selection.
    TSelectDataModel chooser() { return TSelectDataModel(dm, books(), AppSettings()); }
    QString connectString(const QString& name) { return books().ConnectString(name); }
    void registerString(const QString& name, const QString& cs) { books().Write(name, cs); }
};

}  // namespace

TEST(BookConnection, ShownSettingsAndTheStringBuiltFromThem)
{
    TBookConnection local = TBookConnection::FromConnectionString(Local);
    EXPECT_FALSE(local.ServerMode);
    EXPECT_EQ(local.Database, QStringLiteral("/data/a.fdb"));
    // The parse hands out the default login; the display shows none.
    EXPECT_EQ(local.UserId, QString());
    EXPECT_EQ(local.Password, QString());

    TBookConnection server = TBookConnection::FromConnectionString(
        QStringLiteral("ServerType=Server;ServerName=nas;UserId=HANAKO;Password=s3;Database=/db/b.fdb;Interbase=False"));
    // The string has no Port entry, so the parse yields an empty port and the 3050 comes from the
    // display side.
    EXPECT_TRUE(server.ServerMode);
    EXPECT_EQ(server.Port, DefaultPort) << "an empty port shows as 3050";
    EXPECT_EQ(server.UserId, QStringLiteral("HANAKO"));

    // Going local must drop the server name, port, user and password from the string, while the
    // database path stays as it was.
    server.SetServerMode(false);
    EXPECT_EQ(server.ToConnectionString(), QStringLiteral("ServerType=Local;Database=/db/b.fdb;Interbase=False"));
    // The port is emptied first, so that the default seen below can only come from SetServerMode.
    local.Port.clear();
    local.SetServerMode(true);
    EXPECT_EQ(local.Port, DefaultPort);
}

TEST(BookConnection, TestConnectionParameters)
{
    // This test runs without the fixture and so puts its own scripted prompt in place for its
    // duration.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TBookConnection c;
    c.Database = QStringLiteral("/db/x.fdb");
    // In local mode this user must not reach the parameters, where the default login is expected
    // instead. Once ServerMode is on, the same value has to come through.
    c.UserId = QStringLiteral("ignored");

    auto local = ConnectionTestParams(c);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->server, QString());
    EXPECT_EQ(local->user, DefaultUserId());
    EXPECT_EQ(local->password, DefaultPassword());

    c.ServerMode = true;
    // A name of blanks counts as empty: no parameters come back, and exactly one message is shown.
    c.ServerName = QStringLiteral("  ");
    EXPECT_FALSE(ConnectionTestParams(c));
    EXPECT_EQ(prompt.asked, QStringList{ServerNameEmpty});

    c.ServerName = QStringLiteral("nas");
    c.Port = QStringLiteral("3051");
    c.Password = QStringLiteral("s3");
    auto server = ConnectionTestParams(c);
    ASSERT_TRUE(server);
    // Server, port and path are joined as server/port:path, here nas, 3051 and /db/x.fdb.
    EXPECT_EQ(server->attachString(), QStringLiteral("nas/3051:/db/x.fdb"));
    EXPECT_EQ(server->user, QStringLiteral("ignored"));
    EXPECT_EQ(server->password, QStringLiteral("s3"));
}

TEST_F(BookSelect, ListsInSectionOrderAndPreselectsTheCurrentBook)
{
    // Kanji, kana and Latin names are mixed on purpose. The expected order is taken from
    // books().Names() and not spelled out here.
    for (const char* name : {"中", "あ", "Zeta"})
        registerString(QString::fromUtf8(name), Local);
    struct Case {
        const char* name;
        std::optional<QString> current;  // nullopt: never written
        QString selected;
    };
    const QList<Case> cases = {
        {"the current book", QStringLiteral("中"), QStringLiteral("中")},
        {"names compare without case", QStringLiteral("zeta"), QStringLiteral("Zeta")},
        {"the current book is no longer registered", QStringLiteral("消えた"), QString()},
        {"no current book yet", std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the name written by the case before would still be there, and the case with
        // no current book would test nothing.
        AppSettings().EraseSection(RegKeys::CurrentData);
        if (c.current) WriteCurrentDataName(AppSettings(), *c.current);
        TSelectDataModel m = chooser();
        m.Fill();
        EXPECT_EQ(m.Names(), books().Names());
        // An empty expected name means that nothing matched, and the selection then falls to the
        // first entry.
        EXPECT_EQ(m.SelectedName(), c.selected.isEmpty() ? m.Names().first() : c.selected);
    }
}

TEST_F(BookSelect, RemovingKeepsTheFileAndNeverEmptiesTheList)
{
    const QString a = addBook(QStringLiteral("A"), QStringLiteral("a.fdb"));
    const QString b = addBook(QStringLiteral("B"), QStringLiteral("b.fdb"));
    TSelectDataModel m = chooser();
    m.Fill();
    // Row 1 is B, the last entry. Once it is removed, index 1 lies past the end of a list of one
    // and has to drop to 0.
    m.Select(1);

    // A cancelled question must leave both entries in place.
    prompt.answers = {MsgButton::Cancel};
    EXPECT_FALSE(m.Remove());
    EXPECT_EQ(m.Count(), 2);
    prompt.answers = {MsgButton::OK};
    EXPECT_TRUE(m.Remove());
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("B をリストから削除してもいいですか？\r\n（データそのものは削除されません。）"));
    EXPECT_EQ(m.Names(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(m.SelectedName(), QStringLiteral("A")) << "the index is cut down to the last item";
    EXPECT_TRUE(QFileInfo::exists(b));

    prompt.asked.clear();
    // With one entry left the refusal comes before the question: CannotEmpty is the sole message,
    // and no answer is used up.
    EXPECT_FALSE(m.Remove());
    EXPECT_EQ(prompt.asked, QStringList{CannotEmpty});
    EXPECT_TRUE(books().Contains(QStringLiteral("A")));
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(BookSelect, SavingChecksTheNameAndKeepsTheListWhole)
{
    // One attempt to save: what is typed, the buttons pressed, and then the result, the messages
    // and the list expected afterwards.
    struct Case {
        const char* name;
        QString original;  // empty: a new entry
        QString newName;
        QString database;
        QList<MsgButton> answers;
        bool saved;
        QStringList asked;
        QStringList namesAfter;
    };
    // The question names the entry by its old name, even when it is being renamed to Z.
    const QString changeA = QStringLiteral("A") + ChangeAsk;
    // The name is checked before the change is asked about, so the cases with an empty or used
    // name show one message and script no button. A new entry is saved without a question.
    // Renaming A to "a" counts as a used name, because names compare without case, while keeping
    // exactly "A" is allowed. The path "/x;y.fdb" fails after the Yes, since ";" separates the
    // entries of a connection string.
    const QList<Case> cases = {
        {"a new entry under a used name", {}, QStringLiteral("B"), QStringLiteral("/n.fdb"), {}, false, {NameUsed},
         {"A", "B"}},
        {"a new entry without a name", {}, QStringLiteral("  "), QStringLiteral("/n.fdb"), {}, false, {NameEmpty},
         {"A", "B"}},
        {"a new entry", {}, QStringLiteral(" C "), QStringLiteral("/c.fdb"), {}, true, {}, {"A", "B", "C"}},
        {"renamed to a used name", QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("/a2.fdb"), {}, false,
         {NameUsed}, {"A", "B"}},
        {"renamed in case only", QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("/a2.fdb"), {}, false,
         {NameUsed}, {"A", "B"}},
        {"its own unchanged name", QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("/a2.fdb"),
         {MsgButton::Yes}, true, {changeA}, {"A", "B"}},
        {"a change declined", QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("/a2.fdb"), {MsgButton::No},
         false, {changeA}, {"A", "B"}},
        {"renamed", QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("/z.fdb"), {MsgButton::Yes}, true,
         {changeA}, {"B", "Z"}},
        {"a value that cannot be written", QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("/x;y.fdb"),
         {MsgButton::Yes}, false, {QStringLiteral("*")}, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from A and B with A as the current book, so that no case depends
        // on the one before.
        AppSettings().EraseSection(RegKeys::DataBaseList);
        registerString(QStringLiteral("A"), Local);
        registerString(QStringLiteral("B"), Local);
        WriteCurrentDataName(AppSettings(), QStringLiteral("A"));
        prompt.asked.clear();
        prompt.answers = c.answers;

        TConnectSetteiModel m(books());
        // A model that was given no data name saves a new entry; with one, it changes that entry.
        if (!c.original.isEmpty()) m.SetDataName(c.original);
        m.Name = c.newName;
        m.Entry.Database = c.database;
        EXPECT_EQ(m.Save(), c.saved);
        // "*" stands for any one message (the error of a value that cannot be written).
        ASSERT_EQ(prompt.asked.size(), c.asked.size()) << prompt.asked.join(u'|').toStdString();
        for (int i = 0; i < c.asked.size(); ++i)
            if (c.asked[i] != u"*") EXPECT_EQ(prompt.asked[i], c.asked[i]);
        QStringList expected;
        for (const QString& n : c.namesAfter) expected << n;
        EXPECT_EQ(books().Names(), expected);
        // The name is stored trimmed, so " C " is looked up as "C".
        const QString written = c.newName.trimmed();
        if (c.saved) EXPECT_TRUE(connectString(written).contains(QStringLiteral("Database=") + c.database));
        else EXPECT_EQ(connectString(QStringLiteral("A")), Local);
        // The current book follows its entry's new name.
        EXPECT_EQ(ReadCurrentDataName(AppSettings()), books().Contains(QStringLiteral("A")) ? QStringLiteral("A") : written);
    }
}

TEST_F(BookSelect, AServerBooksPasswordStaysOutOfTheSettingsFile)
{
    registerString(QStringLiteral("A"), Local);
    TConnectSetteiModel m(books());
    m.Name = QStringLiteral("NAS");
    m.Entry.SetServerMode(true);
    m.Entry.ServerName = QStringLiteral("nas");
    m.Entry.UserId = QStringLiteral("SYSDBA");
    // The password has to come back for the next model but must not be readable in the settings
    // file, so the test searches the raw bytes of that file.
    m.Entry.Password = QStringLiteral("Very5ecret");
    m.Entry.Database = QStringLiteral("/db/nas.fdb");
    ASSERT_TRUE(m.Save());
    EXPECT_FALSE(settingsFileText().contains("Very5ecret"));
    // This model gets a new TBookList, but the fixture hands the same secret store to each one,
    // which is where the password can be found again.
    TConnectSetteiModel again(books());
    again.SetDataName(QStringLiteral("NAS"));
    EXPECT_EQ(again.Entry.Password, QStringLiteral("Very5ecret"));
    // No port was set above; a server book still shows the default one.
    EXPECT_EQ(again.Entry.Port, DefaultPort);
}

TEST_F(BookSelect, ConnectionTestOfARealBookAndOfAMissingFile)
{
    TBookConnection c;
    // The file name holds Japanese characters, so the test also covers passing such a path to the
    // engine.
    c.Database = addBook(QStringLiteral("A"), QStringLiteral("家計簿A.fdb"));
    EXPECT_TRUE(RunConnectionTest(c));
    EXPECT_EQ(prompt.asked, QStringList{TestOk});

    prompt.asked.clear();
    c.Database = folder.file(QStringLiteral("ない.fdb"));
    EXPECT_FALSE(RunConnectionTest(c));
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_NE(prompt.asked[0], TestOk);
    // The engine's text may end up in the message, and the default password must not appear there.
    EXPECT_FALSE(prompt.asked[0].contains(DefaultPassword()));
    // Testing a connection must not create the missing file.
    EXPECT_FALSE(QFileInfo::exists(c.Database));

    prompt.asked.clear();
    c.Database = folder.file(QStringLiteral("memo.fdb"));
    QFile text(c.Database);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The file exists and can be read but holds no database, which must give its own sentence and
    // not a general failure.
    text.write(QByteArray(4096, 'x'));
    // Closing writes the buffered bytes out before the engine looks at the file.
    text.close();
    EXPECT_FALSE(RunConnectionTest(c));
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("このファイルはデータベースではありません。")));
}

TEST_F(BookSelect, OpenLogsTheConnectedBookOutOnlyWhenPressed)
{
    addBook(QStringLiteral("A"), QStringLiteral("a.fdb"));
    const QString b = addBook(QStringLiteral("B"), QStringLiteral("b.fdb"));
    // Book A is open and logged in before the chooser appears, so that a logout too early would
    // show up.
    ASSERT_TRUE(dm.ConnectDataBase(QStringLiteral("A")));
    ASSERT_TRUE(dm.LogIn(false));
    ASSERT_EQ(dm.CurrentDataName(), QStringLiteral("A"));

    {
        TFormSelectData form(dm, nullptr, true, books(), AppSettings());
        form.SetSyousaiMode(true);
        form.show();
        ASSERT_EQ(form.LBXData()->count(), 2);
        EXPECT_EQ(form.LBXData()->currentItem()->text(), QStringLiteral("A"));
        // True while nothing has been opened yet. The successful opening further down leaves it
        // false.
        EXPECT_TRUE(dm.SelectDataCanceled());
        form.BtnCancel()->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_TRUE(dm.DataBaseConnected());
        // No backup means that cancelling did not log the open book out.
        EXPECT_EQ(backups, 0);
    }

    TFormSelectData form(dm, nullptr, true, books(), AppSettings());
    form.show();
    form.LBXData()->setCurrentRow(1);
    form.BtnOpen()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Opening B logs A out, and that logout makes the one automatic backup.
    EXPECT_EQ(backups, 1);
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("B"));
    EXPECT_FALSE(dm.SelectDataCanceled());
    EXPECT_EQ(ReadCurrentDataName(AppSettings()), QStringLiteral("B"));

    // A book that cannot be opened keeps the chooser, and the book open
    // before stays open: it is logged out only once the chosen one opens.
    QFile::remove(b);
    // B's file is gone while B is still connected. Linux keeps a removed file usable for whoever
    // has it open, so the connection can last while a new attachment fails.
    TFormSelectData again(dm, nullptr, true, books(), AppSettings());
    again.show();
    EXPECT_EQ(again.LBXData()->currentItem()->text(), QStringLiteral("B"));
    prompt.asked.clear();
    again.BtnOpen()->click();
    EXPECT_TRUE(again.isVisible());
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("B"));
    // The count has not moved, so the failed attempt did not log anything out.
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("データベースに接続できませんでした。"));
}

TEST_F(BookSelect, TheDetailedPanelShowsTheSelectedEntry)
{
    registerString(QStringLiteral("A"), Local);
    registerString(QStringLiteral("NAS"),
                   QStringLiteral("ServerType=Server;ServerName=nas;UserId=HANAKO;Database=/db/b.fdb;Interbase=False"));
    TFormSelectData form(dm, nullptr, true, books(), AppSettings());
    form.show();
    // The width in the simple mode is kept to show that the detailed panel makes the window wider.
    const int narrow = form.width();
    form.SetSyousaiMode(true);
    EXPECT_GT(form.width(), narrow);
    form.LBXData()->setCurrentRow(1);
    EXPECT_TRUE(form.RbServer()->isChecked());
    EXPECT_EQ(form.EdServerName()->text(), QStringLiteral("nas"));
    // The entry has no port of its own, and the panel fills in the default.
    EXPECT_EQ(form.EdPort()->text(), DefaultPort);
    EXPECT_TRUE(form.EdUserId()->isEnabled());
    form.LBXData()->setCurrentRow(0);
    EXPECT_TRUE(form.RbLocal()->isChecked());
    // The parse gives a local book the default login, but the panel must show an empty and
    // disabled user field.
    EXPECT_EQ(form.EdUserId()->text(), QString());
    EXPECT_FALSE(form.EdUserId()->isEnabled());
    EXPECT_EQ(form.EditDB()->text(), QStringLiteral("/data/a.fdb"));
    // The form's list and its model must agree on the row selected last.
    EXPECT_EQ(form.Model().SelectData(), QStringLiteral("A"));
}
