#include "MergeSiwake.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DBUtility.h"
#include "DatModMerge.h"
#include "DefineUnit.h"
#include "Exceptions.h"
#include "Field.h"
#include "HimokuGridLayout.h"
#include "HimokuListMaker.h"
#include "HimokuRowsLoader.h"
#include "Provider.h"
#include "Query.h"

#include <algorithm>

namespace merge_lines {

constexpr int kLineHeaderTableNo = 1;
constexpr int kLineTableNo = 2;

// The working columns after DATANO: the phone's, and the item, shop and
// person codes as 0, filled from the names (the last three columns) when the
// set is prepared.
const QString kLineColumns = QStringLiteral(
    "C.RECDATE, C.GYONO, C.KARICODE, C.KASICODE, C.KINGAKU, C.QUANTITY, C.ZEIATUKAI, C.ZEIRITU, "
    "CAST(0 AS INTEGER) AS HINMEICODE, CAST(0 AS INTEGER) AS SHOPCODE, CAST(0 AS INTEGER) AS PERSONCODE, "
    "C.BIKOU, C.RESERVED, C.RECEIPTNO, C.RECKIND, C.STYLE, C.ORIGIN, C.CREDITGETUDO, C.PAYGETUDO, C.PAYDATANO, "
    "C.PAYKIND, C.RESERVEGETUDO, C.FIXED, C.DELETED, C.IDENTKEY, C.UPDATEUSER, C.UPDATETIME, "
    "C.HINMEINAME, C.SHOPNAME, C.PERSONNAME");

// A phone line or voucher of this relation and revision merged before
// (the table number and whether the high-water row counts are given).
QString mappedLine(int table, bool withParent)
{
    return QStringLiteral("R.RELATION_NO = :RELATION_NO AND R.SYNC_REV = :SYNC_REV AND R.TABLE_NO = %1 "
                          "AND R.CHILD_NO = C.DATANO AND R.IDENTKEY = C.IDENTKEY%2")
        .arg(table)
        .arg(withParent ? QStringLiteral(" AND R.PARENT_NO <> -1") : QString());
}

// A name as the book compares it: trailing blanks do not count ('A' = 'A ').
QString nameKey(const QString& name)
{
    qsizetype n = name.size();
    while (n > 0 && name[n - 1] == u' ') --n;
    return name.left(n);
}

QDateTime laterOf(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid()) return b;
    if (!b.isValid()) return a;
    return std::max(a, b);
}

// Every column of the PC line from the working row; true when one differs.
bool copyLine(zk::ds::TClientDataSet& pc, const zk::ds::TClientDataSet& work)
{
    bool changed = false;
    for (int i = 0; i < pc.FieldCount(); ++i) {
        zk::ds::TField& f = pc.Fields(i);
        if (f.FieldKind() != zk::ds::TFieldKind::fkData) continue;
        const zk::ds::TField* w = work.FindField(f.FieldName());
        if (!w) continue;
        const QVariant v = w->Value();
        if (f.Value() == v && f.IsNull() == v.isNull()) continue;
        f.SetValue(v);
        changed = true;
    }
    return changed;
}

}  // namespace merge_lines

using namespace merge_lines;

TMergeSiwake::TMergeSiwake(TDatModMerge& inMod) : TMerge(inMod), SiwakeClt(inMod.SiwakeClt()) {}

