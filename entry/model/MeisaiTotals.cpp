// The entry model's totals and day-and-category amounts, undo and cancel,
// and the writing of input-assistant choices.
#include "MeisaiDatMod.h"

#include "HimokuListMaker.h"
#include "MeisaiDatModInternal.h"
#include "MeisaiDatModSelecter.h"
#include "Rounding.h"
#include "WaitCursor.h"

#include <QScopeGuard>
#include <QSet>

using namespace zk::ds;
using zk::Currency;
using zk::entry::fn;
using zk::entry::gakuOf;
using zk::entry::intOf;
using zk::entry::textOf;

namespace {

// A line counts as tax when its item name contains this text, so longer names around it count as
// well.
const QString kTaxItem = QStringLiteral("消費税");

// Adds both amounts to the entry of the day and category; nothing when both are 0.
void addHyouGaku(THyouGakuArray& list, const QDate& date, int code, Currency kari, Currency kasi)
{
    if (kari.isZero() && kasi.isZero()) return;
    // Merging keeps at most one entry for a day and category. GetSagakuArray depends on this,
    // since its search stops at the first match.
    for (THyouGakuData& d : list)
        if (d.RecDate == date && d.HimokuCode == code) {
            d.Gaku.KariGaku += kari;
            d.Gaku.KasiGaku += kasi;
            return;
        }
    list.push_back({date, code, {kari, kasi}});
}

// Rounds after every addition and not once at the end, so a running total is already rounded when
// the next amount is added.
Currency add(Currency sum, Currency amount) { return RoundGaku(sum + amount); }

}  // namespace

// ---------------------------------------------------------------- day-and-category amounts

void TMeisaiDatMod::MakeHyouGakuArray(const QDate& inRecDate, int inKariCode, int inKasiCode, Currency inGaku,
                                      Currency, Currency, THyouGakuArray& outHyouGakuArray) const
{
    // The page decides which side counts. A line of 5000 with Kari 102 and Kasi 101 gives on the
    // account page 5000 Kari for 102 and 5000 Kasi for 101. The income page records only the 101
    // part and the expense page only the 102 part.
    switch (FSyuSiIdo) {
    case ssIri: addHyouGaku(outHyouGakuArray, inRecDate, inKasiCode, {}, inGaku); break;
    case ssDeru: addHyouGaku(outHyouGakuArray, inRecDate, inKariCode, inGaku, {}); break;
    case ssKouza:
        addHyouGaku(outHyouGakuArray, inRecDate, inKariCode, inGaku, {});
        addHyouGaku(outHyouGakuArray, inRecDate, inKasiCode, {}, inGaku);
        break;
    default: break;
    }
}

// Gives the change per day and category since MakeOldHyouGakuList, as new minus old. An entry
// going from 1000 to 1500 gives 500, one that vanished gives -1000, and an unchanged one is left
// out. A null argument counts as no lines, so all old amounts come back negated.
THyouGakuArray TMeisaiDatMod::GetSagakuArray(const PHyouGakuArray inHyouGakuArray) const
{
    THyouGakuArray result;
    const THyouGakuArray empty;
    const THyouGakuArray& now = inHyouGakuArray ? *inHyouGakuArray : empty;
    auto find = [](const THyouGakuArray& list, const THyouGakuData& key) -> const THyouGakuData* {
        for (const THyouGakuData& d : list)
            if (d.RecDate == key.RecDate && d.HimokuCode == key.HimokuCode) return &d;
        return nullptr;
    };
    auto keep = [&result](const QDate& date, int code, Currency kari, Currency kasi) {
        if (!kari.isZero() || !kasi.isZero()) result.push_back({date, code, {kari, kasi}});
    };
    for (const THyouGakuData& old : FOldHyouGakuList) {
        const THyouGakuData* n = find(now, old);
        const TGaku g = n ? n->Gaku : TGaku{};
        keep(old.RecDate, old.HimokuCode, g.KariGaku - old.Gaku.KariGaku, g.KasiGaku - old.Gaku.KasiGaku);
    }
    // Entries already in the old list were compared above; taking only the unknown ones here
    // avoids counting them twice.
    for (const THyouGakuData& n : now)
        if (!find(FOldHyouGakuList, n)) keep(n.RecDate, n.HimokuCode, n.Gaku.KariGaku, n.Gaku.KasiGaku);
    return result;
}

