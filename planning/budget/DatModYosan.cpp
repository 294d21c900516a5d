/*
 * Holds one month's budgets and actual amounts per category, income and expense apart, next to
 * those of a comparison month. CalcExec sets both months, rebuilds the records from the category
 * lists, then loads budgets and actuals into them. Edits touch NowYosan only, while DBYosan keeps
 * the amount last loaded or saved, and the difference between the two decides what a save writes.
 * SaveToDB reopens the month's rows, merges the edits in DataToDataSet and applies them in one
 * transaction. The current month lives in CommonState and is read again at the save, so it must
 * still be the month that was loaded.
 */
#include "DatModYosan.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DBUtility.h"
#include "DatMod.h"
#include "DataUtility.h"
#include "DateEngine.h"
#include "Exceptions.h"
#include "FbError.h"
#include "FormRoutines.h"
#include "HimokuListMaker.h"
#include "Provider.h"
#include "Query.h"
#include "Transaction.h"

#include <QScopeGuard>

#include <algorithm>

using zk::Currency;
using zk::ds::TClientDataSet;
using zk::ds::TFieldType;

namespace {

std::unique_ptr<TDatModYosan> s_datModYosan;

// The number the book keeps in BUNRUI, also given to the date engine. Whatever is not ssIri gives
// 2, so a side that may be invalid has to be checked first.
int yosanSideNumber(TSyuSiIdo t) { return t == ssIri ? 1 : 2; }

bool yosanValidSide(TSyuSiIdo t) { return t == ssIri || t == ssDeru; }

void yosanCheckSide(TSyuSiIdo t)
{
    if (!yosanValidSide(t)) throw zk::Exception(YosanTypeRangeMessage());
}

// A value outside the five types matches no case and reaches the throw.
Currency yosanAmountOf(const TYosanJissekiRec& r, TDataType t)
{
    switch (t) {
    case dtOldYosan: return r.OldYosan;
    case dtOldJisseki: return r.OldJisseki;
    case dtNowYosan: return r.NowYosan;
    case dtNowJisseki: return r.NowJisseki;
    case dtDBYosan: return r.DBYosan;
    }
    throw zk::Exception(YosanDataTypeRangeMessage());
}

// KINGAKU is a double column: money keeps four decimals of it.
Currency yosanMoney(double v) { return Currency::fromDouble(v).rounded(4); }

}  // namespace

QString YosanTypeRangeMessage() { return QStringLiteral("予算タイプが範囲外です。"); }
QString YosanDataTypeRangeMessage() { return QStringLiteral("予算のデータタイプが範囲外です。"); }

// The comparison month starts as today's calendar month. The records stay empty until CalcExec
// runs.
TDatModYosan::TDatModYosan(TDatMod& dm) : FDatMod(dm)
{
    const QDate today = QDate::currentDate();
    FOldNendo = today.year();
    FOldGetudo = today.month();

    FYosanPrv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection());
    FYosanPrv->SetUpdateTableName(QStringLiteral("YOSAN"));
    // Rows are found by the fields flagged pfInKey alone, so the flags given to add below decide
    // what counts as a conflict. KINGAKU and DELETED are not among them.
    FYosanPrv->SetUpdateMode(zk::ds::TUpdateMode::upWhereKeyOnly);
    FYosanPrv->OnUpdateError = [](zk::ds::TDeltaDataSet&, const zk::Exception& e, zk::ds::TUpdateKind,
                                  zk::ds::TResolverResponse&) {
        // A row another attachment changed while this save waited for it is
        // a changed row too.
        const auto* db = dynamic_cast<const zk::db::DatabaseError*>(&e);
        // The message is tested too because the cast gives null for an exception that is not a
        // DatabaseError.
        if ((db && db->isLockConflict()) || e.message().contains(QLatin1String("update conflicts with concurrent update")))
            throw MakeUpdateConflictError(e);
        RaiseUpdateError(e);
    };
    FYosanSql = std::make_unique<TClientDataSet>();
    FYosanSql->SetName(QStringLiteral("YosanSql"));
    FYosanSql->SetProvider(FYosanPrv.get());
    // The old stamps are part of the key: a row changed by someone else
    // since it was read is not overwritten.
    const auto add = [&](const char* name, TFieldType type, int size, bool key) {
        zk::ds::TField& f = FYosanSql->AddField(QLatin1String(name), type, size);
        f.SetProviderFlags(key ? zk::ds::pfInUpdate | zk::ds::pfInWhere | zk::ds::pfInKey
                               : zk::ds::pfInUpdate | zk::ds::pfInWhere);
    };
    add("RECDATE", TFieldType::ftDate, 0, true);
    add("HIMOKUCODE", TFieldType::ftSmallint, 0, true);
    add("BUNRUI", TFieldType::ftSmallint, 0, true);
    add("KINGAKU", TFieldType::ftFloat, 0, false);
    add("DELETED", TFieldType::ftBoolean, 0, false);
    add("UPDATEUSER", TFieldType::ftString, 20, true);
    add("UPDATETIME", TFieldType::ftDateTime, 0, true);
}