QDateTime TMergeSiwake::MergeSiwake(int inRelationNo, int inSyncRev, const QDateTime&,
                                    zk::ds::TClientDataSet& inChildData)
{
    FUpdateCount = 0;
    FInsertCount = 0;
    FPayList.clear();
    if (!inChildData.Active() || inChildData.RecordCount() == 0) return {};

    // Lines changed since the last merge, every line of a voucher whose
    // phone version won, and every line the PC book does not hold, whatever
    // its time (a phone clock behind the PC's, or a future-dated entry,
    // would otherwise keep it out for good).
    {
        const QDateTime since = FMod.LastUpdateTimeBound();
        const QSet<int>& merged = FMod.SiwakeHeader_Merge();
        const int mark = FMod.UpdateLastNo_Siwake();
        const QSet<std::pair<int, qint64>> held = mappedLines(inRelationNo, inSyncRev);
        const zk::ds::TField& time = inChildData.FieldByName(QStringLiteral("UPDATETIME"));
        const zk::ds::TField& receipt = inChildData.FieldByName(QStringLiteral("RECEIPTNO"));
        const zk::ds::TField& dataNo = inChildData.FieldByName(QStringLiteral("DATANO"));
        const zk::ds::TField& identKey = inChildData.FieldByName(QStringLiteral("IDENTKEY"));
        inChildData.SetFilter([&, since, mark](const zk::ds::TRecordRef& r) {
            if (r.Value(time).toDateTime() > since) return true;
            const QVariant no = r.Value(receipt);
            if (!no.isNull() && merged.contains(no.toInt())) return true;
            const int key = r.Value(dataNo).toInt();
            return key > mark && !held.contains({key, r.Value(identKey).toLongLong()});
        });
        inChildData.SetFiltered(true);
        struct Unfilter {
            zk::ds::TClientDataSet& ds;
            ~Unfilter()
            {
                if (ds.Active()) ds.SetFiltered(false);
                ds.SetFilter({});
            }
        } unfilter{inChildData};
        readPhoneLines(inChildData);
        // The passes never read the phone's own item, shop and person codes.
        LoadTable(QStringLiteral("TEMP_SIWAKE"), inChildData, true,
                  {QStringLiteral("HINMEICODE"), QStringLiteral("SHOPCODE"), QStringLiteral("PERSONCODE")});
    }
    readNameCodes();
    // Cards made on the phone in this merge repay like the PC's own: the
    // category list is read again when a line names a phone category.
    if (FPhoneCategoryUsed) reloadCategories();
    numberScheduledGroups();

    const QDateTime updated = updatePass(inRelationNo, inSyncRev);
    const QDateTime inserted = insertPass(inRelationNo, inSyncRev);
    const QDateTime vouchers = voucherPass(inRelationNo, inSyncRev);

    try {
        FMod.DatMod().DoApplyCreditAutoPay(FPayList);
    } catch (const zk::ds::EUpdateError&) {
        throw;
    } catch (const std::exception& e) {
        // A locked card month shows the lock message.
        RaiseUpdateError(e);
    }
    recordItemUse();
    return laterOf(laterOf(updated, inserted), vouchers);
}

std::unique_ptr<zk::ds::TClientDataSet> TMergeSiwake::openWorkingSet(int inRelationNo, int inSyncRev)
{
    std::unique_ptr<zk::ds::TClientDataSet> set = OpenMergeData(FSQL.join(u' '), inRelationNo, -1, {}, inSyncRev);
    // A working set is edited in memory and written by the loader, never
    // applied from its log: without one, an edit copies no row.
    set->SetLogChanges(false);
    return set;
}

QSet<std::pair<int, qint64>> TMergeSiwake::mappedLines(int inRelationNo, int inSyncRev)
{
    TDatMod& dm = FMod.DatMod();
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    q.setSql(QStringLiteral("SELECT CHILD_NO, IDENTKEY FROM RELATION WHERE RELATION_NO = :RELATION_NO "
                            "AND SYNC_REV = :SYNC_REV AND TABLE_NO = :TABLE_NO AND PARENT_NO <> -1 AND CHILD_NO > :MARK"));
    q.param(QStringLiteral("RELATION_NO")).setInt(inRelationNo);
    q.param(QStringLiteral("SYNC_REV")).setInt(inSyncRev);
    q.param(QStringLiteral("TABLE_NO")).setInt(kLineTableNo);
    q.param(QStringLiteral("MARK")).setInt(FMod.UpdateLastNo_Siwake());
    q.open();
    QSet<std::pair<int, qint64>> held;
    while (q.next()) held.insert({q.field(0).asInt(), q.field(1).asInt64()});
    q.close();
    return held;
}

