/*
 * Turns card totals into repayment rows: a single row for the payment month, or a plan spread over
 * many months, with the questions asked beforehand and deletion by kind beside it. MakeNextMonth
 * takes save points, lets nextMonthRun compare usage with repayments, and goes back to those
 * points on a lock or an exception. MakeBunkatu hands a shrinking rest to postAmount month by
 * month. MakeNextMonth and the amount queries read totals that the base class's DoSyukei fills, so
 * it has to run first. Rows are picked as bookmarks before they are changed, and FIXED rows are
 * passed over.
 */
#include "CreditRepayment.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DataUtility.h"
#include "MiscUtils.h"
#include "NewRecordDefaults.h"
#include "Prompt.h"

#include <algorithm>

using zk::Currency;
using zk::MsgButton;
using zk::MsgType;
using zk::ds::TBookmark;
using zk::ds::TClientDataSet;

namespace {

const QString kLockedSkipped = QStringLiteral(
    "ロックされたデータがありましたので、そのデータは除外して生成しました。\r\nデータを確認してください。");
const QString kLockedFailed = QStringLiteral(
    "ロックされたデータがありましたので、生成できませんでした。\r\nデータロックを解除してください。");
const QString kOverpaid = QStringLiteral("過払いになっています。\r\n返済データを確認してください。");
const QString kSetGetudo = QStringLiteral(
    "返済区分、月度が未定のデータがあります。\r\n返済区分、月度をセットしてい良いですか？");
const QString kLimitNext = QStringLiteral(
    "返済対象を翌月払いの残額に限定しますか？\r\n\r\n口座全体の残額合計を対象とする場合は、「いいえ」を選択したください。"
    "\r\n　注意）未来で金額が合わなくなることがあります。");
const QString kLimitBunkatu = QStringLiteral(
    "返済対象を分割払いの残額に限定しますか？\r\n\r\n口座全体の残額合計を対象とする場合は、「いいえ」を選択したください。"
    "\r\n　注意）未来で金額が合わなくなることがあります。");
const QString kDeleteBunkatu =
    QStringLiteral("当月以降の分割払い、ボーナス払いのデータを一旦削除してから再生成しますか？");

// A plan may run this many years past its start year.
constexpr int kYearLimit = 50;

TField& field(TClientDataSet& ds, const char* name) { return ds.FieldByName(QString::fromLatin1(name)); }

QVariant value(TClientDataSet& ds, const char* name) { return field(ds, name).Value(); }

// The stored kind as it stands; NULL reads as 0. Kinds outside the known
// ones match none of the rules below.
int kindOf(TClientDataSet& ds)
{
    const QVariant v = value(ds, "PAYKIND");
    return v.isNull() ? 0 : v.toInt();
}

int styleOf(TClientDataSet& ds)
{
    const QVariant v = value(ds, "STYLE");
    return v.isNull() ? 0 : v.toInt();
}

QDate dateOf(TClientDataSet& ds, const char* name)
{
    const QVariant v = value(ds, name);
    return v.isNull() ? QDate() : v.toDate();
}

Currency gakuOf(TClientDataSet& ds)
{
    const QVariant v = value(ds, "KINGAKU");
    return v.isNull() ? Currency() : v.value<Currency>();
}

// A NULL flag counts as unlocked.
bool isFixed(TClientDataSet& ds)
{
    const QVariant v = value(ds, "FIXED");
    return !v.isNull() && v.toBool();
}

// Months are held as their first day. postAmount finds a month's row by equality, and adding
// months to a 1st is never cut short, as January 31 plus one month would be.
QDate firstOf(const QDate& d) { return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate(); }

// The rows of the cursor's order that pass, as bookmarks; the cursor keeps its row.
template <typename Pred>
std::vector<TBookmark> rowsWhere(TClientDataSet& ds, Pred pred)
{
    // Callers edit or delete only after the walk has ended, since changing a tested or indexed
    // field during it could move or drop rows under the cursor.
    std::vector<TBookmark> rows;
    ds.CheckBrowseMode();
    const TBookmark here = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        if (pred(ds)) rows.push_back(ds.GetBookmark());
    // The bookmark can be invalid, for instance on an empty dataset, and then the cursor stays at
    // the end.
    if (here.isValid() && ds.BookmarkValid(here)) ds.GotoBookmark(here);
    return rows;
}

// Edits each row with `change` and posts it.
template <typename Change>
void editRows(TClientDataSet& ds, const std::vector<TBookmark>& rows, Change change)
{
    for (const TBookmark& b : rows) {
        ds.GotoBookmark(b);
        ds.Edit();
        try {
            change(ds);
            ds.Post();
        } catch (...) {
            // Cancel leaves edit mode before the error goes on. Rows posted earlier in the loop
            // keep their changes, so undoing them is up to the caller's save points.
            ds.Cancel();
            throw;
        }
    }
}

void deleteRows(TClientDataSet& ds, const std::vector<TBookmark>& rows)
{
    for (const TBookmark& b : rows) {
        ds.GotoBookmark(b);
        ds.Delete();
    }
}

// Yes, No or Cancel; a box closed without a choice cancels.
MsgButton askYesNoCancel(const QString& text)
{
    const MsgButton b = zk::prompt().ask(text, MsgType::Confirmation, {MsgButton::Yes, MsgButton::No, MsgButton::Cancel},
                                         MsgButton::Yes);
    return b == MsgButton::Yes || b == MsgButton::No ? b : MsgButton::Cancel;
}

// A locked-row note whose answer nobody reads.
void tellLocked(const QString& text)
{
    zk::prompt().ask(text, MsgType::Error, {MsgButton::Yes, MsgButton::No}, MsgButton::Yes);
}

void refresh(const TCreditSyukei::TRefreshHyou& callback, bool limit)
{
    // Calling an empty std::function would throw, so a caller may pass none.
    if (callback) callback(limit);
}

// The last question of both checks: which amount to repay.
bool askLimit(const QString& text, const TCreditSyukei::TRefreshHyou& callback)
{
    const MsgButton b = askYesNoCancel(text);
    if (b == MsgButton::Cancel) return false;
    // Both Yes and No go on and differ only in the flag handed to the callback: Yes limits the
    // amount to the method's own kind, No takes the whole account.
    refresh(callback, b == MsgButton::Yes);
    return true;
}

// The first question of both checks: the rows that wait for their months
// and kinds get them on Yes. False when the user cancels.
template <typename SiyouWaits, typename HensaiWaits, typename SiyouSet, typename HensaiSet>
bool setWaitingRows(TClientDataSet& siyouClone, TClientDataSet& hensaiClone, SiyouWaits siyouWaits,
                    HensaiWaits hensaiWaits, SiyouSet siyouSet, HensaiSet hensaiSet,
                    const TCreditSyukei::TRefreshHyou& callback)
{
    // Both sets are picked before the question and before any edit, because the setters fill the
    // very fields that the predicates test.
    const std::vector<TBookmark> siyou = rowsWhere(siyouClone, siyouWaits);
    const std::vector<TBookmark> hensai = rowsWhere(hensaiClone, hensaiWaits);
    if (siyou.empty() && hensai.empty()) return true;
    const MsgButton b = askYesNoCancel(kSetGetudo);
    if (b == MsgButton::Cancel) return false;
    // No leaves the waiting rows as they are and still goes on; only Cancel stops the caller.
    if (b == MsgButton::Yes) {
        editRows(siyouClone, siyou, siyouSet);
        editRows(hensaiClone, hensai, hensaiSet);
        refresh(callback, false);
    }
    return true;
}

}  // namespace