TDatModYosan::~TDatModYosan()
{
    // The dataset was given a raw pointer to the provider, so it is closed in the body, while both
    // members still exist.
    if (FYosanSql) FYosanSql->Close();
}

int TDatModYosan::CurrentNendo() const { return CommonState().MainNendo(); }
// The value must lie between 0 and 65535. The cast wraps others: -1 would become 65535.
void TDatModYosan::SetCurrentNendo(int v) { CommonState().SetMainNendo(quint16(v)); }
int TDatModYosan::CurrentGetudo() const { return CommonState().MainGetudo(); }
void TDatModYosan::SetCurrentGetudo(int v) { CommonState().SetMainGetudo(quint16(v)); }

// The reference is to the member array itself, so changes made through it are the edits a save
// looks for. Any side but income and expense throws.
TYosanJissekiArray& TDatModYosan::side(TSyuSiIdo t)
{
    yosanCheckSide(t);
    return t == ssIri ? FIriData : FDeruData;
}

const TYosanJissekiArray& TDatModYosan::side(TSyuSiIdo t) const
{
    yosanCheckSide(t);
    return t == ssIri ? FIriData : FDeruData;
}

TYosanJissekiSum& TDatModYosan::sum(TSyuSiIdo t)
{
    yosanCheckSide(t);
    return t == ssIri ? FIriSum : FDeruSum;
}

const TYosanJissekiSum& TDatModYosan::sum(TSyuSiIdo t) const
{
    yosanCheckSide(t);
    return t == ssIri ? FIriSum : FDeruSum;
}

// Gives null for a category not listed on that side. The pointer goes into the array and is stale
// after the next rebuild.
const TYosanJissekiRec* TDatModYosan::find(TSyuSiIdo t, int code) const
{
    for (const TYosanJissekiRec& r : side(t))
        if (r.CODE == code) return &r;
    return nullptr;
}

// Budget rows are dated the first day of a month, whatever days the period covers. The shift is
// looked up per side, so the same year and month can give income and expense different dates.
// Loading and saving both take their date from here; if one of them differed, a save would look
// for its rows under another month.
QDate TDatModYosan::StoredMonth(TSyuSiIdo inSyuSiIdo, int inNendo, int inGetudo) const
{
    const int shift = FDatMod.DateEngine().GetRootSimebiShift(yosanSideNumber(inSyuSiIdo));
    const TYearMonth ym = NendoGetudoToYear(inNendo, inGetudo, GetMainSimeTuki(), shift, GetMainNendoShift());
    return QDate(ym.Year, ym.Month, 1);
}

// The months are set first because both loads read them, and the records are rebuilt before the
// loads because these only fill records that exist. Unsaved edits are lost and a failed save is
// forgotten; SetOldYearMonth puts both back afterwards.
void TDatModYosan::CalcExec(int inOldYear, int inOldMonth, int inNowYear, int inNowMonth)
{
    FOldNendo = inOldYear;
    FOldGetudo = inOldMonth;
    SetCurrentNendo(inNowYear);
    SetCurrentGetudo(inNowMonth);
    rebuild();
    loadBudgets();
    loadActuals();
}

void TDatModYosan::SetNowYearMonth(int inYear, int inMonth) { CalcExec(FOldNendo, FOldGetudo, inYear, inMonth); }

