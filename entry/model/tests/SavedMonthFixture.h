#pragma once
// Journal lines and vouchers written into the entry tests' book as another
// program would write them (bound values, one committed transaction), and a
// month of saved data of every voucher style on which the loaders and the
// save run.
#include "EntryBookFixture.h"

#include "Query.h"
#include "Transaction.h"

namespace zk::entrytest {

// One voucher header as stored; `more` holds any other column by name.
struct TestHeader {
    int DataNo = 0;
    int Style = dsReceipt;
    int Origin = ogDeru;
    int Himoku = 0;  // the voucher's account (card, prepaid account); 0: none
    QDate Date;
    QDate Getudo;
    int Shop = 0;
    QVariantMap more;
};

// Writes on a connection of its own; nothing is visible before Commit().
class BookWriter {
public:
    explicit BookWriter(const QString& file)
    {
        zk::db::ConnectionParams p;
        p.database = file;
        m_db = std::make_unique<zk::db::Connection>(p);
        m_db->open();
        m_tx = std::make_unique<zk::db::Transaction>(*m_db);
        m_tx->start();
    }
    void Line(const TestLine& l)
    {
        QVariantMap row{{"DATANO", l.DataNo},
                        {"RECDATE", orNull(l.Date)},
                        {"GYONO", 1},
                        {"KARICODE", l.Kari ? QVariant(l.Kari) : QVariant()},
                        {"KASICODE", l.Kasi ? QVariant(l.Kasi) : QVariant()},
                        {"KINGAKU", QVariant::fromValue(zk::Currency::fromInt(l.Kingaku))},
                        {"QUANTITY", 1.0},
                        {"ZEIATUKAI", 0},
                        {"HINMEICODE", 0},
                        {"SHOPCODE", 0},
                        {"PERSONCODE", 0},
                        {"RESERVED", false},
                        {"RECEIPTNO", 0},
                        {"RECKIND", 1},
                        {"STYLE", l.Style},
                        {"ORIGIN", l.Origin},
                        {"PAYKIND", 0},
                        {"FIXED", false},
                        {"DELETED", false},
                        {"IDENTKEY", l.DataNo},
                        {"UPDATEUSER", QStringLiteral("other")},
                        {"UPDATETIME", QDateTime(QDate(2024, 1, 1), QTime(9, 0))}};
        for (auto it = l.more.begin(); it != l.more.end(); ++it) row.insert(it.key(), it.value());
        insert(QStringLiteral("SIWAKE"), row);
    }
    void Header(const TestHeader& h)
    {
        QVariantMap row{{"DATANO", h.DataNo},
                        {"RECDATE", orNull(h.Date)},
                        {"HIMOKUCODE", h.Himoku ? QVariant(h.Himoku) : QVariant()},
                        {"SHOPCODE", h.Shop},
                        {"STYLE", h.Style},
                        {"ORIGIN", h.Origin},
                        {"GETUDO", orNull(h.Getudo)},
                        {"RECKIND", 1},
                        {"DELETED", false},
                        {"IDENTKEY", h.DataNo},
                        {"UPDATEUSER", QStringLiteral("other")},
                        {"UPDATETIME", QDateTime(QDate(2024, 1, 1), QTime(9, 0))}};
        for (auto it = h.more.begin(); it != h.more.end(); ++it) row.insert(it.key(), it.value());
        insert(QStringLiteral("SIWAKE_HEADER"), row);
    }
    void Commit() { m_tx->commit(); }

private:
    static QVariant orNull(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); }
    void insert(const QString& table, const QVariantMap& row)
    {
        QStringList columns, marks;
        for (auto it = row.begin(); it != row.end(); ++it) {
            columns << it.key();
            marks << u':' + it.key();
        }
        zk::db::Query q(*m_db, m_tx.get());
        q.setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(u','), marks.join(u',')));
        for (auto it = row.begin(); it != row.end(); ++it) q.param(it.key()).setValue(it.value());
        q.execute();
    }
    std::unique_ptr<zk::db::Connection> m_db;
    std::unique_ptr<zk::db::Transaction> m_tx;
};