void TMergeSiwake::readPhoneLines(zk::ds::TClientDataSet& lines)
{
    for (bool& named : FPhoneNamed) named = false;
    FScheduledGroups.clear();
    FPhoneCategoryUsed = false;
    const int himokuMark = FMod.UpdateLastNo_Himoku();
    const zk::ds::TField* name[3] = {lines.FindField(QStringLiteral("HINMEINAME")),
                                     lines.FindField(QStringLiteral("SHOPNAME")),
                                     lines.FindField(QStringLiteral("PERSONNAME"))};
    const zk::ds::TField* kari = lines.FindField(QStringLiteral("KARICODE"));
    const zk::ds::TField* kasi = lines.FindField(QStringLiteral("KASICODE"));
    const zk::ds::TField* style = lines.FindField(QStringLiteral("STYLE"));
    const zk::ds::TField* receipt = lines.FindField(QStringLiteral("RECEIPTNO"));
    const auto above = [himokuMark](const zk::ds::TField* code) {
        return code && !code->IsNull() && code->AsInteger() > himokuMark;
    };
    for (lines.First(); !lines.Eof(); lines.Next()) {
        for (int n = 0; n < 3; ++n)
            if (!FPhoneNamed[n] && name[n] && !name[n]->IsNull()) FPhoneNamed[n] = true;
        if (!FPhoneCategoryUsed && (above(kari) || above(kasi))) FPhoneCategoryUsed = true;
        if (style && receipt && !style->IsNull() && style->AsInteger() == int(dsReserve) && !receipt->IsNull())
            FScheduledGroups.insert(receipt->AsInteger());
    }
}

void TMergeSiwake::readNameCodes()
{
    struct Kind {
        const char* table;
        const char* nameColumn;
        bool named;
        QHash<QString, int>& codes;
    };
    const Kind kinds[] = {{"HINMEI", "HINMEINAME", FPhoneNamed[0], FItemCodes},
                          {"SHOP", "SHOPNAME", FPhoneNamed[1], FShopCodes},
                          {"PERSON", "PERSONNAME", FPhoneNamed[2], FPersonCodes}};
    TDatMod& dm = FMod.DatMod();
    for (const Kind& k : kinds) {
        k.codes.clear();
        // Lines without a name of the kind need no look-up.
        if (!k.named) continue;
        // "CODE + 0" keeps the engine on the name index: asked for the
        // lowest CODE itself, it walks the whole key index in code order.
        zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
        q.setSql(QStringLiteral("SELECT T.NAME, (SELECT MIN(N.CODE + 0) FROM %1 N WHERE N.NAME = T.NAME) FROM "
                                "(SELECT DISTINCT C.%2 AS NAME FROM TEMP_SIWAKE C WHERE C.%2 IS NOT NULL) T")
                     .arg(QLatin1String(k.table), QLatin1String(k.nameColumn)));
        q.open();
        while (q.next())
            if (!q.field(1).isNull()) k.codes.insert(nameKey(q.field(0).asString()), q.field(1).asInt());
        q.close();
    }
}

void TMergeSiwake::reloadCategories()
{
    TDatMod& dm = FMod.DatMod();
    THimokuListOptions o;
    o.TokubetuShow = CommonState().TokubetuShow();
    o.KouzaUse = CommonState().KouzaUse();
    THimokuListMaker().HimokuListSet([&dm] { return LoadHimokuBookRows(dm.MainConnection(), &dm.MainTransaction()); },
                                     o);
    HimokuGridRows().TreeRebuilt({});
}

void TMergeSiwake::numberScheduledGroups()
{
    // The groups of the scheduled lines staged, in the order of their numbers.
    QList<int> groups;
    const QHash<int, int>& dic = FMod.SiwakeHeaderDic();
    for (int group : FScheduledGroups)
        if (!dic.contains(group)) groups << group;
    int key = TakeKeys(kLineHeaderTableNo, int(groups.size()));
    for (int group : groups) FMod.SiwakeHeaderDic().insert(group, key++);
}