void TDatModYosan::SetOldYearMonth(int inYear, int inMonth)
{
    // Only the comparison month is new: the current month's budgets stay as
    // they were loaded and edited, so a save still sees what another program
    // changed since the load, and a failed save still stands.
    struct Kept {
        Currency now, loaded;
    };
    // Index 0 is income, 1 expense. The amounts are kept by code because CalcExec replaces the
    // records themselves.
    QHash<int, Kept> kept[2];
    for (TSyuSiIdo t : {ssIri, ssDeru})
        for (const TYosanJissekiRec& r : side(t)) kept[t == ssIri ? 0 : 1].insert(r.CODE, {r.NowYosan, r.DBYosan});
    const bool failed = FHasUpdateError;
    CalcExec(inYear, inMonth, CurrentNendo(), CurrentGetudo());
    for (TSyuSiIdo t : {ssIri, ssDeru}) {
        const QHash<int, Kept>& k = kept[t == ssIri ? 0 : 1];
        Currency total;
        for (TYosanJissekiRec& r : side(t)) {
            // Say a budget was loaded as 200 and edited to 300, and the reload now reads 250.
            // Putting back 300 and 200 lets the save find 250 where it expects 200 and report the
            // conflict. A category that was not listed before keeps its freshly loaded amounts.
            if (const auto it = k.constFind(r.CODE); it != k.constEnd()) {
                r.NowYosan = it->now;
                r.DBYosan = it->loaded;
            }
            total += r.NowYosan;
        }
        // loadBudgets summed the amounts in the book, so the total is taken again over the
        // restored ones.
        sum(t).NowYosanSum = total;
    }
    // loadBudgets cleared the flag on the way.
    FHasUpdateError = failed;
}

// Makes one record per listed category, in list order, with no amounts from the book yet. Pointers
// and references to the old records are invalid from here on.
void TDatModYosan::rebuild()
{
    const auto fill = [](TYosanJissekiArray& out, const TPHimokuArray& list) {
        out.clear();
        out.reserve(list.size());
        for (const PHimokuData h : list) {
            TYosanJissekiRec r;
            r.CODE = h->Code;
            r.Name = h->DataName;
            r.Node = h->MainNode;
            out.push_back(std::move(r));
        }
    };
    fill(FIriData, IriHimokuList);
    fill(FDeruData, DeruHimokuList);
}

void TDatModYosan::loadBudgets()
{
    for (TSyuSiIdo t : {ssIri, ssDeru}) {
        TYosanJissekiArray& data = side(t);
        const QDate nowDate = StoredMonth(t, CurrentNendo(), CurrentGetudo());
        (t == ssIri ? FIriFixed : FDeruFixed) = IsLockedDate(nowDate);
        const QDate oldDate = StoredMonth(t, FOldNendo, FOldGetudo);

        // The map points into the array, so no record may be added or removed while it is in use.
        QHash<int, TYosanJissekiRec*> byCode;
        for (TYosanJissekiRec& r : data) {
            r.OldYosan = r.NowYosan = r.DBYosan = Currency();
            byCode.insert(r.CODE, &r);
        }
        zk::db::Query q(FDatMod.MainConnection());
        // One query serves both months. Deleted rows are left out, so a deleted budget loads as
        // zero, which is what DataToDataSet expects of it.
        q.setSql(QStringLiteral("SELECT RECDATE, HIMOKUCODE, KINGAKU FROM YOSAN"
                                " WHERE (RECDATE = :NowDate OR RECDATE = :OldDate)"
                                " AND BUNRUI = :BUNRUI"
                                " AND DELETED = False"));
        q.param(QStringLiteral("NowDate")).setDate(nowDate);
        q.param(QStringLiteral("OldDate")).setDate(oldDate);
        q.param(QStringLiteral("BUNRUI")).setInt(yosanSideNumber(t));
        q.open();
        while (q.next()) {
            // A row of a category that is not listed has no record and so enters no total.
            TYosanJissekiRec* r = byCode.value(q.field(1).asInt());
            if (!r) continue;
            const QDate d = q.field(0).asDate();
            const Currency k = q.field(2).isNull() ? Currency() : yosanMoney(q.field(2).asDouble());
            // Two separate tests, not an either-or: when both months are the same, one row counts
            // for both.
            if (d == oldDate) r->OldYosan += k;
            if (d == nowDate) {
                r->NowYosan += k;
                r->DBYosan += k;
            }
        }
        q.close();
        TYosanJissekiSum& s = sum(t);
        s.OldYosanSum = s.NowYosanSum = Currency();
        for (const TYosanJissekiRec& r : data) {
            s.OldYosanSum += r.OldYosan;
            s.NowYosanSum += r.NowYosan;
        }
    }
    // The records match the book again, so saving is allowed once more.
    FHasUpdateError = false;
}

