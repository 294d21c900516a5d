// A provider on a real book: filling a dataset and writing its delta back.
#include "DataSetBook.h"
#include "FbError.h"

using namespace zk::ds;

namespace {

// Gives each test a provider that reads SIWAKE in DATANO order and a dataset attached to it. Edits
// gather in the dataset's change log until they are applied; bikou and count then query the table
// itself, so an assertion sees what was written and not what the dataset holds in memory.
class ProviderTest : public DataSetBookTest {
protected:
    void SetUp() override
    {
        // The base comes first because the provider is built on *db.
        DataSetBookTest::SetUp();
        provider = std::make_unique<TDataSetProvider>(*db);
        provider->SetSQL(QStringLiteral("SELECT * FROM SIWAKE ORDER BY DATANO"));
        ds.SetName(QStringLiteral("SiwakeClt"));
        ds.SetProvider(provider.get());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the dataset was given a bare pointer to the provider, and the
        // provider works on the base's connection, so each is let go before what it relies on.
        ds.Close();
        provider.reset();
        DataSetBookTest::TearDown();
    }
    // Leaves one posted change in the change log; nothing is written until ApplyUpdates. A failed
    // ASSERT_TRUE returns from this helper only, so the calling test runs on without the edit.
    void edit(int dataNo, const char* field, const QVariant& v)
    {
        ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), dataNo));
        ds.Edit();
        ds.FieldByName(QString::fromLatin1(field)).SetValue(v);
        ds.Post();
    }
    QString bikou(int dataNo)
    {
        return value(QStringLiteral("SELECT BIKOU FROM SIWAKE WHERE DATANO = %1").arg(dataNo)).toString();
    }
    int count() { return value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(); }
    // The audit columns guard the row, as the book's editing datasets do.
    void guardWithAuditColumns()
    {
        // Call it only after Open: the fields are made from the query and do not exist before.
        // pfInKey puts the old values of both columns beside DATANO in the condition that finds
        // the row.
        for (const char* name : {"UPDATEUSER", "UPDATETIME"})
            ds.FieldByName(QString::fromLatin1(name)).SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
    }

    std::unique_ptr<TDataSetProvider> provider;
    TClientDataSet ds;
};

TEST_F(ProviderTest, OpeningMakesFieldsFromTheColumnsWithTheTablesKey)
{
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 3);
    struct Case {
        const char* name;
        TFieldType type;
        int size;
        TProviderFlags flags;
    };
    // DATANO alone carries pfInKey, taken from the table's primary key, and the size is nonzero
    // only for the string column.
    const Case cases[] = {
        {"DATANO", TFieldType::ftInteger, 0, pfInUpdate | pfInWhere | pfInKey},
        {"GYONO", TFieldType::ftSmallint, 0, pfInUpdate | pfInWhere},
        {"KINGAKU", TFieldType::ftFloat, 0, pfInUpdate | pfInWhere},
        {"BIKOU", TFieldType::ftString, 40, pfInUpdate | pfInWhere},
        {"UPDATETIME", TFieldType::ftDateTime, 0, pfInUpdate | pfInWhere},
        {"DELETED", TFieldType::ftBoolean, 0, pfInUpdate | pfInWhere},
    };
    for (const Case& c : cases) {
        const TField& f = ds.FieldByName(QString::fromLatin1(c.name));
        EXPECT_EQ(f.DataType(), c.type) << c.name;
        EXPECT_EQ(f.Size(), c.size) << c.name;
        EXPECT_EQ(f.ProviderFlags(), c.flags) << c.name;
        EXPECT_EQ(f.OriginTable(), QStringLiteral("SIWAKE"));
    }
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);  // fields made from the query go with it

    // Fields of the caller's own: money read exactly, a joined column without
    // flags, a display-only field the query does not fill.
    ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("OtherBikou"), TFieldType::ftString, 40).SetProviderFlags({});
    ds.AddField(QStringLiteral("RecPos"), TFieldType::ftInteger, 0, TFieldKind::fkInternalCalc);
    ds.AddField(QStringLiteral("JoinedName"), TFieldType::ftString, 40, TFieldKind::fkInternalCalc);
    ds.SetCommandText(QStringLiteral("SELECT M.DATANO, M.KINGAKU, O.BIKOU AS OtherBikou, M.BIKOU AS JoinedName FROM SIWAKE M "
                                     "LEFT JOIN SIWAKE O ON O.DATANO = M.DATANO + 1 WHERE M.DATANO >= :FROMNO"));
    // From 2 on, rows 2 and 3 remain. Row 2 joins row 3, so its OtherBikou is "line3"; row 3 has
    // no row 4 to join.
    ds.SetParam(QStringLiteral("FROMNO"), 2);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("KINGAKU")).Value().value<zk::Currency>(), zk::Currency::fromInt(2000));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("OtherBikou")).AsString(), QStringLiteral("line3"));
    // The caller added DATANO without naming flags, so Open must mark the key on the caller's own
    // fields too.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("DATANO")).ProviderFlags().has(pfInKey));
    // RecPos and JoinedName are both fkInternalCalc; what differs is that the query has a column
    // named JoinedName and none named RecPos.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("RecPos")).IsNull());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("JoinedName")).AsString(), QStringLiteral("line2"));  // kept in memory only
    ds.Close();
    // Fields the caller added outlive Close, unlike those made from the query, which left a count
    // of 0 above.
    EXPECT_EQ(ds.FieldCount(), 5);
}

