#pragma once
// A book for the budget tests: the fiscal year closes in March, the expense
// root closes on the 25th and names its months after the following month,
// special categories are hidden, and a few budgets and journal lines lie
// around the accounting month 2025/5 and the month before it.
//
// With those settings, accounting month (2025, 5) is
//   income:  stored under 2024-05-01, lines of 2024-05-01 .. 2024-05-31;
//   expense: stored under 2024-04-01, lines of 2024-03-26 .. 2024-04-25;
// and (2025, 4) is income 2024-04 (April) and expense 2024-03-01
// (2024-02-26 .. 2024-03-25).
#include "OpenBookFixture.h"

#include "DatModYosan.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"

#include <QDate>

namespace zk::yosantest {

// Sample categories the tests use.
constexpr int kFood = 101;      // 食費
constexpr int kDrinks = 102;    // 酒代
constexpr int kClothes = 103;   // 被服費, made invisible
constexpr int kHobby = 104;     // 教養、娯楽, made special
constexpr int kSocial = 105;    // 交際費
constexpr int kWages = 118;     // 賃金
constexpr int kDividend = 119;  // 配当
constexpr int kCash = 100;
constexpr int kBank = 124;
constexpr int kGiftCard = 127;  // 商品券: an account counted as expense and income

inline const QDate kIriNow(2024, 5, 1);
inline const QDate kIriOld(2024, 4, 1);
inline const QDate kDeruNow(2024, 4, 1);
inline const QDate kDeruOld(2024, 3, 1);

inline void YosanBookSql(const QString& file, const QString& text, const QVariantMap& params = {})
{
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    zk::db::Query q(c);
    q.setSql(text);
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
    q.execute();
}

inline void YosanBookSetting(const QString& file, const QString& section, const QString& ident, const QString& value)
{
    YosanBookSql(file,
                 QStringLiteral("UPDATE OR INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES (:S, :I, :V)"
                                " MATCHING (SECTION, IDENT)"),
                 {{"S", section}, {"I", ident}, {"V", value}});
}

inline void YosanBudgetRow(const QString& file, const QDate& month, int code, int side, double amount,
                           bool deleted = false)
{
    YosanBookSql(file,
                 QStringLiteral("INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, UPDATETIME)"
                                " VALUES (:D, :C, :B, :K, :X, 'tester', '2024-01-01 09:00:00')"),
                 {{"D", month}, {"C", code}, {"B", side}, {"K", amount}, {"X", deleted}});
}

inline void YosanLine(const QString& file, int dataNo, const QDate& date, int kari, int kasi, double amount,
                      bool reserved = false)
{
    YosanBookSql(file,
                 QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, RESERVED,"
                                " RECEIPTNO, ORIGIN, STYLE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES"
                                " (:NO, :D, 1, :KARI, :KASI, :K, :R, 0, 2, 1, False, 1, 'tester', '2024-01-01 09:00:00')"),
                 {{"NO", dataNo}, {"D", date}, {"KARI", kari}, {"KASI", kasi}, {"K", amount}, {"R", reserved}});
}

// The settings and categories of the book, without budgets or lines.
inline bool MakeYosanSettingsBook(const QString& file)
{
    if (!zk::test::CopyNewBook(file)) return false;
    YosanBookSetting(file, QStringLiteral("Sime"), QStringLiteral("SimeTuki"), QStringLiteral("3"));
    YosanBookSetting(file, QStringLiteral("State"), QStringLiteral("TokubetuShow"), QStringLiteral("False"));
    YosanBookSetting(file, QStringLiteral("State"), QStringLiteral("IncludeReseved"), QStringLiteral("False"));
    YosanBookSetting(file, QStringLiteral("State"), QStringLiteral("KouzaUse"), QStringLiteral("True"));
    YosanBookSql(file, QStringLiteral("UPDATE HIMOKU SET SIMEBI = 25, SIMESHIFT = 1 WHERE CODE = 2"));
    YosanBookSql(file, QStringLiteral("UPDATE HIMOKU SET VISIBLE = False WHERE CODE = 103"));
    YosanBookSql(file, QStringLiteral("UPDATE HIMOKU SET TOKUBETU = True WHERE CODE = 104"));
    YosanBookSql(file, QStringLiteral("UPDATE HIMOKU SET SYUSIHANDLE = True WHERE CODE = 127"));
    return true;
}

