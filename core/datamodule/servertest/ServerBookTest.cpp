// A book on a database server: its connection string names a host and a
// port, and the book is reached through Firebird's remote provider, never
// opened by the embedded engine of this process. The binary runs one private
// Firebird server that listens on 127.0.0.1 only, on a free port, with its
// own configuration, lock folder and users; each case gets its own copy of
// a new book on it.
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BookList.h"
#include "BookSelectRules.h"
#include "ClientDataSet.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "Prompt.h"
#include "Provider.h"
#include "Query.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <ctime>
#include <unistd.h>

namespace {

// The TCP sockets that process `pid` listens on, as "a.b.c.d:port"; IPv6
// ones as "[hex]:port". Read from /proc, so nothing connects to the server.
QStringList listeningSockets(qint64 pid)
{
    QSet<QString> inodes;
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[128];
        const QByteArray link = QFile::encodeName(fdDir + u'/' + fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0) continue;
        const QByteArray t(target, int(n));
        if (t.startsWith("socket:[") && t.endsWith(']')) inodes.insert(QString::fromLatin1(t.mid(8, t.size() - 9)));
    }
    QStringList result;
    for (const QString& table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile f(table);
        if (!f.open(QIODevice::ReadOnly)) continue;
        f.readLine();  // the heading
        while (!f.atEnd()) {
            const QStringList col = QString::fromLatin1(f.readLine()).simplified().split(u' ');
            if (col.size() < 10 || col[3] != QLatin1String("0A") || !inodes.contains(col[9])) continue;  // 0A: LISTEN
            const QStringList local = col[1].split(u':');
            const uint port = local.value(1).toUInt(nullptr, 16);
            QString address;
            if (local[0].size() == 8) {
                const uint a = local[0].toUInt(nullptr, 16);  // the bytes of in_addr, read as a host-order word
                address = QStringLiteral("%1.%2.%3.%4").arg(a & 0xff).arg((a >> 8) & 0xff).arg((a >> 16) & 0xff).arg(a >> 24);
            } else {
                address = u'[' + local[0] + u']';
            }
            result << address + u':' + QString::number(port);
        }
    }
    return result;
}

// A port on the loopback that nobody listens on just now.
QString freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return {};
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;  // the kernel picks one
    socklen_t len = sizeof a;
    QString port;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = QString::number(ntohs(a.sin_port));
    ::close(s);
    return port;
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// One Firebird server process with a private root folder.
class PrivateServer {
public:
    ~PrivateServer() { stop(); }

    // Lays out the root under `folder`, makes the security database with a
    // SYSDBA of a fresh password, starts the server and waits until it
    // listens. On failure `error` says why and nothing is left running.
    bool start(const QString& folder, QString* error)
    {
        m_root = folder + QStringLiteral("/root");
        m_lock = folder + QStringLiteral("/lock");
        QDir().mkpath(m_root + QStringLiteral("/intl"));
        QDir().mkpath(m_lock);
        QFile::setPermissions(m_lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The character-set module must be a real file in the root; a link is ignored.
        if (QFile::exists(QStringLiteral(ZK_FB_INTL_LIB)))
            QFile::copy(QStringLiteral(ZK_FB_INTL_LIB), m_root + QStringLiteral("/intl/libfbintl.so"));
        m_password = QUuid::createUuid().toString(QUuid::Id128).left(16);

        // A port picked now may be taken before the server binds it; then the
        // server never listens on it and another port is tried.
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = freeLoopbackPort();
            if (m_port.isEmpty()) {
                *error = QStringLiteral("no free port on 127.0.0.1");
                return false;
            }
            if (!writeConfig(error)) return false;
            if (attempt == 0 && !createSecurityDatabase(error)) return false;
            if (!launch(error)) return false;
            if (waitListening(15000, error)) return true;
            if (!error->isEmpty()) return false;  // it died: another port would not help
            stop();
        }
        *error = QStringLiteral("the server did not listen on 127.0.0.1 after three ports");
        return false;
    }