void TCreditSyukei::checkDataSets() const
{
    if (!FSiyouClt || !FSiyouClt->Active() || !FHensaiClt || !FHensaiClt->Active())
        throw zk::EAssertionFailed(QStringLiteral("カードの利用・返済データが開かれていません"));
    // -1 stands for no card. The month must be valid because nextMonthRun compares row months with
    // it, and two invalid QDates are equal, so rows without a month would match.
    if (FHimokuCode == -1 || !FPayGetudo.isValid())
        throw zk::EAssertionFailed(QStringLiteral("カードと返済月が決まっていません"));
}

// Leaves the dataset in insert mode: the caller still has to fill in date, amount and month, and
// then post or cancel.
void TCreditSyukei::appendGenerated(TPayKind kind)
{
    if (!FHinmeiNameRead) {
        FHinmeiName = GetHinmeiName(DatMod(), 6);
        FHinmeiNameRead = true;
    }
    TClientDataSet& ds = *FHensaiClt;
    const QVariant null;
    ds.Append();
    // The general defaults go in first, so that the assignments below override them.
    SiwakeNewRecordSet(ds);
    // Counting down gives each row appended through this object a number of its own.
    field(ds, "DATANO").SetValue(--FDataNo);
    field(ds, "GYONO").SetValue(0);
    field(ds, "KARICODE").SetValue(FHimokuCode);
    field(ds, "KASICODE").SetValue(FAiteCode);
    field(ds, "HINMEICODE").SetValue(6);
    // The name column is optional in the dataset, hence FindField with a null test.
    if (TField* name = ds.FindField(QStringLiteral("HinmeiName"))) name->SetValue(FHinmeiName);
    field(ds, "QUANTITY").SetValue(1);
    field(ds, "ZEIATUKAI").SetValue(int(zaNon));
    field(ds, "RECEIPTNO").SetValue(0);
    field(ds, "RECKIND").SetValue(1);
    field(ds, "STYLE").SetValue(int(dsCreditAutoPay));
    field(ds, "ORIGIN").SetValue(int(ogKouza));
    field(ds, "RESERVED").SetValue(false);
    field(ds, "BIKOU").SetValue(null);
    field(ds, "PAYDATANO").SetValue(null);
    field(ds, "PAYGETUDO").SetValue(null);
    field(ds, "PAYKIND").SetValue(int(kind));
    field(ds, "FIXED").SetValue(false);
}

