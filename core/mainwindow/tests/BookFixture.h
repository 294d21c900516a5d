#pragma once
// A new book for the main window's tests and pictures, and the small set of
// lines behind the status-bar totals.
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "Query.h"
#include "TestBook.h"

#include <QDate>
#include <QString>

namespace zk::test {

inline void BookSql(const QString& file, const QString& text)
{
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    zk::db::Query q(c);
    q.setSql(text);
    q.execute();
}

// A copy of the run's new book; its connection string, empty when it cannot be copied.
inline QString NewBook(const QString& file, TOdsVersion version = ovFireBied3)
{
    if (!CopyNewBook(file, version)) return {};
    return MakeConnectionString(false, {}, {}, {}, {}, file, IsInterbaseOds(version));
}

inline void SetKouzaUse(const QString& file, bool on)
{
    BookSql(file, QStringLiteral("UPDATE OR INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('State', "
                                 "'KouzaUse', '%1') MATCHING (SECTION, IDENT)")
                      .arg(on ? QStringLiteral("True") : QStringLiteral("False")));
}

// Opening balances and lines of the sample accounts: cash 100 and bank 124
// are assets, the cards 126 and 131 and the car loan 132 liabilities; the
// post-office account 125 and the card 131 are special, the pocket money
// 128 starts tomorrow. Without all data, scheduled lines and special
// accounts the totals are 492,000 and 1,037,000 (net -545,000).
inline void AddTotalsFixture(const QString& file)
{
    const QDate today = QDate::currentDate();
    const QString t = today.toString(Qt::ISODate), tomorrow = today.addDays(1).toString(Qt::ISODate);
    auto opening = [&](int code, int amount, bool special, const QString& start) {
        BookSql(file, QStringLiteral("UPDATE HIMOKU SET SYOKIZAN = %2, TOKUBETU = %3, STARTDATE = '%4' WHERE CODE = %1")
                          .arg(code)
                          .arg(amount)
                          .arg(special ? QStringLiteral("True") : QStringLiteral("False"), start));
    };
    opening(100, 50000, false, QStringLiteral("1980-01-01"));
    opening(124, 200000, false, QStringLiteral("1980-01-01"));
    opening(125, 7000, true, QStringLiteral("1980-01-01"));
    opening(128, 400, false, tomorrow);
    opening(126, 30000, false, QStringLiteral("1980-01-01"));
    opening(131, 2000, true, QStringLiteral("1980-01-01"));
    opening(132, 1000000, false, QStringLiteral("1980-01-01"));
    int no = 9000;
    auto line = [&](const QString& date, int kari, int kasi, int amount, bool reserved = false, bool deleted = false) {
        BookSql(file, QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, RESERVED, "
                                     "RECEIPTNO, ORIGIN, STYLE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES "
                                     "(%1, '%2', 1, %3, %4, %5, %6, 0, 2, 1, %7, 1, 'TEST', CURRENT_TIMESTAMP)")
                          .arg(++no)
                          .arg(date)
                          .arg(kari)
                          .arg(kasi)
                          .arg(amount)
                          .arg(reserved ? QStringLiteral("True") : QStringLiteral("False"),
                               deleted ? QStringLiteral("True") : QStringLiteral("False")));
    };
    line(t, 101, 100, 3000);              // food paid in cash
    line(t, 124, 1, 250000);              // income into the bank
    line(t, 101, 126, 12000);             // food on the card
    line(t, 126, 124, 5000);              // the card repaid from the bank
    line(t, 100, 124, 20000);             // cash drawn from the bank: the assets stay
    line(tomorrow, 101, 100, 700);        // not yet
    line(t, 101, 100, 900, true);         // scheduled
    line(t, 101, 100, 80000, false, true);  // deleted
    line(t, 125, 1, 1000);                // into the special account
}

}  // namespace zk::test
