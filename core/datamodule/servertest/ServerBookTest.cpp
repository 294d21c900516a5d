// A book on a database server: its connection string names a host and a
// port, and the book is reached through Firebird's remote provider, never
// opened by the embedded engine of this process. The binary runs one private
// Firebird server that listens on 127.0.0.1 only, on a free port, with its
// own configuration, lock folder and users; each case gets its own copy of
// a new book on it.
#include "ServerBookFixture.h"

#include "CrashHarness.h"

#include <QDate>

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
        // A missing file is offered to be made (the offer's default is いいえ).
        QStringList asked = prompt.asked;
        if (c.database != file) {
            ASSERT_EQ(asked.size(), 2);
            EXPECT_EQ(asked.takeFirst(), BookSelectText::MakeOnServerAsk.arg(c.database));
            EXPECT_FALSE(QFile::exists(c.database));
        }
        EXPECT_EQ(asked, QStringList{c.sentence});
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

namespace {

// What a book made on the server holds: its first data, its identity, this
// year's holidays; attached through the server. Empty when it cannot be read.
struct MadeBook {
    QString person, identity;
    int categories = 0, holidays = 0;
    qint64 serverPid = 0;
};

MadeBook readMadeBook(zk::db::Connection& c)
{
    zk::db::Query q(c);
    q.setSql(QStringLiteral("SELECT (SELECT NAME FROM PERSON WHERE CODE = 101), (SELECT COUNT(*) FROM HIMOKU), "
                            "(SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID'), "
                            "(SELECT COUNT(*) FROM DATELIST WHERE EXTRACT(YEAR FROM RECDATE) = :Y), "
                            "(SELECT MON$SERVER_PID FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION) "
                            "FROM RDB$DATABASE"));
    q.param(QStringLiteral("Y")).setInt(QDate::currentDate().year());
    q.open();
    MadeBook b;
    if (q.next()) b = {q.field(0).asString(), q.field(2).asString(), q.field(1).asInt(), q.field(3).asInt(), q.field(4).asInt64()};
    return b;
}

}  // namespace

// "接続テスト" of a server book whose file the server does not have offers
// to make it there: the same first data as a local new book, opened like
// any server book; a file that is there is never touched. A book whose
// making broke off (only its schema, or nothing yet) is refused by the open
// and offered to be made again.
TEST_F(ServerBook, ANewBookIsMadeOnTheServerAndAHalfMadeOneIsRefusedAndMadeAgain)
{
    zk::PromptScope scope(prompt);
    TBookConnection settings;
    settings.SetServerMode(true);
    settings.ServerName = QStringLiteral("127.0.0.1");
    settings.Port = server().port();
    settings.UserId = QStringLiteral("SYSDBA");
    settings.Password = server().password();
    settings.Database = folder.file(QStringLiteral("新しい家計簿.fdb"));
    zk::db::ConnectionParams target = otherParams();
    target.database = settings.Database;
    const QString ask = BookSelectText::MakeOnServerAsk.arg(target.database);

    prompt.answers = {zk::MsgButton::No};
    EXPECT_FALSE(RunConnectionTest(settings));
    EXPECT_FALSE(QFile::exists(target.database));

    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::Yes};
    EXPECT_TRUE(RunConnectionTest(settings)) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(prompt.asked, (QStringList{ask, BookSelectText::MadeOnServer, BookSelectText::TestOk}));
    QString identity;
    {
        TDatMod dm;
        ASSERT_TRUE(dm.OpenConnection(settings.ToConnectionString(), QStringLiteral("新しい家計簿")))
            << prompt.asked.join(u'\n').toStdString();
        const MadeBook b = readMadeBook(dm.MainConnection());
        EXPECT_EQ(b.person, QStringLiteral("共同"));
        EXPECT_GT(b.categories, 50);
        EXPECT_FALSE(b.identity.isEmpty());
        EXPECT_GT(b.holidays, 0) << "this year's holidays are in the book";
        EXPECT_EQ(b.serverPid, server().pid());
        EXPECT_FALSE(IsHalfMadeBook(dm.MainConnection()));
        identity = b.identity;
        dm.MainConnectionClose();
    }
    // Made again over it: refused, and the book is as it was.
    EXPECT_ANY_THROW(CreateNewKakeiboDBOnServer(target, TNewDBOption{}));
    {
        zk::db::Connection other(target);
        other.open();
        EXPECT_EQ(readMadeBook(other).identity, identity);
    }

    // Broken off after the schema, and before anything: the open refuses the
    // book, the connection test offers to make it again.
    for (const bool withSchema : {true, false}) {
        SCOPED_TRACE(withSchema ? "broken off after the schema" : "broken off at once");
        const QString half = folder.file(withSchema ? QStringLiteral("途中1.fdb") : QStringLiteral("途中2.fdb"));
        {
            TCreateDatMod making;
            making.SetServer(target.server, target.port);
            making.CreateDB(half, target.user, ovFireBied3, target.password);
            if (withSchema) {
                making.MarkMaking();
                making.CreateTable(half, target.user, ovFireBied3, target.password);
            }
            making.Close();
        }
        ASSERT_TRUE(QFile::exists(half));
        TBookConnection h = settings;
        h.Database = half;
        prompt.asked.clear();
        TDatMod dm;
        EXPECT_FALSE(dm.OpenConnection(h.ToConnectionString(), QStringLiteral("途中")));
        EXPECT_EQ(prompt.asked, (QStringList{HalfMadeBookMessage(), QStringLiteral("データベースに接続できませんでした。")}));
        prompt.asked.clear();
        prompt.answers = {zk::MsgButton::No};
        EXPECT_FALSE(RunConnectionTest(h));
        EXPECT_EQ(prompt.asked, (QStringList{BookSelectText::RemakeOnServerAsk.arg(half), HalfMadeBookMessage()}));
        if (!withSchema) continue;  // one making again is enough to show it
        prompt.asked.clear();
        prompt.answers = {zk::MsgButton::Yes};
        EXPECT_TRUE(RunConnectionTest(h)) << prompt.asked.join(u'\n').toStdString();
        zk::db::ConnectionParams remade = target;
        remade.database = half;
        zk::db::Connection c(remade);
        c.open();
        EXPECT_FALSE(IsHalfMadeBook(c));
        EXPECT_EQ(readMadeBook(c).person, QStringLiteral("共同"));
    }
}

