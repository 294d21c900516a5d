/*
 * Runs Query, Transaction and Connection against a real engine: values bound to parameters must
 * come back unchanged or be refused with an error, and row counts and transactions must keep to
 * their own work. The fixture tests mostly create a table T through exec, write with one Query,
 * read with another and compare. Work done on a Transaction object has to be committed before a
 * Query outside it can see it. The FbOpen tests go without the fixture, because they are about
 * opening and creating the file itself.
 */
#include "FbError.h"
#include "FbTestBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace zk::db;
using zk::Currency;

TEST_F(FbBookTest, JapaneseTextAndBlobsRoundTrip)
{
    exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), FIXED CHAR(10), "
         "MEMO BLOB SUB_TYPE TEXT, PIC BLOB SUB_TYPE BINARY)");
    // Eight characters of several kinds: the emoji takes two UTF-16 units in the QString and four
    // bytes in UTF-8, so a length counted in the wrong unit shows up here.
    const QString name = QStringLiteral("食費①髙～ｶﾅ😀");
    QString memo;
    // The memo comes to 38,890 characters, or 78,890 bytes in UTF-8, and the picture to 100,000
    // bytes. Both are over the 65,535 bytes one blob segment can hold, so writing and reading must
    // go through several segments.
    for (int i = 0; i < 5000; ++i) memo += QStringLiteral("家計簿%1、").arg(i);
    QByteArray pic;
    // Multiplying by 7 runs through all 256 byte values, zero included, so binary data treated as
    // text or ended at a zero byte would not compare equal.
    for (int i = 0; i < 100000; ++i) pic.append(char(i * 7));

    Transaction t(*db);
    t.start();
    Query ins(*db, &t);
    ins.setSql("INSERT INTO T (ID, NAME, FIXED, MEMO, PIC) VALUES (:ID, :NAME, :FIXED, :MEMO, :PIC)");
    ins.param("ID").setInt(1);
    ins.param("name").setString(name);  // names ignore case
    ins.param("FIXED").setString(QStringLiteral("現金"));
    ins.param("MEMO").setString(memo);
    ins.param("PIC").setBytes(pic);
    EXPECT_EQ(ins.execute(), 1u);
    // sel does not run on t, so it finds the row only once t is committed.
    t.commit();

    Query sel(*db);
    sel.setSql("SELECT NAME, FIXED, MEMO, PIC, NAME AS AGAIN FROM T WHERE ID = :ID AND NAME = :NAME");
    sel.param("ID").setInt(1);
    sel.param("NAME").setString(name);
    sel.open();
    ASSERT_TRUE(sel.next());
    EXPECT_EQ(sel.field("NAME").asString(), name);
    EXPECT_EQ(sel.field("FIXED").asString(), QStringLiteral("現金"));  // CHAR padding dropped
    EXPECT_EQ(sel.field("MEMO").asString(), memo);
    EXPECT_EQ(sel.field("PIC").asBytes(), pic);
    EXPECT_EQ(sel.field(4).asString(), name);
    EXPECT_EQ(sel.field("NAME").origin(), QStringLiteral("NAME"));
    // An alias renames the field but not its source: AGAIN still reports the table it was read
    // from.
    EXPECT_EQ(sel.field("AGAIN").relation(), QStringLiteral("T"));
    EXPECT_FALSE(sel.next());
}

TEST_F(FbBookTest, RepeatedParameterFillsEverySlot)
{
    exec("CREATE TABLE T (A INTEGER, B INTEGER)");
    Query q(*db);
    q.setSql("INSERT INTO T (A, B) VALUES (:X, :X)");
    // X is set once and must reach both placeholders, 7 + 7 = 14. With one slot left null the sum
    // would be null too.
    q.param("X").setInt(7);
    q.execute();
    EXPECT_EQ(scalar("SELECT A + B FROM T"), 14);
}

TEST_F(FbBookTest, ParsingOffLeavesColonsToTheEngine)
{
    Query q(*db);
    q.setParamCheck(false);
    q.setSql("SELECT CAST(? AS INTEGER) + 1, ':NOT_A_PARAM' FROM RDB$DATABASE");
    // The statement's own question mark is the sole parameter and is reached by index, as it has
    // no name. The quoted colon stays plain text.
    ASSERT_EQ(q.paramCount(), 1);
    q.param(0).setInt(41);
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asInt(), 42);
    EXPECT_EQ(q.field(1).asString(), QStringLiteral(":NOT_A_PARAM"));
}

