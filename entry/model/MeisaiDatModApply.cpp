// Saving the lines of an entry model: the entry point with its after-save
// effects, the steps of a save in their order, and moving an open voucher to
// another accounting month.
#include "MeisaiDatModApply.h"

#include "CommonState.h"
#include "DBUtility.h"
#include "DataUtility.h"
#include "DateEngine.h"
#include "FormRoutines.h"
#include "HimokuListMaker.h"
#include "MeisaiDatMod.h"
#include "MeisaiDatModInternal.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QDateTime>
#include <QScopeGuard>

#include <optional>

using namespace zk::ds;
using zk::entry::DatModTransaction;
using zk::entry::fn;
using zk::entry::intOf;
using zk::entry::isEditing;
using zk::entry::RowWriter;
using zk::entry::textOf;

namespace {

// Shown when the date a changed row now holds is locked. The other text is for the stored date of
// an edited or deleted row, so the user can tell an entry into a locked period from a change to
// one.
const QString kLockedNew = QStringLiteral("編集ロックされた日付のデータがあります。");
const QString kLockedChanged = QStringLiteral("編集ロックされた日付のデータが修正されています。");

// A closed data set counts as having nothing pending, so callers can ask about the header and
// payment sets without first testing whether they are open.
bool pending(const TClientDataSet& ds)
{
    return ds.Active() && ds.ChangeCount() > 0;
}

// A row still being typed is not yet in the change log; posting it first lets ChangeCount and the
// steps of the save see it.
void postIfEditing(TClientDataSet& ds)
{
    if (ds.Active() && isEditing(ds)) ds.Post();
}

bool hasRow(const TClientDataSet& ds)
{
    return ds.Active() && !ds.IsEmpty();
}

// Only an explicit Yes counts as agreement; any other result of the prompt is a refusal, although
// Yes is the default button.
bool askYesNo(const QString& text)
{
    return zk::prompt().ask(text, zk::MsgType::Information, {zk::MsgButton::Yes, zk::MsgButton::No},
                            zk::MsgButton::Yes) == zk::MsgButton::Yes;
}

// The day from which a stored date counts as locked: a month (stored as its
// first day) is locked only once its last day is.
QDate lockedFrom(const QVariant& value, bool month)
{
    const QDate d = ConvertToFieldType(value, TFieldType::ftDate).toDate();
    return month ? QDate(d.year(), d.month(), 1).addMonths(1) : d;
}

// Both bounds are inclusive, and an invalid bound leaves that side open: with 1 April to 30 April,
// 30 April is inside and 1 May outside. An invalid date is never outside; a missing date is
// reported by CheckMeisaiData instead.
bool outside(const QDate& d, const QDate& from, const QDate& to)
{
    return d.isValid() && ((from.isValid() && d < from) || (to.isValid() && d > to));
}

struct TNameField {
    TTableNo table;
    const char* code;
    const char* name;
};
// A code of -1 marks a name that was typed but has no code yet. SetLineDataNo registers such names
// from this table, and SetLineMasterCodes later puts the resulting codes in place of the -1.
constexpr TNameField kNameFields[] = {{4, "HINMEICODE", "HinmeiName"}, {5, "SHOPCODE", "ShopName"},
                                      {6, "PERSONCODE", "PersonName"}};

}  // namespace

// ---------------------------------------------------------------- entry point

bool TMeisaiDatMod::ApplyUpdatesExecute(const std::function<void()>& inProc)
{
    // With msApply set a save is already running, so a call from inside it, for instance by inProc
    // or an event, returns at once instead of starting a second save over the first.
    if (!MeisaiClt.Active() || FState == msApply) return true;
    // A failed save stands until the lines or the voucher are opened again
    // or the edits are cancelled. Answering True here would let the caller
    // move on and reload, and the edits the user still sees would be gone
    // without a word.
    if (FHasUpdateError) {
        zk::showError(UpdateConflictMessage());
        return false;
    }
    if (isEditing(MeisaiClt)) MeisaiClt.Post();
    FState = msApply;
    bool updated = false;
    bool result = false;
    try {
        result = m_apply->DoApplyUpdatesExecute(updated, inProc);
    } catch (const std::exception& e) {
        // This flag makes the next call stop at the conflict message above. It is set only for
        // exceptions that leave the steps; a step that refuses by returning false leaves it alone,
        // so the user can correct the lines and save again.
        FHasUpdateError = true;
        result = false;
        ShowUpdateError(e);
    }
    // Reached after a failure as well, because the handler above does not rethrow. If the state
    // stayed at msApply, every later save would return true without writing anything.
    FState = msNormal;
    MeisaiCltAfterScroll(MeisaiClt);
    if (!result) return false;
    // The list of vouchers has its own change log. Merging it after a successful save makes its
    // edits part of the base data, so they no longer count as unsaved; CheckBrowseMode first ends
    // an edit still open there.
    if (ReceiptListClt.Active()) {
        ReceiptListClt.CheckBrowseMode();
        ReceiptListClt.MergeChangeLog();
    }
    // A save can succeed with nothing to write. In that case updated is false, and the event, the
    // update time and the totals flag are left alone.
    if (updated && OnMeisaiAfterApplied) OnMeisaiAfterApplied(MeisaiClt);
    if (FLinkSelecter) FLinkSelecter->ClearSelecterData();
    if (FDataStyle == dsNormal) MakeOldHyouGakuList();
    if (updated) {
        m_dm.SetLastUpdateTime(QDateTime::currentDateTime().addSecs(1));
        StatusTotalFlag = true;
    }
    return true;
}

// ---------------------------------------------------------------- the steps

bool TMeisaiDatMod_Apply::IsOtherModeLine(TClientDataSet& DataSet) const
{
    // The direct list can hold lines whose STYLE belongs to a voucher. The checks, the numbering
    // and the deletion of empty lines skip them, as those belong to a save of that voucher. In any
    // other style no line is skipped.
    if (FMeisaiMod.DataStyle() != dsNormal) return false;
    const int style = intOf(DataSet.FindField(fn("STYLE")));
    return style == dsReceipt || style == dsBill || style == dsFree || style == dsPrePayed;
}

