// A new book made by the schema script and the initial data holds the rows
// and code ranges the rest of the program counts on, with every pick list
// pointing at rows that exist, and the calendar reset runs on it.
#include "Connection.h"
#include "Query.h"
#include "Resources.h"
#include "Script.h"
#include "TestBook.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace zk::db;

void run(Connection& db, const QString& script)
{
    Transaction t(db);
    Script s(db, t);
    s.execute(script);
    t.commit();
}

// A new book as book creation makes it, before the generators are set.
std::unique_ptr<Connection> makeBook(const zk::test::TempFolder& folder)
{
    ConnectionParams p;
    p.database = folder.file(QStringLiteral("sample.fdb"));
    if (!zk::test::CopySchemaBook(p.database)) throw zk::Exception(QStringLiteral("no schema book"));
    auto db = std::make_unique<Connection>(p);
    db->open();
    run(*db, zk::resources::sqlScript(QStringLiteral("InsertSampleData")));
    return db;
}

int64_t queryInt(Connection& db, const QString& sql)
{
    Query q(db);
    q.setSql(sql);
    q.open();
    const bool row = q.next();
    EXPECT_TRUE(row) << sql.toStdString();
    const int64_t v = row ? q.field(0).asInt64() : -1;
    q.close();
    return v;
}

// The read-only checks share one book.
class SampleDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new zk::test::TempFolder;
        db = makeBook(*folder).release();
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
        delete folder;
        folder = nullptr;
    }
    static int64_t scalar(const QString& sql) { return queryInt(*db, sql); }

    static zk::test::TempFolder* folder;
    static Connection* db;
};

zk::test::TempFolder* SampleDataTest::folder = nullptr;
Connection* SampleDataTest::db = nullptr;

TEST_F(SampleDataTest, RowCountsAndCodeRanges)
{
    struct Case {
        const char* table;
        const char* where;  // the rows of the initial data
        const char* key;
        int64_t count, first, last;
    } cases[] = {
        {"DATELIST", "", "DATANO", 346, 1, 346},
        {"DATEMST", "", "DATANO", 28, 1, 28},
        {"HINMEI", "WHERE CODE > 100", "CODE", 382, 101, 482},
        {"HINMEILIST", "", "DATANO", 448, 3, 463},
        {"HINMEILIST", "WHERE HIMOKUCODE = 101", "DATANO", 224, 3, 233},  // the food lists come first
        {"SHOP", "WHERE CODE > 100", "CODE", 14, 101, 114},
        {"SHOPLIST", "", "DATANO", 33, 1, 33},
        {"SHOPLIST", "WHERE HIMOKUCODE = 13", "DATANO", 14, 1, 14},
        {"PERSON", "", "CODE", 11, 101, 111},
        {"ZEILIST", "", "DATANO", 3, 1, 3},
        {"HIMOKU", "WHERE CODE >= 100", "CODE", 31, 100, 133},
        // what the schema script wrote is left as it was
        {"HIMOKU", "WHERE CODE < 100", "CODE", 99, 1, 99},
        {"HINMEI", "WHERE CODE <= 100", "CODE", 101, 0, 100},
        {"SHOP", "WHERE CODE <= 100", "CODE", 101, 0, 100},
    };
    for (const Case& c : cases) {
        const QString from = QStringLiteral("FROM %1 %2").arg(QLatin1String(c.table), QLatin1String(c.where));
        SCOPED_TRACE(from.toStdString());
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) ") + from), c.count);
        EXPECT_EQ(scalar(QStringLiteral("SELECT MIN(%1) ").arg(QLatin1String(c.key)) + from), c.first);
        EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(%1) ").arg(QLatin1String(c.key)) + from), c.last);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM HINMEI WHERE CODE > 100 AND GAKU <> 0"), 5);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM HIMOKU WHERE SYSTEM = True AND CODE >= 100"), 1);  // the cash account
}

TEST_F(SampleDataTest, EveryRowIsALiveSystemRow)
{
    const char* tables[] = {"DATELIST", "DATEMST", "HINMEI", "HINMEILIST", "SHOP",
                            "SHOPLIST", "PERSON",  "ZEILIST", "HIMOKU"};
    for (const char* table : tables) {
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DELETED <> False OR UPDATEUSER <> 'SYSTEM'")
                             .arg(QLatin1String(table))),
                  0)
            << table;
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM DATELIST WHERE DATETYPE <> 1 OR COMMENT IS NOT NULL"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM HINMEILIST WHERE VISIBLE <> True"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM HINMEI WHERE CODE > 100 AND (SYSTEM <> False OR AIMAI = '' OR "
                     "QUANTITY <> 1 OR ZEIATUKAI <> 3 OR ZEIRITU IS NOT NULL)"),
              0);
}