// Amounts are kept in DOUBLE PRECISION columns; what the program wrote as
// money must come back as the same money.
TEST_F(FbBookTest, MoneyThroughDoubleColumnsComesBackExact)
{
    exec("CREATE TABLE T (ID INTEGER, KINGAKU DOUBLE PRECISION)");
    // -123456789012.34 is 1,234,567,890,123,400 ten-thousandths, under 2^53 (about 9.007e15), so
    // the nearest double still rounds back to it. 1000000000000 is over that limit in
    // ten-thousandths, but as a whole number a double holds it exactly.
    const char* cases[] = {"0.1",    "1080",          "-1234.5678",       "0.0001",          "-0.0001",
                           "0.3333", "99999999.9999", "-123456789012.34", "92233720368.5477", "1000000000000"};
    Query ins(*db);
    ins.setSql("INSERT INTO T (ID, KINGAKU) VALUES (:ID, :K)");
    int id = 0;
    for (const char* c : cases) {
        ins.param("ID").setInt(++id);
        ins.param("K").setCurrency(Currency::parse(QString::fromLatin1(c)));
        ins.execute();
    }
    Query sel(*db);
    sel.setSql("SELECT KINGAKU FROM T ORDER BY ID");
    sel.open();
    // IDs were given in the order of cases and the rows come sorted by ID, so row and case stay
    // paired.
    for (const char* c : cases) {
        ASSERT_TRUE(sel.next());
        EXPECT_EQ(sel.field(0).asCurrency(), Currency::parse(QString::fromLatin1(c))) << c;
    }
    sel.close();

    // A sum of many tenths is not exactly 100 in binary; rounding, not cutting, brings it back.
    exec("DELETE FROM T");
    for (int i = 0; i < 1000; ++i) {
        ins.param("ID").setInt(i);
        ins.param("K").setCurrency(Currency::parse(u"0.1"));
        ins.execute();
    }
    Query sum(*db);
    sum.setSql("SELECT SUM(KINGAKU) FROM T");
    sum.open();
    ASSERT_TRUE(sum.next());
    // Guards the premise: if the double were exactly 100, the check after it would prove nothing.
    // Added one by one the tenths give about 99.9999999999986, which cut to four decimals would be
    // 99.9999.
    EXPECT_NE(sum.field(0).asDouble(), 100.0);
    EXPECT_EQ(sum.field(0).asCurrency(), Currency::fromInt(100));
}

TEST_F(FbBookTest, NumericReadsExactlyAtItsLimits)
{
    exec("CREATE TABLE T (ID INTEGER, N NUMERIC(18,4), D NUMERIC(9,2))");
    struct Case {
        // The amount in ten-thousandths. NUMERIC(18,4) is stored as a 64-bit integer, so both ends
        // of int64_t fit. 98765432109876543 is above 2^53 and odd, so a detour through double
        // would change it.
        int64_t raw;
    } cases[] = {{INT64_MAX}, {INT64_MIN}, {1}, {-1}, {98765432109876543}};
    Query ins(*db);
    ins.setSql("INSERT INTO T (ID, N) VALUES (:ID, :N)");
    int id = 0;
    for (const Case& c : cases) {
        ins.param("ID").setInt(++id);
        ins.param("N").setCurrency(Currency::fromRaw(c.raw));
        ins.execute();
    }
    Query sel(*db);
    sel.setSql("SELECT N FROM T ORDER BY ID");
    sel.open();
    for (const Case& c : cases) {
        ASSERT_TRUE(sel.next());
        EXPECT_EQ(sel.field(0).asCurrency().raw(), c.raw);
        // The variant has to carry a Currency as well: turned into a double it would lose the last
        // digits of the large values.
        EXPECT_EQ(sel.field(0).asVariant().value<Currency>().raw(), c.raw);
    }
    sel.close();
    // Checks the scale on the engine's side. An amount written and read with the same wrong scale
    // would pass the loop, but not this comparison with INT64_MAX as a decimal literal.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T WHERE N = 922337203685477.5807"), 1);

    // Fewer decimals in the column: money is rounded half away from zero into it.
    Query two(*db);
    two.setSql("INSERT INTO T (ID, D) VALUES (100, :D) RETURNING D");
    // -1.005 is -100.5 hundredths, which becomes -101, that is -1.01. Rounding toward zero or to
    // the even neighbour would give -1.00. RETURNING hands back the stored value without a second
    // query.
    two.param("D").setCurrency(Currency::parse(u"-1.005"));
    two.execute();
    EXPECT_EQ(two.field("D").asCurrency(), Currency::parse(u"-1.01"));
}