void TDatModYosan::loadActuals()
{
    for (TSyuSiIdo t : {ssIri, ssDeru}) {
        const int kind = yosanSideNumber(t);
        // Without a period both dates are left invalid, and DeruPace then answers 0.
        const auto period = [&](int nendo, int getudo, QDate& start, QDate& end) {
            const auto k = FDatMod.DateEngine().GetGetudoKikan(kind, nendo, getudo, GetMainSimeTuki(), GetMainNendoShift());
            start = k ? k->StartDate : QDate();
            end = k ? k->EndDate : QDate();
        };
        // The references write straight into the members, so the periods outlive the load;
        // DeruPace needs the expense one.
        QDate& nowStart = t == ssIri ? NowIriStartDate : NowDeruStartDate;
        QDate& nowEnd = t == ssIri ? NowIriEndDate : NowDeruEndDate;
        QDate& oldStart = t == ssIri ? OldIriStartDate : OldDeruStartDate;
        QDate& oldEnd = t == ssIri ? OldIriEndDate : OldDeruEndDate;
        period(CurrentNendo(), CurrentGetudo(), nowStart, nowEnd);
        period(FOldNendo, FOldGetudo, oldStart, oldEnd);

        TYosanJissekiArray& data = side(t);
        QHash<int, TYosanJissekiRec*> byCode;
        for (TYosanJissekiRec& r : data) {
            r.OldJisseki = r.NowJisseki = Currency();
            byCode.insert(r.CODE, &r);
        }
        // Income is the paying side of a line, expense its receiving side.
        const QString code = t == ssIri ? QStringLiteral("S.KASICODE") : QStringLiteral("S.KARICODE");
        // The placeholder stands twice in this text and arg fills both. The join keeps visible
        // categories of this side only.
        QString sql = QStringLiteral("SELECT S.RECDATE, %1 AS HIMOKUCODE, SUM(S.KINGAKU) AS KINGAKU"
                                     " FROM SIWAKE S"
                                     " INNER JOIN HIMOKU H ON H.CODE = %1 AND H.BUNRUI = :BUNRUI AND H.VISIBLE = True"
                                     " WHERE ((S.RECDATE BETWEEN :NowStartDate AND :NowEndDate)"
                                     " OR (S.RECDATE BETWEEN :OldStartDate AND :OldEndDate))")
                          .arg(code);
        // Unless reserves are included, lines marked RESERVED stay out of the actuals.
        if (!FIncludeReserve) sql += QStringLiteral(" AND S.RESERVED = False");
        // Grouping by date as well as category lets the loop below sort each sum into its period;
        // a sum per category alone would mix the two months.
        sql += QStringLiteral(" AND S.DELETED = False GROUP BY S.RECDATE, %1").arg(code);
        zk::db::Query q(FDatMod.MainConnection());
        q.setSql(sql);
        q.param(QStringLiteral("BUNRUI")).setInt(kind);
        q.param(QStringLiteral("NowStartDate")).setDate(nowStart);
        q.param(QStringLiteral("NowEndDate")).setDate(nowEnd);
        q.param(QStringLiteral("OldStartDate")).setDate(oldStart);
        q.param(QStringLiteral("OldEndDate")).setDate(oldEnd);
        q.open();
        while (q.next()) {
            TYosanJissekiRec* r = byCode.value(q.field(1).asInt());
            if (!r || q.field(2).isNull()) continue;
            const QDate d = q.field(0).asDate();
            const Currency k = q.field(2).asCurrency();
            // The periods may coincide or overlap, and a day within both counts in both.
            if (d >= oldStart && d <= oldEnd) r->OldJisseki += k;
            if (d >= nowStart && d <= nowEnd) r->NowJisseki += k;
        }
        q.close();
        TYosanJissekiSum& s = sum(t);
        s.OldJissekiSum = s.NowJissekiSum = Currency();
        for (const TYosanJissekiRec& r : data) {
            s.OldJissekiSum += r.OldJisseki;
            s.NowJissekiSum += r.NowJisseki;
        }
    }
}

