/*
 * Builds a yearly summary: journal and budget amounts spread over twelve months or ten years, with
 * one column before them and a total after. CalcExec drives the steps in a fixed order: rows from
 * the source, periods, database sums per code, roll-up along the tree, result rows, totals,
 * ratios. FAllData holds the raw sums and FAllSumData the rolled-up ones under the same index, and
 * the result arrays draw on the latter. The getters read what the last CalcExec left; each run
 * rebuilds the rows, so pointers to them do not outlive it.
 */
#include "NenSyukei.h"

#include "CommonState.h"
#include "Exceptions.h"
#include "ProjectUtil.h"
#include "Query.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString OutOfRange = QStringLiteral("集計タイプが範囲外です。");

// Brings a month number into 1 to 12; the added 1200 keeps the remainder from going negative. 15
// gives 3, and 0 gives 12.
int wrapMonth(int month) { return (month - 1 + 1200) % 12 + 1; }

// The period kind of a record: 1 income, 2 expense, 3 everything else.
int kindOf(TBunrui1 bu1) { return bu1 == bu1Iri ? 1 : bu1 == bu1Deru ? 2 : 3; }

// An invalid start leaves the period open to the past, while an invalid end makes it hold nothing,
// so an empty TStartEnd matches no day.
bool holds(const TStartEnd& p, const QDate& d)
{
    return p.EndDay.isValid() && d <= p.EndDay && (!p.StartDay.isValid() || p.StartDay <= d);
}

// v / b * 100, 0 for a zero base.
double ratio(double v, double b) { return b == 0.0 ? 0.0 : v / b * 100.0; }
double ratio(zk::Currency v, zk::Currency b)
{
    // Both raw values carry the same scale, so it cancels out in the quotient.
    return b.isZero() ? 0.0 : double(v.raw()) / double(b.raw()) * 100.0;
}
double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

void addColumns(TGakuArray& to, const TGakuArray& from, int first, int last)
{
    for (int c = first; c <= last; ++c) to[std::size_t(c)] += from[std::size_t(c)];
}

void subColumns(TGakuArray& to, const TGakuArray& from, int first, int last)
{
    for (int c = first; c <= last; ++c) to[std::size_t(c)] -= from[std::size_t(c)];
}

// The amount arrays a total row takes from a result row.
template <class F>
void eachTotalArray(TNenSyukeiRec& to, const TNenSyukeiRec& from, F f)
{
    // Percentages are left out: they cannot be added up, so makeRatios derives them from the
    // summed amounts.
    f(to.Gaku, from.Gaku);
    f(to.GakuB, from.GakuB);
    f(to.RuiGaku, from.RuiGaku);
    f(to.RuiGakuB, from.RuiGakuB);
    f(to.Yosan, from.Yosan);
    f(to.YosanB, from.YosanB);
    f(to.YosanRuiGaku, from.YosanRuiGaku);
    f(to.YosanRuiGakuB, from.YosanRuiGakuB);
}

// The part of the journal statement that a filter adds.
struct TFilterSql {
    // Several filters append to the same text in turn, so each piece starts with a space and
    // brings its own JOIN or AND.
    QString joins;
    QString where;
    QList<QPair<QString, qint64>> params;
};