TEST_F(FbBookTest, DatesTimestampsBooleansAndNulls)
{
    exec("CREATE TABLE T (D DATE, TS TIMESTAMP, B BOOLEAN, I INTEGER, S VARCHAR(10))");
    Query ins(*db);
    ins.setSql("INSERT INTO T VALUES (:D, :TS, :B, :I, :S)");
    const QDate d(2024, 2, 29);
    // A moment before 1970 is negative when counted from the epoch, and its milliseconds must
    // survive all the same. The date above is a leap day.
    const QDateTime ts(QDate(1899, 12, 30), QTime(23, 59, 58, 123));
    ins.param("D").setDate(d);
    ins.param("TS").setDateTime(ts);
    ins.param("B").setBool(true);
    ins.param("I").setNull();
    // An invalid QVariant binds as null, just as setNull() does, and a null field is expected to
    // read back as an invalid QVariant.
    ins.param("S").setValue(QVariant());
    ins.execute();
    Query sel(*db);
    sel.setSql("SELECT * FROM T");
    sel.open();
    ASSERT_TRUE(sel.next());
    EXPECT_EQ(sel.field("D").asDate(), d);
    EXPECT_EQ(sel.field("TS").asDateTime(), ts);
    EXPECT_TRUE(sel.field("B").asBool());
    EXPECT_TRUE(sel.field("I").isNull());
    EXPECT_FALSE(sel.field("I").asVariant().isValid());
    EXPECT_TRUE(sel.field("S").isNull());
    EXPECT_EQ(sel.field("D").asVariant().toDate(), d);
}

TEST_F(FbBookTest, BadParametersAreNamed)
{
    exec("CREATE TABLE T (I INTEGER, D DATE)");
    Query q(*db);
    q.setSql("INSERT INTO T (I, D) VALUES (:AMOUNT, :RECDATE)");
    // An unknown name fails at param() itself, before anything is executed.
    try {
        q.param("NOPE");
        FAIL() << "unknown parameter accepted";
    } catch (const ParameterError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NOPE")));
    }
    // Text for an integer is accepted here and refused in execute(), where the value is converted.
    // The error has to name the parameter, or nobody could tell which of several was wrong.
    q.param("AMOUNT").setString(QStringLiteral("abc"));
    q.param("RECDATE").setDate(QDate(2024, 1, 1));
    try {
        q.execute();
        FAIL() << "text accepted as an integer";
    } catch (const ParameterError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("AMOUNT"))) << e.what();
    }
    // AMOUNT is valid now, so the next refusal can come only from the boolean bound to a DATE.
    q.param("AMOUNT").setInt(1);
    q.param("RECDATE").setBool(true);
    EXPECT_THROW(q.execute(), ParameterError);
    // None of the refused executions may have left a row behind.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T"), 0);
}

TEST_F(FbBookTest, TextOverTheColumnLengthIsRefusedNotCut)
{
    exec("CREATE TABLE T (S VARCHAR(5))");
    Query q(*db);
    q.setSql("INSERT INTO T (S) VALUES (:S)");
    // Six kana are 18 bytes in UTF-8, while a slot for five characters of up to four bytes has 20.
    // The text fits by bytes, so it is the engine's count of characters that refuses it.
    q.param("S").setString(QStringLiteral("あいうえおか"));
    try {
        q.execute();
        FAIL() << "six characters went into VARCHAR(5)";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.hasCode(gds::string_truncation) || e.hasCode(gds::arith_except)) << e.what();
    }
    // Longer than any slot the statement described: the slot grows, the engine still refuses.
    q.param("S").setString(QString(300, u'x'));
    EXPECT_THROW(q.execute(), DatabaseError);
    // The same statement must still work after two refusals, with a short text in the slot that
    // was grown for 300 characters.
    q.param("S").setString(QStringLiteral("あいうえお"));
    EXPECT_EQ(q.execute(), 1u);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T"), 1);
}

