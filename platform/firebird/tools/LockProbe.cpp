// A program for the tests of the lock folder: one of the "other programs" on
// a book. It takes its engine folder from ZUMIKA_ENGINE_DIR like the
// programs do, so a test can give a whole group of them a lock folder of
// their own.
//
//   zk_lock_probe hold DATABASE     attaches, prints "ready", then answers
//                                   the lines "query" (a read of the book,
//                                   "ok" or "error: ..."), "post" (posts an
//                                   event in a transaction of its own),
//                                   "listen" (listens for the event),
//                                   "create" (creates DATABASE.created.fdb
//                                   and detaches from it) and "quit"
//                                   (detaches and ends)
//   zk_lock_probe attach DATABASE   attaches, reads, writes a row, detaches
//   zk_lock_probe create DATABASE   creates the database, detaches
//   zk_lock_probe monitor DATABASE  reads the engine's list of attachments
//   zk_lock_probe events DATABASE   listens for an event and posts it
//   zk_lock_probe backup DATABASE   backs the book up through the services
//
// Each one-shot mode prints "ok" and ends with 0, or prints the failure and
// ends with 1.
#include "Connection.h"
#include "EventListener.h"
#include "Exceptions.h"
#include "Query.h"
#include "Services.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

zk::db::ConnectionParams bookAt(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

void read(zk::db::Connection& c)
{
    zk::db::Query q(c);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
    q.open();
    q.next();
}

void write(zk::db::Connection& c)
{
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("UPDATE OR INSERT INTO PROBE (ID, N) VALUES (1, 1) MATCHING (ID)"));
    try {
        q.execute();
    } catch (const zk::Exception&) {
        t.rollback();
        zk::db::Query ddl(c);
        ddl.setSql(QStringLiteral("CREATE TABLE PROBE (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)"));
        ddl.execute();
        return;
    }
    t.commit();
}

void post(zk::db::Connection& c)
{
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'PROBE_EVENT'; END"));
    q.execute();
    t.commit();
}

int hold(const QString& file)
{
    zk::db::Connection c(bookAt(file));
    c.open();
    zk::db::EventListener listener;
    listener.setNames({QStringLiteral("PROBE_EVENT")});
    QObject::connect(&listener, &zk::db::EventListener::eventReceived,
                     [](const QString& name, int) { say(QStringLiteral("event ") + name); });
    say(QStringLiteral("ready"));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit") {
            listener.stop();
            c.close();
            say(QStringLiteral("bye"));
            QCoreApplication::exit(0);
            return;
        }
        try {
            if (line == "query")
                read(c);
            else if (line == "post")
                post(c);
            else if (line == "listen")
                listener.start(c);
            else if (line == "create") {
                zk::db::Connection created(bookAt(file + QStringLiteral(".created.fdb")));
                created.createDatabase();
                created.close();
            }
            say(QStringLiteral("ok"));
        } catch (const zk::Exception& e) {
            say(QStringLiteral("error: ") + e.message());
        }
    });
    return QCoreApplication::exec();
}

int once(const QString& mode, const QString& file)
{
    if (mode == QLatin1String("create")) {
        zk::db::Connection c(bookAt(file));
        c.createDatabase();
        c.close();
    } else if (mode == QLatin1String("attach")) {
        zk::db::Connection c(bookAt(file));
        c.open();
        read(c);
        write(c);
        c.close();
    } else if (mode == QLatin1String("monitor")) {
        zk::db::Connection c(bookAt(file));
        c.open();
        c.otherAttachmentCount();
        c.close();
    } else if (mode == QLatin1String("events")) {
        zk::db::Connection c(bookAt(file));
        c.open();
        zk::db::EventListener listener;
        listener.setNames({QStringLiteral("PROBE_EVENT")});
        bool heard = false;
        QObject::connect(&listener, &zk::db::EventListener::eventReceived, [&](const QString&, int) { heard = true; });
        listener.start(c);
        // The listener's first report is its baseline: a post that lands
        // before it is counted in it and never heard. So the post is made
        // again until one is heard; none at all means events do not work.
        QElapsedTimer t, sincePost;
        t.start();
        post(c);
        sincePost.start();
        while (!heard && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!heard && sincePost.elapsed() >= 300) {
                post(c);
                sincePost.restart();
            }
        }
        listener.stop();
        c.close();
        if (!heard) throw zk::Exception(QStringLiteral("the event did not come"));
    } else if (mode == QLatin1String("backup")) {
        const QString target = file + QStringLiteral(".fbk");
        QFile::remove(target);
        zk::db::Services().backupToFile(file, target);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
        return 2;
    }
    say(QStringLiteral("ok"));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zk_lock_probe hold|attach|create|monitor|events|backup DATABASE\n");
        return 2;
    }
    try {
        return args[1] == QLatin1String("hold") ? hold(args[2]) : once(args[1], args[2]);
    } catch (const zk::Exception& e) {
        say(QStringLiteral("error: ") + e.message());
        return 1;
    }
}
