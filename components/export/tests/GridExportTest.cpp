/*
 * Exports a small fixed table in several formats and checks what reaches the disk, byte for byte
 * for the text formats and through XlsxProbe for the workbook. JournalTable answers differently
 * for the same amount as display text, edit text and value, so the output shows which of the three
 * a format reads. The parameterised fixture runs one body over a list of format cases, while the
 * plain fixture serves tests with their own steps. Both catch user messages in a scripted prompt,
 * so a test can demand a notice or its absence.
 */
#include "GridExport.h"

#include "Cp932.h"
#include "DataFormat.h"
#include "Prompt.h"
#include "TestSupport.h"
#include "XlsxProbe.h"

#include <QFile>
#include <QStringDecoder>
#include <gtest/gtest.h>

namespace {

using zk::Currency;

// Two rows of a journal list: the texts on screen, the edit texts and the values.
class JournalTable : public TExportTable {
public:
    int ColumnCount() const override { return 3; }
    QString Caption(int col) const override
    {
        return QStringList{QStringLiteral("日付"), QStringLiteral("摘要"), QStringLiteral("金額")}.at(col);
    }
    TExportColumnKind Kind(int col) const override
    {
        // The kind steers layout as well as type: the number column is the one expected
        // right-aligned in HTML, and the text column gets the "@" format in the workbook.
        return col == 0 ? TExportColumnKind::DateTime : col == 1 ? TExportColumnKind::Text : TExportColumnKind::Number;
    }
    int RowCount() const override { return 2; }
    QString DisplayText(int row, int col) const override
    {
        // The texts hold what a format may have to treat specially: markup characters, double
        // quotes, a comma inside a number, a line break and an empty cell. ① and 髙 exist in CP932
        // but 😀 does not, so a CP932 export replaces one character, although the emoji takes two
        // UTF-16 units.
        static const QString cells[2][3] = {
            {QStringLiteral("2024/04/01"), QStringLiteral("スーパー <特売> & \"半額\""), QStringLiteral("1,500")},
            {QString(), QStringLiteral("①\n髙😀"), QStringLiteral("-21")}};
        return cells[row][col];
    }
    QString Text(int row, int col) const override
    {
        // Only the amounts differ from the screen: row 0 drops the thousands separator, and row 1
        // shows -21 for an edit text of -20.5.
        if (col == 2) return row == 0 ? QStringLiteral("1500") : QStringLiteral("-20.5");
        return DisplayText(row, col);
    }
    QVariant Value(int row, int col) const override
    {
        // The missing date is a null QVariant rather than an empty string, so a typed export meets
        // a cell without a value.
        if (col == 0) return row == 0 ? QVariant(QDate(2024, 4, 1)) : QVariant();
        if (col == 2) return QVariant::fromValue(row == 0 ? Currency::fromInt(1500) : Currency::parse(u"-20.5"));
        return DisplayText(row, col);
    }
};

struct FormatCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores, as GoogleTest demands.
    const char* name;
    TGridExportFormat format;
    QByteArray expected;
    // True for the CP932 cases, where the emoji has to become "?".
    bool replacedNotice;
};

QByteArray utf16(const QString& s)
{
    QStringEncoder e(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // encode() yields a lazy object tied to the encoder. The QByteArray return type turns it into
    // bytes while e still exists, so auto would not do here.
    return e.encode(s);
}

class GridExportFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    zk::test::TempFolder dir;
    zk::ScriptedPrompt prompt;
    // Takes the prompt, so it is declared after it: members are destroyed in reverse order and the
    // prompt outlives the scope.
    zk::PromptScope scope{prompt};
};

TEST_P(GridExportFormats, WritesExactBytes)
{
    const FormatCase& c = GetParam();
    // The extension has nothing to do with the formats, yet the path must come back unchanged. The
    // part before the dot is the title that the HTML case expects.
    const QString file = dir.file(QStringLiteral("一覧.out"));
    EXPECT_EQ(SaveGridExport(c.format, JournalTable(), file), file);
    // std::string keeps the zero bytes of the UTF-16 case in the comparison and lets GoogleTest
    // print a mismatch.
    EXPECT_EQ(zk::test::FileBytes(file).toStdString(), c.expected.toStdString());
    const QStringList notice{QStringLiteral("Shift_JIS (CP932) で表せない 1 文字を「?」に置き換えて保存しました。")};
    // Comparing the whole list also catches a repeated or unexpected message.
    EXPECT_EQ(prompt.asked, c.replacedNotice ? notice : QStringList());
}

