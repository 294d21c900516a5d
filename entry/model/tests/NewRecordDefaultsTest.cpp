// The defaults of new voucher headers and journal lines, on plain in-memory
// datasets (no book needed).
#include "NewRecordDefaults.h"

#include "ClientDataSet.h"
#include "DataSetTypes.h"
#include "DefineUnit.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace zk::ds;

namespace {

// Checks the values that the new-record handlers put into a fresh row, using datasets that are
// built field by field and attached to a handler through OnNewRecord. Append fires the handler, so
// the tests read the defaults from the row still being inserted, before any Post. The journal-line
// handler needs the full field list of makeLines, while the common one needs only the few fields
// shared with voucher headers. A field the handler expects but the dataset lacks makes Append
// fail.
void addFields(TClientDataSet& ds, std::initializer_list<std::pair<const char*, TFieldType>> fields)
{
    // Only string fields need a length; the other types take 0.
    for (const auto& [name, type] : fields) ds.AddField(QString::fromLatin1(name), type, type == TFieldType::ftString ? 40 : 0);
}

void makeLines(TClientDataSet& ds)
{
    using T = TFieldType;
    addFields(ds, {{"DATANO", T::ftInteger},       {"GYONO", T::ftSmallint},      {"RECDATE", T::ftDate},
                   {"KINGAKU", T::ftCurrency},     {"QUANTITY", T::ftFloat},      {"HINMEICODE", T::ftInteger},
                   {"SHOPCODE", T::ftInteger},     {"PERSONCODE", T::ftInteger},  {"KARICODE", T::ftSmallint},
                   {"KASICODE", T::ftSmallint},    {"ZEIATUKAI", T::ftSmallint},  {"ZEIRITU", T::ftCurrency},
                   {"RECEIPTNO", T::ftInteger},    {"CREDITGETUDO", T::ftDate},   {"RECKIND", T::ftSmallint},
                   {"STYLE", T::ftSmallint},       {"ORIGIN", T::ftSmallint},     {"RESERVED", T::ftBoolean},
                   {"BIKOU", T::ftString},         {"PAYGETUDO", T::ftDate},      {"PAYDATANO", T::ftInteger},
                   {"PAYKIND", T::ftSmallint},     {"RESERVEGETUDO", T::ftDate},  {"FIXED", T::ftBoolean},
                   {"DELETED", T::ftBoolean},      {"IDENTKEY", T::ftInteger},    {"UPDATEUSER", T::ftString},
                   {"UPDATETIME", T::ftDateTime}});
    // The handler is attached before the first Append, since it acts only at the moment a row is
    // created.
    ds.OnNewRecord = [](TClientDataSet& d) { SiwakeNewRecordSet(d); };
    ds.CreateDataSet();
}

TEST(NewRecordDefaults, JournalLineDefaults)
{
    TClientDataSet ds;
    makeLines(ds);
    ds.Append();
    // Stands for a field the handler must leave empty, which is not the same as a default of 0 or
    // false: SHOPCODE starts at 0 but KARICODE starts null.
    const QVariant null;
    const std::vector<std::pair<const char*, QVariant>> expected{
        {"GYONO", 0},         {"RECDATE", null},    {"KINGAKU", null},      {"QUANTITY", null},
        {"HINMEICODE", 0},    {"SHOPCODE", 0},      {"PERSONCODE", 0},      {"KARICODE", null},
        {"KASICODE", null},   {"ZEIATUKAI", 0},     {"ZEIRITU", null},      {"RECEIPTNO", 0},
        {"CREDITGETUDO", null}, {"RECKIND", 1},     {"STYLE", int(dsNormal)}, {"ORIGIN", int(ogKouza)},
        {"RESERVED", false},  {"BIKOU", null},      {"PAYGETUDO", null},    {"PAYDATANO", null},
        {"PAYKIND", 0},       {"RESERVEGETUDO", null}, {"FIXED", false},    {"DELETED", false},
        {"UPDATEUSER", QStringLiteral("Dummy")}, {"DATANO", null}};
    for (const auto& [name, value] : expected) {
        const QVariant v = ds.FieldByName(QString::fromLatin1(name)).Value();
        // Nullness is compared on its own because a null would also turn into an empty string. The
        // values are then compared as text, so that a smallint field and a plain int with the same
        // number match.
        EXPECT_EQ(v.isNull(), value.isNull()) << name;
        if (!value.isNull()) EXPECT_EQ(v.toString(), value.toString()) << name;
    }
    // The time is taken from the clock during Append, so the test allows five seconds either way
    // instead of an exact match.
    EXPECT_LE(qAbs(ds.FieldByName(QStringLiteral("UPDATETIME")).AsDateTime().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(NewRecordDefaults, EachNewRowDrawsItsOwnIdentityKey)
{
    TClientDataSet ds;
    makeLines(ds);
    QList<int> keys;
    for (int i = 0; i < 3; ++i) {
        ds.Append();
        // Gives each row a distinct number, -1 to -3, since the handler leaves DATANO null.
        ds.FieldByName(QStringLiteral("DATANO")).SetValue(-(i + 1));
        keys << ds.FieldByName(QStringLiteral("IDENTKEY")).AsInteger();
        ds.Post();
    }
    // The upper bound is exclusive and keeps a key within a signed 32-bit integer.
    for (int k : keys) {
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 2000000000);
    }
    // Fails only if all three keys are equal. Two equal keys are accepted, so uniqueness is not
    // something callers can count on.
    EXPECT_FALSE(keys[0] == keys[1] && keys[1] == keys[2]) << "three rows, one key";
}

TEST(NewRecordDefaults, VoucherHeaderDefaultsLeaveTheRestToTheCaller)
{
    TClientDataSet ds;
    using T = TFieldType;
    addFields(ds, {{"DATANO", T::ftInteger}, {"STYLE", T::ftSmallint}, {"RECKIND", T::ftSmallint},
                   {"DELETED", T::ftBoolean}, {"IDENTKEY", T::ftInteger}, {"UPDATEUSER", T::ftString},
                   {"UPDATETIME", T::ftDateTime}});
    // The common handler alone is attached here, so what the journal-line handler adds on top must
    // not appear.
    ds.OnNewRecord = [](TClientDataSet& d) { CommonNewRecordSet(d); };
    ds.CreateDataSet();
    ds.Append();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("RECKIND")).AsInteger(), 1);
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("DELETED")).AsBoolean());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("UPDATEUSER")).AsString(), QStringLiteral("Dummy"));
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("IDENTKEY")).IsNull());
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("UPDATETIME")).IsNull());
    // Number and style stay null even though the dataset has both fields; whoever creates the
    // header has to set them.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("DATANO")).IsNull());
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("STYLE")).IsNull());
}

TEST(NewRecordDefaults, AMissingFieldIsTheDatasetsFieldError)
{
    // RECKIND is the only field, so the handler fails on one of the others it writes, such as
    // DELETED or IDENTKEY.
    TClientDataSet ds;
    ds.AddField(QStringLiteral("RECKIND"), TFieldType::ftSmallint);
    ds.OnNewRecord = [](TClientDataSet& d) { CommonNewRecordSet(d); };
    ds.CreateDataSet();
    EXPECT_THROW(ds.Append(), EDataSetError);
    // The failed Append must be undone completely: back in browse state and with no half-filled
    // row left behind.
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 0);
}

}  // namespace
