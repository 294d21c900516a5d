/*
 * Fills an opened sample book with eight items, two shops and eleven journal lines, and gives the
 * search tests known shared settings to start from. SetUp first lets the base open the book, then
 * saves the settings, sets its own and writes the rows; TearDown puts the settings back and then
 * lets the base close the book. Tests may add further lines through Line, which writes straight to
 * the table, so a list that is already loaded shows them only after it queries again. Expected
 * numbers and totals in the tests rest on these rows, so a changed row changes them too.
 */
#pragma once
// The sample book with a handful of journal lines for the search screens:
//
//   DATANO  date        debit <- credit      amount  qty  item            shop
//    1      2024-01-05  cash <- wages       300,000   1
//    2      2024-01-10  clothes <- cash       5,000   2   牛'乳 (901)     店A (901)
//    3      2024-02-01  medical <- cash       3,000   0   50%引き (902)   店B (902)
//    4      2024-02-15  clothes <- cash       8,000   4   牛'乳 (901)     店B (902)
//    5      2024-03-01  clothes <- cash       1,000   1   A_B (904)       scheduled
//    6      2024-03-02  clothes <- cash         700   1                   deleted
//    7      2024-03-03  medical <- cash         200   1   AxB (905)
//    8      2023-12-31  clothes <- cash         999   1                   (before the year)
//    9      2024-04-01  bank <- cash         10,000   1                   (a transfer)
//   10      2024-04-02  clothes <- cash           0   1   A^B (903)
//    0      2024-05-01  bank <- cash              1   1                   (no real entry)
//
// Items 906 and 907 both carry the name "パン"; 908 "A%B" is deleted.
#include "OpenBookFixture.h"

#include "CommonState.h"
#include "DataUtility.h"

namespace zk::searchtest {

// Category codes as the sample book has them. Himoku turns such a code into the name the screens
// show.
inline constexpr int kCash = 100, kClothes = 103, kMedical = 112, kWages = 118, kBank = 124;

class SearchBookFixture : public OpenBookFixture {
protected:
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        // Without an opened book the inserts below could not run. The saved values then keep their
        // initial ones.
        if (HasFatalFailure()) return;
        // CommonState outlives a single test, so each setting the tests change through it here is
        // read before the first one is overwritten.
        savedReserved = CommonState().IncludeReseved();
        savedTokubetu = CommonState().TokubetuShow();
        savedNendo = CommonState().MainNendo();
        savedGetudo = CommonState().MainGetudo();
        savedSime = CommonState().MainSimeTuki();
        savedShift = CommonState().MainNendoShift();
        CommonState().SetIncludeReseved(false);
        CommonState().SetTokubetuShow(true);
        const QString item = QStringLiteral(
            "INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, SYSTEM, DELETED, UPDATEUSER, "
            "UPDATETIME) VALUES (:C, :N, '', 1, 0, 3, NULL, False, :DEL, 'SYSTEM', '2014-01-01 00:00:00')");
        // The names hold characters that mean something to SQL: the apostrophe ends a string, and
        // % and _ are wildcards in LIKE. A_B and AxB form a pair, since an unescaped underscore
        // would match both.
        const struct {
            int code;
            const char16_t* name;
            bool deleted;
        } items[] = {{901, u"牛'乳", false}, {902, u"50%引き", false}, {903, u"A^B", false}, {904, u"A_B", false},
                     {905, u"AxB", false},   {906, u"パン", false},    {907, u"パン", false}, {908, u"A%B", true}};
        for (const auto& i : items)
            sql(item, {{"C", i.code}, {"N", QString::fromUtf16(i.name)}, {"DEL", i.deleted}});
        const QString shop = QStringLiteral(
            "INSERT INTO SHOP (CODE, NAME, AIMAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) VALUES (:C, :N, '', False, "
            "False, 'SYSTEM', '2014-01-01 00:00:00')");
        sql(shop, {{"C", 901}, {"N", QStringLiteral("店A")}});
        sql(shop, {{"C", 902}, {"N", QStringLiteral("店B")}});
        Line(1, QDate(2024, 1, 5), kCash, kWages, 300000, 1);
        Line(2, QDate(2024, 1, 10), kClothes, kCash, 5000, 2, 901, 901);
        Line(3, QDate(2024, 2, 1), kMedical, kCash, 3000, 0, 902, 902);
        Line(4, QDate(2024, 2, 15), kClothes, kCash, 8000, 4, 901, 902);
        Line(5, QDate(2024, 3, 1), kClothes, kCash, 1000, 1, 904, 0, true);
        Line(6, QDate(2024, 3, 2), kClothes, kCash, 700, 1, 0, 0, false, true);
        Line(7, QDate(2024, 3, 3), kMedical, kCash, 200, 1, 905);
        Line(8, QDate(2023, 12, 31), kClothes, kCash, 999, 1);
        Line(9, QDate(2024, 4, 1), kBank, kCash, 10000, 1);
        Line(10, QDate(2024, 4, 2), kClothes, kCash, 0, 1, 903);
        // Number 0 and the transfer between bank and cash make this a line some lists show and
        // others leave out: the overview has it, the extraction's transfer list does not.
        Line(0, QDate(2024, 5, 1), kBank, kCash, 1, 1);
        dm.HimokuListSet();
    }
    void TearDown() override
    {
        CommonState().SetIncludeReseved(savedReserved);
        CommonState().SetTokubetuShow(savedTokubetu);
        CommonState().SetMainSimeTuki(savedSime);
        CommonState().SetMainNendoShift(savedShift);
        CommonState().SetMainNendo(savedNendo);
        CommonState().SetMainGetudo(savedGetudo);
        // The base comes last, in the reverse order of SetUp, so the settings are back before the
        // book closes.
        OpenBookFixture::TearDown();
    }

    // Adds one journal line with kari as the debit and kasi as the credit category. An item or
    // shop of 0 means none, and the remaining columns get the same fixed values for each line. The
    // caller picks dataNo, so a test that adds lines should take a number above 10. The amount is
    // bound as a double, which is exact for whole numbers up to 2^53.
    void Line(int dataNo, const QDate& date, int kari, int kasi, qint64 gaku, double qty, int hinmei = 0, int shop = 0,
              bool reserved = false, bool deleted = false)
    {
        sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, "
                           "ZEIATUKAI, HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECKIND, STYLE, ORIGIN, FIXED, "
                           "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:NO, :D, 0, :KARI, :KASI, :GAKU, :Q, "
                           "0, :H, :S, 0, :RES, 1, 1, 3, False, :DEL, 0, 'tester', '2024-01-01 00:00:00')"),
            {{"NO", dataNo}, {"D", date}, {"KARI", kari}, {"KASI", kasi}, {"GAKU", double(gaku)}, {"Q", qty},
             {"H", hinmei}, {"S", shop}, {"RES", reserved}, {"DEL", deleted}});
    }
public:
    // The category's name in the sample book.
    QString Himoku(int code)
    {
        return value(QStringLiteral("SELECT NAME FROM HIMOKU WHERE CODE = :C"), {{"C", code}}).toString();
    }

protected:
    // googletest calls TearDown even after SetUp stopped on a fatal failure, and TearDown writes
    // these values back without asking. The initial values are therefore real settings, such as 12
    // for the closing month.
    bool savedReserved = false, savedTokubetu = true;
    quint16 savedNendo = 0, savedGetudo = 0, savedSime = 12;
    qint32 savedShift = 0;
};

}  // namespace zk::searchtest
