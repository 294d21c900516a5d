// The export of entries: the own format byte for byte, the delimited text,
// and the rules of the dialog's file choice.
#include "ImExportFixture.h"

#include "Cp932.h"

using namespace zk::imexport;

namespace {

// Writes a small book out through TImExportCore and compares the files with expected text, then
// checks the file name rules, which need no book. The set-up makes four lines that differ in what
// counts as exportable: a full one with a voucher, a deleted one, a live one under a deleted
// voucher, and one without a voucher that has gaps. The own format gives two of them and the
// delimited text three, so the expected counts in the tests rest on these rows.
class ExportTest : public ImExportFixture {
protected:
    void SetUp() override
    {
        ImExportFixture::SetUp();
        header({{"DATANO", 1}, {"SHOPCODE", 101}, {"BIKOU", "レシート"}, {"IDENTKEY", 21}});
        header({{"DATANO", 2}, {"DELETED", true}});
        line({{"DATANO", 1}, {"RECDATE", QDate(2024, 4, 1)}, {"GYONO", 1}, {"KINGAKU", 1000}, {"QUANTITY", 1.5},
              {"ZEIATUKAI", 1}, {"ZEIRITU", 0.08}, {"HINMEICODE", 101}, {"SHOPCODE", 101}, {"PERSONCODE", 101},
              {"BIKOU", "say \"hi\""}, {"RECEIPTNO", 1}, {"STYLE", 2}, {"IDENTKEY", 11}});
        line({{"DATANO", 2}, {"RECDATE", QDate(2024, 4, 1)}, {"RECEIPTNO", 1}, {"DELETED", true}});
        // Live itself, but its voucher 2 is deleted: the own format leaves it out and the
        // delimited text keeps it. What is not set here comes from the fixture's defaults, such as
        // amount 100 and quantity 1.
        line({{"DATANO", 3}, {"RECDATE", QDate(2024, 4, 1)}, {"RECEIPTNO", 2}});
        // Quantity is set to null explicitly, since the default would be 1. Item code 5000 has no
        // name in the book and comes out as empty text. There is no voucher, so the voucher
        // columns stay empty.
        line({{"DATANO", 4}, {"RECDATE", QDate(2024, 4, 2)}, {"KARICODE", 124}, {"KINGAKU", 0.08},
              {"QUANTITY", QVariant()}, {"HINMEICODE", 5000}, {"IDENTKEY", 12}});
    }
};

TEST_F(ExportTest, OwnFormatIsWrittenAsTheTableSays)
{
    const QString out = folder.file(QStringLiteral("出力.zxp"));
    TImExportCore core(dm);
    EXPECT_EQ(core.Export(out, TExportOptions{}), 2);
    const QString expected = QStringLiteral(
        "ZumiExportStlye_4\r\n"
        "1,\"2024/04/01\",1,\"食費\",\"現金\",1000,1.5,1,0.08,\"牛乳\",\"スーパーやまびこ\",\"共同\",\"say \"\"hi\"\"\","
        "False,1,1,2,1,\"\",\"\",,0,\"\",False,False,11,\"u\",\"2024/04/01 10:00:00\","
        "1,\"2024/04/01\",\"\",\"スーパーやまびこ\",\"レシート\",2,1,\"\",1,False,21,\"u\",\"2024/04/01 10:00:00\"\r\n"
        "4,\"2024/04/02\",0,\"普通預金\",\"現金\",0.08,,0,,\"\",\"\",\"\",\"\","
        "False,0,1,1,1,\"\",\"\",,0,\"\",False,False,12,\"u\",\"2024/04/01 10:00:00\","
        ",\"\",\"\",\"\",\"\",,,\"\",,,,\"\",\"\"\r\n");
    // Compared as bytes, so the encoding, the line ends and the one after the last row count too.
    EXPECT_EQ(readAll(out), zk::Cp932::encode(expected));
}

TEST_F(ExportTest, AnEmptyBookGivesTheVersionLineOnly)
{
    // The vouchers stay in the book; a voucher without lines must not produce a row.
    sql(QStringLiteral("DELETE FROM SIWAKE"));
    const QString out = folder.file(QStringLiteral("空.zxp"));
    TImExportCore core(dm);
    EXPECT_EQ(core.Export(out, TExportOptions{}), 0);
    EXPECT_EQ(readAll(out), QByteArray("ZumiExportStlye_4\r\n"));
}

TEST_F(ExportTest, TextCp932CannotHoldMakesTheOwnFormatUtf8)
{
    sql(QStringLiteral("UPDATE SIWAKE SET BIKOU = :B WHERE DATANO = 4"), {{"B", QStringLiteral("🍣代")}});
    const QString out = folder.file(QStringLiteral("u.zxp"));
    TImExportCore core(dm);
    core.Export(out, TExportOptions{});
    const QByteArray bytes = readAll(out);
    // One such character switches the whole file to UTF-8 with a byte order mark, the version line
    // included.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBFZumiExportStlye_4\r\n"));
    EXPECT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral("\"🍣代\"")));
    // The user is told of it once, not for every value.
    EXPECT_EQ(prompt.asked.size(), 1);
}

