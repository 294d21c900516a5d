/*
 * Builds the in-memory model of categories, classifications, tax rates, closing-day histories,
 * opening balances and trees from a book's rows, and looks up tax rates in it. HimokuListSet makes
 * everything in a staged model, where later steps use what earlier ones left, and only then swaps
 * it into the globals, so an exception while building leaves the records and lists in use as they
 * were. The lists and dictionaries point at the records, so a rebuild or FreeHimokuModel ends the
 * pointers callers took before. The rate functions read these globals and fall back to the record
 * of code 2.
 */
#include "HimokuListMaker.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <tuple>

// Not an element of HimokuRecords; commit gives its address to the trees as their root data.
THimokuData RootHimokuData;
THimokuArray HimokuRecords;
TPHimokuArray AllHimokuList;
TPHimokuArray VisibleHimokuList;
TPHimokuArray IriHimokuList;
TPHimokuArray DeruHimokuList;
TPHimokuArray KouzaHimokuList;
TPHimokuArray IriOnlyHimokuList;
TPHimokuArray DeruOnlyHimokuList;
QHash<int, PHimokuData> HimokuDic;
QHash<int, PHimokuData> AllHimokuDic;

namespace {

constexpr int SuspenseCode = 99;  // 諸口, never a classification
// The same number as SuspenseCode: code 99 is skipped as a classification but accepted as a
// category.
constexpr int FirstCategoryCode = 99;

// Everything one rebuild makes, before it replaces the model in use.
struct TStagedModel {
    std::array<TBunruiRec, BunruiTableSize> Bunrui{};
    // ZeiDic and the ZeiList pointers of the records lead to these elements, so the lists must not
    // move once made.
    std::deque<TZeiList> ZeiLists;
    QHash<int, PZeiList> ZeiDic;
    THimokuData Root;
    THimokuArray Records;
    // Pointers into Records, and therefore filled after the last record has been added.
    TPHimokuArray All, Visible, Iri, Deru, Kouza, IriOnly, DeruOnly;
    QHash<int, PHimokuData> Dic, AllDic;
    std::unique_ptr<THimokuTree> Main, Simu, Fixb;
};

// Dates sort as the engine sorts them: null first.
bool dateBefore(const QDate& a, const QDate& b)
{
    // Two null dates count as equal, neither before the other, which keeps this a valid ordering
    // for stable_sort.
    if (!a.isValid()) return b.isValid();
    if (!b.isValid()) return false;
    return a < b;
}

TSyuSiIdo syuSiIdoOf(TBunrui1 bu1)
{
    switch (bu1) {
    case bu1Iri:
        return ssIri;
    case bu1Deru:
        return ssDeru;
    case bu1Sisan:
    case bu1Fusai:
        return ssKouza;
    case bu1Non:
    default:
        return ssNon;
    }
}

// Numbers outside an enum's range become its Non or None value here and in the converters below,
// so no invalid enum value gets into the model.
TBunrui1 toBunrui1(int v) { return v >= 0 && v <= int(bu1Fusai) ? TBunrui1(v) : bu1Non; }
TBunrui2 toBunrui2(int v) { return v >= 0 && v <= int(bu2HokaFusai) ? TBunrui2(v) : bu2Non; }
TSyuSiIdo toSyuSiIdo(int v) { return v >= 0 && v <= int(ssKouza) ? TSyuSiIdo(v) : ssNon; }
THoliDayShift toShift(int v) { return v >= 0 && v <= int(hsAfSutHoli) ? THoliDayShift(v) : hsNone; }
TZeiAtukai toZeiAtukai(int v) { return v >= 0 && v <= int(zaDontCare) ? TZeiAtukai(v) : zaNon; }
// Bounds check for codes that serve as an index into the classification table.
bool isClassCode(int code) { return code >= 0 && code < int(BunruiTableSize); }

// A closing day of 0 means the month end.
int closingDay(int simebi) { return simebi == 0 ? 31 : simebi; }

THimokuData makeRoot()
{
    THimokuData root;
    root.NodeType = 10;
    root.Index = -1;
    root.Code = 0;
    root.DataName = QStringLiteral("Root");
    root.OyaCode = -1;
    root.Pos = -1;
    root.Kari = true;
    root.Simebi = 31;
    root.Furikomibi = 31;
    root.Cycle = 31;
    root.Visible = true;
    root.ChildHimokuList = {0};
    root.ChildHimokuListStr = QStringLiteral("0");
    root.ChildHimokuList_SyusiHandle = {0};
    root.ChildHimokuListStr_SyusiHandle = QStringLiteral("0");
    return root;
}

// A record starts out covering just its own code: 120 gives {120} and "120".
void ownCodeLists(THimokuData& rec)
{
    rec.ChildHimokuList = {rec.Code};
    rec.ChildHimokuListStr = QString::number(rec.Code);
    rec.ChildHimokuList_SyusiHandle = {rec.Code};
    rec.ChildHimokuListStr_SyusiHandle = rec.ChildHimokuListStr;
}

// The columns a category record and the roots 1 to 3 take from their HIMOKU row.
void takeSettings(THimokuData& rec, const THimokuRow& row, bool hasSimeHistory)
{
    // Only the closing day is translated from 0 to 31; a 0 in CYCLE or FURIKOMIBI is taken over as
    // it is.
    rec.Simebi = closingDay(row.SIMEBI);
    rec.Cycle = row.CYCLE;
    rec.Furikomibi = row.FURIKOMIBI;
    rec.FurikomiHoliDayShift = toShift(row.HOLIDAYSHIFT);
    rec.AiteCode = row.AITECODE;
    rec.SimeHistory = hasSimeHistory;
    rec.SimebiShift = row.SIMESHIFT;
    rec.SimeHoliDayShift = toShift(row.SIMEHOLIDAYSHIFT);
    rec.SimeAddDay = row.SIMEADDDAY;
    rec.SyokiZan = row.SYOKIZAN;
    rec.Zeiatukai = toZeiAtukai(row.ZEIATUKAI);
    rec.YosanWarn = row.YOSANWARN;
    rec.Visible = row.VISIBLE;
    rec.SyusiHandle = row.SYUSIHANDLE;
}

// Collects the dated rates of each category code, oldest first. FindZeiritu searches from the end
// and relies on that order.
void buildZeiLists(const THimokuBookRows& rows, TStagedModel& m)
{
    struct Entry {
        int code;
        QDate start;
        int datano;
        QVariant rate;
    };
    std::vector<Entry> entries;
    // Codes with at least one undeleted history row; for these the rate in the category's own row
    // is ignored.
    QSet<int> withList;
    for (const TZeiListRow& z : rows.ZeiList)
        if (!z.DELETED) withList.insert(z.HIMOKUCODE);
    // A category's own rate without a history of its own holds from 1900/1/1.
    for (const THimokuRow& h : rows.Himoku)
        if (!h.DELETED && !h.ZEIRITU.isNull() && !withList.contains(h.CODE))
            entries.push_back({h.CODE, QDate(1900, 1, 1), h.CODE, h.ZEIRITU});
    for (const TZeiListRow& z : rows.ZeiList)
        if (!z.DELETED) entries.push_back({z.HIMOKUCODE, z.STARTDATE, z.DATANO, z.ZEIRITU});
    // On equal start dates the higher DATANO comes last, and so is the one FindZeiritu meets
    // first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.code != b.code) return a.code < b.code;
        if (a.start != b.start) return dateBefore(a.start, b.start);
        return a.datano < b.datano;
    });
    // The deque keeps earlier lists in place while later ones are added.
    QHash<int, TZeiList*> byCode;
    for (const Entry& e : entries) {
        // For a new code operator[] adds a null pointer; assigning through the reference remembers
        // the new list for the later entries of that code.
        TZeiList*& list = byCode[e.code];
        if (!list) {
            list = &m.ZeiLists.emplace_back();
            m.ZeiDic.insert(e.code, list);
        }
        list->push_back({e.start, e.rate});
    }
}

