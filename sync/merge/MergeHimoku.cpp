#include "MergeHimoku.h"

#include "ClientDataSet.h"
#include "DatMod.h"
#include "DatModMerge.h"
#include "Field.h"
#include "Query.h"

#include <QSet>

namespace {

constexpr int kHimokuTable = 3;
constexpr int kUserItem = 60;  // a category entries can use
constexpr int kFirstUserCode = 100;

}  // namespace

QDateTime TMergeHimoku::MergeHimoku(int inRelationNo, int inSyncRev, zk::ds::TClientDataSet& inChildData,
                                    const QDateTime&)
{
    const int hw = FMod.UpdateLastNo_Himoku();
    TDatMod& dm = FMod.DatMod();
    LoadTable(QStringLiteral("TEMP_HIMOKU"), inChildData, true);

    // The map: the program's categories and those the phone book was made
    // with name the same rows in both books; earlier merges add theirs.
    QHash<int, int>& dic = FMod.HimokuDic();
    dic.clear();
    for (int code = 0; code < kFirstUserCode; ++code) dic.insert(code, code);
    for (int code = kFirstUserCode; code <= hw; ++code) dic.insert(code, code);
    // A mapping row counts for a phone row of its key and IDENTKEY only.
    const QString notMerged = QStringLiteral(
        "NOT EXISTS (SELECT 1 FROM RELATION R WHERE R.RELATION_NO = :RELATION_NO AND R.SYNC_REV = :SYNC_REV "
        "AND R.TABLE_NO = %1 AND R.CHILD_NO = %2.CODE AND R.IDENTKEY = %2.IDENTKEY)");
    {
        zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
        q.setSql(QStringLiteral("SELECT R.CHILD_NO, R.PARENT_NO FROM RELATION R JOIN TEMP_HIMOKU T "
                                "ON T.CODE = R.CHILD_NO AND T.IDENTKEY = R.IDENTKEY "
                                "WHERE R.RELATION_NO = :RELATION_NO AND R.SYNC_REV = :SYNC_REV AND R.TABLE_NO = %1 "
                                "AND R.PARENT_NO <> -1 AND T.CODE >= %2 AND T.CODE > %3")
                     .arg(kHimokuTable)
                     .arg(kFirstUserCode)
                     .arg(hw));
        q.param(QStringLiteral("RELATION_NO")).setInt(inRelationNo);
        q.param(QStringLiteral("SYNC_REV")).setInt(inSyncRev);
        q.open();
        while (q.next()) dic.insert(q.field(0).asInt(), q.field(1).asInt());
        q.close();
    }

    // The new user items, each with the first PC category it may become.
    FSQL = {QStringLiteral("SELECT T.*, (SELECT FIRST 1 H.CODE FROM HIMOKU H WHERE H.CODE >= %1 "
                           "AND H.NAME = T.NAME AND H.NODETYPE = T.NODETYPE AND H.BUNRUI = T.BUNRUI AND %2 "
                           "ORDER BY H.CODE) AS PC_CODE")
                .arg(kFirstUserCode)
                .arg(notMerged.arg(kHimokuTable).arg(QStringLiteral("H"))),
            QStringLiteral("FROM TEMP_HIMOKU T WHERE T.CODE >= %1 AND T.CODE > %2 AND T.NODETYPE = %3 AND %4")
                .arg(kFirstUserCode)
                .arg(hw)
                .arg(kUserItem)
                .arg(notMerged.arg(kHimokuTable).arg(QStringLiteral("T"))),
            QStringLiteral("ORDER BY T.CODE")};
    std::unique_ptr<zk::ds::TClientDataSet> set = OpenMergeData(FSQL.join(u' '), inRelationNo, -1, {}, inSyncRev);
    if (set->RecordCount() == 0) return {};

    const QDateTime result = GetMaxUpdateTime(*set);
    zk::ds::TClientDataSet& relation = FMod.RelationClt();
    relation.EmptyDataSet();
    FDelList.clear();

    QSet<int> taken;
    for (auto it = dic.cbegin(); it != dic.cend(); ++it) taken.insert(it.value());
    zk::ds::TField& code = set->FieldByName(QStringLiteral("CODE"));
    zk::ds::TField& pcCode = set->FieldByName(QStringLiteral("PC_CODE"));
    zk::ds::TField& identKey = set->FieldByName(QStringLiteral("IDENTKEY"));
    for (set->First(); !set->Eof(); set->Next()) {
        const int k = code.AsInteger();
        int target = 0;
        if (!pcCode.IsNull() && !taken.contains(pcCode.AsInteger())) {
            target = pcCode.AsInteger();
            FDelList << k;
        } else {
            target = dm.GetAutoIncNo(TTableNo(kHimokuTable));
        }
        dic.insert(k, target);
        taken.insert(target);
        FMod.AddRelation(inRelationNo, inSyncRev, kHimokuTable, k, identKey.AsInteger(), target);
    }
    DeleteListed(*set, FDelList, QStringLiteral("CODE"));

    // What stays is added: its new code, hung directly under its class's top
    // node when its parent is a user group, its partner account mapped.
    zk::ds::TField& otherCode = set->FieldByName(QStringLiteral("OTHERCODE"));
    zk::ds::TField& oyaCode = set->FieldByName(QStringLiteral("OYACODE"));
    zk::ds::TField& bunrui = set->FieldByName(QStringLiteral("BUNRUI"));
    zk::ds::TField& aiteCode = set->FieldByName(QStringLiteral("AITECODE"));
    for (set->First(); !set->Eof(); set->Next()) {
        const int k = code.AsInteger();
        set->Edit();
        code.SetValue(dic.value(k));
        otherCode.SetValue(0);
        if (!oyaCode.IsNull() && oyaCode.AsInteger() > kFirstUserCode) oyaCode.SetValue(bunrui.Value());
        if (!aiteCode.IsNull()) aiteCode.SetValue(FMod.MapHimoku(aiteCode.AsInteger()));
        set->Post();
    }

    FMod.Loader().Insert(QStringLiteral("HIMOKU"), *set);
    FMod.Loader().Insert(QStringLiteral("RELATION"), relation);
    relation.EmptyDataSet();
    return result;
}