// Sums the amounts recorded by MakeOldHyouGakuList, so edits made after that call are not
// included.
void TMeisaiDatMod::CalcMeisaiSumGaku(Currency& outKariGaku, Currency& outKasigaku) const
{
    outKariGaku = outKasigaku = Currency();
    for (const THyouGakuData& d : FOldHyouGakuList) {
        outKariGaku += d.Gaku.KariGaku;
        outKasigaku += d.Gaku.KasiGaku;
    }
}

void TMeisaiDatMod::CalcMeisaiSumGaku(int inHimokuCode, Currency& outKariGaku, Currency& outKasigaku) const
{
    outKariGaku = outKasigaku = Currency();
    for (const THyouGakuData& d : FOldHyouGakuList)
        if (d.HimokuCode == inHimokuCode) {
            outKariGaku += d.Gaku.KariGaku;
            outKasigaku += d.Gaku.KasiGaku;
        }
}

// Records the present lines as the base for later differences. Called after an edit, it would
// absorb that edit and GetSagakuArray would no longer report it. Without an active clone the base
// is left empty.
void TMeisaiDatMod::MakeOldHyouGakuList()
{
    FOldHyouGakuList.clear();
    if (!MeisaiCltClone.Active()) return;
    // A cursor of its own, so the working copy stays on its line.
    TClientDataSet all;
    all.CloneCursor(MeisaiCltClone);
    auto f = [&all](const char* name) { return all.FindField(fn(name)); };
    for (all.First(); !all.Eof(); all.Next())
        MakeHyouGakuArray(f("RECDATE")->AsDate(), intOf(f("KARICODE")), intOf(f("KASICODE")), gakuOf(f("KINGAKU")),
                          gakuOf(f("KariGaku")), gakuOf(f("KasiGaku")), FOldHyouGakuList);
}

// ---------------------------------------------------------------- totals

void TMeisaiDatMod::DoAfterMeisaiCalcSum()
{
    // Without a handler nothing is computed and FNeedSumRefresh keeps its value. PostData builds
    // on this: a request made while it holds the event back is still pending afterwards.
    if (!OnAfterMeisaiCalcSum) return;
    OnAfterMeisaiCalcSum(*MeisaiCalcSum());
    FNeedSumRefresh = false;
}

// The pointer leads to the model's own record, which the next call overwrites; copy it to keep the
// figures.
PMeisaiGoukei TMeisaiDatMod::MeisaiCalcSum()
{
    calcMeisaiGoukei(FMeisaiGoukei);
    return &FMeisaiGoukei;
}