// Fills the classification table and adds a record for each usable classification that also has a
// HIMOKU row. These records come ahead of the categories in m.Records.
void buildClassifications(const THimokuBookRows& rows, const QHash<int, const THimokuRow*>& himokuByCode,
                          TStagedModel& m)
{
    m.Root = makeRoot();
    struct Joined {
        const TBunruiRow* b;
        const THimokuRow* h;
    };
    std::vector<Joined> joined;
    for (const TBunruiRow& b : rows.Bunrui) {
        if (b.DELETED || b.CODE == SuspenseCode || !isClassCode(b.CODE)) continue;
        if (const THimokuRow* h = himokuByCode.value(b.CODE, nullptr)) joined.push_back({&b, h});
    }
    // Level is the first key, so higher levels of the hierarchy precede lower ones whatever their
    // POS. The resulting order becomes Index and Pos below.
    std::stable_sort(joined.begin(), joined.end(), [](const Joined& x, const Joined& y) {
        const auto key = [](const Joined& j) {
            return std::tuple(j.b->BULEVEL, j.b->BU1, j.b->BU2, j.h->POS, j.h->CODE);
        };
        return key(x) < key(y);
    });
    for (const Joined& j : joined) {
        TBunruiRec& t = m.Bunrui[std::size_t(j.b->CODE)];
        t.Code = THimokuBunrui(j.b->CODE);
        t.Name = j.h->NAME;
        t.SyuSiIdo = toSyuSiIdo(j.b->SYUSIIDO);
        t.Bu1 = toBunrui1(j.b->BU1);
        t.Bu2 = toBunrui2(j.b->BU2);
        t.BuLevel = j.b->BULEVEL;
        // A parent code that does not fit the table is stored as 0 here; the record made below
        // keeps the code as read.
        t.ParentCode = isClassCode(j.b->PARENT) ? THimokuBunrui(j.b->PARENT) : 0;
        // 口座 is fixed to kkKari, so amounts of the other side are subtracted there. Elsewhere the
        // second classification decides the side if there is one, otherwise the first.
        if (t.Code == 3)
            t.KariKasi = kkKari;
        else if (t.Bu2 != bu2Non)
            t.KariKasi = Bunrui2Data[t.Bu2].KariKasi;
        else
            t.KariKasi = Bunrui1Data[t.Bu1].KariKasi;
    }
    for (const Joined& j : joined) {
        const TBunruiRec& t = m.Bunrui[std::size_t(j.b->CODE)];
        THimokuData rec;
        switch (j.b->BULEVEL) {
        case 1:
            rec.NodeType = 20;
            break;
        case 2:
            rec.NodeType = 30;
            break;
        case 3:
            rec.NodeType = 40;
            break;
        default:
            rec.NodeType = 0;
            break;
        }
        rec.Index = int(m.Records.size());
        // The place in the sorted order, not the row's POS; category records keep the POS of their
        // row.
        rec.Pos = rec.Index;
        rec.Code = j.b->CODE;
        rec.DataName = j.h->NAME;
        rec.OyaCode = j.b->PARENT;
        rec.Bunrui = t.Code;
        rec.Bunrui1 = t.Bu1;
        rec.Bunrui2 = t.Bu2;
        rec.SyuSiIdo = syuSiIdoOf(t.Bu1);
        rec.Kari = t.KariKasi == kkKari;
        // Month-end defaults. buildCategories later replaces them for the roots 1 to 3 and for the
        // groups that follow 口座.
        rec.Simebi = rec.Furikomibi = rec.Cycle = 31;
        rec.Visible = true;
        ownCodeLists(rec);
        m.Records.push_back(std::move(rec));
    }
}