TEST_F(ExportTest, DelimitedTextWithCaptionsTabsAndNoQuotes)
{
    const QString out = folder.file(QStringLiteral("出力.txt"));
    TImExportCore core(dm);
    TExportOptions o;
    o.zumi = false;
    // 1 separates with tabs, and 2 below leaves the values without quotes.
    o.kugiri = 1;
    o.kakoi = 2;
    o.dateFormat = QStringLiteral("mm/dd/yy");
    EXPECT_EQ(core.Export(out, o), 3);  // the live line of the deleted voucher is a live line here
    const QStringList lines = zk::Cp932::decode(readAll(out)).split(QStringLiteral("\r\n"));
    // The captions and three rows; the line end after the last row adds an empty string to the
    // split.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0].split(u'\t').size(), 28);
    EXPECT_FALSE(lines[0].contains(u'"'));
    QStringList first;
    // Finds the row by its number, so the order of rows does not matter. If none is found, `first`
    // stays empty and the size check below stops the test.
    for (const QString& l : lines)
        if (l.startsWith(QStringLiteral("1\t"))) first = l.split(u'\t');
    ASSERT_EQ(first.size(), 28);
    // The chosen date format applies to the entry's date, while the time stamp in column 27 keeps
    // its own form.
    EXPECT_EQ(first[1], QStringLiteral("04/01/24"));
    EXPECT_EQ(first[3], QStringLiteral("食費"));
    EXPECT_EQ(first[7], QStringLiteral("内税"));
    // Without enclosing quotes, the quotes inside a value are written once, not doubled.
    EXPECT_EQ(first[12], QStringLiteral("say \"hi\""));
    EXPECT_EQ(first[13], QStringLiteral("False"));
    EXPECT_EQ(first[27], QStringLiteral("2024/04/01 10:00:00"));
}

