/*
 * Merges the phone's vouchers into SIWAKE_HEADER. The staged rows go into TEMP_SIWAKE_HEADER, then
 * one pass overwrites PC vouchers that are older than their phone version and a second inserts the
 * ones without a mapping under new keys. Along the way FMod collects what other mergers can use:
 * the phone-to-PC voucher numbers and the lists of phone vouchers that won or lost. The number map
 * must be filled before the passes run, and the update pass must come before the insert pass.
 */
#include "MergeSiwakeHeader.h"

#include "ClientDataSet.h"
#include "DatMod.h"
#include "DatModMerge.h"
#include "Field.h"
#include "Query.h"

namespace merge_header {

// The SQL text of kHeaderMapped holds the same table number as a literal, so the two must change
// together.
constexpr int kHeaderTableNo = 1;
// Limits the insert pass only; the update pass takes vouchers of any STYLE.
constexpr int kReceiptStyle = 2;

// The working columns: the phone's, the shop found by its name (the lowest
// code of that name; "+ 0" keeps the engine on the name index).
const QString kHeaderColumns = QStringLiteral(
    "C.RECDATE, C.HIMOKUCODE, CAST(COALESCE((SELECT MIN(S.CODE + 0) FROM SHOP S WHERE S.NAME = C.SHOPNAME), 0) "
    "AS INTEGER) AS SHOPCODE, C.BIKOU, C.STYLE, C.ORIGIN, C.GETUDO, C.RECKIND, C.DELETED, C.IDENTKEY, "
    "C.UPDATEUSER, C.UPDATETIME");

// A phone voucher above the mark that an earlier merge of this revision took.
const QString kHeaderMapped = QStringLiteral(
    "R.RELATION_NO = :RELATION_NO AND R.SYNC_REV = :SYNC_REV AND R.TABLE_NO = 1 AND R.CHILD_NO = C.DATANO "
    "AND R.IDENTKEY = C.IDENTKEY AND R.PARENT_NO <> -1");

}  // namespace merge_header

using namespace merge_header;

// Returns the latest phone UPDATETIME taken over by either pass, or an invalid time when neither
// took a row.
QDateTime TMergeSiwakeHeader::MergeSiwakeHeader(int inRelationNo, int inSyncRev, zk::ds::TClientDataSet& inChildData,
                                                const QDateTime&)
{
    if (!inChildData.Active() || inChildData.RecordCount() == 0) return {};
    LoadTable(QStringLiteral("TEMP_SIWAKE_HEADER"), inChildData, true);

    const int mark = FMod.UpdateLastNo_SiwakeHeader();
    QHash<int, int>& dic = FMod.SiwakeHeaderDic();
    dic.clear();
    // Numbers up to the mark mean the same voucher on both sides, so they map to themselves.
    for (int no = 0; no <= mark; ++no) dic.insert(no, no);
    {
        TDatMod& dm = FMod.DatMod();
        zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
        q.setSql(QStringLiteral("SELECT R.CHILD_NO, R.PARENT_NO FROM TEMP_SIWAKE_HEADER C JOIN RELATION R ON %1 "
                                "WHERE C.DATANO > %2")
                     .arg(kHeaderMapped)
                     .arg(mark));
        q.param(QStringLiteral("RELATION_NO")).setInt(inRelationNo);
        q.param(QStringLiteral("SYNC_REV")).setInt(inSyncRev);
        q.open();
        while (q.next()) dic.insert(q.field(0).asInt(), q.field(1).asInt());
        q.close();
    }
    // Updates go first: the insert pass writes RELATION rows, and with those in place this pass
    // would find the new vouchers as mapped, see equal times and list them as omitted.
    const QDateTime updated = updatePass(inRelationNo, inSyncRev);
    const QDateTime inserted = insertPass(inRelationNo, inSyncRev);
    if (!updated.isValid()) return inserted;
    if (!inserted.isValid()) return updated;
    return std::max(updated, inserted);
}

// Replaces phone category codes with the PC's, in the working set only. A voucher without a
// category keeps its null.
void TMergeSiwakeHeader::mapCategories(zk::ds::TClientDataSet& set)
{
    zk::ds::TField& himoku = set.FieldByName(QStringLiteral("HIMOKUCODE"));
    for (set.First(); !set.Eof(); set.Next()) {
        if (himoku.IsNull()) continue;
        const int code = himoku.AsInteger();
        const int mapped = FMod.MapHimoku(code);
        if (mapped == code) continue;
        set.Edit();
        himoku.SetValue(mapped);
        set.Post();
    }
}

