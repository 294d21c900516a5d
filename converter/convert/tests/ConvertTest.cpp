// The conversion of one old book with rows in every table, checked on the
// new book read back on a new connection; then the settings, journal,
// holiday and failure cases one by one.
#include "ConvertFixture.h"

#include "Currency.h"
#include "OldFormatTypes.h"
#include "AimaiConvert.h"
#include "Cp932.h"
#include "PlainRichText.h"

#include <QDate>
#include <QFileInfo>

#include <gmock/gmock.h>

namespace {

QVariant Money(qint64 yen)
{
    return QVariant::fromValue(zk::Currency::fromInt(yen));
}

// Days since 1899-12-30, the day zero of Delphi's TDateTime, which is how the old settings hold a
// lock date. 2015-03-20 gives 42083.
int DayCount(const QDate& d)
{
    return int(QDate(1899, 12, 30).daysTo(d));
}

// Packs a month into the old lookup number: two digits of the year, two of the month, then 00001.
// March 2015 gives 15 * 10000000 + 3 * 100000 + 1 = 150300001. The largest value, for December of
// a year ending in 99, is 991200001 and still fits an int.
int Lookup(int year, int month)
{
    return (year % 100) * 10000000 + month * 100000 + 1;
}

// One old journal line.
TOldRow Line(int no, const QDate& date, int style, int origin, int receipt, int kari, int kasi, int lookup = 0,
             int zei = 0, bool kariSide = false)
{
    return TOldRow{{"DATANO", no},         {"GYONO", 1},          {"RECDATE", date},     {"KINGAKU", Money(1000 + no)},
                   {"QUANTITY", 1.0},      {"SHOPCODE", 101},     {"HINMEICODE", 101},   {"PERSONCODE", 101},
                   {"KARISIDE", kariSide}, {"KARICODE", kari},    {"KASICODE", kasi},    {"RESERVED", false},
                   {"LOOKUPNO", lookup},   {"RECEIPTNO", receipt}, {"RECKIND", 1},        {"STYLE", style},
                   {"ORIGIN", origin},     {"ZEIATUKAI", zei}};
}

// One old category. Values such as POS 7, VISIBLE false and TOKUBETU true are there to be
// recognised: for a low code like 2 the new book must keep its own name, position and flags and
// take over only figures such as SIMEBI and SYOKIZAN, while code 101 also takes its name and
// VISIBLE from here.
TOldRow Himoku(int code, const QString& name, int bunrui, int cycle = 0)
{
    return TOldRow{{"CODE", code},        {"POS", 7},            {"NAME", name},         {"MEMO", QStringLiteral("メモ")},
                   {"BUNRUI", bunrui},    {"SYOKIZAN", Money(500)}, {"SIMEBI", 15},      {"CYCLE", cycle},
                   {"FURIKOMIBI", 10},    {"HOLIDAYSHIFT", 1},   {"VISIBLE", false},     {"SYSTEM", false},
                   {"STARTDATE", QDate(2014, 1, 1)}, {"TOKUBETU", true}, {"AITECODE", 100}, {"SIMEHISTROY", true},
                   {"SIMESHIFT", 1},      {"OTHERCODE", 0},      {"ZEIATUKAI", 1},       {"YOSANWARN", false},
                   {"SIMEHOLIDAYSHIFT", 1}, {"SIMEADDDAY", 2}};
}

// An old book with rows in every table and one case of each rule.
TOldBookPlan FullPlan()
{
    TOldBookPlan plan;
    const QDate d(2015, 3, 1);
    // The third argument is the old kind, which the conversion maps to a new BUNRUI and parent: 3
    // becomes 53 under 51, 9 becomes 59 under 52, 0 stays 0, and the out-of-range 30 ends as 80
    // under 80. Code 150 has no name and must arrive named "150". It is also the highest code, so
    // the HIMOKU generator has to stand at 150.
    plan.Rows[QStringLiteral("Himoku.db")] = {
        Himoku(1, QStringLiteral("旧収入"), 1),   Himoku(2, QStringLiteral("旧支出"), 2),
        Himoku(3, QStringLiteral("旧口座"), 3),   Himoku(50, QStringLiteral("旧システム"), 2),
        Himoku(100, QStringLiteral("現金"), 3),   Himoku(101, QStringLiteral("食費"), 2),
        Himoku(102, QStringLiteral("給与"), 1),   Himoku(103, QStringLiteral("銀行"), 5),
        Himoku(104, QStringLiteral("カード"), 9, 1), Himoku(105, QStringLiteral("商品券"), 8),
        Himoku(106, QStringLiteral("未使用"), 0), Himoku(107, QStringLiteral("範囲外"), 30),
        Himoku(150, QString(), 2)};
    plan.Rows[QStringLiteral("Master.DB")] = {
        Line(0, d, 1, 2, 0, 101, 100),                                   // skipped
        Line(1, d, 1, 2, 0, 101, 100, Lookup(2015, 3), 2),              // tax rate of 2014
        Line(2, QDate(2014, 3, 1), 1, 2, 0, 101, 100, 0, 1),            // before any tax rate: 0
        Line(5, QDate(2015, 3, 20), 1, 2, 0, 101, 100),                  // 5, 5, 5: renumbered
        Line(5, QDate(2015, 3, 21), 1, 2, 0, 101, 100),
        Line(5, QDate(2015, 3, 22), 1, 2, 0, 101, 100),
        Line(10, QDate(2015, 4, 2), 4, 2, 0, 101, 100, Lookup(2015, 5)), // reserve with a month
        Line(11, QDate(2015, 4, 3), 4, 2, 0, 101, 100),                  // reserve without
        Line(20, QDate(2015, 4, 10), 3, 2, 50, 101, 104, Lookup(2015, 4)), // bill 50, two lines
        Line(21, QDate(2015, 4, 11), 3, 2, 50, 101, 104, Lookup(2015, 6)),
        Line(22, QDate(2015, 5, 27), 6, 3, 50, 104, 103),                // its payment
        Line(30, QDate(2015, 4, 12), 3, 2, 60, 101, 104, 0),             // a bill without a month
        Line(40, QDate(2015, 4, 13), 2, 2, 70, 101, 100),                // receipt 70
        Line(41, QDate(2015, 4, 14), 2, 2, 70, 101, 100),
        Line(50, QDate(2015, 6, 10), 8, 3, 80, 105, 100, Lookup(2015, 6), 0, true),  // prepaid 80
        Line(51, QDate(2015, 6, 5), 8, 3, 80, 105, 100, Lookup(2015, 6), 0, true),
        Line(52, QDate(2015, 6, 1), 8, 3, 80, 101, 105, Lookup(2015, 6), 0, true),
        Line(60, QDate(2015, 7, 1), 7, 3, 90, 101, 100, Lookup(2015, 7)), // free voucher
        Line(70, QDate(2015, 7, 2), 1, 4, 0, 101, 100),                  // old origin 4: expense
        Line(71, QDate(2015, 7, 3), 1, 4, 0, 100, 102),                  // income
        Line(72, QDate(2015, 7, 4), 1, 4, 0, 100, 103),                  // transfer
        Line(900, QDate(2015, 8, 1), 1, 2, 0, 101, 100)};
    // Two diary rows arrive from these five: notes 1 and 3 share a day and are joined by a line
    // break in this order, note 4 has no date and note 5 has no text.
    plan.Rows[QStringLiteral("Memo.db")] = {
        {{"DATANO", 1}, {"RECDATE", d}, {"MEMO", QStringLiteral("朝の日記")}},
        {{"DATANO", 2}, {"RECDATE", QDate(2015, 3, 2)}, {"MEMO", QStringLiteral("一行目\r\n二行目")}},
        {{"DATANO", 3}, {"RECDATE", d}, {"MEMO", QStringLiteral("夜の日記")}},
        {{"DATANO", 4}, {"MEMO", QStringLiteral("日付なし")}},
        {{"DATANO", 5}, {"RECDATE", QDate(2015, 3, 3)}}};
    // The half-width name must arrive unchanged, while its search text is made by GetAimaiText.
    plan.Rows[QStringLiteral("HinmeiMast.db")] = {
        {{"CODE", 100}, {"NAME", QStringLiteral("旧システム品名")}},
        {{"CODE", 101}, {"NAME", QStringLiteral("ｷｬﾍﾞﾂ")}, {"QUANTITY", 2.0}, {"GAKU", Money(198)}, {"ZEIATUKAI", 1}}};
    plan.Rows[QStringLiteral("ShopMast.db")] = {{{"CODE", 5}, {"NAME", QStringLiteral("旧店")}},
                                                {{"CODE", 101}, {"NAME", QStringLiteral("スーパー")}}};
    plan.Rows[QStringLiteral("Person.DB")] = {{{"CODE", 0}, {"NAME", QStringLiteral("本人")}, {"VISIBLE", true}},
                                              {{"CODE", 101}, {"NAME", QStringLiteral("髙橋")}, {"VISIBLE", false}}};
    // The row without a date is dropped. Number 7 is the highest, so the holiday the conversion
    // adds gets 8. It is added for 2017 only: 2015 lies before the holiday's start in 2016, and
    // 2016 has no calendar rows.
    plan.Rows[QStringLiteral("DateList.db")] = {
        {{"DATANO", 1}, {"RECDATE", QDate(2015, 5, 4)}, {"NAME", QStringLiteral("みどりの日")}, {"TYPE", 1}},
        {{"DATANO", 2}, {"NAME", QStringLiteral("日付なし")}, {"TYPE", 1}},
        {{"DATANO", 7}, {"RECDATE", QDate(2017, 1, 1)}, {"NAME", QStringLiteral("元日")}, {"TYPE", 1}}};
    // RECEIPTNO becomes the key of the new reserve row, so 300 and 301 are expected there. The
    // highest journal header is only 90, yet the SIWAKE_HEADER generator must stand at 301,
    // because it has to clear the reserve numbers too.
    TOldRow reserve = StandardRows(QStringLiteral("ReserveList.DB")).first();
    reserve.insert(QStringLiteral("RECEIPTNO"), 300);
    TOldRow stopped = reserve;
    stopped.insert(QStringLiteral("DATANO"), 2);
    stopped.insert(QStringLiteral("RECEIPTNO"), 301);
    // RECKIND 0 marks a stopped reserve, which arrives with DELETED set instead of being left out.
    stopped.insert(QStringLiteral("RECKIND"), 0);
    plan.Rows[QStringLiteral("ReserveList.DB")] = {reserve, stopped};
    plan.Settings = {{QStringLiteral("Sime"), QStringLiteral("LockDate"), QString::number(DayCount(QDate(2015, 3, 20)))},
                     {QStringLiteral("Iri"), QStringLiteral("CodeInput"), QStringLiteral("1")},
                     {QStringLiteral("Kouza"), QStringLiteral("AppendLeft"), QStringLiteral("2")}};
    return plan;
}

class convert_book : public ConvertFixture {};

// The type held in expected chooses the comparison in the loop below, so write 500.0 for an
// amount, 0 for a count, and a default QVariant for NULL.
struct Check {
    const char* sql;
    QVariant expected;
};

TEST_F(convert_book, EveryTableArrivesByItsRulesAndTheBookReopens)
{
    // Kept in a variable because the memo pad check at the end compares with the text the plan was
    // written from.
    const TOldBookPlan plan = FullPlan();
    Convert(plan);
    ASSERT_TRUE(QFileInfo::exists(NewFile()));
    EXPECT_FALSE(QFileInfo::exists(NewFile() + QStringLiteral(".making")));
    const auto text = [](const char* s) { return QVariant(QString::fromUtf8(s)); };
    const QList<Check> checks{
        // settings
        {"SELECT SETVALUE FROM SETTING WHERE SECTION='Deru' AND IDENT='ShowYosanRitu'", text("True")},
        {"SELECT SETVALUE FROM SETTING WHERE SECTION='Iri' AND IDENT='ShowYosanRitu'", text("False")},
        {"SELECT SETVALUE FROM SETTING WHERE SECTION='Deru' AND IDENT='UseQuantity'", text("True")},
        {"SELECT SETVALUE FROM SETTING WHERE SECTION='Kouza' AND IDENT='UseSyusiHimoku'", text("False")},
        {"SELECT SETVALUE FROM SETTING WHERE SECTION='Kouza' AND IDENT='ShowKouzaOnly'", text("1")},
        {"SELECT SETVALUE FROM SETTING WHERE SECTION='State' AND IDENT='KouzaUse'", text("1")},
        {"SELECT SETVALUE FROM SETTING WHERE SECTION='State' AND IDENT='IncludeReseved'", text("True")},
        {"SELECT SETVALUE FROM SETTING WHERE SECTION='Kouza' AND IDENT='KinkenInComeCODE'", text("12")},
        {"SELECT SETVALUE FROM SETTING WHERE SECTION='Sime' AND IDENT='SimeTuki'", text("12")},
        {"SELECT COUNT(*) FROM SETTING WHERE IDENT IN ('YokoMove','AppendLeft','CodeInput')", 0},
        {"SELECT SETVALUE FROM SETTING WHERE SECTION='Data' AND IDENT='Ver2Converted'", text("True")},
        {"SELECT COALESCE(SETVALUE, '') FROM SETTING WHERE SECTION='User' AND IDENT='Password'", text("")},
        {"SELECT COUNT(*) FROM SETTING WHERE SECTION='Data' AND IDENT IN ('Version','DataBaseID')", 2},
        // memo pad
        {"SELECT TITLE FROM MEMORANDUM WHERE DATANO = 1", text("メモ1")},
        // categories
        {"SELECT NAME || '/' || BUNRUI || '/' || OYACODE || '/' || NODETYPE FROM HIMOKU WHERE CODE = 101",
         text("食費/2/2/60")},
        {"SELECT BUNRUI || '/' || OYACODE FROM HIMOKU WHERE CODE = 102", text("1/1")},
        {"SELECT BUNRUI || '/' || OYACODE FROM HIMOKU WHERE CODE = 100", text("53/51")},
        {"SELECT BUNRUI || '/' || OYACODE || '/' || CYCLE FROM HIMOKU WHERE CODE = 104", text("59/52/1")},
        {"SELECT BUNRUI || '/' || OYACODE FROM HIMOKU WHERE CODE = 106", text("0/0")},
        {"SELECT BUNRUI || '/' || OYACODE FROM HIMOKU WHERE CODE = 107", text("80/80")},
        {"SELECT NAME FROM HIMOKU WHERE CODE = 150", text("150")},
        {"SELECT CAST(AUTOPAY AS VARCHAR(5)) || '/' || SIMEBI || '/' || SIMEADDDAY || '/' || CAST(VISIBLE AS VARCHAR(5)) "
         "FROM HIMOKU WHERE CODE = 101", text("FALSE/15/2/FALSE")},
        {"SELECT NAME <> '旧支出' AND POS <> 7 AND BUNRUI = 2 AND VISIBLE AND NOT TOKUBETU FROM HIMOKU WHERE CODE = 2",
         true},
        {"SELECT SIMEBI || '/' || FURIKOMIBI || '/' || SIMEADDDAY FROM HIMOKU WHERE CODE = 2", text("15/10/2")},
        {"SELECT SYOKIZAN FROM HIMOKU WHERE CODE = 2", 500.0},
        {"SELECT NAME <> '旧システム' FROM HIMOKU WHERE CODE = 50", true},
        // journal: numbers, headers, rules
        {"SELECT COUNT(*) FROM SIWAKE", 21},
        {"SELECT LIST(DATANO, ',') FROM (SELECT DATANO FROM SIWAKE WHERE RECDATE BETWEEN '2015-03-20' AND "
         "'2015-03-22' ORDER BY RECDATE)", text("5,901,902")},
        {"SELECT RESERVEGETUDO FROM SIWAKE WHERE DATANO = 10", QDate(2015, 5, 1)},
        {"SELECT RESERVEGETUDO FROM SIWAKE WHERE DATANO = 11", QDate(2015, 4, 1)},
        {"SELECT COUNT(*) FROM SIWAKE WHERE STYLE = 4 AND CREDITGETUDO IS NULL", 2},
        {"SELECT CREDITGETUDO || '/' || PAYKIND || '/' || COALESCE(PAYDATANO, -1) FROM SIWAKE WHERE DATANO = 22",
         text("2015-05-01/1/-1")},
        {"SELECT LIST(DATANO || ':' || STYLE, ',') FROM (SELECT DATANO, STYLE FROM SIWAKE_HEADER ORDER BY DATANO)",
         text("50:3,60:3,70:2,80:8,90:7")},
        {"SELECT HIMOKUCODE || '/' || GETUDO FROM SIWAKE_HEADER WHERE DATANO = 50", text("104/2015-04-01")},
        {"SELECT GETUDO FROM SIWAKE_HEADER WHERE DATANO = 60", QVariant()},
        {"SELECT RECDATE || '/' || SHOPCODE FROM SIWAKE_HEADER WHERE DATANO = 70", text("2015-04-13/101")},
        {"SELECT GETUDO FROM SIWAKE_HEADER WHERE DATANO = 90", QDate(2015, 7, 1)},
        // fix-ups
        {"SELECT LIST(DATANO, ',') FROM (SELECT DATANO FROM SIWAKE WHERE FIXED ORDER BY DATANO)", text("1,2,5")},
        {"SELECT LIST(PAYDATANO || ':' || PAYKIND, ',') FROM SIWAKE WHERE STYLE = 3 AND RECEIPTNO = 50",
         text("22:1,22:1")},
        {"SELECT ZEIRITU FROM SIWAKE WHERE DATANO = 1", 8.0},
        {"SELECT ZEIRITU FROM SIWAKE WHERE DATANO = 2", 0.0},
        {"SELECT COUNT(*) FROM SIWAKE WHERE ZEIATUKAI = 0 AND ZEIRITU IS NOT NULL", 0},
        {"SELECT LIST(CREDITGETUDO || '>' || PAYGETUDO, ',') FROM SIWAKE WHERE RECEIPTNO = 50 AND STYLE = 3",
         text("2015-04-01>2015-05-01,2015-04-01>2015-05-01")},
        {"SELECT CREDITGETUDO || '>' || PAYGETUDO FROM SIWAKE WHERE DATANO = 30", text("1899-12-01>1900-01-01")},
        {"SELECT RECDATE FROM SIWAKE_HEADER WHERE DATANO = 80", QDate(2015, 6, 5)},
        {"SELECT LIST(DATANO || ':' || ORIGIN, ',') FROM (SELECT DATANO, ORIGIN FROM SIWAKE WHERE DATANO IN (70, 71, 72) "
         "ORDER BY DATANO)", text("70:2,71:1,72:3")},
        // diary
        {"SELECT COUNT(*) FROM DIARY", 2},
        {"SELECT PLAINMEMO FROM DIARY WHERE RECDATE = '2015-03-01'", text("朝の日記\r\n夜の日記")},
        {"SELECT PLAINMEMO FROM DIARY WHERE RECDATE = '2015-03-02'", text("一行目\r\n二行目")},
        // the other tables
        {"SELECT LIST(HIMOKUCODE || ':' || ZEIRITU, ',') FROM ZEILIST", text("2:8.000000000000000")},
        {"SELECT LIST(CODE, ',') FROM HINMEI WHERE CODE > 100", text("101")},
        {"SELECT LIST(CODE, ',') FROM SHOP WHERE CODE > 100", text("101")},
        {"SELECT LIST(CODE || ':' || NAME, ',') FROM (SELECT CODE, NAME FROM PERSON ORDER BY CODE)",
         text("0:本人,101:髙橋")},
        {"SELECT COUNT(*) FROM YOSAN", 1},
        {"SELECT LIST(DATANO, ',') FROM (SELECT DATANO FROM RESERVELIST ORDER BY DATANO)", text("300,301")},
        {"SELECT LIST(CAST(DELETED AS VARCHAR(5)) || ':' || QUANTITY, ',') FROM (SELECT DELETED, QUANTITY FROM "
         "RESERVELIST ORDER BY DATANO)", text("FALSE:1.000000000000000,TRUE:1.000000000000000")},
        {"SELECT LIST(HIMOKUCODE || ':' || SIMEBI, ',') FROM SIMEBILIST", text("103:31")},
        {"SELECT DATETYPE FROM DATEMST WHERE DATANO = 1", 1},
        // holidays: master row, a day only in a year with calendar rows
        {"SELECT DATANO || '/' || NAME || '/' || DATETYPE || '/' || STARTDAY FROM DATEMST WHERE AMONTH = 8",
         text("2/山の日/1/2016-01-01")},
        {"SELECT LIST(DATANO || ':' || RECDATE, ',') FROM DATELIST WHERE NAME = '山の日'", text("8:2017-08-11")},
        {"SELECT COUNT(*) FROM DATELIST", 3},
        // generators at the highest keys
        {"SELECT GEN_ID(SIWAKE, 0) FROM RDB$DATABASE", 902},
        {"SELECT GEN_ID(SIWAKE_HEADER, 0) FROM RDB$DATABASE", 301},
        {"SELECT GEN_ID(HIMOKU, 0) FROM RDB$DATABASE", 150},
        {"SELECT GEN_ID(DATELIST, 0) FROM RDB$DATABASE", 8},
        // every converted row is stamped
        {"SELECT COUNT(*) FROM SIWAKE WHERE UPDATEUSER <> 'DataConverter'", 0},
    };
    // Value opens a new connection for each query, so nothing here depends on what the engine
    // still holds in memory.
    for (const Check& c : checks) {
        const QVariant got = Value(QString::fromUtf8(c.sql));
        // Integers are compared as 64 bit, whatever width the column has. Bool entries are
        // conditions written to come out true. An invalid result means NULL or no row at all; for
        // header 60 the list of headers shows that the row is there. The rest is compared as text,
        // so QDate(2015, 5, 1) matches as "2015-05-01".
        if (c.expected.typeId() == QMetaType::Double) EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble()) << c.sql;
        else if (c.expected.typeId() == QMetaType::Int) EXPECT_EQ(got.toLongLong(), c.expected.toLongLong()) << c.sql;
        else if (c.expected.typeId() == QMetaType::Bool) EXPECT_EQ(got.toBool(), true) << c.sql;
        else if (!c.expected.isValid()) EXPECT_FALSE(got.isValid()) << c.sql;
        else EXPECT_EQ(got.toString(), c.expected.toString()) << c.sql;
    }
    const QList<QVariantList> item =
        Rows(QStringLiteral("SELECT NAME, AIMAI, SYSTEM, GAKU, QUANTITY, DELETED FROM HINMEI WHERE CODE = 101"));
    // Must stop the test here, as the lines below index the first row.
    ASSERT_EQ(item.size(), 1);
    EXPECT_EQ(item[0][0].toString(), QStringLiteral("ｷｬﾍﾞﾂ"));
    EXPECT_EQ(item[0][1].toString(), GetAimaiText(QStringLiteral("ｷｬﾍﾞﾂ")));
    // The code that stands in for the missing name is also the source of the search text, so the
    // two must agree.
    EXPECT_EQ(Value(QStringLiteral("SELECT AIMAI FROM HIMOKU WHERE CODE = 150")).toString(),
              GetAimaiText(QStringLiteral("150")));
    EXPECT_FALSE(item[0][2].toBool());
    EXPECT_DOUBLE_EQ(item[0][3].toDouble(), 198.0);
    EXPECT_FALSE(item[0][5].toBool());
    // The diary's rich text reads as the plain text it came from.
    EXPECT_EQ(Value(QStringLiteral("SELECT RICHMEMO FROM DIARY WHERE RECDATE = '2015-03-02'")).toByteArray(),
              PlainTextToRtf(QStringLiteral("一行目\r\n二行目")));
    // The memo pad's text, whole, in the code page the memo pad reads.
    EXPECT_EQ(Value(QStringLiteral("SELECT MEMORANDUM FROM MEMORANDUM")).toByteArray(),
              zk::Cp932::encode(plan.MemoRandum + QStringLiteral("\r\n")));
    // "Common" takes a "1" and ignores any other value.
    EXPECT_TRUE(m_settings->GetData(QStringLiteral("Common"), QStringLiteral("YokoMove"), false));
    // The old book had this under "Iri". It moves to the user's settings store and must be gone
    // from SETTING, which the count of 0 above checks.
    EXPECT_TRUE(m_settings->GetData(QStringLiteral("Common"), QStringLiteral("CodeInput"), false));
    // Asks for the key itself, since GetData with a default of false would answer the same for a
    // missing key and for a stored false.
    EXPECT_FALSE(m_settings->ValueExists(QStringLiteral("Common"), QStringLiteral("AppendLeft")));
}

