#include "LockDate.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DBIniFile.h"
#include "DatMod.h"
#include "Query.h"

namespace {

const QDate kDayZero(1899, 12, 30);

void exec(TDatMod& dm, const QString& sql, const QDate& date)
{
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    q.setSql(sql);
    if (date.isValid()) q.param(QStringLiteral("RECDATE")).setDate(date);
    q.execute();
}

}  // namespace

QDate LockDateOf(bool checked, const QDateTime& edit)
{
    return checked ? edit.date() : QDate();
}

int LockDateDays(const QDate& lockDate)
{
    return lockDate.isValid() ? int(kDayZero.daysTo(lockDate)) : 0;
}

void ApplyLockDate(TDatMod& dm, const QDate& lockDate)
{
    dm.StartTransaction();
    try {
        for (const QString& table : {QStringLiteral("SIWAKE"), QStringLiteral("GETUDO_UNIQUE")}) {
            if (lockDate.isValid()) {
                // Only rows whose mark changes are written: moving a lock by
                // a month touches that month, not the whole book. Marking up
                // to the date and releasing after it is one statement: lines
                // of every date lie on nearly every page of the table, so a
                // statement for each would read the whole table twice.
                exec(dm, QStringLiteral("UPDATE %1 SET FIXED = (RECDATE <= :RECDATE) "
                                        "WHERE (RECDATE <= :RECDATE AND FIXED IS DISTINCT FROM TRUE) "
                                        "OR (RECDATE > :RECDATE AND FIXED = TRUE)").arg(table), lockDate);
            } else {
                exec(dm, QStringLiteral("UPDATE %1 SET FIXED = FALSE WHERE FIXED IS DISTINCT FROM FALSE").arg(table),
                     QDate());
            }
        }
        zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
        q.setSql(QStringLiteral("UPDATE OR INSERT INTO SETTING (SECTION, IDENT, SETVALUE) "
                                "VALUES (:SECTION, :IDENT, :SETVALUE) MATCHING (SECTION, IDENT)"));
        q.param(QStringLiteral("SECTION")).setString(QStringLiteral("Sime"));
        q.param(QStringLiteral("IDENT")).setString(QStringLiteral("LockDate"));
        q.param(QStringLiteral("SETVALUE")).setString(TDBIniFile::IntegerText(LockDateDays(lockDate)));
        q.execute();
        dm.Commit();
    } catch (...) {
        dm.RollBack();
        throw;
    }
    // The settings store sees the row written beside it.
    dm.SettingTbl().Close();
    dm.SettingTbl().Open();
    CommonState().SetMainLockDate(lockDate);
    dm.PostEvent(peRefreshImmediate);
}
