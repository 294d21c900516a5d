#pragma once
// The entry tests' book with scheduled lines written straight into it.
#include "EntryBookFixture.h"

namespace zk::scheduletest {

using namespace zk::entrytest;

// The day the tests run on.
inline const QDate kToday(2024, 6, 15);

class ScheduleBookFixture : public EntryBookFixture {
protected:
    // One journal line of the expense page as stored by a scheduled card.
    void Stored(int dataNo, const QDate& date, bool reserved, bool deleted = false, qint64 amount = 1000,
                int kari = kGroceries, int kasi = kCash)
    {
        sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, "
                           "ZEIATUKAI, HINMEICODE, SHOPCODE, PERSONCODE, BIKOU, RESERVED, RECEIPTNO, RECKIND, STYLE, "
                           "ORIGIN, RESERVEGETUDO, FIXED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:NO, :D, "
                           ":G, :KARI, :KASI, :GAKU, 1, 1, 0, 0, 0, '', :R, 1, 1, 4, 2, :GETUDO, False, :DEL, 0, "
                           "'tester', '2024-01-01 09:00:00')"),
            {{"NO", dataNo},
             {"D", date},
             {"G", dataNo % 30000},
             {"KARI", kari},
             {"KASI", kasi},
             {"GAKU", double(amount)},
             {"R", reserved},
             {"GETUDO", QDate(date.year(), date.month(), 1)},
             {"DEL", deleted}});
    }
    // `count` scheduled lines from `first` on, one a day back from `last`,
    // written in one transaction.
    void StoredMany(int first, int count, const QDate& last)
    {
        zk::db::Connection c(other());
        c.open();
        zk::db::Transaction t(c);
        t.start();
        zk::db::Query q(c, &t);
        q.setSql(QStringLiteral(
            "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, "
            "HINMEICODE, SHOPCODE, PERSONCODE, BIKOU, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, RESERVEGETUDO, "
            "FIXED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:NO, :D, :G, 134, 100, 1000, 1, 1, 0, 0, 0, "
            "'', True, 1, 1, 4, 2, :GETUDO, False, False, 0, 'tester', '2024-01-01 09:00:00')"));
        for (int i = 0; i < count; ++i) {
            const QDate d = last.addDays(-(i % 3000));
            q.param(QStringLiteral("NO")).setValue(first + i);
            q.param(QStringLiteral("D")).setValue(d);
            q.param(QStringLiteral("G")).setValue(i % 30000 + 1);
            q.param(QStringLiteral("GETUDO")).setValue(QDate(d.year(), d.month(), 1));
            q.execute();
        }
        t.commit();
    }
    // The data numbers of the book's lines that are still scheduled.
    QList<int> StillScheduled()
    {
        QList<int> out;
        for (const QVariant& v : column(QStringLiteral(
                 "SELECT DATANO FROM SIWAKE WHERE RESERVED = True AND DELETED = False ORDER BY DATANO")))
            out << v.toInt();
        return out;
    }
};

}  // namespace zk::scheduletest