void TMergeSiwake::prepare(zk::ds::TClientDataSet& set, bool dropOmitted)
{
    zk::ds::TField& receipt = set.FieldByName(QStringLiteral("RECEIPTNO"));
    if (dropOmitted && !FMod.SiwakeHeader_Omit().isEmpty()) {
        const QSet<int>& omit = FMod.SiwakeHeader_Omit();
        set.First();
        while (!set.Eof()) {
            if (!receipt.IsNull() && omit.contains(receipt.AsInteger()))
                set.Delete();
            else
                set.Next();
        }
    }
    const int headerMark = FMod.UpdateLastNo_SiwakeHeader();
    const QHash<int, int>& dic = FMod.SiwakeHeaderDic();
    zk::ds::TField& kari = set.FieldByName(QStringLiteral("KARICODE"));
    zk::ds::TField& kasi = set.FieldByName(QStringLiteral("KASICODE"));
    // The item, shop and person: the PC's code of the phone's name, 0 when
    // the PC has no such name.
    struct NameCode {
        zk::ds::TField& code;
        const zk::ds::TField& name;
        const QHash<QString, int>& codes;
        int of() const { return name.IsNull() ? 0 : codes.value(nameKey(name.Value().toString()), 0); }
    };
    const NameCode names[] = {
        {set.FieldByName(QStringLiteral("HINMEICODE")), set.FieldByName(QStringLiteral("HINMEINAME")), FItemCodes},
        {set.FieldByName(QStringLiteral("SHOPCODE")), set.FieldByName(QStringLiteral("SHOPNAME")), FShopCodes},
        {set.FieldByName(QStringLiteral("PERSONCODE")), set.FieldByName(QStringLiteral("PERSONNAME")), FPersonCodes}};
    for (set.First(); !set.Eof(); set.Next()) {
        const QVariant oldKari = kari.Value(), oldKasi = kasi.Value(), oldReceipt = receipt.Value();
        const QVariant newKari = oldKari.isNull() ? oldKari : QVariant(FMod.MapHimoku(oldKari.toInt()));
        const QVariant newKasi = oldKasi.isNull() ? oldKasi : QVariant(FMod.MapHimoku(oldKasi.toInt()));
        QVariant newReceipt = oldReceipt;
        if (!oldReceipt.isNull() && oldReceipt.toInt() > headerMark) {
            const auto it = dic.constFind(oldReceipt.toInt());
            if (it == dic.cend())
                throw zk::Exception(
                    QStringLiteral("伝票の対応が見つかりません。（スマホ側の伝票番号: %1）").arg(oldReceipt.toInt()));
            newReceipt = it.value();
        }
        int newCode[3];
        bool codesKept = true;
        for (int n = 0; n < 3; ++n) {
            newCode[n] = names[n].of();
            codesKept = codesKept && names[n].code.AsInteger() == newCode[n];
        }
        if (newKari == oldKari && newKasi == oldKasi && newReceipt == oldReceipt && codesKept) continue;
        set.Edit();
        kari.SetValue(newKari);
        kasi.SetValue(newKasi);
        receipt.SetValue(newReceipt);
        for (int n = 0; n < 3; ++n) names[n].code.SetValue(newCode[n]);
        set.Post();
    }
    // What was dropped or mapped is no change of a line.
    set.MergeChangeLog();
}

void TMergeSiwake::addCardMonths(zk::ds::TClientDataSet& set, bool all)
{
    FMod.DatMod().MakeCreditAutoPayInfo(set, FPayList, all, QDate());
}