TEST_F(SampleDataTest, PickListsAndAccountsPointAtExistingRows)
{
    // Each query counts rows that would break a pick list or the category tree.
    const char* broken[] = {
        // items and categories of the item pick lists
        "SELECT COUNT(*) FROM HINMEILIST L WHERE NOT EXISTS (SELECT * FROM HINMEI H WHERE H.CODE = L.OYACODE AND H.CODE > 100)",
        "SELECT COUNT(*) FROM HINMEILIST L WHERE L.KOCODE <> 0 AND NOT EXISTS (SELECT * FROM HINMEI H WHERE H.CODE = L.KOCODE AND H.CODE > 100)",
        "SELECT COUNT(*) FROM HINMEILIST L WHERE NOT EXISTS (SELECT * FROM HIMOKU H WHERE H.CODE = L.HIMOKUCODE AND H.NODETYPE = 60)",
        // a second-level row whose first-level item is not on the first level of that list
        "SELECT COUNT(*) FROM HINMEILIST L WHERE L.KOCODE <> 0 AND NOT EXISTS (SELECT * FROM HINMEILIST P "
        "WHERE P.HIMOKUCODE = L.HIMOKUCODE AND P.OYACODE = L.OYACODE AND P.KOCODE = 0)",
        // one row per (category, first level, second level)
        "SELECT COUNT(*) FROM (SELECT HIMOKUCODE, OYACODE, KOCODE FROM HINMEILIST GROUP BY 1, 2, 3 HAVING COUNT(*) > 1) D",
        // an item that no list offers
        "SELECT COUNT(*) FROM HINMEI H WHERE H.CODE > 100 AND NOT EXISTS (SELECT * FROM HINMEILIST L WHERE L.OYACODE = H.CODE OR L.KOCODE = H.CODE)",
        // shop lists
        "SELECT COUNT(*) FROM SHOPLIST L WHERE NOT EXISTS (SELECT * FROM SHOP S WHERE S.CODE = L.OYACODE AND S.CODE > 100)",
        "SELECT COUNT(*) FROM SHOPLIST L WHERE L.KOCODE <> 0 OR NOT EXISTS (SELECT * FROM HIMOKU H WHERE H.CODE = L.HIMOKUCODE)",
        "SELECT COUNT(*) FROM (SELECT HIMOKUCODE, OYACODE FROM SHOPLIST GROUP BY 1, 2 HAVING COUNT(*) > 1) D",
        "SELECT COUNT(*) FROM SHOP S WHERE S.CODE > 100 AND NOT EXISTS (SELECT * FROM SHOPLIST L WHERE L.HIMOKUCODE = 13 AND L.OYACODE = S.CODE)",
        // categories and accounts: parent, classification and counter account exist
        "SELECT COUNT(*) FROM HIMOKU H WHERE H.CODE >= 100 AND NOT EXISTS (SELECT * FROM HIMOKU P WHERE P.CODE = H.OYACODE)",
        "SELECT COUNT(*) FROM HIMOKU H WHERE H.CODE >= 100 AND NOT EXISTS (SELECT * FROM BUNRUI B WHERE B.CODE = H.BUNRUI)",
        "SELECT COUNT(*) FROM HIMOKU H WHERE H.CODE >= 100 AND NOT EXISTS (SELECT * FROM HIMOKU A WHERE A.CODE = H.AITECODE AND A.BUNRUI >= 53)",
        // every tax rate row is one of the expense root
        "SELECT COUNT(*) FROM ZEILIST WHERE HIMOKUCODE <> 2",
    };
    for (const char* sql : broken) EXPECT_EQ(scalar(QString::fromUtf8(sql)), 0) << sql;
}

TEST_F(SampleDataTest, CardsAndTaxRates)
{
    Query q(*db);
    q.setSql("SELECT CODE, FURIKOMIBI, CYCLE, HOLIDAYSHIFT, AITECODE, SIMEBI FROM HIMOKU WHERE BUNRUI = 59 AND CODE >= 100 ORDER BY CODE");
    q.open();
    const int expected[][6] = {{126, 10, 1, 3, 124, 31}, {131, 12, 1, 3, 124, 31}};
    for (const auto& e : expected) {
        ASSERT_TRUE(q.next());
        for (int i = 0; i < 6; ++i) EXPECT_EQ(q.field(i).asInt(), e[i]) << e[0] << " column " << i;
    }
    EXPECT_FALSE(q.next());

    Query z(*db);
    z.setSql("SELECT STARTDATE, ZEIRITU FROM ZEILIST ORDER BY STARTDATE");
    z.open();
    const std::pair<QDate, int> rates[] = {{QDate(1999, 1, 1), 5}, {QDate(2014, 4, 1), 8}, {QDate(2019, 10, 1), 10}};
    for (const auto& [start, rate] : rates) {
        ASSERT_TRUE(z.next());
        EXPECT_EQ(z.field(0).asDate(), start);
        EXPECT_EQ(z.field(1).asCurrency(), zk::Currency::fromInt(rate));
    }
    EXPECT_FALSE(z.next());
}

TEST(SampleDataReset, CalendarResetReplacesDaysFrom2001)
{
    zk::test::TempFolder folder;
    const auto db = makeBook(folder);
    // Days before 2001 are the user's and stay; the new rows are numbered on
    // from the generator as the caller left it.
    run(*db, QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                            "UPDATETIME) VALUES (900, '2000-12-31', '大晦日', 4, NULL, False, 'USER', "
                            "'2024-01-01 00:00:00');\n"
                            "UPDATE DATEMST SET NAME = 'x';\n"
                            "ALTER SEQUENCE DATELIST RESTART WITH 900;\n"));
    run(*db, zk::resources::sqlScript(QStringLiteral("ResetCalender")));
    auto count = [&](const char* sql) { return queryInt(*db, QString::fromUtf8(sql)); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATELIST"), 329);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATELIST WHERE RECDATE >= '2001-01-01'"), 328);
    EXPECT_EQ(count("SELECT MIN(DATANO) FROM DATELIST WHERE RECDATE >= '2001-01-01'"), 901);
    EXPECT_EQ(count("SELECT MAX(DATANO) FROM DATELIST"), 1228);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATELIST WHERE RECDATE > '2019-11-23'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATEMST"), 28);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATEMST WHERE NAME = 'x'"), 0);
}

}  // namespace