// The monthly amounts, the bonus amounts and the leftover units of a plan all come through here
// with the same kind, so one month collects them in one row.
void TCreditSyukei::postAmount(TPayKind kind, Currency amount, const QDate& month, Currency& rest)
{
    // A negative amount would make the rest grow with every month.
    if (amount < Currency()) throw zk::EAssertionFailed(QStringLiteral("返済額がマイナスです"));
    // Capping at the rest makes the last month smaller: 10000 at 3000 a month gives 3000, 3000,
    // 3000 and 1000.
    const Currency a = std::min(amount, rest);
    // The share is taken off before the lock test, so a locked month uses it up as well and the
    // loops in MakeBunkatu still come to an end.
    rest -= a;
    const QDate date = GetFurikomiDateInMonth(FHimokuCode, month);
    TClientDataSet& ds = *FHensaiClt;
    const bool found = ds.Locate(QStringLiteral("CREDITGETUDO;PAYKIND"), QVariantList{month, int(kind)});
    if (found && isFixed(ds)) {
        // Only remembered here, so that MakeBunkatu tells the user once and not for each locked
        // month.
        FLockedMet = true;
        return;
    }
    if (found) ds.Edit();
    else appendGenerated(kind);
    try {
        // Only a new row gets the flag, set when its transfer date lies after today; an existing
        // row keeps what it has.
        if (!found) field(ds, "RESERVED").SetValue(date.isValid() && date > Today());
        field(ds, "RECDATE").SetAsDate(date);
        // Adds to what the row already holds. A July bonus of 30000 followed by a monthly 5000
        // leaves one July row of 35000; amounts from an earlier plan that was not deleted are
        // added to in the same way.
        field(ds, "KINGAKU").SetAsCurrency(gakuOf(ds) + a);
        field(ds, "KASICODE").SetValue(FAiteCode);
        field(ds, "CREDITGETUDO").SetAsDate(month);
        field(ds, "PAYGETUDO").Clear();
        ds.Post();
    } catch (...) {
        ds.Cancel();
        throw;
    }
}

