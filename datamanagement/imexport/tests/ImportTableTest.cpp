// The import's own table: values of each type come back as written, a
// field first filled on a later row leaves the rows before it NULL, and
// reading a row by number never moves the current row.
#include "ImportTable.h"

#include "Exceptions.h"

#include <gtest/gtest.h>

using namespace zk::imexport;
using zk::ds::TFieldType;

namespace {

// Checks storing, clearing and copying of typed values in the import's in-memory table. The
// fixture declares seven fields of different types and then calls Reset, after which rows can be
// appended. Fields are reached by name and act on the table's current row, which Append, First,
// Next and SetRecNo set; the calls that take a row number leave it where it is. Each test fills
// three rows and then looks at them from different positions.
struct ImportTableTest : ::testing::Test {
    ImportTableTest()
    {
        t.AddField(QStringLiteral("No"), TFieldType::ftInteger);
        t.AddField(QStringLiteral("Code"), TFieldType::ftSmallint);
        t.AddField(QStringLiteral("Day"), TFieldType::ftDate);
        t.AddField(QStringLiteral("Amount"), TFieldType::ftCurrency);
        t.AddField(QStringLiteral("Note"), TFieldType::ftString);
        t.AddField(QStringLiteral("Ok"), TFieldType::ftBoolean);
        t.AddField(QStringLiteral("Stamp"), TFieldType::ftDateTime);
        t.Reset();
    }
    TImportField& f(const char* name) { return t.FieldByName(QLatin1String(name)); }
    TImportTable t;
};

TEST_F(ImportTableTest, ValuesComeBackAsWrittenAndUnwrittenFieldsStayNull)
{
    const QDateTime stamp(QDate(2024, 4, 5), QTime(12, 30));
    for (int i = 0; i < 3; ++i) {
        t.Append();
        f("No").SetValue(i + 1);
        if (i == 0) continue;  // every other field is first given a value on a later row
        f("Code").SetValue(QStringLiteral("-7"));  // brought to the field's type
        // The second row gets 5 April and the third 6 April; the amounts are 1200 and 2400 in the
        // same way.
        f("Day").SetValue(QDate(2024, 4, 4 + i));
        f("Amount").SetValue(QVariant::fromValue(zk::Currency::fromInt(1200 * i)));
        f("Note").SetValue(i == 1 ? QStringLiteral("昼") : QString());  // empty text is no value
        f("Ok").SetValue(i == 2);
        f("Stamp").SetValue(stamp);
    }
    ASSERT_EQ(t.RecordCount(), 3);
    t.First();
    for (const char* name : {"Code", "Day", "Amount", "Note", "Ok", "Stamp"})
        EXPECT_TRUE(f(name).IsNull()) << name;
    // A NULL amount reads as zero, so only IsNull tells a missing amount from a real 0.
    EXPECT_EQ(f("Amount").AsCurrency(), zk::Currency());
    t.Next();
    EXPECT_EQ(f("No").AsInteger(), 2);
    EXPECT_EQ(f("Code").Value(), QVariant(-7));
    EXPECT_EQ(f("Day").AsDate(), QDate(2024, 4, 5));
    EXPECT_EQ(f("Amount").AsString(), QStringLiteral("1200"));
    EXPECT_EQ(f("Note").AsString(), QStringLiteral("昼"));
    // False is a written value with a text of its own, unlike a field that was not filled.
    EXPECT_EQ(f("Ok").AsString(), QStringLiteral("False"));
    EXPECT_EQ(f("Stamp").Value().toDateTime(), stamp);
    t.Next();
    EXPECT_TRUE(f("Note").IsNull());
    EXPECT_TRUE(f("Ok").AsBoolean());
    // An invalid QVariant clears a field that already had a value.
    f("Code").SetValue(QVariant());
    EXPECT_TRUE(f("Code").IsNull());

    // A value outside the field's range is refused and the old one stays.
    t.SetRecNo(1);
    // 40000 is above 32,767, the largest value of a 16-bit field, and the text in the next line is
    // no date. Both must throw before anything is stored, so -7 and 5 April are still there
    // afterwards.
    EXPECT_THROW(f("Code").SetValue(40000), zk::EConvertError);
    EXPECT_THROW(f("Day").SetValue(QStringLiteral("no day")), zk::EConvertError);
    EXPECT_EQ(f("Code").AsInteger(), -7);
    EXPECT_EQ(f("Day").AsDate(), QDate(2024, 4, 5));
}

TEST_F(ImportTableTest, RowsReadByNumberCopiedAndDroppedLeaveTheRestAlone)
{
    for (int i = 0; i < 3; ++i) {
        t.Append();
        f("No").SetValue(i + 1);
        f("Note").SetValue(QStringLiteral("n%1").arg(i + 1));
    }
    // Row numbers count from 0, so this is the row whose No is 2.
    t.SetRecNo(1);
    EXPECT_EQ(f("No").AsIntegerAt(2), 3);
    EXPECT_EQ(f("Note").AsStringAt(0), QStringLiteral("n1"));
    EXPECT_EQ(f("No").AsInteger(), 2) << "reading another row moved the current one";

    TImportTable copy;
    // The copy gets the same fields in the same order and, like the fixture, is Reset before its
    // first row.
    for (int i = 0; i < t.FieldCount(); ++i) copy.AddField(t.Fields(i).FieldName(), t.Fields(i).DataType());
    copy.Reset();
    copy.Append();
    // Set beforehand because the source row has no Code; the copy must skip that NULL and keep the
    // 5.
    copy.FieldByName(QStringLiteral("Code")).SetValue(5);
    // Copies row 2 of the source, the one with No 3, although the source's current row is 1.
    copy.CopyValuesFrom(t, 2);
    EXPECT_EQ(copy.FieldByName(QStringLiteral("No")).AsInteger(), 3);
    EXPECT_EQ(copy.FieldByName(QStringLiteral("Note")).AsString(), QStringLiteral("n3"));
    EXPECT_EQ(copy.FieldByName(QStringLiteral("Code")).AsInteger(), 5) << "a NULL of the source overwrote a value";

    t.DropLast();
    ASSERT_EQ(t.RecordCount(), 2);
    // The new row takes the place of the dropped one, where 3 and n3 would show up if the old
    // values had stayed.
    t.Append();
    EXPECT_TRUE(f("No").IsNull()) << "a dropped row's value came back";
    EXPECT_TRUE(f("Note").IsNull());
    t.Reset();
    EXPECT_EQ(t.RecordCount(), 0);
    // An emptied table is at its end at once, so a loop that runs until Eof does nothing.
    EXPECT_TRUE(t.Eof());
    // FieldByName returns a reference and so has no way to say "not found" except by throwing.
    EXPECT_THROW(t.FieldByName(QStringLiteral("Nothing")), zk::Exception);
}

}  // namespace