// An invalid side gives null here, an empty sum in GetSumData and 0 in GetDataCount, while the
// amount methods throw. Writing NowYosan through this pointer does not adjust the total;
// SetNowYosanGaku does.
TYosanJissekiArray* TDatModYosan::GetData(TSyuSiIdo YosanType)
{
    if (!yosanValidSide(YosanType)) return nullptr;
    return &side(YosanType);
}

TYosanJissekiSum TDatModYosan::GetSumData(TSyuSiIdo YosanType) const
{
    if (!yosanValidSide(YosanType)) return {};
    return sum(YosanType);
}

int TDatModYosan::GetDataCount(TSyuSiIdo YosanType) const
{
    if (!yosanValidSide(YosanType)) return 0;
    return int(side(YosanType).size());
}

Currency TDatModYosan::GetGaku(TSyuSiIdo YosanType, const TNode* inNode, TDataType inDataType) const
{
    yosanCheckSide(YosanType);
    if (int(inDataType) < dtOldYosan || int(inDataType) > dtDBYosan) throw zk::Exception(YosanDataTypeRangeMessage());
    const PHimokuData h = HimokuOf(inNode);
    if (!h) return {};
    // A node with children shows the sum of the categories in its child list, and an amount of its
    // own is not added. Codes without a record on this side add nothing.
    if (inNode->HasChildren()) {
        // The loaded budget can be asked for single categories only.
        if (inDataType == dtDBYosan) throw zk::Exception(YosanDataTypeRangeMessage());
        Currency total;
        for (const int code : h->ChildHimokuList)
            if (const TYosanJissekiRec* r = find(YosanType, code)) total += yosanAmountOf(*r, inDataType);
        return total;
    }
    const TYosanJissekiRec* r = find(YosanType, h->Code);
    return r ? yosanAmountOf(*r, inDataType) : Currency();
}

void TDatModYosan::SetNowYosanGaku(TSyuSiIdo YosanType, const TNode* inNode, Currency inNewGaku)
{
    yosanCheckSide(YosanType);
    const PHimokuData h = HimokuOf(inNode);
    // Amounts can be set on category nodes only; for other nodes the call does nothing.
    if (!h || h->NodeType != ntCategory) return;
    for (TYosanJissekiRec& r : side(YosanType)) {
        if (r.CODE != h->Code) continue;
        TYosanJissekiSum& s = sum(YosanType);
        // The total moves by the difference, without a new pass: with a total of 1000, changing
        // 200 to 300 gives 1000 - 200 + 300 = 1100. It has to come before the next line, which
        // overwrites the old amount.
        s.NowYosanSum = s.NowYosanSum - r.NowYosan + inNewGaku;
        r.NowYosan = inNewGaku;
        return;
    }
}

// Expense so far as a percentage of the budget due by today, over the categories with YosanWarn
// set. 100 means exactly on budget.
double TDatModYosan::DeruPace(const QDate& today) const
{
    Currency budget, spent;
    for (const TYosanJissekiRec& r : FDeruData) {
        PHimokuData h = nullptr;
        if (!TryGetHimokuData(r.CODE, h) || !h || !h->YosanWarn) continue;
        // The saved budget counts, so an edit changes the pace only once it is saved.
        budget += r.DBYosan;
        spent += r.NowJisseki;
    }
    const QDate start = NowDeruStartDate, end = NowDeruEndDate;
    // A missing or reversed period, or a budget that is not above zero, gives 0 and keeps the
    // division below from a zero divisor.
    if (!start.isValid() || !end.isValid() || end < start || !(budget > Currency())) return 0;
    const int monthDays = int(start.daysTo(end)) + 1;
    int days = monthDays;
    // Today counts as a full day, and past the end of the period the count stays at its length. Up
    // to and including the first day the whole budget is the measure.
    if (today > start) days = std::min(int(start.daysTo(today)) + 1, monthDays);
    // With a budget of 30000 over 30 days, 10000 is due on the tenth day; 12000 spent by then
    // gives 120.
    return spent.toDouble() / (budget.toDouble() * days / monthDays) * 100.0;
}

