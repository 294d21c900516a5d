// The account book's start. Until its window exists it opens the book named
// on the command line (or the default book in the data folder, created when
// missing) in the embedded engine and reports what it found.
#include "Connection.h"
#include "Engine.h"
#include "FbError.h"
#include "Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ずみか君v5"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString path;
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty()) {
        path = QFileInfo(args.first()).absoluteFilePath();
    } else {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/ZumikaDB");
        QDir().mkpath(folder);
        path = folder + QStringLiteral("/新規家計簿_1.fdb");
    }

    try {
        zk::db::ConnectionParams p;
        p.database = path;
        zk::db::Connection c(p);
        const bool existed = QFileInfo::exists(path);
        if (existed)
            c.open();
        else
            c.createDatabase();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        const int tables = q.next() ? q.field(0).asInt() : 0;
        q.close();
        out << (existed ? QStringLiteral("家計簿を開きました: ") : QStringLiteral("家計簿を作成しました: ")) << path
            << Qt::endl;
        out << QStringLiteral("データベースエンジン: Firebird ") << c.engineVersion() << Qt::endl;
        out << QStringLiteral("テーブル数: ") << tables << Qt::endl;
        return 0;
    } catch (const zk::db::DatabaseError& e) {
        err << e.message() << Qt::endl;
        if (!e.userHint().isEmpty()) err << e.userHint() << Qt::endl;
        err << QStringLiteral("データベースに接続できませんでした。") << Qt::endl;
        return 1;
    } catch (const zk::Exception& e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}