// May 2024, with April locked (lock date 2024-04-30):
//   direct expense lines of 05-10: 9001 食料品 500 and 9002 飲料 200 (GYONO 5 and 7),
//     9003 被服費 3000, 9004 食料品 800 scheduled, 9005 食料品 999 deleted;
//   9006 被服費 4000 on 05-12 paid with card 126 (used in May, repaid in June);
//   9007 賃金 200000 into the bank on 05-25 (income page);
//   receipt 901 of 05-10 at shop 101 スーパーやまびこ: 9011 食料品 300, 9012 飲料 150;
//   receipt 902 of 05-20 at shop 103, its only line 9013 scheduled;
//   bill 903 of card 126 for May (expense page), withdrawn automatically:
//     9021 被服費 1000 on 05-03, 9022 食料品 2000 on 05-15, payment line 9023 of
//     3000 from the bank on 06-10;
//   bill 904 of card 131 for May made on the account page: 9024 被服費 500;
//   free voucher 905 for May: 9031 医療費 1200 on 05-08;
//   prepaid voucher 906 of 商品券 127 for May: 9041 bought for 5000 cash on
//     05-02, 9042 食料品 800 paid with it on 05-05;
//   free voucher 909 for June whose line 9032 外食 900 is dated 05-30;
//   April: direct line 9051 食料品 400 on 04-20 and receipt 907 of 04-25 with
//     9052 食料品 600 (both marked FIXED by the lock), and receipt 908 of 04-28
//     whose line 9053 食料品 700 was written after the lock without the mark.
class SavedMonthFixture : public EntryBookFixture {
protected:
    static constexpr int kSuper = 101, kConvenience = 103, kMedicalFee = 112, kEatingOut = 115;
    static inline const QDate kLock{2024, 4, 30};
    static QDate may(int day) { return QDate(2024, 5, day); }
    static QDate month(int m) { return QDate(2024, m, 1); }

    void SetUp() override
    {
        EntryBookFixture::SetUp();
        if (HasFatalFailure()) return;
        SavedMonth();
    }