bool TMeisaiDatMod_Apply::IsBillDeru() const
{
    return FMeisaiMod.DataStyle() == dsBill && FMeisaiMod.SyuSiIdo() == ssDeru;
}

// Questions and checks come first, then the numbers, then the fields derived from them, then the
// lock check, and the write last. A false result stops the save with the edits still in the data
// sets. Moving a step needs care: most read fields that an earlier one has filled.
bool TMeisaiDatMod_Apply::DoApplyUpdatesExecute(bool& Updated, const std::function<void()>& inProc)
{
    TMeisaiDatMod& m = FMeisaiMod;
    TDatMod& dm = m.DatMod();
    Updated = false;
    if (!m.MeisaiClt.Active()) return true;
    postIfEditing(m.MeisaiClt);
    postIfEditing(m.SiwakeHeaderClt);
    postIfEditing(m.MeisaiPayClt);
    // Asked again after the empty lines are gone and once more at the end, since the steps between
    // change the answer.
    auto anyPending = [&m] { return pending(m.MeisaiClt) || pending(m.SiwakeHeaderClt) || pending(m.MeisaiPayClt); };
    if (!anyPending()) return true;

    // The steps walk the working copy, so the grid's cursor stays on its line.
    TClientDataSet& w = m.MeisaiCltClone;
    // The clone has a cursor of its own but shares records and change log with MeisaiClt. What the
    // steps write through w is therefore what ApplyDelta later sends from MeisaiClt.
    if (!w.Active()) w.CloneCursor(m.MeisaiClt);
    m.MeisaiClt.DisableControls();
    const TBookmark mark = m.MeisaiClt.IsEmpty() ? TBookmark() : m.MeisaiClt.GetBookmark();
    const QString oldIndex = w.IndexFieldNames();
    // Runs on every way out, including exceptions. Errors while restoring the index or position
    // are swallowed because an exception leaving a scope guard would end the program, and
    // EnableControls stands outside the try so the grid is switched on again regardless. The
    // bookmark is tested because its line may have been deleted as empty.
    const auto restore = qScopeGuard([&] {
        try {
            if (w.Active()) w.SetIndexFieldNames(oldIndex);
            if (mark.isValid() && m.MeisaiClt.Active() && m.MeisaiClt.BookmarkValid(mark))
                m.MeisaiClt.GotoBookmark(mark);
        } catch (...) {
        }
        m.MeisaiClt.EnableControls();
    });
    // This order decides the line numbers: SetGyoNo counts the lines as it meets them, except for
    // scheduled lines, which it sorts by date.
    w.SetIndexFieldNames(QStringLiteral("RecPos"));

    if (!CheckGetudoRange()) return false;
    DeleteEmptyLines();
    if (m.SiwakeHeaderClt.Active() && m.SiwakeHeaderClt.RecordCount() > 1)
        throw zk::Exception(QStringLiteral("SiwakeHeaderClt.RecordCount > 1"));
    // True only when no line is left and none was deleted from storage, as with a new voucher
    // whose lines were all empty. A stored voucher that loses its last line still has deletions
    // pending, so it goes on and SetHeaderDataNo deletes its header.
    if (!pending(m.MeisaiClt) && m.MeisaiClt.IsEmpty()) {
        // A voucher without lines is not saved.
        if (m.SiwakeHeaderClt.Active()) {
            m.SiwakeHeaderClt.CancelUpdates();
            if (m.ReceiptListClt.Active()) {
                m.ReceiptListClt.CancelUpdates();
                m.SetReceiptScrolled(true);
            }
        }
        if (m.MeisaiPayClt.Active()) m.MeisaiPayClt.CancelUpdates();
        return true;
    }
    // Deleting the empty lines may have removed the only change, for example one added line left
    // blank.
    if (!anyPending()) return true;

    // Must come before CheckMeisaiData, which would otherwise report a date or account as missing
    // although the voucher's header supplies it.
    SetHeaderToLines();
    if (!CheckMeisaiData()) return false;
    bool autoPay = false;
    if (!CheckAutoPay(autoPay)) return false;
    TWaitCursor wait;
    // This commits on its own, so a save refused further down has already used its numbers. A
    // second attempt finds a positive DATANO in the header and does not draw another.
    if (!ApplyNumbers()) return false;
    SetHeaderShopCode();
    SetLineMasterCodes(w);
    if (hasRow(m.MeisaiPayClt)) SetLineMasterCodes(m.MeisaiPayClt);
    SetReceiptNoToLines();
    SetGyoNo();
    SetCreditData(autoPay);
    // Placed after SetCreditData so that card months calculated during this save are tested too,
    // not only the dates the user typed.
    if (!CheckLockedData()) return false;
    TCreditAutoPayList payList;
    dm.MakeCreditAutoPayInfo(w, payList, false, QDate());
    if (m.MeisaiPayClt.Active()) dm.MakeCreditAutoPayInfo(m.MeisaiPayClt, payList, false, QDate());
    SetStamps();
    Updated = ApplyDelta(payList, inProc);
    // ApplyDelta merges the change logs after its commit, so anything still pending here means the
    // save did not take in all edits.
    return !anyPending();
}