void TCreditSyukei::MakeBunkatu(const QDate& inStartGetudo, Currency inHensaiSaGaku, TBunkatuType inBunkatuType,
                                int inBunkatuKaisu, Currency inTeiGaku, quint16 inBounsMonth1, Currency inBounsGaku1,
                                quint16 inBounsMonth2, Currency inBounsGaku2, quint16 inBounsMonth3,
                                Currency inBounsGaku3, bool inBounsHeiyou)
{
    checkDataSets();
    struct TBonus {
        quint16 month;
        Currency gaku;
    };
    const TBonus bonuses[] = {{inBounsMonth1, inBounsGaku1}, {inBounsMonth2, inBounsGaku2},
                              {inBounsMonth3, inBounsGaku3}};
    const bool bonusPass = inBounsHeiyou || inBunkatuType == btBunsOnly;
    // Only months 1 to 12 are tested, because any other number never equals a calendar month below
    // and its amount is not used.
    if (bonusPass)
        for (const TBonus& b : bonuses)
            if (b.month >= 1 && b.month <= 12 && b.gaku < Currency())
                throw zk::EAssertionFailed(QStringLiteral("ボーナス払いの金額がマイナスです"));

    if (inHensaiSaGaku <= Currency()) {
        zk::showMessage(QStringLiteral("返済金額が0以下です。"));
        return;
    }
    FHensaiClt->CheckBrowseMode();
    // The flag is a member that postAmount sets, so each plan has to start with it cleared.
    FLockedMet = false;
    const QDate start = firstOf(inStartGetudo);
    Currency rest = inHensaiSaGaku;

    if (bonusPass) {
        // Beside monthly amounts, bonuses are placed in the first twelve months only. With a start
        // in April 2024 the loop ends before April 2025, so a July bonus is posted once, and the
        // monthly part spreads what is left.
        const QDate firstYearEnd = start.addMonths(12);
        QDate m = start;
        while (rest > Currency()) {
            // A bonus-only plan has no such end: it repeats the bonus months year after year until
            // the rest is 0 or the year limit raises.
            if (inBunkatuType != btBunsOnly && m >= firstYearEnd) break;
            for (const TBonus& b : bonuses)
                if (m.month() == b.month) postAmount(pkBunkatu, b.gaku, m, rest);
            m = m.addMonths(1);
            // Also ends a bonus-only plan that makes no progress, such as one without a usable
            // bonus month. With a start in 2024 it raises on reaching January 2075.
            if (m.year() - start.year() > kYearLimit) throw EKikanOverError(QStringLiteral("ボーナス払い期間オーバー"));
        }
    }

    Currency monthly;
    switch (inBunkatuType) {
    case btKaisu:
        if (inBunkatuKaisu <= 0) {
            zk::showError(QStringLiteral("分割回数が0です。"));
            return;
        }
        // The exact quotient cut to whole units: the truncated ten-thousandths
        // first, so no rounding can carry it up a unit.
        monthly = Currency::fromInt(TruncDecimal(Currency::fromRaw(rest.raw() / inBunkatuKaisu)));
        break;
    case btTeigaku:
        if (inTeiGaku <= Currency()) {
            zk::showError(QStringLiteral("月極返済額0です。"));
            return;
        }
        monthly = inTeiGaku;
        break;
    // Nothing is left to do for this type: the bonus loop ends only with a rest of 0 or an
    // exception, so the monthly loop below does not run.
    case btBunsOnly:
        break;
    }

    QDate m = start;
    // A plan by count stops after its number of months even with a rest; a fixed-amount plan runs
    // until the rest is 0.
    for (int i = 0; rest > Currency();) {
        postAmount(pkBunkatu, monthly, m, rest);
        m = m.addMonths(1);
        if (m.year() - start.year() > kYearLimit) throw EKikanOverError(QStringLiteral("返済期間オーバー"));
        ++i;
        if (inBunkatuType == btKaisu && i == inBunkatuKaisu) break;
    }

    // What the cut left over goes one unit a month to the first months.
    if (inBunkatuType == btKaisu) {
        // The leftover is always smaller than the number of months, so one pass is enough. In the
        // example above 99999 is posted, and the 1 that remains raises the first month to 33334.
        while (rest > Currency()) {
            QDate month = start;
            for (int i = 0; i < inBunkatuKaisu && rest > Currency(); ++i) {
                postAmount(pkBunkatu, Currency::fromInt(1), month, rest);
                month = month.addMonths(1);
            }
        }
    }

    if (FLockedMet) tellLocked(kLockedSkipped);
}

