#pragma once
// The delta applier: writes the change log of one client dataset to the
// book inside the caller's transaction. Modified rows become guarded
// updates (the key and the old UPDATEUSER and UPDATETIME in the WHERE
// clause, so a row someone else changed since it was read is not found),
// inserted rows plain inserts or, for the diary and schedule pages,
// "update or insert" statements, and deleted rows soft deletes (DELETED
// True with new stamps; rows are never removed). Every write must touch
// exactly one row, or the whole save fails; the caller then rolls back and
// the dataset keeps its change log so the user can refresh and try again.
//
// Also here: the translation of a failed save's exception into the
// system's messages. Main thread only.
#include "ClientDataSet.h"
#include "DataSetTypes.h"
#include "DefineUnit.h"
#include "Delta.h"
#include "Provider.h"
#include "Query.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <exception>

class TDBUtility {
public:
    // `applySql` is the data module's statement object for the writes the
    // applier makes itself; it must run on the caller's transaction.
    explicit TDBUtility(zk::db::Query& applySql);

    // Applies the change log of `DataSet` through `Provider`, with no failed
    // row tolerated. Nothing happens (no statement, no hook) when the dataset
    // is closed or has no changes. The change log is neither merged nor
    // cancelled: the caller merges it after its commit. A row still being
    // edited is posted first, so nothing typed is merged unwritten.
    void DeltaApplyUpdates(TTableNo TableKind, zk::ds::TClientDataSet& DataSet, bool UpdateOrInsert,
                           const QDateTime& UpdateTime, const QString& LogonUserName,
                           zk::ds::TDataSetProvider& Provider);

    // While on, a modified row whose only changes are its line number (or
    // RecPos and the stamps) is updated by its key alone.
    bool OmitGyoNo() const { return FOmitGyoNo; }
    void SetOmitGyoNo(bool on) { FOmitGyoNo = on; }

    // Whether a field other than "RecPos", "GYONO", "UPDATEUSER" and
    // "UPDATETIME" differs from its old value in the current record.
    static bool IsRecordModified(zk::ds::TClientDataSet& DataSet);
    // The same on the current row of a delta; a field without a new value
    // counts as unchanged.
    static bool IsDeltaRecordChanged(const zk::ds::TDeltaDataSet& Delta);
    // Each delta field takes the provider flags of the same-named field of
    // `Reference`; a field with no namesake keeps its own.
    static void CopyProviderFlags(zk::ds::TDeltaDataSet& Delta, const zk::ds::TClientDataSet& Reference);
    // The "update or insert" statement of the delta's current row, with its
    // values in parameter order.
    static QString MakeUpdateOrInsertSql(const zk::ds::TDeltaDataSet& Delta, QStringView TableName,
                                         QVariantList& Values);

private:
    void DoBeforeUpdateRecord(zk::ds::TDeltaDataSet& DeltaDS, zk::ds::TUpdateKind UpdateKind, bool& Applied);
    void ApplyUpdateOrInsert(const zk::ds::TDeltaDataSet& DeltaDS);
    void ApplySoftDelete(const zk::ds::TDeltaDataSet& DeltaDS);

    zk::db::Query& FApplySql;
    TTableNo FTableKind = 17;
    zk::ds::TClientDataSet* FReferDataSet = nullptr;
    bool FUpdateOrInsert = false;
    QDateTime FUpdateTime;
    QString FLogonUserName;
    bool FOmitGyoNo = false;
};

// The messages of a failed save.
QString UpdateConflictMessage();  // "レコードが見つからないか，…画面をリフレッシュしてやり直してください。"
QString KeyViolationMessage();    // "キー違反です。…"
QString LockedDataMessage();      // "ロックされたデータを変更しようとしました。"

// A new EUpdateError with the conflict message and E's SQL code (1 when E
// is not a database error).
zk::ds::EUpdateError MakeUpdateConflictError(const std::exception& E);
// Raises E in the system's terms: a row not found or changed (or a
// procedure's E_UPDATE) as MakeUpdateConflictError, a duplicate key (-803)
// as the key-violation text, a procedure's E_FIXED as the locked-data text,
// anything else as a plain exception with E's message.
[[noreturn]] void RaiseUpdateError(const std::exception& E);
// What a screen shows for a failed save, and showing it (error box).
QString UpdateErrorMessage(const std::exception& E);
void ShowUpdateError(const std::exception& E);