Currency TDatModYosan::GetSumGaku(TSyuSiIdo YosanType, TDataType inDataType) const
{
    const TYosanJissekiSum& s = sum(YosanType);
    switch (inDataType) {
    case dtOldYosan: return s.OldYosanSum;
    case dtOldJisseki: return s.OldJissekiSum;
    case dtNowYosan: return s.NowYosanSum;
    case dtNowJisseki: return s.NowJissekiSum;
    // No total is kept for dtDBYosan, so it ends in the throw like an unknown type.
    default: break;
    }
    throw zk::Exception(YosanDataTypeRangeMessage());
}

// Compares amounts, not actions: a budget changed and then typed back to its loaded value is
// unmodified.
bool TDatModYosan::IsModified(TSyuSiIdo YosanType) const
{
    for (const TYosanJissekiRec& r : side(YosanType))
        if (r.NowYosan != r.DBYosan) return true;
    return false;
}

// Takes the comparison month's budgets, or its actuals when inYosan is false. A category without
// such an amount becomes zero, and if it had a budget, the next save marks its row deleted.
void TDatModYosan::CopyOld(TSyuSiIdo inYosanType, bool inYosan)
{
    for (TYosanJissekiRec& r : side(inYosanType)) r.NowYosan = inYosan ? r.OldYosan : r.OldJisseki;
}

// Expects the dataset open on the rows of this side and date, deleted ones included. The changes
// stay in the dataset until saveSide applies them, so a conflict thrown halfway leaves the book
// untouched.
void TDatModYosan::DataToDataSet(TSyuSiIdo inYosanType, TClientDataSet& inDataSet, const QDate& inDate)
{
    const TYosanJissekiArray& data = side(inYosanType);
    const int bunrui = yosanSideNumber(inYosanType);
    const QString keys = QStringLiteral("RECDATE;HIMOKUCODE;BUNRUI");
    const auto changedElsewhere = [] {
        return MakeUpdateConflictError(zk::Exception(QStringLiteral("YOSAN changed since it was read")));
    };
    QSet<int> listed;
    for (const TYosanJissekiRec& r : data) {
        // Noted before the unchanged budgets are skipped; otherwise the last loop would delete
        // their rows.
        listed.insert(r.CODE);
        // Only the budgets edited here are written; the others keep what the
        // book holds, whoever wrote it since the load.
        if (r.NowYosan == r.DBYosan) continue;
        if (inDataSet.Locate(keys, {inDate, r.CODE, bunrui})) {
            zk::ds::TField& kingaku = inDataSet.FieldByName(QStringLiteral("KINGAKU"));
            zk::ds::TField& deleted = inDataSet.FieldByName(QStringLiteral("DELETED"));
            const Currency stored = kingaku.IsNull() ? Currency() : yosanMoney(kingaku.AsFloat());
            // The budget as the load saw it (a deleted row read as none): a
            // different one was written by someone else meanwhile.
            if ((deleted.AsBoolean() ? Currency() : stored) != r.DBYosan) throw changedElsewhere();
            // The second test covers a deleted row that still holds the new amount: with 500
            // stored and 500 typed the amounts agree, yet the row must come back.
            if (stored != r.NowYosan || (deleted.AsBoolean() && !r.NowYosan.isZero())) {
                inDataSet.Edit();
                kingaku.SetAsFloat(r.NowYosan.toDouble());
                // A zero budget is kept as a deleted row, and a later amount revives that row
                // instead of adding another with the same key.
                deleted.SetAsBoolean(r.NowYosan.isZero());
                inDataSet.Post();
            }
        } else {
            if (!r.DBYosan.isZero()) throw changedElsewhere();  // the row loaded is gone
            if (r.NowYosan.isZero()) continue;
            inDataSet.Append();
            inDataSet.FieldByName(QStringLiteral("RECDATE")).SetAsDate(inDate);
            inDataSet.FieldByName(QStringLiteral("HIMOKUCODE")).SetAsInteger(r.CODE);
            inDataSet.FieldByName(QStringLiteral("KINGAKU")).SetAsFloat(r.NowYosan.toDouble());
            inDataSet.FieldByName(QStringLiteral("BUNRUI")).SetAsInteger(bunrui);
            inDataSet.FieldByName(QStringLiteral("DELETED")).SetAsBoolean(false);
            inDataSet.Post();
        }
    }
    // Rows of categories that are no longer listed.
    for (inDataSet.Last(); !inDataSet.Bof(); inDataSet.Prior()) {
        if (listed.contains(inDataSet.FieldByName(QStringLiteral("HIMOKUCODE")).AsInteger())) continue;
        zk::ds::TField& deleted = inDataSet.FieldByName(QStringLiteral("DELETED"));
        // Posting an already deleted row again would count as a change and cause a needless write.
        if (deleted.AsBoolean()) continue;
        inDataSet.Edit();
        deleted.SetAsBoolean(true);
        inDataSet.Post();
    }
}