void TCreditSyukei::MakeNextMonth(bool NextOnly)
{
    checkDataSets();
    // Pending edits are settled before the save points are taken, so that going back does not lose
    // what the user had just entered.
    FSiyouClt->CheckBrowseMode();
    FHensaiClt->CheckBrowseMode();
    // The retry belongs to the same generation: a failure in it goes back
    // to before the first run, so nothing is left half done.
    const int siyouPoint = FSiyouClt->SavePoint();
    const int hensaiPoint = FHensaiClt->SavePoint();
    TNextResult result = TNextResult::Done;
    try {
        result = nextMonthRun(NextOnly);
        if (result == TNextResult::Retry) {
            // The first run deleted the row, so the totals are computed again from the loaded
            // rows; false keeps the sums taken from the database. The second run finds no row of
            // this kind and therefore cannot ask for another retry.
            DoSyukei(false, FGaiyoeMode);
            result = nextMonthRun(NextOnly);
        }
    } catch (...) {
        // An exception is treated like a locked row: both datasets go back and the same message
        // appears.
        result = TNextResult::Locked;
    }
    if (result == TNextResult::Locked) {
        FSiyouClt->SetSavePoint(siyouPoint);
        FHensaiClt->SetSavePoint(hensaiPoint);
        tellLocked(kLockedFailed);
    } else if (result == TNextResult::Overpaid) {
        // This outcome does not go back to the save points, so duplicates or a row removed on the
        // way stay deleted.
        zk::showError(kOverpaid);
    }
}

TCreditSyukei::TNextResult TCreditSyukei::nextMonthRun(bool NextOnly)
{
    TClientDataSet& hensai = *FHensaiClt;
    FSiyouClt->CheckBrowseMode();
    hensai.CheckBrowseMode();
    const QDate P = FPayGetudo;
    MakeSiyouSumList();

    std::vector<TBookmark> rows = rowsWhere(hensai, [&](TClientDataSet& ds) {
        return styleOf(ds) == dsCreditAutoPay && dateOf(ds, "CREDITGETUDO") == P && kindOf(ds) == pkNextMonth;
    });
    // One next-month row per payment month: later ones are duplicates.
    for (size_t i = 1; i < rows.size(); ++i) {
        hensai.GotoBookmark(rows[i]);
        // Duplicates deleted before this one come back, since the caller restores the save points
        // on Locked.
        if (isFixed(hensai)) return TNextResult::Locked;
        hensai.Delete();
    }
    const bool hasRow = !rows.empty();
    const auto gotoFirst = [&] { hensai.GotoBookmark(rows.front()); };
    // Rebuilt only now, so that the amounts of the deleted duplicates are not among the lines
    // added up for V.
    MakeHensaiSumList();

    // D is the amount still to be repaid, negative when too much is. O is what the other kinds
    // repay and stays 0 with NextOnly.
    Currency D, O;
    bool overpaid = false;
    if (NextOnly) {
        Currency U, V;
        for (const auto& line : FSiyouSumList[agNow])
            if (line->PayGetudo == P && line->PayKind == pkNextMonth) U += line->Gaku;
        for (const auto& line : FHensaiSumList[agNow])
            if (line->Getudo == P && line->PayKind == pkNextMonth) V += line->Gaku;
        D = U - V;
        overpaid = V > U;
    } else {
        Currency B = SiyouSum.AllSumGuku[pkSum];
        // With gmThisOnly the totals hold the current month alone, so the opening balance does not
        // belong in them.
        if (FGaiyoeMode != gmThisOnly) B += FSyokiZan;
        const Currency T = HensaiSum.AllSumGuku[pkSum];
        O = T - HensaiSum.AllSumGuku[pkNextMonth];
        overpaid = O > B;
        D = B - T;
    }
    const Currency zero;
    if (D == zero && O == zero) return TNextResult::Done;

    if (D <= zero) {
        if (hasRow) {
            gotoFirst();
            // The row is dropped and everything computed anew, instead of being lowered, when no
            // other repayments count or the row is not larger than they are. With NextOnly,
            // purchases of 3000 and a row of 5000 give D = -2000; after the deletion the second
            // run finds D = 3000 and appends a row of that amount.
            if (O == zero || gakuOf(hensai) <= O) {
                if (isFixed(hensai)) return TNextResult::Locked;
                hensai.Delete();
                MakeHensaiSumList();
                return TNextResult::Retry;
            }
        }
        if (O == zero) return TNextResult::Done;
    }
    // Tested after the deletion above, so a removable row goes first and the second run decides
    // whether the other repayments alone are too much.
    if (overpaid) return TNextResult::Overpaid;

    Currency E;
    if (hasRow) {
        gotoFirst();
        if (isFixed(hensai)) return TNextResult::Locked;
        E = gakuOf(hensai);
    } else {
        if (D == zero) return TNextResult::Done;
        // A row that does not exist yet has no FIXED flag, so the lock is looked up by the pay
        // date and the month.
        if (IsLockedDate(FPayDate) || IsLockedDate(P)) return TNextResult::Locked;
    }

    // The row's amount corrected by the difference. With a balance of 10000, other repayments of
    // 3000 and a row of 9000, D is -2000 and the row becomes 7000.
    const Currency N = E + D;
    if (N < zero) return TNextResult::Overpaid;
    if (N > zero) {
        if (hasRow) {
            gotoFirst();
            hensai.Edit();
        } else {
            appendGenerated(pkNextMonth);
            field(hensai, "RESERVED").SetValue(FPayDate.isValid() && FPayDate > Today());
        }
        field(hensai, "RECDATE").SetAsDate(FPayDate);
        field(hensai, "KINGAKU").SetAsCurrency(N);
        field(hensai, "KASICODE").SetValue(FAiteCode);
        field(hensai, "CREDITGETUDO").SetAsDate(P);
        field(hensai, "PAYGETUDO").Clear();
        hensai.Post();
    } else if (hasRow) {
        // The correction used up the whole amount, so the row is removed and no row of 0 stays
        // behind.
        gotoFirst();
        hensai.Delete();
    }
    return TNextResult::Done;
}

