/*
 * Converts the records of a small data set with TDataSetToAscii and compares the result, mostly as
 * CP932 bytes, with the expected text. A conversion walks the records, turns each checked field
 * into text, lets the events change it and writes it either delimited or in fixed columns. Field
 * settings are reached by position through FeildInfo and changed in place. SetDataSet is called
 * once the fields are set up, and again after one is hidden. The tests also check what is left
 * behind afterwards: cursor positions, enabled controls, messages and the file on disk.
 */
#include "DataSetToAscii.h"

#include "Cp932.h"
#include "DataFormat.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using zk::Currency;
using zk::ds::TClientDataSet;
using zk::ds::TFieldType;

// Shop, count, day and amount; shown as 氏名, 数, 日付, 金額.
class DataSetToAsciiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.AddField(QStringLiteral("NAME"), TFieldType::ftString, 10).SetDisplayLabel(QStringLiteral("氏名"));
        ds.AddField(QStringLiteral("QTY"), TFieldType::ftInteger).SetDisplayLabel(QStringLiteral("数"));
        ds.AddField(QStringLiteral("DAY"), TFieldType::ftDate).SetDisplayLabel(QStringLiteral("日付"));
        ds.AddField(QStringLiteral("AMOUNT"), TFieldType::ftCurrency).SetDisplayLabel(QStringLiteral("金額"));
        ds.CreateDataSet();
        add(QStringLiteral("田中"), 5, QDate(2024, 4, 1), Currency::fromInt(1500));
        add(QStringLiteral("ab\"c"), 42, QDate(), Currency::parse(u"-20.5"));
        ds.First();
        conv.SetDataSet(&ds);
        conv.SetFileName(file);
    }
    void add(const QString& name, int qty, const QDate& day, Currency amount)
    {
        ds.Append();
        ds.FieldByName(QStringLiteral("NAME")).SetAsString(name);
        ds.FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
        ds.FieldByName(QStringLiteral("DAY")).SetAsDate(day);
        ds.FieldByName(QStringLiteral("AMOUNT")).SetAsCurrency(amount);
        ds.Post();
    }
    // Widths of the four columns, for fixed files.
    void widths(std::initializer_list<int> w)
    {
        // Writes through the pointer into the converter's own list, so the widths stay set until
        // the next call; a fifth value would throw EFieldListRangeError.
        int i = 0;
        for (int v : w) conv.FeildInfo(i++)->Width = v;
    }
    void expectFile(const QString& text) { EXPECT_EQ(zk::test::FileBytes(file), zk::Cp932::encode(text)); }

    zk::test::TempFolder dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    QString file = dir.file(QStringLiteral("出力.txt"));
    TClientDataSet ds;
    TDataSetToAscii conv;
};

