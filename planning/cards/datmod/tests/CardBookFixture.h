/*
 * Builds the test book and the pair of objects that the card tests work on. MakeBook hands
 * CopyTemplateFile a builder that writes the entry data first and the card's months second,
 * because the second step updates a category that must already be there. SetUp then makes a
 * TCreditSyukei and a TCreditDatMod joined by a plain pointer, so teardown and renewal drop the
 * module before the engine it points to. Load moves both to a month, and Keys and Sums turn the
 * loaded rows and sums into short texts that a test can compare in one line.
 */
#pragma once
// The entry tests' sample book with card 126 closing on the 25th, paid on
// the 10th of the next month from bank 124 (no holiday shift), and a few
// months of its use, made once per test run and copied per test:
//
//   usage (KASICODE 126)                    kind  CG       PG       amount
//    1  2024-03-05  next month              2     2024-03  2024-04   3000
//    2  2024-03-10  next month              2     2024-03  2024-04   2000
//    3  2024-03-12  not yet aggregated      -     -        -         1500
//    4  2024-03-08  bill line of voucher 900 (STYLE 3)
//                                           1     2024-03  2024-04   4000
//    5  2024-03-15  next month, locked      2     2024-03  2024-04    800
//    6  2024-02-20  instalment plan         3     2024-02  -        12000
//    7  2024-03-18  into card 131 (card to card)
//                                           -     -        -         1000
//    8  2024-02-10  next month              2     2024-02  2024-03   1000
//    9  2024-04-05  next month              2     2024-04  2024-05    700
//   repayment (KARICODE 126, KASICODE 124)
//   20  2024-03-11  next month (STYLE 9)    2     2024-03             1000
//   21  2024-03-10  instalment 1/3          3     2024-03             4000
//   22  2024-04-10  instalment 2/3          3     2024-04             4000
//   23  2024-05-10  instalment 3/3          3     2024-05             4000
//   24  2024-04-12  by hand, locked         5     2024-04              500
#include "CreditDatMod.h"
#include "EntryBookFixture.h"

#include <QStringList>

#include <algorithm>
#include <memory>

// GoogleTest finds PrintTo by argument-dependent lookup, so this has to stay outside the
// namespaces below, beside the global QString, for a failed comparison to print readable text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace zk::cardtest {

using namespace zk::entrytest;
using zk::Currency;
using zk::ds::TClientDataSet;

// Months are held in the book as the date of their first day, so a month compares equal only when
// built this way.
inline QDate ym(int year, int month) { return QDate(year, month, 1); }

// Works through a connection of its own on the file and closes it before returning. Category 126
// must exist already, since the UPDATE below would change nothing without it.
inline void AddCardMonths(const QString& path)
{
    zk::db::ConnectionParams p;
    p.database = path;
    zk::db::Connection c(p);
    c.open();
    auto run = [&c](const QString& text, const QVariantMap& params = {}) {
        zk::db::Query q(c);
        q.setSql(text);
        for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
        q.execute();
    };
    run(QStringLiteral("UPDATE HIMOKU SET SIMEBI = 25, FURIKOMIBI = 10, CYCLE = 1, HOLIDAYSHIFT = 0, AUTOPAY = True, "
                       "AITECODE = 124 WHERE CODE = 126"));
    // Numbers drawn from the sequences start at 1000, above the fixed keys 1 to 24 and 900.
    // Generated rows therefore can't collide with the sample, and a test finds them with DATANO >=
    // 1000.
    run(QStringLiteral("ALTER SEQUENCE SIWAKE RESTART WITH 1000"));
    run(QStringLiteral("ALTER SEQUENCE SIWAKE_HEADER RESTART WITH 1000"));
    run(QStringLiteral("INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, HIMOKUCODE, SHOPCODE, BIKOU, STYLE, ORIGIN, GETUDO, "
                       "RECKIND, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (900, '2024-03-08', 126, 0, '', 3, 2, "
                       "'2024-03-01', 1, False, 900, 'SYSTEM', '2024-01-01 00:00:00')"));
    struct Line {
        int dataNo;
        const char* date;
        int kari, kasi;
        qint64 gaku;
        QVariant kind;
        const char *cg, *pg;
        int style, receipt;
        bool fixed;
    };
    // An invalid QVariant is bound as NULL, which keeps "no kind yet" apart from a stored kind 0.
    const QVariant none;
    const Line lines[] = {
        {1, "2024-03-05", kFood, kCard, 3000, 2, "2024-03-01", "2024-04-01", 1, 0, false},
        {2, "2024-03-10", kFood, kCard, 2000, 2, "2024-03-01", "2024-04-01", 1, 0, false},
        {3, "2024-03-12", kFood, kCard, 1500, none, nullptr, nullptr, 1, 0, false},
        {4, "2024-03-08", kFood, kCard, 4000, 1, "2024-03-01", "2024-04-01", 3, 900, false},
        {5, "2024-03-15", kFood, kCard, 800, 2, "2024-03-01", "2024-04-01", 1, 0, true},
        {6, "2024-02-20", kClothes, kCard, 12000, 3, "2024-02-01", nullptr, 1, 0, false},
        {7, "2024-03-18", kCard2, kCard, 1000, none, nullptr, nullptr, 1, 0, false},
        {8, "2024-02-10", kFood, kCard, 1000, 2, "2024-02-01", "2024-03-01", 1, 0, false},
        {9, "2024-04-05", kFood, kCard, 700, 2, "2024-04-01", "2024-05-01", 1, 0, false},
        {20, "2024-03-11", kCard, kBank, 1000, 2, "2024-03-01", nullptr, 9, 0, false},
        {21, "2024-03-10", kCard, kBank, 4000, 3, "2024-03-01", nullptr, 9, 0, false},
        {22, "2024-04-10", kCard, kBank, 4000, 3, "2024-04-01", nullptr, 9, 0, false},
        {23, "2024-05-10", kCard, kBank, 4000, 3, "2024-05-01", nullptr, 9, 0, false},
        {24, "2024-04-12", kCard, kBank, 500, 5, "2024-04-01", nullptr, 1, 0, true},
    };
    // A null pointer becomes an empty QVariant and so a NULL month; it has to be tested first
    // because the text is otherwise parsed as an ISO date.
    const auto date = [](const char* d) { return d ? QVariant(QDate::fromString(QString::fromLatin1(d), Qt::ISODate)) : QVariant(); };
    for (const Line& l : lines)
        run(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, "
                           "HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, CREDITGETUDO, "
                           "PAYGETUDO, PAYKIND, FIXED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:DATANO, "
                           ":RECDATE, 1, :KARI, :KASI, :GAKU, 1, 0, 0, 0, 0, False, :RECEIPT, 1, :STYLE, 2, :CG, :PG, "
                           ":KIND, :FIXED, False, :DATANO, 'SYSTEM', '2024-01-01 00:00:00')"),
            {{"DATANO", l.dataNo}, {"RECDATE", date(l.date)}, {"KARI", l.kari}, {"KASI", l.kasi},
             {"GAKU", QVariant::fromValue(Currency::fromInt(l.gaku))}, {"RECEIPT", l.receipt}, {"STYLE", l.style},
             {"CG", date(l.cg)}, {"PG", date(l.pg)}, {"KIND", l.kind}, {"FIXED", l.fixed}});
    c.close();
}