// Needs the rate lists, the classification table and the classification records of the earlier
// steps. It appends the categories, then completes the classification records whose settings come
// from HIMOKU rows.
void buildCategories(const THimokuBookRows& rows, const QHash<int, const THimokuRow*>& himokuByCode,
                     TStagedModel& m)
{
    // Deleted rows count too: a category whose classification is deleted is still listed, and
    // classOf then gives it a default TBunruiRec.
    QSet<int> bunruiCodes;
    for (const TBunruiRow& b : rows.Bunrui) bunruiCodes.insert(b.CODE);
    // A row with neither a start date nor a closing day does not make a history.
    QSet<int> withSimeHistory;
    for (const TSimebiListRow& s : rows.SimebiList)
        if (!s.DELETED && (s.STARTDATE.isValid() || !s.SIMEBI.isNull())) withSimeHistory.insert(s.HIMOKUCODE);

    const auto classOf = [&](int code) -> TBunruiRec {
        return isClassCode(code) ? m.Bunrui[std::size_t(code)] : TBunruiRec{};
    };
    const PZeiList expenseRootList = m.ZeiDic.value(2, nullptr);

    std::vector<const THimokuRow*> categories;
    for (const THimokuRow& h : rows.Himoku)
        if (h.CODE >= FirstCategoryCode && !h.DELETED && bunruiCodes.contains(h.BUNRUI)) categories.push_back(&h);
    std::stable_sort(categories.begin(), categories.end(), [](const THimokuRow* a, const THimokuRow* b) {
        return std::tuple(a->BUNRUI, a->POS, a->CODE) < std::tuple(b->BUNRUI, b->POS, b->CODE);
    });
    for (const THimokuRow* h : categories) {
        const TBunruiRec cls = classOf(h->BUNRUI);
        THimokuData rec;
        rec.Index = int(m.Records.size());
        rec.Code = h->CODE;
        rec.DataName = h->NAME;
        rec.Pos = h->POS;
        rec.OyaCode = h->OYACODE;
        rec.NodeType = THimokuNodeType(std::clamp(h->NODETYPE, 0, 255));
        rec.Bunrui = THimokuBunrui(std::clamp(h->BUNRUI, 0, 255));
        rec.Kari = cls.KariKasi == kkKari;
        rec.SyuSiIdo = syuSiIdoOf(cls.Bu1);
        rec.Bunrui1 = cls.Bu1;
        rec.Bunrui2 = cls.Bu2;
        rec.Tokubetu = h->TOKUBETU;
        rec.AutoPay = h->AUTOPAY;
        takeSettings(rec, *h, withSimeHistory.contains(h->CODE));
        // Only categories of class 2 get a list. One without rates of its own shares the list of
        // code 2, which is null when that code has no rates either.
        if (h->BUNRUI == 2) rec.ZeiList = m.ZeiDic.value(h->CODE, expenseRootList);
        rec.NonParentVisible = false;
        ownCodeLists(rec);
        rec.ColorIndex = 0;
        m.Records.push_back(std::move(rec));
    }

    // The roots take their settings from their own HIMOKU rows; they start
    // with empty code lists, so they are shown only when they hold something.
    THimokuData* kouzaRoot = nullptr;
    for (THimokuData& rec : m.Records) {
        if (rec.Code < 1 || rec.Code > 3 || rec.NodeType == ntCategory) continue;
        const THimokuRow* h = himokuByCode.value(rec.Code, nullptr);
        if (!h) continue;
        rec.DataName = h->NAME;
        takeSettings(rec, *h, withSimeHistory.contains(rec.Code));
        if (rec.Code == 2) rec.ZeiList = expenseRootList;
        rec.ChildHimokuList.clear();
        rec.ChildHimokuListStr.clear();
        rec.ChildHimokuList_SyusiHandle.clear();
        rec.ChildHimokuListStr_SyusiHandle.clear();
        rec.ColorIndex = 0;
        // The pointer stays good because no record is added from here on.
        if (rec.Code == 3) kouzaRoot = &rec;
    }
    // Asset and liability groups and account classes take the settings of 口座.
    if (kouzaRoot) {
        for (THimokuData& rec : m.Records) {
            if (&rec == kouzaRoot || (rec.NodeType != 30 && rec.NodeType != 40)) continue;
            if (rec.Bunrui1 != bu1Sisan && rec.Bunrui1 != bu1Fusai) continue;
            rec.Simebi = kouzaRoot->Simebi;
            rec.Cycle = kouzaRoot->Cycle;
            rec.Furikomibi = kouzaRoot->Furikomibi;
            rec.FurikomiHoliDayShift = kouzaRoot->FurikomiHoliDayShift;
            rec.AiteCode = kouzaRoot->AiteCode;
            rec.SimeHistory = kouzaRoot->SimeHistory;
            rec.SimebiShift = kouzaRoot->SimebiShift;
            rec.SimeHoliDayShift = kouzaRoot->SimeHoliDayShift;
            rec.SimeAddDay = kouzaRoot->SimeAddDay;
            rec.SyokiZan = kouzaRoot->SyokiZan;
            rec.Zeiatukai = kouzaRoot->Zeiatukai;
            rec.YosanWarn = kouzaRoot->YosanWarn;
            rec.Visible = kouzaRoot->Visible;
            rec.SyusiHandle = kouzaRoot->SyusiHandle;
            // The lists of 口座 were cleared above, so this empties the group's two code lists as
            // well.
            rec.ChildHimokuList = kouzaRoot->ChildHimokuList;
            rec.ChildHimokuList_SyusiHandle = kouzaRoot->ChildHimokuList_SyusiHandle;
        }
    }
}