// A category (or account) filter, by the kind of the code's record in the
// simulation tree: a top classification, a group (class or user group) with
// its child codes, a plain code; a classification group (30) filters nothing.
void addCodeFilter(TFilterSql& f, int code, const THimokuData* rec, const QString& param, const QString& kariAlias,
                   const QString& kasiAlias)
{
    // A code without a tree record is treated as a plain code, and code 0 then adds no condition.
    const int kind = rec ? rec->NodeType : 60;
    switch (kind) {
    case 20:
        // Both sides of the entry are joined, as either code may belong to the classification. The
        // aliases come from the caller so that two such filters can sit in one statement.
        f.joins += QStringLiteral(" INNER JOIN HIMOKU %1 ON %1.CODE = M.KARICODE INNER JOIN HIMOKU %2 ON %2.CODE = "
                                  "M.KASICODE")
                       .arg(kariAlias, kasiAlias);
        f.where += QStringLiteral(" AND (%1.BUNRUI = :%3Bunrui OR %2.BUNRUI = :%3Bunrui)").arg(kariAlias, kasiAlias, param);
        f.params.append({param + QStringLiteral("Bunrui"), rec->Bunrui});
        break;
    case 30:
        break;
    case 40:
    case 50: {
        TCodeList codes = rec->ChildHimokuList;
        // An empty IN list is not valid SQL, so a group without children is matched by its own
        // code.
        if (codes.empty()) codes.push_back(code);
        QStringList names;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            // Each child gets its own parameter: with the prefix HimokuCode and two children the
            // list reads :HimokuCode0, :HimokuCode1.
            const QString name = QStringLiteral("%1%2").arg(param).arg(i);
            names << QLatin1Char(':') + name;
            f.params.append({name, codes[i]});
        }
        const QString list = names.join(QStringLiteral(", "));
        f.where += QStringLiteral(" AND (M.KARICODE IN (%1) OR M.KASICODE IN (%1))").arg(list);
        break;
    }
    default:
        if (code != 0) {
            f.where += QStringLiteral(" AND (M.KARICODE = :%1 OR M.KASICODE = :%1)").arg(param);
            f.params.append({param, code});
        }
        break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Trees

void TNenSyukeiParentTree::Add(int code, int parentCode, bool counted) { FNodes.insert(code, {parentCode, counted}); }

// A code that is not in the tree yet is ignored, so this must come after Add.
void TNenSyukeiParentTree::SetCounted(int code, bool counted)
{
    auto it = FNodes.find(code);
    if (it != FNodes.end()) it->counted = counted;
}

TNenSyukeiParentTree TNenSyukeiParentTree::FromRecords(const TPHimokuArray& records)
{
    TNenSyukeiParentTree tree;
    for (const THimokuData* h : records)
        if (h) tree.Add(h->Code, h->OyaCode);
    return tree;
}

// Returns false for an unknown or uncounted code, else fills the ancestors, nearest first. If 7
// has parent 5, 5 has parent 2 and the parent of 2 is not in the tree, code 7 gives 5, 2. Only the
// starting code's flag is tested, so an uncounted ancestor is still listed.
bool TNenSyukeiParentTree::CountedNode(int code, std::vector<int>& ancestorCodes) const
{
    ancestorCodes.clear();
    const auto it = FNodes.constFind(code);
    if (it == FNodes.constEnd() || !it->counted) return false;
    int parent = it->parent;
    // The parent chain of a sound tree ends at the top; a bad one must not loop.
    for (int guard = 0; guard < FNodes.size() && parent != code; ++guard) {
        const auto p = FNodes.constFind(parent);
        if (p == FNodes.constEnd()) break;
        ancestorCodes.push_back(parent);
        parent = p->parent;
    }
    return true;
}

// ---------------------------------------------------------------------------

TNenSyukeiData::TNenSyukeiData(zk::db::Connection& Connection, zk::db::Transaction* Transaction,
                               const INenSyukeiSource& Source)
    : FConnection(Connection), FTransaction(Transaction), FSource(Source)
{
    const QString all = QStringLiteral("すべて");
    FHinmeiName = FPersonName = FShopName = FKouzaName = FHimokuName = all;
    // Filled up to the full column count so that a label can be indexed before the first CalcExec.
    for (int c = 0; c < NenSyukeiColumns; ++c) FDataLabel << QString();
}

int TNenSyukeiData::CurrentYear() const { return CommonState().MainNendo(); }

// The year lives in CommonState, not in this object, so setting it, as CalcExec does, changes it
// for other readers of MainNendo too.
void TNenSyukeiData::SetCurrentYear(int value) { CommonState().SetMainNendo(quint16(value)); }

void TNenSyukeiData::SetMonthMode(bool value)
{
    FMonthMode = value;
    // FMaxIndex is the total column: 12 months or 10 years fill columns 1 to FMaxIndex - 1, and
    // column 0 takes what lies before them. Rows already built keep the old layout until CalcExec
    // runs again.
    FMaxIndex = value ? 13 : 11;
}

void TNenSyukeiData::CalcExec(int inYear, const INenSyukeiTree& inTree)
{
    ++FCalcCount;
    // Copied once per run so that the date bound and the column look-up in sumJournal follow the
    // same choice.
    FLastYearSummed = FSumLastYear;
    // Must precede makeLabels, which reads the year back through CurrentYear.
    SetCurrentYear(inYear);
    makeRows();
    makeLabels();
    makePeriods(inYear, FKikan, FYosanKikan);
    makePeriods(inYear - 1, FKikanB, FYosanKikanB);
    // sumJournal finds its date bounds through the rows' period pointers, so these are set after
    // makeRows and before the sums.
    pointRows();
    sumJournal();
    sumBudget();
    rollUp(inTree);
    makeResults();
    // Totals add finished result rows, and the ratios come last because they divide finished sums,
    // those of the total rows included.
    makeTotals();
    for (TNenSyukeiArray* rows : {&FIriData, &FDeruData, &FKouzaData, &FSyusiData})
        for (TNenSyukeiRec& r : *rows) makeRatios(r);
}

// ---------------------------------------------------------------------------
// Step 1: rows

void TNenSyukeiData::makeRows()
{
    FAllData.clear();
    FAllSumData.clear();
    FRowByCode.clear();
    FIriData.clear();
    FDeruData.clear();
    FKouzaData.clear();
    FSyusiData.clear();

    for (const THimokuData* h : FSource.AllHimokuList()) {
        if (!h) continue;
        THimokuDataRec w;
        w.CODE = h->Code;
        w.Name = h->DataName;
        w.NodeType = h->NodeType;
        w.Kari = h->Kari;
        w.Bunrui = h->Bunrui;
        w.SyokiZan = h->SyokiZan;
        // When a code appears twice the first row wins: rowOf leads there, and the later working
        // row receives no amounts.
        if (!FRowByCode.contains(w.CODE)) FRowByCode.insert(w.CODE, int(FAllData.size()));
        // Rows keep the order of AllHimokuList with nulls left out; pointRows and sumJournal walk
        // that list again and count on the same positions.
        FAllData.push_back(w);
    }
    // Copied while no amounts are booked yet, so both arrays share their indexes and rollUp can
    // add into this one.
    FAllSumData = FAllData;

    auto resultRows = [](const TPHimokuArray& list, TNenSyukeiArray& rows) {
        rows.reserve(list.size());
        for (const THimokuData* h : list) {
            if (!h) continue;
            TNenSyukeiRec r;
            r.CODE = h->Code;
            r.Name = h->DataName;
            r.NodeType = h->NodeType;
            r.Kari = h->Kari;
            r.Bunrui = h->Bunrui;
            r.SyokiZan = h->SyokiZan;
            r.Node = h->SimuNode;
            rows.push_back(r);
        }
    };
    resultRows(FSource.IriHimokuList(), FIriData);
    resultRows(FSource.DeruHimokuList(), FDeruData);
    resultRows(FSource.AllHimokuList(), FKouzaData);

    const QString names[] = {QStringLiteral("収支合計"), QStringLiteral("収入合計"), QStringLiteral("支出合計"),
                             QStringLiteral("口座")};
    // Position, CODE and period kind are the same number here: 0 balance, 1 income, 2 expense, 3
    // accounts. pointRows, makeTotals and GetSyusiSumData address the rows by that position.
    for (int i = 0; i < 4; ++i) {
        TNenSyukeiRec r;
        r.CODE = i;
        r.Name = names[i];
        FSyusiData.push_back(r);
    }
}

// ---------------------------------------------------------------------------
// Step 2: labels and periods

void TNenSyukeiData::makeLabels()
{
    const int s = CommonState().MainSimeTuki();
    const int y = CurrentYear();
    FDataLabel = QStringList();
    for (int c = 0; c < NenSyukeiColumns; ++c) FDataLabel << QString();
    if (FMonthMode) {
        FDataLabel[0] = QStringLiteral("期間以前");
        // With MainSimeTuki at 3, column 1 is labelled month 4 and column 12 month 3, which is 15
        // wrapped.
        for (int c = 1; c < FMaxIndex; ++c) FDataLabel[c] = QString::number(wrapMonth(s + c)) + QStringLiteral("月");
        FDataLabel[FMaxIndex] = QStringLiteral("年間");
    } else {
        FDataLabel[0] = QStringLiteral("繰越額");
        // The chosen year is the last of the ten: for 2024, column 1 reads 2015 and column 10
        // reads 2024.
        for (int c = 1; c < FMaxIndex; ++c) FDataLabel[c] = QString::number(y + c - 10) + QStringLiteral("年");
        FDataLabel[FMaxIndex] = QStringLiteral("総合計");
    }
}

// Fills columns 1 to FMaxIndex - 1; completePeriods must add the outer two afterwards. With
// accounting set, kind doubles as the code of the record whose closing rules give the periods. If
// that record or a period is missing, the column stays empty and holds no day.
void TNenSyukeiData::fillPeriods(TKikanArray& arr, int kind, int year, bool accounting) const
{
    const int s = CommonState().MainSimeTuki();
    const int h = CommonState().MainNendoShift();
    arr = TKikanArray{};
    const TDateEngine engine(FSource.Calendar(), [this](int code) { return FSource.FindHimokuAll(code); });
    const THimokuData* rec = accounting ? FSource.FindHimokuAll(kind) : nullptr;
    for (int c = 1; c < FMaxIndex; ++c) {
        TStartEnd& p = arr[std::size_t(c)];
        if (accounting) {
            if (!rec) continue;
            if (FMonthMode) {
                if (const auto k = engine.GetGetudoKikan(kind, year, wrapMonth(s + c), s, h))
                    p = {k->StartDate, k->EndDate, k->Simebi};
            } else if (const auto k = engine.GetNendoKikan(kind, year + c - 10, s, h)) {
                p = {k->StartDate, k->EndDate, rec->Simebi};
            }
        } else if (FMonthMode) {
            // m runs past 12 into the next calendar year. With s at 3, h at 0 and year 2024,
            // column 1 has m = 4 and asks for April 2023, while column 12 has m = 15 and asks for
            // March 2024.
            const int m = s + c;
            const int calendarYear = year - h - (m <= 12 ? 1 : 0);
            QDate start, end;
            if (GetSimebiKikan(start, end, calendarYear, m > 12 ? m - 12 : m, 0)) p = {start, end, 0};
        } else {
            const TPeriod k = GetNendoKikanMonthEnd(year + c - 10, s, h);
            p = {k.StartDate, k.EndDate, 0};
        }
    }
}

void TNenSyukeiData::completePeriods(TKikanArray& arr) const
{
    const TStartEnd first = arr[1];
    const TStartEnd last = arr[std::size_t(FMaxIndex - 1)];
    // Column 0 is open to the past and ends the day before column 1. Without a valid first start
    // its end is invalid too, so it holds nothing.
    arr[0] = {QDate(), first.StartDay.isValid() ? first.StartDay.addDays(-1) : QDate(), 0};
    // The total column spans the first start to the last end. columnOf never returns it, so no
    // amount is booked there directly.
    arr[std::size_t(FMaxIndex)] = {first.StartDay, last.EndDay, 0};
    for (int c = FMaxIndex + 1; c < NenSyukeiColumns; ++c) arr[std::size_t(c)] = TStartEnd{};
}

void TNenSyukeiData::makePeriods(int year, std::array<TKikanArray, 4>& kikan, TKikanArray& yosan)
{
    // The index is the period kind from kindOf, plus 0 for the balance, which gets plain calendar
    // periods here and is overwritten below in FGetudoMode.
    for (int k = 0; k < 4; ++k) fillPeriods(kikan[std::size_t(k)], k, year, FGetudoMode && k != 0);
    if (FGetudoMode) {
        // No record stands for income minus expense. Where the income and the
        // expense periods agree they are its periods too; where they differ
        // the column has no period of its own.
        for (int c = 1; c < FMaxIndex; ++c) {
            const TStartEnd& iri = kikan[1][std::size_t(c)];
            const TStartEnd& deru = kikan[2][std::size_t(c)];
            const bool same = iri.StartDay == deru.StartDay && iri.EndDay == deru.EndDay;
            kikan[0][std::size_t(c)] = same ? iri : TStartEnd{};
        }
    }
    // Has to wait until kikan[0] is settled, since the outer columns are derived from the inner
    // ones.
    for (TKikanArray& arr : kikan) completePeriods(arr);
    // The budget is kept by calendar month whatever the closing days.
    fillPeriods(yosan, 0, year, false);
    completePeriods(yosan);
}

// Rows share the period arrays by address instead of copying them. A row therefore stays tied to
// this object's arrays, and the next CalcExec changes the periods seen through it.
void TNenSyukeiData::pointRows()
{
    auto point = [this](TPKikanArray& to, const TKikanArray& from) {
        to = TPKikanArray{};
        // Pointers after the total column stay null.
        for (int c = 0; c <= FMaxIndex; ++c) to[std::size_t(c)] = &from[std::size_t(c)];
    };
    auto pointWorking = [&](THimokuDataArray& rows) {
        const TPHimokuArray& all = FSource.AllHimokuList();
        std::size_t i = 0;
        for (const THimokuData* h : all) {
            if (!h) continue;
            const std::size_t kind = std::size_t(kindOf(h->Bunrui1));
            point(rows[i].Kikan, FKikan[kind]);
            point(rows[i].KikanB, FKikanB[kind]);
            ++i;
        }
    };
    pointWorking(FAllData);
    pointWorking(FAllSumData);
    auto pointResult = [&](TNenSyukeiArray& rows, std::size_t kind) {
        for (TNenSyukeiRec& r : rows) {
            point(r.Kikan, FKikan[kind]);
            point(r.KikanB, FKikanB[kind]);
        }
    };
    pointResult(FIriData, 1);
    pointResult(FDeruData, 2);
    pointResult(FKouzaData, 3);
    // Works because the position of a total row equals its period kind.
    for (std::size_t i = 0; i < FSyusiData.size(); ++i) point(FSyusiData[i].Kikan, FKikan[i]);
}

// ---------------------------------------------------------------------------
// Step 3: sums

int TNenSyukeiData::rowOf(int code) const { return FRowByCode.value(code, -1); }

// Returns the first column holding the day, 0 for a day before column 1, and -1 for a gap between
// columns or a day after the last. Callers skip -1, so such an amount is not booked for that year.
int TNenSyukeiData::columnOf(const TKikanArray& kikan, const QDate& d) const
{
    for (int c = 1; c < FMaxIndex; ++c)
        if (holds(kikan[std::size_t(c)], d)) return c;
    const TStartEnd& first = kikan[1];
    if (first.StartDay.isValid() && d < first.StartDay) return 0;
    return -1;
}

// Reads grouped sums from SIWAKE and books each one twice, to its debit code and to its credit
// code, for this year and last year. Amounts are added to what the rows hold, so FAllData must be
// fresh from makeRows.
void TNenSyukeiData::sumJournal()
{
    if (FAllData.empty()) return;
    // The bounds take the earliest first start and the latest last end of all rows, since income,
    // expense and account periods may differ. columnOf later sorts out which days count for a
    // given kind.
    QDate startDay, endDay;
    for (const THimokuDataRec& w : FAllData) {
        // The statement starts with last year's first period when last year
        // is summed, else with this year's.
        const PStartEnd firstB = FLastYearSummed ? w.KikanB[1] : w.Kikan[1];
        const PStartEnd last = w.Kikan[std::size_t(FMaxIndex - 1)];
        if (firstB && firstB->StartDay.isValid() && (!startDay.isValid() || firstB->StartDay < startDay))
            startDay = firstB->StartDay;
        if (last && last->EndDay.isValid() && (!endDay.isValid() || last->EndDay > endDay)) endDay = last->EndDay;
    }
    // Without an end there is no period to fill. The start matters only in FHasseiMode; otherwise
    // all earlier entries are read as well and feed column 0.
    if (!endDay.isValid() || (FHasseiMode && !startDay.isValid())) return;

    // The journal is summed in the database by date and both codes. When
    // every period of the working rows starts on the first of a month (whole
    // months, or month-end closing days), all days of a calendar month fall
    // into the same column of every period array, so the sums are grouped by
    // month instead: far fewer rows for the same columns.
    bool monthly = true;
    // Kind 0 is not checked, as kindOf gives the working rows 1 to 3.
    for (int k = 1; k <= 3 && monthly; ++k)
        for (const TKikanArray* arr : {&FKikan[std::size_t(k)], &FKikanB[std::size_t(k)]})
            for (int c = 1; c < FMaxIndex; ++c) {
                const TStartEnd& p = (*arr)[std::size_t(c)];
                // An end passes when the next day is a first: 31 January does, 25 February does
                // not. An invalid day does not prevent the grouping by month.
                if ((p.StartDay.isValid() && p.StartDay.day() != 1) ||
                    (p.EndDay.isValid() && p.EndDay.addDays(1).day() != 1))
                    monthly = false;
            }

    TFilterSql filter;
    if (FJyoukenON) {
        // Both code filters can apply to the same statement, so each has its own parameter prefix
        // and join aliases. Their conditions are joined by AND: an entry has to meet both.
        addCodeFilter(filter, FHimokuCode, FSource.FindSimuTreeHimoku(FHimokuCode), QStringLiteral("HimokuCode"),
                      QStringLiteral("HR1"), QStringLiteral("HS1"));
        addCodeFilter(filter, FKouzaCode, FSource.FindSimuTreeHimoku(FKouzaCode), QStringLiteral("KouzaCode"),
                      QStringLiteral("HR2"), QStringLiteral("HS2"));
        const std::pair<int, const char*> codes[] = {
            {FHinmeiCode, "HINMEICODE"}, {FShopCode, "SHOPCODE"}, {FPersonCode, "PERSONCODE"}};
        for (const auto& [code, column] : codes) {
            // Code 0 stands for no condition on that column. The column name also serves as the
            // parameter name.
            if (code == 0) continue;
            const QString name = QString::fromLatin1(column);
            filter.where += QStringLiteral(" AND M.%1 = :%1").arg(name);
            filter.params.append({name, code});
        }
    }

    const QString groups = monthly ? QStringLiteral("EXTRACT(YEAR FROM M.RECDATE), EXTRACT(MONTH FROM M.RECDATE)")
                                   : QStringLiteral("M.RECDATE");
    const QString value = FNaiouMode == nmSuryo ? QStringLiteral("M.QUANTITY") : QStringLiteral("M.KINGAKU");
    QString sql = QStringLiteral("SELECT %1, M.KARICODE, M.KASICODE, SUM(%2) FROM SIWAKE M").arg(groups, value);
    sql += filter.joins;
    sql += FHasseiMode ? QStringLiteral(" WHERE M.RECDATE >= :StartDay AND M.RECDATE <= :EndDay")
                       : QStringLiteral(" WHERE M.RECDATE <= :EndDay");
    sql += filter.where;
    if (!FIncludeReserve) sql += QStringLiteral(" AND M.RESERVED = False ");
    // The monthly form groups by position, 1 and 2 being the year and month expressions of the
    // select list.
    sql += QStringLiteral(" AND M.DELETED = False GROUP BY %1, M.KARICODE, M.KASICODE")
               .arg(monthly ? QStringLiteral("1, 2") : QStringLiteral("M.RECDATE"));
    // Fields: the date or its year and month, the debit code, the credit code, the sum.
    const int kariField = monthly ? 2 : 1;

    zk::db::Query q(FConnection, FTransaction);
    q.setSql(sql);
    if (FHasseiMode) q.param(QStringLiteral("StartDay")).setDate(startDay);
    q.param(QStringLiteral("EndDay")).setDate(endDay);
    for (const auto& [name, v] : filter.params) q.param(name).setInt(v);

    // The columns of a month or a day, by period kind, this year and last
    // year; rows come sorted by it, so mostly the last one is asked again.
    using TColumns = std::array<int, 8>;
    // Slots 1 to 3 hold this year's column by period kind and 5 to 7 last year's; 0 and 4 are not
    // used, because kindOf starts at 1.
    QHash<qint64, TColumns> columnCache;
    auto columnsOf = [&](const QDate& d) {
        TColumns cols{};
        for (std::size_t k = 1; k <= 3; ++k) {
            cols[k] = columnOf(FKikan[k], d);
            // With -1 nothing is booked for last year when it is not summed.
            cols[4 + k] = FLastYearSummed ? columnOf(FKikanB[k], d) : -1;
        }
        return cols;
    };
    // Parallel to FAllData: same list and same skipping of nulls, so kinds[i] belongs to row i.
    std::vector<std::size_t> kinds;
    kinds.reserve(FAllData.size());
    for (const THimokuData* h : FSource.AllHimokuList())
        if (h) kinds.push_back(std::size_t(kindOf(h->Bunrui1)));

    // Books one amount under the period kind of its code; a code without a row is dropped. One day
    // can count in both years: with calendar months and this year starting on 1 April 2024, an
    // entry of May 2023 goes to column 0 of this year and column 2 of last year.
    auto book = [&](int code, const TColumns& cols, zk::Currency v, bool debit) {
        const int i = rowOf(code);
        if (i < 0) return;
        THimokuDataRec& w = FAllData[std::size_t(i)];
        const std::size_t k = kinds[std::size_t(i)];
        if (const int c = cols[k]; c >= 0) (debit ? w.KariGaku : w.KasiGaku)[std::size_t(c)] += v;
        if (const int c = cols[4 + k]; c >= 0) (debit ? w.KariGakuB : w.KasiGakuB)[std::size_t(c)] += v;
    };

    // No real key has this value, so the first usable row always gets its columns looked up.
    qint64 lastKey = std::numeric_limits<qint64>::min();
    TColumns lastColumns{};
    q.open();
    while (q.next()) {
        const zk::db::Field& sum = q.field(kariField + 2);
        if (sum.isNull() || q.field(0).isNull()) continue;
        const zk::Currency v = sum.asCurrency();
        // Year and month are packed into one number: January 2024 is 24289 and December 2024 is
        // 24300.
        const qint64 key = monthly ? q.field(0).asInt64() * 12 + q.field(1).asInt64()
                                   : q.field(0).asDate().toJulianDay();
        if (key != lastKey) {
            auto it = columnCache.find(key);
            if (it == columnCache.end()) {
                // Taking off 1 before dividing keeps December in its own year: 24299 / 12 is 2024
                // with remainder 11, so month 12. The first of the month can stand for all its
                // days, which share a column when monthly is set.
                const QDate d = monthly ? QDate(int((key - 1) / 12), int((key - 1) % 12) + 1, 1) : QDate::fromJulianDay(key);
                it = columnCache.insert(key, columnsOf(d));
            }
            lastKey = key;
            lastColumns = *it;
        }
        const zk::db::Field& kari = q.field(kariField);
        const zk::db::Field& kasi = q.field(kariField + 1);
        // A null code books nothing on its side, and the other side is still booked.
        if (!kari.isNull()) book(kari.asInt(), lastColumns, v, true);
        if (!kasi.isNull()) book(kasi.asInt(), lastColumns, v, false);
    }
}

void TNenSyukeiData::sumBudget()
{
    if (FAllData.empty()) return;
    // The budget's own periods bound its statement, so a budget row is read
    // exactly when some column holds it.
    const QDate startDay = FYosanKikanB[1].StartDay;
    const QDate endDay = FYosanKikan[std::size_t(FMaxIndex - 1)].EndDay;
    if (!endDay.isValid() || (FHasseiMode && !startDay.isValid())) return;

    QString sql = QStringLiteral("SELECT RECDATE, HIMOKUCODE, KINGAKU FROM YOSAN WHERE ");
    sql += FHasseiMode ? QStringLiteral("RECDATE >= :StartDay AND RECDATE <= :EndDay")
                       : QStringLiteral("RECDATE <= :EndDay");
    // Of the filters, only the category code applies to the budget, and 0 means no condition.
    const bool byCode = FJyoukenON && FHimokuCode != 0;
    if (byCode) sql += QStringLiteral(" AND HIMOKUCODE = :HimokuCode");
    sql += QStringLiteral(" AND DELETED = False");

    zk::db::Query q(FConnection, FTransaction);
    q.setSql(sql);
    if (FHasseiMode) q.param(QStringLiteral("StartDay")).setDate(startDay);
    q.param(QStringLiteral("EndDay")).setDate(endDay);
    if (byCode) q.param(QStringLiteral("HimokuCode")).setInt(FHimokuCode);

    q.open();
    while (q.next()) {
        // A null code and a code without a row both end up as -1 and are skipped.
        const int i = q.field(1).isNull() ? -1 : rowOf(q.field(1).asInt());
        if (i < 0 || q.field(0).isNull() || q.field(2).isNull()) continue;
        const QDate d = q.field(0).asDate();
        const zk::Currency v = q.field(2).asCurrency();
        THimokuDataRec& w = FAllData[std::size_t(i)];
        // The two years are looked up separately because their columns can overlap. In year mode
        // for 2024, a day of the year 2020 sits in column 6 of this year and in column 7 of last
        // year.
        if (const int c = columnOf(FYosanKikan, d); c >= 0) w.Yosan[std::size_t(c)] += v;
        if (const int c = columnOf(FYosanKikanB, d); c >= 0) w.YosanB[std::size_t(c)] += v;
    }
}

// ---------------------------------------------------------------------------
// Step 4: roll-up and results

void TNenSyukeiData::rollUp(const INenSyukeiTree& tree)
{
    // The total column is left out; makeResults fills it from the columns before it.
    const int last = FMaxIndex - 1;
    auto add = [last](THimokuDataRec& to, const THimokuDataRec& from) {
        addColumns(to.KariGaku, from.KariGaku, 0, last);
        addColumns(to.KasiGaku, from.KasiGaku, 0, last);
        addColumns(to.KariGakuB, from.KariGakuB, 0, last);
        addColumns(to.KasiGakuB, from.KasiGakuB, 0, last);
        addColumns(to.Yosan, from.Yosan, 0, last);
        addColumns(to.YosanB, from.YosanB, 0, last);
    };
    std::vector<int> ancestors;
    for (std::size_t i = 0; i < FAllData.size(); ++i) {
        const THimokuDataRec& w = FAllData[i];
        // Only nodes of type 60 pass their amounts on, so a group's sum is built from the counted
        // nodes below it.
        if (w.NodeType != 60 || !tree.CountedNode(w.CODE, ancestors)) continue;
        // Raw amounts are read from FAllData and added to the other array, so a sum is never fed
        // back into the roll-up. A node 7 below 5 below 2 with an amount of 100 adds 100 to rows
        // 7, 5 and 2.
        add(FAllSumData[i], w);
        for (int code : ancestors)
            if (const int a = rowOf(code); a >= 0) add(FAllSumData[std::size_t(a)], w);
    }
    // Code 3 receives the finished sums of 51 and 52, so this has to follow the loop above. The
    // parent chains through 51 and 52 must not lead to 3 as well, or those amounts would count
    // twice.
    const int kouza = rowOf(3);
    if (kouza >= 0) {
        for (int code : {51, 52}) {
            const int g = rowOf(code);
            if (g >= 0) {
                const THimokuDataRec group = FAllSumData[std::size_t(g)];
                add(FAllSumData[std::size_t(kouza)], group);
            }
        }
    }
}

void TNenSyukeiData::makeResults()
{
    const bool quantity = FNaiouMode == nmSuryo;
    const int last = FMaxIndex - 1;
    auto sumOf = [this](int code) -> const THimokuDataRec* {
        const int i = rowOf(code);
        return i < 0 ? nullptr : &FAllSumData[std::size_t(i)];
    };
    // Income is read from the credit side, and expense below from the debit side. Both start at
    // column 1, so their column 0 stays zero. A code without a working row gets no amounts.
    for (TNenSyukeiRec& r : FIriData)
        if (const THimokuDataRec* s = sumOf(r.CODE))
            for (int c = 1; c <= last; ++c) {
                r.Gaku[std::size_t(c)] = s->KasiGaku[std::size_t(c)];
                r.GakuB[std::size_t(c)] = s->KasiGakuB[std::size_t(c)];
                r.Yosan[std::size_t(c)] = s->Yosan[std::size_t(c)];
                r.YosanB[std::size_t(c)] = s->YosanB[std::size_t(c)];
            }
    for (TNenSyukeiRec& r : FDeruData)
        if (const THimokuDataRec* s = sumOf(r.CODE))
            for (int c = 1; c <= last; ++c) {
                r.Gaku[std::size_t(c)] = s->KariGaku[std::size_t(c)];
                r.GakuB[std::size_t(c)] = s->KariGakuB[std::size_t(c)];
                r.Yosan[std::size_t(c)] = s->Yosan[std::size_t(c)];
                r.YosanB[std::size_t(c)] = s->YosanB[std::size_t(c)];
            }
    for (TNenSyukeiRec& r : FKouzaData)
        if (const THimokuDataRec* s = sumOf(r.CODE))
            for (int c = 0; c <= last; ++c) {
                const std::size_t i = std::size_t(c);
                // With a debit of 500 and a credit of 200, quantities give 700, a row with Kari
                // set gives 300, and another row gives -300.
                if (quantity) {
                    r.Gaku[i] = s->KariGaku[i] + s->KasiGaku[i];
                    r.GakuB[i] = s->KariGakuB[i] + s->KasiGakuB[i];
                } else if (r.Kari) {
                    r.Gaku[i] = s->KariGaku[i] - s->KasiGaku[i];
                    r.GakuB[i] = s->KariGakuB[i] - s->KasiGakuB[i];
                } else {
                    r.Gaku[i] = s->KasiGaku[i] - s->KariGaku[i];
                    r.GakuB[i] = s->KasiGakuB[i] - s->KariGakuB[i];
                }
                r.Yosan[i] = s->Yosan[i];
                r.YosanB[i] = s->YosanB[i];
            }

    // Running totals, carried from the opening balance for accounts; the
    // total column sums the shown columns and carries no running total.
    const std::size_t total = std::size_t(FMaxIndex);
    for (TNenSyukeiArray* rows : {&FIriData, &FDeruData, &FKouzaData})
        for (TNenSyukeiRec& r : *rows) {
            zk::Currency base, baseB;
            // Rows with Bunrui above 2 carry on from column 0, with the opening balance added
            // unless quantities are summed; the others start at zero. With SyokiZan 1000, 200 in
            // column 0 and -50 in column 1, RuiGaku runs 1200, 1150.
            if (r.Bunrui > 2) {
                base = quantity ? r.Gaku[0] : r.SyokiZan + r.Gaku[0];
                baseB = quantity ? r.GakuB[0] : r.SyokiZan + r.GakuB[0];
            }
            // The budget's running total starts from the actual base, not from a budget figure, so
            // both lines begin at the same point.
            r.RuiGaku[0] = r.YosanRuiGaku[0] = base;
            r.RuiGakuB[0] = r.YosanRuiGakuB[0] = baseB;
            for (int c = 1; c <= last; ++c) {
                const std::size_t i = std::size_t(c);
                r.RuiGaku[i] = r.RuiGaku[i - 1] + r.Gaku[i];
                r.RuiGakuB[i] = r.RuiGakuB[i - 1] + r.GakuB[i];
                r.YosanRuiGaku[i] = r.YosanRuiGaku[i - 1] + r.Yosan[i];
                r.YosanRuiGakuB[i] = r.YosanRuiGakuB[i - 1] + r.YosanB[i];
                // The loop starts at 1, so the total covers the shown periods without the
                // carry-over in column 0.
                r.Gaku[total] += r.Gaku[i];
                r.GakuB[total] += r.GakuB[i];
                r.Yosan[total] += r.Yosan[i];
                r.YosanB[total] += r.YosanB[i];
            }
        }
}

void TNenSyukeiData::makeTotals()
{
    const int all = NenSyukeiColumns - 1;
    auto plus = [all](TGakuArray& to, const TGakuArray& from) { addColumns(to, from, 0, all); };
    auto minus = [all](TGakuArray& to, const TGakuArray& from) { subColumns(to, from, 0, all); };
    auto byCode = [](const TNenSyukeiArray& rows, int code) -> const TNenSyukeiRec* {
        for (const TNenSyukeiRec& r : rows)
            if (r.CODE == code) return &r;
        return nullptr;
    };
    // The total rows come from makeRows without amounts, so this addition amounts to a copy. If
    // the code has no row, the total stays as it was.
    if (const TNenSyukeiRec* iri = byCode(FIriData, 1)) eachTotalArray(FSyusiData[1], *iri, plus);
    if (const TNenSyukeiRec* deru = byCode(FDeruData, 2)) eachTotalArray(FSyusiData[2], *deru, plus);
    for (int code : {51, 52})
        if (const TNenSyukeiRec* g = byCode(FKouzaData, code)) {
            // With 51 at 800 and Kari set, and 52 at 300 without it, the accounts total is 500.
            if (g->Kari) eachTotalArray(FSyusiData[3], *g, plus);
            else eachTotalArray(FSyusiData[3], *g, minus);
        }

    TNenSyukeiRec& syusi = FSyusiData[0];
    const int last = FMaxIndex;
    // The balance is row 1 minus row 2, so both must be filled before it: income 300 and expense
    // 180 give 120.
    eachTotalArray(syusi, FSyusiData[1], [last](TGakuArray& to, const TGakuArray& from) { addColumns(to, from, 0, last); });
    eachTotalArray(syusi, FSyusiData[2], [last](TGakuArray& to, const TGakuArray& from) { subColumns(to, from, 0, last); });
}

// Compares amounts with last year and with the budget, for the single period and for the running
// total. A zero base gives 0, so a 0 can mean that there was nothing to compare with as well as a
// zero amount.
void TNenSyukeiData::makeRatios(TNenSyukeiRec& r) const
{
    for (int c = 0; c <= FMaxIndex; ++c) {
        const std::size_t i = std::size_t(c);
        if (!FMonthMode && c == FMaxIndex) {
            // the ten-year total has no percentages
            r.Hiritu[i] = r.RuiHiritu[i] = r.YosanHiritu[i] = r.YosanRuiHiritu[i] = 0.0;
            r.YosanRitu[i] = r.YosanRituB[i] = r.YosanRituRui[i] = r.YosanRituRuiB[i] = 0.0;
            r.YosanRituHiritu[i] = r.YosanRituRuiHiritu[i] = 0.0;
            continue;
        }
        r.Hiritu[i] = ratio(r.Gaku[i], r.GakuB[i]);
        r.RuiHiritu[i] = ratio(r.RuiGaku[i], r.RuiGakuB[i]);
        r.YosanHiritu[i] = ratio(r.Yosan[i], r.YosanB[i]);
        r.YosanRuiHiritu[i] = ratio(r.YosanRuiGaku[i], r.YosanRuiGakuB[i]);
        r.YosanRitu[i] = ratio(r.Gaku[i], r.Yosan[i]);
        r.YosanRituB[i] = ratio(r.GakuB[i], r.YosanB[i]);
        r.YosanRituRui[i] = ratio(r.RuiGaku[i], r.YosanRuiGaku[i]);
        r.YosanRituRuiB[i] = ratio(r.RuiGakuB[i], r.YosanRuiGakuB[i]);
        // Compares this year's budget rate with last year's, each rounded to four decimals first.
        // An amount of 90 on a budget of 100 gives 90, last year's 60 on 80 gives 75, and the
        // result is 120.
        r.YosanRituHiritu[i] = ratio(round4(r.YosanRitu[i]), round4(r.YosanRituB[i]));
        r.YosanRituRuiHiritu[i] = ratio(round4(r.YosanRituRui[i]), round4(r.YosanRituRuiB[i]));
    }
}

// ---------------------------------------------------------------------------
// Reading the rows

const TNenSyukeiArray& TNenSyukeiData::rowsOf(TSyukeiType type) const
{
    // A type without rows throws, and GetDataCount and GetDataByCode pass that on to their
    // callers. GetData and GetIndexByCode test the type before they come here.
    switch (type) {
    case stIri: return FIriData;
    case stDeru: return FDeruData;
    case stKouza: return FKouzaData;
    case stSyusi: return FSyusiData;
    case stNon: break;
    }
    throw zk::EAssertionFailed(OutOfRange);
}

int TNenSyukeiData::GetIndexByCode(TSyukeiType Type, int Code) const
{
    // Turns a type outside the range into -1 before rowsOf can throw. This relies on stIri and
    // stSyusi being the ends of the types that have rows.
    if (Type < stIri || Type > stSyusi) return -1;
    const TNenSyukeiArray& rows = rowsOf(Type);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].CODE == Code) return int(i);
    return -1;
}