// Computes everything anew from the lines in one pass: the totals, the tax, the amounts per
// category for a group, and the day-and-category amounts. It walks a cursor of its own, so the
// line being edited does not move.
void TMeisaiDatMod::calcMeisaiGoukei(TMeisaiGoukei& g)
{
    g = TMeisaiGoukei{};
    if (MeisaiClt.Active() && !MeisaiCltClone.Active()) MeisaiCltClone.CloneCursor(MeisaiClt);
    const bool group = FNormalNodeType == 50;
    if (group) {
        // Seeded with visible categories at zero, so those without lines are present too. A line
        // whose category is not in this list adds nothing to the group's totals.
        for (const PHimokuData h : VisibleHimokuList)
            if (h) g.CodeGakuList.push_back({h->Code, {}, {}, false});
    }
    if (MeisaiCltClone.Active()) {
        TClientDataSet all;
        all.CloneCursor(MeisaiCltClone);
        auto f = [&all](const char* name) { return all.FindField(fn(name)); };
        // The page's own category is on the Kasi side for income and on the Kari side otherwise.
        const char* categoryField = FSyuSiIdo == ssIri ? "KASICODE" : "KARICODE";
        for (all.First(); !all.Eof(); all.Next()) {
            // A group is summed per category on the income and expense pages only.
            if (group && FSyuSiIdo != ssIri && FSyuSiIdo != ssDeru) break;
            const Currency gaku = gakuOf(f("KINGAKU"));
            MakeHyouGakuArray(f("RECDATE")->AsDate(), intOf(f("KARICODE")), intOf(f("KASICODE")), gaku,
                              gakuOf(f("KariGaku")), gakuOf(f("KasiGaku")), g.NewHyouGakuArray);
            // Another mode's voucher line shown in direct entry carries no tax of this page.
            const int style = intOf(f("STYLE"));
            const bool otherVoucher = FDataStyle == dsNormal &&
                                      (style == dsReceipt || style == dsBill || style == dsFree || style == dsPrePayed);
            const bool taxLine = !otherVoucher && textOf(f("HinmeiName")).contains(kTaxItem);
            if (group) {
                const int code = intOf(f(categoryField));
                for (TCodeGaku& e : g.CodeGakuList)
                    if (e.Code == code) {
                        g.KingakuGoukei = add(g.KingakuGoukei, gaku);
                        // A group keeps its amount in KariGaku on the income page too, although
                        // the category was matched by KASICODE there.
                        e.KariGaku = add(e.KariGaku, gaku);
                        e.Used = true;
                        if (taxLine) g.ZeiGoukei = add(g.ZeiGoukei, gaku);
                        break;
                    }
            } else {
                g.KariGoukei = add(g.KariGoukei, gakuOf(f("KariGaku")));
                g.KasiGoukei = add(g.KasiGoukei, gakuOf(f("KasiGaku")));
                g.KingakuGoukei = add(g.KingakuGoukei, gaku);
                if (taxLine) g.ZeiGoukei = add(g.ZeiGoukei, gaku);
            }
        }
    }
    // Direct entry has no voucher header to carry the totals.
    if (FDataStyle != dsNormal) writeTotalsToHeader(g);
}

// A voucher's totals are shown on its header and its row of the voucher list.
void TMeisaiDatMod::writeTotalsToHeader(const TMeisaiGoukei& g)
{
    TClientDataSet& h = SiwakeHeaderClt;
    const bool editing = h.State() == TDataSetState::dsEdit || h.State() == TDataSetState::dsInsert;
    // While a first row is being inserted the set may still count as empty, so an empty header is
    // refused only when it is not being edited.
    if (!h.Active() || (h.IsEmpty() && !editing)) return;
    const struct {
        const char* name;
        Currency value;
    } totals[] = {{"Kingaku", g.KingakuGoukei}, {"Karigaku", g.KariGoukei}, {"Kasigaku", g.KasiGoukei}};
    bool differs = false;
    // Writing only on a real difference keeps an unchanged voucher from being marked as changed by
    // a mere recalculation.
    for (const auto& t : totals) differs = differs || gakuOf(h.FieldByName(fn(t.name))) != t.value;
    if (!differs) return;
    // Edits and posts only when the header was at rest. LoadDenpyou calls this inside its own edit
    // and posts later itself.
    if (!editing) h.Edit();
    for (const auto& t : totals) h.FieldByName(fn(t.name)).SetValue(QVariant::fromValue(t.value));
    if (!editing) h.Post();
    for (const auto& t : totals) copyToList(fn(t.name), QVariant::fromValue(t.value));
}

// ---------------------------------------------------------------- undo and cancel

void TMeisaiDatMod::UndoExecute()
{
    const bool lineEditing =
        MeisaiClt.Active() && (MeisaiClt.State() == TDataSetState::dsEdit || MeisaiClt.State() == TDataSetState::dsInsert);
    // Changes to lines are undone before any to the header. The header's turn comes only when the
    // lines have no open edit and no logged change.
    if (MeisaiClt.Active() && (lineEditing || MeisaiClt.ChangeCount() > 0)) {
        MeisaiClt.UndoLastChange(true);
        DoAfterMeisaiCalcSum();
    } else if (FDataStyle == dsNormal) {
        // Direct entry has no header to undo, so the totals are just recomputed and sent again.
        MeisaiCalcSum();
        if (OnAfterMeisaiCalcSum) OnAfterMeisaiCalcSum(FMeisaiGoukei);
    } else if (SiwakeHeaderClt.Active() &&
               (SiwakeHeaderClt.State() == TDataSetState::dsEdit || SiwakeHeaderClt.ChangeCount() > 0)) {
        SiwakeHeaderClt.UndoLastChange(true);
    }
}