    // Ends the whole process group: SIGTERM, and SIGKILL when it has not
    // ended after 10 s. True when the server is gone.
    bool stop()
    {
        if (!m_process) return true;
        bool gone = true;
        if (m_process->state() != QProcess::NotRunning) {
            ::kill(-pid_t(m_pid), SIGTERM);
            if (!m_process->waitForFinished(10000)) {
                ::kill(-pid_t(m_pid), SIGKILL);
                gone = m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
        return gone;
    }

    // Stops the server and starts it again on the same port, as an
    // administrator's restart does; true once it listens again.
    bool restart(QString* error)
    {
        if (!stop()) {
            *error = QStringLiteral("the server did not stop");
            return false;
        }
        return startAgain(error);
    }
    // Starts a stopped server again on its port.
    bool startAgain(QString* error)
    {
        if (!launch(error)) return false;
        if (waitListening(15000, error)) return true;
        if (error->isEmpty()) *error = QStringLiteral("the server did not listen again on its port");
        return false;
    }

    qint64 pid() const { return m_pid; }
    QString port() const { return m_port; }
    QString password() const { return m_password; }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), m_root);
        env.insert(QStringLiteral("FIREBIRD_LOCK"), m_lock);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // Japanese file names
        env.remove(QStringLiteral("ISC_USER"));
        env.remove(QStringLiteral("ISC_PASSWORD"));
        return env;
    }

    QString securityDatabase() const { return m_root + QStringLiteral("/security3.fdb"); }

    bool writeConfig(QString* error)
    {
        QFile conf(m_root + QStringLiteral("/firebird.conf"));
        const QByteArray text = "# A private server for one test: loopback only, its own port and users.\n"
                                "ServerMode = Super\n"
                                "RemoteBindAddress = 127.0.0.1\n"
                                "RemoteServicePort = " + m_port.toLatin1() + "\n"
                                "SecurityDatabase = " + QFile::encodeName(securityDatabase()) + "\n";
        if (conf.open(QIODevice::WriteOnly | QIODevice::Truncate) && conf.write(text) == text.size()) return true;
        *error = QStringLiteral("cannot write %1").arg(conf.fileName());
        return false;
    }

    // The embedded isql, on the server's own configuration: it creates the
    // database that SecurityDatabase names, and the Srp user manager stores
    // SYSDBA in it.
    bool createSecurityDatabase(QString* error)
    {
        if (QByteArray(ZK_FIREBIRD_ISQL).isEmpty()) {
            *error = QStringLiteral("isql-fb was not found when the build was configured");
            return false;
        }
        const QString script = m_root + QStringLiteral("/security.sql");
        QFile sql(script);
        const QByteArray text = "CREATE DATABASE '" + QFile::encodeName(securityDatabase()) + "';\n"
                                "CREATE USER SYSDBA PASSWORD '" + m_password.toLatin1() + "' USING PLUGIN Srp;\n"
                                "COMMIT;\n";
        if (!sql.open(QIODevice::WriteOnly) || sql.write(text) != text.size()) {
            *error = QStringLiteral("cannot write %1").arg(script);
            return false;
        }
        sql.close();
        QProcess isql;
        isql.setProcessEnvironment(environment());
        isql.setProcessChannelMode(QProcess::MergedChannels);
        isql.start(QStringLiteral(ZK_FIREBIRD_ISQL),
                   {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                    QStringLiteral("-i"), script});
        if (!isql.waitForFinished(30000)) {
            isql.kill();
            isql.waitForFinished(5000);
            *error = QStringLiteral("isql-fb did not finish within 30 s");
            return false;
        }
        QFile::remove(script);
        if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 || !QFile::exists(securityDatabase())) {
            *error = QStringLiteral("isql-fb could not make the security database: ") +
                     QString::fromLocal8Bit(isql.readAll());
            return false;
        }
        return true;
    }

    bool launch(QString* error)
    {
        if (QByteArray(ZK_FIREBIRD_SERVER).isEmpty()) {
            *error = QStringLiteral("the firebird server binary was not found when the build was configured "
                                    "(firebird3.0-server; scripts/setup.sh installs it)");
            return false;
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(QStringLiteral(ZK_FIREBIRD_SERVER));
        m_process->setProcessEnvironment(environment());
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own, so that stopping it reaches whatever it starts;
        // and it dies with this process, should the test be killed.
        m_process->setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        m_process->start();
        if (!m_process->waitForStarted(10000)) {
            *error = QStringLiteral("cannot start %1: %2").arg(m_process->program(), m_process->errorString());
            m_process.reset();
            return false;
        }
        m_pid = m_process->processId();
        return true;
    }

    // True once the server listens on its port. False with `error` set when
    // it died, with `error` empty when the time ran out.
    bool waitListening(int ms, QString* error)
    {
        const QString wanted = QStringLiteral("127.0.0.1:") + m_port;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (listeningSockets(m_pid).contains(wanted)) return true;
            if (m_process->waitForFinished(50) || m_process->state() == QProcess::NotRunning) {
                *error = QStringLiteral("the server ended at once (exit code %1): %2")
                             .arg(m_process->exitCode())
                             .arg(QString::fromLocal8Bit(m_process->readAll()));
                m_process.reset();
                return false;
            }
        }
        error->clear();
        return false;
    }

    QString m_root, m_lock, m_port, m_password;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
};

