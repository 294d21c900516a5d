// Splitting records into fields, reading amounts and dates, and the file's
// text encoding.
#include "ImportText.h"

#include "Cp932.h"

#include <gtest/gtest.h>

using namespace zk::imexport;

namespace {

// Each row hands one line straight to SplitImportLine. Comma and period keep an empty field
// between two separators and after a trailing one, while runs of tabs or blanks collapse, so an
// empty value there has to be written as a pair of quotes.
TEST(SplitImportLine, EverySeparatorAndQuote)
{
    struct Case {
        const char* name;
        const char* line;
        QChar delimiter, quote;
        QStringList fields;
    };
    // A null QChar as the quote argument means that no character quotes: the line "a,b" in quotes
    // then splits at its comma and both quote marks stay in the fields.
    const QChar none;
    const Case cases[] = {
        {"comma keeps an empty field", "a,,b", u',', u'"', {"a", "", "b"}},
        {"comma: trailing separator adds a field", "a,b,", u',', u'"', {"a", "b", ""}},
        {"period like comma", "1.2..3", u'.', u'"', {"1", "2", "", "3"}},
        {"tab: runs count as one", "a\t\tb\t", u'\t', u'"', {"a", "b"}},
        {"blank: runs count as one", " a   b ", u' ', u'"', {"a", "b"}},
        {"tab: empty value needs quotes", "a\t\"\"\tb", u'\t', u'"', {"a", "", "b"}},
        {"doubled quote inside", "\"say \"\"hi\"\"\",x", u',', u'"', {"say \"hi\"", "x"}},
        {"missing closing quote takes the rest", "\"a,b", u',', u'"', {"a,b"}},
        {"blank ends an unquoted field", "a b,c", u',', u'"', {"a", "b", "c"}},
        {"quoted blank survives", "\"a b\",c", u',', u'"', {"a b", "c"}},
        {"text after a closing quote starts a field", "\"a\"b,c", u',', u'"', {"a", "b", "c"}},
        {"single quote", "'x,y','z'", u',', u'\'', {"x,y", "z"}},
        {"no quote: quotes mean nothing", "\"a,b\"", u',', none, {"\"a", "b\""}},
        {"empty line", "", u',', u'"', {}},
    };
    for (const Case& c : cases) {
        // Puts the row's name into a failure message, since the rows share one EXPECT line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitImportLine(QString::fromUtf8(c.line), c.delimiter, c.quote), c.fields);
    }
}

// A file's bytes to its records and their fields: where a quote opens a
// value, and how far a line break inside one takes the record.
TEST(SplitImportRecords, QuotesOpenValuesOnlyWhereAFieldStarts)
{
    // Decides only how the test writes its bytes. DecodeImportBytes is not told the encoding and
    // has to find it from the bytes.
    enum Encoding { Utf8, Sjis };
    struct Record {
        int line;
        QStringList fields;  // empty with `malformed`
        bool malformed = false;
    };
    struct Case {
        const char* name;
        Encoding encoding;
        const char* text;  // UTF-8 here; written as the encoding says
        QChar delimiter, quote;
        std::vector<Record> records;
    };
    const QChar none;
    const Case cases[] = {
        {"quoted values", Utf8, "\"2024/01/05\",\"食費\",\"1,200\",\"ピザ\"\n", u',', u'"',
         {{1, {"2024/01/05", "食費", "1,200", "ピザ"}}}},
        {"a quote inside an unquoted value is a character", Sjis,
         "2024/01/05,食費,1200,12\"ピザ\r\n2024/01/06,食費,800,昼\r\n2024/01/07,食費,500,夜\r\n", u',', u'"',
         {{1, {"2024/01/05", "食費", "1200", "12\"ピザ"}},
          {2, {"2024/01/06", "食費", "800", "昼"}},
          {3, {"2024/01/07", "食費", "500", "夜"}}}},
        {"the same with tabs", Utf8, "2024/01/05\t食費\t1200\t12\"ピザ\n2024/01/06\t食費\t800\t\"昼\"\n", u'\t', u'"',
         {{1, {"2024/01/05", "食費", "1200", "12\"ピザ"}}, {2, {"2024/01/06", "食費", "800", "昼"}}}},
        {"doubled quotes inside a quoted value", Sjis, "2024/01/05,食費,1200,\"12\"\"ピザ\",\"\"\"\"\n", u',', u'"',
         {{1, {"2024/01/05", "食費", "1200", "12\"ピザ", "\""}}}},
        {"a line break inside quotes belongs to the value", Utf8,
         "2024/01/05,食費,1200,\"一行目\r\n二行目\"\r\n2024/01/06,食費,800,昼\r\n", u',', u'"',
         {{1, {"2024/01/05", "食費", "1200", "一行目\r\n二行目"}}, {3, {"2024/01/06", "食費", "800", "昼"}}}},
        {"the same in CP932, ended by a separator", Sjis, "\"髙橋\n①\",食費\n2024/01/06,食費\n", u',', u'"',
         {{1, {"髙橋\n①", "食費"}}, {3, {"2024/01/06", "食費"}}}},
        {"a quote closing inside a later line fails its first line alone", Utf8,
         "2024/01/05,食費,1200,\"未完\n2024/01/06,食費,800,\"昼\"\n2024/01/07,食費,500,夜\n", u',', u'"',
         {{1, {}, true}, {2, {"2024/01/06", "食費", "800", "昼"}}, {3, {"2024/01/07", "食費", "500", "夜"}}}},
        {"a quote open at the end of the file", Sjis, "2024/01/06,食費,800,昼\n2024/01/07,食費,500,\"夜\n", u',', u'"',
         {{1, {"2024/01/06", "食費", "800", "昼"}}, {2, {}, true}}},
        {"a quote after a blank opens a value", Utf8, "a \"b,c\",d\n", u',', u'"', {{1, {"a", "b,c", "d"}}}},
        {"single quotes", Sjis, "'2024/01/05','髙橋①','it''s'\n", u',', u'\'', {{1, {"2024/01/05", "髙橋①", "it's"}}}},
        {"without a quote character every line is a record", Utf8, "a,\"b\nc\",d\n", u',', none,
         {{1, {"a", "\"b"}}, {2, {"c\"", "d"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString written = QString::fromUtf8(c.text);
        // UTF-8 text needs its byte order mark here, because bytes without a mark are decoded as
        // CP932.
        const QByteArray bytes = c.encoding == Sjis ? zk::Cp932::encode(written) : "\xEF\xBB\xBF" + written.toUtf8();
        const std::vector<TImportRecord> records = SplitImportRecords(DecodeImportBytes(bytes), c.delimiter, c.quote);
        // Must be ASSERT and not EXPECT: the loop below indexes c.records with the positions of
        // records, and a longer result would read past its end.
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t r = 0; r < records.size(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(records[r].line, c.records[r].line);
            EXPECT_EQ(records[r].malformed, c.records[r].malformed);
            // A malformed record is compared by line and flag alone, as the table gives no fields
            // for it.
            if (!c.records[r].malformed)
                EXPECT_EQ(SplitImportLine(records[r].text, c.delimiter, c.quote), c.records[r].fields);
        }
    }
}

// raw() counts ten-thousandths: 2500 gives 25000000, 0.08 gives 800 and -1.5 gives -15000.
TEST(ParseImportAmount, SeparatorsAndSymbols)
{
    struct Case {
        const char* text;
        QChar sep;
        const char* currency;
        // nullopt marks text that must be refused, not read as zero.
        std::optional<qint64> raw;
    };
    // A separator or symbol is accepted only when it was announced: "2,500" fails with a null
    // separator, and "\2500" fails with an empty currency. The currency "*" takes the euro sign
    // without naming it and also lets a bare "-12" through. A minus may follow the symbol, as in
    // "$-1.5".
    const Case cases[] = {
        {"2500", QChar(), "", 25000000},
        {"2,500", u',', "", 25000000},
        {"2,500", QChar(), "", std::nullopt},
        {"\\2,500", u',', "\\", 25000000},
        {"\\2500", QChar(), "", std::nullopt},
        {"$-1.5", QChar(), "$", -15000},
        {"€12", QChar(), "*", 120000},
        {"-12", QChar(), "*", -120000},
        {"0.08", QChar(), "", 800},
        {"x1", QChar(), "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = ParseImportAmount(QString::fromUtf8(c.text), c.sep, QString::fromUtf8(c.currency));
        EXPECT_EQ(v.has_value(), c.raw.has_value());
        // EXPECT does not stop the test, so both optionals are checked again before they are
        // dereferenced.
        if (v && c.raw) EXPECT_EQ(v->raw(), *c.raw);
    }
}

// The format gives the order of the parts and not their width: "20/1/2" with yy/mm/dd is 2 January
// 2020.
TEST(ParseImportDate, FormatsOrderTheParts)
{
    EXPECT_EQ(ParseImportDate(QStringLiteral("12/31/2020"), QStringLiteral("mm/dd/yyyy")), QDate(2020, 12, 31));
    EXPECT_EQ(ParseImportDate(QStringLiteral("2020/12/31"), QStringLiteral("yyyy/mm/dd")), QDate(2020, 12, 31));
    EXPECT_EQ(ParseImportDate(QStringLiteral("20/1/2"), QStringLiteral("yy/mm/dd")), QDate(2020, 1, 2));
    // A month of 13 and a missing day both give an invalid QDate instead of a date moved to the
    // nearest fit.
    EXPECT_FALSE(ParseImportDate(QStringLiteral("2020/13/01"), QStringLiteral("yyyy/mm/dd")).isValid());
    EXPECT_FALSE(ParseImportDate(QStringLiteral("2020/12"), QStringLiteral("yyyy/mm/dd")).isValid());
    // The format describes the date alone; the time after the blank is read without one.
    EXPECT_EQ(ParseImportDateTime(QStringLiteral("2024/04/01 10:05:06"), QStringLiteral("yyyy/mm/dd")),
              QDateTime(QDate(2024, 4, 1), QTime(10, 5, 6)));
}

TEST(DecodeImportBytes, ByteOrderMarksElseCp932)
{
    // 髙 and ① lie outside plain JIS X 0208 and exist in CP932 as vendor extensions, so a stricter
    // Shift_JIS table would fail here.
    const QString text = QStringLiteral("髙橋①");
    EXPECT_EQ(DecodeImportBytes(zk::Cp932::encode(text)), text);
    EXPECT_EQ(DecodeImportBytes(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), text);
    QByteArray le("\xFF\xFE");
    // Little-endian writes the low byte first: ① is U+2460 and becomes 60 24. The comma operator
    // keeps both appends inside the loop body.
    for (QChar c : text) le += char(c.unicode() & 0xFF), le += char(c.unicode() >> 8);
    EXPECT_EQ(DecodeImportBytes(le), text);
    QByteArray be("\xFE\xFF");
    // Big-endian swaps the two appends, so ① becomes 24 60.
    for (QChar c : text) be += char(c.unicode() >> 8), be += char(c.unicode() & 0xFF);
    EXPECT_EQ(DecodeImportBytes(be), text);
}

}  // namespace
