/*
 * Exports small tables through TCsvExport into a temporary folder and compares the written bytes
 * with expected CP932 text. The parameterised suite pushes one fixed table through four
 * combinations of quote character, separator and values or shown texts; the single tests cover the
 * encoding, replaced characters, missing settings and a failed write. Each fixture puts a
 * ScriptedPrompt in scope, whose asked list tells which messages the export raised.
 */
#include "CsvExport.h"

#include "Cp932.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using zk::Currency;

// Tests that build their expectation here check the layout of the file rather than the code page,
// because the expected text is encoded by the library too; the code page itself is pinned by the
// literal bytes in TextIsCp932NotUtf8.
QByteArray cp932(const QString& s)
{
    return zk::Cp932::encode(s);
}

struct CsvCase {
    const char* name;
    bool useText;
    // A zero quote character switches quoting off, and then quotes inside a text are no longer
    // doubled.
    char16_t quote;
    char16_t terminator;
    QString expected;  // the file's text; compared as CP932 bytes
};

class CsvFormat : public ::testing::TestWithParam<CsvCase> {
protected:
    zk::test::TempFolder dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
};

TEST_P(CsvFormat, WritesExactBytes)
{
    const CsvCase& c = GetParam();
    TCsvExport e;
    e.SetFileName(dir.file(QStringLiteral("明細.csv")));
    e.SetUseText(c.useText);
    e.SetQuoteChar(QChar(c.quote));
    e.SetFieldTermiNator(QChar(c.terminator));
    // Shows up only in the shownTexts case, where 1 April 2024 becomes 4/1/2024; the cases that
    // write values give 2024/04/01 in spite of it.
    e.SetSystemDateFormat(QStringLiteral("M/d/yyyy"));
    e.SetCaptions({QStringLiteral("日付"), QStringLiteral("金額"), QStringLiteral("摘要 \"特売\""), QStringLiteral("数")});
    e.AddRow({QDate(2024, 4, 1), Currency::fromInt(1500), QStringLiteral("スーパー, 駅前"), {}});
    // The half tells the two modes apart: as a value the amount keeps its .5, as a shown text it
    // is rounded away from zero and grouped, -1,234,568.
    e.AddRow({QDate(2024, 12, 31), Currency::parse(u"-1234567.5"), QStringLiteral("①髙"), qint64(3)});
    e.ExportExecute();
    EXPECT_EQ(zk::test::FileBytes(e.FileName()).toHex(' ').toStdString(), cp932(c.expected).toHex(' ').toStdString());
    EXPECT_TRUE(prompt.asked.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvFormat,
    ::testing::Values(
        CsvCase{"values", false, u'"', u',',
                QStringLiteral("\"日付\",\"金額\",\"摘要 \"\"特売\"\"\",\"数\"\r\n"
                               "\"2024/04/01\",\"1500\",\"スーパー, 駅前\",\"\"\r\n"
                               "\"2024/12/31\",\"-1234567.5\",\"①髙\",\"3\"\r\n")},
        CsvCase{"shownTexts", true, u'"', u',',
                QStringLiteral("\"日付\",\"金額\",\"摘要 \"\"特売\"\"\",\"数\"\r\n"
                               "\"4/1/2024\",\"1,500\",\"スーパー, 駅前\",\"\"\r\n"
                               "\"12/31/2024\",\"-1,234,568\",\"①髙\",\"3\"\r\n")},
        // No quoting: the comma in a text makes an extra column.
        CsvCase{"noQuotes", false, u'\0', u',',
                QStringLiteral("日付,金額,摘要 \"特売\",数\r\n"
                               "2024/04/01,1500,スーパー, 駅前,\r\n"
                               "2024/12/31,-1234567.5,①髙,3\r\n")},
        CsvCase{"tabsAndSingleQuotes", false, u'\'', u'\t',
                QStringLiteral("'日付'\t'金額'\t'摘要 \"特売\"'\t'数'\r\n"
                               "'2024/04/01'\t'1500'\t'スーパー, 駅前'\t''\r\n"
                               "'2024/12/31'\t'-1234567.5'\t'①髙'\t'3'\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

class CsvExportTest : public ::testing::Test {
protected:
    zk::test::TempFolder dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    // Initialised from dir, so it has to stay declared after it.
    QString file = dir.file(QStringLiteral("out.csv"));
};

TEST_F(CsvExportTest, TextIsCp932NotUtf8)
{
    TCsvExport e;
    e.SetFileName(file);
    e.SetCaptions({QStringLiteral("①髙ｶﾅ")});
    e.ExportExecute();
    // An empty table writes only the caption line.
    EXPECT_EQ(zk::test::FileBytes(file), QByteArray::fromHex("22 8740 fbfc b6 c5 22 0d0a"));
}

TEST_F(CsvExportTest, UnmappableCharactersAreReplacedAndCounted)
{
    TCsvExport e;
    e.SetFileName(file);
    e.SetCaptions({QStringLiteral("名前")});
    // The emoji is a surrogate pair of two UTF-16 units but counts as one character and gives one
    // question mark, so the two rows add up to 2 + 1 = 3.
    e.AddRow({QStringLiteral("김😀")});
    e.AddRow({QStringLiteral("한")});
    e.ExportExecute();
    EXPECT_EQ(zk::test::FileBytes(file), cp932(QStringLiteral("\"名前\"\r\n\"??\"\r\n\"?\"\r\n")));
    EXPECT_EQ(prompt.asked,
              QStringList{QStringLiteral("Shift_JIS (CP932) で表せない 3 文字を「?」に置き換えて保存しました。")});
}

TEST_F(CsvExportTest, NothingIsWrittenWithoutFileNameOrColumns)
{
    TCsvExport e;
    e.SetCaptions({QStringLiteral("a")});
    e.ExportExecute();  // no file name: nothing at all
    // From here the name is set but the captions are empty, and a row alone does not make a
    // column.
    e.SetFileName(file);
    e.SetCaptions({});
    e.AddRow({QStringLiteral("x")});
    e.ExportExecute();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(CsvExportTest, FailedExportLeavesTheOldFile)
{
    // A name so long that no temporary file can be made beside it.
    const QString target = dir.file(QString(250, u'c'));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old export");
    }
    TCsvExport e;
    e.SetFileName(target);
    e.SetCaptions({QStringLiteral("😀")});
    EXPECT_THROW(e.ExportExecute(), ECsvExportError);
    EXPECT_EQ(zk::test::FileBytes(target), "old export");
    EXPECT_TRUE(prompt.asked.isEmpty());  // no word of replaced characters for a file never written
}

}  // namespace