QDateTime TMergeSiwakeHeader::updatePass(int inRelationNo, int inSyncRev)
{
    const int mark = FMod.UpdateLastNo_SiwakeHeader();
    // Two ways to find the PC voucher: by the same number up to the mark, by the mapping row above
    // it. With mark 100, phone 40 meets PC 40, while phone 103 mapped to 250 meets PC 250. DATANO
    // carries the PC number for the write, DATANO_C the phone number for the merge and omit lists.
    FSQL = {QStringLiteral("SELECT P.DATANO, %1, C.DATANO AS DATANO_C, P.UPDATETIME AS UPDATETIME_P "
                           "FROM TEMP_SIWAKE_HEADER C JOIN SIWAKE_HEADER P ON P.DATANO = C.DATANO "
                           "WHERE C.DATANO <= %2 AND C.UPDATETIME > :UPDATETIME")
                .arg(kHeaderColumns)
                .arg(mark),
            QStringLiteral("UNION ALL SELECT P.DATANO, %1, C.DATANO AS DATANO_C, P.UPDATETIME AS UPDATETIME_P "
                           "FROM TEMP_SIWAKE_HEADER C JOIN RELATION R ON %2 JOIN SIWAKE_HEADER P ON P.DATANO = R.PARENT_NO "
                           "WHERE C.DATANO > %3 AND C.UPDATETIME > :UPDATETIME")
                .arg(kHeaderColumns, kHeaderMapped)
                .arg(mark),
            QStringLiteral("ORDER BY 1")};
    std::unique_ptr<zk::ds::TClientDataSet> set =
        OpenMergeData(FSQL.join(u' '), inRelationNo, -1, FMod.LastUpdateTimeBound(), inSyncRev);
    if (set->RecordCount() == 0) return {};
    // Edited in memory and written by the loader: no change log needed.
    set->SetLogChanges(false);
    mapCategories(*set);

    zk::ds::TField& childNo = set->FieldByName(QStringLiteral("DATANO_C"));
    zk::ds::TField& phoneTime = set->FieldByName(QStringLiteral("UPDATETIME"));
    zk::ds::TField& pcTime = set->FieldByName(QStringLiteral("UPDATETIME_P"));
    set->First();
    while (!set->Eof()) {
        const int k = childNo.AsInteger();
        if (phoneTime.Value().toDateTime() > pcTime.Value().toDateTime()) {
            FMod.AddSiwakeHeaderMerge(k);
            set->Next();
        } else {
            // At equal times the PC version stays.
            FMod.AddSiwakeHeaderOmit(k);
            // Delete moves on to the following row, so a Next here would skip one.
            set->Delete();
        }
    }
    // Taken after the losing rows are gone, so a voucher the PC kept doesn't raise the time.
    const QDateTime result = GetMaxUpdateTime(*set);
    FMod.Loader().UpdateOrInsert(QStringLiteral("SIWAKE_HEADER"), *set, {QStringLiteral("DATANO")});
    return result;
}

QDateTime TMergeSiwakeHeader::insertPass(int inRelationNo, int inSyncRev)
{
    const int mark = FMod.UpdateLastNo_SiwakeHeader();
    FSQL = {QStringLiteral("SELECT C.DATANO, %1 FROM TEMP_SIWAKE_HEADER C").arg(kHeaderColumns),
            // Whatever its time: a voucher the PC book does not hold is never
            // left behind (a phone clock behind the PC's, or a future-dated
            // entry, would otherwise keep it out for good).
            QStringLiteral("WHERE C.DATANO > %1 AND C.STYLE = %2 AND NOT EXISTS "
                           "(SELECT 1 FROM RELATION R WHERE %3)")
                .arg(mark)
                .arg(kReceiptStyle)
                .arg(kHeaderMapped),
            QStringLiteral("ORDER BY C.DATANO")};
    std::unique_ptr<zk::ds::TClientDataSet> set =
        OpenMergeData(FSQL.join(u' '), inRelationNo, -1, FMod.LastUpdateTimeBound(), inSyncRev);
    if (set->RecordCount() == 0) return {};
    // Edited in memory and written by the loader: no change log needed.
    set->SetLogChanges(false);
    mapCategories(*set);
    const QDateTime result = GetMaxUpdateTime(*set);

    zk::ds::TClientDataSet& relation = FMod.RelationClt();
    // The mapping set is shared through FMod; it is emptied before and after use so that no row is
    // written by two mergers.
    relation.EmptyDataSet();
    QHash<int, int>& dic = FMod.SiwakeHeaderDic();
    zk::ds::TField& dataNo = set->FieldByName(QStringLiteral("DATANO"));
    zk::ds::TField& identKey = set->FieldByName(QStringLiteral("IDENTKEY"));
    // One consecutive block, handed out in phone number order: if it starts at 501, three vouchers
    // get 501, 502 and 503.
    int key = TakeKeys(kHeaderTableNo, set->RecordCount());
    for (set->First(); !set->Eof(); set->Next(), ++key) {
        // Read before DATANO is overwritten below, since the lists and the mapping row need the
        // phone's number.
        const int k = dataNo.AsInteger();
        FMod.AddSiwakeHeaderMerge(k);
        if (!dic.contains(k)) dic.insert(k, key);
        FMod.AddRelation(inRelationNo, inSyncRev, kHeaderTableNo, k, identKey.AsInteger(), key);
        set->Edit();
        dataNo.SetValue(key);
        set->Post();
    }
    FMod.Loader().Insert(QStringLiteral("SIWAKE_HEADER"), *set);
    // With these rows stored, a repeated merge of the same relation and revision updates the
    // vouchers instead of inserting them again.
    FMod.Loader().Insert(QStringLiteral("RELATION"), relation);
    relation.EmptyDataSet();
    return result;
}