void TMergeSiwake::openPcLines(const QString& sql, int inRelationNo, int inSyncRev)
{
    SiwakeClt.Close();
    SiwakeClt.ClearParams();
    SiwakeClt.SetCommandText(sql);
    if (sql.contains(QStringLiteral(":RELATION_NO"))) SiwakeClt.SetParam(QStringLiteral("RELATION_NO"), inRelationNo);
    if (sql.contains(QStringLiteral(":SYNC_REV"))) SiwakeClt.SetParam(QStringLiteral("SYNC_REV"), inSyncRev);
    if (sql.contains(QStringLiteral(":UPDATETIME")))
        SiwakeClt.SetParam(QStringLiteral("UPDATETIME"), FMod.LastUpdateTimeBound());
    SiwakeClt.Open();
}

void TMergeSiwake::applyPcLines()
{
    SiwakeClt.CheckBrowseMode();
    if (SiwakeClt.ChangeCount() > 0) {
        addCardMonths(SiwakeClt, false);
        zk::ds::TDeltaDataSet delta = SiwakeClt.Delta();
        SiwakeClt.Provider()->ApplyUpdates(delta, 0);
    }
    SiwakeClt.Close();
}

QDateTime TMergeSiwake::updatePass(int inRelationNo, int inSyncRev)
{
    const int mark = FMod.UpdateLastNo_Siwake();
    // The PC lines of phone lines up to the mark and of those mapped above it.
    const QString parts[] = {
        QStringLiteral("FROM TEMP_SIWAKE C JOIN SIWAKE P ON P.DATANO = C.DATANO "
                       "WHERE C.DATANO <= %1 AND P.STYLE IN (%2, %3) AND P.UPDATETIME < C.UPDATETIME")
            .arg(mark)
            .arg(int(dsNormal))
            .arg(int(dsReserve)),
        QStringLiteral("FROM TEMP_SIWAKE C JOIN RELATION R ON %1 JOIN SIWAKE P ON P.DATANO = R.PARENT_NO "
                       "WHERE C.DATANO > %2 AND P.STYLE IN (%3, %4) AND C.STYLE IN (%3, %4) "
                       "AND P.UPDATETIME < C.UPDATETIME")
            .arg(mappedLine(kLineTableNo, true))
            .arg(mark)
            .arg(int(dsNormal))
            .arg(int(dsReserve))};
    QDateTime result;
    for (const QString& from : parts) {
        FSQL = {QStringLiteral("SELECT P.DATANO, %1").arg(kLineColumns), from, QStringLiteral("ORDER BY 1")};
        std::unique_ptr<zk::ds::TClientDataSet> set = openWorkingSet(inRelationNo, inSyncRev);
        if (set->RecordCount() == 0) continue;
        prepare(*set, true);
        if (set->RecordCount() == 0) continue;
        result = laterOf(result, GetMaxUpdateTime(*set));
        addCardMonths(*set, true);
        FUpdateCount += set->RecordCount();

        openPcLines(QStringLiteral("SELECT P.* ") + from, inRelationNo, inSyncRev);
        QHash<int, int> rowOf;
        const zk::ds::TField& pcKey = SiwakeClt.FieldByName(QStringLiteral("DATANO"));
        for (SiwakeClt.First(); !SiwakeClt.Eof(); SiwakeClt.Next()) rowOf.insert(pcKey.AsInteger(), SiwakeClt.RecNo());
        const zk::ds::TField& key = set->FieldByName(QStringLiteral("DATANO"));
        for (set->First(); !set->Eof(); set->Next()) {
            const auto it = rowOf.constFind(key.AsInteger());
            if (it == rowOf.cend()) continue;
            SiwakeClt.SetRecNo(it.value());
            SiwakeClt.Edit();
            if (copyLine(SiwakeClt, *set))
                SiwakeClt.Post();
            else
                SiwakeClt.Cancel();
        }
        applyPcLines();
    }
    return result;
}