// Relies on SimeHistory as set by buildCategories; records without it end with an empty list and a
// count of 0.
void readSimebiHistories(const THimokuBookRows& rows, TStagedModel& m)
{
    for (THimokuData& rec : m.Records) {
        rec.SimebiChangeList.clear();
        if (rec.SimeHistory) {
            std::vector<const TSimebiListRow*> own;
            for (const TSimebiListRow& s : rows.SimebiList)
                if (!s.DELETED && s.HIMOKUCODE == rec.Code) own.push_back(&s);
            std::stable_sort(own.begin(), own.end(), [](const TSimebiListRow* a, const TSimebiListRow* b) {
                return dateBefore(a->STARTDATE, b->STARTDATE);
            });
            for (const TSimebiListRow* s : own) {
                TSimebiChangeData d;
                d.StartGetudo = s->STARTDATE;
                // A null closing day reads as 0 and therefore as the month end, 31.
                const int simebi = closingDay(s->SIMEBI.isNull() ? 0 : s->SIMEBI.toInt());
                d.Simebi = quint16(std::clamp(simebi, 0, 0xFFFF));
                if (s->STARTDATE.isValid()) {
                    const QDate first(s->STARTDATE.year(), s->STARTDATE.month(), 1);
                    // The day is held within the month: a start in February 2024 gives the 29th
                    // for closing day 31 and the 10th for closing day 10. Without a start date
                    // FirstSimeDate keeps its default.
                    d.FirstSimeDate = first.addDays(std::clamp(simebi, 1, first.daysInMonth()) - 1);
                }
                rec.SimebiChangeList.push_back(d);
            }
        }
        rec.SimebiCount = int(rec.SimebiChangeList.size());
    }
}

