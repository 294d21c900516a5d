/*
 * Replaces the tax amounts of a voucher's lines, working through the one cursor MeisaiCltClone.
 * CalcExecute settles that cursor, lets validate drop empty lines and stop at an incomplete one,
 * then hands over to BunsanZeikeisan. That collects the taxed lines into TZeiData groups, adds
 * them up per rate in TZeiSum, shifts rounding steps between groups and turns the groups into tax
 * lines. Old tax lines are zeroed first instead of deleted, so that a matching one can be found
 * again and refilled.
 */
#include "MeisaiZeiCalc.h"

#include "CommonState.h"
#include "DataUtility.h"
#include "FormatSettings.h"
#include "HimokuListMaker.h"
#include "MeisaiDatMod.h"
#include "MeisaiDatModInternal.h"
#include "Prompt.h"
#include "Rounding.h"

#include <QScopeGuard>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using zk::Currency;
using zk::ds::TBookmark;
using zk::ds::TClientDataSet;
using namespace zk::entry;

namespace {

const QString kNoHimoku = QStringLiteral("費目が未定です。");
const QString kNoKasi = QStringLiteral("出金元が未定です。");
const QString kNoDate = QStringLiteral("日付が未定です");

// Item 1 is the tax line this calculation writes, item 2 one typed by hand.
constexpr int kZeiCalcHinmei = 1;
constexpr int kZeiHinmei = 2;

bool isTaxLine(const TClientDataSet& c)
{
    const int hinmei = intOf(c.FieldByName(fn("HINMEICODE")));
    return hinmei == kZeiCalcHinmei || hinmei == kZeiHinmei;
}

// A line without a date counts as not locked, so the null test has to come before the date is
// read.
bool lockedLine(const TClientDataSet& c)
{
    const TField& date = c.FieldByName(fn("RECDATE"));
    return !date.IsNull() && IsLockedDate(date.AsDate());
}

// One unit of the book's last kept decimal.
Currency oneStep()
{
    // Raw starts at one whole unit and loses a digit per kept decimal: 0 decimals give a step of
    // 1, 2 decimals give 0.01. Stopping at raw 1 keeps the step above zero, without which the
    // spread could not move anything.
    int64_t raw = Currency::Scale;
    for (int i = 0; i < FormatSettings().CurrencyDecimals && raw > 1; ++i) raw /= 10;
    return Currency::fromRaw(raw);
}

// The rate is a percentage: 1000 at 8 gives 80. The result is not yet rounded to the book's
// decimals; the callers need the unrounded value to measure the rounding difference.
Currency taxOf(Currency amount, Currency rate)
{
    return amount * rate / Currency::fromInt(100);
}

}  // namespace

void TMeisaiZeiCalc::CalcExecute()
{
    if (!FMeisaiMod) return;
    TClientDataSet& c = FMeisaiMod->MeisaiCltClone;
    if (!c.Active() || c.IsEmpty()) return;
    c.CheckBrowseMode();
    if (validate()) BunsanZeikeisan();
}

// Works on the lines themselves, so empty lines deleted on the way stay deleted even when a later
// line fails. On failure the cursor is left on the failing line.
bool TMeisaiZeiCalc::validate()
{
    TClientDataSet& c = FMeisaiMod->MeisaiCltClone;
    c.First();
    while (!c.Eof()) {
        if (TMeisaiDatMod::IsEmptyRec(c, FMeisaiMod->SyuSiIdo(), FMeisaiMod->DataStyle(), false)) {
            // Deleting brings the following line under the cursor, so the loop goes on without
            // Next; calling it would skip a line unchecked.
            c.Delete();
            continue;
        }
        QString message;
        // Codes of zero or below count as undecided. With the automatic option on, a calculated
        // tax line may lack its paying account, since the run can fill it in from the taxed lines.
        if (intOf(c.FieldByName(fn("KARICODE"))) <= 0) {
            message = kNoHimoku;
        } else if (intOf(c.FieldByName(fn("KASICODE"))) <= 0 &&
                   !(FZeiAutoData && intOf(c.FieldByName(fn("HINMEICODE"))) == kZeiCalcHinmei)) {
            message = kNoKasi;
        } else if (c.FieldByName(fn("RECDATE")).IsNull()) {
            message = kNoDate;
        }
        if (!message.isEmpty()) {
            zk::showMessage(message);
            return false;
        }
        c.Next();
    }
    return true;
}

