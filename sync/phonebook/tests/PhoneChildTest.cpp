// Reading a phone book that came back: its identity, the six tables a merge
// uses, and a book from outside that carries code of its own or is no book.
#include "ClientDataSet.h"
#include "DatModChild.h"
#include "DataSetTypes.h"
#include "FbError.h"
#include "Field.h"
#include "PhoneBookFixture.h"

#include <QFile>

namespace {

// Gives each test its own phone book at phoneFile, so a test may change, damage or replace the
// file without touching the next one. Statements that prepare the file go through phone(), while
// the code under test opens the same path with TDatModChild.
class PhoneChild : public ::testing::Test, protected PhoneBookFixture {
protected:
    void SetUp() override
    {
        setUpBook();
        phoneFile = folder.file(QStringLiteral("phone.ib"));
        // One phone book per run, made from the fixture's book; each test edits its own copy.
        ASSERT_TRUE(zk::test::CopyTemplateFile(
            QStringLiteral("phone-book-of-sample.ib"),
            [this](const QString& path) {
                const QString made = make(QStringLiteral("PHONE-1"), QStringLiteral("Parent"));
                // QFile::copy reports failure by its result alone, so both an empty path from
                // make() and a failed copy are turned into an exception here. Otherwise the tests
                // would run on a template that was never written.
                if (made.isEmpty() || !QFile::copy(made, path)) throw zk::Exception(QStringLiteral("no phone book"));
            },
            phoneFile));
    }
    void TearDown() override { tearDownBook(); }

    BookFile phone() const { return BookFile(phoneFile); }
    // Collects one field over all rows in the data set's current index order, with a null written
    // as "<null>" so that it can't pass for an empty text. The walk leaves the cursor at the end,
    // so a caller that reads a single row afterwards must call First() again.
    static QStringList column(zk::ds::TClientDataSet& ds, const QString& field)
    {
        QStringList values;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const QVariant v = ds.FieldByName(field).Value();
            values << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
        }
        return values;
    }

    QString phoneFile;
};

}  // namespace