// Adds each record's opening balance to its ancestors (and an account's to
// its account class), with the sign of the side it meets. Each record passes
// on only its own amount as read, never what its children already added to
// it, so the order of the records cannot count an amount twice; a chain of
// parent codes that runs in a circle is followed once round.
void rollUpOpeningBalances(TStagedModel& m)
{
    QHash<int, int> indexByCode;
    // Runs backwards so that, if a code occurs twice, the record with the lowest index is inserted
    // last and stays.
    for (int i = int(m.Records.size()) - 1; i >= 0; --i) indexByCode.insert(m.Records[std::size_t(i)].Code, i);
    std::vector<zk::Currency> own;
    own.reserve(m.Records.size());
    for (const THimokuData& rec : m.Records) own.push_back(rec.SyokiZan);

    // An amount of 100 from a Kari record adds 100 to a Kari target and takes 100 from a target of
    // the other side.
    const auto addTo = [&](THimokuData& target, zk::Currency amount, bool kari) {
        target.SyokiZan += target.Kari == kari ? amount : -amount;
    };
    // From `startCode` up the parent chain; returns the indexes reached.
    const auto rollChain = [&](int fromIndex, int startCode, zk::Currency amount, bool kari) {
        // Starts with the record itself, so a circle leading back to it ends the walk before it
        // receives its own amount.
        QSet<int> reached{fromIndex};
        int code = startCode;
        for (int idx = indexByCode.value(code, -1); idx >= 0 && !reached.contains(idx);
             idx = indexByCode.value(code, -1)) {
            reached.insert(idx);
            THimokuData& target = m.Records[std::size_t(idx)];
            // The side compared is that of the starting record, not of the record one step below,
            // so signs do not build up along the chain.
            addTo(target, amount, kari);
            code = target.OyaCode;
        }
        return reached;
    };

    for (std::size_t i = 0; i < m.Records.size(); ++i) {
        const THimokuData& rec = m.Records[i];
        // A hidden category contributes nothing, while hidden records of other node types still
        // do.
        if (!rec.Visible && rec.NodeType == ntCategory) continue;
        const zk::Currency amount = own[i];
        if (amount.isZero()) continue;
        const bool kari = rec.Kari;
        const QSet<int> reached = rollChain(int(i), rec.OyaCode, amount, kari);
        if (rec.NodeType == ntCategory && rec.Bunrui2 > bu2Deru) {
            const int cls = rec.Bunrui;
            const int idx = indexByCode.value(cls, -1);
            // A class already met on the parent chain is left out, as the amount would count twice
            // there. Classes up to 2 and the groups 51 and 52 get nothing by this route.
            if (cls > 2 && cls != 51 && cls != 52 && idx >= 0 && !reached.contains(idx))
                addTo(m.Records[std::size_t(idx)], amount, kari);
        }
    }
    // 口座 shows the assets less the liabilities.
    for (int group : {51, 52}) {
        const int idx = indexByCode.value(group, -1);
        if (idx < 0) continue;
        const THimokuData& g = m.Records[std::size_t(idx)];
        // Runs after the loop above because the groups need their full totals first. With 500 in a
        // Kari 51 and 200 in a 52 of the other side, 口座 gets 500 - 200 = 300.
        rollChain(idx, 3, g.SyokiZan, g.Kari);
    }
}

