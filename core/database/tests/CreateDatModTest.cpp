/*
 * Creates real books in temporary folders and looks at what ends up in them: settings, generators,
 * the shared identity key, and what becomes of a file already there. The tests that need a book
 * make it with CreateNewKakeiboDB and read it back over a connection of their own, opened after
 * the creating code is done. Questions to the user are answered by a scripted prompt. The name of
 * a file moved aside and the stamping of changed rows are tested without a book.
 */
#include "ClientDataSet.h"
#include "CreateDatMod.h"
#include "Exceptions.h"
#include "Prompt.h"
#include "SchemaFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using zk::test::queryValue;

namespace {

// Only the path is set; the login is left to the default one.
zk::db::ConnectionParams bookAt(const QString& path)
{
    zk::db::ConnectionParams p;
    p.database = path;
    return p;
}

// GEN_ID with a step of 0 returns the current value without moving the generator, so the check
// does not alter what it looks at. The name is put into the text because SQL takes no parameter in
// that place.
qint64 generator(zk::db::Connection& c, const QString& name)
{
    return queryValue(c, QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(name)).toLongLong();
}

// On and off are mixed, so that an option written under another one's name shows up in the list of
// rows.
TNewDBOption someOptions()
{
    TNewDBOption o;
    o.UseKouza = true;
    o.UseShop = true;
    o.UsePerson = false;
    o.UseTax = true;
    o.UseZeiatukai = false;
    o.UseAiteKouza = true;
    return o;
}

}  // namespace

// The parameter is the book's format; each format runs with a fresh fixture and so with a folder
// of its own.
class CreateBookTest : public ::testing::TestWithParam<TOdsVersion> {
protected:
    zk::test::TempFolder folder;
};

TEST_P(CreateBookTest, NewBookHasItsSettingsGeneratorsAndOneIdentity)
{
    // The name holds Japanese characters, so the path must get through the creation and the
    // connection unharmed.
    const QString file = folder.file(QStringLiteral("新規家計簿_1.fdb"));
    ASSERT_TRUE(CreateNewKakeiboDB(file, QStringLiteral("SYSDBA"), GetParam(), QString(), someOptions()));
    zk::db::Connection c(bookAt(file));
    c.open();

    EXPECT_EQ(queryValue(c, "SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'Version'").toString(),
              QStringLiteral("9"));
    EXPECT_EQ(queryValue(c, "SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID'")
                  .toString()
                  .size(),
              38);

    // The 22 option rows, in the order they were written.
    zk::db::Query q(c);
    // There is no ORDER BY: the comparison relies on a newly filled table giving its rows back in
    // the order they were stored. The 'Data' rows are left out because they were checked above.
    q.setSql(QStringLiteral("SELECT SECTION, IDENT, SETVALUE FROM SETTING WHERE SECTION <> 'Data'"));
    q.open();
    QStringList rows;
    while (q.next())
        rows << q.field(0).asString() + u'/' + q.field(1).asString() + u'=' + q.field(2).asString();
    q.close();
    // One option can reach several sections: UseShop=true gives True for Iri, Deru and Kouza,
    // whereas UseTax=true gives True for Deru only. UseBikou and UseQuantity are not set by
    // someOptions and come out False.
    const QStringList expected = {
        "State/KouzaUse=True",      "Iri/UseShop=True",          "Deru/UseShop=True",       "Kouza/UseShop=True",
        "Iri/UsePerson=False",      "Deru/UsePerson=False",      "Kouza/UsePerson=False",   "Iri/UseBikou=False",
        "Deru/UseBikou=False",      "Kouza/UseBikou=False",      "Iri/UseQuantity=False",   "Deru/UseQuantity=False",
        "Kouza/UseQuantity=False",  "Iri/UseAiteKouza=True",     "Deru/UseAiteKouza=True",  "Kouza/UseAiteKouza=True",
        "Iri/UseTax=False",         "Deru/UseTax=True",          "Kouza/UseTax=False",      "Iri/UseZeiatukai=False",
        "Deru/UseZeiatukai=False",  "Kouza/UseZeiatukai=False"};
    EXPECT_EQ(rows, expected);

    // Generators at the largest keys: the next number is one above.
    const struct {
        const char* name;
        qint64 value;
    } gens[] = {{"HINMEI", 482}, {"HIMOKU", 133}, {"DATELIST", 346}, {"PERSON", 111}, {"SHOP", 114}};
    // With HIMOKU at 133 the next key drawn is 134; a generator left lower would hand out a key
    // that is already taken.
    for (const auto& g : gens) EXPECT_EQ(generator(c, QLatin1String(g.name)), g.value) << g.name;

    // The keys of all three tables go into one set. A count of 1 means they agree, and also that
    // at least one is filled in, since without any key the count would be 0.
    const int distinct = queryValue(c,
                                    "SELECT COUNT(DISTINCT K) FROM (SELECT IDENTKEY AS K FROM HIMOKU UNION ALL "
                                    "SELECT IDENTKEY FROM SIWAKE UNION ALL SELECT IDENTKEY FROM SIWAKE_HEADER)")
                             .toInt();
    EXPECT_EQ(distinct, 1);
}