// Both sides share the flag, so after a failed income save the expense side is not written either.
// Choosing another comparison month does not lift it.
bool TDatModYosan::SaveToDB(TSyuSiIdo inSyuSiIdo)
{
    // A failed save stands until the next load: its edits are still unsaved,
    // so the answer is False (and nothing is written) until then.
    if (FHasUpdateError) return false;
    return saveSide(inSyuSiIdo);
}

bool TDatModYosan::saveSide(TSyuSiIdo inSyuSiIdo)
{
    yosanCheckSide(inSyuSiIdo);
    const QDate date = StoredMonth(inSyuSiIdo, CurrentNendo(), CurrentGetudo());
    TClientDataSet& ds = *FYosanSql;
    // Closes the dataset on each way out, the early returns included.
    const auto close = qScopeGuard([&] { ds.Close(); });
    try {
        ds.Close();
        ds.SetCommandText(QStringLiteral("SELECT * FROM YOSAN WHERE RECDATE = :RECDATE AND BUNRUI = :BUNRUI"));
        ds.ClearParams();
        ds.SetParam(QStringLiteral("RECDATE"), date);
        ds.SetParam(QStringLiteral("BUNRUI"), yosanSideNumber(inSyuSiIdo));
        ds.Open();
    } catch (const std::exception& e) {
        // The failure flag is not set when the rows cannot be read: nothing was attempted, and the
        // next save may try again.
        ShowExceptionDlg(e);
        return false;
    }
    // Declared outside the try block so that the handler can still roll it back.
    zk::db::Transaction tx(FDatMod.MainConnection());
    try {
        DataToDataSet(inSyuSiIdo, ds, date);
        // With nothing to write, no transaction is started and the save counts as done.
        if (ds.ChangeCount() == 0) return true;
        // Runs before the delta is taken, so that what it sets goes to the book with the edits.
        FDatMod.SetUserUpdateTimeAll(ds, true, false);
        FYosanPrv->SetTransaction(&tx);
        // The provider outlives this local transaction, so its pointer is cleared on leaving the
        // block, also when an exception leaves it.
        const auto noTx = qScopeGuard([&] { FYosanPrv->SetTransaction(nullptr); });
        tx.start();
        zk::ds::TDeltaDataSet delta = ds.Delta();
        FYosanPrv->ApplyUpdates(delta, 0);
        tx.commit();
    } catch (const std::exception& e) {
        try {
            // A conflict found in DataToDataSet arrives before the transaction starts, hence the
            // test. A failing rollback is swallowed so that the user is shown the first error.
            if (tx.isActive()) tx.rollback();
        } catch (const std::exception&) {
        }
        FHasUpdateError = true;
        ShowUpdateError(e);
        return false;
    }
    ds.MergeChangeLog();
    // Only after the commit do the edits become the loaded state; a failed save leaves them
    // different, and IsModified still reports them.
    for (TYosanJissekiRec& r : side(inSyuSiIdo)) r.DBYosan = r.NowYosan;
    // Every other screen reloads whenever it is made current during the next day.
    FDatMod.SetLastUpdateTime(QDateTime::currentDateTime().addDays(1));
    return true;
}

// A second call replaces the instance, so pointers taken from DatModYosan before it are stale. The
// data module passed in is used by later loads and saves and must outlive the instance.
void CreateDatModYosan(TDatMod& dm) { s_datModYosan = std::make_unique<TDatModYosan>(dm); }
void FreeDatModYosan() { s_datModYosan.reset(); }
// Null before CreateDatModYosan and after FreeDatModYosan.
TDatModYosan* DatModYosan() { return s_datModYosan.get(); }
