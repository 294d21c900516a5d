// The book schema scripts: what a new book holds, what its procedures and
// triggers do, and the upgrade scripts on books of older data versions.
#include "SchemaFixture.h"

#include "EventListener.h"
#include "FbError.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace zk::db;
using zk::Currency;
using zk::test::BookForm;
using zk::test::SchemaBook;

namespace {

// Texts are compared as UTF-8, so that a failure shows them readably.
std::string zkText(const QString& s)
{
    return s.toStdString();
}
std::string zkText(const QStringList& l)
{
    return l.join(u'\n').toStdString();
}
std::string zkText(QLatin1String s)
{
    // Built from pointer and size, because a QLatin1String need not end in a null byte. The bytes
    // are copied unconverted, so they agree with the UTF-8 of the other overloads only while the
    // text is plain ASCII, as the key names and parameter lists here are.
    return std::string(s.data(), size_t(s.size()));
}
std::string zkText(const char* s)
{
    // Takes the literal's bytes as UTF-8. The Japanese literals in the tests compare correctly
    // only when the compiler also stores them as UTF-8.
    return s;
}
// Each side picks its own zkText overload, so a QString can be compared with a literal or a
// QLatin1String. Lists are joined by line feeds first, which makes a failure print line by line;
// an empty list and a list of one empty string therefore look the same.
#define EXPECT_TEXT(a, b) EXPECT_EQ(zkText(a), zkText(b))

// Parses the decimal text directly, so an expected amount never passes through a binary double.
Currency money(const char* text)
{
    return Currency::parse(QString::fromLatin1(text));
}

// Fits rows from queryRow, which turns each DOUBLE PRECISION value that is not null into a
// Currency. QVariant::value gives a default Currency when it cannot convert, so a null column has
// to be tested with isNull and not through this function.
Currency moneyOf(const QVariant& v)
{
    return v.value<Currency>();
}

// The text of the exception E_FIXED. The server's error message may hold more around it, so the
// locking test looks for it with contains and not for equality.
const QString E_FIXED_TEXT = QStringLiteral("ロックされたデータを変更しようとしました。");

// The SQL type of a column or parameter as it is written in a script.
const char* const typeSql =
    "CASE F.RDB$FIELD_TYPE WHEN 7 THEN 'SMALLINT' WHEN 8 THEN 'INTEGER' WHEN 16 THEN 'BIGINT' "
    "WHEN 27 THEN 'DOUBLE PRECISION' WHEN 12 THEN 'DATE' WHEN 35 THEN 'TIMESTAMP' "
    "WHEN 23 THEN 'BOOLEAN' WHEN 37 THEN 'VARCHAR(' || F.RDB$CHARACTER_LENGTH || ')' "
    "WHEN 261 THEN 'BLOB SUB_TYPE ' || F.RDB$FIELD_SUB_TYPE || ' SEGMENT SIZE ' || F.RDB$SEGMENT_LENGTH "
    "ELSE 'type ' || F.RDB$FIELD_TYPE END";

// Lists a procedure's parameters in declared order, inputs first, since the catalog stores 0 for
// an input and 1 for an output. Example: "IN_NAME VARCHAR(20), ..., RETURNS OUT_CODE INTEGER". The
// name is compared as stored, so it must be given in upper case; an unknown procedure gives an
// empty string. A type that typeSql does not list shows as "type" and its number, so it still
// counts in a comparison.
QString signature(SchemaBook& book, const QString& proc)
{
    return book
        .lines(QStringLiteral("SELECT CASE P.RDB$PARAMETER_TYPE WHEN 1 THEN 'RETURNS ' ELSE '' END "
                              "|| TRIM(P.RDB$PARAMETER_NAME) || ' ' || %1 "
                              "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
                              "WHERE P.RDB$PROCEDURE_NAME = :P ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER")
                   .arg(QLatin1String(typeSql)),
               {{QStringLiteral("P"), proc}})
        .join(QStringLiteral(", "));
}

// The user objects of a book as text lines "kind|name|...", for comparing books.
QStringList catalog(SchemaBook& book)
{
    QStringList out;
    // Puts the kind in front of every row. bookProper relies on this layout: section 0 is the kind
    // and section 1 the name it filters by, so each query below must select that name first.
    auto add = [&](const char* kind, const QString& sql) {
        for (const QString& line : book.lines(sql)) out << QLatin1String(kind) + u'|' + line;
    };
    // The relation type is part of the line, so a temporary table never equals a permanent one of
    // the same columns. The null flag may sit on the column or on its domain; either one counts,
    // and a missing flag reads as 0.
    add("column", QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME), R.RDB$RELATION_TYPE, TRIM(RF.RDB$FIELD_NAME), %1, "
                                 "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) "
                                 "FROM RDB$RELATION_FIELDS RF "
                                 "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                                 "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                 "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
                                 "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION")
                        .arg(QLatin1String(typeSql)));
    // One line for each indexed column, so an index on two columns gives two lines. COALESCE is
    // needed because the system tables may hold NULL where they mean 0, and a plain comparison
    // would then drop the row.
    add("index", QStringLiteral("SELECT TRIM(I.RDB$RELATION_NAME), TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0), "
                                "TRIM(S.RDB$FIELD_NAME) FROM RDB$INDICES I "
                                "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 "
                                "ORDER BY I.RDB$RELATION_NAME, I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION"));
    add("key", QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$INDEX_NAME) "
                              "FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                              "ORDER BY RDB$RELATION_NAME"));
    // The source text is compared as it stands, so two triggers that differ only in spacing or in
    // a comment count as different. The same holds for the procedures below.
    add("trigger", QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, "
                                  "RDB$TRIGGER_SEQUENCE, COALESCE(RDB$TRIGGER_INACTIVE, 0), RDB$TRIGGER_SOURCE "
                                  "FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$TRIGGER_NAME"));
    add("procedure", QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$PROCEDURE_NAME"));
    // Calling signature inside the loop is possible because lines has read the whole result into a
    // list before the first pass.
    for (const QString& proc : book.lines(QStringLiteral(
             "SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")))
        out << QStringLiteral("parameters|%1|%2").arg(proc, signature(book, proc));
    add("exception", QStringLiteral("SELECT TRIM(RDB$EXCEPTION_NAME), RDB$MESSAGE FROM RDB$EXCEPTIONS ORDER BY 1"));
    add("generator", QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    // Only rights given to PUBLIC on the book's own objects. The server grants rights on its RDB$
    // and MON$ tables itself, and those say nothing about the script.
    add("grant", QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), RDB$PRIVILEGE FROM RDB$USER_PRIVILEGES "
                                "WHERE RDB$USER = 'PUBLIC' AND RDB$RELATION_NAME NOT STARTING WITH 'RDB$' "
                                "AND RDB$RELATION_NAME NOT STARTING WITH 'MON$' ORDER BY 1, 2"));
    // RDB$ADMIN is built into the server and not made by a script.
    add("role", QStringLiteral("SELECT TRIM(RDB$ROLE_NAME) FROM RDB$ROLES WHERE RDB$ROLE_NAME <> 'RDB$ADMIN'"));
    // Sorting makes the result independent of the order in which objects were created. It also
    // undoes the ORDER BY of the queries, so a column's position is not part of what two catalogs
    // compare.
    out.sort();
    return out;
}

// Keeps the order of the lines, so two sorted catalogs filtered by the same rule can still be
// compared line by line.
QStringList only(const QStringList& lines, const std::function<bool(const QString&)>& keep)
{
    QStringList out;
    for (const QString& l : lines)
        if (keep(l)) out << l;
    return out;
}

// Base of the suites that run once for each BookForm. A test gets its form from GetParam and makes
// its own SchemaBook, so no rows or generator values pass from one test to another.
class SchemaForms : public ::testing::TestWithParam<BookForm> {};

// Gives the tests readable endings, "Firebird" and "InterBase", in place of 0 and 1. GoogleTest
// accepts only letters, digits and underscores here, and the names must differ.
std::string formLabel(const ::testing::TestParamInfo<BookForm>& info)
{
    return zk::test::formName(info.param);
}

// ---------------------------------------------------------------- structure

struct TableCase {
    const char* name;
    // Name of the key constraint. A nullptr marks a table without a key, which is then expected to
    // be a temporary one.
    const char* primaryKey;
    // The key columns in index order, separated by commas without blanks, as the test joins them.
    const char* keyColumns;
    // Number of all columns, with the audit columns and the flags included.
    int columns;
    // When set, an InterBase book must not have the table at all.
    bool firebirdOnly;
};