namespace {

// A full copy of the dataset's stored fields and rows, in the order the rows were added.
void copyDataSet(TClientDataSet& source, TClientDataSet& copy)
{
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField& f = source.Fields(i);
        // Only stored fields are copied; calculated and lookup fields hold no data of their own to
        // write.
        if (f.IsStored()) copy.AddField(f.FieldName(), f.DataType(), f.Size());
    }
    copy.CreateDataSet();
    std::vector<std::pair<const TField*, TField*>> pairs;
    TClientDataSet all;
    // The clone drops the source's filter and index, so hidden rows are copied too, and the
    // source's own cursor does not move.
    all.CloneCursor(source, true);
    for (int i = 0; i < copy.FieldCount(); ++i)
        pairs.emplace_back(&all.FieldByName(copy.Fields(i).FieldName()), &copy.Fields(i));
    for (all.First(); !all.Eof(); all.Next()) {
        copy.Append();
        for (const auto& [from, to] : pairs) to->SetValue(from->Value());
        copy.Post();
    }
    // Makes the copied rows the base data, so they do not count as insertions.
    copy.MergeChangeLog();
}

Currency sumKinds34(const TCreditSumList& lines)
{
    Currency sum;
    for (const auto& line : lines)
        if (line->PayKind == pkBunkatu || line->PayKind == pkBouns) sum += line->Gaku;
    return sum;
}

}  // namespace