// Lines dated outside the voucher's month (and, on a bill, repayments outside
// the card's payment month) are saved only when the user agrees.
bool TMeisaiDatMod_Apply::CheckGetudoRange()
{
    TMeisaiDatMod& m = FMeisaiMod;
    TClientDataSet& w = m.MeisaiCltClone;
    const TDataStyle style = m.DataStyle();
    auto date = [&w] { return w.FieldByName(fn("RECDATE")).AsDate(); };
    if (style == dsBill) {
        const int card = hasRow(m.SiwakeHeaderClt) ? intOf(m.SiwakeHeaderClt.FieldByName(fn("HIMOKUCODE"))) : 0;
        // Without a card in the header there is no account to compare the lines with, so nothing
        // is asked.
        if (card <= 0) return true;
        bool use = false, pay = false;
        // A line paid from the card is a purchase and is held against the voucher's month; a line
        // paid into it is a repayment and is held against the payment month. The whole list is
        // read before asking, so each question appears at most once however many lines are
        // outside.
        for (w.First(); !w.Eof(); w.Next()) {
            if (intOf(w.FieldByName(fn("KASICODE"))) == card && outside(date(), m.StartDate(), m.EndDate())) use = true;
            if (intOf(w.FieldByName(fn("KARICODE"))) == card && outside(date(), m.PayStartDate(), m.PayEndDate()))
                pay = true;
        }
        if (use && !askYesNo(QStringLiteral("月度外の使用データがあります。\r\nよろしいですか？"))) return false;
        if (pay && !askYesNo(QStringLiteral("月度外の返済データがあります。\r\nよろしいですか？"))) return false;
        return true;
    }
    // These styles are not held to the month's range, so their lines pass without a question.
    if (style == dsNormal || style == dsReceipt || style == dsReserve || style == dsAutoRegister) return true;
    bool out = false;
    for (w.First(); !w.Eof() && !out; w.Next())
        out = intOf(w.FieldByName(fn("STYLE"))) != dsBillPay && outside(date(), m.StartDate(), m.EndDate());
    return !out || askYesNo(QStringLiteral("月度外のデータがあります。\r\nよろしいですか？"));
}

void TMeisaiDatMod_Apply::DeleteEmptyLines()
{
    TMeisaiDatMod& m = FMeisaiMod;
    TClientDataSet& w = m.MeisaiCltClone;
    w.First();
    // Delete leaves the cursor on the following line, so Next is called only for a line that is
    // kept; calling it after both would skip the line behind each deleted one.
    while (!w.Eof()) {
        if (!IsOtherModeLine(w) && TMeisaiDatMod::IsEmptyRec(w, m.SyuSiIdo(), m.DataStyle(), false))
            w.Delete();
        else
            w.Next();
    }
}

// The voucher's date (receipt) or account (bill, prepaid) into its lines.
void TMeisaiDatMod_Apply::SetHeaderToLines()
{
    TMeisaiDatMod& m = FMeisaiMod;
    const TDataStyle style = m.DataStyle();
    if (!hasRow(m.SiwakeHeaderClt) || (style != dsReceipt && style != dsBill && style != dsPrePayed)) return;
    const QVariant date = m.SiwakeHeaderClt.FieldByName(fn("RECDATE")).Value();
    const QVariant account = m.SiwakeHeaderClt.FieldByName(fn("HIMOKUCODE")).Value();
    TClientDataSet& w = m.MeisaiCltClone;
    for (w.First(); !w.Eof(); w.Next()) {
        RowWriter r(w);
        if (style == dsReceipt) {
            r.set("RECDATE", date);
        } else if (m.SyuSiIdo() == ssIri) {
            r.set("KARICODE", account);
        } else if (m.SyuSiIdo() == ssDeru) {
            r.set("KASICODE", account);
        } else if (m.SyuSiIdo() == ssKouza) {
            // On the account page the side is chosen by KariGaku. With account 12 and partner 40,
            // a KariGaku of 5000 gives KARICODE 12 and KASICODE 40; a zero KariGaku gives KARICODE
            // 40 and KASICODE 12.
            const QVariant aite = w.FieldByName(fn("AiteCode")).Value();
            r.set("SelfCode", account);
            if (!zk::entry::gakuOf(w.FieldByName(fn("KariGaku"))).isZero()) {
                r.set("KARICODE", account);
                r.set("KASICODE", aite);
            } else {
                r.set("KARICODE", aite);
                r.set("KASICODE", account);
            }
        }
        r.post();
    }
}

// Goes through all lines, changed or not, and stops at the first one that fails, so the user sees
// one message at a time. Nothing is written here.
bool TMeisaiDatMod_Apply::CheckMeisaiData()
{
    TMeisaiDatMod& m = FMeisaiMod;
    TClientDataSet& w = m.MeisaiCltClone;
    const TSyuSiIdo page = m.SyuSiIdo();
    const TDataStyle style = m.DataStyle();
    // Picks the wording by page, in the order income, expense, other. The same empty field is an
    // account on one page and a category on another: a missing KARICODE is the receiving account
    // on the income page and the category on the expense page.
    auto byPage = [page](const char* iri, const char* deru, const char* other) {
        return QString::fromUtf8(page == ssIri ? iri : page == ssDeru ? deru : other);
    };
    // Income, expense and scheduled lines name both sides; the account page
    // names its own account and the partner.
    const bool twoSides = page == ssIri || page == ssDeru || style == dsReserve || style == dsAutoRegister ||
                          (page == ssKouza && style == dsFree);
    // The first failing rule's message; an empty one when the lock check has
    // shown its own.
    auto check = [&]() -> std::optional<QString> {
        const int kari = intOf(w.FieldByName(fn("KARICODE"))), kasi = intOf(w.FieldByName(fn("KASICODE")));
        if (w.FieldByName(fn("RECDATE")).IsNull()) return QStringLiteral("日付が未定です。");
        // Tested here so that a locked date is refused before any number is drawn. CheckLockedData
        // repeats the test later together with the months that are not yet filled in at this
        // point.
        if (TMeisaiDatMod_Apply::IsLockedField(w, fn("RECDATE"), false)) return QString();
        if (twoSides) {
            if (kari < 1) return byPage("入金口座が未定です。", "費目が未定です。", "入金先が未定です。");
            if (kasi < 1) return byPage("費目が未定です。", "出金口座が未定です。", "出金元が未定です。");
            if (kari == kasi) return QStringLiteral("出金元と入金先が同じです。");
        } else {
            const int aite = intOf(w.FieldByName(fn("AiteCode"))), self = intOf(w.FieldByName(fn("SelfCode")));
            if (aite < 1) return QStringLiteral("費目もしく相手口座が未定です。");
            if (self < 1) return QStringLiteral("口座が未定です。");
            if (kari < 1) return QStringLiteral("入金先が未定です。");
            if (kasi < 1) return QStringLiteral("出金元が未定です。");
            if (aite == self || kari == kasi) return QStringLiteral("出金元と入金先が同じです。");
        }
        // Both lookups must succeed before the rules below read through the pointers, which start
        // as null.
        PHimokuData kariData = nullptr, kasiData = nullptr;
        if (!TryGetHimokuDataAll(kari, kariData) || !TryGetHimokuDataAll(kasi, kasiData))
            return QStringLiteral("使用できない費目・口座です。");
        // KARICODE is the side that receives and KASICODE the side that pays. An income category
        // therefore cannot stand in the first, nor an expense category in the second, whichever
        // page the line was typed on.
        const TSyuSiIdo kariKind = GetSyuSiIdoAll(kari), kasiKind = GetSyuSiIdoAll(kasi);
        if (kariKind == ssIri) return QStringLiteral("収入費目へ入金できません。");
        if (kasiKind == ssDeru) return QStringLiteral("支出費目から出金できません。");
        if (page == ssDeru && kariKind != ssDeru && kariKind != ssKouza && kariData->SyusiHandle)
            return QStringLiteral("支出費目ではありません。");
        if (page == ssIri && kasiKind != ssIri && kasiKind != ssKouza && kasiData->SyusiHandle)
            return QStringLiteral("収入費目ではありません。");
        // Code 99 is accepted whatever its node type; every other code must have node type 60. The
        // same rule follows for the paying side.
        if (kari != 99 && kariData->NodeType != 60)
            return byPage("使用できない口座です。", "使用できない費目です。", "使用できない費目・口座です。（借方）");
        if (kasi != 99 && kasiData->NodeType != 60)
            return byPage("使用できない費目です。", "使用できない口座です。", "使用できない費目・口座です。（貸方）");
        const int zei = intOf(w.FieldByName(fn("ZEIATUKAI")));
        if (zei < 0 || zei > 3) return QStringLiteral("税扱いが不正です。");
        return std::nullopt;
    };
    for (w.First(); !w.Eof(); w.Next()) {
        if (IsOtherModeLine(w)) continue;
        const std::optional<QString> failure = check();
        if (!failure) continue;
        if (!failure->isEmpty()) zk::showMessage(*failure);
        return false;
    }
    return true;
}

