// Runs one SQL statement on a database and commits: a second process for the
// tests of what several programs on one book see of each other.
#include "Connection.h"
#include "FbError.h"
#include "Query.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zk_fb_exec DATABASE SQL\n");
        return 2;
    }
    try {
        zk::db::ConnectionParams p;
        p.database = args[1];
        zk::db::Connection c(p);
        c.open();
        zk::db::Transaction t(c);
        t.start();
        zk::db::Query q(c, &t);
        q.setSql(args[2]);
        q.execute();
        t.commit();
    } catch (const zk::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
