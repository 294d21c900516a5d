#pragma once
// The connection string of a registered book: which engine serves it, where
// its database file lies and how to log in. Entries "Name=Value" are joined
// by ";" in the fixed order ServerType, ServerName, Port, UserId, Password,
// Database, Interbase; an entry with an empty value is left out. Values are
// neither quoted nor escaped, names are read without regard to case, values
// with it. The "Password" value is a secret: whoever stores a string outside
// memory protects it.
#include "DefineUnit.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

namespace zk::db {
struct ConnectionParams;
}

// The kind of book.
enum TServerType : std::uint8_t {
    stLocal = 0,   // the database file is opened by the embedded engine on this PC
    stServer = 1,  // a database server is reached over the network
};

// The entries of one connection string, one "Name=Value" line each, in the
// order added.
class TConnectionStringUtil {
public:
    // The lines joined by ";" (empty for no lines).
    QString ConnectionString() const;
    // Appends one line per ";"-separated piece of the text, each trimmed of
    // blanks, empty pieces included. Lines added before are kept.
    void SetConnectionString(const QString& text);

    // The value of the first line named `name` (case ignored); empty when none.
    QString GetValue(QStringView name) const;
    // A non-empty value replaces the first line named `name` or is appended;
    // an empty value deletes that line.
    void SetValue(QStringView name, const QString& value);

    const QStringList& Lines() const { return FLines; }

private:
    qsizetype IndexOfName(QStringView name) const;

    QStringList FLines;
};

// Builds a book's connection string. Without isServer the server name, port,
// user and password are left out whatever they hold. Throws zk::Exception
// when a value to be written cannot be represented: it holds ";" or ends in
// a blank (the parse would split or trim it).
QString MakeConnectionString(bool isServer, const QString& serverName, const QString& port,
                             const QString& userId, const QString& password, const QString& database,
                             bool interBase);

// Splits a connection string; never fails on malformed text. serverType is
// changed only by a "ServerType" of exactly "Local" or "Server". interBase is
// True only for an "Interbase" of exactly "True". A server book takes its
// server name, port, user and password from the string (empty when absent);
// any other book gets an empty server name and port and the default login
// (DatabaseLogin.h).
void ParseConnectionString(const QString& connectionString, TServerType& serverType, QString& serverName,
                           QString& port, QString& userId, QString& password, QString& database,
                           bool& interBase);

// How a book is attached, from the parts of its connection string. A book
// in the phone edition's form (interBase) is a local file whatever its
// server entries say, and it came from a phone: it is attached without its
// database triggers, so that none of its own code runs in this program.
// Every attachment of a book made from a connection string goes through
// here.
zk::db::ConnectionParams BookConnectionParams(TServerType serverType, const QString& serverName, const QString& port,
                                              const QString& userId, const QString& password,
                                              const QString& database, bool interBase);
// The same for a whole connection string (ParseConnectionString's login).
zk::db::ConnectionParams BookConnectionParams(const QString& connectionString);

// The folder of the running program with a trailing "/"; empty before the
// application object exists.
QString ProgramFolder();
// A file the program reads at run time: beside the program (the build tree)
// or, installed, in the data folder beside the programs' one
// ("<prefix>/share/zumika" for "<prefix>/bin"). The place beside the
// program when the file is in neither.
QString ProgramDataFile(const QString& fileName);

// The client library a connection to a book of this format loads. Every
// format is served by the system's Firebird client here.
QString ClientLibraryPath(TOdsVersion version);