// CPU seconds that process `pid` used so far (user and system), from /proc.
double cpuSecondsOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = f.readAll();
    // The fields after the command's closing parenthesis: state is field 3,
    // utime field 14, stime field 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

double ownCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One private server for the whole binary, and a new book made once by the
// embedded engine (which lets go of it before the server opens it); each
// case gets a copy of the closed file on the server.
class ServerBook : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new zk::test::TempFolder;
        const QString book = s_folder->file(QStringLiteral("new.fdb"));
        if (CreateNewKakeiboDB(book, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {})) s_template = book;
        s_server = new PrivateServer;
        if (!s_server->start(s_folder->file(QStringLiteral("server")), &s_serverError)) {
            delete s_server;
            s_server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_server;  // before the folder it runs in
        s_server = nullptr;
        delete s_folder;
        s_folder = nullptr;
        s_template.clear();
    }

    void SetUp() override
    {
        zk::test::ResetAppSettings();
        AppSettings().EraseSection(RegKeys::DataBaseList);
        ASSERT_FALSE(s_template.isEmpty()) << "the new book could not be made";
        ASSERT_TRUE(s_server) << s_serverError.toStdString();
        file = folder.file(QStringLiteral("家計簿.fdb"));
        ASSERT_TRUE(QFile::copy(s_template, file));
    }
    void TearDown() override
    {
        // A case that stopped the server leaves it running for the next.
        if (s_server && !listeningSockets(s_server->pid()).contains(QStringLiteral("127.0.0.1:") + s_server->port())) {
            QString error;
            EXPECT_TRUE(s_server->startAgain(&error)) << error.toStdString();
        }
    }

    PrivateServer& server() { return *s_server; }
    QString connectionString(const QString& password, const QString& database = {}) const
    {
        return MakeConnectionString(true, QStringLiteral("127.0.0.1"), s_server->port(), QStringLiteral("SYSDBA"),
                                    password, database.isEmpty() ? file : database, false);
    }
    // Another attachment to the book, as a second program has it.
    zk::db::ConnectionParams otherParams() const
    {
        zk::db::ConnectionParams p;
        p.database = file;
        p.server = QStringLiteral("127.0.0.1");
        p.port = s_server->port();
        p.user = QStringLiteral("SYSDBA");
        p.password = s_server->password();
        return p;
    }
    // A journal line written by another attachment: the book's triggers post its events.
    void insertLineElsewhere(int dataNo)
    {
        zk::db::Connection other(otherParams());
        other.open();
        zk::db::Query insert(other);
        insert.setSql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, DELETED, "
                                     "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:N, '2024-01-05', 101, 100, 300, "
                                     "FALSE, 1, 'T', CURRENT_TIMESTAMP)"));
        insert.param(QStringLiteral("N")).setInt(dataNo);
        insert.execute();
    }
    QString bikouOf(int dataNo)
    {
        zk::db::Connection other(otherParams());
        other.open();
        zk::db::Query q(other);
        q.setSql(QStringLiteral("SELECT BIKOU FROM SIWAKE WHERE DATANO = :N"));
        q.param(QStringLiteral("N")).setInt(dataNo);
        q.open();
        return q.next() ? q.field(0).asString() : QStringLiteral("<no line>");
    }

    static inline zk::test::TempFolder* s_folder = nullptr;
    static inline QString s_template;
    static inline PrivateServer* s_server = nullptr;
    static inline QString s_serverError;
    zk::test::TempFolder folder;
    QString file;
    zk::ScriptedPrompt prompt;
};

}  // namespace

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