TEST_F(PhoneChild, ReadsTheIdentityAndTheSixTablesWithTheirFiltersAndNames)
{
    // A header the merge leaves alone (an entry voucher) and lines of every kind.
    phone().sql(QStringLiteral("INSERT INTO SIWAKE_HEADER (DATANO, STYLE, SHOPCODE, DELETED, IDENTKEY, UPDATEUSER, "
                               "UPDATETIME) VALUES (6, 1, 102, FALSE, 1, 'phone', '2024-05-02 09:00:00')"));
    // %1 is the line number and %2 its style. Item 102 and person 101 have names to look up, while
    // shop 0 has none, which gives the name checks below both outcomes.
    const QString line = QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, STYLE, KINGAKU, HINMEICODE, SHOPCODE, PERSONCODE, DELETED, IDENTKEY, UPDATEUSER, "
        "UPDATETIME) VALUES (%1, %2, 10, 102, 0, 101, FALSE, 1, 'phone', '2024-05-02 09:00:00')");
    for (const auto& [no, style] : {std::pair{60, 1}, {61, 4}, {62, 9}, {63, 3}})
        phone().sql(line.arg(no).arg(style));

    // Declared outside the block on purpose: the child module is destroyed at the closing brace,
    // and the data sets have to outlive it.
    TChildDataSets sets;
    {
        TDatModChild child;
        // -1 is the value before GetDataInfo has run. After the call a book that was never
        // synchronised gives 0, so the two states can be told apart.
        EXPECT_EQ(child.SyncRev(), -1);
        child.OpenChildConnection(phoneFile);
        child.GetDataInfo();
        EXPECT_EQ(child.ChildDBId(), QStringLiteral("PHONE-1"));
        // The parent id held by the phone book has to equal the DataBaseID stored in the book it
        // was made from, so it is read from there and not written as a constant.
        EXPECT_EQ(child.ChildOyaID(), pc().value(QStringLiteral(
                                               "SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID'"))
                                          .toString());
        EXPECT_EQ(child.DataName(), QStringLiteral("わが家"));
        EXPECT_EQ(child.SyncRev(), 0);
        EXPECT_EQ(child.TerminalId(), QStringLiteral("Parent"));
        sets = child.GetDataSetFromChild();
    }
    // The phone book is closed: the rows stay readable.
    QStringList keys;
    for (const auto& [name, ds] : sets) keys << name;
    EXPECT_EQ(keys, (QStringList{"HIMOKU", "HINMEI", "PERSON", "SHOP", "SIWAKE", "SIWAKE_HEADER"}));

    for (const char* names : {"HINMEI", "SHOP", "PERSON"}) {
        zk::ds::TClientDataSet& ds = *sets.at(QLatin1String(names));
        // The expected count comes from the file itself, so the check holds whatever rows the
        // fixture's book has. The count finds lost rows, and the SYSTEM column below finds rows
        // that should have been filtered out.
        EXPECT_EQ(QString::number(ds.RecordCount()),
                  phone().value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SYSTEM = FALSE").arg(QLatin1String(names))))
            << names;
        EXPECT_FALSE(column(ds, QStringLiteral("SYSTEM")).contains(QStringLiteral("true"))) << names;
    }
    zk::ds::TClientDataSet& himoku = *sets.at(QStringLiteral("HIMOKU"));
    EXPECT_EQ(QString::number(himoku.RecordCount()),
              phone().value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE CODE >= 100")));
    for (const QString& code : column(himoku, QStringLiteral("CODE"))) EXPECT_GE(code.toInt(), 100);

    zk::ds::TClientDataSet& headers = *sets.at(QStringLiteral("SIWAKE_HEADER"));
    // Header 6, inserted above with style 1, must be missing here, which leaves header 5 from the
    // fixture's book.
    EXPECT_EQ(column(headers, QStringLiteral("DATANO")), QStringList{QStringLiteral("5")});
    EXPECT_EQ(column(headers, QStringLiteral("SHOPNAME")), QStringList{QStringLiteral("スーパーやまびこ")});

    zk::ds::TClientDataSet& lines = *sets.at(QStringLiteral("SIWAKE"));
    // Sorting by DATANO fixes the row order, so the lists below can be compared position by
    // position: 50, 51, 60, 61.
    lines.SetIndexFieldNames(QStringLiteral("DATANO"));
    // Of the four inserted lines, 60 (style 1) and 61 (style 4) come back, while 62 (style 9) and
    // 63 (style 3) are left out.
    EXPECT_EQ(column(lines, QStringLiteral("DATANO")), (QStringList{"50", "51", "60", "61"}));
    EXPECT_EQ(column(lines, QStringLiteral("HINMEINAME")), (QStringList{"<null>", "<null>", "卵", "卵"}));
    EXPECT_EQ(column(lines, QStringLiteral("SHOPNAME")),
              (QStringList{"スーパーやまびこ", "スーパーやまびこ", "<null>", "<null>"}));
    EXPECT_EQ(column(lines, QStringLiteral("PERSONNAME")), (QStringList{"<null>", "<null>", "共同", "共同"}));
    // Money columns are currency, exact to four decimals.
    lines.First();
    EXPECT_EQ(lines.FieldByName(QStringLiteral("KINGAKU")).DataType(), zk::ds::TFieldType::ftCurrency);
    EXPECT_EQ(lines.FieldByName(QStringLiteral("KINGAKU")).Value().value<zk::Currency>(),
              zk::Currency::fromRaw(12345678));
}

TEST_F(PhoneChild, MissingIdentityRowsAndEveryFormOfTheRevision)
{
    const struct {
        const char* name;
        const char* statement;  // applied to a fresh copy
        // -2 is only a mark in this table for "GetDataInfo throws"; SyncRev() is not expected to
        // return it.
        int syncRev;            // -2: a conversion error
        // False only for the first case, where the rows are deleted and every identity text must
        // read as empty without an error.
        bool identityKept;
    } cases[] = {
        {"missing rows", "DELETE FROM SETTING WHERE SECTION = 'Data' AND IDENT <> 'Version'", 0, false},
        {"empty revision", "UPDATE SETTING SET SETVALUE = '' WHERE SECTION = 'Data' AND IDENT = 'SYNC_REV'", 0, true},
        {"null revision", "UPDATE SETTING SET SETVALUE = NULL WHERE SECTION = 'Data' AND IDENT = 'SYNC_REV'", 0, true},
        {"a number", "UPDATE SETTING SET SETVALUE = '12' WHERE SECTION = 'Data' AND IDENT = 'SYNC_REV'", 12, true},
        {"no number", "UPDATE SETTING SET SETVALUE = 'abc' WHERE SECTION = 'Data' AND IDENT = 'SYNC_REV'", -2, true},
        {"a fraction", "UPDATE SETTING SET SETVALUE = '1.5' WHERE SECTION = 'Data' AND IDENT = 'SYNC_REV'", -2, true},
    };
    const QString pristine = folder.file(QStringLiteral("pristine.ib"));
    ASSERT_TRUE(QFile::copy(phoneFile, pristine));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::copy never overwrites, so the file changed by the previous case has to go first.
        // The child of that case was destroyed at the end of its turn and no longer uses it.
        QFile::remove(phoneFile);
        ASSERT_TRUE(QFile::copy(pristine, phoneFile));
        phone().sql(QString::fromUtf8(c.statement));
        TDatModChild child;
        child.OpenChildConnection(phoneFile);
        // Text that is no whole number must raise an error and not be read as 0 or cut short:
        // '1.5' may not become 1. Nothing more is checked on such a child.
        if (c.syncRev == -2) {
            EXPECT_THROW(child.GetDataInfo(), zk::EConvertError);
            continue;
        }
        child.GetDataInfo();
        EXPECT_EQ(child.SyncRev(), c.syncRev);
        EXPECT_EQ(child.ChildDBId(), c.identityKept ? QStringLiteral("PHONE-1") : QString());
        EXPECT_EQ(child.TerminalId(), c.identityKept ? QStringLiteral("Parent") : QString());
        EXPECT_EQ(child.DataName(), c.identityKept ? QStringLiteral("わが家") : QString());
        EXPECT_EQ(child.ChildOyaID().isEmpty(), !c.identityKept);
    }
}