void TMeisaiZeiCalc::BunsanZeikeisan()
{
    TMeisaiDatMod& mod = *FMeisaiMod;
    TClientDataSet& c = mod.MeisaiCltClone;
    // Asked again because validate may just have deleted every line as empty.
    if (c.IsEmpty()) return;
    auto f = [&c](const char* name) -> TField& { return c.FieldByName(fn(name)); };
    const TSyuSiIdo page = mod.SyuSiIdo();
    const TDataStyle style = mod.DataStyle();
    const Currency step = oneStep();
    // A failure leaves the lines as far as the run got, without a half-written line.
    const auto dropPendingEdit = qScopeGuard([&c] {
        // This runs in a destructor, where an escaping exception would end the program. A failing
        // Cancel is therefore swallowed, and the error that ended the run still reaches the
        // caller.
        try {
            if (isEditing(c)) c.Cancel();
        } catch (...) {
        }
    });

    // The editable tax lines, last first. A line on a locked date stays as
    // it is: zeroed and deleted, it would make the save refuse the voucher.
    auto editableTaxLines = [&](bool zeroAmount) {
        // Bookmarks are gathered before anything changes, so the callers' edits and deletes cannot
        // disturb the walk.
        std::vector<TBookmark> marks;
        for (c.First(); !c.Eof(); c.Next()) {
            if (!isTaxLine(c) || lockedLine(c) || !mod.IsCanEdit(c)) continue;
            if (gakuOf(f("KINGAKU")).isZero() == zeroAmount) marks.push_back(c.GetBookmark());
        }
        std::reverse(marks.begin(), marks.end());
        return marks;
    };

    // The old tax amounts go; a line that gets no new amount is removed at the end.
    for (const TBookmark& mark : editableTaxLines(false)) {
        // Only item 1 lines are looked up again below, so an editable item 2 line zeroed here is
        // left for the final removal.
        c.GotoBookmark(mark);
        c.Edit();
        f("KINGAKU").SetValue(QVariant::fromValue(Currency()));
        c.Post();
    }

    // Grouping, and the shop, person and paying account that the page's own
    // taxed lines have in common.
    bool first = true, sameShop = false, samePerson = false, sameKasi = false, kasiAgreed = false;
    QString shopName, personName;
    QVariant shopCode, personCode;
    int kasiCode = 0;
    std::vector<std::unique_ptr<TZeiData>> groups;
    for (c.First(); !c.Eof(); c.Next()) {
        // Fixed lines and lines on locked dates add nothing to the tax base, and tax lines are
        // left out so that tax is not charged on tax.
        if (lockedLine(c) || boolOf(&f("FIXED")) || isTaxLine(c)) continue;
        const int zei = intOf(f("ZEIATUKAI"));
        if (zei != zaSoto && zei != zaDontCare) continue;
        const int lineStyle = intOf(f("STYLE"));
        if (style == dsNormal && lineStyle != dsNormal && lineStyle != dsReserve) continue;
        const int origin = intOf(f("ORIGIN"));
        if (page == ssDeru && origin != ogDeru) continue;
        // Lines of another origin can still add to the groups, but only the page's own lines
        // decide what is shared. Without any such line the flags stay false and nothing is copied.
        if (origin == int(page)) {
            if (first) {
                first = false;
                sameShop = samePerson = sameKasi = true;
                shopName = textOf(&f("ShopName"));
                shopCode = f("SHOPCODE").Value();
                personName = textOf(&f("PersonName"));
                personCode = f("PERSONCODE").Value();
                kasiCode = intOf(f("KASICODE"));
            }
            // Shop and person are compared by name, while the code written later is the one from
            // the first line.
            if (textOf(&f("ShopName")) != shopName) sameShop = false;
            if (textOf(&f("PersonName")) != personName) samePerson = false;
            if (intOf(f("KASICODE")) != kasiCode) sameKasi = false;
        }
        const QDate date = f("RECDATE").AsDate();
        const int himoku = intOf(f("KARICODE"));
        const Currency rate = gakuOf(&f("ZEIRITU"));
        const Currency gaku = gakuOf(&f("KINGAKU"));
        auto same = [&](const std::unique_ptr<TZeiData>& g) {
            return g->RecDate == date && g->HimokuCODE == himoku && g->ZeiRitu == rate;
        };
        // New groups go to the end, so the tax lines are later written in the order in which their
        // first taxed lines appeared.
        if (auto it = std::find_if(groups.begin(), groups.end(), same); it != groups.end()) {
            (*it)->HimokuGoukei += gaku;
        } else {
            auto g = std::make_unique<TZeiData>();
            g->RecDate = date;
            g->HimokuCODE = himoku;
            g->ZeiRitu = rate;
            g->HimokuGoukei = gaku;
            groups.push_back(std::move(g));
        }
    }

    // Each group's tax, and per rate the sums.
    std::map<Currency, TZeiSum> sums;
    for (const auto& g : groups) {
        // For example, 105 at 8 gives 8.4; rounded to the nearest whole unit that is 8, and the
        // difference kept is -0.4.
        const Currency unrounded = taxOf(g->HimokuGoukei, g->ZeiRitu);
        g->HimokuZeiGaku = RoundGaku(unrounded);
        g->HimokuGosa = g->HimokuZeiGaku - unrounded;
        TZeiSum& sum = sums[g->ZeiRitu];
        sum.Goukei += g->HimokuGoukei;
        sum.ZeiGoukei += g->HimokuZeiGaku;
    }

    // The spread: within each rate, the groups nearest to the other side of
    // their rounding take the difference, one step each.
    for (auto& [rate, sum] : sums) {
        // Two groups of 105 at 8, rounded to nearest whole units, give 8 + 8 = 16, but their total
        // of 210 gives 16.8, so 17. The difference is -1, and one group has to rise to 9.
        sum.Gosa = sum.ZeiGoukei - RoundGaku(taxOf(sum.Goukei, rate));
        if (sum.Gosa.isZero()) continue;
        std::vector<TZeiData*> list;
        for (const auto& g : groups)
            if (g->ZeiRitu == rate) list.push_back(g.get());
        // Groups rounded down the furthest come first and those rounded up the furthest last;
        // equal differences are ordered by the smaller amount.
        std::stable_sort(list.begin(), list.end(), [](const TZeiData* a, const TZeiData* b) {
            if (a->HimokuGosa != b->HimokuGosa) return a->HimokuGosa < b->HimokuGosa;
            return a->HimokuGoukei < b->HimokuGoukei;
        });
        if (sum.Gosa > Currency()) {
            // Too much tax is taken back from the end of the list. A group whose tax is below one
            // step is passed over, so the spread does not push it under zero.
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                if ((*it)->HimokuZeiGaku >= step) {
                    (*it)->HimokuZeiGaku -= step;
                    sum.Gosa -= step;
                }
                if (sum.Gosa.isZero()) break;
            }
        } else {
            for (TZeiData* g : list) {
                g->HimokuZeiGaku += step;
                sum.Gosa += step;
                if (sum.Gosa.isZero()) break;
            }
        }
    }

    // The tax lines.
    mod.MeisaiClt.Last();
    const QString hinmeiName = GetHinmeiName(mod.DatMod(), kZeiCalcHinmei);
    for (const auto& g : groups) {
        if (IsLockedDate(g->RecDate)) continue;
        // The key holds the page's style and origin besides the group's values, so a tax line
        // entered from another page is not taken over.
        const QVariantList key{g->RecDate, g->HimokuCODE, kZeiCalcHinmei, QVariant::fromValue(g->ZeiRitu),
                               int(style), int(mod.Origin())};
        if (c.Locate(QStringLiteral("RECDATE;KARICODE;HINMEICODE;ZEIRITU;STYLE;ORIGIN"), key)) {
            if (boolOf(&f("FIXED"))) continue;
            // A group can come to zero through rounding or the spread; its old line then goes at
            // once, and no new one is added.
            if (g->HimokuZeiGaku.isZero()) {
                c.Delete();
                continue;
            }
            c.Edit();
        } else {
            if (g->HimokuZeiGaku.isZero()) continue;
            mod.MeisaiClt.Last();
            mod.AppendDataSet(c, false);
            // An empty last line is reused as it is.
            if (!isEditing(c)) c.Edit();
        }
        f("RECDATE").SetValue(g->RecDate);
        f("KARICODE").SetValue(g->HimokuCODE);
        f("HINMEICODE").SetValue(kZeiCalcHinmei);
        f("HinmeiName").SetValue(hinmeiName);
        f("ZEIRITU").SetValue(QVariant::fromValue(g->ZeiRitu));
        if (FZeiAutoData) {
            // Shop and person only fill an empty name, so what a reused tax line already carries
            // is kept.
            if (sameShop && style != dsReceipt && textOf(&f("ShopName")).isEmpty()) {
                f("SHOPCODE").SetValue(shopCode);
                f("ShopName").SetValue(shopName);
            }
            if (samePerson && textOf(&f("PersonName")).isEmpty()) {
                f("PERSONCODE").SetValue(personCode);
                f("PersonName").SetValue(personName);
            }
            if (sameKasi && style != dsBill && intOf(f("KASICODE")) != kasiCode) {
                // Unlike shop and person, a differing account is overwritten, hence the question.
                // A Yes holds for the remaining groups of this run.
                if (!kasiAgreed) {
                    const QString question = QStringLiteral("消費税の出金口座も ") +
                                             GetHimokuNameOf(kasiCode, AllHimokuList) +
                                             QStringLiteral(" に統一しますか？");
                    kasiAgreed = zk::prompt().ask(question, zk::MsgType::Information,
                                                  {zk::MsgButton::Yes, zk::MsgButton::No},
                                                  zk::MsgButton::Yes) == zk::MsgButton::Yes;
                }
                if (kasiAgreed) f("KASICODE").SetValue(kasiCode);
            }
        }
        // The tax line itself is marked as not taxable.
        f("ZEIATUKAI").SetValue(int(zaNon));
        f("KINGAKU").SetValue(QVariant::fromValue(g->HimokuZeiGaku));
        c.Post();
    }

    // By now the refilled lines hold an amount, so the editable tax lines still at zero are those
    // no group claimed.
    for (const TBookmark& mark : editableTaxLines(true)) {
        c.GotoBookmark(mark);
        c.Delete();
    }
}