Currency TCreditSyukei::GetBunkatuHensaiGaku(bool inBunkatuOnly)
{
    checkDataSets();
    FSiyouClt->CheckBrowseMode();
    FHensaiClt->CheckBrowseMode();
    {
        TClientDataSet siyou, hensai;
        copyDataSet(*FSiyouClt, siyou);
        copyDataSet(*FHensaiClt, hensai);
        // Fills the member lists and age sums from the unfiltered copies, and they stay that way
        // after the call. The totals in SiyouSum and HensaiSum are not touched by MakeSumList.
        MakeSumList(&siyou, TSumRule::Siyou, FSiyouSumList, FSiyouAgeSum);
        MakeSumList(&hensai, TSumRule::Hensai, FHensaiSumList, FHensaiAgeSum);
    }
    if (!inBunkatuOnly) return FSyokiZan + SiyouSum.AllSumGuku[pkSum] - HensaiSum.AllSumGuku[pkSum];
    const auto& s = FSiyouSumGaku;
    const auto& h = FHensaiSumGaku;
    // DoSyukei took the loaded rows out of the stored sums, so adding the lines of the current age
    // does not count them twice. Repayments stored outside the current span are subtracted as
    // well, because a plan reaches into later months.
    return FSyokiZan + s[saCurr][pkNon] + s[saCurr][pkBunkatu] + s[saCurr][pkBouns] - h[saCurr][pkBunkatu] -
           h[saCurr][pkBouns] - h[saOthe][pkBunkatu] - h[saOthe][pkBouns] + sumKinds34(FSiyouSumList[agNow]) -
           sumKinds34(FHensaiSumList[agNow]);
}

Currency TCreditSyukei::GetThisSageku() const
{
    // Under this method only next-month amounts face each other, and the opening balance stays
    // out.
    if (FPayMethod == pmNextMonth)
        return SiyouSum.TaisyouSumGaku[pkNextMonth] - HensaiSum.TaisyouSumGaku[pkNextMonth];
    return FSyokiZan + SiyouSum.TaisyouSumGaku[pkSum] - HensaiSum.TaisyouSumGaku[pkSum];
}

bool TCreditSyukei::CheckSetGetudoNext(TClientDataSet& ASiyouCltClone, TClientDataSet& AHensaiCltClone,
                                       const TRefreshHyou& inRefreshHyou, bool IsSave)
{
    const QDate P = FPayGetudo;
    const QDate shown = FCurrentGetudo;
    const bool goOn = setWaitingRows(
        ASiyouCltClone, AHensaiCltClone,
        [&](TClientDataSet& ds) {
            if (isFixed(ds)) return false;
            const int kind = kindOf(ds);
            const QDate cg = dateOf(ds, "CREDITGETUDO"), pg = dateOf(ds, "PAYGETUDO");
            if (!(kind == pkNon || (kind == pkNextMonth && (cg.isNull() || pg.isNull())))) return false;
            // A purchase without a kind qualifies through its payment month alone, whatever its
            // credit month. Otherwise each month must be empty or agree: with April shown and May
            // as payment month, a March purchase that has no payment month is left out.
            return (kind == pkNon && pg == P) || ((cg.isNull() || cg == shown) && (pg.isNull() || pg == P));
        },
        [](TClientDataSet& ds) {
            const int kind = kindOf(ds);
            return !isFixed(ds) && (kind == pkNon || kind == pkNextMonth || kind == pkManual) &&
                   dateOf(ds, "CREDITGETUDO").isNull();
        },
        [&](TClientDataSet& ds) {
            // Only gaps are filled: months and kinds that are already set stay.
            if (kindOf(ds) == pkNon) field(ds, "PAYKIND").SetValue(int(pkNextMonth));
            if (dateOf(ds, "CREDITGETUDO").isNull()) field(ds, "CREDITGETUDO").SetAsDate(shown);
            if (dateOf(ds, "PAYGETUDO").isNull()) field(ds, "PAYGETUDO").SetAsDate(P);
        },
        [&](TClientDataSet& ds) {
            // A repayment without a kind becomes a manual one, so nextMonthRun does not take it
            // for its own row.
            if (kindOf(ds) == pkNon) field(ds, "PAYKIND").SetValue(int(pkManual));
            field(ds, "CREDITGETUDO").SetAsDate(P);
        },
        inRefreshHyou);
    if (!goOn) return false;
    if (IsSave) return true;
    return askLimit(kLimitNext, inRefreshHyou);
}

