/*
 * Turns a book's settings into one line of "Name=Value" entries and back, and then into the
 * parameters of an attachment. MakeConnectionString checks the values and writes them through
 * TConnectionStringUtil; ParseConnectionString reads them by the same names, and
 * BookConnectionParams builds on that parse. The functions at the end find the program's folder,
 * its data files and the client library.
 */
#include "ConnectionString.h"

#include "Connection.h"
#include "DatabaseLogin.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr QStringView NameServerType = u"ServerType";
constexpr QStringView NameServerName = u"ServerName";
constexpr QStringView NamePort = u"Port";
constexpr QStringView NameUserId = u"UserId";
constexpr QStringView NamePassword = u"Password";
constexpr QStringView NameDatabase = u"Database";
constexpr QStringView NameInterbase = u"Interbase";

// The value must come back unchanged from ParseConnectionString: a ";" would
// split the entry, a trailing blank would be trimmed away.
void CheckRepresentable(const QString& value, const QString& caption)
{
    if (value.contains(u';'))
        throw zk::Exception(QStringLiteral("%1に「;」は使えません。").arg(caption));
    if (!value.isEmpty() && value.back().isSpace())
        throw zk::Exception(QStringLiteral("%1の末尾に空白は使えません。").arg(caption));
}

}  // namespace

QString TConnectionStringUtil::ConnectionString() const { return FLines.join(u';'); }

void TConnectionStringUtil::SetConnectionString(const QString& text)
{
    // Splitting an empty text still gives one empty piece. It does no harm, because a line without
    // "=" matches no name.
    for (const QString& piece : text.split(u';')) FLines.append(piece.trimmed());
}

qsizetype TConnectionStringUtil::IndexOfName(QStringView name) const
{
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const qsizetype eq = FLines[i].indexOf(u'=');
        // The whole text before the first "=" must equal the name, so "Port =1" is not found as
        // Port.
        if (eq >= 0 && QStringView(FLines[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString TConnectionStringUtil::GetValue(QStringView name) const
{
    const qsizetype i = IndexOfName(name);
    if (i < 0) return {};
    const QString& line = FLines[i];
    // Only the first "=" ends the name, so a value may contain more of them: "Password=a=b" gives
    // "a=b".
    return line.mid(line.indexOf(u'=') + 1);
}

void TConnectionStringUtil::SetValue(QStringView name, const QString& value)
{
    const qsizetype i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0) FLines.removeAt(i);
    } else if (i >= 0) {
        // The entry keeps its place, but its name takes on the spelling passed in.
        FLines[i] = name.toString() + u'=' + value;
    } else {
        FLines.append(name.toString() + u'=' + value);
    }
}

QString MakeConnectionString(bool isServer, const QString& serverName, const QString& port,
                             const QString& userId, const QString& password, const QString& database,
                             bool interBase)
{
    // Server values are checked only when they will be written, so a leftover password with ";"
    // does not stop a local book from being saved.
    if (isServer) {
        CheckRepresentable(serverName, QStringLiteral("サーバー名"));
        CheckRepresentable(port, QStringLiteral("ポート"));
        CheckRepresentable(userId, QStringLiteral("ユーザー名"));
        CheckRepresentable(password, QStringLiteral("パスワード"));
    }
    CheckRepresentable(database, QStringLiteral("データベースのパス"));

    TConnectionStringUtil util;
    // Each call appends to an empty list, so the order of these calls is the order of the entries.
    // A local book at /a.fdb gives "ServerType=Local;Database=/a.fdb;Interbase=False".
    util.SetValue(NameServerType, isServer ? QStringLiteral("Server") : QStringLiteral("Local"));
    util.SetValue(NameServerName, isServer ? serverName : QString());
    util.SetValue(NamePort, isServer ? port : QString());
    util.SetValue(NameUserId, isServer ? userId : QString());
    util.SetValue(NamePassword, isServer ? password : QString());
    util.SetValue(NameDatabase, database);
    util.SetValue(NameInterbase, interBase ? QStringLiteral("True") : QStringLiteral("False"));
    return util.ConnectionString();
}

void ParseConnectionString(const QString& connectionString, TServerType& serverType, QString& serverName,
                           QString& port, QString& userId, QString& password, QString& database,
                           bool& interBase)
{
    TConnectionStringUtil util;
    util.SetConnectionString(connectionString);

    const QString type = util.GetValue(NameServerType);
    // Any other type, "local" included, leaves the caller's value alone. The caller must therefore
    // set serverType beforehand, as the branch below depends on it.
    if (type == u"Local")
        serverType = stLocal;
    else if (type == u"Server")
        serverType = stServer;

    interBase = util.GetValue(NameInterbase) == u"True";

    if (serverType == stServer) {
        serverName = util.GetValue(NameServerName);
        port = util.GetValue(NamePort);
        userId = util.GetValue(NameUserId);
        password = util.GetValue(NamePassword);
    } else {
        serverName.clear();
        port.clear();
        userId = DefaultUserId();
        password = DefaultPassword();
    }
    database = util.GetValue(NameDatabase);
}

zk::db::ConnectionParams BookConnectionParams(TServerType serverType, const QString& serverName, const QString& port,
                                              const QString& userId, const QString& password,
                                              const QString& database, bool interBase)
{
    zk::db::ConnectionParams p;
    p.database = database;
    // The phone form wins over the server type: with both set, server and port stay empty while
    // the user and password are still taken from the string.
    const bool onServer = serverType == stServer && !interBase;
    p.server = onServer ? serverName : QString();
    p.port = onServer ? port : QString();
    p.user = userId;
    p.password = password;
    p.noDatabaseTriggers = interBase;
    return p;
}

zk::db::ConnectionParams BookConnectionParams(const QString& connectionString)
{
    // The parse keeps this start value when the string names no type, so an empty string is
    // treated as a local book.
    TServerType serverType = stLocal;
    QString server, port, user, password, database;
    bool interBase = false;
    ParseConnectionString(connectionString, serverType, server, port, user, password, database, interBase);
    return BookConnectionParams(serverType, server, port, user, password, database, interBase);
}

QString ProgramFolder()
{
    // Qt can tell the program's folder only once the application object exists.
    if (!QCoreApplication::instance()) return {};
    return QCoreApplication::applicationDirPath() + u'/';
}

QString ProgramDataFile(const QString& fileName)
{
    const QString beside = ProgramFolder() + fileName;
    if (QFileInfo(beside).isFile()) return beside;
    // For a program in /usr/bin/ the path /usr/bin/../share/zumika/x is tidied to
    // /usr/share/zumika/x.
    const QString installed = QDir::cleanPath(ProgramFolder() + QStringLiteral("../share/zumika/") + fileName);
    // Falling back to the place beside the program gives the caller a path to name in its error
    // message even when neither file exists.
    return QFileInfo(installed).isFile() ? installed : beside;
}

QString ClientLibraryPath(TOdsVersion version)
{
    switch (version) {
    case ovFireBied3:
    case ovInterbase2017:
    case ovInterbase2020:
        return QStringLiteral("libfbclient.so.2");
    }
    // Reached by a number that is none of the listed formats, for instance one cast from an int.
    throw zk::Exception(QStringLiteral("データベースの形式 %1 には対応していません。").arg(int(version)));
}