TEST_F(ProviderTest, ApplyWritesChangedFieldsInsertsAndDeletesByKey)
{
    ds.Open();
    edit(1, "BIKOU", QStringLiteral("書き換え"));
    ds.Append();
    ds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(4);
    ds.FieldByName(QStringLiteral("KINGAKU")).SetAsFloat(4000.5);
    ds.Post();
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 2));
    ds.Delete();
    // Another program changes another column of row 1 meanwhile: the update
    // by key writes only the changed column and keeps theirs.
    exec(&otherProgram(), "UPDATE SIWAKE SET KINGAKU = 1 WHERE DATANO = 1");

    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(bikou(1), QStringLiteral("書き換え"));
    EXPECT_EQ(value(QStringLiteral("SELECT KINGAKU FROM SIWAKE WHERE DATANO = 1")).toDouble(), 1.0);
    EXPECT_EQ(value(QStringLiteral("SELECT KINGAKU FROM SIWAKE WHERE DATANO = 4")).toDouble(), 4000.5);
    EXPECT_TRUE(value(QStringLiteral("SELECT BIKOU FROM SIWAKE WHERE DATANO = 4")).isNull());  // never assigned
    EXPECT_EQ(count(), 3);
    // The count of 3 proves little by itself, since one insert and one delete cancel out (3 + 1 -
    // 1); this shows that row 2 is the one gone.
    EXPECT_FALSE(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DATANO = 2")).toBool());
}

TEST_F(ProviderTest, AConflictFailsTheWholeApplyAndKeepsTheChangeLog)
{
    ds.Open();
    guardWithAuditColumns();
    edit(1, "BIKOU", QStringLiteral("mine 1"));
    edit(3, "BIKOU", QStringLiteral("mine 3"));
    // The new UPDATETIME is what makes the conflict: the old value held by the dataset no longer
    // matches, so row 3 is not found. A changed BIKOU alone would pass unnoticed, as that column
    // is not in the key.
    exec(&otherProgram(), "UPDATE SIWAKE SET BIKOU = 'theirs', UPDATETIME = TIMESTAMP '2024-05-02 08:00:00' "
                          "WHERE DATANO = 3");
    try {
        ds.ApplyUpdates(0);
        FAIL() << "applied over another program's change";
    } catch (const EUpdateError& e) {
        EXPECT_EQ(e.message(), RecordChangedMessage());
    }
    EXPECT_EQ(bikou(1), QStringLiteral("line1"));  // the provider's transaction rolled back
    EXPECT_EQ(bikou(3), QStringLiteral("theirs"));
    EXPECT_EQ(ds.ChangeCount(), 2);

    // Tolerating errors writes the rows that can be written and keeps the other.
    EXPECT_EQ(ds.ApplyUpdates(-1), 1);
    EXPECT_EQ(bikou(1), QStringLiteral("mine 1"));
    // The call returned the number of rows not written, 1 of 2. The written row leaves the change
    // log, and the refused one stays as a modification that can be applied again.
    EXPECT_EQ(ds.ChangeCount(), 1);
    ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), 3));
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::usModified);
}

TEST_F(ProviderTest, InTheCallersTransactionNothingIsCommittedForIt)
{
    zk::db::Transaction tx(*db);
    provider->SetTransaction(&tx);
    ds.Open();
    edit(2, "BIKOU", QStringLiteral("pending"));
    tx.start();
    // The delta goes straight to the provider instead of through ds.ApplyUpdates, so the dataset's
    // own change log stays as it was.
    TDeltaDataSet delta = ds.Delta();
    EXPECT_EQ(provider->ApplyUpdates(delta, 0), 0);
    // Still active means the provider neither committed nor rolled back; the rollback below then
    // takes the pending note away, and row 2 reads "line2" again.
    EXPECT_TRUE(tx.isActive());
    tx.rollback();
    EXPECT_EQ(bikou(2), QStringLiteral("line2"));
    EXPECT_EQ(ds.ChangeCount(), 1);  // applying a delta merges nothing
}