TEST_F(convert_book, StatusTextsComeInOrderAndEachStepReaches100)
{
    Convert();
    QStringList texts;
    // One list per status text, at the same index as in texts. The events arrive in one sequence,
    // so a percent belongs to the last status before it; a percent that comes before the first
    // status is left out.
    QList<QStringList> progress;  // per status text
    for (const QString& e : Events) {
        if (e.startsWith(QStringLiteral("S:"))) {
            texts.append(e.mid(2));
            progress.append(QStringList());
        } else if (!progress.isEmpty()) {
            progress.last().append(e.mid(2));
        }
    }
    // The order matters beyond the display: the adjusting steps work on rows that the table steps
    // have written, and the generators are set after the last rows have been added.
    const QStringList expected{
        "DB作成中", "設定ファイルを変換中", "メモ帳を変換中", "ZEILISTを変換中", "HINMEIを変換中",
        "HINMEILISTを変換中", "PERSONを変換中", "SHOPLISTを変換中", "SHOPを変換中", "費目設定を変換中",
        "仕訳データを変換中", "YOSANを変換中", "日記を変換中", "DATEMSTを変換中", "DATELISTを変換中",
        "RESERVELISTを変換中", "SIMEBILISTを変換中", "仕訳データにロック設定を適用中",
        "クレジット自動返済データを調整中", "仕訳データに税率を適用中", "仕訳データにクレジット月度を設定中",
        "仕訳データに金券の購入日を設定中", "予約データを調整中", "連番を調整中", "変換完了"};
    EXPECT_EQ(texts, expected);
    // The table steps count their rows; the settings step counts the rows
    // the new book already had too.
    for (int i = 3; i < texts.size() && i < progress.size(); ++i) {
        // The ending picks the steps that copy a table. The adjusting steps end differently and
        // need not show 100, but they too must not show the same percent twice running.
        if (texts[i].endsWith(QStringLiteral("を変換中")))
            EXPECT_TRUE(progress[i].contains(QStringLiteral("100"))) << texts[i].toStdString();
        // The bar moves only when the percent changes.
        for (int k = 1; k < progress[i].size(); ++k) EXPECT_NE(progress[i][k], progress[i][k - 1]);
    }
}