inline bool MakeYosanBook(const QString& file)
{
    if (!MakeYosanSettingsBook(file)) return false;
    // Budgets.
    YosanBudgetRow(file, kDeruNow, kFood, 2, 30000);
    YosanBudgetRow(file, kDeruNow, kDrinks, 2, 8000);
    YosanBudgetRow(file, kDeruNow, kClothes, 2, 5000);  // invisible: not listed
    YosanBudgetRow(file, kDeruNow, kHobby, 2, 6000);    // special: not listed
    YosanBudgetRow(file, kDeruNow, kSocial, 2, 4000, true);  // deleted
    YosanBudgetRow(file, kDeruOld, kFood, 2, 28000);
    YosanBudgetRow(file, kIriNow, kWages, 1, 200000);
    YosanBudgetRow(file, kIriNow, kFood, 1, 777);       // a row of the other side's category
    YosanBudgetRow(file, kIriOld, kWages, 1, 190000);
    YosanBudgetRow(file, kIriOld, kDividend, 1, 1000.12345);
    // Lines.
    YosanLine(file, 9001, QDate(2024, 4, 10), kFood, kCash, 3000);
    YosanLine(file, 9002, QDate(2024, 4, 12), kFood, kCash, 900, true);  // scheduled
    YosanLine(file, 9003, QDate(2024, 3, 20), kFood, kCash, 2000);       // expense of the month before
    YosanLine(file, 9004, QDate(2024, 4, 28), kFood, kCash, 3333);       // after the expense close
    YosanLine(file, 9005, QDate(2024, 4, 10), kClothes, kCash, 5000);    // invisible
    YosanLine(file, 9006, QDate(2024, 4, 10), kHobby, kCash, 700);       // special
    YosanLine(file, 9007, QDate(2024, 5, 25), kBank, kWages, 250000);
    YosanLine(file, 9008, QDate(2024, 4, 25), kBank, kWages, 240000);
    YosanLine(file, 9009, QDate(2024, 4, 15), kFood, kWages, 100);  // both sides: food and wages
    return true;
}

class YosanBookFixture : public OpenBookFixture {
protected:
    bool MakeBook(const QString& bookFile) override { return MakeYosanBook(bookFile); }
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        savedLock = CommonState().MainLockDate();
        yosan = std::make_unique<TDatModYosan>(dm);
    }
    void TearDown() override
    {
        yosan.reset();
        CommonState().SetMainLockDate(savedLock);
        OpenBookFixture::TearDown();
    }
    // The node of a category in the main tree.
    static TNode* node(int code) { return MainHimokuTree->GetNodeByCode(code); }
    const TYosanJissekiRec* rec(TSyuSiIdo side, int code)
    {
        for (const TYosanJissekiRec& r : *yosan->GetData(side))
            if (r.CODE == code) return &r;
        return nullptr;
    }
    // KINGAKU and DELETED of a stored row, read by another connection; empty when there is none.
    QVariantList row(const QDate& month, int code, int side)
    {
        zk::db::Connection c(other());
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT KINGAKU, DELETED FROM YOSAN WHERE RECDATE = :D AND HIMOKUCODE = :C AND BUNRUI = :B"));
        q.param(QStringLiteral("D")).setDate(month);
        q.param(QStringLiteral("C")).setInt(code);
        q.param(QStringLiteral("B")).setInt(side);
        q.open();
        if (!q.next()) return {};
        return {q.field(0).asDouble(), q.field(1).asBool()};
    }

    QDate savedLock;
    std::unique_ptr<TDatModYosan> yosan;
};

}  // namespace zk::yosantest

namespace zk::yosantest {

// `count` more categories copied from category `from` (every column but code,
// name and position), with codes from `firstCode` on.
inline void YosanAddCategories(const QString& file, int from, int firstCode, int count)
{
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    QStringList cols;
    {
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'HIMOKU'"
                                " ORDER BY RDB$FIELD_POSITION"));
        q.open();
        while (q.next()) cols << q.field(0).asString();
    }
    QStringList values = cols;
    for (QString& v : values) {
        if (v == u"CODE") v = QStringLiteral(":C");
        else if (v == u"NAME") v = QStringLiteral(":N");
        else if (v == u"POS") v = QStringLiteral(":P");
    }
    for (int i = 0; i < count; ++i) {
        zk::db::Query q(c);
        q.setSql(QStringLiteral("INSERT INTO HIMOKU (%1) SELECT %2 FROM HIMOKU WHERE CODE = :FROM")
                     .arg(cols.join(u','), values.join(u',')));
        q.param(QStringLiteral("C")).setInt(firstCode + i);
        q.param(QStringLiteral("N")).setString(QStringLiteral("費目%1").arg(firstCode + i));
        q.param(QStringLiteral("P")).setInt(100 + i);
        q.param(QStringLiteral("FROM")).setInt(from);
        q.execute();
    }
}

}  // namespace zk::yosantest