bool TCreditSyukei::CheckSetGetudoBunkatu(TClientDataSet& ASiyouCltClone, TClientDataSet& AHensaiCltClone,
                                          const TRefreshHyou& inRefreshHyou)
{
    const QDate P = FPayGetudo;
    const QDate shown = FCurrentGetudo;
    const bool goOn = setWaitingRows(
        ASiyouCltClone, AHensaiCltClone,
        [](TClientDataSet& ds) {
            if (isFixed(ds)) return false;
            const int kind = kindOf(ds);
            // Rows without a kind and manual ones wait whether or not they have a month;
            // instalment and bonus rows wait only while the month is missing.
            return kind == pkNon || kind == pkManual ||
                   ((kind == pkBunkatu || kind == pkBouns) && dateOf(ds, "CREDITGETUDO").isNull());
        },
        [](TClientDataSet& ds) {
            const int kind = kindOf(ds);
            return !isFixed(ds) && (kind == pkNon || kind == pkBunkatu || kind == pkBouns) &&
                   dateOf(ds, "CREDITGETUDO").isNull();
        },
        [&](TClientDataSet& ds) {
            // Purchases get the month on display, repayments further down the payment month.
            if (dateOf(ds, "CREDITGETUDO").isNull()) field(ds, "CREDITGETUDO").SetAsDate(shown);
            if (kindOf(ds) == pkNon) field(ds, "PAYKIND").SetValue(int(pkBunkatu));
        },
        [&](TClientDataSet& ds) {
            if (kindOf(ds) == pkNon) field(ds, "PAYKIND").SetValue(int(pkManual));
            if (dateOf(ds, "CREDITGETUDO").isNull()) field(ds, "CREDITGETUDO").SetAsDate(P);
        },
        inRefreshHyou);
    if (!goOn) return false;
    // The offer makes sense only with rows loaded. After No the old rows stay, and postAmount adds
    // the new amounts to those of the same month and kind.
    if (!AHensaiCltClone.IsEmpty()) {
        const MsgButton b = zk::prompt().ask(kDeleteBunkatu, MsgType::Confirmation, {MsgButton::Yes, MsgButton::No},
                                             MsgButton::Yes);
        if (b == MsgButton::Yes) {
            deleteRows(AHensaiCltClone, rowsWhere(AHensaiCltClone, [](TClientDataSet& ds) {
                           const int kind = kindOf(ds);
                           return !isFixed(ds) && (kind == pkBunkatu || kind == pkBouns);
                       }));
            refresh(inRefreshHyou, false);
        }
    }
    // Cancelling here returns false after the edits and deletions above have been made; this
    // method does not undo them.
    return askLimit(kLimitBunkatu, inRefreshHyou);
}

bool TCreditSyukei::DeleteHensai(TDeleteMode inMode)
{
    if (!FHensaiClt || !FHensaiClt->Active())
        throw zk::EAssertionFailed(QStringLiteral("カードの返済データが開かれていません"));
    const auto selected = [inMode](TClientDataSet& ds) {
        const int kind = kindOf(ds);
        switch (inMode) {
        case dmHemsaiAll: return true;
        // Selects nothing here, so this mode deletes no row and returns true.
        case dmHemsaiSelect: return false;
        case dmSeikyuOnly: return kind == pkSeikyu;
        case dmNextMonthOnly: return kind == pkNextMonth;
        case dmBunkatuOnly: return kind == pkBunkatu;
        case dmBunusOnly: return kind == pkBouns;
        // Rows without a kind, except bill payments, which have no kind of their own here either.
        case dmInputAnly: return kind == pkNon && styleOf(ds) != dsBillPay;
        }
        return false;
    };
    bool noneLocked = true;
    std::vector<TBookmark> rows = rowsWhere(*FHensaiClt, [&](TClientDataSet& ds) {
        if (!selected(ds)) return false;
        // Noted during the walk, which visits every row, so the result covers all selected rows
        // before the first deletion.
        if (isFixed(ds)) noneLocked = false;
        return !isFixed(ds);
    });
    // From the last row to the first.
    std::reverse(rows.begin(), rows.end());
    deleteRows(*FHensaiClt, rows);
    return noneLocked;
}