TEST_F(ProviderTest, HooksMayWriteRowsThemselvesOrTakeFailuresAsWritten)
{
    ds.Open();
    int updateData = 0, before = 0, errors = 0;
    provider->OnUpdateData = [&](TDeltaDataSet&) { ++updateData; };
    // Setting applied to true makes the provider skip the row. That holds for DATANO 9 only; the
    // insert of DATANO 1 goes on to the provider and fails on the existing key.
    provider->BeforeUpdateRecord = [&](TDeltaDataSet& d, TUpdateKind kind, bool& applied) {
        ++before;
        // The hook writes inserts itself; the rest is the provider's.
        applied = kind == TUpdateKind::ukInsert && d.FieldByName(QStringLiteral("DATANO")).NewValue().toInt() == 9;
    };
    provider->OnUpdateError = [&](TDeltaDataSet&, const zk::Exception&, TUpdateKind, TResolverResponse& r) {
        ++errors;
        // rrMerge counts the failed row as written: ApplyUpdates returns 0 and the row leaves the
        // change log although the table never got it.
        r = TResolverResponse::rrMerge;
    };
    // An empty change log writes nothing and runs no hook.
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    // The counters only go up, so a sum of 0 means that none of the three hooks ran.
    EXPECT_EQ(updateData + before + errors, 0);

    ds.Append();
    ds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(9);
    ds.Post();
    ds.Append();
    ds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(1);  // the key exists: -803
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(updateData, 1);
    // Once for each of the two inserts, while OnUpdateData ran once for the whole apply.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(count(), 3);  // neither row reached the table
    EXPECT_EQ(ds.ChangeCount(), 0);

    // Without a handler the engine's own error comes back, codes and all.
    provider->OnUpdateError = nullptr;
    provider->BeforeUpdateRecord = nullptr;
    ds.Append();
    ds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(2);
    ds.Post();
    try {
        ds.ApplyUpdates(0);
        FAIL();
    } catch (const zk::db::DatabaseError& e) {
        EXPECT_EQ(e.sqlCode(), -803);
    }
    EXPECT_EQ(ds.ChangeCount(), 1);
}

TEST_F(ProviderTest, RowsAreFoundByNullOldValuesAndNeverWithoutACondition)
{
    // Done before Open so that the dataset holds NULL as the old value. In SQL a comparison with =
    // NULL is never true, so the provider has to test for NULL or row 2 would not be found.
    exec(db.get(), "UPDATE SIWAKE SET UPDATEUSER = NULL WHERE DATANO = 2");
    ds.Open();
    guardWithAuditColumns();
    edit(2, "BIKOU", QStringLiteral("found"));
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(bikou(2), QStringLiteral("found"));

    // Takes pfInKey and pfInWhere from every field, DATANO included, which leaves nothing to build
    // a condition from. An UPDATE without one would change all three rows, so the apply has to
    // throw.
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).SetProviderFlags(pfInUpdate);
    edit(3, "BIKOU", QStringLiteral("everywhere?"));
    EXPECT_THROW(ds.ApplyUpdates(0), EUpdateError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE BIKOU = 'everywhere?'")).toInt(), 0);
}

TEST_F(ProviderTest, RefreshReadsTheRowsAgainForEveryCursor)
{
    ds.Open();
    TClientDataSet clone;
    clone.CloneCursor(ds);
    exec(&otherProgram(), "INSERT INTO SIWAKE (DATANO, BIKOU) VALUES (7, 'new')");
    edit(1, "BIKOU", QStringLiteral("unsaved"));
    // Refresh refuses while a change is pending, since reading the rows again would lose it; after
    // CancelUpdates it goes through.
    EXPECT_THROW(ds.Refresh(), EDataSetError);
    ds.CancelUpdates();
    ds.Refresh();
    // Only ds was refreshed, yet the clone sees the three rows plus the new one, because both
    // cursors share the same rows.
    EXPECT_EQ(clone.RecordCount(), 4);
    EXPECT_TRUE(clone.Locate(QStringLiteral("BIKOU"), QStringLiteral("new")));
}

}  // namespace
