#pragma once
// The card engine on the entry model's sample book (card 126: closing at the
// month end, paid on the 10th of the next month from bank 124, moved before
// Saturdays, Sundays and holidays), with its usage, repayment and transfer
// rows put into in-memory datasets the way the card data module loads them.
// Nothing here writes to the book; a test may change the card's settings in
// the category model in memory.
#include "ClientDataSet.h"
#include "CommonState.h"
#include "CreditRepayment.h"
#include "EntryBookFixture.h"
#include "FormatSettings.h"
#include "HimokuListMaker.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

// Readable failures of text comparisons.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace zk::cardtest {

using namespace zk::entrytest;
using zk::Currency;
using zk::ds::TClientDataSet;
using zk::ds::TFieldType;

inline Currency yen(qint64 units) { return Currency::fromInt(units); }
inline QDate ym(int year, int month) { return QDate(year, month, 1); }

// One journal line of a card month. Usage rows pay from the card (food
// bought with it), repayment and transfer rows pay into it from the bank.
struct Row {
    int dataNo = 0;
    qint64 gaku = 0;
    QVariant kind = 0;  // PAYKIND; a null QVariant for an empty one
    QDate cg;           // CREDITGETUDO
    QDate pg;           // PAYGETUDO
    int style = dsNormal;
    int receipt = 0;
    bool fixed = false;
    QDate date;  // RECDATE; the 5th of the shown month when null
};

class CardEngineFixture : public EntryBookFixture {
protected:
    void SetUp() override
    {
        EntryBookFixture::SetUp();
        if (HasFatalFailure()) return;
        savedSimeTuki = CommonState().MainSimeTuki();
        savedNendoShift = CommonState().MainNendoShift();
        savedDecimals = FormatSettings().CurrencyDecimals;
        for (TClientDataSet* ds : {&siyou, &hensai, &furikomi}) {
            DefineRowFields(*ds);
            ds->CreateDataSet();
        }
        NewEngine();
    }
    void TearDown() override
    {
        engine.reset();
        CommonState().SetMainSimeTuki(savedSimeTuki);
        CommonState().SetMainNendoShift(savedNendoShift);
        FormatSettings().CurrencyDecimals = savedDecimals;
        EntryBookFixture::TearDown();
    }

    // The columns of SIWAKE and the names the card data module joins.
    static void DefineRowFields(TClientDataSet& ds)
    {
        using T = TFieldType;
        const std::pair<const char*, T> columns[] = {
            {"DATANO", T::ftInteger},       {"RECDATE", T::ftDate},       {"GYONO", T::ftSmallint},
            {"KARICODE", T::ftSmallint},    {"KASICODE", T::ftSmallint},  {"KINGAKU", T::ftCurrency},
            {"QUANTITY", T::ftFloat},       {"ZEIATUKAI", T::ftSmallint}, {"ZEIRITU", T::ftCurrency},
            {"HINMEICODE", T::ftInteger},   {"SHOPCODE", T::ftInteger},   {"PERSONCODE", T::ftInteger},
            {"RESERVED", T::ftBoolean},     {"RECEIPTNO", T::ftInteger},  {"RECKIND", T::ftSmallint},
            {"STYLE", T::ftSmallint},       {"ORIGIN", T::ftSmallint},    {"CREDITGETUDO", T::ftDate},
            {"PAYGETUDO", T::ftDate},       {"PAYDATANO", T::ftInteger},  {"PAYKIND", T::ftSmallint},
            {"RESERVEGETUDO", T::ftDate},   {"FIXED", T::ftBoolean},      {"DELETED", T::ftBoolean},
            {"IDENTKEY", T::ftInteger},     {"UPDATETIME", T::ftDateTime}, {"OldPAYKIND", T::ftSmallint}};
        for (const auto& [name, type] : columns) ds.AddField(QString::fromLatin1(name), type);
        for (const char* name : {"BIKOU", "UPDATEUSER", "HinmeiName", "ShopName", "PersonName"})
            ds.AddField(QString::fromLatin1(name), T::ftString, 40);
    }

