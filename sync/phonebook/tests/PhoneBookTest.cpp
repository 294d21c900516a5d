// Making a phone book from a PC book: what the phone book holds, what the PC
// book records, and what is refused.
#include "BackupMod.h"
#include "BookCopy.h"
#include "BookSelectRules.h"
#include "ClientDataSet.h"
#include "CrashHarness.h"
#include "CreateDB.h"
#include "DatMod.h"
#include "DatModChild.h"
#include "DatabaseLogin.h"
#include "HimokuListMaker.h"
#include "MainFormRules.h"
#include "PhoneBookFixture.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Tables of the PC book that a phone book leaves out.
const QStringList kLeftOut = {QStringLiteral("DIARY"),       QStringLiteral("MEMORANDUM"),
                              QStringLiteral("MERGED_DB"),   QStringLiteral("RELATION"),
                              QStringLiteral("TEMP_CODE_NAME"), QStringLiteral("TEMP_HIMOKU"),
                              QStringLiteral("TEMP_SIWAKE"), QStringLiteral("TEMP_SIWAKE_HEADER")};

// Lists the user tables of a book. Views are left out because their RDB$VIEW_BLR is set, and the
// system flag may be null, so COALESCE reads that as 0. The names come sorted, and
// ReportsItsStepsInOrder relies on this when it builds the expected status texts.
QStringList tablesOf(const BookFile& book)
{
    return book.rows(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
}

// The columns of a table in their order, as a select list.
QString columnsOf(const BookFile& book, const QString& table)
{
    // The table name goes into the SQL text as it stands, so callers pass names that tablesOf
    // returned. A table the book lacks gives no rows and so an empty string, which the caller has
    // to check before building a select from it.
    return book
        .rows(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1' "
                             "ORDER BY RDB$FIELD_POSITION")
                  .arg(table))
        .join(u',');
}

// The 'Data' section of SETTING as ident to value. The map keeps its keys sorted, so a test can
// compare keys() with an alphabetical list and notice a surplus ident as well as an absent one.
QMap<QString, QString> dataSection(const BookFile& book)
{
    QMap<QString, QString> m;
    // rows() joins the values with '|'. The first piece is the ident and everything after it is
    // the value, so a value that contains '|' survives: "ParentName|a|b" gives "a|b". A null value
    // arrives as the text "<null>".
    for (const QString& row : book.rows(QStringLiteral("SELECT IDENT, SETVALUE FROM SETTING WHERE SECTION = 'Data'")))
        m.insert(row.section(u'|', 0, 0), row.section(u'|', 1));
    return m;
}

// The parameter is the phone version to make. Tests that call make() without GetParam() get
// ovInterbase2020 from its default argument, whatever the parameter says, so another version in
// the instantiation below would not reach them.
class PhoneBook : public ::testing::TestWithParam<TOdsVersion>, protected PhoneBookFixture {
protected:
    // A failed ASSERT in setUpBook leaves only that function, but googletest then skips the test
    // body because SetUp had a fatal failure.
    void SetUp() override { setUpBook(); }
    // Runs even when the setup failed. The user name is restored correctly then too, since
    // setUpBook saves it before its first step that can fail.
    void TearDown() override { tearDownBook(); }

    // The marks as texts, oldest revision first and table 3 before 2 before 1 within a revision.
    // IDENTKEY is left out because it is a fresh number for each mark and could not be written
    // into an expected list.
    QStringList relationRows() const
    {
        return pc().rows(QStringLiteral("SELECT RELATION_NO, SYNC_REV, TABLE_NO, CHILD_NO, PARENT_NO, UPDATEUSER "
                                        "FROM RELATION ORDER BY RELATION_NO, SYNC_REV, TABLE_NO DESC"));
    }
};

// Googletest needs a unique name of letters, digits and underscores for each parameter. Whatever
// is not ovInterbase2017 is named InterBase2020 here, so a third version needs a branch of its own
// or its name would clash.
std::string odsName(const ::testing::TestParamInfo<TOdsVersion>& info)
{
    return info.param == ovInterbase2017 ? "InterBase2017" : "InterBase2020";
}

}  // namespace

