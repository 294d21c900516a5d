// Stamping changed rows before a save, numbering new journal lines, and a
// save through the main data module's delta applier.
#include "DatMod.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "Exceptions.h"
#include "Provider.h"
#include "TestDatabases.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace zk::ds;

namespace {

// The same moment as in the INSERT of the fixture, so a line that still shows it has not been
// stamped since it was read.
const QDateTime kReadStamp(QDate(2024, 5, 1), QTime(12, 0));

// Gives each test a SIWAKE table with three lines stamped by hanako and a client dataset that has
// read them. Edits stay in the dataset until a test applies its delta through dm.
class DatModStampTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // UpdateUserName is global. It is saved here and restored in TearDown, so that tester does
        // not leak into other tests.
        savedUser = UpdateUserName;
        UpdateUserName = QStringLiteral("tester");
        zk::db::ConnectionParams p;
        p.database = folder.file(QStringLiteral("book.fdb"));
        ASSERT_TRUE(zk::test::CopyEmptyDatabase(p.database));
        dm.MainConnection().setParams(p);
        dm.MainConnection().open();
        run("CREATE SEQUENCE SIWAKE");
        // The first number handed out after this is 101, which keeps new lines clear of the
        // existing 1 to 3.
        run("ALTER SEQUENCE SIWAKE RESTART WITH 100");
        run("CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY, GYONO SMALLINT, BIKOU VARCHAR(40), "
            "DELETED BOOLEAN NOT NULL, IDENTKEY INTEGER, UPDATEUSER VARCHAR(20) NOT NULL, UPDATETIME TIMESTAMP NOT NULL)");
        for (int i = 1; i <= 3; ++i)
            run(QStringLiteral("INSERT INTO SIWAKE VALUES (%1, %1, 'line%1', FALSE, 7, 'hanako', TIMESTAMP '2024-05-01 12:00:00')")
                    .arg(i));
        // The provider works on dm's main transaction, so what it writes is committed or rolled
        // back with dm.Commit and dm.RollBack.
        provider = std::make_unique<TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
        provider->SetSQL(QStringLiteral("SELECT * FROM SIWAKE ORDER BY GYONO"));
        lines.SetProvider(provider.get());
        lines.Open();
        // Both stamp columns are flagged as values to write and as part of finding the row. The
        // flags sit on the fields of the open dataset, so they can be set only after Open().
        for (const char* name : {"UPDATEUSER", "UPDATETIME"})
            lines.FieldByName(QString::fromLatin1(name)).SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
    }
    void TearDown() override
    {
        // The dataset holds a plain pointer to the provider, so it is closed before the provider
        // is destroyed.
        lines.Close();
        provider.reset();
        UpdateUserName = savedUser;
    }
    void run(const QString& sql)
    {
        zk::db::Query q(dm.MainConnection());
        q.setSql(sql);
        q.execute();
    }
    void run(const char* sql) { run(QString::fromLatin1(sql)); }
    TField& f(const char* name) { return lines.FieldByName(QString::fromLatin1(name)); }
    // Changes the dataset only, not the table. If the line is not found, ASSERT_TRUE leaves this
    // helper but the calling test goes on.
    void edit(int dataNo, const char* field, const QVariant& v)
    {
        ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), dataNo));
        lines.Edit();
        f(field).SetValue(v);
        lines.Post();
    }
    // The new line gets a temporary number and no IDENTKEY or stamp. The stamp columns are NOT
    // NULL in the table, so the line cannot be saved until dm has filled them.
    void appendLine(int tempNo)
    {
        lines.Append();
        f("DATANO").SetAsInteger(tempNo);
        f("GYONO").SetAsInteger(9);
        f("DELETED").SetAsBoolean(false);
        lines.Post();
    }
    // Moves the cursor to the line it reads. It uses EXPECT because the ASSERT macros cannot be
    // used in a function that returns a value.
    std::pair<QString, QDateTime> stampOf(int dataNo)
    {
        EXPECT_TRUE(lines.Locate(QStringLiteral("DATANO"), dataNo));
        return {f("UPDATEUSER").AsString(), f("UPDATETIME").AsDateTime()};
    }

    QString savedUser;
    zk::test::TempFolder folder;
    // Declared before provider and lines, which use its connection, so it is destroyed after them.
    TDatMod dm;
    std::unique_ptr<TDataSetProvider> provider;
    TClientDataSet lines;
};