class CardBookFixture : public EntryBookFixture {
protected:
    bool MakeBook(const QString& bookFile) override
    {
        return zk::test::CopyTemplateFile(
            QStringLiteral("card-book.fdb"),
            [](const QString& path) {
                AddEntryData(path);
                AddCardMonths(path);
            },
            bookFile);
    }
    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns only from the function it stands in, so the
        // failure is checked here before dm is used to build the module.
        EntryBookFixture::SetUp();
        if (HasFatalFailure()) return;
        NewModule();
    }
    void TearDown() override
    {
        // The module keeps a raw pointer to the engine, and both were built on dm, so they go in
        // this order and before the base class takes the book down.
        mod.reset();
        engine.reset();
        EntryBookFixture::TearDown();
    }
    void NewModule()
    {
        // The old module goes first because replacing the engine destroys the one it still points
        // to.
        mod.reset();
        // A fixed today keeps the results independent of the day the tests run.
        engine = std::make_unique<TCreditSyukei>(dm, [] { return QDate(2024, 3, 20); });
        mod = std::make_unique<TCreditDatMod>(dm);
        mod->SetCreditSyukei(engine.get());
    }
    // Card 126 in the month under the method; the card-to-card flag.
    bool Load(int year, int month, TPayMethod method = pmNextMonth, bool other = false)
    {
        // GetDataFromDB is given neither card nor month, so the engine must be set to them first.
        // The checks are EXPECT because an ASSERT can't be used in a function that returns a
        // value.
        engine->SetPayMethod(method);
        engine->SetShowOtherMonth(other);
        EXPECT_TRUE(engine->CreaditInfo(kCard, year, month));
        bool warn = false;
        mod->GetDataFromDB(method, other, warn);
        return warn;
    }
    // The DATANO of every row, ascending.
    static QString Keys(TClientDataSet& ds)
    {
        // Walking a clone leaves the cursor of the tested dataset where it was. The true drops the
        // source's filter, so hidden rows are listed too.
        TClientDataSet all;
        all.CloneCursor(ds, true);
        QList<int> keys;
        for (all.First(); !all.Eof(); all.Next()) keys << all.FieldByName(QStringLiteral("DATANO")).AsInteger();
        // Sorted as numbers before they become text, so 9 comes before 20.
        std::sort(keys.begin(), keys.end());
        QStringList out;
        for (int k : keys) out << QString::number(k);
        return out.join(u' ');
    }
    // Amounts by kind 0..5 of a sum array, "k:amount" for the non-zero ones.
    static QString Sums(const TSyukeiGaku& g)
    {
        // The index into the array is the pay kind itself: 1000 at index 2 and 12000 at index 3
        // give "2:1000 3:12000". An array of zeros gives an empty text.
        QStringList out;
        for (int k = pkNon; k <= pkManual; ++k)
            if (g[size_t(k)] != Currency()) out << QStringLiteral("%1:%2").arg(k).arg(g[size_t(k)].toString());
        return out.join(u' ');
    }
    // Goes to the row with the key in the dataset.
    static void At(TClientDataSet& ds, int dataNo)
    {
        // The filter a load sets would hide rows that have a kind from Locate. It stays off
        // afterwards, and a failed ASSERT ends only this function, not the calling test.
        ds.SetFiltered(false);
        ASSERT_TRUE(ds.Locate(QStringLiteral("DATANO"), dataNo)) << dataNo;
    }

    // Declared before mod so that, if TearDown is not reached, reverse destruction still removes
    // the module first.
    std::unique_ptr<TCreditSyukei> engine;
    std::unique_ptr<TCreditDatMod> mod;
};

}  // namespace zk::cardtest
