#pragma once
// The entry model's sample book with a few journal lines around the turn of
// 2023 to 2024 (fiscal years are calendar years, every category closes at
// the month end unless a test changes it), and the account summary engine on
// it with an entry list the way the screen gives it.
//
//   cash 100 starts with 10,000
//   1  2023-12-31  wages 118 -> cash          50,000  (before the fiscal year)
//   2  2024-01-31  cash -> groceries 134        3,000  (on the month end)
//   3  2024-02-01  cash -> drinks 135           2,000  (the next month)
//   4  2024-01-15  card 126 -> clothes 103      8,000  (a liability)
//   5  2024-01-20  cash -> clothes 103          5,000  scheduled
//   6  2024-01-10  cash -> clothes 103          7,000  deleted
//   7  2024-01-25  bank 124 -> card 126         4,000  (repayment)
#include "ClientDataSet.h"
#include "CommonState.h"
#include "EntryBookFixture.h"
#include "HimokuListMaker.h"
#include "KouzaSyukeiData.h"
#include "Provider.h"

#include <memory>

namespace zk::kouzatest {

using namespace zk::entrytest;
using zk::Currency;
using zk::ds::TClientDataSet;

inline Currency yen(qint64 units) { return Currency::fromInt(units); }

inline constexpr int kIncomeRoot = 1, kExpenseRoot = 2;

class KouzaBookFixture : public EntryBookFixture {
protected:
    void SetUp() override
    {
        EntryBookFixture::SetUp();
        if (HasFatalFailure()) return;
        savedSimeTuki = CommonState().MainSimeTuki();
        savedNendoShift = CommonState().MainNendoShift();
        CommonState().SetMainSimeTuki(12);
        CommonState().SetMainNendoShift(0);
        NewEngine();
    }
    void TearDown() override
    {
        engine.reset();
        list.reset();
        prv.reset();
        CommonState().SetMainSimeTuki(savedSimeTuki);
        CommonState().SetMainNendoShift(savedNendoShift);
        EntryBookFixture::TearDown();
    }
    void NewEngine()
    {
        engine.reset();
        list.reset();
        prv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
        list = std::make_unique<TClientDataSet>();
        list->SetName(QStringLiteral("KouzaCds"));
        list->SetProvider(prv.get());
        TKouzaSyukeiData::DefineMeisaiFields(*list);
        engine = std::make_unique<TKouzaSyukeiData>(dm, *prv, *list, [this] { return filter; });
        engine->Today = [] { return QDate(2024, 3, 10); };
    }

    void Line(int dataNo, const QDate& date, int kari, int kasi, qint64 gaku, bool reserved = false,
              bool deleted = false)
    {
        sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, "
                           "ZEIATUKAI, HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECKIND, STYLE, ORIGIN, FIXED, "
                           "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:NO, :D, 0, :KARI, :KASI, :GAKU, 1, "
                           "0, 0, 0, 0, :RES, 1, 1, 3, False, :DEL, 0, 'tester', '2024-01-01 00:00:00')"),
            {{"NO", dataNo}, {"D", date}, {"KARI", kari}, {"KASI", kasi}, {"GAKU", double(gaku)}, {"RES", reserved},
             {"DEL", deleted}});
    }
    // The lines of the header, and cash's opening balance.
    void AddLines()
    {
        sql(QStringLiteral("UPDATE HIMOKU SET SYOKIZAN = 10000 WHERE CODE = 100"));
        Line(1, QDate(2023, 12, 31), kCash, kWages, 50000);
        Line(2, QDate(2024, 1, 31), kGroceries, kCash, 3000);
        Line(3, QDate(2024, 2, 1), kDrinks, kCash, 2000);
        Line(4, QDate(2024, 1, 15), kClothes, kCard, 8000);
        Line(5, QDate(2024, 1, 20), kClothes, kCash, 5000, true);
        Line(6, QDate(2024, 1, 10), kClothes, kCash, 7000, false, true);
        Line(7, QDate(2024, 1, 25), kCard, kBank, 4000);
        Reload();
    }
    // The category model again from the book (after a change of HIMOKU).
    void Reload()
    {
        dm.HimokuListSet();
        NewEngine();
    }

    TKouzaData& Rec(int code)
    {
        PKouzaData k = nullptr;
        EXPECT_TRUE(engine->TryGetKouzaData(code, k)) << code;
        static TKouzaData none;
        return k ? *k : none;
    }

public:
    // The rows of the entry list: (DATANO, RECDATE, ZanGaku).
    struct ListRow {
        int dataNo;
        QDate date;
        Currency zan;
        bool operator==(const ListRow&) const = default;
    };

protected:
    std::vector<ListRow> Rows()
    {
        std::vector<ListRow> out;
        for (list->First(); !list->Eof(); list->Next())
            out.push_back({list->FieldByName("DATANO").AsInteger(), list->FieldByName("RECDATE").AsDate(),
                           list->FieldByName("ZanGaku").AsCurrency()});
        return out;
    }

    TJyouken filter;
    int savedSimeTuki = 12, savedNendoShift = 0;
    std::unique_ptr<zk::ds::TDataSetProvider> prv;
    std::unique_ptr<TClientDataSet> list;
    std::unique_ptr<TKouzaSyukeiData> engine;
};

inline void PrintTo(const KouzaBookFixture::ListRow& r, std::ostream* os)
{
    *os << "{" << r.dataNo << ", " << r.date.toString(Qt::ISODate).toStdString() << ", " << r.zan.toString().toStdString()
        << "}";
}

}  // namespace zk::kouzatest