// The lambda names the runs; GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(BothForms, CreateBookTest, ::testing::Values(ovFireBied3, ovInterbase2020),
                         [](const auto& info) { return info.param == ovFireBied3 ? "Firebird" : "InterBase"; });

TEST(CreateBook, AnExistingFileIsMovedAsideOnlyWhenTheUserAgrees)
{
    zk::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("book.fdb"));
    {
        // The inner block closes the file before the book is created over it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old book");
    }
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);

    prompt.answers = {zk::MsgButton::Cancel};
    EXPECT_FALSE(CreateNewKakeiboDB(file, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {}));
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("データファイルが存在します。\r\n")));
    // Declining must leave the old file as it was, so its content is compared and not just its
    // presence.
    QFile same(file);
    ASSERT_TRUE(same.open(QIODevice::ReadOnly));
    EXPECT_EQ(same.readAll(), QByteArray("old book"));
    // Closed first, because the next call moves this file.
    same.close();

    prompt.answers = {zk::MsgButton::OK};
    ASSERT_TRUE(CreateNewKakeiboDB(file, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {}));
    // The moved file is called "book" plus a time stamp, and the stamp starts with the 2 of the
    // year, so the pattern does not match the new "book.fdb".
    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("book2*.fdb")});
    ASSERT_EQ(aside.size(), 1);
    // The stamp adds 17 digits: 8 for the date, 6 for the time and 3 for the milliseconds.
    EXPECT_EQ(aside[0].size(), QStringLiteral("book.fdb").size() + 17);
    QFile kept(folder.file(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old book"));
}

TEST(CreateBook, EmptyingTablesOfACopyKeepsTheOthers)
{
    zk::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("copy.fdb"));
    ASSERT_TRUE(CreateNewKakeiboDB(file, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {}));
    {
        // This connection lives only in the inner block, so it is gone before TCreateDatMod opens
        // the same file.
        zk::db::Connection c(bookAt(file));
        c.open();
        zk::test::runScript(c, QStringLiteral("INSERT INTO MEMORANDUM (DATANO, DELETED, UPDATEUSER, UPDATETIME) "
                                              "VALUES (1, FALSE, 'T', CURRENT_TIMESTAMP);"));
    }
    TCreateDatMod dm;
    dm.EmptyMemoTable(file, QStringLiteral("SYSDBA"), ovFireBied3, QString());
    // The count below runs over another connection, which sees the deletion only once it is
    // committed.
    dm.Commit();
    dm.Close();
    zk::db::Connection c(bookAt(file));
    c.open();
    EXPECT_EQ(queryValue(c, "SELECT COUNT(*) FROM MEMORANDUM").toInt(), 0);
    EXPECT_EQ(queryValue(c, "SELECT COUNT(*) FROM HIMOKU").toInt() > 0, true);
}

TEST(CreateBook, MoveAsideNameKeepsFolderAndExtension)
{
    // Each part of the time is a single digit, so the padding shows: 3, 4, 5 and 6 ms become
    // "030405006".
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5, 6));
    EXPECT_EQ(TCreateDatMod::MoveAsideName(QStringLiteral("/d/家計簿.fdb"), t),
              QStringLiteral("/d/家計簿20240102030405006.fdb"));
}

TEST(CreateBook, RemakeApplyDataStampsOnlyChangedRows)
{
    using namespace zk::ds;
    TClientDataSet ds;
    ds.AddField(QStringLiteral("CODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("IDENTKEY"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("UPDATEUSER"), TFieldType::ftString, 20);
    ds.AddField(QStringLiteral("UPDATETIME"), TFieldType::ftDateTime);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("CODE")).SetValue(1);
    ds.Post();
    // Merging empties the change log, so row 1 counts as unchanged and row 2, appended afterwards,
    // is the only change left for RemakeApplyData to stamp.
    ds.MergeChangeLog();  // as if read from the book
    ds.Append();
    ds.FieldByName(QStringLiteral("CODE")).SetValue(2);
    ds.Post();

    TCreateDatMod dm;
    dm.SetLogonUserName(QStringLiteral("変換"));
    dm.RemakeApplyData(ds);
    ds.First();
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("UPDATEUSER")).Value().isNull());
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("UPDATEUSER")).Value().toString(), QStringLiteral("変換"));
    // The stamp must be the module's own time, not a clock reading taken for the row.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("UPDATETIME")).Value().toDateTime(), dm.UpDateTime());
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("IDENTKEY")).Value().isNull());
}