// A bill paid by automatic withdrawal needs the withdrawal's date and an
// account other than the card.
bool TMeisaiDatMod_Apply::CheckAutoPay(bool& outAutoPay)
{
    TMeisaiDatMod& m = FMeisaiMod;
    // The result tells SetCreditData whether to build a payment line or to remove one. It may end
    // up false although the header says 1, when the user gives up the withdrawal in a question
    // below.
    outAutoPay = false;
    if (!IsBillDeru() || !hasRow(m.SiwakeHeaderClt)) return true;
    outAutoPay = intOf(m.SiwakeHeaderClt.FieldByName(fn("AutoPay"))) == 1;
    if (!outAutoPay) return true;
    TClientDataSet& p = m.MeisaiPayClt;
    const bool payRow = hasRow(p);
    if (!payRow || p.FieldByName(fn("RECDATE")).IsNull()) {
        // The answers work the other way round from the range questions: Yes means the withdrawal
        // is wanted, so the save stops for the missing date to be entered; No drops the withdrawal
        // and the save goes on without it.
        if (askYesNo(QStringLiteral("引落日が指定されていません。\r自動引落を使用しますか？"))) return false;
        outAutoPay = false;
    }
    // Asked only while the withdrawal is still wanted, so a user who has just dropped it for lack
    // of a date is not asked about the account as well.
    if (outAutoPay && (!payRow || intOf(p.FieldByName(fn("KASICODE"))) <= 0)) {
        if (askYesNo(QStringLiteral("引落口座が指定されていません。\r自動引落を使用しますか？"))) return false;
        outAutoPay = false;
    }
    if (outAutoPay && intOf(p.FieldByName(fn("KASICODE"))) == intOf(m.SiwakeHeaderClt.FieldByName(fn("HIMOKUCODE")))) {
        zk::showMessage(QStringLiteral("引落口座が同じクレジット口座からになっています"), zk::MsgType::Error);
        return false;
    }
    return true;
}

// The first transaction: numbers from the generators and the new names, so
// that their codes exist before any row refers to them.
bool TMeisaiDatMod_Apply::ApplyNumbers()
{
    TMeisaiDatMod& m = FMeisaiMod;
    // Errors are reported here and turned into false, so they do not set FHasUpdateError the way a
    // failure in ApplyDelta does, and the save can be tried again.
    try {
        DatModTransaction tx(m.DatMod());
        if (!SetHeaderDataNo()) {
            // Rolled back before the message appears, so that no transaction stays open while the
            // dialog waits for the user.
            tx.rollback();
            zk::showMessage(QStringLiteral("データ番号を取得できません。"));
            return false;
        }
        TClientDataSet& w = m.MeisaiCltClone;
        for (w.First(); !w.Eof(); w.Next())
            if (!IsOtherModeLine(w)) SetLineDataNo(w);
        TClientDataSet& p = m.MeisaiPayClt;
        if (hasRow(p))
            for (p.First(); !p.Eof(); p.Next()) SetLineDataNo(p);
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
        return false;
    }
}

bool TMeisaiDatMod_Apply::SetHeaderDataNo()
{
    TMeisaiDatMod& m = FMeisaiMod;
    const TDataStyle style = m.DataStyle();
    TClientDataSet& h = m.SiwakeHeaderClt;
    // These styles have no header to number, which counts as success.
    if (style == dsNormal || style == dsReserve || style == dsAutoRegister || !hasRow(h)) return true;
    if (m.MeisaiClt.IsEmpty()) {
        // The voucher goes with its last line.
        h.Delete();
        return true;
    }
    const bool inserted = h.UpdateStatus() == TUpdateStatus::usInserted;
    TField& dataNo = h.FieldByName(fn("DATANO"));
    h.Edit();
    // A new voucher carries a negative number until its first save. If the generator gives 512,
    // the header's DATANO and FReceiptNo both become 512, and SetReceiptNoToLines hands 512 to the
    // lines that have no number yet.
    if (inserted && intOf(dataNo) < 0) {
        const int n = m.DatMod().GetAutoIncNo(giReceiptNo);
        FReceiptNo = n;
        dataNo.SetValue(n);
    }
    // Catches a generator that gave nothing usable, and also a header holding 0 or a stored header
    // with a negative number, for which none is drawn. The edit is cancelled and ApplyNumbers
    // rolls back.
    if (intOf(dataNo) <= 0) {
        h.Cancel();
        return false;
    }
    if (style == dsReceipt && intOf(h.FieldByName(fn("SHOPCODE"))) == -1)
        CacheMasterCode(m.DatMod(), 5, textOf(&h.FieldByName(fn("ShopName"))), true);
    if (style == dsBill || style == dsFree || style == dsPrePayed) {
        // The month is assigned only when it is missing or differs, so a header already in the
        // right month is not given a change it does not need.
        TField& getudo = h.FieldByName(fn("GETUDO"));
        if (getudo.IsNull() || getudo.AsDate() != m.Getudo()) getudo.SetValue(m.Getudo());
    }
    h.Post();
    return true;
}