TEST_F(DatModStampTest, ARenumberedLineKeepsItsStampUnlessForced)
{
    dm.SetServerTime();
    const QDateTime now = dm.UpdateTime();
    ASSERT_TRUE(now.isValid());
    edit(2, "GYONO", 5);
    edit(3, "BIKOU", QStringLiteral("changed"));
    struct Case {
        int dataNo;
        bool force;
        QString user;
        QDateTime time;
    };
    const Case cases[] = {
        {2, false, QStringLiteral("hanako"), kReadStamp},  // only GYONO changed
        {3, false, QStringLiteral("tester"), now},
        {2, true, QStringLiteral("tester"), now},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataNo);
        ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), c.dataNo));
        dm.SetUserUpdateTime(lines, false, c.force);
        // The call has posted its change, so the caller is not left in edit mode.
        EXPECT_EQ(lines.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(stampOf(c.dataNo), std::make_pair(c.user, c.time));
    }
    // An unchanged line is stamped only when forced; a new one gets a new identity key.
    dm.SetUserUpdateTimeAll(lines, false, false);
    EXPECT_EQ(stampOf(1).first, QStringLiteral("hanako"));
    appendLine(-1);
    dm.SetUserUpdateTimeAll(lines, false, false);
    ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), -1));
    EXPECT_EQ(f("UPDATEUSER").AsString(), QStringLiteral("tester"));
    // appendLine set no IDENTKEY, so a value other than 0 can only come from the stamping.
    EXPECT_NE(f("IDENTKEY").AsInteger(), 0);
    dm.SetUserUpdateTimeAll(lines, false, true);
    EXPECT_EQ(stampOf(1).first, QStringLiteral("tester"));
}

TEST_F(DatModStampTest, NewLinesAreNumberedAndTheSaveWritesThem)
{
    appendLine(-1);
    appendLine(-2);
    edit(1, "BIKOU", QStringLiteral("edited"));
    // Numbering, stamping and writing share one transaction, so a failure between them could be
    // undone as a whole.
    dm.StartTransaction();
    dm.SetSiwakeDataNoUserUpdateTimeAll(lines, true);
    dm.DeltaApplyUpdates(TTableNo(2), lines, *provider, false);
    dm.Commit();
    // Run only after the commit: it drops the change log, and with it what would be needed to
    // apply the delta again.
    lines.MergeChangeLog();

    zk::db::Query q(dm.MainConnection());
    q.setSql(QStringLiteral("SELECT DATANO, UPDATEUSER, UPDATETIME FROM SIWAKE WHERE UPDATEUSER = 'tester' ORDER BY DATANO"));
    q.open();
    std::vector<int> written;
    while (q.next()) {
        written.push_back(q.field(0).asInt());
        EXPECT_EQ(q.field(2).asDateTime(), dm.UpdateTime());
    }
    EXPECT_EQ(written, (std::vector<int>{1, 101, 102}));
    EXPECT_EQ(lines.ChangeCount(), 0);
    // A line that already has its number keeps it.
    ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), 101));
    dm.SetSiwakeDataNo(lines);
    EXPECT_EQ(f("DATANO").AsInteger(), 101);
}

TEST_F(DatModStampTest, RemakeApplyDataNumbersOnASecondCursor)
{
    // A dataset without stamps: new rows are numbered, nothing is stamped.
    TClientDataSet plain;
    plain.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger);
    plain.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 40);
    plain.CreateDataSet();
    dm.RemakeApplyData(plain, TTableNo(2), QStringLiteral("DATANO"));  // nothing pending: nothing happens
    // 0 and -1 count as not yet numbered and become 101 and 102. 55 is a real number already and
    // is kept, without using up one from the sequence.
    for (int temp : {0, -1, 55}) {
        plain.Append();
        plain.FieldByName(QStringLiteral("DATANO")).SetAsInteger(temp);
        plain.Post();
    }
    plain.First();
    dm.RemakeApplyData(plain, TTableNo(2), QStringLiteral("DATANO"));
    EXPECT_EQ(plain.RecNo(), 1);  // the caller's cursor did not move
    std::vector<int> numbers;
    for (plain.First(); !plain.Eof(); plain.Next()) numbers.push_back(plain.FieldByName(QStringLiteral("DATANO")).AsInteger());
    EXPECT_EQ(numbers, (std::vector<int>{101, 102, 55}));

    // With stamps: modified rows are stamped too, even when filtered out of the caller's view.
    edit(3, "GYONO", 1);
    const TField& datano = f("DATANO");
    lines.SetFilter([&datano](const TRecordRef& r) { return r.Value(datano).toInt() != 3; });
    lines.SetFiltered(true);
    dm.RemakeApplyData(lines, TTableNo(2), QStringLiteral("DATANO"));
    lines.SetFiltered(false);
    EXPECT_EQ(stampOf(3).first, QStringLiteral("tester"));
    EXPECT_EQ(stampOf(2).first, QStringLiteral("hanako"));
}

TEST_F(DatModStampTest, AFailedNumberingLeavesTheLineAsItWas)
{
    // Without the sequence no number can be fetched, so SetSiwakeDataNo must fail.
    run("DROP SEQUENCE SIWAKE");
    appendLine(-1);
    try {
        dm.SetSiwakeDataNo(lines);
        FAIL();
    } catch (const zk::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("データ番号を取得できません"));
    }
    // The dataset is back in browse mode with the temporary number -1 intact, so the same line can
    // be numbered again later.
    EXPECT_EQ(lines.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(f("DATANO").AsInteger(), -1);
}

}  // namespace