    void SavedMonth()
    {
        const QVariant yes(true);
        auto receipt = [](int no) { return QVariantMap{{"RECEIPTNO", no}, {"GYONO", 1}}; };
        {
            BookWriter w(file);
            w.Line({.DataNo = 9001, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 500, .Date = may(10),
                    .more = {{"GYONO", 5}}});
            w.Line({.DataNo = 9002, .Kari = kDrinks, .Kasi = kCash, .Kingaku = 200, .Date = may(10),
                    .more = {{"GYONO", 7}}});
            w.Line({.DataNo = 9003, .Kari = kClothes, .Kasi = kCash, .Kingaku = 3000, .Date = may(10)});
            w.Line({.DataNo = 9004, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 800, .Date = may(10),
                    .more = {{"RESERVED", yes}}});
            w.Line({.DataNo = 9005, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 999, .Date = may(10),
                    .more = {{"DELETED", yes}}});
            w.Line({.DataNo = 9006, .Kari = kClothes, .Kasi = kCard, .Kingaku = 4000, .Date = may(12),
                    .more = {{"CREDITGETUDO", month(5)}, {"PAYGETUDO", month(6)}, {"PAYKIND", int(pkNextMonth)}}});
            w.Line({.DataNo = 9007, .Kari = kBank, .Kasi = kWages, .Kingaku = 200000, .Origin = ogIri,
                    .Date = may(25)});

            w.Header({.DataNo = 901, .Date = may(10), .Getudo = month(5), .Shop = kSuper});
            w.Line({.DataNo = 9011, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 300, .Style = dsReceipt,
                    .Date = may(10), .more = {{"RECEIPTNO", 901}, {"SHOPCODE", kSuper}, {"GYONO", 1}}});
            w.Line({.DataNo = 9012, .Kari = kDrinks, .Kasi = kCash, .Kingaku = 150, .Style = dsReceipt,
                    .Date = may(10), .more = {{"RECEIPTNO", 901}, {"SHOPCODE", kSuper}, {"GYONO", 2}}});
            w.Header({.DataNo = 902, .Date = may(20), .Getudo = month(5), .Shop = kConvenience});
            w.Line({.DataNo = 9013, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 700, .Style = dsReceipt,
                    .Date = may(20), .more = {{"RECEIPTNO", 902}, {"SHOPCODE", kConvenience}, {"RESERVED", yes}}});

            const QVariantMap billLine{{"RECEIPTNO", 903},        {"CREDITGETUDO", month(5)}, {"PAYGETUDO", month(6)},
                                       {"PAYDATANO", 9023},       {"PAYKIND", int(pkSeikyu)}};
            w.Header({.DataNo = 903, .Style = dsBill, .Himoku = kCard, .Getudo = month(5)});
            QVariantMap first = billLine, second = billLine;
            second.insert("GYONO", 2);
            w.Line({.DataNo = 9021, .Kari = kClothes, .Kasi = kCard, .Kingaku = 1000, .Style = dsBill, .Date = may(3),
                    .more = first});
            w.Line({.DataNo = 9022, .Kari = kGroceries, .Kasi = kCard, .Kingaku = 2000, .Style = dsBill,
                    .Date = may(15), .more = second});
            w.Line({.DataNo = 9023, .Kari = kCard, .Kasi = kBank, .Kingaku = 3000, .Style = dsBillPay, .Origin = ogKouza,
                    .Date = QDate(2024, 6, 10),
                    .more = {{"RECEIPTNO", 903}, {"HINMEICODE", 3}, {"CREDITGETUDO", month(6)}, {"PAYKIND", int(pkSeikyu)}}});
            w.Header({.DataNo = 904, .Style = dsBill, .Origin = ogKouza, .Himoku = kCard2, .Getudo = month(5)});
            w.Line({.DataNo = 9024, .Kari = kClothes, .Kasi = kCard2, .Kingaku = 500, .Style = dsBill, .Origin = ogKouza,
                    .Date = may(6), .more = receipt(904)});

            w.Header({.DataNo = 905, .Style = dsFree, .Date = may(8), .Getudo = month(5)});
            w.Line({.DataNo = 9031, .Kari = kMedicalFee, .Kasi = kCash, .Kingaku = 1200, .Style = dsFree, .Date = may(8),
                    .more = receipt(905)});
            w.Header({.DataNo = 906, .Style = dsPrePayed, .Origin = ogKouza, .Himoku = kPrepaid, .Date = may(2),
                      .Getudo = month(5)});
            w.Line({.DataNo = 9041, .Kari = kPrepaid, .Kasi = kCash, .Kingaku = 5000, .Style = dsPrePayed,
                    .Origin = ogKouza, .Date = may(2), .more = receipt(906)});
            w.Line({.DataNo = 9042, .Kari = kGroceries, .Kasi = kPrepaid, .Kingaku = 800, .Style = dsPrePayed,
                    .Origin = ogKouza, .Date = may(5), .more = {{"RECEIPTNO", 906}, {"GYONO", 2}}});
            w.Header({.DataNo = 909, .Style = dsFree, .Date = may(30), .Getudo = month(6)});
            w.Line({.DataNo = 9032, .Kari = kEatingOut, .Kasi = kCash, .Kingaku = 900, .Style = dsFree,
                    .Date = may(30), .more = receipt(909)});

            w.Line({.DataNo = 9051, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 400, .Date = QDate(2024, 4, 20)});
            w.Header({.DataNo = 907, .Date = QDate(2024, 4, 25), .Getudo = month(4), .Shop = 102});
            w.Line({.DataNo = 9052, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 600, .Style = dsReceipt,
                    .Date = QDate(2024, 4, 25), .more = {{"RECEIPTNO", 907}, {"SHOPCODE", 102}}});
            w.Header({.DataNo = 908, .Date = QDate(2024, 4, 28), .Getudo = month(4), .Shop = 102});
            w.Commit();
        }
        CommonState().SetMainLockDate(kLock);
        dm.SetFixed(true, kLock);
        BookWriter late(file);
        late.Line({.DataNo = 9053, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 700, .Style = dsReceipt,
                   .Date = QDate(2024, 4, 28), .more = {{"RECEIPTNO", 908}, {"SHOPCODE", 102}}});
        late.Commit();
        CommonState().SetMainLockDate(QDate());
    }