void TMeisaiDatMod_Apply::SetLineDataNo(TClientDataSet& DataSet)
{
    TDatMod& dm = FMeisaiMod.DatMod();
    dm.SetSiwakeDataNo(DataSet);
    // Names are registered here but the -1 stays in the row; SetLineMasterCodes replaces it after
    // this transaction has committed.
    for (const TNameField& n : kNameFields) {
        const TField* code = DataSet.FindField(fn(n.code));
        if (code && intOf(code) == -1) CacheMasterCode(dm, n.table, textOf(DataSet.FindField(fn(n.name))), true);
    }
    // Only a changed line: filling in an unchanged one would make it look edited.
    const TUpdateStatus status = DataSet.UpdateStatus();
    if (status != TUpdateStatus::usInserted && status != TUpdateStatus::usModified) return;
    const bool noQuantity = DataSet.FieldByName(fn("QUANTITY")).IsNull();
    // A line kept without an amount typed has the amount 0: a missing amount
    // would be left out of every total and table.
    const TField* kingaku = DataSet.FindField(fn("KINGAKU"));
    const bool noAmount = kingaku && kingaku->IsNull();
    // Only what is missing is filled in: a new line with neither value gets quantity 1 and amount
    // 0, while a typed value is kept.
    if (!noQuantity && !noAmount) return;
    RowWriter r(DataSet);
    if (noQuantity) r.set("QUANTITY", 1.0);
    if (noAmount) r.set("KINGAKU", QVariant::fromValue(zk::Currency()));
    r.post();
}

// The registered name's code in place of -1; a marker without a name is no name.
namespace {
// Finds only names that ApplyNumbers has already put in the cache, so the callers must run after
// it.
QVariant cachedCode(TTableNo table, const TField* name)
{
    const QString text = textOf(name);
    return text.isEmpty() ? 0 : GetCachedMasterCode(table, text);
}
}  // namespace

void TMeisaiDatMod_Apply::SetHeaderShopCode()
{
    TMeisaiDatMod& m = FMeisaiMod;
    TClientDataSet& h = m.SiwakeHeaderClt;
    // Has to run before SetReceiptNoToLines, which copies the header's SHOPCODE into every line of
    // a receipt; otherwise the lines would receive the -1.
    if (m.DataStyle() != dsReceipt || !hasRow(h) || intOf(h.FieldByName(fn("SHOPCODE"))) != -1) return;
    RowWriter r(h);
    r.set("SHOPCODE", cachedCode(5, h.FindField(fn("ShopName"))));
    r.post();
}

void TMeisaiDatMod_Apply::SetLineMasterCodes(TClientDataSet& DataSet)
{
    // Compared by address: only the working copy of the lines is filtered for other styles, while
    // the payment set is processed whole.
    const bool working = &DataSet == &FMeisaiMod.MeisaiCltClone;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
        if (working && IsOtherModeLine(DataSet)) continue;
        RowWriter r(DataSet);
        for (const TNameField& n : kNameFields) {
            const TField* code = DataSet.FindField(fn(n.code));
            if (code && intOf(code) == -1) r.set(n.code, cachedCode(n.table, DataSet.FindField(fn(n.name))));
        }
        r.post();
    }
}

void TMeisaiDatMod_Apply::SetReceiptNoToLines()
{
    TMeisaiDatMod& m = FMeisaiMod;
    const TDataStyle style = m.DataStyle();
    const bool voucher = style == dsReceipt || style == dsBill || style == dsReserve || style == dsFree ||
                         style == dsPrePayed;
    const bool receiptShop = style == dsReceipt && hasRow(m.SiwakeHeaderClt);
    const QVariant shop = receiptShop ? m.SiwakeHeaderClt.FieldByName(fn("SHOPCODE")).Value() : QVariant();
    TClientDataSet& w = m.MeisaiCltClone;
    for (w.First(); !w.Eof(); w.Next()) {
        RowWriter r(w);
        if (receiptShop) r.set("SHOPCODE", shop);
        // A line that already has a positive RECEIPTNO keeps it. Otherwise direct lines get 0 and
        // voucher lines get FReceiptNo; dsAutoRegister falls in neither group and its value stays
        // as it is.
        if (intOf(w.FieldByName(fn("RECEIPTNO"))) <= 0) {
            if (style == dsNormal) r.set("RECEIPTNO", 0);
            else if (voucher) r.set("RECEIPTNO", FReceiptNo);
        }
        r.post();
    }
}

void TMeisaiDatMod_Apply::SetGyoNo()
{
    TMeisaiDatMod& m = FMeisaiMod;
    TClientDataSet& w = m.MeisaiCltClone;
    const TDataStyle style = m.DataStyle();
    const QString index = w.IndexFieldNames();
    const auto restore = qScopeGuard([&] { w.SetIndexFieldNames(index); });
    // Scheduled lines are numbered by date. Writing GYONO does not disturb the walk, because it is
    // not the field the index sorts by; the guard above brings back the former order.
    if (style == dsReserve) w.SetIndexFieldNames(QStringLiteral("RECDATE"));
    int counter = 1;
    for (w.First(); !w.Eof(); w.Next()) {
        if (IsOtherModeLine(w)) continue;
        // A scheduled line on a locked date keeps its number, since rewriting it would make it a
        // changed row that the lock check refuses. It still uses up a count: if the first of three
        // lines is locked, the other two get 2 and 3.
        const bool keep = style == dsAutoRegister ||
                          (style == dsReserve && IsLockedDate(w.FieldByName(fn("RECDATE")).AsDate()));
        if (!keep) {
            RowWriter r(w);
            r.set("GYONO", counter);
            r.post();
        }
        // GYONO is a small integer: after 31999 the count goes on from 0.
        counter = style == dsNormal ? counter + 1 : (counter >= 31999 ? 0 : counter + 1);
    }
}