// Works on the engine alone, without a book. Rounding halves up would show 13 and 63 where 12 and
// 62 are expected; 37.5 gives 38 either way. The closing 100 is shown again because 62 came
// between it and the first one.
TEST(convert_progress, PercentRoundsHalvesToEvenAndShowsOnlyChanges)
{
    TMyRegistryIniFile settings(UserSettingsKey());
    TConvertFromBDE engine(settings);
    QList<int> shown;
    engine.OnProgress = [&](int p) { shown.append(p); };
    engine.ShowProgress(3);  // nothing to count: 100
    engine.SetMaxCount(8);
    // 1/8 = 12.5 -> 12, again 12 (not shown), 3/8 = 37.5 -> 38, 5/8 = 62.5 -> 62, 8/8.
    for (int count : {1, 1, 3, 5, 8}) engine.ShowProgress(count);
    EXPECT_EQ(shown, (QList<int>{100, 12, 38, 62, 100}));
}

// ---- settings values

struct SettingCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from case to case.
    const char* name;
    // Section, key and value, written into the old book's settings.
    QList<TIniValue> settings;
    QString lockDate;  // SETTING value
    QList<int> fixed;  // lines with FIXED
};

class convert_settings : public ConvertFixture, public ::testing::WithParamInterface<SettingCase> {};