    void NewEngine()
    {
        engine = std::make_unique<TCreditSyukei>(dm, [this] { return today; });
        engine->SetSiyouClt(&siyou);
        engine->SetHensaiClt(&hensai);
        engine->SetFurikomiClt(&furikomi);
    }
    // Card 126 and the shown month under the method.
    void Show(int year, int month, TPayMethod method = pmNextMonth)
    {
        engine->SetPayMethod(method);
        ASSERT_TRUE(engine->CreaditInfo(kCard, year, month));
    }

    THimokuData& Card() { return *AllHimokuDic.value(kCard); }

    void Put(TClientDataSet& ds, const std::vector<Row>& rows, bool usage)
    {
        std::vector<QVariantMap> maps;
        for (const Row& r : rows) {
            const auto date = [](const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); };
            maps.push_back({{"DATANO", r.dataNo},
                            {"RECDATE", r.date.isValid() ? r.date : engine->CurrentGetudo().addDays(4)},
                            {"GYONO", 1},
                            {"KARICODE", usage ? kFood : kCard},
                            {"KASICODE", usage ? kCard : kBank},
                            {"KINGAKU", QVariant::fromValue(yen(r.gaku))},
                            {"HINMEICODE", 0},
                            {"RECEIPTNO", r.receipt},
                            {"RECKIND", 1},
                            {"STYLE", r.style},
                            {"ORIGIN", int(ogKouza)},
                            {"CREDITGETUDO", date(r.cg)},
                            {"PAYGETUDO", date(r.pg)},
                            {"PAYKIND", r.kind},
                            {"OldPAYKIND", r.kind},
                            {"RESERVED", false},
                            {"FIXED", r.fixed},
                            {"DELETED", false},
                            {"IDENTKEY", r.dataNo},
                            {"UPDATEUSER", QStringLiteral("tester")}});
        }
        PutRows(ds, maps);
    }
    void Usage(const std::vector<Row>& rows) { Put(siyou, rows, true); }
    void Repayment(const std::vector<Row>& rows) { Put(hensai, rows, false); }
    void Transfers(const std::vector<Row>& rows) { Put(furikomi, rows, false); }

    // Every row as "DATANO month kind amount" (a locked row marked "fixed"),
    // ordered by month, kind and DATANO; the month is CREDITGETUDO as yyyy-MM.
    static QStringList Rows(TClientDataSet& ds)
    {
        struct Item {
            QDate cg;
            int kind, dataNo;
            QString text;
        };
        std::vector<Item> items;
        TClientDataSet all;
        all.CloneCursor(ds, true);
        for (all.First(); !all.Eof(); all.Next()) {
            const auto f = [&](const char* n) { return all.FieldByName(QString::fromLatin1(n)).Value(); };
            const QDate cg = f("CREDITGETUDO").toDate();
            QString text = QStringLiteral("%1 %2 k%3 %4")
                               .arg(f("DATANO").toInt())
                               .arg(cg.isValid() ? cg.toString(QStringLiteral("yyyy-MM")) : QStringLiteral("-"))
                               .arg(f("PAYKIND").isNull() ? QStringLiteral("-") : f("PAYKIND").toString())
                               .arg(f("KINGAKU").value<Currency>().toString());
            if (f("FIXED").toBool()) text += QStringLiteral(" fixed");
            items.push_back({cg, f("PAYKIND").toInt(), f("DATANO").toInt(), text});
        }
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.cg != b.cg) return a.cg < b.cg;
            if (a.kind != b.kind) return a.kind < b.kind;
            return a.dataNo < b.dataNo;
        });
        QStringList out;
        for (const Item& i : items) out << i.text;
        return out;
    }
    // The amounts of the repayment rows as "yyyy-MM amount", in month order.
    QStringList Plan()
    {
        QStringList out;
        for (const QString& r : Rows(hensai)) {
            const QStringList parts = r.split(u' ');
            out << parts[1] + u' ' + parts[3] + (parts.size() > 4 ? QStringLiteral(" fixed") : QString());
        }
        return out;
    }
    QString Asked() const { return prompt.asked.join(QStringLiteral(" | ")); }

    QDate today{2024, 3, 20};
    TClientDataSet siyou, hensai, furikomi;
    std::unique_ptr<TCreditSyukei> engine;

private:
    quint16 savedSimeTuki = 12;
    qint32 savedNendoShift = 0;
    int savedDecimals = 0;
};

}  // namespace zk::cardtest