// Compares the copied tables by content, then checks that the left-out ones are empty or absent,
// and finally the 'Data' settings, which are written for each phone book and not copied.
TEST_P(PhoneBook, HoldsEveryCopiedTableRowForRowAndItsIdentity)
{
    const QString phoneFile = make(QString(), QStringLiteral("Parent"), GetParam());
    ASSERT_FALSE(phoneFile.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    // With an empty child id the file name is 32 upper case hexadecimal digits and ".ib".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}\\.ib$")).match(QFileInfo(phoneFile).fileName()).hasMatch())
        << phoneFile.toStdString();
    EXPECT_EQ(QFileInfo(phoneFile).path(), workFolder());
    EXPECT_EQ(workFiles(), QStringList{QFileInfo(phoneFile).fileName()}) << "no unfinished file stays";
    const BookFile phone(phoneFile);

    QStringList copied;
    // The loop runs over the PC book's tables, so a table that the phone book should have but
    // lacks shows up as an empty column list and stops the test.
    for (const QString& table : tablesOf(pc())) {
        if (kLeftOut.contains(table)) continue;
        copied << table;
        // The column list comes from the phone book and is used on both sides. The two forms may
        // thus differ in column order, and a column found only in the PC book is not compared.
        const QString columns = columnsOf(phone, table);
        ASSERT_FALSE(columns.isEmpty()) << table.toStdString();
        // The 'Data' rows differ on purpose (identity, parent, revision), so they are kept out
        // here and checked one by one below.
        const QString where = table == QLatin1String("SETTING") ? QStringLiteral(" WHERE SECTION <> 'Data'") : QString();
        const QString select = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY 1").arg(columns, table, where);
        QStringList pcRows = pc().rows(select), phoneRows = phone.rows(select);
        // ORDER BY 1 leaves rows with an equal first column in no fixed order. Sorting the
        // finished texts makes the two lists comparable whatever order each engine read returned.
        pcRows.sort();
        phoneRows.sort();
        EXPECT_EQ(phoneRows, pcRows) << table.toStdString();
    }
    // Guards against an empty pass: if tablesOf returned nothing, the loop above would compare
    // nothing and still succeed.
    EXPECT_TRUE(copied.contains(QStringLiteral("SIWAKE")) && copied.contains(QStringLiteral("SCHEDULE")));
    EXPECT_EQ(phone.rows(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), QStringList{QStringLiteral("2")});
    // The PC book does have a diary day, so the zero in the phone book means it was left out and
    // not that there was nothing to copy. The phone book still has the DIARY and MEMORANDUM
    // tables, or these counts would raise.
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT COUNT(*) FROM DIARY")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(phone.rows(QStringLiteral("SELECT COUNT(*) FROM DIARY")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(phone.rows(QStringLiteral("SELECT COUNT(*) FROM MEMORANDUM")), QStringList{QStringLiteral("0")});
    // Built without forced writes, handed over with them.
    EXPECT_EQ(phone.rows(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")), QStringList{QStringLiteral("1")});
    // The InterBase form: no sync bookkeeping of its own.
    EXPECT_FALSE(tablesOf(phone).contains(QStringLiteral("MERGED_DB")));

    const QMap<QString, QString> pcData = dataSection(pc());
    const QMap<QString, QString> data = dataSection(phone);
    EXPECT_EQ(data.keys(), (QStringList{"DataBaseID", "ParentDBId", "ParentName", "SYNC_REV", "TerminalId", "Version"}));
    EXPECT_FALSE(data.value(QStringLiteral("DataBaseID")).isEmpty());
    // The phone book gets an identity of its own, while the PC book's identity goes into
    // ParentDBId.
    EXPECT_NE(data.value(QStringLiteral("DataBaseID")), pcData.value(QStringLiteral("DataBaseID")));
    EXPECT_EQ(data.value(QStringLiteral("ParentDBId")), pcData.value(QStringLiteral("DataBaseID")));
    EXPECT_EQ(data.value(QStringLiteral("ParentName")), QStringLiteral("わが家"));
    EXPECT_EQ(data.value(QStringLiteral("SYNC_REV")), QStringLiteral("0"));
    EXPECT_EQ(data.value(QStringLiteral("TerminalId")), QStringLiteral("Parent"));
    EXPECT_EQ(data.value(QStringLiteral("Version")), pcData.value(QStringLiteral("Version")));
    // The generators continue after the copied keys.
    EXPECT_EQ(phone.rows(QStringLiteral("SELECT GEN_ID(SIWAKE, 0) FROM RDB$DATABASE")), QStringList{QStringLiteral("51")});
    EXPECT_EQ(phone.rows(QStringLiteral("SELECT GEN_ID(SIWAKE_HEADER, 0) FROM RDB$DATABASE")),
              QStringList{QStringLiteral("5")});
}

// The rows of a large table go in with its plain indexes switched off, those
// of a small one with them on; the book handed over has every index of its
// form, active, and reading through one finds every row.
TEST_P(PhoneBook, HasEveryIndexOfItsFormActiveAndFilled)
{
    // Enough journal lines for the journal's indexes to be built after the copy.
    pc().sql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, HINMEICODE, SHOPCODE, PERSONCODE, "
        "RECEIPTNO, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) "
        "SELECT 10000 + N.I, DATEADD(N.I DAY TO S.RECDATE), S.GYONO, MOD(N.I, 7) + S.KARICODE, S.KASICODE, "
        "S.KINGAKU + N.I, S.HINMEICODE, S.SHOPCODE, S.PERSONCODE, S.RECEIPTNO, S.DELETED, S.IDENTKEY, S.UPDATEUSER, "
        "S.UPDATETIME FROM (SELECT ROW_NUMBER() OVER () AS I FROM (SELECT FIRST 40 1 AS X FROM RDB$RELATION_FIELDS) A "
        "CROSS JOIN (SELECT FIRST 30 1 AS Y FROM RDB$RELATION_FIELDS) B) N "
        "CROSS JOIN (SELECT FIRST 1 * FROM SIWAKE ORDER BY DATANO) S"));
    const QString phoneFile = make(QString(), QStringLiteral("Parent"), GetParam());
    ASSERT_FALSE(phoneFile.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    // The reference is an empty book of the same version: its index list is what the filled phone
    // book must show. The block destroys the creator before the file is read through other
    // connections.
    const QString empty = folder.file(QStringLiteral("empty.ib"));
    {
        TCreateDB db(GetParam());
        db.CreateEmptyDataIB(empty);
    }
    // Each index reads as name, table and inactive flag, for example "SIWAKE_IDX1|SIWAKE|0". A
    // null flag means active and is turned into 0, so the ending "|0" can be tested for each row.
    const QString indexes = QStringLiteral("SELECT TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME), "
                                           "COALESCE(RDB$INDEX_INACTIVE, 0) FROM RDB$INDICES "
                                           "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
    const BookFile phone(phoneFile);
    const QStringList phoneIndexes = phone.rows(indexes);
    EXPECT_EQ(phoneIndexes, BookFile(empty).rows(indexes));
    EXPECT_TRUE(phoneIndexes.contains(QStringLiteral("SIWAKE_IDX1|SIWAKE|0")));
    for (const QString& row : phoneIndexes) EXPECT_TRUE(row.endsWith(QLatin1String("|0"))) << row.toStdString();
    // Each condition holds for every row with a value in the column (-32768 is the lowest
    // SMALLINT), so a read through the index has to return the whole table and a missing entry
    // lowers the count.
    const struct {
        const char* table;
        const char* condition;  // every row with a value
        const char* index;
    } reads[] = {{"SIWAKE", "RECDATE >= DATE '1900-01-01'", "SIWAKE_IDX1"},
                 {"SIWAKE", "KARICODE >= -32768", "SIWAKE_IDX2"},
                 {"SIWAKE_HEADER", "RECDATE >= DATE '1900-01-01'", "SIWAKE_HEADER_IDX1"},
                 {"HINMEI", "NAME >= ''", "HINMEI_IDX1"}};
    // Each index's statistics are measured on the copied rows, whether it was
    // kept up during the copy (HINMEI's) or built after it (the journal's).
    for (const char* index : {"HINMEI_IDX1", "SIWAKE_IDX1"})
        EXPECT_EQ(phone.rows(QStringLiteral("SELECT RDB$STATISTICS > 0 FROM RDB$INDICES WHERE RDB$INDEX_NAME = '%1'")
                                 .arg(QLatin1String(index))),
                  QStringList{QStringLiteral("true")})
            << index;
    for (const auto& r : reads) {
        // The same count is asked twice: the PC book answers with a plan the engine chooses, the
        // phone book with a plan that names the index. An index left inactive would make that plan
        // fail, and one only partly filled would give fewer rows.
        const QString where = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(r.table, r.condition);
        const QString byIndex = where + QStringLiteral(" PLAN (%1 INDEX (%2))").arg(r.table, r.index);
        EXPECT_EQ(phone.rows(byIndex), pc().rows(where)) << r.index;
        // Two empty tables would also agree, so the count must not be zero.
        EXPECT_NE(phone.rows(byIndex), QStringList{QStringLiteral("0")}) << r.index;
    }
}

// Makes three phone books: twice for one pair, then for a second terminal with the same child id.
// Each make adds three marks, which is where the nine distinct identities at the end come from.
TEST_P(PhoneBook, RecordsTheMarksOfAFirstAndASecondMakeForThePair)
{
    const QString first = make(QStringLiteral("PHONE-1"), QStringLiteral("端末A"));
    ASSERT_FALSE(first.isEmpty());
    // Taken from the book and not written as a number, since the highest code depends on the
    // sample data.
    const QString highestHimoku = pc().value(QStringLiteral("SELECT MAX(CODE) FROM HIMOKU")).toString();
    const QStringList firstRows = {
        QStringLiteral("1|0|3|%1|-1|tester").arg(highestHimoku), QStringLiteral("1|0|2|51|-1|tester"),
        QStringLiteral("1|0|1|5|-1|tester")};
    EXPECT_EQ(relationRows(), firstRows);
    // A new pair starts with both revisions at 0 and both times at 1900-01-01. The times are cast
    // to dates so that the text does not depend on how a timestamp is formatted.
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT DATABASE_ID, TERMINAL_ID, RELATION_NO, OUTPUT_REV, MERGE_REV, "
                                       "CAST(LASTUPDATETIME AS DATE), CAST(READTIMESTAMP AS DATE), UPDATEUSER FROM MERGED_DB")),
              QStringList{QStringLiteral("PHONE-1|端末A|1|0|0|1900-01-01|1900-01-01|tester")});
    // An id that is handed in becomes the phone book's identity unchanged; only an empty one is
    // replaced by a new identity.
    EXPECT_EQ(dataSection(BookFile(first)).value(QStringLiteral("DataBaseID")), QStringLiteral("PHONE-1"));

    // The same pair again: a new revision with marks of its own; the old ones stay.
    AddVoucherDiaryAndMemo(pc(), 7);
    const QString second = make(QStringLiteral("PHONE-1"), QStringLiteral("端末A"));
    ASSERT_FALSE(second.isEmpty());
    // The same pair still gets a file of its own, so a second make does not overwrite the first
    // phone book.
    EXPECT_NE(second, first);
    const QStringList secondRows = {QStringLiteral("1|1|3|%1|-1|tester").arg(highestHimoku),
                                    QStringLiteral("1|1|2|71|-1|tester"), QStringLiteral("1|1|1|7|-1|tester")};
    // Plain concatenation is right here because relationRows orders by revision before table, so
    // the rows of revision 1 follow those of revision 0.
    EXPECT_EQ(relationRows(), firstRows + secondRows);
    // The pair keeps its single row in MERGED_DB; only OUTPUT_REV goes from 0 to 1. The phone book
    // carries the same number as SYNC_REV.
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT RELATION_NO, OUTPUT_REV FROM MERGED_DB")), QStringList{QStringLiteral("1|1")});
    const QMap<QString, QString> data = dataSection(BookFile(second));
    EXPECT_EQ(data.value(QStringLiteral("SYNC_REV")), QStringLiteral("1"));
    EXPECT_EQ(data.value(QStringLiteral("TerminalId")), QStringLiteral("端末A"));

    // Another pair gets the next relation number.
    ASSERT_FALSE(make(QStringLiteral("PHONE-1"), QStringLiteral("端末B")).isEmpty());
    // Revisions count per pair: terminal B begins at 0 although terminal A is already at 1.
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT TERMINAL_ID, RELATION_NO, OUTPUT_REV FROM MERGED_DB ORDER BY 2")),
              (QStringList{QStringLiteral("端末A|1|1"), QStringLiteral("端末B|2|0")}));
    // The high-water identities are fresh numbers.
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT COUNT(DISTINCT IDENTKEY) FROM RELATION")), QStringList{QStringLiteral("9")});
}