void TMeisaiDatMod::CancelUpdates()
{
    // The number must be read before CloseReceipt below, as it is needed to find the voucher again
    // in the rebuilt list.
    const bool headerOpen = SiwakeHeaderClt.Active() && !SiwakeHeaderClt.IsEmpty();
    const int headerNo = headerOpen ? intOf(SiwakeHeaderClt.FieldByName(fn("DATANO"))) : -1;
    TWaitCursor wait;
    // The edits of a failed save go with the rest: saving is possible again.
    FHasUpdateError = false;
    CloseMeisai();
    CloseReceipt();
    if (FDataStyle == dsReserve) {
        if (OnMeisaiCancelUpdates) OnMeisaiCancelUpdates(nullptr);
    } else if (FDataStyle != dsNormal && headerOpen) {
        // Rebuilds the list from the book and returns to the voucher's row. The line number -1
        // means that ReceiptListSet does not open it.
        ReceiptListSet(true, FCurrentNendo, FCurrentGetudo, true, headerNo, -1);
    } else {
        // Reached in direct entry, and also in a voucher style when no header was open to return
        // to.
        MakeNormalMeisai(-1);
        MeisaiCalcSum();
        if (OnAfterMeisaiCalcSum) OnAfterMeisaiCalcSum(FMeisaiGoukei);
    }
}

// ---------------------------------------------------------------- assistant choices

void TMeisaiDatMod::PostData(TField* inTargetFiled, TKakiKata inKakikata, bool inAutoAppend, bool inALL, int inCode,
                             bool inSetQuantity, bool inSetKingaku, const QString& inName, const QVariant& inValue,
                             const THinmeiRec& inHinmeiRec)
{
    if (!inTargetFiled || !inTargetFiled->DataSet().Active()) return;
    TClientDataSet& ds = inTargetFiled->DataSet();
    static const QSet<QString> noTotals{QStringLiteral("QUANTITY"), QStringLiteral("HINMEICODE"),
                                        QStringLiteral("SHOPCODE")};
    // A first answer from the field alone: quantity, item and shop codes do not change an amount
    // by themselves. It is handed on with the choice, since an item may bring a price along.
    bool needCalcSum = !noTotals.contains(inTargetFiled->FieldName().toUpper());
    ds.DisableControls();
    // The lines' own totals wait until the whole choice is written.
    TMeisaiGoukeiEvent held = std::move(OnAfterMeisaiCalcSum);
    // Moving from the event does not guarantee that it is empty, so it is cleared explicitly.
    OnAfterMeisaiCalcSum = nullptr;
    // Covers an exception during writing. On the normal path held is already null by then, so the
    // guard only enables the controls, after the totals have been sent.
    const auto restore = qScopeGuard([&] {
        if (held) OnAfterMeisaiCalcSum = std::move(held);
        ds.EnableControls();
    });
    m_selecter->PostData(*inTargetFiled, inKakikata, inAutoAppend, inALL, inCode, inSetQuantity, inSetKingaku, inName,
                         inValue, inHinmeiRec, ds, needCalcSum);
    // The event must be back before the last step, because DoAfterMeisaiCalcSum does nothing
    // without it.
    OnAfterMeisaiCalcSum = std::move(held);
    held = nullptr;
    // One recalculation covers the whole choice, including requests left in FNeedSumRefresh while
    // the event was held. Scheduled entries get none.
    if (FDataStyle != dsReserve && (needCalcSum || FNeedSumRefresh)) DoAfterMeisaiCalcSum();
}

// Unlike PostData this neither holds the event back nor sends totals; the caller acts on
// NeedCalcSum.
void TMeisaiDatMod::PostDataHinmei(TClientDataSet& inDataSet, int inCode, bool inSetQuantity, bool inSetKingaku,
                                   const THinmeiRec& inHinmeiRec, bool& NeedCalcSum)
{
    m_selecter->PostDataHinmei(inDataSet, inCode, inSetQuantity, inSetKingaku, inHinmeiRec, NeedCalcSum);
}