// All four conditions must hold. Without `groups`, node types 20 and 30 drop out but 40 stays;
// `hidden` and `special` admit such records, they do not demand them.
struct TFilter {
    TBunrui1Set bu1;  // empty: any
    bool groups = true;
    bool hidden = false;
    bool special = false;
    bool passes(const THimokuData& r) const
    {
        return (bu1.IsEmpty() || bu1.Contains(r.Bunrui1)) && (groups || (r.NodeType != 20 && r.NodeType != 30)) &&
               (hidden || r.Visible) && (special || !r.Tokubetu);
    }
};

void buildLists(const THimokuListOptions& o, TStagedModel& m)
{
    // Appends in record order. With syusiAccountsOnly a category must have SyusiHandle set;
    // records of other node types pass regardless.
    const auto collect = [&](TPHimokuArray& list, const TFilter& f, bool syusiAccountsOnly = false) {
        for (THimokuData& r : m.Records)
            if (f.passes(r) && (!syusiAccountsOnly || r.NodeType != ntCategory || r.SyusiHandle)) list.push_back(&r);
    };
    collect(m.All, {{}, true, true, true});
    // Records marked Tokubetu are included whatever TokubetuShow says; that option governs the
    // lists below.
    collect(m.Visible, {{}, true, false, true});
    collect(m.IriOnly, {{bu1Iri}, true, false, o.TokubetuShow});
    collect(m.DeruOnly, {{bu1Deru}, true, false, o.TokubetuShow});
    // Copied before the accounts are appended, so IriOnly and DeruOnly stay free of them.
    m.Iri = m.IriOnly;
    m.Deru = m.DeruOnly;
    if (o.KouzaUse) {
        for (TPHimokuArray* list : {&m.Iri, &m.Deru}) {
            collect(*list, {{bu1Sisan}, true, false, o.TokubetuShow}, true);
            collect(*list, {{bu1Fusai}, true, false, o.TokubetuShow}, true);
        }
    }
    collect(m.Kouza, {{bu1Sisan, bu1Fusai}, false, false, o.TokubetuShow});
    for (const PHimokuData r : m.All) m.AllDic.insert(r->Code, r);
    // Holds visible records only, so a hidden code is found in AllDic but not here.
    for (const PHimokuData r : m.Visible) m.Dic.insert(r->Code, r);
}