TEST_F(ExportTest, DelimitedTextQuotesEveryValue)
{
    const QString out = folder.file(QStringLiteral("出力.csv"));
    TImExportCore core(dm);
    TExportOptions o;
    o.zumi = false;
    o.fieldNames = false;
    core.Export(out, o);
    // Skipping empty parts drops the piece after the last line end, leaving just the three rows.
    const QStringList lines = zk::Cp932::decode(readAll(out)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    for (const QString& l : lines) {
        EXPECT_TRUE(l.startsWith(u'"')) << l.toStdString();
        if (l.startsWith(QStringLiteral("\"4\"")))
            EXPECT_TRUE(l.contains(QStringLiteral(",\"対象外\",")));
    }
}

// Every value of the delimited text as it is written, so that a faster path
// for one kind of column cannot change another's text: quoted and plain, with
// nulls, dates, amounts, quantities, rates, codes turned into names and the
// tax handling's caption.
TEST_F(ExportTest, DelimitedTextIsWrittenValueForValue)
{
    struct Case {
        int kugiri, kakoi;
        const char* dateFormat;
        QStringList lines;  // sorted
    };
    const Case cases[] = {
        {0, 0, "yyyy/mm/dd",
         {QStringLiteral("\"1\",\"2024/04/01\",\"1\",\"食費\",\"現金\",\"1000\",\"1.5\",\"内税\",\"0.08\",\"牛乳\","
                         "\"スーパーやまびこ\",\"共同\",\"say \"\"hi\"\"\",\"False\",\"1\",\"1\",\"2\",\"1\",\"\",\"\",\"\","
                         "\"0\",\"\",\"False\",\"False\",\"11\",\"u\",\"2024/04/01 10:00:00\""),
          QStringLiteral("\"3\",\"2024/04/01\",\"0\",\"食費\",\"現金\",\"100\",\"1\",\"対象外\",\"\",\"\",\"\",\"\",\"\","
                         "\"False\",\"2\",\"1\",\"1\",\"1\",\"\",\"\",\"\",\"0\",\"\",\"False\",\"False\",\"7\",\"u\","
                         "\"2024/04/01 10:00:00\""),
          QStringLiteral("\"4\",\"2024/04/02\",\"0\",\"普通預金\",\"現金\",\"0.08\",\"\",\"対象外\",\"\",\"\",\"\",\"\",\"\","
                         "\"False\",\"0\",\"1\",\"1\",\"1\",\"\",\"\",\"\",\"0\",\"\",\"False\",\"False\",\"12\",\"u\","
                         "\"2024/04/01 10:00:00\"")}},
        {1, 2, "mm/dd/yy",
         {QStringLiteral("1\t04/01/24\t1\t食費\t現金\t1000\t1.5\t内税\t0.08\t牛乳\tスーパーやまびこ\t共同\tsay \"hi\"\t"
                         "False\t1\t1\t2\t1\t\t\t\t0\t\tFalse\tFalse\t11\tu\t2024/04/01 10:00:00"),
          QStringLiteral("3\t04/01/24\t0\t食費\t現金\t100\t1\t対象外\t\t\t\t\t\tFalse\t2\t1\t1\t1\t\t\t\t0\t\tFalse\t"
                         "False\t7\tu\t2024/04/01 10:00:00"),
          QStringLiteral("4\t04/02/24\t0\t普通預金\t現金\t0.08\t\t対象外\t\t\t\t\t\tFalse\t0\t1\t1\t1\t\t\t\t0\t\t"
                         "False\tFalse\t12\tu\t2024/04/01 10:00:00")}},
    };
    for (const Case& c : cases) {
        // Both cases write to the same name, so the second export must replace the first file;
        // rows left over from it would break the comparison.
        const QString out = folder.file(QStringLiteral("全部.csv"));
        TImExportCore core(dm);
        TExportOptions o;
        o.zumi = false;
        o.fieldNames = false;
        o.kugiri = c.kugiri;
        o.kakoi = c.kakoi;
        o.dateFormat = QString::fromLatin1(c.dateFormat);
        EXPECT_EQ(core.Export(out, o), 3);
        QStringList lines = zk::Cp932::decode(readAll(out)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Sorted like the expected lines, so this test checks the values and not the order of the
        // rows.
        lines.sort();
        EXPECT_EQ(lines, c.lines) << "delimiter " << c.kugiri;
    }
}

// One setting of the dialog with the name typed by the user. The first three results come from
// ExportFileChoice, and finalName is what FinalExportName makes of the typed name.
struct ChoiceCase {
    const char* name;
    bool zumiDown;
    int kugiri, kakoi;
    int filterIndex;
    const char* typed;
    const char* defaultExt;
    const char* fileName;
    const char* finalName;
};

TEST(ExportFileChoice, RulesOfBothButtons)
{
    // Except under "all files", the extension follows the format: "/d/a.txt" becomes "/d/a.csv",
    // and "/d/a" gains ".txt". The own format's default extension has a dot and the others have
    // none, yet the final name must have exactly one. In the last case the typed ".zxp" stays
    // although delimited text is written.
    const ChoiceCase cases[] = {
        {"own format forces zxp", true, 0, 0, 2, "/d/a.csv", ".zxp", "zumiexport.zxp", "/d/a.zxp"},
        {"comma and double quote: csv", false, 0, 0, 1, "/d/a.txt", "csv", "zumiexport.csv", "/d/a.csv"},
        {"tab: txt", false, 1, 0, 1, "/d/a", "txt", "zumiexport.txt", "/d/a.txt"},
        {"no quote: txt", false, 0, 2, 2, "/d/a.txt", "txt", "zumiexport.txt", "/d/a.txt"},
        {"all files keeps the name", false, 0, 0, 3, "/d/a.zxp", "csv", "zumiexport.csv", "/d/a.zxp"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TFileChoice ch = ExportFileChoice(c.zumiDown, c.kugiri, c.kakoi);
        EXPECT_EQ(ch.defaultExt, QLatin1String(c.defaultExt));
        EXPECT_EQ(ch.fileName, QLatin1String(c.fileName));
        EXPECT_EQ(ch.exportZumi, c.zumiDown);
        // Uses the extension just returned by ExportFileChoice, so the two functions are tested as
        // a pair.
        EXPECT_EQ(FinalExportName(QString::fromUtf8(c.typed), c.zumiDown, c.filterIndex, ch.defaultExt),
                  QString::fromUtf8(c.finalName));
    }
    // With this delimiter the text filter is listed before CSV. The filter string is made of
    // caption and pattern pairs split by "|", so the order decides what each filter index means.
    EXPECT_EQ(ExportFileChoice(false, 2, 0).filter,
              QStringLiteral("テキスト形式 (*.txt)|*.txt|CSV形式 (*.csv)|*.csv|すべて (*.*)|*.*"));
    EXPECT_EQ(ImportFileChoice(true).filter, QStringLiteral("ずみか君形式 (*.zxp)|*.zxp|すべて (*.*)|*.*"));
    EXPECT_EQ(ImportFileChoice(false).fileName, QStringLiteral("zumiexport.csv"));
    EXPECT_EQ(ImportFileChoice(false).defaultExt, QStringLiteral("csv"));
}

}  // namespace