// The index belongs to the working rows in FAllData, not to a result array, so it must not be
// passed to GetData.
int TNenSyukeiData::GetIndexByCode(int Code) const
{
    for (std::size_t i = 0; i < FAllData.size(); ++i)
        if (FAllData[i].CODE == Code) return int(i);
    return -1;
}

PNenSyukeiRec TNenSyukeiData::GetData(TSyukeiType Type, int Index)
{
    // The total rows are not served here and give null; GetSyusiSumData returns them.
    if (Type != stIri && Type != stDeru && Type != stKouza) return nullptr;
    // The cast only takes back the const added by rowsOf: the arrays are members, and this method
    // is not const.
    TNenSyukeiArray& rows = const_cast<TNenSyukeiArray&>(rowsOf(Type));
    if (Index < 0 || std::size_t(Index) >= rows.size()) return nullptr;
    return &rows[std::size_t(Index)];
}

// Unlike GetData it also accepts stSyusi, where the codes are 0 to 3.
const TNenSyukeiRec* TNenSyukeiData::GetDataByCode(TSyukeiType Type, int Code) const
{
    const TNenSyukeiArray& rows = rowsOf(Type);
    for (const TNenSyukeiRec& r : rows)
        if (r.CODE == Code) return &r;
    return nullptr;
}

PNenSyukeiRec TNenSyukeiData::GetSyusiSumData(TSyukeiType Type)
{
    int row = -1;
    switch (Type) {
    case stSyusi: row = 0; break;
    case stIri: row = 1; break;
    case stDeru: row = 2; break;
    case stKouza: row = 3; break;
    case stNon: break;
    }
    if (row < 0) throw zk::EAssertionFailed(OutOfRange);
    // Before the first CalcExec there are no total rows yet.
    return std::size_t(row) < FSyusiData.size() ? &FSyusiData[std::size_t(row)] : nullptr;
}

int TNenSyukeiData::GetDataCount(TSyukeiType Type) const { return int(rowsOf(Type).size()); }

// The reverse of the month labels, for month mode and months 1 to 12. With MainSimeTuki at 3,
// April gives column 1, January 10 and March 12.
int TNenSyukeiData::GetMonthIndex(int Month) const
{
    const int s = CommonState().MainSimeTuki();
    return Month > s ? Month - s : Month - s + 12;
}