void TMeisaiDatMod_Apply::SetCreditData(bool inAutoPay)
{
    TMeisaiDatMod& m = FMeisaiMod;
    if (IsBillDeru()) {
        if (inAutoPay) {
            // With a withdrawal the card fields of all lines come from the payment line, so
            // SetCreditFields is not run afterwards.
            SetAutoPayLine();
            return;
        }
        if (hasRow(m.SiwakeHeaderClt)) {
            RowWriter r(m.SiwakeHeaderClt);
            r.set("AutoPay", 0);
            r.post();
        }
        TClientDataSet& p = m.MeisaiPayClt;
        // Removes the payment line of an earlier withdrawal. For a stored line the deletion stays
        // in the change log until ApplyDelta writes it.
        while (hasRow(p)) {
            p.First();
            p.Delete();
        }
        TClientDataSet& w = m.MeisaiCltClone;
        for (w.First(); !w.Eof(); w.Next()) {
            // SetCreditFields passes over lines that already have a CREDITGETUDO. Emptying it here
            // makes that method work out the months again for each line of the bill instead of
            // keeping those of the dropped withdrawal.
            RowWriter r(w);
            for (const char* name : {"CREDITGETUDO", "PAYDATANO", "PAYGETUDO"}) r.set(name, QVariant());
            r.set("PAYKIND", int(pkNon));
            r.post();
        }
    }
    SetCreditFields();
}

// A bill withdrawn automatically: one payment line of the bill's total from
// the paying account, and the lines pointing at it.
void TMeisaiDatMod_Apply::SetAutoPayLine()
{
    TMeisaiDatMod& m = FMeisaiMod;
    TClientDataSet& h = m.SiwakeHeaderClt;
    TClientDataSet& p = m.MeisaiPayClt;
    if (!p.Active()) p.CreateDataSet();
    const zk::Currency total = m.MeisaiCalcSum()->KingakuGoukei;
    // An existing payment line is edited, not replaced. It keeps its DATANO, so saving the bill
    // again updates the one withdrawal rather than adding a second.
    if (p.IsEmpty()) {
        p.Append();
    } else {
        p.First();
        p.Edit();
    }
    auto set = [&p](const char* name, const QVariant& v) { p.FieldByName(fn(name)).SetValue(v); };
    if (intOf(p.FieldByName(fn("DATANO"))) <= 0) set("DATANO", m.DatMod().GetAutoIncNo(TTableNo(2)));
    // The date and the paying account are the user's entries, tested by CheckAutoPay, and are not
    // overwritten here. The date decides RESERVED: tomorrow gives true, today gives false.
    const QVariant payDate = p.FieldByName(fn("RECDATE")).Value();
    set("SHOPCODE", 0);
    set("HINMEICODE", 3);
    set("PERSONCODE", 0);
    set("RECEIPTNO", h.FieldByName(fn("DATANO")).Value());
    set("RESERVED", !payDate.isNull() && payDate.toDate() > QDate::currentDate());
    set("RECKIND", 1);
    set("ZEIATUKAI", int(zaNon));
    set("GYONO", 1);
    set("STYLE", int(dsBillPay));
    set("ORIGIN", int(ogKouza));
    set("KINGAKU", QVariant::fromValue(total));
    set("KARICODE", h.FieldByName(fn("HIMOKUCODE")).Value());
    set("QUANTITY", 1.0);
    set("PAYKIND", int(pkSeikyu));
    p.Post();
    const QVariant getudo = h.FieldByName(fn("GETUDO")).Value();
    const QVariant payNo = p.FieldByName(fn("DATANO")).Value();
    // PAYGETUDO of the bill's lines is taken from the CREDITGETUDO already in the payment line,
    // which this method does not set itself.
    const QVariant payGetudo = p.FieldByName(fn("CREDITGETUDO")).Value();
    TClientDataSet& w = m.MeisaiCltClone;
    for (w.First(); !w.Eof(); w.Next()) {
        RowWriter r(w);
        r.set("CREDITGETUDO", getudo);
        r.set("PAYDATANO", payNo);
        r.set("PAYGETUDO", payGetudo);
        r.set("PAYKIND", int(pkSeikyu));
        r.post();
    }
}

