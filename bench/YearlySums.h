#pragma once
// The baseline of the yearly benches: the monthly sums per category of a span
// of years, read with one grouped SELECT, as the yearly totals need them.
#include "Currency.h"
#include "Query.h"

#include <QDate>
#include <map>
#include <utility>

using MonthSums = std::map<std::pair<int, int>, zk::Currency>;  // (code, yyyymm) -> debit - credit

inline MonthSums groupedSelect(zk::db::Connection& c, int firstYear, int lastYear)
{
    zk::db::Query q(c);
    q.setSql(QStringLiteral(
        "SELECT M.KARICODE, M.KASICODE, EXTRACT(YEAR FROM M.RECDATE), EXTRACT(MONTH FROM M.RECDATE), SUM(M.KINGAKU) "
        "FROM SIWAKE M WHERE M.RECDATE >= :StartDay AND M.RECDATE <= :EndDay AND M.RESERVED = False AND M.DELETED = "
        "False GROUP BY 1, 2, 3, 4"));
    q.param(QStringLiteral("StartDay")).setDate(QDate(firstYear, 1, 1));
    q.param(QStringLiteral("EndDay")).setDate(QDate(lastYear, 12, 31));
    q.open();
    MonthSums sums;
    while (q.next()) {
        const int month = q.field(2).asInt() * 100 + q.field(3).asInt();
        const zk::Currency v = q.field(4).asCurrency();
        sums[{q.field(0).asInt(), month}] += v;
        sums[{q.field(1).asInt(), month}] -= v;
    }
    return sums;
}
