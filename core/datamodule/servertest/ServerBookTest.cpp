// A book on a database server: its connection string names a host and a
// port, and the book is reached through Firebird's remote provider, never
// opened by the embedded engine of this process. The binary runs one private
// Firebird server that listens on 127.0.0.1 only, on a free port, with its
// own configuration, lock folder and users; each case gets its own copy of
// a new book on it.
#include "ServerBookFixture.h"

using namespace zk::servertest;

TEST_F(ServerBook, OpensThroughTheServerAndHearsChangesOfOtherAttachments)
{
    zk::PromptScope scope(prompt);
    TDatMod dm;
    ASSERT_TRUE(dm.OpenConnection(connectionString(server().password()), QStringLiteral("事務所の家計簿")))
        << prompt.asked.join(u'\n').toStdString();
    ASSERT_TRUE(dm.DataBaseConnected());
    EXPECT_TRUE(dm.DataBaseOpened());

    // The attachment is the server's, reached over TCP through the loopback.
    zk::db::Query q(dm.MainConnection());
    q.setSql(QStringLiteral("SELECT MON$SERVER_PID, MON$REMOTE_PROTOCOL, MON$REMOTE_ADDRESS, MON$ATTACHMENT_NAME "
                            "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asInt64(), server().pid());
    EXPECT_NE(q.field(0).asInt64(), QCoreApplication::applicationPid());
    EXPECT_EQ(q.field(1).asString(), QStringLiteral("TCPv4"));
    EXPECT_TRUE(q.field(2).asString().startsWith(QStringLiteral("127.0.0.1/"))) << q.field(2).asString().toStdString();
    EXPECT_EQ(q.field(3).asString(), file);
    q.close();
    // The book's rows come through, Japanese text intact.
    q.setSql(QStringLiteral("SELECT NAME FROM PERSON WHERE CODE = 101"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), QStringLiteral("共同"));
    q.close();

    // A change made through another attachment of the same server comes back
    // as an event.
    EXPECT_TRUE(dm.UniAlerter1().isActive());
    ClearEventFlags();
    insertLineElsewhere(1);
    EXPECT_TRUE(waitUntil([] { return ListChangedFlag; }, 10000));

    // Neither the service port nor the one the events came through is open
    // beyond this machine.
    const QStringList listening = listeningSockets(server().pid());
    EXPECT_TRUE(listening.contains(QStringLiteral("127.0.0.1:") + server().port())) << listening.join(u' ').toStdString();
    for (const QString& s : listening) EXPECT_TRUE(s.startsWith(QStringLiteral("127.0.0.1:"))) << s.toStdString();

    dm.MainConnectionClose();
    EXPECT_FALSE(dm.DataBaseConnected());
}

// A server book registered without its password (no secret service could
// keep it) or with one the server refuses: the password is asked for,
// naming the book and the user, and the book opens with what was typed,
// which is never written down. Through the chooser the book open before
// stays open until the chosen one opens.
TEST_F(ServerBook, AMissingOrRefusedPasswordIsAskedForAndTheOpenBookStaysUntilTheNewOneOpens)
{
    zk::PromptScope scope(prompt);
    const QString name = QStringLiteral("事務所");
    TBookList books = AppBookList();
    books.Write(name, connectionString(QString()));
    const QString asked = QStringLiteral("家計簿「事務所」のサーバーに接続します。\rユーザー名：SYSDBA\rパスワードを入力してください。");
    const QString refused =
        QStringLiteral("サーバーがパスワードを受け付けませんでした。\r家計簿「事務所」　ユーザー名：SYSDBA\rもう一度入力してください。");
    const QString wrong = server().password() + QStringLiteral("x");
    struct Case {
        const char* label;
        QList<std::optional<QString>> typed;
        bool opens;
        QStringList messages;
    };
    const Case cases[] = {
        {"typed at once", {server().password()}, true, {asked}},
        {"typed wrong, then right", {wrong, server().password()}, true, {asked, refused}},
        {"cancelled", {std::nullopt}, false, {asked}},
        {"typed wrong, then cancelled", {wrong, std::nullopt}, false, {asked, refused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TDatMod dm;
        prompt.asked.clear();
        prompt.passwordMessages.clear();
        prompt.passwords = c.typed;
        EXPECT_EQ(dm.ConnectDataBase(name), c.opens) << prompt.asked.join(u'\n').toStdString();
        EXPECT_EQ(dm.DataBaseConnected(), c.opens);
        EXPECT_EQ(prompt.passwordMessages, c.messages);
        // Giving up is no failure to report.
        EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
        if (dm.DataBaseConnected()) dm.MainConnectionClose();
    }
    // The typed password was never written down.
    EXPECT_FALSE(AppSettings().ReadString(RegKeys::DataBaseList, name, QString()).contains(QStringLiteral("Password")));
    QFile settingsFile(AppSettings().FileName());
    if (settingsFile.open(QIODevice::ReadOnly)) EXPECT_FALSE(settingsFile.readAll().contains(server().password().toUtf8()));

    // The chooser, with another server book open: a cancelled password
    // leaves that book open; a right one opens the chosen book.
    const QString before = QStringLiteral("前の家計簿");
    const QString otherFile = folder.file(QStringLiteral("前.fdb"));
    ASSERT_TRUE(QFile::copy(s_template, otherFile));
    TDatMod dm;
    ASSERT_TRUE(dm.OpenConnection(connectionString(server().password(), otherFile), before));
    books.Write(before, connectionString(QString(), otherFile));
    TSelectDataModel chooser(dm, AppBookList(), AppSettings());
    chooser.Fill();
    const int index = int(chooser.Names().indexOf(name));
    ASSERT_GE(index, 0);
    chooser.Select(index);
    prompt.passwords = {std::nullopt};
    EXPECT_FALSE(chooser.Open());
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_EQ(dm.CurrentDataName(), before);
    prompt.passwords = {server().password()};
    EXPECT_TRUE(chooser.Open()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(dm.CurrentDataName(), name);
    EXPECT_EQ(dm.MainConnection().params().database, file);
    dm.MainConnectionClose();
}

// The usual ways a connection fails each get one Japanese sentence that says
// what to check; the engine's own words are under the message's details.
TEST_F(ServerBook, AFailedConnectionSaysWhatToCheckWithTheEnginesTextUnderIt)
{
    zk::PromptScope scope(prompt);
    const QString noServerPort = freeLoopbackPort();
    struct Case {
        const char* label;
        QString port, password, database;
        QString sentence;
        QString engineWords;
    };
    const Case cases[] = {
        {"wrong password", server().port(), server().password() + QStringLiteral("x"), file,
         QStringLiteral("サーバーがユーザー名またはパスワードを受け付けませんでした。接続設定のユーザー名とパスワードを確認してください。"),
         QStringLiteral("user name and password are not defined")},
        {"no server on the port", noServerPort, server().password(), file,
         QStringLiteral("サーバーがそのポートで応答しません。サーバーが動いているか、接続設定のサーバー名とポートを確認してください。"),
         QStringLiteral("Unable to complete network request")},
        {"no such file on the server", server().port(), server().password(), folder.file(QStringLiteral("無い.fdb")),
         QStringLiteral("サーバーにデータファイルが見つかりません。接続設定のデータファイル名が、サーバーから見たパスになっているか確認してください。"),
         QStringLiteral("I/O error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompt.asked.clear();
        prompt.details.clear();
        // The connection settings' "接続テスト".
        TBookConnection settings;
        settings.SetServerMode(true);
        settings.ServerName = QStringLiteral("127.0.0.1");
        settings.Port = c.port;
        settings.UserId = QStringLiteral("SYSDBA");
        settings.Password = c.password;
        settings.Database = c.database;
        EXPECT_FALSE(RunConnectionTest(settings));
        EXPECT_EQ(prompt.asked, QStringList{c.sentence});
        ASSERT_EQ(prompt.details.size(), 1);
        EXPECT_TRUE(prompt.details[0].contains(c.engineWords)) << prompt.details[0].toStdString();
        EXPECT_FALSE(prompt.details[0].contains(server().password())) << prompt.details[0].toStdString();
    }
    // Opening the book says the same before its own last line; the server
    // book never falls back on the embedded engine, though the file is here.
    prompt.asked.clear();
    TDatMod dm;
    EXPECT_FALSE(dm.OpenConnection(MakeConnectionString(true, QStringLiteral("127.0.0.1"), noServerPort, QStringLiteral("SYSDBA"),
                                                        server().password(), file, false),
                                   QStringLiteral("事務所")));
    EXPECT_FALSE(dm.DataBaseConnected());
    EXPECT_EQ(prompt.asked, (QStringList{cases[1].sentence, QStringLiteral("データベースに接続できませんでした。")}));
}

// An open server book left alone costs neither the program nor the server
// any work worth the name, and changes of other attachments still arrive.
TEST_F(ServerBook, IdleIsIdleAndChangesStillArrive)
{
    zk::PromptScope scope(prompt);
    TDatMod dm;
    ASSERT_TRUE(dm.OpenConnection(connectionString(server().password()), QStringLiteral("事務所")));
    ASSERT_TRUE(dm.UniAlerter1().isActive());
    ClearEventFlags();
    waitUntil([] { return false; }, 500);  // the first event round settles

    const double programBefore = ownCpuSeconds();
    const double serverBefore = cpuSecondsOf(server().pid());
    QEventLoop idle;
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    const double seconds = double(t.elapsed()) / 1000.0;
    const double programPercent = 100.0 * (ownCpuSeconds() - programBefore) / seconds;
    const double serverPercent = 100.0 * (cpuSecondsOf(server().pid()) - serverBefore) / seconds;
    std::printf("FIGURE server book idle cpu program %.2f %%\nFIGURE server book idle cpu server %.2f %%\n",
                programPercent, serverPercent);
    EXPECT_LT(programPercent, 1.0);
    // The server's own housekeeping for an open database, with a plain
    // attachment that does nothing at all, measures 0.5 to 1.5 % on a busy
    // machine; the spinning event registration cost it about half a core.
    EXPECT_LT(serverPercent, 2.5);
    EXPECT_FALSE(ListChangedFlag);

    insertLineElsewhere(1);
    EXPECT_TRUE(waitUntil([] { return ListChangedFlag; }, 10000));
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    dm.MainConnectionClose();
}

// The server stops and starts again under an open book: the edit that could
// not be saved stays pending and is saved once the server is back; a restart
// nobody noticed costs the next save nothing; the events arrive again.
TEST_F(ServerBook, AfterTheServerIsBackThePendingEditIsSavedAndEventsArriveAgain)
{
    zk::PromptScope scope(prompt);
    const QString savedUser = UpdateUserName;
    UpdateUserName = QStringLiteral("tester");
    const auto restoreUser = qScopeGuard([&] { UpdateUserName = savedUser; });
    insertLineElsewhere(1);
    TDatMod dm;
    ASSERT_TRUE(dm.OpenConnection(connectionString(server().password()), QStringLiteral("事務所")));
    zk::ds::TDataSetProvider provider(dm.MainConnection(), &dm.MainTransaction());
    provider.SetSQL(QStringLiteral("SELECT * FROM SIWAKE WHERE DATANO = 1"));
    zk::ds::TClientDataSet lines;
    lines.SetProvider(&provider);
    lines.Open();
    ASSERT_EQ(lines.RecordCount(), 1);
    auto edit = [&](const QString& bikou) {
        lines.Edit();
        lines.FieldByName(QStringLiteral("BIKOU")).SetAsString(bikou);
        lines.Post();
    };
    auto save = [&] {
        dm.StartTransaction();
        dm.SetSiwakeDataNoUserUpdateTimeAll(lines, true);
        dm.DeltaApplyUpdates(TTableNo(2), lines, provider, false);
        dm.Commit();
        lines.MergeChangeLog();
    };

    edit(QStringLiteral("保存待ち"));
    ASSERT_TRUE(server().stop());
    try {
        save();
        ADD_FAILURE() << "the save went through without a server";
    } catch (const zk::Exception& e) {
        EXPECT_EQ(e.message(), TDatMod::ServerUnreachableText());
    }
    EXPECT_TRUE(dm.DataBaseOpened());  // dropped, not closed
    EXPECT_EQ(lines.ChangeCount(), 1);
    EXPECT_EQ(lines.FieldByName(QStringLiteral("BIKOU")).AsString(), QStringLiteral("保存待ち"));
    // A screen change asks for the book: told once that the server is away.
    prompt.asked.clear();
    EXPECT_FALSE(dm.CheckDataBaseOpened());
    EXPECT_FALSE(dm.CheckDataBaseOpened());
    EXPECT_EQ(prompt.asked, QStringList{TDatMod::ServerUnreachableText()});

    QString error;
    ASSERT_TRUE(server().startAgain(&error)) << error.toStdString();
    EXPECT_TRUE(dm.CheckDataBaseOpened());
    save();
    EXPECT_EQ(bikouOf(1), QStringLiteral("保存待ち"));

    // Restarted while nobody looked: the next save finds out and goes through.
    ASSERT_TRUE(server().restart(&error)) << error.toStdString();
    edit(QStringLiteral("二度目"));
    prompt.asked.clear();
    save();
    EXPECT_EQ(bikouOf(1), QStringLiteral("二度目"));
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();

    ClearEventFlags();
    insertLineElsewhere(2);
    EXPECT_TRUE(waitUntil([] { return ListChangedFlag; }, 10000));
    lines.Close();
    dm.MainConnectionClose();
}