QDateTime TMergeSiwake::insertPass(int inRelationNo, int inSyncRev)
{
    const int mark = FMod.UpdateLastNo_Siwake();
    FSQL = {QStringLiteral("SELECT C.DATANO, %1 FROM TEMP_SIWAKE C").arg(kLineColumns),
            QStringLiteral("WHERE C.DATANO > %1 AND C.STYLE IN (%2, %3) AND NOT EXISTS (SELECT 1 FROM RELATION R WHERE %4)")
                .arg(mark)
                .arg(int(dsNormal))
                .arg(int(dsReserve))
                .arg(mappedLine(kLineTableNo, false)),
            QStringLiteral("ORDER BY C.DATANO")};
    std::unique_ptr<zk::ds::TClientDataSet> set = openWorkingSet(inRelationNo, inSyncRev);
    if (set->RecordCount() == 0) return {};
    prepare(*set, true);
    if (set->RecordCount() == 0) return {};
    const QDateTime result = GetMaxUpdateTime(*set);
    addCardMonths(*set, true);

    zk::ds::TClientDataSet& relation = FMod.RelationClt();
    relation.EmptyDataSet();
    zk::ds::TField& dataNo = set->FieldByName(QStringLiteral("DATANO"));
    zk::ds::TField& identKey = set->FieldByName(QStringLiteral("IDENTKEY"));
    int key = TakeKeys(kLineTableNo, set->RecordCount());
    for (set->First(); !set->Eof(); set->Next(), ++key) {
        FMod.AddRelation(inRelationNo, inSyncRev, kLineTableNo, dataNo.AsInteger(), identKey.AsInteger(), key);
        set->Edit();
        dataNo.SetValue(key);
        set->Post();
    }
    FInsertCount += set->RecordCount();
    FMod.Loader().Insert(QStringLiteral("SIWAKE"), *set);
    FMod.Loader().Insert(QStringLiteral("RELATION"), relation);
    relation.EmptyDataSet();
    return result;
}

