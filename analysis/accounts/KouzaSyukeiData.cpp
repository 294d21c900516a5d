/*
 * Keeps one record per account, class or group, sums the journal lines of SIWAKE into them and
 * fills the entry list with running balances. MakeKouzaList builds the records, CalcKouzaSimbi
 * gives them their periods, and the two Syukei methods rely on both when they sum. DoMeisaiSet and
 * DoMeisaiSetAll work out a carry-forward, then fillList loads FMeisaiClt and MakeZankinList
 * writes the balances, which SearchDate, GraphDataSet and CheckZanKinData use afterwards. The
 * criteria come from FOnMakeFilter throughout, and the helper statements share one scratch
 * dataset.
 */
#include "KouzaSyukeiData.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DataUtility.h"
#include "DateEngine.h"
#include "HimokuListMaker.h"
#include "Provider.h"
#include "Query.h"
#include "SnapShotRead.h"
#include "WaitCursor.h"

#include <QSet>

#include <optional>

#include <algorithm>
#include <array>
#include <span>

using zk::Currency;
using zk::ds::TClientDataSet;
using zk::ds::TFieldKind;
using zk::ds::TFieldType;

namespace {

// A node of this type is matched by its own code alone. Nodes of other types stand for a group and
// are matched through ChildHimokuListStr or IsChild.
constexpr THimokuNodeType kUserItem = 60;

// Field names that enter the statements' text; nothing else does.
const QString kKari = QStringLiteral("KARICODE");
const QString kKasi = QStringLiteral("KASICODE");

QDate firstOfMonth(const QDate& d) { return QDate(d.year(), d.month(), 1); }
QDate lastOfMonth(const QDate& d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

// Undoes DisableControls, read-only and the building flag on every path.
class ListFillGuard {
public:
    // FMeisaiClt is read-only outside a fill, so whoever inserts or edits rows needs this guard
    // alive for the whole time.
    ListFillGuard(TClientDataSet& ds, bool& nowCalc) : m_ds(ds), m_nowCalc(nowCalc)
    {
        m_ds.DisableControls();
        m_nowCalc = true;
        m_ds.SetReadOnly(false);
    }
    ~ListFillGuard()
    {
        m_nowCalc = false;
        // An exception between Insert and Post leaves a half-made row; it is cancelled before the
        // dataset becomes read-only again.
        if (m_ds.Active() && m_ds.State() != zk::ds::TDataSetState::dsBrowse) m_ds.Cancel();
        m_ds.SetReadOnly(true);
        m_ds.EnableControls();
    }

private:
    TClientDataSet& m_ds;
    bool& m_nowCalc;
};

// The running balances and the period's sums are made over every line:
// a find filter of the screen only hides rows, and it survives Close.
class AllRows {
public:
    // Nested use works: fillList holds one of these while MakeZankinList makes another. The inner
    // one finds the filter already off, so it does nothing at its end, and the outer one turns the
    // filter back on.
    explicit AllRows(TClientDataSet& ds) : m_ds(ds), m_was(ds.Filtered())
    {
        if (m_was) m_ds.SetFiltered(false);
    }
    ~AllRows()
    {
        if (m_was) m_ds.SetFiltered(true);
    }
    // A copy would switch the filter on again at its own, earlier end.
    AllRows(const AllRows&) = delete;
    AllRows& operator=(const AllRows&) = delete;

private:
    TClientDataSet& m_ds;
    bool m_was;
};

// The column names and aliases must match the fields of DefineMeisaiFields. M comes from the FROM
// clause of the caller, while H, S and P come from listNameJoins, so the two lists have to be used
// together.
const QStringList& listHead()
{
    static const QStringList l{QStringLiteral("SELECT"),
                               QStringLiteral("     M.DATANO"),
                               QStringLiteral("   , M.RECDATE"),
                               QStringLiteral("   , M.KARICODE"),
                               QStringLiteral("   , M.KASICODE"),
                               QStringLiteral("   , M.QUANTITY"),
                               QStringLiteral("   , M.KINGAKU"),
                               QStringLiteral("   , M.ZEIATUKAI"),
                               QStringLiteral("   , M.RESERVED"),
                               QStringLiteral("   , M.BIKOU"),
                               QStringLiteral("   , H.NAME AS HinmeiName"),
                               QStringLiteral("   , S.NAME AS ShopName"),
                               QStringLiteral("   , P.NAME AS PersonName")};
    return l;
}
// Outer joins keep a line in the list when it has no item, shop or person; an inner join would
// drop it and the running balance would miss its amount.
const QStringList& listNameJoins()
{
    static const QStringList l{QStringLiteral("          LEFT OUTER JOIN HINMEI H"),
                               QStringLiteral("            ON M.HINMEICODE = H.CODE"),
                               QStringLiteral("          LEFT OUTER JOIN SHOP S"),
                               QStringLiteral("            ON M.SHOPCODE = S.CODE"),
                               QStringLiteral("          LEFT OUTER JOIN PERSON P"),
                               QStringLiteral("            ON M.PERSONCODE = P.CODE")};
    return l;
}

}  // namespace

TKouzaSyukeiData::TKouzaSyukeiData(TDatMod& dm, zk::ds::TDataSetProvider& inMeisaiQry, TClientDataSet& inKouzaCds,
                                   TGetJyouken inGetString)
    : FDatMod(dm), FMeisaiQry(inMeisaiQry), FMeisaiClt(inKouzaCds), FOnMakeFilter(std::move(inGetString))
{
    // Only a starting size: MakeZankinList enlarges the list when it needs more, and FZanKinCount
    // tells how many entries are valid.
    FZanKinList.resize(1000);
    const QDate today = QDate::currentDate();
    FCurrentNendo = today.year();
    FCurrentGetudo = today.month();
}

TKouzaSyukeiData::~TKouzaSyukeiData() = default;

void TKouzaSyukeiData::DefineMeisaiFields(TClientDataSet& ds)
{
    ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate);
    ds.AddField(QStringLiteral("KARICODE"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("KASICODE"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("QUANTITY"), TFieldType::ftFloat);
    ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("ZEIATUKAI"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("RESERVED"), TFieldType::ftBoolean);
    ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 40);
    ds.AddField(QStringLiteral("HinmeiName"), TFieldType::ftString, 40);
    ds.AddField(QStringLiteral("ShopName"), TFieldType::ftString, 40);
    ds.AddField(QStringLiteral("PersonName"), TFieldType::ftString, 40);
    // These three are not in the SELECT of listHead; MakeZankinList writes them row by row after
    // the list is open.
    for (const char* name : {"ZanGaku", "KariGaku", "KasiGaku"})
        ds.AddField(QString::fromLatin1(name), TFieldType::ftCurrency, 0, TFieldKind::fkInternalCalc);
    ds.SetReadOnly(true);
}

// The dataset passed in serves only as a holder of SQL text and parameters and is not opened. The
// rows go straight from the query to the callback, which must take what it needs before the next
// row is fetched.
void TKouzaSyukeiData::eachRow(const TClientDataSet& statement, const std::function<void(zk::db::Query&)>& row)
{
    zk::db::Transaction& t = FDatMod.MainTransaction();
    // An active main transaction is joined, so the sums see the same state as the other reads in
    // it; otherwise the query gets no transaction from here.
    zk::db::Query q(FDatMod.MainConnection(), t.isActive() ? &t : nullptr);
    q.setSql(statement.CommandText());
    for (auto it = statement.Params().constBegin(); it != statement.Params().constEnd(); ++it)
        q.param(it.key()).setValue(it.value());
    q.open();
    while (q.next()) row(q);
}

// Made at the first use and shared by the summing methods. A new statement replaces the former
// one, so a caller must be finished with its text, parameters and result before another method
// that uses it is called.
TClientDataSet& TKouzaSyukeiData::scratch()
{
    if (!FSumCds) {
        FSumPrv = std::make_unique<zk::ds::TDataSetProvider>(FDatMod.MainConnection(), &FDatMod.MainTransaction());
        FSumCds = std::make_unique<TClientDataSet>();
        FSumCds->SetName(QStringLiteral("KouzaSumCds"));
        FSumCds->SetProvider(FSumPrv.get());
    }
    return *FSumCds;
}

void TKouzaSyukeiData::DoFramePaint()
{
    FNextKouzaData = nullptr;
    FNextHimokuData = nullptr;
    // With no current item the next DoMeisaiSet reloads its list even for the account shown last,
    // because its check for an unchanged account no longer matches.
    FCurrHimokuData = nullptr;
}

void TKouzaSyukeiData::SetNextHimokuData(PHimokuData v)
{
    FNextHimokuData = v;
    FNextKouzaData = GetKouzaData(v);
}

// Balances start from the opening balance and movements from zero. NendoMaeGaku therefore contains
// SyokiZan, which SyukeiSyousaiExec relies on when it subtracts that field.
void TKouzaSyukeiData::resetAmounts(TKouzaData& k) const
{
    k.NendoMaeGaku = k.GetudoMaeGaku = k.NowGaku = k.SimebiGaku = k.DateGaku = k.AllGaku = k.SyokiZan;
    k.KariGaku = k.KasiGaku = k.GetudoAtoGaku = k.GaiyouMaeGaku = k.GaiyouGaku = Currency();
}

// ---------------------------------------------------------------- records

void TKouzaSyukeiData::MakeKouzaList()
{
    // FKouzaPtrList, FCurrKouzaData and FNextKouzaData point into FKouzaList and have to be
    // dropped together with it. Pointers that callers got from the Get methods end here as well.
    FKouzaList.clear();
    FKouzaPtrList.clear();
    FCurrKouzaData = nullptr;
    FNextKouzaData = nullptr;
    int index = 0;
    int maxCode = -1;
    for (PHimokuData h : AllHimokuList) {
        // Skipped entries are counted too, so KouzaIndex is the position in AllHimokuList and not
        // in FKouzaList. With entries A, null, B the record of B gets KouzaIndex 2, while
        // GetKouzaIndex returns 1 for it.
        const int at = index++;
        if (!h) continue;
        // A hidden kUserItem gets no record, and gaiyouAdd then ignores its lines for the nodes
        // above it as well. Hidden nodes of other types stay.
        if (!h->Visible && h->NodeType == kUserItem) continue;
        TKouzaData k;
        k.KouzaIndex = at;
        k.CODE = h->Code;
        k.Name = h->DataName;
        k.BunruiCode = h->Bunrui;
        k.KariGata = h->Kari;
        k.Bu1 = h->Bunrui1;
        k.Bu2 = h->Bunrui2;
        k.FurikomiBi = h->Furikomibi;
        k.SyokiZan = h->SyokiZan;
        k.HimokuData = h;
        resetAmounts(k);
        FKouzaList.push_back(k);
        maxCode = std::max(maxCode, h->Code);
    }
    if (FKouzaList.empty()) return;
    // The addresses are taken only now that the list is complete, since adding records could move
    // the earlier ones. The table has a slot for each code from 0 to the highest: codes 1, 2 and 5
    // give six slots, with 0, 3 and 4 null. If all codes are negative, maxCode is still -1 and the
    // table is empty.
    FKouzaPtrList.assign(std::size_t(maxCode + 1), nullptr);
    // When two records have the same code, the first one keeps the slot and receives all the sums
    // made by code.
    for (TKouzaData& k : FKouzaList)
        if (k.CODE >= 0 && !FKouzaPtrList[std::size_t(k.CODE)]) FKouzaPtrList[std::size_t(k.CODE)] = &k;
}

PKouzaData TKouzaSyukeiData::GetKouzaData(PHimokuData inHimokuData)
{
    if (!inHimokuData) return nullptr;
    for (TKouzaData& k : FKouzaList)
        if (k.HimokuData == inHimokuData) return &k;
    return nullptr;
}

int TKouzaSyukeiData::GetKouzaIndex(PHimokuData inHimokuData) const
{
    if (!inHimokuData) return -1;
    for (std::size_t i = 0; i < FKouzaList.size(); ++i)
        if (FKouzaList[i].HimokuData == inHimokuData) return int(i);
    return -1;
}

PKouzaData TKouzaSyukeiData::GetKouzaDataByIndex(int Index)
{
    if (Index < 0 || Index >= int(FKouzaList.size())) return nullptr;
    return &FKouzaList[std::size_t(Index)];
}

// Looks the code up by position, which is cheap enough for the calls made per journal line. Codes
// outside the table and codes without a record both give false and a null pointer.
bool TKouzaSyukeiData::TryGetKouzaData(int code, PKouzaData& out) const
{
    out = nullptr;
    if (code < 0 || code >= int(FKouzaPtrList.size())) return false;
    out = FKouzaPtrList[std::size_t(code)];
    return out != nullptr;
}

// Searches the list itself, so unlike TryGetKouzaData it can also find a record with a negative
// code.
PKouzaData TKouzaSyukeiData::GetKouzaDataByCode(int code)
{
    for (TKouzaData& k : FKouzaList)
        if (k.CODE == code) return &k;
    return nullptr;
}

// ---------------------------------------------------------------- periods

void TKouzaSyukeiData::CalcKouzaSimbi(const QDate& inDTPGaiyoSimeBi)
{
    // Gives each record its year, month and list periods. With FGetudoMode the date engine decides
    // by the record's closing-day rule; without it plain calendar months are used. Where the
    // engine returns no period, the record keeps the days it had.
    const TDateEngine& eng = FDatMod.DateEngine();
    const int simeTuki = CommonState().MainSimeTuki();
    const int nendoShift = CommonState().MainNendoShift();
    const QDate date = inDTPGaiyoSimeBi;
    // Tells how many years before the current one the range begins. The current year counts as
    // one, so five years need 4: year 2024 gives 2020 to 2024.
    auto pastYears = [this](bool getudo) {
        switch (FMeisaiKikanMode) {
        case mkKako2nen: return 1;
        case mkKako5nen: return 4;
        case mkKako10nen: return 9;
        case mkAll: return getudo ? 20 : 19;
        default: return 0;
        }
    };
    for (TKouzaData& k : FKouzaList) {
        // Records of class 1 share rule 1 and those of class 2 share rule 2, so all records of
        // such a class get the same period. Others follow the rule under their own code.
        const int rule = k.BunruiCode == 1 ? 1 : k.BunruiCode == 2 ? 2 : k.CODE;
        if (FGetudoMode) {
            // This view is steered by the chosen year and month in FCurrentNendo and
            // FCurrentGetudo; the other views find each record's month from the date.
            if (FHyouMode == hmKouzaSyousai) {
                k.Nendo = FCurrentNendo;
                k.Getudo = FCurrentGetudo;
                if (const auto g = eng.GetGetudoKikan(rule, k.Nendo, k.Getudo, simeTuki, nendoShift)) {
                    k.SimeBi = g->Simebi;
                    k.SimebiShift = g->SimebiShift;
                    k.GetudoStartDay = g->StartDate;
                    k.GetudoEndDay = g->EndDate;
                }
                if (FMeisaiKikanMode == mkMonth12) {
                    int y = k.Nendo, m = k.Getudo;
                    // The window runs from six months before the current month to five after it,
                    // twelve in all with the current one as the seventh.
                    AddNendoMonth(y, m, simeTuki, -6);
                    if (const auto g = eng.GetGetudoKikan(rule, y, m, simeTuki, nendoShift))
                        k.MeisaiStartDay = g->StartDate;
                    y = k.Nendo;
                    m = k.Getudo;
                    AddNendoMonth(y, m, simeTuki, 6);
                    // The end is the day before month +6 starts, which is the last day of month +5
                    // whatever the closing day is.
                    if (const auto g = eng.GetGetudoKikan(rule, y, m, simeTuki, nendoShift))
                        k.MeisaiEndDay = g->StartDate.addDays(-1);
                }
            } else {
                TGetudoByDate g;
                g.StartDate = k.GetudoStartDay;
                g.EndDate = k.GetudoEndDay;
                g.Simebi = k.SimeBi;
                // The record's present period goes in along with the date, and the record is
                // overwritten only when the engine reports a month.
                if (eng.GetGetudoByDate(rule, simeTuki, nendoShift, date, g)) {
                    k.Nendo = g.Nendo;
                    k.Getudo = g.Getudo;
                    k.SimeBi = g.Simebi;
                    k.SimebiShift = g.SimebiShift;
                    k.GetudoStartDay = g.StartDate;
                    k.GetudoEndDay = g.EndDate;
                }
                if (FMeisaiKikanMode == mkMonth12) {
                    const QDate first = EncodeNendoGetudo(k.Nendo, k.Getudo, simeTuki, nendoShift);
                    TGetudoByDate a, b;
                    if (eng.GetGetudoByDate(rule, simeTuki, nendoShift, first.addMonths(-6), a))
                        k.MeisaiStartDay = a.StartDate;
                    if (eng.GetGetudoByDate(rule, simeTuki, nendoShift, first.addMonths(5), b))
                        k.MeisaiEndDay = b.EndDate;
                }
            }
            if (const auto n = eng.GetNendoKikan(rule, k.Nendo, simeTuki, nendoShift)) {
                k.NendoStartDay = n->StartDate;
                k.NendoEndDay = n->EndDate;
            }
            // Only the start moves back; NendoEndDay stays at the end of the current year.
            // listPeriod uses this longer range for the past-year modes, and SyukeiSyousaiExec
            // takes the moved day as the border for NendoMaeGaku.
            if (const int back = pastYears(true))
                if (const auto n = eng.GetNendoKikan(rule, k.Nendo - back, simeTuki, nendoShift))
                    k.NendoStartDay = n->StartDate;
        } else {
            // In the detailed view the chosen year and month stand. Elsewhere they are derived
            // again for each record, because the record's SimebiShift takes part in the
            // conversion.
            if (FHyouMode != hmKouzaSyousai) {
                const TNendoGetudo ng =
                    YearToNendoGetudo(date.year(), date.month(), simeTuki, k.SimebiShift, nendoShift);
                FCurrentNendo = ng.Nendo;
                FCurrentGetudo = ng.Getudo;
            }
            k.Nendo = FCurrentNendo;
            k.Getudo = FCurrentGetudo;
            const TPeriod n = GetNendoKikanMonthEnd(k.Nendo, simeTuki, nendoShift);
            k.NendoStartDay = n.StartDate;
            k.NendoEndDay = n.EndDate;
            if (FMeisaiKikanMode == mkMonth12) {
                // Whole calendar months around the date: 15 July 2024 gives 1 January to 31
                // December 2024.
                k.MeisaiStartDay = firstOfMonth(date.addMonths(-6));
                k.MeisaiEndDay = lastOfMonth(date.addMonths(5));
            } else if (const int back = pastYears(false)) {
                k.NendoStartDay = GetNendoKikanMonthEnd(k.Nendo - back, simeTuki, nendoShift).StartDate;
            }
            // The fiscal month is turned back into a calendar month, which then runs from its
            // first to its last day.
            const TYearMonth ym = NendoGetudoToYear(FCurrentNendo, FCurrentGetudo, simeTuki, k.SimebiShift, nendoShift);
            const QDate d(ym.Year, ym.Month, 1);
            k.GetudoStartDay = d;
            k.GetudoEndDay = lastOfMonth(d);
        }
    }
}

// ---------------------------------------------------------------- sums

void TKouzaSyukeiData::applySide(TKouzaData& k, bool kari, Currency amount, Currency TKouzaData::* field)
{
    // KariGata tells which side raises the record. An amount of 500 on the kari side adds 500 to a
    // record with KariGata set and takes 500 from one without it.
    if (kari == k.KariGata)
        k.*field += amount;
    else
        k.*field -= amount;
}

// Adds one side of a line to its code's record and to the nodes above. Every record applies its
// own KariGata, so one amount can raise an account and lower its parent. A code without a record
// is ignored entirely.
void TKouzaSyukeiData::gaiyouAdd(int code, bool kari, Currency amount, bool inKouza)
{
    PKouzaData k = nullptr;
    if (!TryGetKouzaData(code, k)) return;
    applySide(*k, kari, amount, &TKouzaData::GaiyouGaku);
    if (inKouza) {
        if (k->HimokuData && k->HimokuData->NodeType == kUserItem) {
            // The class node and the parent once each, even when they are one node.
            PKouzaData cls = nullptr, parent = nullptr;
            // TryGetKouzaData leaves null where there is no record. The comparisons below keep an
            // account that is its own class or parent from getting the amount twice.
            TryGetKouzaData(k->BunruiCode, cls);
            TryGetKouzaData(k->HimokuData->OyaCode, parent);
            if (cls && cls != k) applySide(*cls, kari, amount, &TKouzaData::GaiyouGaku);
            if (parent && parent != k && parent != cls) applySide(*parent, kari, amount, &TKouzaData::GaiyouGaku);
        }
        return;
    }
    // Up the tree until a code has no record; a parent chain that loops
    // back ends at the first code met a second time.
    QSet<int> met{code};
    // A node that is its own parent stops at once, as its code is already in the set; a chain 5,
    // 8, 5 adds to 5 and 8 once each.
    for (PKouzaData cur = k; cur->HimokuData;) {
        const int parentCode = cur->HimokuData->OyaCode;
        if (met.contains(parentCode)) break;
        met.insert(parentCode);
        PKouzaData parent = nullptr;
        if (!TryGetKouzaData(parentCode, parent)) break;
        applySide(*parent, kari, amount, &TKouzaData::GaiyouGaku);
        cur = parent;
    }
}

void TKouzaSyukeiData::SyukeiGaiyouExec(bool inKouza, const QDate& inDate, bool inAllDataMode)
{
    for (TKouzaData& k : FKouzaList) {
        // Every record starts afresh from its opening balance, so running this again does not add
        // the lines a second time.
        k.GaiyouGaku = k.SyokiZan;
        k.GaiyouMaeGaku = Currency();
    }
    if (inKouza) {
        sumBalanceCodes(inDate, inAllDataMode);
        return;
    }
    const bool undated = inAllDataMode;
    // The lines are summed here as they come, not grouped by the engine: its
    // GROUP BY sorts every line first, three to four times the cost of the
    // scan itself on a book of 100,000 lines, and every line adds to its two
    // sides alone.
    const QStringList head{undated ? QStringLiteral("SELECT M.KARICODE,M.KASICODE,M.KINGAKU")
                                   : QStringLiteral("SELECT M.RECDATE,M.KARICODE,M.KASICODE,M.KINGAKU")};
    TJyouken j = FOnMakeFilter ? FOnMakeFilter() : TJyouken{};
    QDate iriStart, deruStart;
    if (!inAllDataMode) {
        // The start days are those of the records with codes 1 and 2, so CalcKouzaSimbi must have
        // run before. A missing record gives an invalid date, and then counts() lets no line of
        // that class through.
        auto startOf = [this](int code) {
            PKouzaData r = nullptr;
            if (!TryGetKouzaData(code, r)) return QDate();
            return FMeisaiKikanMode == mkMonth12 ? r->MeisaiStartDay : r->NendoStartDay;
        };
        iriStart = startOf(1);
        deruStart = startOf(2);
        // The statement reads from the earlier of the two starts, and counts() holds each side to
        // its own. With starts of 26 March and 1 April, a line of 28 March is read, but its side
        // of the second class is left out.
        j.StartDate = !iriStart.isValid() ? deruStart
                      : !deruStart.isValid() ? iriStart
                                             : std::min(iriStart, deruStart);
        j.EndDate = inDate;
    }
    TClientDataSet& statement = scratch();
    statement.Close();
    FDatMod.SetJyoukenSql(statement, j, head, {}, {QStringLiteral("WHERE M.DELETED = False")},
                          {QStringLiteral("FROM SIWAKE M")});
    const bool tokubetuShow = CommonState().TokubetuShow();
    // Checked for each side separately, so a line between a category and an account adds only its
    // category side. The mode over all data does not come here and adds both sides without regard
    // to class or TokubetuShow.
    auto counts = [&](const THimokuData* h, const QDate& d) {
        if (!tokubetuShow && h->Tokubetu) return false;
        if (h->Bunrui1 == bu1Iri) return iriStart.isValid() && d >= iriStart;
        if (h->Bunrui1 == bu1Deru) return deruStart.isValid() && d >= deruStart;
        return false;
    };
    // The undated statement has no RECDATE column, so the codes and the amount sit one position
    // further left.
    const int at = undated ? 0 : 1;
    eachRow(statement, [&](zk::db::Query& q) {
        const zk::db::Field& g = q.field(at + 2);
        if (g.isNull()) return;
        const int kari = q.field(at).isNull() ? 0 : q.field(at).asInt();
        const int kasi = q.field(at + 1).isNull() ? 0 : q.field(at + 1).asInt();
        const Currency gaku = g.asCurrency();
        if (undated) {
            gaiyouAdd(kari, true, gaku, false);
            gaiyouAdd(kasi, false, gaku, false);
            return;
        }
        const THimokuData* hr = AllHimokuDic.value(kari, nullptr);
        const THimokuData* hs = AllHimokuDic.value(kasi, nullptr);
        // A line is left out as a whole when either of its codes is unknown, even if the other
        // side would count.
        if (!hr || !hs) return;
        const QDate d = q.field(0).asDate();
        if (counts(hr, d)) gaiyouAdd(kari, true, gaku, false);
        if (counts(hs, d)) gaiyouAdd(kasi, false, gaku, false);
    });
}

// The codes whose lines reach an asset or liability record: those records'
// own codes, and the accounts whose class or parent is one of them.
std::vector<int> TKouzaSyukeiData::balanceCodes() const
{
    // Tells whether a code's record is an asset or a liability; a code without a record counts as
    // neither.
    auto balance = [this](int code) {
        PKouzaData k = nullptr;
        return TryGetKouzaData(code, k) && (k->Bu1 == bu1Sisan || k->Bu1 == bu1Fusai);
    };
    std::vector<int> codes;
    for (const TKouzaData& k : FKouzaList) {
        PKouzaData first = nullptr;
        if (!TryGetKouzaData(k.CODE, first) || first != &k) continue;  // lines count to a code's first record only
        const bool user = k.HimokuData && k.HimokuData->NodeType == kUserItem;
        if (balance(k.CODE) || (user && (balance(k.BunruiCode) || balance(k.HimokuData->OyaCode))))
            codes.push_back(k.CODE);
    }
    return codes;
}

void TKouzaSyukeiData::sumBalanceCodes(const QDate& inDate, bool inAllDataMode)
{
    // The asset overview shows the asset and liability records alone, and a
    // line adds its amount to its codes and their classes and groups only.
    // So the engine sums the lines of each such code through the code's
    // index, instead of this program reading every line of the book. The day
    // is checked on the code's lines as they are read: its index would make
    // the engine collect nearly the whole book for every code.
    TJyouken j = FOnMakeFilter ? FOnMakeFilter() : TJyouken{};
    // The criteria's own dates are dropped, since a balance needs the lines from the start of the
    // book. The upper limit is the separate BalanceDay condition.
    j.StartDate = QDate();
    j.EndDate = QDate();
    const std::vector<int> codes = balanceCodes();
    std::optional<TSnapShotRead> oneState;
    // The sums are made by many statements, which have to see one state of the book, or a line
    // booked in between could be in one account and missing in its counterpart. Within a running
    // transaction no further read scope is opened.
    if (!FDatMod.InTransaction()) oneState.emplace(FDatMod);
    zk::db::Transaction& t = FDatMod.MainTransaction();
    // One statement per side is built once and then run for each code with only BalanceCode
    // changed.
    for (const QString& side : {kKari, kKasi}) {
        QStringList where{QStringLiteral("WHERE M.DELETED = False"), QStringLiteral(" AND M.%1 = :BalanceCode").arg(side)};
        // Adding 0 makes the column an expression, so the engine does not use the date index for
        // this condition.
        if (!inAllDataMode) where << QStringLiteral(" AND M.RECDATE + 0 <= :BalanceDay");
        TClientDataSet& statement = scratch();
        statement.Close();
        FDatMod.SetJyoukenSql(statement, j, {QStringLiteral("SELECT SUM(M.KINGAKU) AS KINGAKU")}, {}, where,
                              {QStringLiteral("FROM SIWAKE M")});
        zk::db::Query q(FDatMod.MainConnection(), t.isActive() ? &t : nullptr);
        q.setSql(statement.CommandText());
        for (auto it = statement.Params().constBegin(); it != statement.Params().constEnd(); ++it)
            q.param(it.key()).setValue(it.value());
        // BalanceDay and BalanceCode stand in the extra conditions written here and are set
        // directly on the query; the loop above copies those that SetJyoukenSql put in the
        // dataset.
        if (!inAllDataMode) q.param(QStringLiteral("BalanceDay")).setDate(inDate);
        for (const int code : codes) {
            q.param(QStringLiteral("BalanceCode")).setInt(code);
            q.open();
            // A SUM over no lines still returns one row, with a null value, so the null check is
            // what skips codes without entries.
            if (q.next() && !q.field(0).isNull()) gaiyouAdd(code, side == kKari, q.field(0).asCurrency(), true);
            q.close();
        }
    }
}

void TKouzaSyukeiData::SyukeiSyousaiExec(const QDate& DTPDateSearch, const QDate& DTPGaiyoSimeBi)
{
    // Stays false if a statement throws midway, so half-made sums are not marked as good.
    FSyukeiOK = false;
    TJyouken j = FOnMakeFilter ? FOnMakeFilter() : TJyouken{};
    // No date limits here: the balances before the year and the month need all earlier lines, and
    // AllGaku needs the later ones too.
    j.StartDate = QDate();
    j.EndDate = QDate();
    for (TKouzaData& k : FKouzaList) resetAmounts(k);
    TClientDataSet& statement = scratch();
    statement.Close();
    FDatMod.SetJyoukenSql(statement, j,
                          {QStringLiteral("SELECT M.RECDATE,M.KARICODE,M.KASICODE,SUM(M.KINGAKU) AS KINGAKU")},
                          {QStringLiteral("GROUP BY M.RECDATE,M.KARICODE,M.KASICODE")},
                          {QStringLiteral("WHERE M.DELETED = False")}, {QStringLiteral("FROM SIWAKE M")});
    // Sorts one side of a grouped row into the period fields. With a year from 1 April and July as
    // the month, 31 March goes to both NendoMaeGaku and GetudoMaeGaku, 10 July to KariGaku or
    // KasiGaku, and 2 August to GetudoAtoGaku. KariGaku and KasiGaku are plain totals per side,
    // without the sign rule of applySide.
    auto book = [&](int code, bool kari, const QDate& d, Currency gaku) {
        PKouzaData k = nullptr;
        if (!TryGetKouzaData(code, k)) return;
        if (d < k->NendoStartDay) applySide(*k, kari, gaku, &TKouzaData::NendoMaeGaku);
        if (d < k->GetudoStartDay)
            applySide(*k, kari, gaku, &TKouzaData::GetudoMaeGaku);
        else if (d > k->GetudoEndDay)
            applySide(*k, kari, gaku, &TKouzaData::GetudoAtoGaku);
        else if (kari)
            k->KariGaku += gaku;
        else
            k->KasiGaku += gaku;
        // These totals do not depend on the month: each takes what lies on or before its own day,
        // and AllGaku takes everything.
        if (d <= DTPDateSearch) applySide(*k, kari, gaku, &TKouzaData::NowGaku);
        if (d <= DTPGaiyoSimeBi) applySide(*k, kari, gaku, &TKouzaData::DateGaku);
        applySide(*k, kari, gaku, &TKouzaData::AllGaku);
    };
    // One pass over the grouped rows, none of them kept.
    eachRow(statement, [&](zk::db::Query& q) {
        const zk::db::Field& gaku = q.field(3);
        if (gaku.isNull()) return;
        const QDate d = q.field(0).asDate();
        const Currency v = gaku.asCurrency();
        book(q.field(1).isNull() ? 0 : q.field(1).asInt(), true, d, v);
        book(q.field(2).isNull() ? 0 : q.field(2).asInt(), false, d, v);
    });
    for (TKouzaData& k : FKouzaList) {
        // The balance at the end of the month. From 1000 with 300 on the kari side and 200 on the
        // kasi side it becomes 1100 with KariGata and 900 without. It has to be worked out before
        // the subtraction below, which treats it like the other balances.
        k.SimebiGaku = k.KariGata ? k.GetudoMaeGaku + k.KariGaku - k.KasiGaku : k.GetudoMaeGaku - k.KariGaku + k.KasiGaku;
        if (k.Bu1 < bu1Sisan) {
            // Not from GetudoAtoGaku: nothing before the fiscal year moves after the month.
            for (Currency TKouzaData::* f : {&TKouzaData::GetudoMaeGaku, &TKouzaData::NowGaku, &TKouzaData::SimebiGaku, &TKouzaData::DateGaku,
                                             &TKouzaData::AllGaku})
                k.*f -= k.NendoMaeGaku;
            k.NendoMaeGaku = Currency();
        }
    }
    FSyukeiOK = true;
}

// Runs a statement that yields a single amount, with the screen's criteria but without their
// dates. The caller's parameters are set after SetJyoukenSql has put the statement together.
Currency TKouzaSyukeiData::sumOf(const QStringList& head, const QStringList& from, const QStringList& where,
                                 const QVariantHash& params)
{
    TJyouken j = FOnMakeFilter ? FOnMakeFilter() : TJyouken{};
    j.StartDate = QDate();
    j.EndDate = QDate();
    TClientDataSet& q = scratch();
    FDatMod.SetJyoukenSql(q, j, head, {}, where, from);
    for (auto it = params.begin(); it != params.end(); ++it) q.SetParam(it.key(), it.value());
    q.Open();
    const TField& f = q.Fields(0);
    // No row and a null sum both count as zero. The amount is taken before Close, since the field
    // belongs to the open dataset.
    const Currency v = q.IsEmpty() || f.IsNull() ? Currency() : f.AsCurrency();
    q.Close();
    return v;
}

// ---------------------------------------------------------------- entry lists

TKouzaSyukeiData::Period TKouzaSyukeiData::listPeriod(const TKouzaData& k) const
{
    // Invalid dates mean no limit, which is how the mode over all data is passed on. The past-year
    // modes use the default branch, because CalcKouzaSimbi has already moved NendoStartDay back
    // for them.
    switch (FMeisaiKikanMode) {
    case mkMonth12: return {k.MeisaiStartDay, k.MeisaiEndDay};
    case mkGekkan: return {k.GetudoStartDay, k.GetudoEndDay};
    case mkAll: return {};
    default: return {k.NendoStartDay, k.NendoEndDay};
    }
}

// Works out the balance one record brings into its list. Income and expense records carry forward
// only in the monthly list, from the start of the year to the start of the month. Other records
// carry everything before the first day, or just the opening balance when the list has no first
// day. The record must have HimokuData.
Currency TKouzaSyukeiData::kuriKosiOne(const TKouzaData& k, const QDate& first)
{
    const bool syusi = k.Bu1 == bu1Iri || k.Bu1 == bu1Deru;
    QDate start, end;
    if (syusi) {
        if (FMeisaiKikanMode != mkGekkan) return Currency();
        start = k.NendoStartDay;
        end = k.GetudoStartDay;
    } else {
        if (!first.isValid()) return k.SyokiZan;
        // The end day is exclusive in both conditions, since lines of the first day are in the
        // list and would otherwise count twice.
        end = first;
    }
    const bool userItem = k.HimokuData->NodeType == kUserItem;
    auto sum = [&](const QString& field) {
        QStringList where;
        // An account's carry-forward spans the book from its first day: the
        // day's index would collect nearly every line of the book, so only
        // the account's index picks the lines and the day is checked on them.
        where << (syusi ? QStringLiteral("WHERE M.RECDATE >= :StartDate AND M.RECDATE < :EndtDate ")
                        : QStringLiteral("WHERE M.RECDATE + 0 < :EndtDate"));
        if (userItem) {
            where << QStringLiteral(" AND M.%1 = %2 ").arg(field).arg(k.CODE);
        } else {
            // An IN list must not be empty, so a node without children falls back to its own code.
            const QString list = k.HimokuData->ChildHimokuListStr.isEmpty() ? QString::number(k.CODE)
                                                                              : k.HimokuData->ChildHimokuListStr;
            where << QStringLiteral(" AND M.%1 IN (%2)").arg(field, list);
        }
        where << QStringLiteral(" AND M.DELETED = False");
        QVariantHash params{{QStringLiteral("EndtDate"), end}};
        if (syusi) params.insert(QStringLiteral("StartDate"), start);
        return sumOf({QStringLiteral("SELECT SUM(M.KINGAKU) AS KINGAKU")}, {QStringLiteral("FROM SIWAKE M")}, where,
                     params);
    };
    const Currency kari = sum(kKari), kasi = sum(kKasi);
    return k.KariGata ? k.SyokiZan + kari - kasi : k.SyokiZan - kari + kasi;
}

// Works out the carry-forward for the list over all accounts. The accounts view takes class 3 less
// class 4 with the opening balances; the other views take class 1 less class 2 since the start of
// the year.
Currency TKouzaSyukeiData::kuriKosiAll(const TKouzaData& first, const QDate& listFirst)
{
    // Sums one side of the lines whose code on that side belongs to the given class, found through
    // the joins to HIMOKU and BUNRUI. Classes 1 and 2 are limited to start and end; the others
    // take everything before end.
    auto byClass = [&](const QString& field, int bu1, const QDate& start, const QDate& end) {
        const bool syusi = bu1 == 1 || bu1 == 2;
        const QStringList head{QStringLiteral("SELECT"), QStringLiteral("     SUM(M.KINGAKU) AS KINGAKU")};
        const QStringList from{QStringLiteral("FROM"),
                               QStringLiteral("     SIWAKE M"),
                               QStringLiteral("          INNER JOIN HIMOKU H"),
                               QStringLiteral("            ON M.%1 = H.CODE").arg(field),
                               QStringLiteral("          INNER JOIN BUNRUI B"),
                               QStringLiteral("            ON B.CODE = H.BUNRUI"),
                               QStringLiteral("           AND B.BU1 = :BU1")};
        QStringList where{QStringLiteral("WHERE")};
        if (syusi)
            where << QStringLiteral("     M.RECDATE >= :StartDate") << QStringLiteral(" AND M.RECDATE < :EndDate");
        else
            where << QStringLiteral("     M.RECDATE < :EndDate");
        where << QStringLiteral(" AND M.DELETED = False");
        QVariantHash params{{QStringLiteral("BU1"), bu1}, {QStringLiteral("EndDate"), end}};
        if (syusi) params.insert(QStringLiteral("StartDate"), start);
        return sumOf(head, from, where, params);
    };
    if (FHyouMode == hmKouzaGaiyo) {
        Currency v;
        if (listFirst.isValid()) {
            // For example, class 3 with 900 kari and 200 kasi gives 700, class 4 with 300 kasi and
            // 100 kari gives 200, and the result is 500 before the opening balances are added.
            // Without a first day there are no earlier lines and the opening balances alone
            // remain.
            v = (byClass(kKari, 3, {}, listFirst) - byClass(kKasi, 3, {}, listFirst)) -
                (byClass(kKasi, 4, {}, listFirst) - byClass(kKari, 4, {}, listFirst));
        }
        for (const TKouzaData& k : FKouzaList) {
            if (!k.HimokuData || k.HimokuData->NodeType != kUserItem) continue;
            if (k.Bu1 == bu1Sisan) v += k.SyokiZan;
            if (k.Bu1 == bu1Fusai) v -= k.SyokiZan;
        }
        return v;
    }
    // In the remaining modes the list starts at zero.
    if (FMeisaiKikanMode != mkMonth12 && FMeisaiKikanMode != mkGekkan) return Currency();
    const QDate start = first.NendoStartDay;
    return (byClass(kKasi, 1, start, listFirst) - byClass(kKari, 1, start, listFirst)) -
           (byClass(kKari, 2, start, listFirst) - byClass(kKasi, 2, start, listFirst));
}

// Loads the rows, puts the carry-forward row in front and has the balances written. FKuriKosiGaku
// must already be set by the caller. FMeisaiStratDay and FMeisaiEndDay are valid afterwards even
// for an open period, which GraphDataSet needs.
void TKouzaSyukeiData::fillList(const QStringList& head, const QStringList& from, const QStringList& where,
                                const Period& p, bool allMode, bool inKari)
{
    TJyouken j = FOnMakeFilter ? FOnMakeFilter() : TJyouken{};
    j.StartDate = p.start;
    j.EndDate = p.end;
    FMeisaiClt.Close();
    // Declared before the guard and so ended after it: the filter comes back once the list is
    // read-only again and no row is being edited.
    const AllRows all(FMeisaiClt);
    ListFillGuard guard(FMeisaiClt, FNowCalc);
    // The list is put in order of date and number here, not by the engine:
    // its sort carries every column of every line and took most of the time
    // of a long list ("全て表示").
    FDatMod.SetJyoukenSql(FMeisaiClt, j, head, {}, where, from);
    FMeisaiClt.SetIndexFieldNames(KouzaMeisaiOrder);
    FMeisaiClt.Open();
    // The carry-forward row and the balances are the list's own values.
    const zk::ds::TUnlogged unlogged(FMeisaiClt);
    FMeisaiStratDay = p.start;
    FMeisaiEndDay = p.end;
    if (!FMeisaiStratDay.isValid()) {
        // Without a start day the first row's date is used; this must happen before the extra row
        // goes in. An empty list gets a range beginning 20 days before today.
        FMeisaiClt.First();
        FMeisaiStratDay = FMeisaiClt.IsEmpty() ? Today().addDays(-20)
                                               : FMeisaiClt.FieldByName(QStringLiteral("RECDATE")).AsDate();
    }
    FMeisaiClt.First();
    FMeisaiClt.Insert();
    FMeisaiClt.FieldByName(QStringLiteral("DATANO")).SetAsInteger(0);
    // Dated one day before the period, the row sorts ahead of all others: a start of 1 April gives
    // 31 March. The number 0 marks it apart from the journal lines.
    FMeisaiClt.FieldByName(QStringLiteral("RECDATE")).SetValue(FMeisaiStratDay.addDays(-1));
    FMeisaiClt.FieldByName(QStringLiteral("HinmeiName"))
        .SetAsString(allMode ? QStringLiteral("初期残高") : QStringLiteral("繰越金額"));
    FMeisaiClt.Post();
    // Runs after the extra row is posted, as the first row is the one that receives the bare
    // carry-forward.
    MakeZankinList(inKari, FKuriKosiGaku);
    if (!FMeisaiEndDay.isValid()) {
        FMeisaiClt.Last();
        // A single row is the carry-forward row alone, whose date would lie before the start, so
        // an end 20 days after today is used instead.
        FMeisaiEndDay = FMeisaiClt.RecordCount() <= 1 ? Today().addDays(20)
                                                      : FMeisaiClt.FieldByName(QStringLiteral("RECDATE")).AsDate();
    }
    // The inserted row becomes part of the base data and does not remain as a pending change.
    FMeisaiClt.MergeChangeLog();
    FMeisaiClt.First();
}

void TKouzaSyukeiData::DoMeisaiSet(PKouzaData inKouzaData, const TProcedure&, bool inRefresh)
{
    if (!inKouzaData || !inKouzaData->HimokuData) return;
    // The same account is not loaded again unless a refresh is asked for; after a change in the
    // book or the period inRefresh must be true.
    if (!inRefresh && FCurrHimokuData == inKouzaData->HimokuData) return;
    const TKouzaData& k = *inKouzaData;
    FCurrKouzaData = inKouzaData;
    FCurrHimokuData = k.HimokuData;
    FCurrHimokuCode = k.CODE;
    const Period p = listPeriod(k);
    FCurrentNendo = k.Nendo;
    FCurrentGetudo = k.Getudo;
    FCurrentBu1 = k.HimokuData->Bunrui1;
    FCurrentKouzaCode = k.CODE;

    const THimokuData& h = *k.HimokuData;
    QStringList from{QStringLiteral("FROM"), QStringLiteral("     SIWAKE M")};
    from << listNameJoins();
    // The list for code 3 is chosen by the class of either side, so HIMOKU is joined once for
    // each.
    if (k.CODE == 3)
        from << QStringLiteral("          INNER JOIN HIMOKU HR") << QStringLiteral("            ON M.KARICODE = HR.CODE")
             << QStringLiteral("          INNER JOIN HIMOKU HS") << QStringLiteral("            ON M.KASICODE = HS.CODE");
    // Both sides must be free of TOKUBETU, as the inner joins drop a line when either one fails.
    // The aliases HR2 and HS2 let these joins stand beside HR and HS in one statement.
    if (FHyouMode == hmSyusiGaiyo && !CommonState().TokubetuShow())
        from << QStringLiteral("          INNER JOIN HIMOKU HR2") << QStringLiteral("            ON M.KARICODE = HR2.CODE")
             << QStringLiteral("           AND HR2.TOKUBETU = FALSE") << QStringLiteral("          INNER JOIN HIMOKU HS2")
             << QStringLiteral("            ON M.KASICODE = HS2.CODE") << QStringLiteral("           AND HS2.TOKUBETU = FALSE");
    QStringList where{QStringLiteral("WHERE"), QStringLiteral("     M.DELETED = False")};
    // Code 3 takes lines with at least one side in a class above 2. A kUserItem takes lines with
    // its own code on either side, and a group those with any of its children.
    if (k.CODE == 3)
        where << QStringLiteral(" AND (HR.BUNRUI > %1 OR HS.BUNRUI > %1)").arg(2);
    else if (h.NodeType == kUserItem)
        where << QStringLiteral(" AND (M.KARICODE = %1 OR M.KASICODE = %1)").arg(k.CODE);
    else
        where << QStringLiteral("AND (M.KARICODE IN (%1) OR M.KASICODE IN (%1))")
                     .arg(h.ChildHimokuListStr.isEmpty() ? QString::number(k.CODE) : h.ChildHimokuListStr);

    TWaitCursor wait;
    // The carry-forward and the list are separate statements and must see the same state: a line
    // booked between them could otherwise be missing from both or counted in both.
    TSnapShotRead read(FDatMod);
    FKuriKosiGaku = kuriKosiOne(k, p.start);
    fillList(listHead(), from, where, p, FMeisaiKikanMode == mkAll, k.KariGata);
}

void TKouzaSyukeiData::DoMeisaiSetAll(PKouzaData inKouzaData, kouza::TMeisaiMode inMeisaiMode, const TProcedure&,
                                      bool inRefresh)
{
    if (!inKouzaData) return;
    // Here the mode decides whether anything changed, not the account, so another account in the
    // same mode needs inRefresh to take effect.
    if (!inRefresh && inMeisaiMode == FMeisaiMode) return;
    FMeisaiMode = inMeisaiMode;
    FCurrentBu1 = bu1Non;
    FCurrKouzaData = inKouzaData;
    FCurrHimokuData = inKouzaData->HimokuData;
    FCurrHimokuCode = inKouzaData->CODE;
    if (FKouzaList.empty()) return;
    // The whole list uses the period of the first record, although records can have different
    // closing days.
    const TKouzaData& first = FKouzaList.front();
    const Period p = listPeriod(first);

    const bool syusi = FHyouMode != hmKouzaGaiyo;
    QStringList from{QStringLiteral("FROM"), QStringLiteral("     SIWAKE M")};
    if (syusi)
        from << QStringLiteral("          INNER JOIN HIMOKU HR") << QStringLiteral("            ON M.KARICODE = HR.CODE")
             << QStringLiteral("          INNER JOIN HIMOKU HS") << QStringLiteral("            ON M.KASICODE = HS.CODE");
    from << listNameJoins();
    QStringList where{QStringLiteral("WHERE"), QStringLiteral("     M.DELETED = False")};
    // Outside the accounts view a line needs at least one side in class 1 or 2, which leaves out
    // transfers between accounts. The accounts view lists every line.
    if (syusi) where << QStringLiteral(" AND (HR.BUNRUI <= %1 OR HS.BUNRUI <= %1)").arg(2);

    TWaitCursor wait;
    TSnapShotRead read(FDatMod);
    FKuriKosiGaku = kuriKosiAll(first, p.start);
    // The last argument has to fit classify, which swaps the sides outside the accounts view. In
    // both cases a line from class 1 or 2 into an account raises the balance and the reverse
    // lowers it.
    fillList(listHead(), from, where, p, FMeisaiKikanMode == mkAll, FHyouMode == hmKouzaGaiyo);
}

// Decides which side of the shown account or group a line falls on. The balance moves only for
// kkbKari and kkbKasi.
TKariKasiBoth TKouzaSyukeiData::classify(int kari, int kasi) const
{
    const THimokuData* cur = FCurrHimokuData;
    // Both sides matching and neither matching give the same answer: a transfer within a group,
    // say between two of its children, leaves the balance as it is.
    auto bySides = [](bool inKari, bool inKasi) {
        if (inKari && !inKasi) return kkbKari;
        if (inKasi && !inKari) return kkbKasi;
        return kkbBoth;
    };
    if (cur && cur->NodeType == kUserItem) return bySides(kari == cur->Code, kasi == cur->Code);
    if (FMeisaiMode == kouza::mmAllKouza) {
        auto bu1Of = [](int code) {
            const THimokuData* h = AllHimokuDic.value(code, nullptr);
            return h ? h->Bunrui1 : bu1Non;
        };
        auto syusi = [](TBunrui1 b) { return b == bu1Iri || b == bu1Deru; };
        auto kouzaSide = [](TBunrui1 b) { return b == bu1Sisan || b == bu1Fusai; };
        const TBunrui1 r = bu1Of(kari), s = bu1Of(kasi);
        TKariKasiBoth v = kkNone;
        if (syusi(r) && kouzaSide(s))
            v = kkbKasi;
        else if (kouzaSide(r) && syusi(s))
            v = kkbKari;
        // The other views look from the category's side, so the two sides change places. Lines
        // that fit neither pattern become kkbBoth instead of kkNone.
        if (FHyouMode != hmKouzaGaiyo) v = v == kkNone ? kkbBoth : v == kkbKari ? kkbKasi : kkbKari;
        return v;
    }
    if (!cur) return kkbBoth;
    return bySides(cur->IsChild(kari), cur->IsChild(kasi));
}

// Walks the list in its present order, so it has to be sorted and must begin with the
// carry-forward row. The list must also be writable, which the guard in fillList sees to.
void TKouzaSyukeiData::MakeZankinList(bool inKari, Currency inKuriGaku)
{
    if (!FMeisaiClt.Active()) return;
    const AllRows all(FMeisaiClt);
    FKikanIriGaku = Currency();
    FKikanDeruGaku = Currency();
    Currency running = inKuriGaku;
    const int count = FMeisaiClt.RecordCount();
    FZanKinCount = count;
    // Grows with 1000 entries to spare and is not shrunk, so entries from FZanKinCount on may be
    // left over from a longer list.
    if (int(FZanKinList.size()) < count) FZanKinList.resize(std::size_t(count + 1000));
    TField& fDataNo = FMeisaiClt.FieldByName(QStringLiteral("DATANO"));
    TField& fKari = FMeisaiClt.FieldByName(kKari);
    TField& fKasi = FMeisaiClt.FieldByName(kKasi);
    TField& fGaku = FMeisaiClt.FieldByName(QStringLiteral("KINGAKU"));
    TField& fZan = FMeisaiClt.FieldByName(QStringLiteral("ZanGaku"));
    TField& fKariGaku = FMeisaiClt.FieldByName(QStringLiteral("KariGaku"));
    TField& fKasiGaku = FMeisaiClt.FieldByName(QStringLiteral("KasiGaku"));
    // The carry-forward row and the balances are the list's own values.
    const zk::ds::TUnlogged unlogged(FMeisaiClt);
    int index = 0;
    for (FMeisaiClt.First(); !FMeisaiClt.Eof(); FMeisaiClt.Next(), ++index) {
        const TKariKasiBoth kk = classify(fKari.AsInteger(), fKasi.AsInteger());
        // The carry-forward row has no amount, so it counts as zero and its balance is inKuriGaku
        // unchanged.
        const Currency gaku = fGaku.IsNull() ? Currency() : fGaku.AsCurrency();
        if (kk == kkbKari) {
            FKikanIriGaku += gaku;
            // With inKari set and 1000 carried forward, a kari line of 300 gives 1300 and a
            // following kasi line of 200 gives 1100. Lines of neither side enter neither the
            // balance nor the period's two totals.
            running = inKari ? running + gaku : running - gaku;
        } else if (kk == kkbKasi) {
            FKikanDeruGaku += gaku;
            running = inKari ? running - gaku : running + gaku;
        }
        TZanKinData& z = FZanKinList[std::size_t(index)];
        z.Index = index;
        z.DataNo = fDataNo.AsInteger();
        z.KariKasi = kk;
        z.ZanGaku = running;
        // Written in place: the list logs no changes and has no edit to run.
        std::array<TClientDataSet::TFieldValue, 3> values;
        std::size_t n = 0;
        values[n++] = {&fZan, QVariant::fromValue(running)};
        // The carry-forward row shows a balance only. A line that is on both sides or on none gets
        // its amount in both columns.
        if (index > 0) {
            if (kk == kkbKari || kk == kkNone || kk == kkbBoth) values[n++] = {&fKariGaku, QVariant::fromValue(gaku)};
            if (kk == kkbKasi || kk == kkNone || kk == kkbBoth) values[n++] = {&fKasiGaku, QVariant::fromValue(gaku)};
        }
        FMeisaiClt.SetCurrentValues(std::span(values.data(), n));
    }
}

// Moves to the last row dated on or before the day and relies on the list being in date order.
// With days 1, 3, 3, 7 a search for 3 stops at 7 and steps back to the second 3; a search for 10
// runs off the end and stays on 7.
void TKouzaSyukeiData::SearchDate(const QDate& inDate)
{
    FNeedSearchDate = false;
    if (!FMeisaiClt.Active()) return;
    FMeisaiClt.DisableControls();
    // Turns the controls back on even when a field access or a move throws.
    struct Enable {
        TClientDataSet& ds;
        ~Enable() { ds.EnableControls(); }
    } enable{FMeisaiClt};
    TField& fDate = FMeisaiClt.FieldByName(QStringLiteral("RECDATE"));
    FMeisaiClt.First();
    while (!FMeisaiClt.Eof() && fDate.AsDate() <= inDate) FMeisaiClt.Next();
    if (FMeisaiClt.Eof())
        FMeisaiClt.Last();
    if (fDate.AsDate() > inDate) FMeisaiClt.Prior();
}

// Makes one entry per day from the list's balances, using the days fillList has set. The first row
// of the clone must be the carry-forward row.
void TKouzaSyukeiData::GraphDataSet(TClientDataSet& KouzaCdsClone)
{
    if (!KouzaCdsClone.Active() || KouzaCdsClone.IsEmpty()) return;
    if (!FMeisaiStratDay.isValid() || !FMeisaiEndDay.isValid()) return;
    const QDate offset = FMeisaiStratDay.addDays(-1);
    // Entry 0 is the day of the carry-forward row: a period from 1 to 30 April has its offset at
    // 31 March and 31 entries.
    const qint64 length = offset.daysTo(FMeisaiEndDay) + 1;
    if (length < 2) return;
    FGraphDateOffset = offset;
    FGraphDataList.assign(std::size_t(length), TGraphData{});
    for (qint64 i = 0; i < length; ++i) FGraphDataList[std::size_t(i)].RecDate = offset.addDays(i);
    TField& fDate = KouzaCdsClone.FieldByName(QStringLiteral("RECDATE"));
    TField& fZan = KouzaCdsClone.FieldByName(QStringLiteral("ZanGaku"));
    KouzaCdsClone.First();
    FGraphDataList[0].Kingaku = fZan.AsCurrency();
    FGraphDataList[0].Setted = true;
    for (KouzaCdsClone.Next(); !KouzaCdsClone.Eof(); KouzaCdsClone.Next()) {
        const qint64 i = offset.daysTo(fDate.AsDate());
        if (i < 0 || i >= length) continue;
        // Several lines of a day overwrite one another, so the balance after the day's last line
        // stays. Days without lines keep Setted false.
        FGraphDataList[std::size_t(i)].Kingaku = fZan.AsCurrency();
        FGraphDataList[std::size_t(i)].Setted = true;
    }
}

void TKouzaSyukeiData::CheckZanKinData(int inDataNo)
{
    // Only a hit is remembered; a number that was not found is looked up again each time.
    if (FZankinDakaOK && inDataNo == FCurrZankinDakaNo) return;
    FCurrZankinDakaNo = inDataNo;
    FZankinDakaOK = false;
    // Stops at FZanKinCount, since later entries do not belong to the present list. When nothing
    // matches, FCurrZankinDaka still holds the former entry, so FZankinDakaOK has to be checked
    // before it is used.
    for (int i = 0; i < FZanKinCount; ++i) {
        const TZanKinData& z = FZanKinList[std::size_t(i)];
        if (z.DataNo == inDataNo) {
            FCurrZankinDaka = z;
            FZankinDakaOK = true;
            return;
        }
    }
}