// All 27 tables of a Firebird book, 21 of which an InterBase book has too. The same totals are
// expected in IndexesGeneratorsExceptionsAndGrants, so a table added to the scripts needs a row
// here and a new total there.
const TableCase bookTables[] = {
    {"SIWAKE", "PK_SIWAKET", "DATANO", 28, false},
    {"SIWAKE_HEADER", "PK_SIWAKE_HEADER", "DATANO", 13, false},
    {"GETUDO_UNIQUE", "PK_GETUDO_UNIQUE", "RECDATE,UNIQUETYPE,KARICODE,KASICODE,HINMEICODE,UNIQUENO", 10, false},
    {"HINMEI", "PK_HINMEI", "CODE", 11, false},
    {"SHOP", "PK_SHOP", "CODE", 7, false},
    {"PERSON", "PK_PERSON", "CODE", 8, false},
    {"HINMEILIST", "PK_HINMEILIST", "DATANO", 8, false},
    {"SHOPLIST", "PK_SHOPLIST", "DATANO", 8, false},
    {"HIMOKU_HINMEILIST", "PK_HIMOKU_HINMEILIST", "HIMOKUCODE,KARI,HINMEICODE", 5, false},
    {"HIMOKU", "PK_HIMOKU", "CODE", 31, false},
    {"BUNRUI", "PK_BUNRUI", "CODE", 10, false},
    {"SIMEBILIST", "PK_SIMEBILIST", "DATANO", 7, false},
    {"ZEILIST", "PK_ZEILIST", "DATANO", 7, false},
    {"YOSAN", "PK_YOSAN", "RECDATE,HIMOKUCODE,BUNRUI", 7, false},
    {"RESERVELIST", "PK_RESERVELIST", "DATANO", 36, false},
    {"DATELIST", "PK_DATELIST", "DATANO", 8, false},
    {"DATEMST", "PK_DATEMST", "DATANO", 13, false},
    {"DIARY", "PK_DIARY", "RECDATE", 9, false},
    {"SCHEDULE", "PK_SCHEDULE", "RECDATE", 7, false},
    {"MEMORANDUM", "PK_MEMORANDUM", "DATANO", 6, false},
    {"SETTING", "PK_SETTING", "SECTION,IDENT", 3, false},
    {"MERGED_DB", "PK_MERGED_DB", "DATABASE_ID,TERMINAL_ID", 9, true},
    {"RELATION", "PK_RELATION", "RELATION_NO,SYNC_REV,TABLE_NO,CHILD_NO,IDENTKEY", 8, true},
    {"TEMP_HIMOKU", nullptr, nullptr, 31, true},
    {"TEMP_SIWAKE_HEADER", nullptr, nullptr, 14, true},
    {"TEMP_SIWAKE", nullptr, nullptr, 31, true},
    {"TEMP_CODE_NAME", nullptr, nullptr, 11, true},
};

TEST_P(SchemaForms, TablesKeysAndConventionColumns)
{
    SchemaBook book(GetParam());
    // Gives each column as one text such as "CODE SMALLINT NOT NULL", so that a single contains
    // checks name, type and null rule together. Here only the column's own null flag is read, not
    // that of its domain.
    const QString columnSql = QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME) || ' ' || %1 || CASE WHEN COALESCE(RF.RDB$NULL_FLAG, 0) = 1 "
        "THEN ' NOT NULL' ELSE '' END FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
        "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :T ORDER BY RF.RDB$FIELD_POSITION")
                                  .arg(QLatin1String(typeSql));
    for (const TableCase& c : bookTables) {
        SCOPED_TRACE(c.name);
        const QString table = QString::fromLatin1(c.name);
        const QStringList columns = book.lines(columnSql, {{"T", table}});
        // Reading the system tables for a table that does not exist gives no rows and no error, so
        // an empty list proves that the table is absent.
        if (c.firebirdOnly && !book.isFirebird()) {
            EXPECT_TRUE(columns.isEmpty());
            continue;
        }
        EXPECT_EQ(columns.size(), c.columns);
        if (c.primaryKey) {
            // One line for each key column, all with the same constraint name. YOSAN gives
            // "PK_YOSAN|RECDATE", "PK_YOSAN|HIMOKUCODE" and "PK_YOSAN|BUNRUI", which the loop
            // turns into "RECDATE,HIMOKUCODE,BUNRUI". Without a key the loop does nothing and the
            // comparison after it fails on the empty text.
            const QStringList key = book.lines(
                "SELECT TRIM(RC.RDB$CONSTRAINT_NAME), TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
                "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                "WHERE RC.RDB$RELATION_NAME = :T AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                "ORDER BY S.RDB$FIELD_POSITION",
                {{"T", table}});
            QStringList keyColumns;
            for (const QString& k : key) {
                EXPECT_TEXT(k.section(u'|', 0, 0), QLatin1String(c.primaryKey));
                keyColumns << k.section(u'|', 1);
            }
            EXPECT_TEXT(keyColumns.join(u','), QLatin1String(c.keyColumns));
        } else {
            // Staging tables of the merge: per-connection rows that outlive a commit.
            EXPECT_EQ(book.value("SELECT RDB$RELATION_TYPE FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T",
                                 {{"T", table}})
                          .toInt(),
                      4);
        }
        // The convention is written as rules with named exceptions, so a new table is held to it
        // unless it is listed here. SETTING is the only table without audit columns.
        const bool audited = table != QLatin1String("SETTING");
        const bool softDeleted = audited && table != QLatin1String("HIMOKU_HINMEILIST") &&
                                 table != QLatin1String("MERGED_DB") && table != QLatin1String("RELATION");
        const bool identified = table == QLatin1String("HIMOKU") || table == QLatin1String("SIWAKE") ||
                                table == QLatin1String("SIWAKE_HEADER");
        // Comparing contains with the expected flag checks both directions: the column must be
        // there when the rule asks for it and must be missing when it does not.
        EXPECT_EQ(columns.contains("UPDATEUSER VARCHAR(20) NOT NULL"), audited);
        EXPECT_EQ(columns.contains("UPDATETIME TIMESTAMP NOT NULL"), audited);
        // The audit pair must also be the last two columns. The TEMP_ tables are left out, since
        // TEMP_SIWAKE for one ends in three name columns.
        if (audited && !table.startsWith(QLatin1String("TEMP_")))
            EXPECT_EQ(columns.mid(columns.size() - 2).join(u','),
                      "UPDATEUSER VARCHAR(20) NOT NULL,UPDATETIME TIMESTAMP NOT NULL");
        EXPECT_EQ(columns.contains("DELETED BOOLEAN NOT NULL"), softDeleted);
        if (!table.startsWith(QLatin1String("TEMP_")))
            EXPECT_EQ(columns.contains("IDENTKEY INTEGER NOT NULL"), identified || table == QLatin1String("RELATION"));
    }

    // Columns whose exact form other programs rely on.
    const QStringList diary = book.lines(columnSql, {{"T", "DIARY"}});
    // Skips the key RECDATE at position 0 and takes the four BLOB columns after it, which fixes
    // their order as well as their sub types.
    EXPECT_TEXT(diary.mid(1, 4).join(u','),
              "RICHMEMO BLOB SUB_TYPE 0 SEGMENT SIZE 80,PLAINMEMO BLOB SUB_TYPE 1 SEGMENT SIZE 80,"
              "IMAGE BLOB SUB_TYPE 0 SEGMENT SIZE 80,THUMBNAIL BLOB SUB_TYPE 0 SEGMENT SIZE 80");
    EXPECT_TRUE(book.lines(columnSql, {{"T", "SIWAKE"}}).contains("KINGAKU DOUBLE PRECISION"));
    EXPECT_TRUE(book.lines(columnSql, {{"T", "HIMOKU"}}).contains("CODE SMALLINT NOT NULL"));
    EXPECT_TRUE(book.lines(columnSql, {{"T", "SETTING"}}).contains("SETVALUE VARCHAR(250)"));
    // TEMP_SIWAKE has 31 columns; the 28 before these are as many as SIWAKE itself has, and the
    // three names follow them.
    if (book.isFirebird())
        EXPECT_TEXT(book.lines(columnSql, {{"T", "TEMP_SIWAKE"}}).mid(28).join(u','),
                  "HINMEINAME VARCHAR(40),SHOPNAME VARCHAR(40),PERSONNAME VARCHAR(20)");
}