TEST_P(PhoneBook, AnEmptyJournalMarksZeroAndABookWithoutIdentityGetsOneAndKeepsIt)
{
    // MAX over an empty table is null, and the marks have to be stored as 0 in that case. Both
    // journal tables are emptied so that marks 1 and 2 meet it.
    pc().sql(QStringLiteral("DELETE FROM SIWAKE"));
    pc().sql(QStringLiteral("DELETE FROM SIWAKE_HEADER"));
    pc().sql(QStringLiteral("DELETE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID'"));
    const QString phoneFile = make(QString(), QStringLiteral("Parent"));
    ASSERT_FALSE(phoneFile.isEmpty());
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT TABLE_NO, CHILD_NO FROM RELATION WHERE TABLE_NO < 3 ORDER BY 1")),
              (QStringList{QStringLiteral("1|0"), QStringLiteral("2|0")}));
    // Read only after the first make, which had to create the identity. The second make must find
    // it and keep it, because phone books name their parent by this value.
    const QString id = dataSection(pc()).value(QStringLiteral("DataBaseID"));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(dataSection(BookFile(phoneFile)).value(QStringLiteral("ParentDBId")), id);
    const QString again = make(QString(), QStringLiteral("Parent"));
    EXPECT_EQ(dataSection(pc()).value(QStringLiteral("DataBaseID")), id);
    EXPECT_EQ(dataSection(BookFile(again)).value(QStringLiteral("ParentDBId")), id);
    // An empty phone DataBaseID is made anew each time.
    EXPECT_NE(dataSection(BookFile(again)).value(QStringLiteral("DataBaseID")),
              dataSection(BookFile(phoneFile)).value(QStringLiteral("DataBaseID")));
}

