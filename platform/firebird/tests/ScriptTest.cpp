/*
 * Checks how script text is cut into statements and how they run on a Firebird book. The first
 * test only splits text and needs no database. The others run a script through a caller-owned
 * transaction, end that transaction themselves, then count rows to see what was kept.
 */
#include "FbTestBook.h"
#include "Script.h"

using namespace zk::db;

TEST(ScriptSplit, TerminatorsCommentsAndLiterals)
{
    const auto s = Script::split(QStringLiteral(
        "-- leading comment; not a statement\n"
        "CREATE TABLE A (S VARCHAR(10));\n"
        "INSERT INTO A VALUES ('a;b');\n"
        "/* block; comment */\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN INSERT INTO A VALUES ('x'); END^\n"
        "SET TERM ; ^\n"
        "COMMIT;"));
    // Four statements remain: both comments and the two SET TERM lines yield none, and the
    // semicolons inside the comment, the literal and the procedure body do not split.
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0].text, QStringLiteral("CREATE TABLE A (S VARCHAR(10))"));
    EXPECT_EQ(s[0].line, 2);
    EXPECT_EQ(s[1].text, QStringLiteral("INSERT INTO A VALUES ('a;b')"));
    EXPECT_TRUE(s[2].text.startsWith(QStringLiteral("CREATE PROCEDURE P")));
    EXPECT_TRUE(s[2].text.endsWith(QStringLiteral("END")));
    EXPECT_EQ(s[2].line, 6);
    EXPECT_EQ(s[3].text, QStringLiteral("COMMIT"));
}

TEST_F(FbBookTest, ScriptWithProcedureBlockRuns)
{
    Transaction t(*db);
    Script script(*db, t);
    script.execute(QStringLiteral(
        "CREATE TABLE HINMEI (CODE INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));\n"
        "CREATE SEQUENCE HINMEI;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE HINMEI_PROC (IN_NAME VARCHAR(40)) RETURNS (OUT_CODE INTEGER) AS\n"
        "BEGIN\n"
        "  SELECT CODE FROM HINMEI WHERE NAME = :IN_NAME INTO :OUT_CODE;\n"
        "  IF (OUT_CODE IS NULL) THEN BEGIN\n"
        "    OUT_CODE = GEN_ID(HINMEI, 1);\n"
        "    INSERT INTO HINMEI (CODE, NAME) VALUES (:OUT_CODE, :IN_NAME);\n"
        "  END\n"
        "END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n"));
    t.commit();

    Query call(*db);
    call.setSql("EXECUTE PROCEDURE HINMEI_PROC(:IN_NAME)");
    call.param("IN_NAME").setString(QStringLiteral("牛乳"));
    call.execute();
    // The name is not found, so the procedure draws 1 from the sequence and inserts a row. The
    // second name draws 2; repeating the first finds its row and returns 1 again, leaving two
    // rows.
    EXPECT_EQ(call.field("OUT_CODE").asInt(), 1);
    call.param("IN_NAME").setString(QStringLiteral("パン"));
    call.execute();
    EXPECT_EQ(call.field("OUT_CODE").asInt(), 2);
    call.param("IN_NAME").setString(QStringLiteral("牛乳"));
    call.execute();
    EXPECT_EQ(call.field("OUT_CODE").asInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM HINMEI"), 2);
}

TEST_F(FbBookTest, ScriptStopsAtTheFailingStatementAndNamesIt)
{
    Transaction t(*db);
    Script script(*db, t);
    try {
        script.execute(QStringLiteral("CREATE TABLE A (I INTEGER);\n"
                                      "INSERT INTO A VALUES (1);\n"
                                      "\n"
                                      "INSERT INTO NO_SUCH_TABLE VALUES (2);\n"
                                      "INSERT INTO A VALUES (3);\n"));
        FAIL() << "the script went past a failing statement";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.line(), 4);
        EXPECT_EQ(e.statement(), QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (2)"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH_TABLE")));
    }
    t.commit();
    // One row means the insert before the failure survived and the one after it never ran; two
    // would mean the script had continued.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM A"), 1);
}

TEST_F(FbBookTest, ScriptWithoutAutoDdlKeepsDdlInTheTransaction)
{
    Transaction t(*db);
    Script script(*db, t);
    script.setAutoDDL(false);
    script.execute(QStringLiteral("CREATE TABLE A (I INTEGER);"));
    t.rollback();
    Query q(*db);
    q.setSql("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'A'");
    q.open();
    ASSERT_TRUE(q.next());
    // The rollback must take the table with it. COUNT returns a row even when nothing matches, so
    // absence shows as 0.
    EXPECT_EQ(q.field(0).asInt(), 0);
}