TEST_P(SchemaForms, IndexesGeneratorsExceptionsAndGrants)
{
    SchemaBook book(GetParam());
    // Collects the columns of each index under "index table". SIWAKE_HEADER_IDX3 comes as two
    // rows, STYLE and then ORIGIN, and becomes "STYLE,ORIGIN". The LIKE keeps the key indexes out,
    // which the table test covers.
    QMap<QString, QString> indexMap;
    for (const QString& l : book.lines("SELECT TRIM(I.RDB$INDEX_NAME) || ' ' || TRIM(I.RDB$RELATION_NAME), "
                                       "TRIM(S.RDB$FIELD_NAME) FROM RDB$INDICES I "
                                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                       "WHERE I.RDB$INDEX_NAME LIKE '%IDX%' ORDER BY I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION")) {
        QString& columns = indexMap[l.section(u'|', 0, 0)];
        columns += (columns.isEmpty() ? QString() : QStringLiteral(",")) + l.section(u'|', 1);
    }
    QStringList sorted;
    // A QMap is walked in key order, so this list needs no sort, whereas the expected one does.
    for (auto it = indexMap.begin(); it != indexMap.end(); ++it) sorted << it.key() + u' ' + it.value();
    QStringList expected = {
        "DATELIST_IDX1 DATELIST RECDATE",       "GETUDO_UNIQUE_IDX1 GETUDO_UNIQUE RECDATE",
        "HINMEILIST_IDX1 HINMEILIST HIMOKUCODE", "HINMEI_IDX1 HINMEI NAME",
        "HINMEI_IDX2 HINMEI AIMAI",              "SHOPLIST_IDX1 SHOPLIST HIMOKUCODE",
        "SHOP_IDX1 SHOP NAME",                   "SHOP_IDX2 SHOP AIMAI",
        "SIWAKE_HEADER_IDX1 SIWAKE_HEADER RECDATE", "SIWAKE_HEADER_IDX2 SIWAKE_HEADER HIMOKUCODE",
        "SIWAKE_HEADER_IDX3 SIWAKE_HEADER STYLE,ORIGIN", "SIWAKE_HEADER_IDX4 SIWAKE_HEADER GETUDO",
        "SIWAKE_IDX1 SIWAKE RECDATE",            "SIWAKE_IDX2 SIWAKE KARICODE",
        "SIWAKE_IDX3 SIWAKE KASICODE",           "SIWAKE_IDX4 SIWAKE RESERVED",
        "SIWAKE_IDX5 SIWAKE GYONO",              "SIWAKE_IDX6 SIWAKE RECEIPTNO",
        "SIWAKE_IDX7 SIWAKE HINMEICODE",         "SIWAKE_IDX8 SIWAKE SHOPCODE",
        "SIWAKE_IDX9 SIWAKE PERSONCODE",
    };
    if (book.isFirebird()) expected << "RELATION_IDX1 RELATION RELATION_NO,SYNC_REV,TABLE_NO,PARENT_NO";
    expected.sort();
    EXPECT_TEXT(sorted, expected);

    // Thirteen generators, none drawn yet: the first number is 1.
    const QStringList generators = {"DATELIST", "DATEMST",    "HIMOKU",     "HINMEI", "HINMEILIST",
                                    "MEMORANDUM", "PERSON",   "SHOP",       "SHOPLIST", "SIMEBILIST",
                                    "SIWAKE",   "SIWAKE_HEADER", "ZEILIST"};
    EXPECT_TEXT(book.lines("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                         "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"),
              generators);
    // The generator is read with a step of 0, so the check itself draws no number.
    for (const QString& g : generators) EXPECT_EQ(book.generator(g), 0) << g.toStdString();

    EXPECT_TEXT(book.lines("SELECT TRIM(RDB$EXCEPTION_NAME) || ' ' || RDB$MESSAGE FROM RDB$EXCEPTIONS ORDER BY 1"),
              QStringList({QStringLiteral("E_FIXED ロックされたデータを変更しようとしました。"),
                           book.isFirebird()
                               ? QStringLiteral("E_UPDATE レコードが見つからないか、他のユーザーによって変更されました。")
                               : QStringLiteral("E_UPDATE 他のユーザーによって変更されました。")}));

    // ALL to PUBLIC on every table of the book, and a role that holds nothing.
    const int tables = book.isFirebird() ? 27 : 21;
    EXPECT_EQ(book.value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0").toInt(), tables);
    // A table counts only when PUBLIC holds five different privileges on it: select, insert,
    // update, delete and references. DISTINCT keeps a right that was granted twice from making up
    // for a missing one.
    EXPECT_EQ(book.value("SELECT COUNT(DISTINCT P.RDB$RELATION_NAME) FROM RDB$USER_PRIVILEGES P "
                         "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = P.RDB$RELATION_NAME "
                         "WHERE P.RDB$USER = 'PUBLIC' AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
                         "AND (SELECT COUNT(DISTINCT Q.RDB$PRIVILEGE) FROM RDB$USER_PRIVILEGES Q "
                         "     WHERE Q.RDB$USER = 'PUBLIC' AND Q.RDB$RELATION_NAME = P.RDB$RELATION_NAME) = 5")
                  .toInt(),
              tables);
    EXPECT_EQ(book.count("RDB$ROLES", "RDB$ROLE_NAME = 'ZUMI_ROLE'"), 1);
    EXPECT_EQ(book.count("RDB$USER_PRIVILEGES", "RDB$USER = 'ZUMI_ROLE'"), 0);
}

TEST_P(SchemaForms, TriggersNumberRowsAndOnlyFirebirdBooksAnnounceChanges)
{
    SchemaBook book(GetParam());
    struct Numbering {
        const char* table;
        const char* generator;
    };
    // RESERVELIST shares the voucher numbers of SIWAKE_HEADER.
    const Numbering numbering[] = {{"DATELIST", "DATELIST"},     {"HINMEILIST", "HINMEILIST"},
                                   {"RESERVELIST", "SIWAKE_HEADER"}, {"SHOPLIST", "SHOPLIST"},
                                   {"SIMEBILIST", "SIMEBILIST"}, {"SIWAKE", "SIWAKE"},
                                   {"SIWAKE_HEADER", "SIWAKE_HEADER"}, {"ZEILIST", "ZEILIST"}};
    // Values for columns that some of the tables declare NOT NULL. Each table takes only those it
    // has; its flags and audit columns are filled in by insertRow, and DATANO is left out on
    // purpose so that the trigger must supply it.
    const QVariantMap required = {{"RECDATE", QDate(2024, 4, 1)}, {"HIMOKUCODE", 2}, {"OYACODE", 101}, {"KOCODE", 0}};
    for (const Numbering& n : numbering) {
        SCOPED_TRACE(n.table);
        const QString table = QString::fromLatin1(n.table);
        QVariantMap values;
        const QStringList columns = book.value("SELECT LIST(TRIM(RDB$FIELD_NAME)) FROM RDB$RELATION_FIELDS "
                                               "WHERE RDB$RELATION_NAME = :T AND RDB$NULL_FLAG = 1",
                                               {{"T", table}})
                                        .toString()
                                        .split(u',');
        for (auto it = required.begin(); it != required.end(); ++it)
            if (columns.contains(it.key())) values.insert(it.key(), it.value());
        book.insert(table, values);
        const int64_t drawn = book.generator(QString::fromLatin1(n.generator));
        // At least 1 and not exactly 1, because two tables share a generator: RESERVELIST comes
        // first and draws 1 from SIWAKE_HEADER, and the row of SIWAKE_HEADER itself later gets 2.
        // The next check ties the stored number to the generator.
        EXPECT_GE(drawn, 1);
        EXPECT_EQ(book.value(QStringLiteral("SELECT MAX(DATANO) FROM %1").arg(table)).toLongLong(), drawn);
        // A key given by the writer is kept.
        values.insert("DATANO", 900);
        // The second row carries a number of its own. The trigger must leave it alone and must not
        // draw one either, so the generator still stands at the value read before.
        book.insert(table, values);
        EXPECT_EQ(book.count(table, "DATANO = 900"), 1);
        EXPECT_EQ(book.generator(QString::fromLatin1(n.generator)), drawn);
    }
    // Type 1 is a BEFORE INSERT trigger. The escape makes the underscore in "_BI" a literal
    // character, since LIKE would otherwise let it stand for any one character. The eight are the
    // tables of the numbering list above.
    EXPECT_EQ(book.count("RDB$TRIGGERS", "TRIM(RDB$TRIGGER_NAME) LIKE '%\\_BI' ESCAPE '\\' AND RDB$TRIGGER_TYPE = 1 "
                                         "AND RDB$TRIGGER_SEQUENCE = 0 AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0"),
              8);
    // The twelve are the tables whose changes SchemaEvents inserts one by one; a trigger added
    // here needs a row there.
    EXPECT_EQ(book.count("RDB$TRIGGERS", "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND TRIM(RDB$TRIGGER_NAME) LIKE '%CHANGED'"),
              book.isFirebird() ? 12 : 0);
}

TEST_P(SchemaForms, ProceduresTakeTheParametersTheProgramsPass)
{
    SchemaBook book(GetParam());
    // callProc binds its arguments by position, so the order of the parameters matters as much as
    // their types. Both forms are held to the same text.
    const std::pair<const char*, const char*> procs[] = {
        {"CREDIT_AUTO_PAY_PROC", "IN_CREDITCODE INTEGER, IN_AITECODE INTEGER, IN_PAYGETUDO DATE, IN_PAYDATE DATE, "
                                 "IN_IDENTKEY INTEGER, IN_USER VARCHAR(20)"},
        {"HINMEI_PROC", "IN_NAME VARCHAR(40), IN_AIMAI VARCHAR(80), IN_QUANTITY DOUBLE PRECISION, "
                        "IN_GAKU DOUBLE PRECISION, IN_ZEIATUKAI INTEGER, IN_ZEIRITU DOUBLE PRECISION, "
                        "IN_USER VARCHAR(20), IN_ASK_ONLY BOOLEAN, IN_NAME_ONLY BOOLEAN, RETURNS OUT_CODE INTEGER"},
        {"SHOP_PROC", "IN_NAME VARCHAR(40), IN_AIMAI VARCHAR(80), IN_ASK_ONLY BOOLEAN, IN_USER VARCHAR(20), "
                      "RETURNS OUT_CODE INTEGER"},
        {"PERSON_PROC", "IN_NAME VARCHAR(20), IN_AIMAI VARCHAR(40), IN_VISIBLE BOOLEAN, IN_ASK_ONLY BOOLEAN, "
                        "IN_USER VARCHAR(20), RETURNS OUT_CODE INTEGER"},
        {"HINMEI_LIST_PROC", "IN_HIMOKUCODE INTEGER, IN_OYACODE INTEGER, IN_KOCODE INTEGER, IN_VISIBLE BOOLEAN, "
                             "IN_USER VARCHAR(20)"},
        {"SHOP_LIST_PROC", "IN_HIMOKUCODE INTEGER, IN_OYACODE INTEGER, IN_KOCODE INTEGER, IN_VISIBLE BOOLEAN, "
                           "IN_USER VARCHAR(20)"},
        {"HIMOKU_HINMEILIST_PROC", "IN_HIMOKUCODE SMALLINT, IN_KARI BOOLEAN, IN_HINMEICODE INTEGER, IN_USER VARCHAR(20)"},
        {"POST_EVENT_PROC", "IN_EVENT_NAME VARCHAR(20)"},
    };
    for (const auto& [name, params] : procs) EXPECT_TEXT(signature(book, name), QLatin1String(params)) << name;
    // With the eight signatures above this also rules out a procedure that the list does not know.
    EXPECT_EQ(book.count("RDB$PROCEDURES", "COALESCE(RDB$SYSTEM_FLAG, 0) = 0"), 8);
}

TEST_P(SchemaForms, SystemRowsAndDataVersion)
{
    SchemaBook book(GetParam());
    EXPECT_TEXT(book.value("SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'Version'").toString(), "9");
    EXPECT_EQ(book.count("SETTING"), 1);
    // Codes 0 to 100 are 101 rows. Together with raiseGenerator this is why the first item or shop
    // a user adds gets the number 101.
    EXPECT_EQ(book.count("HINMEI", "SYSTEM = TRUE AND DELETED = FALSE AND CODE BETWEEN 0 AND 100"), 101);
    EXPECT_EQ(book.count("SHOP", "SYSTEM = TRUE AND DELETED = FALSE AND CODE BETWEEN 0 AND 100"), 101);
    EXPECT_EQ(book.count("HIMOKU", "SYSTEM = TRUE AND IDENTKEY = 0 AND CODE BETWEEN 1 AND 99"), 99);
    EXPECT_EQ(book.count("BUNRUI"), 27);
    for (const char* empty : {"SIWAKE", "SIWAKE_HEADER", "GETUDO_UNIQUE", "PERSON", "HINMEILIST", "SHOPLIST",
                              "HIMOKU_HINMEILIST", "YOSAN", "RESERVELIST", "DATELIST", "DATEMST"})
        EXPECT_EQ(book.count(empty), 0) << empty;
    // The rows the program itself points at.
    EXPECT_TEXT(book.value("SELECT NAME FROM HINMEI WHERE CODE = 6").toString(), "クレジット自動引落");
    // A null here could also mean that the row is missing; the count of 101 above shows that code
    // 0 exists and only has no name.
    EXPECT_TRUE(book.value("SELECT NAME FROM HINMEI WHERE CODE = 0").isNull());
    EXPECT_TRUE(book.value("SELECT NAME FROM SHOP WHERE CODE = 0").isNull());
    EXPECT_TEXT(book.lines("SELECT NAME, NODETYPE, BUNRUI, OYACODE, SIMEBI, VISIBLE FROM HIMOKU "
                         "WHERE CODE IN (3, 13, 59, 68, 69, 99) ORDER BY CODE"),
                QStringList({"口座|20|3|0|31|True", "レシート入力用|0|0|0|-1|False", "クレジット|40|59|52|0|True",
                             "預り金|40|68|51|0|True", "預け金|40|69|52|0|True", "諸口|0|4|0|31|False"}));
    EXPECT_TEXT(book.lines("SELECT NAME, SYUSIIDO, BU1, BU2, PARENT, BULEVEL FROM BUNRUI WHERE CODE IN (4, 68) ORDER BY CODE"),
              QStringList({"諸口|0|0|0|0|1", "預り金|3|4|12|52|3"}));
}

// The InterBase form differs only where it must: the book proper, its seed
// rows and the procedures' parameters are the same.
TEST(SchemaFormsAgree, BookProperAndSeedRowsAreTheSame)
{
    SchemaBook fb(BookForm::Firebird);
    SchemaBook ib(BookForm::InterBase);
    // The tables that only Firebird books have. Their lines must go before the two catalogs can
    // match.
    const QStringList sync = {"MERGED_DB", "RELATION", "TEMP_HIMOKU", "TEMP_SIWAKE_HEADER", "TEMP_SIWAKE",
                              "TEMP_CODE_NAME"};
    // Tells which catalog lines both forms must share. For columns, indexes, keys and grants the
    // second section is the table. Of the triggers only the numbering ones are common. Procedures
    // are compared by their parameters and not by their source, and exceptions are left out
    // because the text of E_UPDATE differs between the forms.
    auto bookProper = [&](const QString& line) {
        const QString kind = line.section(u'|', 0, 0);
        const QString name = line.section(u'|', 1, 1);
        if (kind == QLatin1String("column") || kind == QLatin1String("index") || kind == QLatin1String("key") ||
            kind == QLatin1String("grant"))
            return !sync.contains(name);
        if (kind == QLatin1String("trigger")) return name.endsWith(QLatin1String("_BI"));
        return kind == QLatin1String("parameters") || kind == QLatin1String("generator") ||
               kind == QLatin1String("role");
    };
    EXPECT_TEXT(only(catalog(ib), bookProper), only(catalog(fb), bookProper));
    for (const char* table : {"HINMEI", "SHOP", "BUNRUI", "HIMOKU", "SETTING"}) {
        // Both books must return their rows in the same order for the comparison. Two columns are
        // needed because a row of SETTING is identified only by SECTION and IDENT together.
        const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table));
        EXPECT_TEXT(ib.lines(sql), fb.lines(sql)) << table;
    }
}

