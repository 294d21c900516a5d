/*
 * Checks the "name=value;..." text that describes a book connection, both written by
 * MakeConnectionString and read by ParseConnectionString, mostly through tables of cases whose
 * name is printed when a check fails. A round trip joins the two directions, and the last tests
 * cover the line-based helper class and the client library path. Parsing a local book takes the
 * process-wide default login, so the test that changes this login has to put it back.
 */
#include "ConnectionString.h"
#include "DatabaseLogin.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Rows are filled by position, and the members after the name follow the parameter order of
// MakeConnectionString. Two strings swapped in a row would still compile.
struct MakeCase {
    const char* name;
    bool isServer;
    QString serverName, port, userId, password, database;
    bool interBase;
    QString expected;
};

TEST(MakeConnectionString, EntriesInOrderEmptyOnesLeftOut)
{
    // An empty value drops its whole entry, name included, as the port does in the second row.
    // ServerType and Interbase are written in each case, even when nothing else is given.
    const MakeCase cases[] = {
        {"local drops the server entries", false, "host", "3050", "hanako", "secret", "/home/h/家計簿.fdb", false,
         "ServerType=Local;Database=/home/h/家計簿.fdb;Interbase=False"},
        {"server without port", true, "host", "", "hanako", "secret", "/srv/book.fdb", true,
         "ServerType=Server;ServerName=host;UserId=hanako;Password=secret;Database=/srv/book.fdb;Interbase=True"},
        {"server with everything", true, "10.0.0.2", "3051", "u", "p", "d", false,
         "ServerType=Server;ServerName=10.0.0.2;Port=3051;UserId=u;Password=p;Database=d;Interbase=False"},
        {"no database", false, "", "", "", "", "", false, "ServerType=Local;Interbase=False"},
        {"value holding = and leading blank", false, "", "", "", "", " /a=b.fdb", false,
         "ServerType=Local;Database= /a=b.fdb;Interbase=False"},
        // A ";" in an entry that is left out does no harm.
        {"local with ; in dropped server name", false, "a;b", "", "", "", "/x.fdb", false,
         "ServerType=Local;Database=/x.fdb;Interbase=False"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeConnectionString(c.isServer, c.serverName, c.port, c.userId, c.password, c.database,
                                       c.interBase),
                  c.expected)
            << c.name;
}

TEST(MakeConnectionString, RefusesValuesItCannotRepresent)
{
    // These values would not survive being read back. A ";" ends an entry, so "Database=/a;b.fdb"
    // would read as the path "/a" and a nameless piece; a trailing blank would go when the pieces
    // are trimmed. A leading blank is fine, since it stands behind the "=".
    const struct {
        const char* name;
        bool isServer;
        QString serverName, password, database;
        QString message;
    } cases[] = {
        {"; in path", false, "", "", "/a;b.fdb", "データベースのパスに「;」は使えません。"},
        {"; in password", true, "host", "pa;ss", "/x.fdb", "パスワードに「;」は使えません。"},
        {"; in server name", true, "h;st", "p", "/x.fdb", "サーバー名に「;」は使えません。"},
        {"trailing blank", false, "", "", "/x.fdb ", "データベースのパスの末尾に空白は使えません。"},
        {"trailing blank in password", true, "host", "pass ", "/x.fdb", "パスワードの末尾に空白は使えません。"},
    };
    for (const auto& c : cases) {
        try {
            MakeConnectionString(c.isServer, c.serverName, "", "u", c.password, c.database, false);
            // Records the failure and goes on with the next case, where FAIL would leave the test.
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const zk::Exception& e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
            // The check needs a password: contains() is true for an empty string, so the rows
            // without one would fail.
            if (!c.password.isEmpty()) EXPECT_FALSE(e.message().contains(c.password)) << c.name;  // a secret
        }
    }
}

// The expected values below are filled by position, in this member order.
struct Parsed {
    TServerType serverType;
    QString serverName, port, userId, password, database;
    bool interBase;
};

Parsed Parse(const QString& text, TServerType start)
{
    // The outputs start with values no case expects, so a field the parser left untouched would
    // show: the empty text must turn each "x" into "" and true into false. Only the server type
    // starts at a chosen value, because the parser keeps it when the text names no valid type.
    Parsed p{start, "x", "x", "x", "x", "x", true};
    ParseConnectionString(text, p.serverType, p.serverName, p.port, p.userId, p.password, p.database,
                          p.interBase);
    return p;
}

TEST(ParseConnectionString, Cases)
{
    // Read at run time, so the cases hold whatever the default login is.
    const QString user = DefaultUserId();
    const QString pass = DefaultPassword();
    // A local book ignores the server, port and login in its text and takes the default login,
    // while a server book without a login gets empty strings. An unknown type such as "server" or
    // "LOCAL" leaves the caller's type in force, and that type then decides about the login:
    // starting from stLocal it is the default one, from stServer it is empty.
    const struct {
        const char* name;
        QString text;
        TServerType start;
        Parsed expected;
    } cases[] = {
        {"server book without port",
         "ServerType=Server;ServerName=host;UserId=u;Password=p;Database=/srv/b.fdb;Interbase=True", stLocal,
         {stServer, "host", "", "u", "p", "/srv/b.fdb", true}},
        {"local book gets the default login", "ServerType=Local;ServerName=h;Port=1;UserId=u;Password=p;Database=/b",
         stServer, {stLocal, "", "", user, pass, "/b", false}},
        {"names ignore case", "servertype=Server;SERVERNAME=h;database=/d;INTERBASE=True", stLocal,
         {stServer, "h", "", "", "", "/d", true}},
        {"values keep case: type unchanged", "ServerType=server;ServerName=h;Database=/d", stLocal,
         {stLocal, "", "", user, pass, "/d", false}},
        {"values keep case: caller's server stays", "ServerType=LOCAL;ServerName=h", stServer,
         {stServer, "h", "", "", "", "", false}},
        {"Interbase true in lower case is False", "ServerType=Local;Interbase=true", stLocal,
         {stLocal, "", "", user, pass, "", false}},
        {"blanks around pieces, unknown and nameless entries", " Foo=1 ; ServerType=Local ;junk;; Database=/a=b ",
         stServer, {stLocal, "", "", user, pass, "/a=b", false}},
        {"empty text", "", stServer, {stServer, "", "", "", "", "", false}},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.text, c.start);
        EXPECT_EQ(p.serverType, c.expected.serverType) << c.name;
        EXPECT_EQ(p.serverName, c.expected.serverName) << c.name;
        EXPECT_EQ(p.port, c.expected.port) << c.name;
        EXPECT_EQ(p.userId, c.expected.userId) << c.name;
        EXPECT_EQ(p.password, c.expected.password) << c.name;
        EXPECT_EQ(p.database, c.expected.database) << c.name;
        EXPECT_EQ(p.interBase, c.expected.interBase) << c.name;
    }
}