// HTML ends lines with CRLF and turns the break inside a cell into a br element; XML uses LF and
// keeps the break. Quoted CSV doubles inner quotes, while the unquoted and tab forms leave quotes
// and the break as they are. For the second amount, csv has the displayed -21 and the output
// formats have -20.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridExportFormats,
    ::testing::Values(
        FormatCase{"html", TGridExportFormat::Html,
                   QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>一覧</title>\r\n"
                                  "</head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n"
                                  "<tr><th>日付</th><th>摘要</th><th>金額</th></tr>\r\n"
                                  "<tr><td>2024/04/01</td><td>スーパー &lt;特売&gt; &amp; &quot;半額&quot;</td>"
                                  "<td align=\"right\">1,500</td></tr>\r\n"
                                  "<tr><td></td><td>①<br>髙😀</td><td align=\"right\">-21</td></tr>\r\n"
                                  "</table>\r\n</body>\r\n</html>\r\n")
                       .toUtf8(),
                   false},
        FormatCase{"xml", TGridExportFormat::Xml,
                   QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<table>\n"
                                  "  <columns>\n"
                                  "    <column type=\"datetime\">日付</column>\n"
                                  "    <column type=\"text\">摘要</column>\n"
                                  "    <column type=\"number\">金額</column>\n"
                                  "  </columns>\n"
                                  "  <rows>\n"
                                  "    <row>\n"
                                  "      <cell>2024/04/01</cell>\n"
                                  "      <cell>スーパー &lt;特売&gt; &amp; &quot;半額&quot;</cell>\n"
                                  "      <cell>1,500</cell>\n"
                                  "    </row>\n"
                                  "    <row>\n"
                                  "      <cell></cell>\n"
                                  "      <cell>①\n髙😀</cell>\n"
                                  "      <cell>-21</cell>\n"
                                  "    </row>\n"
                                  "  </rows>\n"
                                  "</table>\n")
                       .toUtf8(),
                   false},
        FormatCase{"unicodeText", TGridExportFormat::UnicodeText,
                   utf16(QStringLiteral("\"日付\",\"摘要\",\"金額\"\r\n"
                                        "\"2024/04/01\",\"スーパー <特売> & \"\"半額\"\"\",\"1,500\"\r\n"
                                        "\"\",\"①\n髙😀\",\"-21\"\r\n")),
                   false},
        FormatCase{"csv", TGridExportFormat::Csv,
                   zk::Cp932::encode(QStringLiteral("\"日付\",\"摘要\",\"金額\"\r\n"
                                                    "\"2024/04/01\",\"スーパー <特売> & \"\"半額\"\"\",\"1,500\"\r\n"
                                                    "\"\",\"①\n髙?\",\"-21\"\r\n")),
                   true},
        // The CSV outputs write the edit texts.
        FormatCase{"outputCsv", TGridExportFormat::OutputCsv,
                   zk::Cp932::encode(QStringLiteral("\"日付\",\"摘要\",\"金額\"\r\n"
                                                    "\"2024/04/01\",\"スーパー <特売> & \"\"半額\"\"\",\"1500\"\r\n"
                                                    "\"\",\"①\n髙?\",\"-20.5\"\r\n")),
                   true},
        FormatCase{"outputCsvNonQuote", TGridExportFormat::OutputCsvNonQuote,
                   zk::Cp932::encode(QStringLiteral("日付,摘要,金額\r\n"
                                                    "2024/04/01,スーパー <特売> & \"半額\",1500\r\n"
                                                    ",①\n髙?,-20.5\r\n")),
                   true},
        FormatCase{"outputCsvTab", TGridExportFormat::OutputCsvTab,
                   zk::Cp932::encode(QStringLiteral("日付\t摘要\t金額\r\n"
                                                    "2024/04/01\tスーパー <特売> & \"半額\"\t1500\r\n"
                                                    "\t①\n髙?\t-20.5\r\n")),
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

class GridExportTest : public ::testing::Test {
protected:
    zk::test::TempFolder dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
};

TEST_F(GridExportTest, SpreadsheetFormatsWriteXlsxWithoutOpeningIt)
{
    int opens = 0;
    // The opener stays set beyond this call and captures a local by reference, so it must be reset
    // before the function returns.
    zk::exportfile::SetDefaultFileOpener([&](const QString&) { return ++opens > 0; });
    const QString xls = dir.file(QStringLiteral("一覧.xls"));
    const QString written = SaveGridExport(TGridExportFormat::Xls, JournalTable(), xls);
    const QString xlsx = SaveGridExport(TGridExportFormat::Xlsx, JournalTable(), dir.file(QStringLiteral("b.xlsx")));
    zk::exportfile::SetDefaultFileOpener(nullptr);

    // The requested name gains an x, 一覧.xls becoming 一覧.xlsx, and nothing is written under the old
    // one. A caller has to go on with the returned path.
    EXPECT_EQ(written, xls + u'x');
    EXPECT_FALSE(QFile::exists(xls));
    EXPECT_EQ(xlsx, dir.file(QStringLiteral("b.xlsx")));
    EXPECT_EQ(opens, 0);
    zk::test::XlsxProbe x(written);
    ASSERT_TRUE(x.isValid());
    // Sheet row 1 holds the headers, so the table's row 0 is sheet row 2 and C3 is the second
    // amount.
    EXPECT_EQ(x.cell(0, QStringLiteral("A1")).fill, QStringLiteral("FFC0C0C0"));
    EXPECT_EQ(x.cell(0, QStringLiteral("C3")).value, QStringLiteral("-20.5"));  // values, not texts
    EXPECT_EQ(x.cell(0, QStringLiteral("B2")).numFmt, QStringLiteral("@"));
    // A lower pane starting at A2 keeps the header row in view while the data scrolls.
    EXPECT_EQ(x.pane(0).value(QStringLiteral("topLeftCell")), QStringLiteral("A2"));
}

TEST_F(GridExportTest, FailedWriteKeepsTheOldFile)
{
    // 250 characters fit the common limit of 255 for a file name, so the old file can be created,
    // but a name longer by more than five characters can not.
    const QString target = dir.file(QString(250, u'h'));
    {
        // The block closes the file, so "old" is on disk and the test holds no open handle when
        // the exports start.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    for (TGridExportFormat f : {TGridExportFormat::Html, TGridExportFormat::Xml, TGridExportFormat::UnicodeText,
                                TGridExportFormat::Csv, TGridExportFormat::OutputCsv, TGridExportFormat::Xlsx}) {
        EXPECT_THROW(SaveGridExport(f, JournalTable(), target), EExportFileError) << int(f);
        EXPECT_EQ(zk::test::FileBytes(target), "old");
    }
    // Csv and OutputCsv meet the emoji here too, but the notice reports a finished save and must
    // not appear after a failure.
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(GridExportTest, DataSetCsvByEditTextsOrValues)
{
    zk::ds::TClientDataSet ds;
    // The header line is expected to show the display labels, not the field names.
    ds.AddField(QStringLiteral("DAY"), zk::ds::TFieldType::ftDate).SetDisplayLabel(QStringLiteral("日付"));
    ds.AddField(QStringLiteral("KINGAKU"), zk::ds::TFieldType::ftCurrency).SetDisplayLabel(QStringLiteral("金額"));
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("DAY")).SetAsDate(QDate(2024, 4, 1));
    ds.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(Currency::parse(u"1234.5"));
    ds.Post();
    TDataSetExportTable table(ds);
    TcxGridCsvExport e;
    e.SetGrid(&table);
    e.SetFileName(dir.file(QStringLiteral("d.csv")));
    // Differs from the data set's own yyyy/mm/dd, so the written date tells which format was used.
    e.SetSystemShortDateFormat(QStringLiteral("yyyy-mm-dd"));
    e.ExportExecute();
    EXPECT_EQ(zk::test::FileBytes(e.FileName()), zk::Cp932::encode(QStringLiteral("\"日付\",\"金額\"\r\n\"2024-04-01\",\"1234.5\"\r\n")));
    // The first run relied on the default, edit texts, and gave 2024-04-01. Working from values
    // gives 2024/04/01, while the amount reads the same both ways.
    e.SetUseText(false);
    e.ExportExecute();
    EXPECT_EQ(zk::test::FileBytes(e.FileName()), zk::Cp932::encode(QStringLiteral("\"日付\",\"金額\"\r\n\"2024/04/01\",\"1234.5\"\r\n")));
    // These settings are shared, so the exporter's system format must not remain in them after a
    // run.
    EXPECT_EQ(zk::ds::DataSetFormatSettings().ShortDateFormat, QStringLiteral("yyyy/mm/dd"));
}

TEST(GridExportFormatInfo, FiltersForTheSaveDialogs)
{
    // Here descriptions and patterns alternate, split by "|". Qt takes the patterns from the
    // parentheses and wants ";;" between entries, so the conversion drops the separate pattern
    // parts.
    EXPECT_EQ(GridExportFormatInfo(TGridExportFormat::Xls).Filter, QStringLiteral("xls (*.xls)|*.xls|すべて(*.*)|*.*"));
    EXPECT_EQ(QtFileDialogFilter(GridExportFormatInfo(TGridExportFormat::Csv).Filter),
              QStringLiteral("csv (*.csv);;text (*.txt);;すべて(*.*)"));
}

}  // namespace