// The scripts must also run when the runner commits only where they say so:
// the upgrade to version 7 runs its script that way.
TEST(SchemaScripts, RunWithoutAutomaticDdlCommit)
{
    for (const char* name : {"CreateTable", "CreateTableIB"}) {
        zk::test::TempFolder folder;
        ConnectionParams params;
        params.database = folder.file("book.fdb");
        Connection db(params);
        // Starts from an empty database and not from the template copy SchemaBook uses, because
        // the run of the script itself is what is tested.
        db.createDatabase();
        // The false switches automatic DDL commit off. A script that uses a new table before its
        // own COMMIT would throw here.
        EXPECT_NO_THROW(zk::test::runScript(db, zk::resources::sqlScript(name), false)) << name;
        // The 99 seeded rows show that the script got past its table definitions and that its data
        // was committed.
        EXPECT_EQ(zk::test::queryValue(db, "SELECT COUNT(*) FROM HIMOKU").toInt(), 99) << name;
    }
}

// ---------------------------------------------------------------- names

class NameProcs : public SchemaForms {
protected:
    // Raises each generator to the highest code in its table, as in a finished book. HINMEI and
    // SHOP then stand at 100. PERSON has no rows, so its generator stays at 0 and the first person
    // gets number 1. Without this step a new item would draw a number that a seeded row already
    // has.
    void SetUp() override
    {
        book = std::make_unique<SchemaBook>(GetParam());
        for (const char* g : {"HINMEI", "SHOP", "PERSON"})
            book->raiseGenerator(g, g, "CODE");
    }
    // Calls HINMEI_PROC with quantity 1, tax handling 1 and user TESTER, so that a test varies
    // only what it is about. An invalid QVariant as the rate stands for no rate. The fixture rows
    // carry another user name, which is how a test sees whether the procedure wrote.
    QVariant hinmei(const QVariant& name, const QVariant& aimai, const char* gaku, const QVariant& zeiritu,
                    bool askOnly, bool nameOnly = false, Transaction* t = nullptr)
    {
        return book
            ->call("HINMEI_PROC",
                   {name, aimai, QVariant::fromValue(money("1")), QVariant::fromValue(money(gaku)), 1, zeiritu,
                    "TESTER", askOnly, nameOnly},
                   t)
            .value("OUT_CODE");
    }
    std::unique_ptr<SchemaBook> book;
};

TEST_P(NameProcs, HinmeiProcFindsOrCreatesUserItems)
{
    // Both calls share one transaction, so the second one sees the row the first has not yet
    // committed and returns 101 again. The count after them is made outside the transaction and
    // must not see it.
    Transaction t(book->db());
    t.start();
    // A new name takes the next number of the HINMEI generator.
    EXPECT_EQ(hinmei("お茶", "おちや", "150", QVariant(), false, false, &t).toInt(), 101);
    EXPECT_EQ(hinmei("お茶", "おちや", "150", QVariant(), false, false, &t).toInt(), 101);
    EXPECT_EQ(book->count("HINMEI", "NAME = :N", {{"N", "お茶"}}), 0);  // not yet committed
    t.commit();
    const QVariantMap row = book->row("SELECT * FROM HINMEI WHERE CODE = 101");
    EXPECT_TEXT(row["NAME"].toString(), "お茶");
    EXPECT_TEXT(row["AIMAI"].toString(), "おちや");
    EXPECT_EQ(moneyOf(row["GAKU"]), money("150"));
    EXPECT_EQ(moneyOf(row["QUANTITY"]), money("1"));
    EXPECT_EQ(row["ZEIATUKAI"].toInt(), 1);
    EXPECT_TRUE(row["ZEIRITU"].isNull());
    EXPECT_FALSE(row["SYSTEM"].toBool());
    EXPECT_FALSE(row["DELETED"].toBool());
    EXPECT_TEXT(row["UPDATEUSER"].toString(), "TESTER");
    // Still 101 after two calls: finding the existing name drew no second number.
    EXPECT_EQ(book->generator("HINMEI"), 101);

    // Asking only: an unknown name answers -1 and neither writes nor draws a number.
    EXPECT_EQ(hinmei("紅茶", "こうちや", "0", QVariant(), true).toInt(), -1);
    EXPECT_EQ(book->count("HINMEI", "NAME = :N", {{"N", "紅茶"}}), 0);
    EXPECT_EQ(book->generator("HINMEI"), 101);

    // A user item named like the program's own items is a row of its own.
    EXPECT_EQ(hinmei("予約", "よやく", "0", QVariant(), false).toInt(), 102);
    // The 94 are the 93 seeded system rows of this name and the one just added. The procedure must
    // therefore pass over system rows when it looks for a name.
    EXPECT_EQ(book->count("HINMEI", "NAME = :N", {{"N", "予約"}}), 94);
}