namespace {

// Each round makes the next book "本_<n>.fdb" on the server of the test.
ZK_CRASH_WRITER(MakeBooksOnServer)
{
    zk::db::ConnectionParams target;
    target.server = QStringLiteral("127.0.0.1");
    target.port = args.value(0);
    target.password = args.value(1);
    const QString folder = args.value(2);
    // Numbered on from the books of the rounds killed before.
    int n = int(QDir(folder).entryList({QStringLiteral("*.fdb")}, QDir::Files).size());
    zk::test::CrashWriterReady();
    for (++n;; ++n) {
        target.database = folder + QStringLiteral("/本_%1.fdb").arg(n);
        CreateNewKakeiboDBOnServer(target, TNewDBOption{});
        zk::test::CrashUnitDone();
    }
}

}  // namespace

// Making books on the server, killed at random moments: every file left
// there is a complete book that writes through to the disk, or one the
// program knows for half-made (and so refuses to open and offers to make
// again).
TEST_F(ServerBook, KillDuringMakingABookOnTheServerLeavesItWholeOrKnownHalfMade)
{
    const QString books = folder.file(QStringLiteral("books"));
    ASSERT_TRUE(QDir().mkpath(books));
    QSet<QString> checked, halfMade;
    zk::test::KillDuring(
        zk::test::SelfProgram(),
        zk::test::WriterArgs(QStringLiteral("MakeBooksOnServer"), {server().port(), server().password(), books}), 3,
        [&](const zk::test::KillTrial&) {
            for (const QString& f : QDir(books).entryList({QStringLiteral("*.fdb")}, QDir::Files)) {
                const QString path = books + u'/' + f;
                if (checked.contains(path)) continue;
                zk::db::ConnectionParams p = otherParams();
                p.database = path;
                zk::db::Connection c(p);
                c.open();
                if (IsHalfMadeBook(c)) {
                    halfMade << path;
                } else {
                    const MadeBook b = readMadeBook(c);
                    EXPECT_EQ(b.person, QStringLiteral("共同")) << f.toStdString();
                    EXPECT_FALSE(b.identity.isEmpty()) << f.toStdString();
                    zk::db::Query q(c);
                    q.setSql(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE"));
                    q.open();
                    ASSERT_TRUE(q.next());
                    EXPECT_EQ(q.field(0).asInt(), 1) << f.toStdString() << " writes lazily";
                    checked << path;  // a whole book stays whole
                }
                c.close();
            }
        });
    std::printf("books made whole %d, left half-made %d\n", int(checked.size()), int(halfMade.size()));
    EXPECT_FALSE(checked.isEmpty());
}