void buildTrees(const THimokuListOptions& o, TStagedModel& m)
{
    THimokuTreeSource source;
    source.Records = &m.Records;
    source.AllList = &m.All;
    source.Root = &m.Root;
    source.Bunrui = &m.Bunrui;
    source.TokubetuShow = o.TokubetuShow;
    source.KouzaUse = o.KouzaUse;
    source.OpenNodes = o.OpenNodes;
    const auto make = [&](THimokuTreeMode mode) {
        auto tree = std::make_unique<THimokuTree>(mode);
        // The handler keeps its own copy of the callback and so does not depend on the options
        // object staying alive.
        if (o.ExpandChanged) tree->SetOnExpandChanged([f = o.ExpandChanged](TNode*) { f(); });
        return tree;
    };
    m.Main = make(hmMain);
    m.Fixb = make(hmFixb);
    m.Simu = make(hmSimu);
    m.Main->TreeSet(source);
    m.Simu->TreeSet(source);
    m.Fixb->TreeSet(source);
    // Must follow buildLists: the visible lists and Dic already hold these account classes and
    // keep them, only the flag changes.
    for (THimokuData& rec : m.Records)
        if (rec.NodeType == 40) rec.Visible = false;
}

// Puts the staged model in place of the one in use; the old one is left in
// `m` and goes with it. Only swaps: nothing here fails half-way.
void commit(TStagedModel& m) noexcept
{
    BunruiTable.swap(m.Bunrui);
    ZeiLists.swap(m.ZeiLists);
    // Swapped by value, so the root data now lives at the global's address; `place` points the
    // trees there afterwards.
    std::swap(RootHimokuData, m.Root);
    HimokuRecords.swap(m.Records);
    AllHimokuList.swap(m.All);
    VisibleHimokuList.swap(m.Visible);
    IriHimokuList.swap(m.Iri);
    DeruHimokuList.swap(m.Deru);
    KouzaHimokuList.swap(m.Kouza);
    IriOnlyHimokuList.swap(m.IriOnly);
    DeruOnlyHimokuList.swap(m.DeruOnly);
    HimokuDic.swap(m.Dic);
    AllHimokuDic.swap(m.AllDic);
    const auto place = [&](std::unique_ptr<THimokuTree>& live, std::unique_ptr<THimokuTree>& staged) {
        // The first rebuild hands over the whole tree object. Later ones exchange content only, so
        // pointers to the live trees remain good.
        if (!live) {
            live.swap(staged);
        } else {
            live->SwapContent(*staged);
        }
        live->SetRootData(&RootHimokuData);
    };
    place(MainHimokuTree, m.Main);
    place(SimuHimokuTree, m.Simu);
    place(FixbHimokuTree, m.Fixb);
    // Read last, when the main tree has its new nodes.
    UseHimokuGroup = MainHimokuTree->HasVisibleGroup();
}

}  // namespace

