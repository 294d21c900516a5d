// A book that came from outside runs none of its own code here: its database
// triggers stay off on request, and the engine reaches no external file and
// no function library whatever the book declares.
#include "FbTestBook.h"

#include <QFile>

namespace {

class OutsideBook : public FbBookTest {
protected:
    // A connect trigger that leaves a mark in a table of its own.
    void addConnectTrigger()
    {
        exec(QStringLiteral("CREATE TABLE CONNECT_LOG (N INTEGER)"));
        exec(QStringLiteral("CREATE TRIGGER ON_CONNECT_MARK ON CONNECT AS BEGIN "
                            "INSERT INTO CONNECT_LOG VALUES (1); END"));
        db->close();
    }
    int64_t marksAfterAttach(bool noTriggers)
    {
        zk::db::ConnectionParams p = params;
        p.noDatabaseTriggers = noTriggers;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM CONNECT_LOG"));
        q.open();
        EXPECT_TRUE(q.next());
        return q.field(0).asInt64();
    }
};

}  // namespace

TEST_F(OutsideBook, ConnectTriggerRunsOnlyWhenNotRefused)
{
    addConnectTrigger();
    EXPECT_EQ(marksAfterAttach(true), 0);
    EXPECT_EQ(marksAfterAttach(false), 1);
    EXPECT_EQ(marksAfterAttach(true), 1);
}

TEST_F(OutsideBook, ExternalFilesAndFunctionLibrariesAreRefused)
{
    const QString outside = folder.file(QStringLiteral("outside.dat"));
    // The declaration may pass; using it must not. This holds by the engine's
    // defaults too: the test keeps any configuration from opening either.
    EXPECT_ANY_THROW({
        exec(QStringLiteral("CREATE TABLE EXT_ROWS EXTERNAL FILE '%1' (C CHAR(10))").arg(outside));
        exec(QStringLiteral("INSERT INTO EXT_ROWS VALUES ('x')"));
    });
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_ANY_THROW({
        exec(QStringLiteral("DECLARE EXTERNAL FUNCTION LIBC_ABS INTEGER RETURNS INTEGER BY VALUE "
                            "ENTRY_POINT 'abs' MODULE_NAME 'libc.so.6'"));
        scalar(QStringLiteral("SELECT LIBC_ABS(-3) FROM RDB$DATABASE"));
    });
}