TEST_F(DataSetToAsciiTest, DelimitedFileWithHeaderAndFieldNames)
{
    conv.SetHeader(QStringLiteral("家計簿 2024"));
    conv.SetAddFieldName(true);
    EXPECT_EQ(conv.ConvertExecute(), 2);
    // Texts and dates are quoted, numbers are not; a shown amount that holds
    // the delimiter is quoted all the same, or it would split into two columns.
    expectFile(QStringLiteral("家計簿 2024\r\n"
                              "\"氏名\",\"数\",\"日付\",\"金額\"\r\n"
                              "\"田中\",5,\"2024/04/01\",\"1,500\"\r\n"
                              "\"ab\"\"c\",42,\"\",-21\r\n"));
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(DataSetToAsciiTest, PlainTextsWithoutQuotesOrDelimiter)
{
    conv.SetAsDisplayText(false);
    // A null QChar turns quoting off, and the quote in ab"c is then written once instead of
    // doubled.
    conv.SetQuoteChar(QChar());
    conv.SetDelimiter(u'\t');
    conv.ConvertExecute();
    expectFile(QStringLiteral("田中\t5\t2024/04/01\t1500\r\n"
                              "ab\"c\t42\t\t-20.5\r\n"));
    // Without a delimiter the columns run together: 田中, 5, 2024/04/01 and 1500 become one string,
    // and the blank day leaves no trace.
    conv.SetDelimiter(QChar());
    conv.ConvertExecute();
    expectFile(QStringLiteral("田中52024/04/011500\r\n"
                              "ab\"c42-20.5\r\n"));
}

TEST_F(DataSetToAsciiTest, FixedColumns)
{
    struct Case {
        const char* name;
        // Widths leave out the quotes: ab"c fills 4 of 5 bytes even though it is written as ab""c
        // between quotes. With a recordSize of 30, the first line holds 6 + 2 + 12 + 5 bytes and
        // three commas, 28 in total, and gets two spaces; the second holds 29 and gets one. A
        // recordSize of 0 adds no padding.
        int widthName, widthQty, widthDay, widthAmount, recordSize;
        bool displayText;
        QString expected;
    };
    // Widths count CP932 bytes: 田中 takes 4 of 5. Too long a value becomes
    // stars; numbers stand right, quoted texts are padded inside the quotes.
    const Case cases[] = {
        {"width5", 5, 5, 12, 9, 0, true,
         QStringLiteral("\"田中 \",    5,\"2024/04/01  \",    1,500\r\n"
                        "\"ab\"\"c \",   42,\"            \",      -21\r\n")},
        {"narrow", 3, 1, 12, 9, 0, true,
         QStringLiteral("***,5,\"2024/04/01  \",    1,500\r\n"
                        "***,*,\"            \",      -21\r\n")},
        // A record size pads each line with spaces to that many bytes.
        {"recordSize", 4, 2, 10, 5, 30, true,
         QStringLiteral("\"田中\", 5,\"2024/04/01\",1,500  \r\n"
                        "\"ab\"\"c\",42,\"          \",  -21 \r\n")},
        // Plain values: the amount to its precision (the currency decimals, 0).
        {"plain", 5, 5, 12, 9, 0, false,
         QStringLiteral("\"田中 \",    5,\"2024/04/01  \",     1500\r\n"
                        "\"ab\"\"c \",   42,\"            \",      -21\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conv.SetFiletype(ftFixed);
        conv.SetAsDisplayText(c.displayText);
        // One converter serves the four cases, so each pass sets its options anew; the record size
        // has to go back to 0 for the last case after 30 in the one before.
        conv.SetRecordSize(c.recordSize);
        widths({c.widthName, c.widthQty, c.widthDay, c.widthAmount});
        conv.ConvertExecute();
        expectFile(c.expected);
    }
}

TEST_F(DataSetToAsciiTest, FixedFloatsToTheirPrecision)
{
    conv.SetFiletype(ftFixed);
    conv.SetAsDisplayText(false);
    conv.SetDelimiter(QChar());
    for (int i = 0; i < 3; ++i) conv.FeildInfo(i)->Checked = false;
    TFieldInfo* amount = conv.FeildInfo(3);
    EXPECT_EQ(amount->Width, 8);      // the bytes of the value in a record
    EXPECT_EQ(amount->Precision, 0);  // the currency decimals
    amount->Precision = 2;
    conv.ConvertExecute();
    expectFile(QStringLiteral(" 1500.00\r\n  -20.50\r\n"));
    // -20.50 is exactly 6 bytes and still fits; 1500.00 needs 7 and is replaced by six stars.
    amount->Width = 6;
    conv.ConvertExecute();
    expectFile(QStringLiteral("******\r\n-20.50\r\n"));
}

TEST_F(DataSetToAsciiTest, HiddenFirstFieldStartsLinesWithTheSecond)
{
    ds.FieldByName(QStringLiteral("NAME")).SetVisible(false);
    // The data set is handed over again after the change, and the new list starts with QTY; no
    // delimiter is written for the hidden NAME.
    conv.SetDataSet(&ds);
    conv.SetAddFieldName(true);
    conv.ConvertExecute();
    expectFile(QStringLiteral("\"数\",\"日付\",\"金額\"\r\n"
                              "5,\"2024/04/01\",\"1,500\"\r\n"
                              "42,\"\",-21\r\n"));
}

TEST_F(DataSetToAsciiTest, EventsRewriteValuesAndFillCalculatedColumns)
{
    TFieldList list = conv.FieldList();
    list.resize(2);  // NAME, QTY
    // A null first member marks a column without a field of its own: its text comes from
    // OnCalcFieldEvent, while NAME and QTY go through OnConvertField.
    list.push_back(TFieldInfo{nullptr, QStringLiteral("区分"), true, 3, 0});
    // FieldList() was copied into a local, so the shortened list has no effect until it is handed
    // back.
    conv.SetFieldList(list);
    conv.SetAddFieldName(true);
    QList<int> positions;
    conv.OnConvertField = [&](int pos, zk::ds::TField& f, int&, bool& needQuote, QString& text) {
        positions.append(pos);
        if (f.FieldName() == QLatin1String("QTY")) {
            // The text arrives already converted, so 5 becomes 5個. Numbers are written without
            // quotes by default, and needQuote adds them.
            text = QStringLiteral("%1個").arg(text);
            needQuote = true;
        }
    };
    conv.OnCalcFieldEvent = [&](int pos, const QString& name, int&, bool& needQuote, QString& text) {
        positions.append(pos);
        text = name + QString::number(pos);
        needQuote = false;
    };
    conv.ConvertExecute();
    expectFile(QStringLiteral("\"氏名\",\"数\",\"区分\"\r\n"
                              "\"田中\",\"5個\",区分2\r\n"
                              "\"ab\"\"c\",\"42個\",区分2\r\n"));
    EXPECT_EQ(positions, (QList<int>{0, 1, 2, 0, 1, 2}));
}

TEST_F(DataSetToAsciiTest, FieldListsAreSharedUntilReplaced)
{
    EXPECT_EQ(conv.DataSetFeildCount(), 4);
    EXPECT_EQ(conv.FeildInfo(0)->FieldName, QStringLiteral("氏名"));
    EXPECT_EQ(conv.FeildInfo(0)->Width, 11);  // a string's size plus its terminating byte
    conv.FeildInfo(1)->Checked = false;
    EXPECT_FALSE(conv.DataSetFeildInfo(1)->Checked);
    // Handing the converter its own list is enough to part the two: later changes through
    // FeildInfo no longer reach DataSetFeildInfo, which still holds the false set before.
    conv.SetFieldList(conv.FieldList());
    conv.FeildInfo(1)->Checked = true;
    EXPECT_FALSE(conv.DataSetFeildInfo(1)->Checked);

    for (int bad : {-1, 4}) {
        try {
            conv.FeildInfo(bad);
            ADD_FAILURE() << bad;
        } catch (const EFieldListRangeError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("範囲外です"));
        }
        EXPECT_THROW(conv.DataSetFeildInfo(bad), EFieldListRangeError);
    }
}

TEST_F(DataSetToAsciiTest, ReferDataSetPicksRecordsByKey)
{
    TClientDataSet keys;
    keys.AddField(QStringLiteral("name"), TFieldType::ftString, 10);
    keys.CreateDataSet();
    for (const QString& k : {QStringLiteral("ab\"c"), QString(), QStringLiteral("無い"), QStringLiteral("田中")}) {
        keys.Append();
        if (!k.isNull()) keys.FieldByName(QStringLiteral("name")).SetAsString(k);
        keys.Post();
    }
    keys.First();
    keys.Next();
    // Now both cursors stand on record 2, away from the start, so the RecNo checks below can tell
    // that the conversion restores them.
    ds.Last();
    conv.SetReferDataSet(&keys);
    conv.SetReferFieldName(QStringLiteral("NAME"));
    // A NULL key is passed over; a key without a record writes nothing.
    EXPECT_EQ(conv.ConvertExecute(), 2);
    // Lines follow the order of the keys, not that of ds: ab"c comes before 田中. The key field is
    // called name in keys and is found as NAME.
    expectFile(QStringLiteral("\"ab\"\"c\",42,\"\",-21\r\n\"田中\",5,\"2024/04/01\",\"1,500\"\r\n"));
    EXPECT_EQ(keys.RecNo(), 2);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_FALSE(keys.ControlsDisabled());
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(DataSetToAsciiTest, MissingReferFieldIsReportedAndNothingWritten)
{
    TClientDataSet keys;
    keys.AddField(QStringLiteral("OTHER"), TFieldType::ftString, 10);
    keys.CreateDataSet();
    conv.SetReferDataSet(&keys);
    conv.SetReferFieldName(QStringLiteral("NAME"));
    EXPECT_EQ(conv.ConvertExecute(), 0);
    conv.SetReferDataSet(nullptr);  // only the field name given
    EXPECT_EQ(conv.ConvertExecute(), 0);
    EXPECT_FALSE(QFile::exists(file));
    // Two runs, two identical messages: the missing field and the missing key data set are
    // reported alike.
    EXPECT_EQ(prompt.asked, QStringList(2, QStringLiteral("NAME存在しないフィールド名です。")));
}

TEST_F(DataSetToAsciiTest, ConvertToStringStopsAfterCountAndStaysThere)
{
    for (int i = 3; i <= 10; ++i) add(QStringLiteral("n%1").arg(i), i, QDate(), Currency());
    ds.First();
    conv.SetAddFieldName(true);
    conv.SetHeader(QStringLiteral("not in strings"));
    QStringList lines{QStringLiteral("old")};
    // Drops the old content, leaves out the header and writes the field names plus three records;
    // the count does not include the line of names.
    conv.ConvertToString(lines, 3);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("\"氏名\",\"数\",\"日付\",\"金額\""),
                                  QStringLiteral("\"田中\",5,\"2024/04/01\",\"1,500\""),
                                  QStringLiteral("\"ab\"\"c\",42,\"\",-21"), QStringLiteral("\"n3\",3,\"\",0")}));
    EXPECT_EQ(ds.RecNo(), 3);
    // 0 means no limit. Conversion starts again from the first record although the cursor stood on
    // 3: one line of names plus ten records make 11.
    conv.ConvertToString(lines, 0);
    EXPECT_EQ(lines.size(), 11);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(DataSetToAsciiTest, UnmappableCharactersAreCountedAndAFailedWriteKeepsTheOldFile)
{
    add(QStringLiteral("김😀"), 1, QDate(), Currency());
    conv.SetFileName(dir.file(QString(250, u'x')));  // too long a name for the temporary file
    {
        QFile old(conv.FileName());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ds.Last();
    EXPECT_THROW(conv.ConvertExecute(), EExportFileError);
    EXPECT_EQ(zk::test::FileBytes(conv.FileName()), "old");
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_TRUE(prompt.asked.isEmpty());

    conv.SetFileName(file);
    EXPECT_EQ(conv.ConvertExecute(), 3);
    EXPECT_TRUE(zk::test::FileBytes(file).endsWith(zk::Cp932::encode(QStringLiteral("\"??\",1,\"\",0\r\n"))));
    EXPECT_EQ(prompt.asked,
              QStringList{QStringLiteral("Shift_JIS (CP932) で表せない 2 文字を「?」に置き換えて保存しました。")});
}

TEST_F(DataSetToAsciiTest, NothingWithoutDataSetOrFileName)
{
    // This converter has a file name but no data set; conv below has a data set but no name.
    // Either way the result is 0.
    TDataSetToAscii none;
    none.SetFileName(file);
    EXPECT_EQ(none.ConvertExecute(), 0);
    conv.SetFileName(QString());
    EXPECT_EQ(conv.ConvertExecute(), 0);
    EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
