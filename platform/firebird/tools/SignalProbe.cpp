// A program for the tests of the shutdown signals: it listens for them,
// attaches a new database (the engine's own handlers are installed then) and
// prints "ready". On the request it prints "request N" and, with the mode
// "close", whether the attachment still answers for a second, then ends with
// status 0; with the mode "hang" it stands still, as a close that takes long.
#include "Connection.h"
#include "Exceptions.h"
#include "Query.h"
#include "ShutdownSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

QString answer(zk::db::Connection& c)
{
    try {
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        q.open();
        return q.next() ? QString() : QStringLiteral("no row");
    } catch (const zk::Exception& e) {
        return e.message();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zk_signal_probe DATABASE close|hang\n");
        return 2;
    }
    const bool hang = args[2] == QLatin1String("hang");
    try {
        zk::db::ShutdownSignals shutdown;
        zk::db::ConnectionParams p;
        p.database = args[1];
        zk::db::Connection c(p);
        c.createDatabase();
        QObject::connect(&shutdown, &zk::db::ShutdownSignals::requested, [&](int signalNumber) {
            std::printf("request %d\n", signalNumber);
            std::fflush(stdout);
            if (hang)
                for (;;) ::pause();
            QString failure;
            QElapsedTimer t;
            t.start();
            while (failure.isEmpty() && t.elapsed() < 1000) {
                failure = answer(c);
                QThread::msleep(50);
            }
            std::printf("%s\n", failure.isEmpty() ? "alive" : qPrintable(QStringLiteral("dead: ") + failure));
            c.close();
            zk::db::ShutdownSignals::finish(0);
        });
        std::printf("ready\n");
        std::fflush(stdout);
        return app.exec();
    } catch (const zk::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}