TEST(ParseConnectionString, RoundTripAndDefaultLoginOverride)
{
    // The password and the path hold the characters most likely to be lost: an "=" inside a value,
    // and a blank in front of and within it. They survive because an entry is split at its first
    // "=" only.
    const QString text = MakeConnectionString(true, "host", "3050", "hanako", "pa=ss", " /db dir/b.fdb", true);
    const Parsed p = Parse(text, stLocal);
    EXPECT_EQ(p.serverType, stServer);
    EXPECT_EQ(p.serverName, "host");
    EXPECT_EQ(p.port, "3050");
    EXPECT_EQ(p.userId, "hanako");
    EXPECT_EQ(p.password, "pa=ss");
    EXPECT_EQ(p.database, " /db dir/b.fdb");
    EXPECT_TRUE(p.interBase);

    EXPECT_EQ(DefaultUserId(), "SYSDBA");
    EXPECT_EQ(DefaultPassword(), "plumwidge");
    // The default login is shared by the whole process. The parse runs while it is replaced, and
    // the old values return before the result is checked.
    SetDefaultUserId("HANAKO");
    SetDefaultPassword("other");
    const Parsed local = Parse("ServerType=Local;Database=/b", stLocal);
    SetDefaultUserId("SYSDBA");
    SetDefaultPassword("plumwidge");
    EXPECT_EQ(local.userId, "HANAKO");
    EXPECT_EQ(local.password, "other");
}

TEST(TConnectionStringUtil, LinesAndValues)
{
    // One object is carried through the whole test, so each check builds on the lines the steps
    // before it left.
    TConnectionStringUtil util;
    EXPECT_EQ(util.ConnectionString(), "");
    util.SetValue(u"Database", "/a");
    util.SetValue(u"Port", "1");
    util.SetValue(u"PORT", "2");  // replaces, under the caller's spelling
    EXPECT_EQ(util.ConnectionString(), "Database=/a;PORT=2");
    util.SetValue(u"database", "");  // empty deletes
    // Emptying a name that is not there changes nothing and adds no line.
    util.SetValue(u"Missing", "");
    EXPECT_EQ(util.ConnectionString(), "PORT=2");
    EXPECT_EQ(util.GetValue(u"port"), "2");
    EXPECT_EQ(util.GetValue(u"Database"), "");

    util.SetConnectionString(" A=1 ;;B=2");  // appends, keeps empty pieces
    // The pieces are trimmed, " A=1 " to "A=1", but the empty one between the two ";" stays a line
    // of its own and returns as ";;" in the joined text.
    EXPECT_EQ(util.Lines(), QStringList({"PORT=2", "A=1", "", "B=2"}));
    EXPECT_EQ(util.ConnectionString(), "PORT=2;A=1;;B=2");
}

TEST(ClientLibrary, EveryFormatUsesTheSystemClient)
{
    for (TOdsVersion v : {ovFireBied3, ovInterbase2017, ovInterbase2020})
        EXPECT_EQ(ClientLibraryPath(v), "libfbclient.so.2") << int(v);
    // A number outside the known formats must throw and not fall back to some library.
    EXPECT_THROW(ClientLibraryPath(TOdsVersion(7)), zk::Exception);
    // The folder ends in "/", so a file name can be appended directly.
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + "/");
}

}  // namespace
