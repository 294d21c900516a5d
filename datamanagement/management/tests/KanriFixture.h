#pragma once
// A registered book opened through the data module (OpenBookFixture), with
// journal lines and month rows on known dates for the lock tests.
#include "OpenBookFixture.h"

#include <QDate>
#include <QList>

class KanriFixture : public OpenBookFixture {
protected:
    // SIWAKE lines and GETUDO_UNIQUE rows on these dates.
    static QList<QDate> LineDates()
    {
        return {QDate(2024, 1, 15), QDate(2024, 2, 15), QDate(2024, 2, 20), QDate(2024, 3, 10), QDate(2024, 4, 5)};
    }
    static QList<QDate> MonthDates()
    {
        return {QDate(2024, 1, 1), QDate(2024, 2, 1), QDate(2024, 3, 1), QDate(2024, 4, 1)};
    }

    void AddDatedRows()
    {
        int no = 900;
        for (const QDate& d : LineDates())
            sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, RECEIPTNO, DELETED, "
                               "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:N, :D, 101, 100, 100, 0, FALSE, 1, 'T', "
                               "CURRENT_TIMESTAMP)"),
                {{QStringLiteral("N"), no++}, {QStringLiteral("D"), d}});
        for (const QDate& d : MonthDates())
            sql(QStringLiteral("INSERT INTO GETUDO_UNIQUE (RECDATE, UNIQUETYPE, KARICODE, KASICODE, HINMEICODE, "
                               "UNIQUENO, DELETED, UPDATEUSER, UPDATETIME) VALUES (:D, 1, 101, 100, 0, 1, FALSE, 'T', "
                               "CURRENT_TIMESTAMP)"),
                {{QStringLiteral("D"), d}});
    }

    // The dates of the rows of a table whose mark disagrees with the lock.
    QList<QDate> WrongMarks(const QString& table, const QDate& lock)
    {
        QList<QDate> wrong;
        zk::db::Connection c(other());
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT RECDATE, FIXED FROM %1").arg(table));
        q.open();
        while (q.next()) {
            const QDate d = q.field(0).asVariant().toDate();
            const bool fixed = q.field(1).asVariant().toBool();
            if (fixed != (lock.isValid() && d <= lock)) wrong << d;
        }
        return wrong;
    }

    QString StoredLockDate()
    {
        return value(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'Sime' AND IDENT = 'LockDate'"))
            .toString();
    }
};
