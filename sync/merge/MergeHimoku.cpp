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
    struct CloseAtEnd {
        zk::ds::TClientDataSet& ds;
        ~CloseAtEnd() { ds.Close(); }
    } closeAtEnd{inChildData};
    const int hw = FMod.UpdateLastNo_Himoku();
    TDatMod& dm = FMod.DatMod();

    // The map: the program's categories and those the phone book was made
    // with name the same rows in both books; earlier merges add theirs.
    QHash<int, int>& dic = FMod.HimokuDic();
    dic.clear();
    for (int code = 0; code < kFirstUserCode; ++code) dic.insert(code, code);
    for (int code = kFirstUserCode; code <= hw; ++code) dic.insert(code, code);
    if (!inChildData.Active() || inChildData.RecordCount() == 0) return {};

    // The pair's mapping rows of categories, by phone code and IDENTKEY (a
    // phone row counts as merged by a row of its key and IDENTKEY only).
    QHash<QPair<int, int>, int> mapping;
    {
        zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
        q.setSql(QStringLiteral("SELECT R.CHILD_NO, R.IDENTKEY, R.PARENT_NO FROM RELATION R "
                                "WHERE R.RELATION_NO = :RELATION_NO AND R.SYNC_REV = :SYNC_REV AND R.TABLE_NO = %1")
                     .arg(kHimokuTable));
        q.param(QStringLiteral("RELATION_NO")).setInt(inRelationNo);
        q.param(QStringLiteral("SYNC_REV")).setInt(inSyncRev);
        q.open();
        while (q.next()) mapping.insert({q.field(0).asInt(), q.field(1).asInt()}, q.field(2).asInt());
        q.close();
    }

    // The phone categories above the mark: those mapped before take their
    // PC code; the new user items (node type 60, no mapping row) are left,
    // in the order of their codes as the phone book was read.
    zk::ds::TField& code = inChildData.FieldByName(QStringLiteral("CODE"));
    zk::ds::TField& identKey = inChildData.FieldByName(QStringLiteral("IDENTKEY"));
    const zk::ds::TField& nodeType = inChildData.FieldByName(QStringLiteral("NODETYPE"));
    QSet<int> newItems;
    for (inChildData.First(); !inChildData.Eof(); inChildData.Next()) {
        if (code.IsNull()) continue;
        const int k = code.AsInteger();
        if (k < kFirstUserCode || k <= hw) continue;
        const auto m = identKey.IsNull() ? mapping.cend() : mapping.constFind({k, identKey.AsInteger()});
        if (m != mapping.cend()) {
            if (m.value() != -1) dic.insert(k, m.value());
        } else if (!nodeType.IsNull() && nodeType.AsInteger() == kUserItem) {
            newItems.insert(k);
        }
    }
    if (newItems.isEmpty()) return {};
    zk::ds::TClientDataSet* set = &inChildData;
    set->DropRows([&](const zk::ds::TRecordRef& r) {
        const QVariant v = r.Value(code);
        return v.isNull() || !newItems.contains(v.toInt());
    });

    // Each one's first PC category of its name, node type and class that no
    // mapping row names: the PC side grouped once, where a lookup per phone
    // row would walk the whole category table each time.
    const QString pcNotMerged = QStringLiteral(
        "H.CODE >= %1 AND NOT EXISTS (SELECT 1 FROM RELATION R WHERE R.RELATION_NO = :RELATION_NO "
        "AND R.SYNC_REV = :SYNC_REV AND R.TABLE_NO = %2 AND R.CHILD_NO = H.CODE AND R.IDENTKEY = H.IDENTKEY)")
                                    .arg(kFirstUserCode)
                                    .arg(kHimokuTable);
    const zk::ds::TField& name = set->FieldByName(QStringLiteral("NAME"));
    const zk::ds::TField& bunruiOf = set->FieldByName(QStringLiteral("BUNRUI"));
    QHash<int, int> pcCodes;
    const auto bind = [&](zk::db::Query& q) {
        q.param(QStringLiteral("RELATION_NO")).setInt(inRelationNo);
        q.param(QStringLiteral("SYNC_REV")).setInt(inSyncRev);
    };
    const auto comparable = [&] { return !name.IsNull() && !nodeType.IsNull() && !bunruiOf.IsNull(); };
    if (NamesCompareAsBytes(QStringLiteral("HIMOKU"), QStringLiteral("TEMP_HIMOKU"))) {
        const auto key = [](const QByteArray& n, int t, int b) {
            return MergeNameKey(n) + '\0' + QByteArray::number(t) + ',' + QByteArray::number(b);
        };
        QHash<QByteArray, int> groups;
        zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
        q.setSql(QStringLiteral("SELECT H.NAME, H.NODETYPE, H.BUNRUI, MIN(H.CODE) FROM HIMOKU H WHERE %1 "
                                "AND H.NAME IS NOT NULL AND H.NODETYPE IS NOT NULL AND H.BUNRUI IS NOT NULL "
                                "GROUP BY H.NAME, H.NODETYPE, H.BUNRUI")
                     .arg(pcNotMerged));
        bind(q);
        q.open();
        while (q.next())
            groups.insert(key(q.field(0).asBytes(), q.field(1).asInt(), q.field(2).asInt()), q.field(3).asInt());
        q.close();
        for (set->First(); !set->Eof(); set->Next()) {
            if (!comparable()) continue;
            const auto g = groups.constFind(
                key(name.Value().toString().toUtf8(), nodeType.AsInteger(), bunruiOf.AsInteger()));
            if (g != groups.cend()) pcCodes.insert(code.AsInteger(), g.value());
        }
    } else {
        zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
        q.setSql(QStringLiteral("SELECT MIN(H.CODE) FROM HIMOKU H WHERE %1 "
                                "AND H.NAME = CAST(:NAME AS TYPE OF COLUMN TEMP_HIMOKU.NAME) "
                                "AND H.NODETYPE = :NODETYPE AND H.BUNRUI = :BUNRUI")
                     .arg(pcNotMerged));
        for (set->First(); !set->Eof(); set->Next()) {
            if (!comparable()) continue;
            bind(q);
            q.param(QStringLiteral("NAME")).setString(name.Value().toString());
            q.param(QStringLiteral("NODETYPE")).setInt(nodeType.AsInteger());
            q.param(QStringLiteral("BUNRUI")).setInt(bunruiOf.AsInteger());
            q.open();
            if (q.next() && !q.field(0).isNull()) pcCodes.insert(code.AsInteger(), q.field(0).asInt());
            q.close();
        }
    }

    const QDateTime result = GetMaxUpdateTime(*set);
    zk::ds::TClientDataSet& relation = FMod.RelationClt();
    relation.EmptyDataSet();
    FDelList.clear();

    QSet<int> taken;
    for (auto it = dic.cbegin(); it != dic.cend(); ++it) taken.insert(it.value());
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