// The card fields of every line: the use month and repayment month of a
// purchase with a card repaid automatically, the month of a repayment into
// such a card; nothing for other lines.
void TMeisaiDatMod_Apply::SetCreditFields()
{
    TMeisaiDatMod& m = FMeisaiMod;
    const bool bill = m.DataStyle() == dsBill;
    const TDateEngine& engine = m.DatMod().DateEngine();
    TClientDataSet& w = m.MeisaiCltClone;
    zk::entry::FieldCache f(w);
    auto changed = [&](const char* name) { return !SameValue(f(name).Value(), f(name).OldValue()); };
    for (w.First(); !w.Eof(); w.Next()) {
        if (!f("CREDITGETUDO").IsNull()) {
            // A line keeps its months until its date or (expense) paying card changes.
            const bool moved = m.SyuSiIdo() == ssDeru && w.UpdateStatus() == TUpdateStatus::usModified &&
                               (changed("RECDATE") || changed("KASICODE"));
            if (!moved) continue;
        }
        const int kasi = intOf(f("KASICODE")), kari = intOf(f("KARICODE"));
        const QDate date = f("RECDATE").AsDate();
        // These start empty and are written at the end in any case, so a line whose card was
        // changed to an ordinary account loses its old months and goes back to pkNon.
        QVariant creditGetudo, payGetudo;
        int payKind = pkNon;
        // The paying side is tested first, so a payment from one such card into another counts as
        // a purchase with the first, not as a repayment of the second.
        if (kasi > 0 && IsCreditAutoPay(kasi)) {
            const QDate use = bill ? m.Getudo() : date.isValid() ? engine.GetGetudoDate(kasi, date) : QDate();
            int account = 0;
            QDate payDate, payMonth;
            // All three values are set together or not at all: when no payment date can be found,
            // the line is treated like one without a card.
            if (use.isValid() && GetPayKouzaDate(kasi, account, payDate, payMonth, use)) {
                creditGetudo = use;
                payGetudo = payMonth;
                payKind = bill ? pkSeikyu : pkNextMonth;
            }
        } else if (kari > 0 && IsCreditAutoPay(kari)) {
            // A repayment gets only its month and kind; PAYGETUDO stays empty. On a bill the month
            // is calculated from the card, elsewhere from the line's date.
            const QDate month = bill ? m.SimpleCalcPayGetudo(kari).toDate()
                                     : date.isValid() ? engine.GetGetudoDate(kari, date) : QDate();
            if (month.isValid()) {
                creditGetudo = month;
                payKind = bill ? pkSeikyu : pkManual;
            }
        }
        RowWriter r(w);
        r.set("CREDITGETUDO", creditGetudo);
        r.set("PAYGETUDO", payGetudo);
        r.set("PAYKIND", payKind);
        r.post();
    }
}

// True means locked, and the message has then already been shown. An unmodified row passes, so old
// lines may stand in the set as long as nobody touches them. With no valid lock date nothing is
// locked.
bool TMeisaiDatMod_Apply::IsLockedField(TClientDataSet& DataSet, const QString& FieldName, bool Month)
{
    const QDate lock = GetMainLockDate();
    if (!lock.isValid()) return false;
    const TUpdateStatus status = DataSet.UpdateStatus();
    if (status == TUpdateStatus::usUnmodified) return false;
    const TField& f = DataSet.FieldByName(FieldName);
    const bool inserted = status == TUpdateStatus::usInserted;
    if (inserted && f.IsNull()) return false;
    if (!f.IsNull() && lockedFrom(f.Value(), Month) <= lock) {
        zk::showMessage(kLockedNew);
        return true;
    }
    if (inserted) return false;
    // A modified row is tested by its stored value as well. With a lock at 31 March, moving a line
    // from 20 March to 5 April passes the test of the new date but is refused here, as it would
    // take the line out of the locked period.
    const QVariant old = f.OldValue();
    if (!IsNullValue(old) && lockedFrom(old, Month) <= lock) {
        zk::showMessage(kLockedChanged);
        return true;
    }
    return false;
}

// Deleted rows are in no cursor: their stored values are in the change log.
// A deleted row on a locked date would change the locked past as much as an
// edited one.
bool TMeisaiDatMod_Apply::CheckDeletedLocked(TClientDataSet& DataSet,
                                             std::initializer_list<std::pair<const char*, bool>> Fields)
{
    const QDate lock = GetMainLockDate();
    if (!lock.isValid() || !pending(DataSet)) return false;
    TDeltaDataSet delta = DataSet.Delta();
    for (delta.First(); !delta.Eof(); delta.Next()) {
        // Inserted and modified rows are left out because IsLockedField tests them through the
        // ordinary cursor.
        if (delta.UpdateStatus() != TUpdateStatus::usDeleted) continue;
        for (const auto& [name, month] : Fields) {
            const TDeltaField* f = delta.FindField(fn(name));
            if (f && !IsNullValue(f->OldValue()) && lockedFrom(f->OldValue(), month) <= lock) {
                zk::showMessage(kLockedChanged);
                return true;
            }
        }
    }
    return false;
}

bool TMeisaiDatMod_Apply::CheckLockedData()
{
    TMeisaiDatMod& m = FMeisaiMod;
    TClientDataSet& w = m.MeisaiCltClone;
    for (w.First(); !w.Eof(); w.Next())
        if (IsLockedField(w, fn("RECDATE"), false) || IsLockedField(w, fn("CREDITGETUDO"), true) ||
            IsLockedField(w, fn("RESERVEGETUDO"), true))
            return false;
    if (hasRow(m.MeisaiPayClt) && IsLockedField(m.MeisaiPayClt, fn("RECDATE"), false)) return false;
    if (hasRow(m.SiwakeHeaderClt) &&
        (IsLockedField(m.SiwakeHeaderClt, fn("RECDATE"), false) || IsLockedField(m.SiwakeHeaderClt, fn("GETUDO"), true)))
        return false;
    // Evaluation stops at the first hit, so the user gets a single message even when several
    // deleted rows are locked.
    return !CheckDeletedLocked(m.MeisaiClt, {{"RECDATE", false}, {"CREDITGETUDO", true}, {"RESERVEGETUDO", true}}) &&
           !CheckDeletedLocked(m.MeisaiPayClt, {{"RECDATE", false}}) &&
           !CheckDeletedLocked(m.SiwakeHeaderClt, {{"RECDATE", false}, {"GETUDO", true}});
}

void TMeisaiDatMod_Apply::SetStamps()
{
    TMeisaiDatMod& m = FMeisaiMod;
    TDatMod& dm = m.DatMod();
    // Stamping comes after the lock check on purpose. It modifies voucher lines the user never
    // touched, and IsLockedField would then no longer pass them as unmodified.
    dm.SetServerTime();
    if (hasRow(m.SiwakeHeaderClt)) dm.SetUserUpdateTime(m.SiwakeHeaderClt, false, true);
    // Direct and scheduled lines are rows of their own; a voucher is written
    // whole, so that a change another program made to any of its lines is
    // found by the guarded writes.
    const bool ownRows = m.DataStyle() == dsNormal || m.DataStyle() == dsReserve;
    dm.SetUserUpdateTimeAll(m.MeisaiCltClone, false, !ownRows);
    if (m.MeisaiPayClt.Active()) dm.SetUserUpdateTimeAll(m.MeisaiPayClt, false, false);
}

