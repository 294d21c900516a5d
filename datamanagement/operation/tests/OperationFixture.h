#pragma once
// A small book for the bulk operations: a handful of journal lines (one
// locked, one scheduled, one deleted, one with the same category on both
// sides), names holding a single quote and "%", a receipt header with a
// shop, a scheduled card using an item, and pick-list rows with duplicate
// groups, one with a visible row and one all hidden. Names of the fixture
// carry the reading "てすと..." so a name-table filter shows only them.
#include "OpenBookFixture.h"

#include "DatModDataOperation.h"

#include <QSet>

// Categories of the new book: 100 cash, 101 food, 102 drinks (expense), 118 wages (income).
constexpr int kCash = 100, kFood = 101, kDrink = 102, kWages = 118;

class OperationFixture : public OpenBookFixture {
protected:
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        if (HasFatalFailure()) return;
        // Only the fixture's own names and pick lists.
        for (const char* t : {"HINMEILIST", "SHOPLIST"}) sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        for (const char* t : {"HINMEI", "SHOP", "PERSON"})
            sql(QStringLiteral("DELETE FROM %1 WHERE CODE > 100").arg(QLatin1String(t)));
        names(QStringLiteral("HINMEI"), {{5001, "O'Neil茶"}, {5002, "100%果汁"}, {5003, "りんご"},
                                         {5004, "りんごジュース"}, {5005, "未使用品"}, {5006, "予約品"},
                                         {5007, "削除行品"}, {5008, "選択肢品"}, {5009, "りんご酢"}});
        names(QStringLiteral("SHOP"), {{6001, "レシート店"}, {6002, "店A"}, {6003, "未使用店"}});
        names(QStringLiteral("PERSON"), {{7001, "父"}, {7002, "未使用人"}});
        //    no  date          kari    kasi    amount  item  shop  person reserved fixed deleted
        line(1, "2026-01-05", kFood, kCash, 1000, 5001, 6002, 7001);
        line(2, "2026-02-10", kFood, kCash, 2000, 5002);
        line(3, "2026-03-15", kDrink, kCash, 3000, 5003, 0, 0, false, true);
        line(4, "2026-04-20", kCash, kWages, 50000);
        line(5, "2026-05-01", kFood, kFood, 500);
        line(6, "2026-06-01", kFood, kCash, 600, 5004, 0, 0, true);
        line(7, "2026-06-02", kFood, kCash, 700, 5007, 0, 0, false, false, true);
        sql("INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, SHOPCODE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) "
            "VALUES (1, '2026-01-05', 6001, False, 1, 'fixture', '2026-01-01 10:00:00')");
        sql("INSERT INTO RESERVELIST (DATANO, NAME, HINMEICODE, SHOPCODE, PERSONCODE, DELETED, UPDATEUSER, UPDATETIME)"
            " VALUES (90001, 'card', 5006, 0, 0, False, 'fixture', '2026-01-01 10:00:00')");
        // Pick lists: a plain row of the pick-list-only item, rows of the
        // items a merge joins, and two duplicate groups in category 103.
        listRow(9001, kFood, 0, 5008, true);
        listRow(9002, kFood, 0, 5003, true);
        listRow(9003, kFood, 0, 5004, false);
        listRow(9004, kFood, 0, 5009, false);
        listRow(9005, kDrink, 0, 5004, false);
        listRow(9006, kDrink, 0, 5009, false);
        listRow(9007, 103, 0, 5001, false);
        listRow(9008, 103, 0, 5001, true);
        listRow(9009, 103, 0, 5002, false);
        listRow(9010, 103, 0, 5002, false);
        prompt.asked.clear();
        op = std::make_unique<TDatModDataOperation>(dm);
    }
    void TearDown() override
    {
        op.reset();
        OpenBookFixture::TearDown();
    }

    void names(const QString& table, std::initializer_list<std::pair<int, const char*>> rows)
    {
        for (const auto& [code, name] : rows) {
            sql(QStringLiteral("INSERT INTO %1 (CODE, NAME, AIMAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                               "VALUES (:C, :N, :A, False, False, 'fixture', '2026-01-01 10:00:00')")
                    .arg(table),
                {{"C", code}, {"N", QString::fromUtf8(name)}, {"A", QStringLiteral("てすと%1").arg(code)}});
        }
    }
    void line(int no, const char* date, int kari, int kasi, int amount, int item = 0, int shop = 0, int person = 0,
              bool reserved = false, bool fixed = false, bool deleted = false)
    {
        sql("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE,"
            " PERSONCODE, RESERVED, FIXED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME, BIKOU) VALUES (:NO, :D, 1, :KARI,"
            " :KASI, :G, 1, :I, :S, :P, :R, :F, :DEL, :NO, 'fixture', '2026-01-01 10:00:00', '')",
            {{"NO", no}, {"D", QDate::fromString(QLatin1String(date), Qt::ISODate)}, {"KARI", kari}, {"KASI", kasi},
             {"G", double(amount)}, {"I", item}, {"S", shop}, {"P", person}, {"R", reserved}, {"F", fixed},
             {"DEL", deleted}});
    }
    void listRow(int no, int himoku, int oya, int ko, bool visible, const QString& table = QStringLiteral("HINMEILIST"))
    {
        sql(QStringLiteral("INSERT INTO %1 (DATANO, HIMOKUCODE, OYACODE, KOCODE, VISIBLE, DELETED, UPDATEUSER, "
                           "UPDATETIME) VALUES (:NO, :H, :O, :K, :V, False, 'fixture', '2026-01-01 10:00:00')")
                .arg(table),
            {{"NO", no}, {"H", himoku}, {"O", oya}, {"K", ko}, {"V", visible}});
    }

    // The DATANO of every row the dataset shows, in its order.
    static QList<int> shown(zk::ds::TClientDataSet& ds, const QString& key = QStringLiteral("DATANO"))
    {
        QList<int> rows;
        if (!ds.Active()) return rows;
        for (ds.First(); !ds.Eof(); ds.Next()) rows << ds.FieldByName(key).AsInteger();
        return rows;
    }
    static QSet<int> asSet(const QList<int>& l) { return QSet<int>(l.begin(), l.end()); }

    // The journal with every line (no condition).
    void openAll()
    {
        TSiwakeQueryArgs a;
        a.Conditional = false;
        op->OpenSiwakeSql(a);
    }
    QVariant lineValue(int no, const char* column)
    {
        return value(QStringLiteral("SELECT %1 FROM SIWAKE WHERE DATANO = :NO").arg(QLatin1String(column)),
                     {{"NO", no}});
    }
    bool liveName(const QString& table, int code)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CODE = :C AND DELETED = False").arg(table),
                     {{"C", code}})
                   .toInt() == 1;
    }
    // The name table shown with only the fixture's names.
    void openNames(TTableNo mode, const QString& name = {}, int likeMode = 0)
    {
        op->FMastTblMode = mode;
        if (name.isEmpty()) op->SetMastTblSql({}, QStringLiteral("てすと"), 1);
        else op->SetMastTblSql(name, likeMode == 0 ? QString() : QStringLiteral("てすと"), likeMode);
    }

    std::unique_ptr<TDatModDataOperation> op;
};