TEST_P(NameProcs, HinmeiProcRewritesAFoundItemOnlyWhenItDiffers)
{
    // One found item: what is stored, what the call passes, and what must be left afterwards.
    struct Case {
        const char* what;
        QVariant storedAimai;
        QVariant storedZeiritu;
        bool storedDeleted;
        QVariant aimai;
        const char* gaku;
        QVariant zeiritu;
        bool askOnly, nameOnly;
        // Whether the call must write to the row, seen by UPDATEUSER changing to TESTER.
        bool written;
        const char* gakuAfter;
        bool deletedAfter;
    };
    // Nulls decide several of these cases. A rate of 8 against none must count as a difference in
    // either direction, which a plain SQL comparison with NULL would miss, while no rate on both
    // sides is equal. A missing stored reading, on the other hand, does not cause a write. With
    // name only, nothing but a revival is written, so the 999 must not arrive.
    const Case cases[] = {
        {"same values", "おちや", 8, false, "おちや", "150", 8, false, false, false, "150", false},
        {"other reading", "おちや", 8, false, "おちゃ", "150", 8, false, false, true, "150", false},
        {"other amount", "おちや", 8, false, "おちや", "160", 8, false, false, true, "160", false},
        {"rate dropped", "おちや", 8, false, "おちや", "150", QVariant(), false, false, true, "150", false},
        {"rate given", "おちや", QVariant(), false, "おちや", "150", 10, false, false, true, "150", false},
        {"no rate on either side", "おちや", QVariant(), false, "おちや", "150", QVariant(), false, false, false, "150",
         false},
        {"no stored reading", QVariant(), 8, false, "おちや", "150", 8, false, false, false, "150", false},
        {"deleted is revived", "おちや", 8, true, "おちや", "150", 8, false, false, true, "150", false},
        {"name only keeps values", "おちや", 8, false, "x", "999", QVariant(), false, true, false, "150", false},
        {"name only revives", "おちや", 8, true, "x", "999", QVariant(), false, true, true, "150", false},
        {"asking only writes nothing", "おちや", 8, true, "x", "999", QVariant(), true, false, false, "150", true},
    };
    // Each case uses code, code + 1 and code + 1000 and then moves on by 2. The user rows run from
    // 200 to 221 and the system rows from 1200 to 1220, so the cases can share one book without
    // meeting. The name is built from the code for the same reason.
    int code = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("品%1").arg(code);
        // Two user rows and a system row of the same name: the first user row is the one.
        book->insert("HINMEI", {{"CODE", code + 1000}, {"NAME", name}, {"SYSTEM", true}});
        // The higher code is inserted first, so a procedure that took the row stored first, and
        // not the one with the lowest code, would return the wrong one.
        for (int k : {code + 1, code}) {
            book->insert("HINMEI", {{"CODE", k},
                                    {"NAME", name},
                                    {"AIMAI", c.storedAimai},
                                    {"QUANTITY", QVariant::fromValue(money("1"))},
                                    {"GAKU", QVariant::fromValue(money("150"))},
                                    {"ZEIATUKAI", 1},
                                    {"ZEIRITU", c.storedZeiritu},
                                    {"SYSTEM", false},
                                    {"DELETED", c.storedDeleted}});
        }
        EXPECT_EQ(hinmei(name, c.aimai, c.gaku, c.zeiritu, c.askOnly, c.nameOnly).toInt(), code);
        const QVariantMap row = book->row("SELECT * FROM HINMEI WHERE CODE = :C", {{"C", code}});
        // The fixture writes its own user name into new rows, so TESTER here can only come from
        // the procedure.
        EXPECT_EQ(row["UPDATEUSER"].toString() == QLatin1String("TESTER"), c.written);
        EXPECT_EQ(moneyOf(row["GAKU"]), money(c.gakuAfter));
        EXPECT_EQ(row["DELETED"].toBool(), c.deletedAfter);
        // When only the name counts, the passed reading and rate are ignored by design, so they
        // are compared only for a full write.
        if (c.written && !c.nameOnly) {
            EXPECT_EQ(row["AIMAI"], c.aimai);
            EXPECT_EQ(row["ZEIRITU"].isNull(), c.zeiritu.isNull());
        }
        // The second row of the same name must keep the fixture's user, which shows that the
        // update went to one row and not to all that match.
        EXPECT_TEXT(book->value("SELECT UPDATEUSER FROM HINMEI WHERE CODE = :C", {{"C", code + 1}}).toString(),
                  zk::test::fixtureUser);
        code += 2;
    }
    // Still at the 100 of SetUp: all the calls found their item and none created one.
    EXPECT_EQ(book->generator("HINMEI"), 100);
}

TEST_P(NameProcs, ShopAndPersonProcs)
{
    auto shop = [&](const char* name, const char* aimai, bool askOnly) {
        return book->call("SHOP_PROC", {name, aimai, askOnly, "TESTER"}).value("OUT_CODE").toInt();
    };
    EXPECT_EQ(shop("スーパーA", "すーぱーえー", false), 101);
    EXPECT_EQ(shop("スーパーA", "すーぱーえー", false), 101);
    EXPECT_EQ(shop("スーパーB", "", true), -1);
    EXPECT_EQ(book->generator("SHOP"), 101);
    book->insert("SHOP", {{"CODE", 300}, {"NAME", "八百屋"}, {"AIMAI", "やおや"}, {"SYSTEM", false}, {"DELETED", true}});
    // Asking only also finds a deleted shop and returns its code, but leaves it deleted and its
    // reading unchanged. The same call without asking then revives it and takes over the new
    // reading.
    EXPECT_EQ(shop("八百屋", "やおやさん", true), 300);
    EXPECT_TRUE(book->value("SELECT DELETED FROM SHOP WHERE CODE = 300").toBool());
    EXPECT_EQ(shop("八百屋", "やおやさん", false), 300);
    EXPECT_TEXT(book->lines("SELECT AIMAI, DELETED FROM SHOP WHERE CODE = 300"), QStringList{"やおやさん|False"});

    // PERSON_PROC takes visibility before the ask-only flag and the user last. The arguments go by
    // position, and two booleans in the wrong order would raise no error.
    auto person = [&](const char* name, bool visible, bool askOnly = false) {
        return book->call("PERSON_PROC", {name, "よみ", visible, askOnly, "TESTER"}).value("OUT_CODE").toInt();
    };
    // No person is seeded: the first one is number 1.
    EXPECT_EQ(person("だんな", true), 1);
    EXPECT_EQ(person("だんな", false), 1);  // a visible person stays visible
    EXPECT_TRUE(book->value("SELECT VISIBLE FROM PERSON WHERE CODE = 1").toBool());
    EXPECT_EQ(person("かみさん", false), 2);
    EXPECT_FALSE(book->value("SELECT VISIBLE FROM PERSON WHERE CODE = 2").toBool());
    EXPECT_EQ(person("かみさん", true), 2);  // a hidden one may be shown
    EXPECT_TRUE(book->value("SELECT VISIBLE FROM PERSON WHERE CODE = 2").toBool());
    EXPECT_EQ(person("長男", true, true), -1);
    EXPECT_EQ(book->count("PERSON"), 2);
}

TEST_P(NameProcs, PickListProcs)
{
    for (const char* t : {"HINMEILIST", "SHOPLIST"}) {
        SCOPED_TRACE(t);
        const QString table = QString::fromLatin1(t);
        const QString proc = table == QLatin1String("HINMEILIST") ? "HINMEI_LIST_PROC" : "SHOP_LIST_PROC";
        // A fixed DATANO of 50 makes it visible that the call changes this very row and does not
        // add another for the same three codes. The row starts deleted and visible so that both
        // flags can be followed.
        book->insert(table, {{"DATANO", 50}, {"HIMOKUCODE", 101}, {"OYACODE", 200}, {"KOCODE", 0},
                             {"VISIBLE", true}, {"DELETED", true}});
        book->call(proc, {101, 200, 0, false, "TESTER"});
        // Firebird books take a soft-deleted row up again; InterBase books only
        // change its visibility.
        EXPECT_TEXT(book->lines(QStringLiteral("SELECT DATANO, VISIBLE, DELETED, UPDATEUSER FROM %1").arg(table)),
                  QStringList{book->isFirebird() ? "50|False|False|TESTER" : "50|False|True|TESTER"});
        // Only KOCODE differs from the row above, and that is enough for a row of its own. It gets
        // number 1, because the explicit 50 drew nothing from the generator.
        book->call(proc, {101, 200, 201, true, "TESTER"});
        EXPECT_TEXT(book->lines(QStringLiteral("SELECT DATANO, VISIBLE, DELETED FROM %1 WHERE KOCODE = 201").arg(table)),
                  QStringList{"1|True|False"});
    }
}