// Each case changes only the settings and keeps the standard rows. The lock date has two effects
// to check: the text stored in SETTING and the lines marked FIXED. A value that is no whole number
// is still copied as it stands but locks nothing.
TEST_P(convert_settings, LockDateIsReadOnlyAsAWholeNumber)
{
    const SettingCase& c = GetParam();
    TOldBookPlan plan;
    plan.Settings = c.settings;
    Convert(plan);
    EXPECT_EQ(Value(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION='Sime' AND IDENT='LockDate'")).toString(),
              c.lockDate);
    // Compared as a whole list, so a line locked by mistake fails the test as much as one left
    // open.
    QList<int> fixed;
    for (const QVariantList& r : Rows(QStringLiteral("SELECT DATANO FROM SIWAKE WHERE FIXED ORDER BY DATANO")))
        fixed.append(r[0].toInt());
    EXPECT_EQ(fixed, c.fixed);
}

INSTANTIATE_TEST_SUITE_P(
    convert, convert_settings,
    ::testing::Values(
        SettingCase{"Zero", {}, QStringLiteral("0"), {}},
        SettingCase{"Day", {{"Sime", "LockDate", QString::number(DayCount(QDate(2015, 3, 25)))}},
                    QString::number(DayCount(QDate(2015, 3, 25))), {1, 2}},
        SettingCase{"NotANumber", {{"Sime", "LockDate", "2015/03/25"}}, QStringLiteral("2015/03/25"), {}},
        // Without a "Sime" section the login writes the defaults first.
        SettingCase{"NoSection",
                    {{"Sime", "LockDate", QString()}, {"Sime", "SimeTuki", QString()}, {"Sime", "ShiftNendo", QString()}},
                    QStringLiteral("0"),
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(convert_book, ClosingMonthAndShiftMoveTheCardMonth)
{
    // With the year closing in March, April 2015 belongs to fiscal 2015 but
    // is shown as 2016 shifted back by one: the card month is April 2015.
    TOldBookPlan plan;
    // Rows given for a table take the place of its standard rows, so these are put in first and
    // the card is added to them.
    plan.Rows[QStringLiteral("Himoku.db")] = StandardRows(QStringLiteral("Himoku.db"));
    plan.Rows[QStringLiteral("Himoku.db")].append(Himoku(104, QStringLiteral("カード"), 9, 2));
    // The lookup says 2016-11. Shifting back by one gives fiscal 2015, and November, coming after
    // the closing month 3, lies in the calendar year before: 2014-11. The card's cycle of 2 puts
    // the payment two months later, in 2015-01. The line's own date plays no part in either month.
    plan.Rows[QStringLiteral("Master.DB")] = {Line(1, QDate(2015, 4, 10), 3, 2, 50, 101, 104, Lookup(2016, 11))};
    plan.Settings = {{"Sime", "SimeTuki", "3"}, {"Sime", "ShiftNendo", "1"}, {"Sime", "LockDate", "x"}};
    Convert(plan);
    EXPECT_EQ(Value(QStringLiteral("SELECT CREDITGETUDO || '>' || PAYGETUDO FROM SIWAKE WHERE DATANO = 1")).toString(),
              QStringLiteral("2014-11-01>2015-01-01"));
    // A lock date that is no number must neither stop the conversion nor be replaced by 0.
    EXPECT_EQ(Value(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE IDENT='LockDate'")).toString(), QStringLiteral("x"));
}

// Follows the password through the login: the scripted prompt supplies it, the module keeps it in
// FPassword, and ConvertBook passes that to the engine, which stores it in SETTING. A book without
// table passwords gets an empty value there.
TEST_F(convert_book, TheOldTablePasswordBecomesTheBookPassword)
{
    TOldBookPlan plan;
    plan.Passwords.insert(QStringLiteral("AutoInc.db"), QStringLiteral("abc12"));
    plan.Passwords.insert(QStringLiteral("Master.DB"), QStringLiteral("abc12"));
    // One entry is enough for two protected tables, since the password given once is used for
    // both.
    m_prompt.passwords = {QStringLiteral("abc12")};
    Convert(plan);
    EXPECT_EQ(Value(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION='User' AND IDENT='Password'")).toString(),
              QStringLiteral("abc12"));
    // The journal is itself one of the protected tables, so its three lines show that it was
    // really read.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(), 3);
}

// ---- holiday master and memo file

TEST_F(convert_book, WithoutHolidayMasterOrMemoFileTheConversionStillEnds)
{
    TOldBookPlan plan;
    plan.Rows[QStringLiteral("DateMast.DB")] = {};
    // 2016 already has the holiday, so it must not appear twice. 2017 has calendar rows but not
    // this day, so 2017-08-11 is added under the next free number, 3.
    plan.Rows[QStringLiteral("DateList.db")] = {
        {{"DATANO", 1}, {"RECDATE", QDate(2016, 8, 11)}, {"NAME", QStringLiteral("山の日")}, {"TYPE", 1}},
        {{"DATANO", 2}, {"RECDATE", QDate(2017, 3, 20)}, {"NAME", QStringLiteral("春分の日")}, {"TYPE", 1}}};
    plan.MemoRandum.clear();
    Convert(plan);
    // With an empty holiday master the added row starts the numbering at 1.
    EXPECT_EQ(Value(QStringLiteral("SELECT LIST(DATANO || ':' || NAME) FROM DATEMST")).toString(),
              QStringLiteral("1:山の日"));
    EXPECT_EQ(Value(QStringLiteral("SELECT LIST(DATANO || ':' || RECDATE) FROM (SELECT DATANO, RECDATE FROM DATELIST "
                                   "ORDER BY DATANO)"))
                  .toString(),
              QStringLiteral("1:2016-08-11,2:2017-03-20,3:2017-08-11"));
    // An empty memo gives no row at all, not a page without text.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM MEMORANDUM")).toInt(), 0);
}

TEST_F(convert_book, AnExistingMountainDayIsNotAddedAgain)
{
    TOldBookPlan plan;
    // Number 4 and the lone row make a second entry easy to see: the count must stay 1.
    plan.Rows[QStringLiteral("DateMast.DB")] = {{{"DATANO", 4}, {"NAME", QStringLiteral("山の日")}, {"AYEAR", 0},
                                                 {"AMONTH", 8}, {"ADAY", 11}, {"TYPE", 1}}};
    Convert(plan);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM DATEMST")).toInt(), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM DATELIST")).toInt(), 1);  // 2015 only: no day added
}

// The old budget table has no key: two rows of one month, category and side
// arrive as one row with their sum, so that no amount of the book is lost;
// rows of another month or category stay apart.
TEST_F(convert_book, BudgetRowsOfOneMonthCategoryAndSideArriveAsOneWithTheirSum)
{
    // BUNRUI is the side and is the same in all rows here, so only month and category decide which
    // rows are joined.
    const auto budget = [](int no, const QDate& month, int category, qint64 yen) {
        return TOldRow{{"DATANO", no}, {"RECDATE", month}, {"HIMOKUCODE", category}, {"KINGAKU", Money(yen)}, {"BUNRUI", 2}};
    };
    const QDate march(2015, 3, 1), april(2015, 4, 1);
    TOldBookPlan plan;
    // Rows 1, 2 and 5 belong together: 40000 + 2500 + 7 = 42507. Row 5 stands apart from the other
    // two, so joining only neighbouring rows would not be enough.
    plan.Rows[QStringLiteral("Yosan.db")] = {budget(1, march, 101, 40000), budget(2, march, 101, 2500),
                                            budget(3, march, 102, 1000), budget(4, april, 101, 500),
                                            budget(5, march, 101, 7)};
    Convert(plan);
    // The cast drops the decimals of the amount, which would otherwise show up in the joined text.
    EXPECT_EQ(Value(QStringLiteral("SELECT LIST(RECDATE || ':' || HIMOKUCODE || ':' || BUNRUI || ':' || "
                                   "CAST(KINGAKU AS INTEGER), ',') FROM (SELECT * FROM YOSAN ORDER BY RECDATE, HIMOKUCODE)")),
              QVariant(QStringLiteral("2015-03-01:101:2:42507,2015-03-01:102:2:1000,2015-04-01:101:2:500")));
    EXPECT_TRUE(zk::test::ValidateBook(NewFile()));
}

// ---- failure

TEST_F(convert_book, DuplicateCategoryCodesStopWithTheEnginesKeyMessage)
{
    TOldBookPlan plan;
    plan.Rows[QStringLiteral("Himoku.db")] = StandardRows(QStringLiteral("Himoku.db"));
    // The standard rows already hold code 101, so this one breaks the primary key of the new
    // table.
    plan.Rows[QStringLiteral("Himoku.db")].append(Himoku(101, QStringLiteral("食費二"), 2));
    // Queued before the run, because the prompt has to answer while Convert is still working.
    m_prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::OK};
    try {
        Convert(plan);
        // Reached only if nothing was thrown. It ends the test, so the checks on the partly
        // written book run only after the expected error.
        FAIL() << "converted";
    } catch (const zk::Exception& e) {
        // Looks for one word of the engine's message and so does not depend on its full wording.
        EXPECT_THAT(e.message().toStdString(), ::testing::HasSubstr("PRIMARY"));
    }
    // What was written stays on disk under the book's name: the categories
    // up to the duplicate, nothing of the later steps.
    EXPECT_TRUE(QFileInfo::exists(NewFile()));
    // An error differs from a kill here: the file no longer carries its making name, although the
    // conversion did not finish.
    EXPECT_FALSE(QFileInfo::exists(NewFile() + QStringLiteral(".making")));
    // Codes below 100 are left out because the new book brings categories of its own there. The
    // four counted are the standard rows written before the duplicate.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE CODE >= 100")).toInt(), 4);
    // The journal step comes after the categories and was not reached.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(), 0);
}

}  // namespace