// The second transaction: every row with the card's automatic repayment,
// and the caller's work; all of it or nothing.
bool TMeisaiDatMod_Apply::ApplyDelta(const TCreditAutoPayList& inPayList, const std::function<void()>& inProc)
{
    TMeisaiDatMod& m = FMeisaiMod;
    TDatMod& dm = m.DatMod();
    if (m.SiwakeHeaderClt.Active() && m.SiwakeHeaderClt.RecordCount() > 1)
        throw zk::Exception(QStringLiteral("SiwakeHeaderClt.RecordCount > 1"));
    // Worked out before the write, because merging the change logs below would make every one of
    // these tests false.
    const bool updated = pending(m.SiwakeHeaderClt) || pending(m.MeisaiClt) || pending(m.MeisaiPayClt) ||
                         !inPayList.empty();
    {
        // An exception inside this block skips both the commit and the merge, so the edits stay
        // pending in the data sets while ApplyUpdatesExecute reports the error.
        DatModTransaction tx(dm);
        AddHinmeiUse();
        if (m.SiwakeHeaderClt.Active()) dm.DeltaApplyUpdates(TTableNo(1), m.SiwakeHeaderClt, m.SiwakeHeaderPrv(), false);
        {
            TDBUtility& applier = dm.DBUtility();
            applier.SetOmitGyoNo(m.DataStyle() == dsNormal);
            // The setting belongs to the shared DBUtility object. The guard resets it even when
            // the write fails, so it applies neither to the payment line below nor to later saves.
            const auto off = qScopeGuard([&applier] { applier.SetOmitGyoNo(false); });
            dm.DeltaApplyUpdates(TTableNo(2), m.MeisaiClt, m.MeisaiPrv(), false);
        }
        if (IsBillDeru() && m.MeisaiPayClt.Active())
            dm.DeltaApplyUpdates(TTableNo(2), m.MeisaiPayClt, m.MeisaiPayPrv(), false);
        dm.DoApplyCreditAutoPay(inPayList);
        // Runs before the commit, so an exception from the caller's work undoes the voucher's rows
        // too.
        if (inProc) inProc();
        tx.commit();
    }
    // Only after the commit may the logs be merged; doing it earlier would lose the record of what
    // still has to be written if the transaction failed.
    for (TClientDataSet* ds : {&m.SiwakeHeaderClt, &m.MeisaiClt, &m.MeisaiPayClt})
        if (ds->Active()) ds->MergeChangeLog();
    return updated;
}

// Which items were used with which categories, for the input assistant.
void TMeisaiDatMod_Apply::AddHinmeiUse()
{
    TMeisaiDatMod& m = FMeisaiMod;
    if (!pending(m.MeisaiClt)) return;
    TDatMod& dm = m.DatMod();
    const TSyuSiIdo page = m.SyuSiIdo();
    // A separate cursor, so that this walk moves neither the grid nor the working copy.
    TClientDataSet all;
    all.CloneCursor(m.MeisaiClt, true);
    zk::entry::FieldCache f(all);
    for (all.First(); !all.Eof(); all.Next()) {
        const TUpdateStatus status = all.UpdateStatus();
        if (status != TUpdateStatus::usInserted && status != TUpdateStatus::usModified) continue;
        // A new line counts as changed in every field. An edited line counts only where the value
        // differs from the stored one, so correcting just an amount records no further use.
        auto changed = [&](const char* name) {
            return status == TUpdateStatus::usInserted || !SameValue(f(name).Value(), f(name).OldValue());
        };
        const int hinmei = intOf(f("HINMEICODE"));
        // The category stands on the paying side for income and on the receiving side for
        // expenses. The account page may have it on either, so there both sides are recorded.
        if ((page == ssIri || page == ssKouza) && (changed("KASICODE") || changed("HINMEICODE")))
            AddHimokuHinmeiList(dm, intOf(f("KASICODE")), false, hinmei);
        if ((page == ssDeru || page == ssKouza) && (changed("KARICODE") || changed("HINMEICODE")))
            AddHimokuHinmeiList(dm, intOf(f("KARICODE")), true, hinmei);
    }
}

// ---------------------------------------------------------------- moving a voucher to another month

bool TMeisaiDatMod::DoChangeGetudo(const QDate& inNewGetudo)
{
    TClientDataSet& h = SiwakeHeaderClt;
    // Returns true without moving anything when there is no voucher with lines or when edits are
    // unsaved. The method relies on a clean header: CancelUpdates below would otherwise throw away
    // the user's own changes along with the month.
    if (!hasRow(h) || !hasRow(MeisaiClt) || isEditing(h) || h.ChangeCount() > 0 || isEditing(MeisaiClt) ||
        MeisaiClt.ChangeCount() > 0)
        return true;
    // The month comes as a calendar month: the month-change dialog has
    // already turned the fiscal year and month the user chose into it.
    // Reading it as fiscal once more would move the voucher a year off
    // whenever the book does not close in December or shifts its year names.
    if (!inNewGetudo.isValid()) return false;
    // Months are stored as their first day, so 15 July becomes 1 July.
    const QDate getudo(inNewGetudo.year(), inNewGetudo.month(), 1);
    // The new month is posted before the lock test because IsLockedField works from the row's
    // update status and its old value, which the change log supplies only after a post.
    h.Edit();
    h.FieldByName(fn("GETUDO")).SetValue(getudo);
    h.Post();
    // The header has no lock mark of its own: a month that is locked may be
    // neither left nor entered, as the save checks a voucher's month.
    if (TMeisaiDatMod_Apply::IsLockedField(h, fn("GETUDO"), true)) {
        h.CancelUpdates();
        return false;
    }
    try {
        // Only the header row is stamped and written; the lines are not touched by the move.
        m_dm.SetUserUpdateTime(h, true, true);
        DatModTransaction tx(m_dm);
        m_dm.DeltaApplyUpdates(TTableNo(1), h, *m_headerPrv, false);
        tx.commit();
        h.MergeChangeLog();
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
        // Puts the stored month back, so the screen does not show a move that was never written.
        h.CancelUpdates();
        return false;
    }
    return true;
}