// Text goes into its slot by one of two ways: straight in when it surely fits
// (three bytes per UTF-16 unit at most), or measured first and the slot grown.
// Either way the column gets exactly the text, or the engine refuses it.
TEST_F(FbBookTest, TextOfEveryLengthReachesItsColumnOrIsRefused)
{
    exec("CREATE TABLE T (ID INTEGER, S VARCHAR(5), C CHAR(3))");
    const QString emoji = QStringLiteral("😀");
    // Worked for S, whose slot is 5 characters of 4 bytes, 20 in all. Five kana are 5 units, at
    // most 15 bytes, and go straight in. Five emoji are 10 units, at most 30 bytes, so they are
    // measured: exactly 20, which fits. Six emoji measure 24 bytes, so the slot grows and the
    // engine refuses the text.
    struct Case {
        QString s, c;
        bool stored;
        bool null = false;  // bound with setNull()
    } cases[] = {
        {QString(), QString(), true, true},
        {QString(), QString(), true},                        // a null QString is an empty text
        {QStringLiteral(""), QStringLiteral(""), true},
        {QStringLiteral("abcde"), QStringLiteral("xyz"), true},
        {QStringLiteral("あいうえお"), QStringLiteral("現金"), true},
        {emoji.repeated(5), emoji.repeated(3), true},        // four bytes a character: measured, fits exactly
        {QStringLiteral("あいうえおか"), QStringLiteral("x"), false},  // fits the slot, not the column
        {emoji.repeated(6), QStringLiteral("x"), false},     // over the slot: it grows, the column refuses
        {QStringLiteral("x"), QStringLiteral("現金です"), false},
        {QString(400, u'長'), QStringLiteral("x"), false},
        {QStringLiteral("ｶﾅ①髙"), QStringLiteral("a b"), true},
        {QStringLiteral("a") + QChar(0xD800), QChar(0xDC00) + QStringLiteral("b"), true},  // halves of a pair
    };
    Query ins(*db);
    ins.setSql("INSERT INTO T (ID, S, C) VALUES (:ID, :S, :C)");
    int id = 0;
    for (const Case& c : cases) {
        // The number advances for refused cases too, so ID n is always case n, and the read loop
        // can check that a refused one left no row.
        ins.param("ID").setInt(++id);
        if (c.null) {
            ins.param("S").setNull();
            ins.param("C").setNull();
        } else {
            ins.param("S").setString(c.s);
            ins.param("C").setString(c.c);
        }
        if (c.stored)
            EXPECT_EQ(ins.execute(), 1u) << id;
        else
            EXPECT_THROW(ins.execute(), DatabaseError) << id;
    }
    Query sel(*db);
    sel.setSql("SELECT S, C FROM T WHERE ID = :ID");
    id = 0;
    for (const Case& c : cases) {
        sel.param("ID").setInt(++id);
        sel.open();
        EXPECT_EQ(sel.next(), c.stored) << id;
        if (!c.stored) continue;
        // A null column also reads as empty text through asString(), so only isNull() tells the
        // first case from the empty texts after it.
        EXPECT_EQ(sel.field(0).isNull(), c.null) << id;
        // What QString::toUtf8 makes of the text (the same text when it is valid).
        EXPECT_EQ(sel.field(0).asString(), QString::fromUtf8(c.s.toUtf8())) << id;
        EXPECT_EQ(sel.field(1).isNull(), c.null) << id;
        EXPECT_EQ(sel.field(1).asString(), QString::fromUtf8(c.c.toUtf8())) << id;
        sel.close();
    }

    // One name in two text slots; text bound to a number and to a date.
    Query two(*db);
    // A fills two slots of different sizes, so the text has to be placed in each by that slot's
    // own length. Text that reads as a number or a date is converted, unlike the "abc" refused in
    // BadParametersAreNamed.
    two.setSql("SELECT CAST(:A AS VARCHAR(3)) || CAST(:A AS VARCHAR(2)), CAST(:N AS INTEGER) + 1, "
               "CAST(:D AS DATE) FROM RDB$DATABASE");
    two.param("A").setString(emoji);
    two.param("N").setString(QStringLiteral("41"));
    two.param("D").setString(QStringLiteral("2024-02-29"));
    two.open();
    ASSERT_TRUE(two.next());
    EXPECT_EQ(two.field(0).asString(), emoji + emoji);
    EXPECT_EQ(two.field(1).asInt(), 42);
    EXPECT_EQ(two.field(2).asDate(), QDate(2024, 2, 29));
}