// Tries three failures in turn: a refused password, a name that is not registered and a registered
// file that does not exist. Afterwards the settings, the bookkeeping tables and the work folder
// must be as they were.
TEST_P(PhoneBook, ABookThatCannotBeOpenedWritesNothingAnywhere)
{
    // Taken before the password row goes in, so the comparison at the end works only once that row
    // has been deleted again.
    const QStringList pcBefore = pc().rows(QStringLiteral("SELECT SECTION, IDENT, SETVALUE FROM SETTING ORDER BY 1, 2"));
    // A refused password: nothing in either book, no phone book file.
    pc().sql(QStringLiteral("INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('User', 'Password', 'abc')"));
    // The first answer is wrong and the second gives no password at all, so the prompt appears
    // exactly twice before the make gives up with an empty file name.
    prompt.passwords = {QStringLiteral("xyz"), std::nullopt};
    EXPECT_TRUE(make(QString(), QStringLiteral("Parent")).isEmpty());
    EXPECT_EQ(prompt.passwordMessages.size(), 2);
    // Unregistered, or registered on a file that is gone.
    EXPECT_TRUE([&] {
        // Built here and not through make(), which always uses the registered test book. No
        // progress receiver is set, so the make also has to cope without one.
        TDatModNewChild child;
        return child.CreateChildData_PCtoSM(QStringLiteral("ない家計簿"), QString(), QStringLiteral("Parent"),
                                            ovInterbase2020);
    }().isEmpty());
    const QString gone = folder.file(QStringLiteral("gone.fdb"));
    AppBookList().Write(QStringLiteral("消えた"), MakeConnectionString(false, {}, {}, {}, {}, gone, false));
    EXPECT_TRUE([&] {
        TDatModNewChild child;
        return child.CreateChildData_PCtoSM(QStringLiteral("消えた"), QString(), QStringLiteral("Parent"),
                                            ovInterbase2020);
    }().isEmpty());
    // Trying to open a missing book must not create the file.
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_FALSE(prompt.asked.isEmpty()) << "the user was told";

    EXPECT_EQ(pc().rows(QStringLiteral("SELECT COUNT(*) FROM MERGED_DB")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT COUNT(*) FROM RELATION")), QStringList{QStringLiteral("0")});
    pc().sql(QStringLiteral("DELETE FROM SETTING WHERE SECTION = 'User'"));
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT SECTION, IDENT, SETVALUE FROM SETTING ORDER BY 1, 2")), pcBefore);
    // Counts every file in the work folder, so an unfinished phone book would be noticed as well
    // as a finished one.
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(u',').toStdString();
}

TEST_P(PhoneBook, AVoucherSavedBetweenTheMarksAndTheCopyIsInNeither)
{
    // Another program saves a voucher once the marks are taken and before the tables are read.
    progress.onStatus = [&](const QString& status) {
        // The callback runs inside the make's own SetStatusText call, so the voucher is committed
        // through another connection before the make goes on. The texts for single tables have
        // "(table)" appended and do not equal Collecting, so voucher 9 is added just once.
        if (status == NewChildText::Collecting) AddVoucherDiaryAndMemo(pc(), 9);
    };
    const QString phoneFile = make(QString(), QStringLiteral("Parent"));
    ASSERT_FALSE(phoneFile.isEmpty());
    // Shows that the callback did run: voucher 9 is in the PC book, so its absence below is not
    // for want of a save.
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT MAX(DATANO) FROM SIWAKE_HEADER")), QStringList{QStringLiteral("9")});
    const BookFile phone(phoneFile);
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT TABLE_NO, CHILD_NO FROM RELATION WHERE TABLE_NO < 3 ORDER BY 1")),
              (QStringList{QStringLiteral("1|5"), QStringLiteral("2|51")}));
    EXPECT_EQ(phone.rows(QStringLiteral("SELECT MAX(DATANO) FROM SIWAKE_HEADER")), QStringList{QStringLiteral("5")});
    EXPECT_EQ(phone.rows(QStringLiteral("SELECT MAX(DATANO) FROM SIWAKE")), QStringList{QStringLiteral("51")});
}

TEST_P(PhoneBook, ReportsItsStepsInOrder)
{
    ASSERT_FALSE(make(QString(), QStringLiteral("Parent")).isEmpty());
    // The tables in name order, the order in which the make is expected to read and fill them.
    const QStringList tables = [&] {
        QStringList t;
        for (const QString& name : tablesOf(pc()))
            if (!kLeftOut.contains(name)) t << name;
        return t;
    }();
    QStringList expected = {NewChildText::Connecting, NewChildText::SavingLinks, NewChildText::Collecting};
    // Every table is announced while reading, empty or not; the copy step below announces only the
    // tables that have rows to write.
    for (const QString& t : tables) expected << NewChildText::Collecting + u'(' + t + u')';
    expected << NewChildText::Generating << NewChildText::Creating;
    // Asks for at most one row to learn whether a table has any. For SETTING the 'Data' rows do
    // not count, as they are not part of the copy.
    for (const QString& t : tables)
        if (!pc().rows(QStringLiteral("SELECT FIRST 1 1 FROM %1%2").arg(t, t == QLatin1String("SETTING")
                                                                            ? QStringLiteral(" WHERE SECTION <> 'Data'")
                                                                            : QString()))
                 .isEmpty())
            expected << QStringLiteral("データ複製中（%1）").arg(t);
    expected << NewChildText::Generated;
    EXPECT_EQ(progress.statuses(), expected);

    // From here on the whole event list is examined, with the bar's moves between the texts.
    // RecordedProgress merges positions that rise by one, so 50 and 100 stay separate entries.
    const QStringList& e = progress.events;
    // Connecting and logging in move the bar to half and to the end.
    EXPECT_EQ(e.mid(0, 4), (QStringList{QStringLiteral("status ") + NewChildText::Connecting, "max 100", "at 50", "at 100"}));
    // Reading counts the tables.
    const qsizetype reading = e.indexOf(QStringLiteral("status ") + NewChildText::Collecting);
    // The bar's maximum has to come directly after the status text, before the first table is
    // announced.
    EXPECT_EQ(e.at(reading + 1), QStringLiteral("max %1").arg(tables.size()));
    // A copy counts its rows: HINMEI's rows one by one to the last.
    const QString hinmeiRows = pc().value(QStringLiteral("SELECT COUNT(*) FROM HINMEI")).toString();
    const qsizetype hinmei = e.indexOf(QStringLiteral("status データ複製中（HINMEI）"));
    // indexOf gives -1 for a missing text, and the entries taken from there would then be
    // unrelated ones.
    ASSERT_GT(hinmei, 0);
    // The positions of a copy that rise one by one collapse into the last, so a full run leaves
    // only "at" with the row count. A skipped position would leave a second "at" entry and fail
    // here.
    EXPECT_EQ(e.mid(hinmei + 1, 3), (QStringList{"show", "max " + hinmeiRows, "at " + hinmeiRows}));
    EXPECT_GT(progress.processed, 0);
}

TEST_P(PhoneBook, OpensInTheAccountBookAsASmartphoneBook)
{
    const QString phoneFile = make(QString(), QStringLiteral("Parent"));
    ASSERT_FALSE(phoneFile.isEmpty());
    // As the account book takes it from its command line.
    const QString connection = GetCommandLineConnectString({QStringLiteral("/IB:") + phoneFile});
    ASSERT_FALSE(connection.isEmpty());
    TDatMod dm;
    ASSERT_TRUE(dm.OpenKakeibo(connection))
        << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_TRUE(dm.InterBase());
    // A phone book opened by file has no registered name, so the account book shows this fixed
    // one.
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("Mobile"));
    // Opening the book also fills this shared dictionary; 101 is the code that the fixture's
    // voucher uses.
    EXPECT_TRUE(AllHimokuDic.contains(101));
    dm.LogOut(false, true);
}