    // The lock of the fixture month on (the rows are marked either way).
    void Lock(const QDate& date = kLock) { CommonState().SetMainLockDate(date); }

    // A screen of the page showing the voucher list of a month of 2024 (May
    // unless told) in the style.
    void VoucherPage(TSyuSiIdo page, TDataStyle style, int inMonth = 5)
    {
        Page(page, style);
        mod->SetSimeBiCODE(int(page));
        mod->SetDefaultReceiptAiteCODE(kCash);
        mod->ReceiptListSet(false, 2024, inMonth, false, -1, -1);
    }
    // The voucher of that number opened from the list of its month.
    void OpenVoucher(TSyuSiIdo page, TDataStyle style, int number, int inMonth = 5)
    {
        VoucherPage(page, style, inMonth);
        ASSERT_TRUE(mod->ReceiptListClt.Locate(QStringLiteral("DATANO"), number)) << number;
        mod->OpenDenpyou(false, -1);
        ASSERT_TRUE(mod->MeisaiClt.Active());
    }
    // Direct entry of a day and a category loaded from the book.
    void OpenDay(TSyuSiIdo page, int category, const QDate& day)
    {
        Page(page, dsNormal);
        mod->SetSimeBiCODE(int(page));
        mod->SetNormalDate(day);
        mod->SetNormalHimokuCODE(category);
        mod->MakeNormalMeisai(-1);
    }

    // A new line of the grid with these values, posted.
    void AddLine(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        mod->MeisaiClt.Append();
        for (const auto& [name, v] : values) mod->MeisaiClt.FieldByName(QString::fromLatin1(name)).SetValue(v);
        mod->MeisaiClt.Post();
    }
    // The line's field typed as text (names and codes go through the text handlers).
    void Type(const char* field, const QString& text)
    {
        TField& f = mod->MeisaiClt.FieldByName(QString::fromLatin1(field));
        if (mod->MeisaiClt.State() == zk::ds::TDataSetState::dsBrowse) mod->MeisaiClt.Edit();
        f.SetText(text);
    }
    void EditLine(int dataNo, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        ASSERT_TRUE(mod->MeisaiClt.Locate(QStringLiteral("DATANO"), dataNo)) << dataNo;
        mod->MeisaiClt.Edit();
        for (const auto& [name, v] : values) mod->MeisaiClt.FieldByName(QString::fromLatin1(name)).SetValue(v);
        mod->MeisaiClt.Post();
    }

    // A count of rows, read by another connection.
    qint64 count(const QString& where, const QVariantMap& params = {}, const QString& table = QStringLiteral("SIWAKE"))
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), params).toLongLong();
    }
    // One column of one stored line.
    QVariant stored(int dataNo, const char* column)
    {
        return value(QStringLiteral("SELECT %1 FROM SIWAKE WHERE DATANO = :N").arg(QLatin1String(column)), {{"N", dataNo}});
    }
    // Every line and header as stored, for "nothing was written".
    QString snapshot()
    {
        zk::db::Connection c(other());
        c.open();
        QStringList rows;
        for (const char* table : {"SIWAKE", "SIWAKE_HEADER"}) {
            zk::db::Query q(c);
            q.setSql(QStringLiteral("SELECT * FROM %1 ORDER BY DATANO").arg(QLatin1String(table)));
            q.open();
            while (q.next()) {
                QStringList fields;
                for (int i = 0; i < q.fieldCount(); ++i) fields << q.field(i).asVariant().toString();
                rows << fields.join(u'|');
            }
        }
        return rows.join(u'\n');
    }
};

}  // namespace zk::entrytest
