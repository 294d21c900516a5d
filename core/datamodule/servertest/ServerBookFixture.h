#pragma once
// A private Firebird server for the tests of books on a server, and the
// fixture the server cases share. The binary runs one server that listens
// on 127.0.0.1 only, on a free port, with its own configuration, lock
// folder and users; each case gets its own copy of a new book on it. The
// fixture lives in a named namespace so that the cases of every source
// file of the binary are one suite with one server.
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

namespace zk::servertest {

// The TCP sockets that process `pid` listens on, as "a.b.c.d:port"; IPv6
// ones as "[hex]:port". Read from /proc, so nothing connects to the server.
inline QStringList listeningSockets(qint64 pid)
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
inline QString freeLoopbackPort()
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

inline bool waitUntil(const std::function<bool()>& done, int ms)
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
inline double cpuSecondsOf(qint64 pid)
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

inline double ownCpuSeconds()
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

}  // namespace zk::servertest