TEST_P(NameProcs, HimokuHinmeiListProcAddsEachUseOnce)
{
    // InterBase books get the side as 0 or 1.
    const QVariant kari = book->isFirebird() ? QVariant(true) : QVariant(1);
    const QVariant kasi = book->isFirebird() ? QVariant(false) : QVariant(0);
    book->call("HIMOKU_HINMEILIST_PROC", {101, kari, 200, "FIRST"});
    book->call("HIMOKU_HINMEILIST_PROC", {101, kari, 200, "SECOND"});
    book->call("HIMOKU_HINMEILIST_PROC", {101, kasi, 200, "SECOND"});
    // FIRST is still on the debit row, so the second call for the same account, side and item
    // wrote nothing. The other side counts as a different use.
    EXPECT_TEXT(book->lines("SELECT HIMOKUCODE, KARI, HINMEICODE, UPDATEUSER FROM HIMOKU_HINMEILIST ORDER BY KARI DESC"),
              QStringList({"101|True|200|FIRST", "101|False|200|SECOND"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, SchemaForms, ::testing::Values(BookForm::Firebird, BookForm::InterBase), formLabel);
INSTANTIATE_TEST_SUITE_P(Forms, NameProcs, ::testing::Values(BookForm::Firebird, BookForm::InterBase), formLabel);

// ---------------------------------------------------------------- card repayment

class CreditAutoPay : public SchemaForms {
protected:
    // Account codes of the two sides. A purchase credits the card, so it stands in KASICODE; a
    // repayment debits the card and credits the bank, so there the card stands in KARICODE.
    static constexpr int card = 126;
    static constexpr int bank = 124;
    // The month is stored as its first day. Purchases refer to it by PAYGETUDO and repayments by
    // CREDITGETUDO, and the procedure sets the two sums against each other.
    const QDate month{2024, 5, 1};

    void SetUp() override { book = std::make_unique<SchemaBook>(GetParam()); }

    // A card purchase charged to the month.
    void charge(const char* amount, int payKind = 2, bool deleted = false, Transaction* t = nullptr)
    {
        book->insert("SIWAKE",
                     {{"RECDATE", QDate(2024, 4, 10)}, {"KARICODE", 101}, {"KASICODE", card},
                      {"KINGAKU", QVariant::fromValue(money(amount))}, {"PAYGETUDO", month}, {"PAYKIND", payKind},
                      {"STYLE", 1}, {"DELETED", deleted}},
                     t);
    }
    // A repayment of the month entered by hand.
    void repay(const char* amount, int payKind = 1)
    {
        // STYLE 6 tells this line from the automatic one, which has STYLE 9. Both have the same
        // accounts and month.
        book->insert("SIWAKE", {{"RECDATE", QDate(2024, 5, 27)}, {"KARICODE", card}, {"KASICODE", bank},
                                {"KINGAKU", QVariant::fromValue(money(amount))}, {"CREDITGETUDO", month},
                                {"PAYKIND", payKind}, {"STYLE", 6}});
    }
    // The 4242 is an arbitrary identity key that the tests expect to find again on the line.
    // Without a valid m the fixture's month is used.
    void run(const QDate& payDate, const char* user = "TESTER", Transaction* t = nullptr, QDate m = {})
    {
        book->call("CREDIT_AUTO_PAY_PROC", {card, bank, m.isValid() ? m : month, payDate, 4242, user}, t);
    }
    QVariantMap autoLine(const QDate& m = {})
    {
        // Does not look at DELETED, so a soft-deleted line is returned as well; the map is empty
        // only when no line was ever written.
        return book->row("SELECT * FROM SIWAKE WHERE STYLE = 9 AND CREDITGETUDO = :M", {{"M", m.isValid() ? m : month}});
    }
    QVariantMap marker(const QDate& m = {})
    {
        return book->row("SELECT * FROM GETUDO_UNIQUE WHERE RECDATE = :M", {{"M", m.isValid() ? m : month}});
    }
    std::unique_ptr<SchemaBook> book;
};

TEST_P(CreditAutoPay, KeepsTheRepaymentLineEqualToWhatIsOwed)
{
    // Owed are 10000 + 2500 - 3000 = 9500. The instalment purchase of 999 and the deleted one of
    // 777 must not be in it.
    charge("10000");
    charge("2500", 1);
    charge("999", 3);          // instalments are repaid otherwise
    charge("777", 2, true);    // deleted
    repay("3000");
    // Counted from today and not a fixed date, since the reserved flag depends on whether the
    // repayment date is still to come.
    const QDate later = QDate::currentDate().addDays(30);
    run(later);

    QVariantMap line = autoLine();
    ASSERT_FALSE(line.isEmpty());
    EXPECT_EQ(moneyOf(line["KINGAKU"]), money("9500"));
    EXPECT_EQ(line["RECDATE"].toDate(), later);
    EXPECT_TRUE(line["RESERVED"].toBool());  // the repayment date is still to come
    EXPECT_EQ(moneyOf(line["QUANTITY"]), money("1"));
    const QVariantMap expected = {{"GYONO", 1},
                                  {"SHOPCODE", 0},    {"HINMEICODE", 6},  {"PERSONCODE", 0},
                                  {"KARICODE", card}, {"KASICODE", bank}, {"RECEIPTNO", 0},
                                  {"RECKIND", 1},     {"ORIGIN", 3},      {"ZEIATUKAI", 0},
                                  {"BIKOU", ""},      {"PAYKIND", 2},     {"FIXED", false},
                                  {"DELETED", false}, {"IDENTKEY", 4242}, {"UPDATEUSER", "TESTER"}};
    // Compared as text because the map mixes numbers, booleans and strings whose variant types
    // need not match those the query returns.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_TEXT(line[it.key()].toString(), it.value().toString()) << it.key().toStdString();
    EXPECT_TRUE(line["PAYGETUDO"].isNull());
    EXPECT_TRUE(line["PAYDATANO"].isNull());
    // The line took its number from the same generator as the purchases, and it was the last to
    // draw.
    EXPECT_EQ(line["DATANO"].toLongLong(), book->generator("SIWAKE"));
    EXPECT_TEXT(book->lines("SELECT UNIQUETYPE, KARICODE, KASICODE, HINMEICODE, UNIQUENO, FIXED, DELETED, UPDATEUSER "
                          "FROM GETUDO_UNIQUE"),
              QStringList{"100|126|0|0|0|False|False|TESTER"});

    // Nothing owed differently: nothing is written.
    run(later, "OTHER");
    EXPECT_TEXT(autoLine()["UPDATEUSER"].toString(), "TESTER");
    EXPECT_TEXT(marker()["UPDATEUSER"].toString(), "TESTER");

    // A new charge changes the amount; date and reserved flag stay as they were.
    {
        // Clears the flag by hand. The next run gets a date that still lies ahead, so a procedure
        // that worked the flag out again would set it back to true and be noticed.
        Query q(book->db());
        q.setSql("UPDATE SIWAKE SET RESERVED = :R WHERE DATANO = :D");
        q.param("R").setBool(false);
        q.param("D").setInt(line["DATANO"].toLongLong());
        q.execute();
    }
    // 9500 + 500 = 10000. Only the amount and the user may change; the date must stay at 30 days
    // although the call passes 60.
    charge("500");
    run(QDate::currentDate().addDays(60), "OTHER");
    line = autoLine();
    EXPECT_EQ(moneyOf(line["KINGAKU"]), money("10000"));
    EXPECT_EQ(line["RECDATE"].toDate(), later);
    EXPECT_FALSE(line["RESERVED"].toBool());
    EXPECT_TEXT(line["UPDATEUSER"].toString(), "OTHER");
    EXPECT_EQ(book->count("SIWAKE", "STYLE = 9"), 1);
    EXPECT_TEXT(book->lines("SELECT DELETED, UPDATEUSER FROM GETUDO_UNIQUE"), QStringList{"False|OTHER"});

    // Repaid in full by hand: the line and the marker are soft-deleted.
    repay("10000");
    run(later, "THIRD");
    EXPECT_TEXT(book->lines("SELECT DELETED, UPDATEUSER FROM SIWAKE WHERE STYLE = 9"), QStringList{"True|THIRD"});
    EXPECT_TEXT(book->lines("SELECT DELETED, UPDATEUSER FROM GETUDO_UNIQUE"), QStringList{"True|THIRD"});
    // ... and with neither left alive nothing is written any more.
    run(later, "FOURTH");
    EXPECT_EQ(book->count("SIWAKE", "UPDATEUSER = 'FOURTH'") + book->count("GETUDO_UNIQUE", "UPDATEUSER = 'FOURTH'"),
              0);

    // A repayment date already past gives a line that is not reserved.
    const QDate june(2024, 6, 1);
    // A new month, so the run has to create a line again, this time with a date in the past.
    book->insert("SIWAKE", {{"KASICODE", card}, {"KINGAKU", QVariant::fromValue(money("1200"))},
                            {"PAYGETUDO", june}, {"PAYKIND", 1}});
    run(QDate(2024, 6, 10), "TESTER", nullptr, june);
    EXPECT_FALSE(autoLine(june)["RESERVED"].toBool());
    EXPECT_EQ(moneyOf(autoLine(june)["KINGAKU"]), money("1200"));
    EXPECT_FALSE(marker(june).isEmpty());
}

TEST_P(CreditAutoPay, NothingOwedWritesNothing)
{
    // As doubles 0.1 + 0.2 - 0.3 leaves about 5.6E-17 and not 0. The procedure must round before
    // it compares, or it would write a repayment line for nothing.
    charge("0.1");
    charge("0.2");
    repay("0.3");  // the doubles do not cancel exactly
    run(QDate(2024, 5, 27));
    EXPECT_EQ(book->count("SIWAKE", "STYLE = 9"), 0);
    EXPECT_EQ(book->count("GETUDO_UNIQUE"), 0);
}

TEST_P(CreditAutoPay, ARepaymentByHandIsNotTakenForTheAutomaticLine)
{
    charge("10000");
    // Pay kind 2 is also what the automatic line carries, so only STYLE tells them apart. The line
    // must be 10000 - 3000 = 7000, and the second run must neither overwrite the manual line nor
    // count the automatic one as already repaid.
    repay("3000", 2);
    run(QDate(2024, 5, 27));
    run(QDate(2024, 5, 27), "OTHER");
    EXPECT_TEXT(book->lines("SELECT STYLE, KINGAKU FROM SIWAKE WHERE KARICODE = 126 ORDER BY STYLE"),
              QStringList({"6|3000", "9|7000"}));
}

TEST_P(CreditAutoPay, LockedMonthRaisesEFixedAndTheSaveRollsBack)
{
    struct Case {
        const char* what;
        bool lineFixed, markerFixed;
        const char* newCharge;    // nullptr: the month is then repaid in full
        bool raises;
    };
    // A lock on either the line or the marker is enough to stop a change, whether the amount moves
    // or falls to nothing. In the last case a purchase of 0 leaves 10000 owed, so there is nothing
    // to write and the locks must not get in the way.
    const Case cases[] = {
        {"line locked, amount changes", true, false, "100", true},
        {"marker locked, amount changes", false, true, "100", true},
        {"line locked, nothing owed any more", true, false, nullptr, true},
        {"marker locked, nothing owed any more", false, true, nullptr, true},
        {"both locked, amount unchanged", true, true, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs an unlocked month of its own, so the book from SetUp is replaced each
        // time.
        book = std::make_unique<SchemaBook>(GetParam());
        charge("10000");
        run(QDate(2024, 5, 27));
        for (const auto& [table, fixed] : {std::pair{"SIWAKE", c.lineFixed}, std::pair{"GETUDO_UNIQUE", c.markerFixed}}) {
            Query q(book->db());
            // Has no WHERE, so the purchase is locked together with the repayment line. The case
            // with both locked shows that a locked purchase alone raises nothing.
            q.setSql(QStringLiteral("UPDATE %1 SET FIXED = :F").arg(QLatin1String(table)));
            q.param("F").setBool(fixed);
            q.execute();
        }
        // The new entry and the procedure run in one transaction, as in a save by the program.
        // Rolling back after the exception must therefore take the entry away too.
        Transaction t(book->db());
        t.start();
        if (c.newCharge) {
            charge(c.newCharge, 2, false, &t);
        } else {
            book->insert("SIWAKE", {{"KARICODE", card}, {"KINGAKU", QVariant::fromValue(money("10000"))},
                                    {"CREDITGETUDO", month}, {"PAYKIND", 1}, {"STYLE", 6}},
                         &t);
        }
        // Kept as a flag and not written as EXPECT_THROW, because one of the cases must pass
        // without an exception. Any other exception type is not caught and fails the test.
        bool raised = false;
        try {
            run(QDate(2024, 5, 27), "OTHER", &t);
        } catch (const DatabaseError& e) {
            raised = true;
            EXPECT_TRUE(e.hasCode(gds::except));
            EXPECT_TRUE(e.message().contains(E_FIXED_TEXT)) << e.message().toStdString();
        }
        EXPECT_EQ(raised, c.raises);
        t.rollback();
        EXPECT_TEXT(book->lines("SELECT KINGAKU, DELETED, UPDATEUSER FROM SIWAKE WHERE STYLE = 9"),
                  QStringList{"10000|False|TESTER"});
        // The first purchase and its repayment line. The entry made inside the transaction is gone
        // in every case.
        EXPECT_EQ(book->count("SIWAKE"), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, CreditAutoPay, ::testing::Values(BookForm::Firebird, BookForm::InterBase), formLabel);

// ---------------------------------------------------------------- events

bool waitFor(QSignalSpy& spy, int count, int ms)
{
    // Waits in steps of at most 20 ms until enough signals have come or the time is up. The wait
    // runs an event loop, which signals from the listener may need in order to arrive. If the
    // count is already reached it returns at once.
    QElapsedTimer timer;
    timer.start();
    while (spy.count() < count && timer.elapsed() < ms) spy.wait(20);
    return spy.count() >= count;
}

const QStringList allEvents = {"SIWAKE_CHANGED",     "LIST_CHANGED",      "YOSAN_CHANGED", "DIARY_CHANGED",
                               "MEMORANDUM_CHANGED", "RESERVELIST_CHANGED", "REFRESH_IMMEDIATE", "REFRESH_DATA"};

TEST(SchemaEvents, ChangeTriggersPostAtCommitAndRollbackPostsNothing)
{
    // The spy is connected before the listener starts, so no early event is lost. The rows are
    // written through a second connection, as another user of the same book would do.
    SchemaBook book(BookForm::Firebird);
    EventListener listener;
    listener.setNames(allEvents);
    QSignalSpy spy(&listener, &EventListener::eventReceived);
    listener.start(book.db());
    Connection other(book.params());
    other.open();

    struct Change {
        const char* table;
        QVariantMap row;
        const char* event;
    };
    const QDate day(2024, 4, 1);
    const Change changes[] = {
        {"SIWAKE", {}, "SIWAKE_CHANGED"},
        {"SIWAKE_HEADER", {}, "SIWAKE_CHANGED"},
        {"HINMEI", {{"CODE", 500}}, "SIWAKE_CHANGED"},
        {"SHOP", {{"CODE", 500}}, "SIWAKE_CHANGED"},
        {"PERSON", {{"CODE", 500}}, "SIWAKE_CHANGED"},
        {"HINMEILIST", {{"HIMOKUCODE", 101}, {"OYACODE", 500}, {"KOCODE", 0}}, "LIST_CHANGED"},
        {"SHOPLIST", {}, "LIST_CHANGED"},
        {"YOSAN", {{"RECDATE", day}, {"HIMOKUCODE", 101}, {"BUNRUI", 2}}, "YOSAN_CHANGED"},
        {"DIARY", {{"RECDATE", day}}, "DIARY_CHANGED"},
        {"SCHEDULE", {{"RECDATE", day}}, "DIARY_CHANGED"},
        {"MEMORANDUM", {{"DATANO", 1}}, "MEMORANDUM_CHANGED"},
        {"RESERVELIST", {}, "RESERVELIST_CHANGED"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.table);
        const int before = int(spy.count());
        zk::test::insertRow(other, c.table, c.row);
        // Waits up to 10 seconds for the event, then 30 ms more, so that a second event for the
        // same row would still be counted. The ASSERTs end the test at the first failure, because
        // a late event would otherwise be taken for that of the next table.
        ASSERT_TRUE(waitFor(spy, before + 1, 10000));
        spy.wait(30);
        ASSERT_EQ(spy.count(), before + 1);
        EXPECT_TEXT(spy.last().at(0).toString(), QLatin1String(c.event));
    }

    // Tables the program announces itself post nothing.
    const int before = int(spy.count());
    zk::test::insertRow(other, "DATELIST", {{"RECDATE", day}});
    {
        // Both ways of posting are tried, by trigger and by procedure. Events belong to the
        // transaction, so the rollback must drop them.
        Transaction t(other);
        t.start();
        zk::test::insertRow(other, "SIWAKE", {}, &t);
        zk::test::callProc(other, "POST_EVENT_PROC", {"REFRESH_DATA"}, &t);
        t.rollback();
    }
    spy.wait(300);
    EXPECT_EQ(spy.count(), before);

    // This event must arrive, which also shows that the listener was still working during the
    // silence above.
    zk::test::callProc(other, "POST_EVENT_PROC", {"REFRESH_IMMEDIATE"});
    ASSERT_TRUE(waitFor(spy, before + 1, 10000));
    EXPECT_TEXT(spy.last().at(0).toString(), "REFRESH_IMMEDIATE");
}

TEST(SchemaEvents, InterBaseBooksPostOnlyWhatThePostEventProcPosts)
{
    SchemaBook book(BookForm::InterBase);
    EventListener listener;
    listener.setNames(allEvents);
    QSignalSpy spy(&listener, &EventListener::eventReceived);
    listener.start(book.db());
    Connection other(book.params());
    other.open();

    // Two tables whose inserts do post in a Firebird book. The call after them shows that the
    // listener works and that only the procedure posts.
    zk::test::insertRow(other, "SIWAKE", {});
    zk::test::insertRow(other, "HINMEILIST", {{"HIMOKUCODE", 101}, {"OYACODE", 500}, {"KOCODE", 0}});
    spy.wait(300);
    EXPECT_EQ(spy.count(), 0);

    zk::test::callProc(other, "POST_EVENT_PROC", {"SIWAKE_CHANGED"});
    ASSERT_TRUE(waitFor(spy, 1, 10000));
    EXPECT_TEXT(spy.last().at(0).toString(), "SIWAKE_CHANGED");
}

// ---------------------------------------------------------------- upgrade scripts

// What the C++ side of the step from version 6 to 7 does around UpDateDB5.
void addIdentityColumns(SchemaBook& book)
{
    Transaction t(book.db());
    Script s(book.db(), t);
    // Automatic commit is off, so the changes become lasting only at the commits below, whose
    // places matter.
    s.setAutoDDL(false);
    // The column is added without NOT NULL, because existing rows have no value for it yet. It
    // lands at the end, so the three ALTERs put it before the audit pair: in HIMOKU, with 31
    // columns, at 29, with UPDATEUSER at 30 and UPDATETIME at 31.
    s.execute("ALTER TABLE HIMOKU ADD IDENTKEY INTEGER;\n"
              "ALTER TABLE HIMOKU ALTER IDENTKEY POSITION 29;\n"
              "ALTER TABLE HIMOKU ALTER UPDATEUSER POSITION 30;\n"
              "ALTER TABLE HIMOKU ALTER UPDATETIME POSITION 31;\n"
              "ALTER TABLE SIWAKE ADD IDENTKEY INTEGER;\n"
              "ALTER TABLE SIWAKE ALTER IDENTKEY POSITION 26;\n"
              "ALTER TABLE SIWAKE ALTER UPDATEUSER POSITION 27;\n"
              "ALTER TABLE SIWAKE ALTER UPDATETIME POSITION 28;\n"
              "ALTER TABLE SIWAKE_HEADER ADD IDENTKEY INTEGER;\n"
              "ALTER TABLE SIWAKE_HEADER ALTER IDENTKEY POSITION 11;\n"
              "ALTER TABLE SIWAKE_HEADER ALTER UPDATEUSER POSITION 12;\n"
              "ALTER TABLE SIWAKE_HEADER ALTER UPDATETIME POSITION 13;\n");
    // Firebird carries out DDL at commit, so the UPDATE below could not use IDENTKEY before this.
    // Retaining keeps the transaction open for the script and the queries that share it.
    t.commitRetaining();
    // Fills the rows that are already there; the NOT NULL set afterwards needs every row to have a
    // value.
    for (const char* table : {"HIMOKU", "SIWAKE", "SIWAKE_HEADER"}) {
        Query q(book.db(), &t);
        q.setSql(QStringLiteral("UPDATE %1 SET IDENTKEY = :N").arg(QLatin1String(table)));
        q.param("N").setInt(0);
        q.execute();
    }
    s.execute("ALTER TABLE HIMOKU ALTER IDENTKEY SET NOT NULL;\n"
              "ALTER TABLE SIWAKE ALTER IDENTKEY SET NOT NULL;\n"
              "ALTER TABLE SIWAKE_HEADER ALTER IDENTKEY SET NOT NULL;\n");
    t.commitRetaining();
    s.execute(zk::resources::sqlScript("UpDateDB5"));
    t.commit();
}

// A book as data version 1 left it: no identity columns, no synchronisation
// tables, no item-use table, and a repayment procedure of its own.
void makeVersionOneBook(SchemaBook& book)
{
    // The order follows the dependencies. The repayment procedure writes IDENTKEY, and Firebird
    // does not drop a column that a procedure uses, so it is first replaced by an empty one.
    // HIMOKU_HINMEILIST_PROC goes before its table for the same reason. SET TERM lets the
    // procedure body contain semicolons.
    book.run("SET TERM ^ ;\n"
             "CREATE OR ALTER PROCEDURE CREDIT_AUTO_PAY_PROC (IN_CREDITCODE INTEGER) AS BEGIN EXIT; END^\n"
             "SET TERM ; ^\n"
             "DROP PROCEDURE HIMOKU_HINMEILIST_PROC;\n"
             "DROP TABLE HIMOKU_HINMEILIST;\n"
             "DROP TABLE MERGED_DB;\n"
             "DROP TABLE RELATION;\n"
             "DROP TABLE TEMP_HIMOKU;\n"
             "DROP TABLE TEMP_SIWAKE_HEADER;\n"
             "DROP TABLE TEMP_SIWAKE;\n"
             "DROP TABLE TEMP_CODE_NAME;\n"
             "ALTER TABLE HIMOKU DROP IDENTKEY;\n"
             "ALTER TABLE SIWAKE DROP IDENTKEY;\n"
             "ALTER TABLE SIWAKE_HEADER DROP IDENTKEY;\n");
}

TEST(SchemaUpgrade, AnOldBookClimbsToTheSchemaOfANewBook)
{
    SchemaBook fresh(BookForm::Firebird);
    SchemaBook book(BookForm::Firebird);
    makeVersionOneBook(book);

    book.runResource("UpDateDB1");
    EXPECT_TEXT(signature(book, "CREDIT_AUTO_PAY_PROC"),
              "IN_CREDITCODE INTEGER, IN_AITECODE INTEGER, IN_PAYGETUDO DATE, IN_PAYDATE DATE, IN_USER VARCHAR(20)");
    const QDate month(2024, 5, 1);
    book.insert("SIWAKE", {{"KASICODE", 126}, {"KINGAKU", QVariant::fromValue(money("800"))}, {"PAYGETUDO", month},
                           {"PAYKIND", 2}});
    // At this version the procedure takes five arguments, without the identity key. It is also
    // run, because a procedure can have the right parameters and still fail on the old tables.
    book.call("CREDIT_AUTO_PAY_PROC", {126, 124, month, QDate::currentDate().addDays(10), "TESTER"});
    EXPECT_TEXT(book.lines("SELECT KINGAKU, RESERVED, HINMEICODE FROM SIWAKE WHERE STYLE = 9"),
              QStringList{"800|True|6"});

    // Version 3 to 4 installs the person procedure without the visibility
    // rule; version 4 to 5 adds it.
    book.runResource("UpDateDB3");
    // Person number 1 is created visible and then hidden by the second call. After UpDateDB4 the
    // same two calls show the person again and leave it visible.
    book.call("PERSON_PROC", {"だんな", "だんな", true, false, "TESTER"});
    book.call("PERSON_PROC", {"だんな", "だんな", false, false, "TESTER"});
    EXPECT_FALSE(book.value("SELECT VISIBLE FROM PERSON WHERE CODE = 1").toBool());
    book.runResource("UpDateDB4");
    book.call("PERSON_PROC", {"だんな", "だんな", true, false, "TESTER"});
    book.call("PERSON_PROC", {"だんな", "だんな", false, false, "TESTER"});
    EXPECT_TRUE(book.value("SELECT VISIBLE FROM PERSON WHERE CODE = 1").toBool());

    addIdentityColumns(book);
    book.runResource("UpDateDB8");

    // Only the structure is compared. The rows inserted on the way and the numbers they drew do
    // not appear in a catalog.
    const QStringList climbed = catalog(book);
    const QStringList made = catalog(fresh);
    EXPECT_TEXT(climbed, made);
    // The comparison above prints both catalogs whole. This names just the differing lines, cut to
    // 300 characters because a line can hold the full source of a procedure.
    if (climbed != made) {
        for (const QString& l : made)
            if (!climbed.contains(l)) ADD_FAILURE() << "missing: " << l.left(300).toStdString();
        for (const QString& l : climbed)
            if (!made.contains(l)) ADD_FAILURE() << "extra: " << l.left(300).toStdString();
    }
}

// A step that failed after its DDL was committed runs its script again.
TEST(SchemaUpgrade, ScriptsThatCreateTablesRunAgain)
{
    SchemaBook fb(BookForm::Firebird);
    // Taken before the scripts run, since the book already has all they create. They must neither
    // fail on existing objects nor change them.
    const QStringList before = catalog(fb);
    EXPECT_NO_THROW(fb.runResource("UpDateDB5"));
    EXPECT_NO_THROW(fb.runResource("UpDateDB8"));
    EXPECT_TEXT(catalog(fb), before);
}

TEST(SchemaUpgrade, VersionNineScriptOnAnInterBaseBook)
{
    SchemaBook ib(BookForm::InterBase);
    const QStringList made = catalog(ib);
    // Takes the book back to the state before the script. The procedure goes first because it uses
    // the table.
    ib.run("DROP PROCEDURE HIMOKU_HINMEILIST_PROC;\nDROP TABLE HIMOKU_HINMEILIST;\n");
    // The step may run it with the automatic DDL commit off.
    ib.run(zk::resources::sqlScript("UpDateDB8"), false);
    EXPECT_TEXT(catalog(ib), made);
    // Shows that the recreated procedure and table work together. The side is passed as 1, as
    // HimokuHinmeiListProcAddsEachUseOnce does for this form.
    ib.call("HIMOKU_HINMEILIST_PROC", {101, 1, 200, "TESTER"});
    EXPECT_EQ(ib.count("HIMOKU_HINMEILIST"), 1);
}

}  // namespace