QDateTime TMergeSiwake::voucherPass(int inRelationNo, int inSyncRev)
{
    const QList<int>& order = FMod.SiwakeHeaderMergeOrder();
    if (order.isEmpty()) return {};
    const int mark = FMod.UpdateLastNo_Siwake();
    const int headerMark = FMod.UpdateLastNo_SiwakeHeader();
    const QSet<int>& merged = FMod.SiwakeHeader_Merge();

    // The phone lines of the vouchers taken over, keyed by the PC line they
    // were merged as (NULL: new). Lines outside the range of those vouchers'
    // numbers are left in the scratch table; those inside it but of another
    // voucher are dropped below. The rows come unsorted: a sort of every
    // column of every line cost the engine more than the lines are sorted
    // here, voucher by voucher.
    const auto [lowest, highest] = std::minmax_element(order.cbegin(), order.cend());
    FSQL = {QStringLiteral("SELECT CASE WHEN C.DATANO <= %1 THEN C.DATANO ELSE R.PARENT_NO END AS DATANO, %2, "
                           "C.DATANO AS DATANO_C FROM TEMP_SIWAKE C LEFT JOIN RELATION R ON %3 AND C.DATANO > %1")
                .arg(mark)
                .arg(kLineColumns, mappedLine(kLineTableNo, true)),
            QStringLiteral("WHERE C.RECEIPTNO BETWEEN %1 AND %2").arg(*lowest).arg(*highest)};
    std::unique_ptr<zk::ds::TClientDataSet> set = openWorkingSet(inRelationNo, inSyncRev);
    {
        zk::ds::TField& receipt = set->FieldByName(QStringLiteral("RECEIPTNO"));
        set->First();
        while (!set->Eof()) {
            if (merged.contains(receipt.AsInteger()))
                set->Next();
            else
                set->Delete();
        }
    }
    if (set->RecordCount() == 0) return {};
    // Grouped by phone voucher before the numbers are mapped, each voucher's
    // rows in the order of the phone's line numbers.
    QHash<int, QList<int>> rowsOf;
    {
        const zk::ds::TField& receipt = set->FieldByName(QStringLiteral("RECEIPTNO"));
        const zk::ds::TField& phoneKey = set->FieldByName(QStringLiteral("DATANO_C"));
        QHash<int, QList<std::pair<int, int>>> keyed;  // phone voucher -> (phone line number, row)
        for (set->First(); !set->Eof(); set->Next())
            keyed[receipt.AsInteger()].append({phoneKey.AsInteger(), set->RecNo()});
        for (auto it = keyed.begin(); it != keyed.end(); ++it) {
            std::sort(it->begin(), it->end());
            QList<int>& rows = rowsOf[it.key()];
            rows.reserve(it->size());
            for (const auto& [key, row] : *it) rows << row;
        }
    }
    prepare(*set, false);

    // The PC lines of the phone vouchers changed since the last merge (the
    // taken-over ones are among them), those up to the mark and those
    // merged before.
    const QString pcParts[] = {
        QStringLiteral("SELECT P.* FROM TEMP_SIWAKE_HEADER C JOIN SIWAKE P ON P.RECEIPTNO = C.DATANO "
                       "WHERE C.DATANO <= %1 AND C.UPDATETIME > :UPDATETIME ORDER BY P.RECEIPTNO, P.DATANO")
            .arg(headerMark),
        QStringLiteral("SELECT P.* FROM TEMP_SIWAKE_HEADER C JOIN RELATION R ON %1 "
                       "JOIN SIWAKE P ON P.RECEIPTNO = R.PARENT_NO WHERE C.DATANO > %2 AND C.UPDATETIME > :UPDATETIME "
                       "ORDER BY P.RECEIPTNO, P.DATANO")
            .arg(mappedLine(kLineHeaderTableNo, true))
            .arg(headerMark)};

    const QHash<int, int>& dic = FMod.SiwakeHeaderDic();
    TDatMod& dm = FMod.DatMod();
    zk::ds::TClientDataSet& relation = FMod.RelationClt();
    relation.EmptyDataSet();
    zk::ds::TField& workKey = set->FieldByName(QStringLiteral("DATANO"));
    zk::ds::TField& workUser = set->FieldByName(QStringLiteral("UPDATEUSER"));
    zk::ds::TField& workTime = set->FieldByName(QStringLiteral("UPDATETIME"));
    const zk::ds::TField& childKey = set->FieldByName(QStringLiteral("DATANO_C"));
    const zk::ds::TField& identKey = set->FieldByName(QStringLiteral("IDENTKEY"));
    QHash<int, QDateTime> changedAt;  // phone voucher -> the latest time of its lines, when it changed anything
    QSet<int> newLines;               // phone keys of the rows that become new PC lines
    for (int part = 0; part < 2; ++part) {
        openPcLines(pcParts[part], inRelationNo, inSyncRev);
        QHash<int, QList<int>> pcRowsOf;  // PC voucher -> its lines' rows
        {
            const zk::ds::TField& r = SiwakeClt.FieldByName(QStringLiteral("RECEIPTNO"));
            for (SiwakeClt.First(); !SiwakeClt.Eof(); SiwakeClt.Next()) pcRowsOf[r.AsInteger()] << SiwakeClt.RecNo();
        }
        const zk::ds::TField& pcKey = SiwakeClt.FieldByName(QStringLiteral("DATANO"));
        zk::ds::TField& deleted = SiwakeClt.FieldByName(QStringLiteral("DELETED"));
        zk::ds::TField& user = SiwakeClt.FieldByName(QStringLiteral("UPDATEUSER"));
        zk::ds::TField& time = SiwakeClt.FieldByName(QStringLiteral("UPDATETIME"));
        for (int k : order) {
            const int pcVoucher = dic.value(k, -1);
            // Vouchers the PC had when the phone book was made go in the first part.
            if ((k <= headerMark) != (part == 0)) continue;
            const QList<int> rows = rowsOf.value(k);
            QHash<int, int> workRowOf;
            for (int row : rows) {
                set->SetRecNo(row);
                if (!workKey.IsNull()) workRowOf.insert(workKey.AsInteger(), row);
            }
            bool changed = false;
            int changedLines = 0;
            for (int pcRow : pcRowsOf.value(pcVoucher)) {
                SiwakeClt.SetRecNo(pcRow);
                SiwakeClt.Edit();
                bool lineChanged = false;
                const auto w = workRowOf.constFind(pcKey.AsInteger());
                if (w != workRowOf.cend()) {
                    set->SetRecNo(w.value());
                    lineChanged = copyLine(SiwakeClt, *set);
                } else if (!deleted.AsBoolean()) {
                    deleted.SetValue(true);
                    lineChanged = true;
                }
                if (!lineChanged) {
                    SiwakeClt.Cancel();
                    continue;
                }
                user.SetValue(UpdateUserName);
                time.SetValue(dm.UpdateTime());
                SiwakeClt.Post();
                ++changedLines;
                changed = true;
            }
            FUpdateCount += changedLines;
            // The phone's times, read before new lines get the merge's stamp.
            QDateTime phoneLatest;
            QList<int> fresh;
            for (int row : rows) {
                set->SetRecNo(row);
                phoneLatest = laterOf(phoneLatest, workTime.Value().toDateTime());
                if (workKey.IsNull()) fresh << row;
            }
            if (!fresh.isEmpty()) {
                // New lines go in by the loader with the insert pass's; they
                // carry the merge's stamp.
                int key = TakeKeys(kLineTableNo, int(fresh.size()));
                for (int row : fresh) {
                    set->SetRecNo(row);
                    FMod.AddRelation(inRelationNo, inSyncRev, kLineTableNo, childKey.AsInteger(), identKey.AsInteger(),
                                     key);
                    set->Edit();
                    workKey.SetValue(key);
                    workUser.SetValue(UpdateUserName);
                    workTime.SetValue(dm.UpdateTime());
                    set->Post();
                    newLines.insert(childKey.AsInteger());
                    ++key;
                    ++FInsertCount;
                }
                changed = true;
            }
            if (changed) changedAt.insert(k, phoneLatest);
        }
        applyPcLines();
    }
    if (!newLines.isEmpty()) {
        set->First();
        while (!set->Eof()) {
            if (newLines.contains(childKey.AsInteger()))
                set->Next();
            else
                set->Delete();
        }
        set->MergeChangeLog();
        addCardMonths(*set, true);
        FMod.Loader().Insert(QStringLiteral("SIWAKE"), *set);
    }
    FMod.Loader().Insert(QStringLiteral("RELATION"), relation);
    relation.EmptyDataSet();
    // The pass gives the time of the last voucher that changed something.
    QDateTime result;
    for (int k : order)
        if (changedAt.contains(k)) result = changedAt.value(k);
    return result;
}

void TMergeSiwake::recordItemUse()
{
    Exec(QStringLiteral(
             "INSERT INTO HIMOKU_HINMEILIST (HIMOKUCODE, KARI, HINMEICODE, UPDATEUSER, UPDATETIME) "
             "SELECT X.H, X.K, X.I, CAST(:USR AS VARCHAR(20)), CURRENT_TIMESTAMP FROM ("
             "SELECT KARICODE AS H, TRUE AS K, HINMEICODE AS I FROM SIWAKE WHERE HINMEICODE > 100 AND DELETED = FALSE "
             "UNION SELECT KASICODE, FALSE, HINMEICODE FROM SIWAKE WHERE HINMEICODE > 100 AND DELETED = FALSE) X "
             "WHERE X.H IS NOT NULL AND NOT EXISTS (SELECT 1 FROM HIMOKU_HINMEILIST L "
             "WHERE L.HIMOKUCODE = X.H AND L.KARI = X.K AND L.HINMEICODE = X.I)"),
         {{QStringLiteral("USR"), QStringLiteral("SYSTEM")}});
}
