/*
 * Collects dated public holiday rows in a local calendar, then hands it over whole.
 */
#include "BookCalendar.h"

#include "Query.h"

void LoadBookCalendar(zk::db::Connection& Connection, zk::db::Transaction* Transaction, TDateListCalendar& Calendar)
{
    zk::db::Query q(Connection, Transaction);
    q.setSql(QStringLiteral("SELECT RECDATE, DATETYPE FROM DATELIST WHERE DELETED = False AND DATETYPE = :DATETYPE"));
    q.param(QStringLiteral("DATETYPE")).setInt(hdPublic);
    q.open();
    // Kept apart so a read error leaves the caller's calendar unchanged.
    TDateListCalendar loaded;
    while (q.next()) {
        if (!q.field(0).isNull()) loaded.Add(q.field(0).asDate(), hdPublic);
    }
    // Replaces earlier days, even when no row matched.
    Calendar = std::move(loaded);
}