// Plants two database triggers that leave a row whenever they run, then opens the book in each way
// the programs do. The number of rows must stay the same after every opening.
TEST_P(PhoneBook, ACraftedPhoneBooksTriggersRunNowhereItIsOpened)
{
    const QString phoneFile = make(QString(), QStringLiteral("Parent"));
    ASSERT_FALSE(phoneFile.isEmpty());
    // Code a phone book may carry: a mark at every attachment and at the
    // start of every transaction.
    const BookFile phone(phoneFile);
    phone.sql(QStringLiteral("CREATE TABLE OUTSIDE_MARK (WHO BIGINT)"));
    // The connect trigger writes the connection number and the transaction trigger its negative,
    // so the two can be told apart in the table. The statements that follow already leave marks of
    // their own, which is why the baseline is counted later.
    phone.sql(QStringLiteral("CREATE TRIGGER OUTSIDE_ON_CONNECT ON CONNECT AS BEGIN "
                             "INSERT INTO OUTSIDE_MARK VALUES (CURRENT_CONNECTION); END"));
    phone.sql(QStringLiteral("CREATE TRIGGER OUTSIDE_ON_START ON TRANSACTION START AS BEGIN "
                             "INSERT INTO OUTSIDE_MARK VALUES (-CURRENT_CONNECTION); END"));
    // Counts the marks with database triggers switched off for this connection. Otherwise the
    // counting itself would add rows and no two counts would agree.
    const auto marks = [&](const QString& file) {
        zk::db::ConnectionParams p;
        p.database = file;
        p.noDatabaseTriggers = true;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM OUTSIDE_MARK"));
        q.open();
        return q.next() ? q.field(0).asInt64() : -1;
    };
    phone.rows(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    const qint64 before = marks(phoneFile);
    // Without this check the test would also pass if the triggers never worked at all.
    ASSERT_GT(before, 0) << "an ordinary attachment runs them";

    const QString registered = QStringLiteral("スマホの家計簿");
    AppBookList().Write(registered, MakeConnectionString(false, {}, {}, {}, {}, phoneFile, true));
    // Each lambda owns the objects it opens the book with, so they are destroyed before the marks
    // are counted again.
    const struct {
        const char* where;
        std::function<void()> open;
    } openings[] = {
        {"the account book, from its command line",
         [&] {
             TDatMod dm;
             ASSERT_TRUE(dm.OpenKakeibo(GetCommandLineConnectString({QStringLiteral("/IB:") + phoneFile})));
             dm.LogOut(false, true);
         }},
        {"the account book, as a registered book",
         [&] {
             TDatMod dm;
             ASSERT_TRUE(dm.ConnectDataBase(registered));
             ASSERT_TRUE(dm.LogIn(true));
             dm.LogOut(false, true);
         }},
        {"the book chooser's connection test",
         [&] {
             // Runs on connection data parsed from the registered connection string, the same
             // string that the backup below is given.
             TBookConnection c = TBookConnection::FromConnectionString(AppBookList().ConnectString(registered));
             EXPECT_TRUE(RunConnectionTest(c));
         }},
        {"a backup of it through the engine's service",
         [&] {
             QString dump;
             GbakBackUpToTemp(AppBookList().ConnectString(registered), dump);
             // A backup that produced nothing would run no triggers either, so the dump must have
             // content before the unchanged count means anything.
             EXPECT_GT(QFileInfo(dump).size(), 0);
             QFile::remove(dump);
         }},
        {"the merge's reading",
         [&] {
             TDatModChild child;
             child.OpenChildConnection(phoneFile);
             child.GetDataInfo();
             EXPECT_EQ(child.GetDataSetFromChild().size(), 6u);
         }},
        // A copy carries the triggers along: neither its making nor its
        // check may run them there.
        {"a copy of it as a new book",
         [&] {
             TDatMod dm;
             ASSERT_TRUE(dm.ConnectDataBase(registered));
             const QString copy = folder.file(QStringLiteral("copy.ib"));
             ASSERT_TRUE(CopyBookFile(dm, TCopyMethod::cmAll, copy, DefaultUserId(), DefaultPassword(),
                                      OdsVersionOf(AppBookList().ConnectString(registered))));
             // The copy brings the mark table along with its rows. Exactly the old number proves
             // both that the data arrived and that nothing ran in the new file while it was made
             // and checked.
             EXPECT_EQ(marks(copy), before);
         }},
        {"a restore of its backup in the phone form (the merge's automatic backup)",
         [&] {
             QString dump;
             GbakBackUpToTemp(AppBookList().ConnectString(registered), dump);
             const QString restored = folder.file(QStringLiteral("restored.ib"));
             EXPECT_TRUE(GbakRestore(stLocal, {}, {}, dump, restored, DefaultUserId(), DefaultPassword(), true));
             QFile::remove(dump);
             // As with the copy, a restored book that had run its triggers even once would hold
             // more marks than the original.
             EXPECT_EQ(marks(restored), before);
         }},
    };
    // A failed ASSERT inside a lambda leaves only that lambda, so the count is still checked and
    // the remaining openings still run. The trace text tells which opening a failure belongs to.
    for (const auto& o : openings) {
        SCOPED_TRACE(o.where);
        o.open();
        EXPECT_EQ(marks(phoneFile), before);
    }
}

TEST_P(PhoneBook, AnEmptyPhoneBookHasTheSchemaAndGeneratorsOfItsForm)
{
    const QString file = folder.file(QStringLiteral("empty.ib"));
    {
        TCreateDB db(GetParam());
        db.CreateEmptyDataIB(file);
        EXPECT_TRUE(db.CreateConnection().isConnected());
        // The second call must raise and so leave an existing book alone. Raised turns the
        // exception into its message, and an empty text would mean that the call went through.
        EXPECT_FALSE(Raised([&] { db.CreateEmptyDataIB(file); }).isEmpty()) << "an existing file is refused";
    }
    const BookFile book(file);
    EXPECT_FALSE(tablesOf(book).contains(QStringLiteral("MERGED_DB")));
    // The generator stands at 99, so the first code drawn from it with a step of 1 is 100.
    EXPECT_EQ(book.rows(QStringLiteral("SELECT GEN_ID(HIMOKU, 0) FROM RDB$DATABASE")), QStringList{QStringLiteral("99")});
    EXPECT_EQ(book.rows(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), QStringList{QStringLiteral("0")});

    const QString sample = folder.file(QStringLiteral("sample.ib"));
    {
        TCreateDB db(GetParam());
        db.CreateDataIB(sample);
    }
    const BookFile withSample(sample);
    EXPECT_EQ(withSample.rows(QStringLiteral("SELECT COUNT(*) FROM SHOP WHERE CODE > 100")),
              QStringList{QStringLiteral("14")});
    // The sample rows bring fixed codes, so the generator has to stand at the highest of them or
    // the next new shop would collide.
    EXPECT_EQ(withSample.rows(QStringLiteral("SELECT GEN_ID(SHOP, 0) FROM RDB$DATABASE")),
              withSample.rows(QStringLiteral("SELECT MAX(CODE) FROM SHOP")));
}

// An empty phone book is a copy of the one the build makes: the same book
// as running the schema gives, each copy with an identity of its own.
TEST_P(PhoneBook, AnEmptyPhoneBookIsTheRunSchemaWithAnIdentityOfItsOwn)
{
    // The reference book is built by running the schema step by step; the two books below come
    // from CreateEmptyDataIB and are each compared with it.
    const QString ran = folder.file(QStringLiteral("ran.ib"));
    {
        TCreateDatMod dm;
        ASSERT_TRUE(dm.CreateDB(ran, DefaultUserId(), GetParam(), DefaultPassword(), 0));
        dm.CreateTable(ran, DefaultUserId(), GetParam(), DefaultPassword());
        dm.SetSequence(true);
        dm.Commit();
        dm.Close();
    }
    const QString first = folder.file(QStringLiteral("first.ib")), second = folder.file(QStringLiteral("second.ib"));
    for (const QString& file : {first, second}) {
        TCreateDB db(GetParam());
        db.CreateEmptyDataIB(file);
        db.CloseForPacking();
    }
    // Each statement describes one side of a book as sorted texts. In SQL, joining text with a
    // null gives null, so flags that may be null go through COALESCE; otherwise a whole row would
    // read "<null>" and hide a difference. The DataBaseID is left out because it must differ.
    const QStringList same = {
        QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) || ':' || RDB$FIELD_POSITION || ':' "
                       "|| TRIM(RDB$FIELD_SOURCE) || ':' || COALESCE(RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS "
                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"),
        QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) || ':' || COALESCE(RDB$INDEX_INACTIVE, 0) || ':' || "
                       "COALESCE(RDB$UNIQUE_FLAG, 0) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"),
        QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"),
        QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) || ':' || COALESCE(RDB$TRIGGER_INACTIVE, 0) FROM RDB$TRIGGERS "
                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"),
        QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"),
        QStringLiteral("SELECT GEN_ID(HIMOKU, 0) || ':' || GEN_ID(SIWAKE, 0) || ':' || GEN_ID(SHOP, 0) FROM RDB$DATABASE"),
        QStringLiteral("SELECT (SELECT COUNT(*) FROM HIMOKU) || ':' || (SELECT COUNT(*) FROM HINMEI) || ':' || "
                       "(SELECT COUNT(*) FROM SHOP) || ':' || (SELECT COUNT(*) FROM PERSON) FROM RDB$DATABASE"),
        QStringLiteral("SELECT SECTION || ':' || IDENT || ':' || COALESCE(SETVALUE, '') FROM SETTING "
                       "WHERE NOT (SECTION = 'Data' AND IDENT = 'DataBaseID') ORDER BY 1"),
    };
    const BookFile byScript(ran), a(first), b(second);
    // Both copies are compared with the reference and not just with each other, since a fault
    // common to the two would otherwise go unnoticed.
    for (const QString& sql : same) {
        EXPECT_EQ(a.rows(sql), byScript.rows(sql)) << sql.toStdString();
        EXPECT_EQ(b.rows(sql), byScript.rows(sql)) << sql.toStdString();
    }
    const QString id = QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID'");
    // Exactly one identity row must exist; two missing or doubled ones could make the comparisons
    // below pass or fail for the wrong reason.
    ASSERT_EQ(a.rows(id).size(), 1);
    ASSERT_EQ(b.rows(id).size(), 1);
    EXPECT_NE(a.rows(id), b.rows(id));
    EXPECT_NE(a.rows(id), byScript.rows(id));
}

// The full set of tests runs for one version only; the short test below covers both.
INSTANTIATE_TEST_SUITE_P(phone_book, PhoneBook, ::testing::Values(ovInterbase2020), odsName);

// Both phone versions give a book of the InterBase form.
class PhoneBookForms : public PhoneBook {};
// Belongs to a suite of its own, so the tests of PhoneBook are not repeated for the versions
// listed for this one, although the class derives from it.
TEST_P(PhoneBookForms, EachVersionMakesAnInterBaseFormBook)
{
    const QString phoneFile = make(QString(), QStringLiteral("Parent"), GetParam());
    ASSERT_FALSE(phoneFile.isEmpty());
    const BookFile phone(phoneFile);
    EXPECT_FALSE(tablesOf(phone).contains(QStringLiteral("MERGED_DB")));
    EXPECT_EQ(phone.rows(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), QStringList{QStringLiteral("2")});
}
INSTANTIATE_TEST_SUITE_P(phone_book, PhoneBookForms, ::testing::Values(ovInterbase2017, ovInterbase2020), odsName);