// The count of changed rows is the engine's, for the execution it is read of,
// whether read at once, after other statements or after the commit.
TEST_F(FbBookTest, RowCountsAreEachExecutionsOwn)
{
    exec("CREATE TABLE T (I INTEGER NOT NULL PRIMARY KEY, V INTEGER)");
    Query fill(*db);
    fill.setSql("INSERT INTO T (I, V) SELECT RDB$RELATION_ID, 0 FROM RDB$RELATIONS WHERE RDB$RELATION_ID < 10");
    EXPECT_EQ(fill.execute(), 10u);  // a transaction of its own

    Transaction t(*db);
    t.start();
    Query upd(*db, &t);
    // With N = 3 this changes I = 0, 1 and 2.
    upd.setSql("UPDATE T SET V = V + 1 WHERE I < :N");
    upd.param("N").setInt(3);
    const uint64_t three = upd.execute();
    EXPECT_EQ(three, 3u);
    Query del(*db, &t);
    // Takes I = 8 and 9, leaving eight rows.
    del.setSql("DELETE FROM T WHERE I >= 8");
    EXPECT_EQ(del.execute(), 2u);
    EXPECT_EQ(upd.rowsAffected(), 3u);  // the other statement did not change it
    Query ret(*db, &t);
    ret.setSql("INSERT INTO T (I, V) VALUES (100, 1) RETURNING I");
    EXPECT_EQ(ret.execute(), 1u);
    EXPECT_EQ(ret.field(0).asInt(), 100);

    // Counts must not add up over executions of one statement: the earlier 3, this 0 and the 5
    // that follow would make 8, while the count read later has to be 5.
    upd.param("N").setInt(-1);
    upd.execute();  // none read
    upd.param("N").setInt(5);
    upd.execute();
    t.commit();
    EXPECT_EQ(del.rowsAffected(), 2u);
    upd.setSql("SELECT COUNT(*) FROM T");  // the statement goes, its last count stays
    EXPECT_EQ(upd.rowsAffected(), 5u);
    // t was committed above and the test does not start it again, yet upd, which was built on t,
    // must still run.
    EXPECT_EQ(upd.execute(), 0u);  // a SELECT changes nothing
    // execute() leaves the row of the SELECT readable without open() or next(). Ten rows less two
    // deleted, plus the one with I = 100, make 9.
    EXPECT_EQ(upd.field(0).asInt(), 9);
}

TEST_F(FbBookTest, GeneratorNumberIsConsumedEvenAfterRollback)
{
    exec("CREATE SEQUENCE SIWAKE");
    Transaction t(*db);
    t.start();
    EXPECT_EQ(scalar("SELECT GEN_ID(SIWAKE, 1) FROM RDB$DATABASE", &t), 1);
    // Sequences stand outside transactions: the rollback does not give 1 back, so the next draw is
    // 2. A number drawn for work that is undone is skipped, not reused.
    t.rollback();
    EXPECT_EQ(scalar("SELECT GEN_ID(SIWAKE, 1) FROM RDB$DATABASE"), 2);
}

