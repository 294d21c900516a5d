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

    // The new user items.
    const QString newItems = QStringLiteral("T.CODE >= %1 AND T.CODE > %2 AND T.NODETYPE = %3 AND %4")
                                 .arg(kFirstUserCode)
                                 .arg(hw)
                                 .arg(kUserItem)
                                 .arg(notMerged.arg(kHimokuTable).arg(QStringLiteral("T")));
    FSQL = {QStringLiteral("SELECT T.* FROM TEMP_HIMOKU T WHERE %1 ORDER BY T.CODE").arg(newItems)};
    std::unique_ptr<zk::ds::TClientDataSet> set = OpenMergeData(FSQL.join(u' '), inRelationNo, -1, {}, inSyncRev);
    if (set->RecordCount() == 0) return {};

    // Each one's first PC category of its name, node type and class that no
    // mapping row names: the PC side grouped once and joined, where a lookup
    // per phone row would walk the whole category table each time.
    QHash<int, int> pcCodes;
    {
        zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
        q.setSql(QStringLiteral("SELECT T.CODE, M.PC_CODE FROM TEMP_HIMOKU T JOIN "
                                "(SELECT H.NAME, H.NODETYPE, H.BUNRUI, MIN(H.CODE) AS PC_CODE FROM HIMOKU H "
                                "WHERE H.CODE >= %1 AND %2 GROUP BY H.NAME, H.NODETYPE, H.BUNRUI) M "
                                "ON M.NAME = T.NAME AND M.NODETYPE = T.NODETYPE AND M.BUNRUI = T.BUNRUI WHERE %3")
                     .arg(kFirstUserCode)
                     .arg(notMerged.arg(kHimokuTable).arg(QStringLiteral("H")))
                     .arg(newItems));
        q.param(QStringLiteral("RELATION_NO")).setInt(inRelationNo);
        q.param(QStringLiteral("SYNC_REV")).setInt(inSyncRev);
        q.open();
        while (q.next()) pcCodes.insert(q.field(0).asInt(), q.field(1).asInt());
        q.close();
    }

    const QDateTime result = GetMaxUpdateTime(*set);
    zk::ds::TClientDataSet& relation = FMod.RelationClt();
    relation.EmptyDataSet();
    FDelList.clear();

    QSet<int> taken;
    for (auto it = dic.cbegin(); it != dic.cend(); ++it) taken.insert(it.value());
    zk::ds::TField& code = set->FieldByName(QStringLiteral("CODE"));
    zk::ds::TField& identKey = set->FieldByName(QStringLiteral("IDENTKEY"));
    for (set->First(); !set->Eof(); set->Next()) {
        const int k = code.AsInteger();
        int target = 0;
        const auto pc = pcCodes.constFind(k);
        if (pc != pcCodes.cend() && !taken.contains(pc.value())) {
            target = pc.value();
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