TEST_F(PhoneChild, ABookWithAConnectTriggerOpensWithoutRunningIt)
{
    // The exception must exist before the trigger that names it. The trigger comes last, because
    // from then on a plain connection to this file fails.
    phone().sql(QStringLiteral("CREATE EXCEPTION E_OUTSIDE 'outside code ran'"));
    phone().sql(QStringLiteral("CREATE TRIGGER OUTSIDE_ON_CONNECT ON CONNECT AS BEGIN EXCEPTION E_OUTSIDE; END"));
    // The trigger is there: a plain attachment runs it and is refused.
    EXPECT_THROW(phone().rows(QStringLiteral("SELECT 1 FROM RDB$DATABASE")), zk::db::DatabaseError);
    TDatModChild child;
    child.OpenChildConnection(phoneFile);
    child.GetDataInfo();
    EXPECT_EQ(child.ChildDBId(), QStringLiteral("PHONE-1"));
    // Reading the tables as well shows that the connection stays usable, not merely that it
    // opened.
    EXPECT_EQ(child.GetDataSetFromChild().size(), 6u);
}

TEST_F(PhoneChild, AFileThatIsNoBookRaisesTheEnginesError)
{
    QFile junk(phoneFile);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncate has removed the real book, so the file holds nothing but 40000 bytes of 'z', and
    // the open must fail on content and not on a missing file.
    junk.write(QByteArray(40000, 'z'));
    junk.close();
    TDatModChild child;
    EXPECT_THROW(child.OpenChildConnection(phoneFile), zk::db::DatabaseError);
    // The same child is used again after its failed open. The second attempt must fail as well,
    // and the last check makes sure that trying to open a missing book does not create one.
    EXPECT_THROW(child.OpenChildConnection(folder.file(QStringLiteral("missing.ib"))), zk::db::DatabaseError);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("missing.ib"))));
}