TEST_F(FbBookTest, SnapshotDoesNotSeeLaterCommitsReadCommittedDoes)
{
    exec("CREATE TABLE T (I INTEGER)");
    Transaction snap(*db, {Isolation::Snapshot});
    Transaction rc(*db, {Isolation::ReadCommitted});
    // Both transactions must start before the other connection inserts. The snapshot is fixed at
    // its start and keeps counting 0, while read committed looks anew for each statement and finds
    // the row.
    snap.start();
    rc.start();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T", &snap), 0);
    {
        zk::db::Connection other(params);
        other.open();
        Query q(other);
        q.setSql("INSERT INTO T VALUES (1)");
        q.execute();
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T", &snap), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T", &rc), 1);
}

TEST_F(FbBookTest, StartingAnActiveTransactionIsRefusedAndKeepsItsWork)
{
    exec("CREATE TABLE T (I INTEGER)");
    Transaction t(*db);
    t.start();
    Query q(*db, &t);
    q.setSql("INSERT INTO T VALUES (1)");
    q.execute();
    // The refusal must come before the running transaction is touched. If a new one took its
    // place, the insert would be lost and the count at the end would be 0.
    EXPECT_THROW(t.start(), zk::Exception);
    ASSERT_TRUE(t.isActive());
    t.commit();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T"), 1);
}

TEST_F(FbBookTest, NowaitLockConflictFailsAtOnce)
{
    exec("CREATE TABLE T (I INTEGER NOT NULL PRIMARY KEY, V INTEGER)");
    exec("INSERT INTO T VALUES (1, 0)");
    zk::db::Connection other(params);
    other.open();
    // The false asks b not to wait for locks. Both transactions run on this one thread, so a b
    // that waited for a to finish would never return.
    Transaction a(*db), b(other, {Isolation::ReadCommitted, false});
    a.start();
    b.start();
    Query qa(*db, &a);
    qa.setSql("UPDATE T SET V = 1 WHERE I = 1");
    qa.execute();
    Query qb(other, &b);
    qb.setSql("UPDATE T SET V = 2 WHERE I = 1");
    try {
        qb.execute();
        FAIL() << "conflicting update went through";
    } catch (const DatabaseError& e) {
        // The engine reports a lock conflict without waiting under its deadlock code, even though
        // no two transactions wait for each other.
        EXPECT_EQ(e.gdsCode(), gds::deadlock);
        EXPECT_FALSE(e.userHint().isEmpty());
    }
    // Both connections are still open, and db does not count itself.
    EXPECT_EQ(db->otherAttachmentCount(), 1);
}

TEST(FbOpen, MissingFileAndNonDatabaseFileAreRefusedUntouched)
{
    zk::test::TempFolder folder;
    ConnectionParams p;
    p.database = folder.file(QStringLiteral("ない.fdb"));
    Connection missing(p);
    try {
        missing.open();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.userHint().isEmpty()) << e.what();
    }
    // A failed open must not create the file it was asked for.
    EXPECT_FALSE(QFile::exists(p.database));

    // A file of another engine's format.
    const QString alien = folder.file(QStringLiteral("phone.ib"));
    QByteArray bytes(16384, '\0');
    // A fixed pattern in place of a database header, kept in memory so that the file can be
    // compared with it after the refused open.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 31) ^ 0x5a);
    {
        // The block closes the file, which writes its buffer out, before the engine looks at it.
        QFile f(alien);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    p.database = alien;
    Connection c(p);
    try {
        c.open();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.userHint().isEmpty()) << e.what();
    }
    QFile f(alien);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole content is compared, so even a single byte written during the attempt would show.
    EXPECT_EQ(f.readAll(), bytes);
}

TEST(FbOpen, BookAtAJapanesePathOpens)
{
    zk::test::TempFolder folder;
    ConnectionParams p;
    p.database = folder.file(QStringLiteral("家計簿データ/新規家計簿_1.fdb"));
    // The book lies in a subfolder that does not exist yet, so it is made first.
    QDir().mkpath(QFileInfo(p.database).path());
    {
        // The creating connection is gone at the end of the block, so the open below is a fresh
        // attach to a finished file.
        Connection c(p);
        c.createDatabase();
    }
    Connection c(p);
    c.open();
    EXPECT_TRUE(c.isConnected());
    EXPECT_TRUE(c.engineVersion().startsWith(QStringLiteral("3.")));
    EXPECT_THROW(Connection(p).createDatabase(), zk::Exception);  // never over an existing file
}