// The order of the steps matters: categories need the rate lists and classifications, histories
// need SimeHistory, and the lists take record addresses once no more are added. The replaced model
// is destroyed with `m` on return.
void THimokuListMaker::HimokuListSet(const THimokuBookRows& rows, const THimokuListOptions& options)
{
    TStagedModel m;
    // The first row of a code wins, deleted or not. The pointers lead into `rows`, which must stay
    // unchanged during the build.
    QHash<int, const THimokuRow*> himokuByCode;
    for (const THimokuRow& h : rows.Himoku)
        if (!himokuByCode.contains(h.CODE)) himokuByCode.insert(h.CODE, &h);

    buildZeiLists(rows, m);
    buildClassifications(rows, himokuByCode, m);
    buildCategories(rows, himokuByCode, m);
    readSimebiHistories(rows, m);
    rollUpOpeningBalances(m);
    buildLists(options, m);
    buildTrees(options, m);

    // The trees made by the first rebuild stay for the run; later rebuilds
    // take their nodes. Their handler follows the latest options.
    if (options.ExpandChanged) {
        // Done before commit, since copying the callback may throw.
        for (THimokuTree* live : {MainHimokuTree.get(), SimuHimokuTree.get(), FixbHimokuTree.get()})
            if (live) live->SetOnExpandChanged([f = options.ExpandChanged](TNode*) { f(); });
    }
    // Copied ahead of commit so that only a swap remains after it.
    QHash<int, PZeiList> zeiDic = m.ZeiDic;  // the lists stay in place through the deque's swap
    commit(m);
    HimokuZeiListDic.swap(zeiDic);
}

void THimokuListMaker::HimokuListSet(const std::function<THimokuBookRows()>& load, const THimokuListOptions& options)
{
    // All rows are read before building begins; if `load` throws, the model in use is untouched.
    const THimokuBookRows rows = load();
    HimokuListSet(rows, options);
}

// Trees and pointer containers go before the records and rate lists. A later HimokuListSet finds
// no live trees and installs new ones.
void FreeHimokuModel()
{
    MainHimokuTree.reset();
    SimuHimokuTree.reset();
    FixbHimokuTree.reset();
    UseHimokuGroup = false;
    AllHimokuDic.clear();
    HimokuDic.clear();
    for (TPHimokuArray* list : {&AllHimokuList, &VisibleHimokuList, &IriHimokuList, &DeruHimokuList,
                                &KouzaHimokuList, &IriOnlyHimokuList, &DeruOnlyHimokuList})
        list->clear();
    HimokuRecords.clear();
    RootHimokuData = THimokuData{};
    ZeiLists.clear();
    BunruiTable = {};
}

// Returns null without a record, without a list, or when no entry had begun by the date. An
// invalid date means today.
QVariant FindZeiritu(PHimokuData himoku, const QDate& date)
{
    if (!himoku || !himoku->ZeiList) return QVariant();
    const QDate day = date.isValid() ? date : QDate::currentDate();
    const TZeiList& list = *himoku->ZeiList;
    // Newest first, so the first match is the rate in force: with starts 2014/4/1 and 2019/10/1,
    // the date 2019/9/30 takes the earlier one. An entry without a start date matches any date.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!it->StartDate.isValid() || it->StartDate <= day) return it->Zeiritu;
    return QVariant();
}

QVariant GetHimokuZeiritu(PHimokuData himoku, const QDate& date)
{
    QVariant rate = FindZeiritu(himoku, date);
    // Also reached when himoku is null. If code 2 has no rate for the date either, the 0 below
    // keeps the result from being null.
    if (rate.isNull()) rate = FindZeiritu(HimokuDic.value(2, nullptr), date);
    if (rate.isNull()) rate = QVariant(0);
    return rate;
}

// An unknown or hidden code is no error: the lookup gives null, and the result is the rate of code
// 2, or 0.
double GetZeirituByCode(int code, const QDate& date)
{
    return GetHimokuZeiritu(HimokuDic.value(code, nullptr), date).toDouble();
}
