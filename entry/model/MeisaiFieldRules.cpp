// The entry model's per-line rules: field events and text handlers of the
// lines, the voucher header and the payment line, the partner and tax
// defaults of a changed code, the account page's debit and credit amounts,
// edit rights and empty lines.
#include "MeisaiDatMod.h"

#include "CommonState.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "HimokuListMaker.h"
#include "MeisaiDatModInternal.h"
#include "ProjectUtil.h"
#include "Prompt.h"

#include <QScopeGuard>

using namespace zk::ds;
using zk::Currency;
using zk::entry::boolOf;
using zk::entry::FlagScope;
using zk::entry::fn;
using zk::entry::isEditing;
using zk::entry::gakuOf;
using zk::entry::intOf;
using zk::entry::textOf;

namespace {

const QString kOtherMode =
    QStringLiteral("他の画面、もしくは、レシート入力など\r他のモードで入力されたデータはは変更できません。");
const QString kLockedData = QStringLiteral("編集ロックされたデータは変更できません。");
const QString kLockedDay = QStringLiteral("編集ロックされた日付です。");
const QString kLockedInput = QStringLiteral("ロックされた日付のデータは入力できません。");

// Writes a value into a field of another dataset of the model only when it
// differs, editing and posting the row when it was not being edited.
void writeIfDifferent(TClientDataSet& ds, const QString& fieldName, const QVariant& value)
{
    if (!ds.Active()) return;
    TField* f = ds.FindField(fieldName);
    if (!f) return;
    if (!isEditing(ds) && ds.IsEmpty()) return;
    const QVariant old = f->Value();
    // NULL is compared separately from the value: two NULLs count as equal, and NULL against a
    // real value is a change even where the variants might compare alike.
    if (old.isNull() == value.isNull() && (old.isNull() || old == value)) return;
    // A row that someone else is already editing is left open, so its owner decides whether to
    // post or cancel it.
    const bool wasBrowsing = !isEditing(ds);
    if (wasBrowsing) ds.Edit();
    f->SetValue(value);
    if (wasBrowsing) ds.Post();
}

// A leading apostrophe makes the text a name, never a code.
QString stripApostrophe(const QString& text, bool& codeAllowed)
{
    // With code entry on, 12 is looked up as a code, while '12 loses its apostrophe and is kept as
    // the name 12.
    if (text.startsWith(u'\'')) {
        codeAllowed = false;
        return text.mid(1);
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------- line field events

void TMeisaiDatMod::MeisaiCltRECDATEChange(TField& Sender)
{
    // While the model itself is filling fields, neither the totals nor the listener react. The
    // caller that set the flag reports the change once it is done.
    if (FNowSetMeisaiData) return;
    static const QStringList sumFields{QStringLiteral("RECDATE"), QStringLiteral("KARICODE"),
                                       QStringLiteral("KASICODE"), QStringLiteral("KINGAKU"),
                                       QStringLiteral("AITECODE"), QStringLiteral("SELFCODE")};
    if (sumFields.contains(Sender.FieldName().toUpper())) FNeedSumRefresh = true;
    if (OnMeisaiFieldChange) OnMeisaiFieldChange(Sender);
}

void TMeisaiDatMod::MeisaiCltRECDATEValidate(TField& Sender)
{
    // The date is refused before it is taken: Abort throws after the message. An empty date
    // passes.
    if (Sender.IsNull() || !IsLockedDate(Sender.AsDate())) return;
    zk::showMessage(kLockedInput);
    Abort();
}

void TMeisaiDatMod::MeisaiCltKariGakuChange(TField& Sender)
{
    if (FNowSetMeisaiData) return;
    FNeedSumRefresh = true;
    DoMeisaiCltKariGakuChange(Sender);
}

void TMeisaiDatMod::MeisaiCltKARICODEChange(TField& Sender)
{
    // Filling in the partner changes the opposite code, which would come back here. FState lets
    // only the first change through, so the default of one side cannot set off a default for the
    // other.
    if (FState != msNormal) return;
    {
        FState = msAiteCode;
        const auto restore = qScopeGuard([this] { FState = msNormal; });
        FlagScope now(FNowSetMeisaiData, true);
        partnerAndTaxDefaults(Sender);
    }
    // This call has to stay outside the block above. Inside it FNowSetMeisaiData is still set and
    // the change would be dropped.
    MeisaiCltRECDATEChange(Sender);
}

// Works on the row of the changed code. A cleared or non-positive code changes nothing, so
// emptying one side leaves the partner and the tax fields as they were.
void TMeisaiDatMod::partnerAndTaxDefaults(TField& Sender)
{
    const int code = intOf(Sender);
    if (code <= 0) return;
    TClientDataSet& ds = Sender.DataSet();
    TField& kari = ds.FieldByName(fn("KARICODE"));
    TField& kasi = ds.FieldByName(fn("KASICODE"));
    const bool isKari = &Sender == &kari;
    auto empty = [](const TField& f) { return intOf(f) <= 0; };
    // The other side takes the category's own partner account, or the voucher's.
    auto partner = [&](TField& other) {
        if (FDataStyle == dsNormal) {
            PHimokuData rec = nullptr;
            // Partner codes below 100 are not used, and neither is the category itself, which
            // would put the same code on both sides. Code 250 with partner 120 fills in 120; with
            // partner 250 the other side stays empty.
            if (TryGetHimokuData(code, rec) && rec->AiteCode >= 100 && rec->AiteCode != code)
                other.SetValue(rec->AiteCode);
        } else if (FDataStyle == dsReceipt || FDataStyle == dsFree) {
            if (FRecAiteCODE > 0) other.SetValue(FRecAiteCODE);
        }
    };
    if (isKari) {
        // A partner already chosen is kept. On an income page the debit side holds the account and
        // the credit side the income category (see codeListFor), so picking an account must not
        // fill in a category.
        if (empty(kasi) && FSyuSiIdo != ssIri) partner(kasi);
        PHimokuData rec = nullptr;
        // Tax defaults come only from an expense category on the debit side, and they replace what
        // the line had each time that code changes.
        if (TryGetHimokuData(code, rec) && rec->SyuSiIdo == ssDeru && rec->Zeiatukai < zaDontCare) {
            ds.FieldByName(fn("ZEIATUKAI")).SetValue(int(rec->Zeiatukai));
            const TField& date = ds.FieldByName(fn("RECDATE"));
            // The rate depends on the date of the line, so RECDATE is read first. A line without a
            // date passes an invalid QDate.
            const QVariant rate = GetHimokuZeiritu(rec, date.IsNull() ? QDate() : date.AsDate());
            ds.FieldByName(fn("ZEIRITU")).SetValue(QVariant::fromValue(Currency::fromDouble(rate.toDouble())));
        }
    } else if (empty(kari) && FSyuSiIdo != ssDeru) {
        // The mirror case: on an expense page the credit side holds the account, and the expense
        // category on the debit side is left for the user to choose.
        partner(kari);
    }
}

void TMeisaiDatMod::DoMeisaiCltKariGakuChange(TField& Sender)
{
    // Turns an amount typed in the debit or credit column of an account page into KINGAKU plus the
    // two codes. With own code 101, partner 205 and 3000 in KariGaku, KINGAKU becomes 3000,
    // KasiGaku is emptied, KARICODE is 101 and KASICODE 205. The same amount in KasiGaku gives the
    // codes the other way round.
    if (FSyuSiIdo != ssKouza) return;
    TClientDataSet& ds = Sender.DataSet();
    {
        // Clearing the opposite amount is a change of an amount field too. Without the flag it
        // would be handled as typed input, overwrite KINGAKU with NULL and swap the sides.
        FlagScope now(FNowSetMeisaiData, true);
        ds.FieldByName(fn("KINGAKU")).SetValue(Sender.Value());
        // Bills and prepaid vouchers take their own account from the voucher header, other styles
        // from the page. Without one the side is written as NULL, not 0.
        const int own = FDataStyle == dsBill || FDataStyle == dsPrePayed ? headerHimokuCode() : FNormalHimokuCODE;
        const QVariant ownCode = own > 0 ? QVariant(own) : QVariant();
        const QVariant aite = ds.FieldByName(fn("AiteCode")).Value();
        const bool debit = Sender.FieldName().compare(QStringLiteral("KariGaku"), Qt::CaseInsensitive) == 0;
        ds.FieldByName(fn(debit ? "KasiGaku" : "KariGaku")).Clear();
        ds.FieldByName(fn("KARICODE")).SetValue(debit ? ownCode : aite);
        ds.FieldByName(fn("KASICODE")).SetValue(debit ? aite : ownCode);
    }
    // The listener is called after the flag is restored and sees the finished line, with all its
    // dependent fields in place.
    if (OnMeisaiFieldChange) OnMeisaiFieldChange(Sender);
}

void TMeisaiDatMod::AiteHimokuCodeSet(TField& inTargetFiled, const QVariant& inCode)
{
    if (FDataStyle != dsNormal) return;
    TClientDataSet& ds = inTargetFiled.DataSet();
    // The debit side is compared with the page's category to find out which side is the page's
    // own. With own code 101 on the debit side, a new AiteCode 301 goes to KASICODE and a new
    // SelfCode 102 to KARICODE. If the debit side holds something else, both go the other way.
    const bool kariIsOwn = intOf(ds.FieldByName(fn("KARICODE"))) == FNormalHimokuCODE;
    const bool aite = inTargetFiled.FieldName().compare(QStringLiteral("AiteCode"), Qt::CaseInsensitive) == 0;
    // The partner goes to the side that is not the page's category, the own code to the side that is.
    const bool toKari = aite ? !kariIsOwn : kariIsOwn;
    ds.FieldByName(fn(toKari ? "KARICODE" : "KASICODE")).SetValue(inCode);
}

int TMeisaiDatMod::headerHimokuCode() const
{
    // A header row still being inserted counts as present even if the dataset is otherwise empty.
    // Callers get 0 for both a missing header and an empty code.
    return SiwakeHeaderClt.Active() && (isEditing(SiwakeHeaderClt) || !SiwakeHeaderClt.IsEmpty())
               ? intOf(SiwakeHeaderClt.FieldByName(fn("HIMOKUCODE")))
               : 0;
}

// ---------------------------------------------------------------- line text handlers

const TPHimokuArray& TMeisaiDatMod::codeListFor(const TField& field) const
{
    // On income and expense pages one side offers accounts and the other the categories of that
    // page. Other pages offer the same visible list on both sides.
    const bool kari = field.FieldName().compare(QStringLiteral("KARICODE"), Qt::CaseInsensitive) == 0;
    switch (FSyuSiIdo) {
    case ssIri: return kari ? KouzaHimokuList : IriHimokuList;
    case ssDeru: return kari ? DeruHimokuList : KouzaHimokuList;
    default: return VisibleHimokuList;
    }
}

void TMeisaiDatMod::MeisaiCltKARICODESetText(TField& Sender, const QString& Text)
{
    // Text is ignored outside an edit, and also while MeisaiCltHinmeiNameSetText is writing its
    // own fields.
    if (!isEditing(Sender.DataSet()) || FNowSetNameField) return;
    if (Text.isEmpty()) {
        Sender.Clear();
        return;
    }
    const TPHimokuArray& list = codeListFor(Sender);
    if (FCodeMode && IsNumberText(Text)) {
        const int code = Text.toInt();
        if (code < 100) return;  // the program's own codes are never typed
        // A number that is not in the list of this side empties the field, whereas an unknown name
        // further down leaves the old code standing.
        if (GetHimokuPos(code, list) < 0) Sender.Clear();
        else Sender.SetValue(code);
        return;
    }
    // With code entry off, digits arrive here too and are looked up as a name.
    const int code = GetHimokuCodeByName(Text, list);
    if (code >= 0) Sender.SetValue(code);
}

void TMeisaiDatMod::MeisaiCltKINGAKUSetText(TField& Sender, const QString& Text)
{
    // Blank text is stored as NULL rather than as an amount of 0.
    if (Text.trimmed().isEmpty()) Sender.Clear();
    else Sender.SetValue(QVariant::fromValue(Currency::parse(Text)));
}

void TMeisaiDatMod::MeisaiCltRESERVEDGetText(TField& Sender, QString& Text)
{
    // An empty mark reads as posted.
    const bool auto_ = FDataStyle == dsAutoRegister;
    Text = !Sender.IsNull() && Sender.AsBoolean() ? (auto_ ? QStringLiteral("記帳しない") : QStringLiteral("未"))
                              : (auto_ ? QStringLiteral("記帳する") : QStringLiteral("済"));
}

void TMeisaiDatMod::MeisaiCltRESERVEDSetText(TField& Sender, const QString& Text)
{
    // The mark cannot be typed in automatic entries. Elsewhere a text found in neither list leaves
    // the field unchanged. Both short texts shown by MeisaiCltRESERVEDGetText are in the lists, so
    // a displayed value can be entered again.
    if (FDataStyle == dsAutoRegister) return;
    static const QStringList posted{QStringLiteral("済み"), QStringLiteral("済"), QStringLiteral("記帳済み"),
                                    QStringLiteral("記帳する"), QString(), QStringLiteral("0")};
    static const QStringList reserved{QStringLiteral("未"), QStringLiteral("未記帳"), QStringLiteral("記帳しない"),
                                      QStringLiteral("1")};
    if (posted.contains(Text)) Sender.SetValue(false);
    else if (reserved.contains(Text)) Sender.SetValue(true);
}

void TMeisaiDatMod::MeisaiCltZEIATUKAISetText(TField& Sender, const QString& Text)
{
    // Any text that is not recognised ends as zaNon; the old handling is not kept.
    int v = zaNon;
    if (Text == QStringLiteral("内税") || Text == QStringLiteral("内") || Text == QStringLiteral("1")) v = zaUti;
    else if (Text == QStringLiteral("外税") || Text == QStringLiteral("外") || Text == QStringLiteral("2")) v = zaSoto;
    Sender.SetValue(v);
}

void TMeisaiDatMod::MeisaiCltPAYGETUDOGetText(TField& Sender, QString& Text)
{
    const QDate d = Sender.IsNull() ? QDate() : Sender.AsDate();
    // Only year and month are shown, without a leading zero: a date in May 2024 reads 2024年5月.
    Text = d.isValid() ? QStringLiteral("%1年%2月").arg(d.year()).arg(d.month()) : QString();
}

void TMeisaiDatMod::MeisaiCltPAYGETUDOSetText(TField& Sender, const QString& Text)
{
    if (Text.trimmed().isEmpty()) {
        Sender.Clear();
        return;
    }
    try {
        Sender.SetValue(NenGetuStrToDate(Text));
    } catch (const zk::EConvertError&) {
        // Text that cannot be read as a month empties the field instead of passing the error on.
        // Other exceptions still propagate.
        Sender.Clear();
    }
}

void TMeisaiDatMod::MeisaiCltHinmeiNameGetText(TField& Sender, QString& Text)
{
    TClientDataSet& ds = Sender.DataSet();
    Text = textOf(&Sender);
    // Lines of item 1 show their rate behind the name, for example (10%) when ZEIRITU displays as
    // 10. This changes the displayed text only, not the stored name.
    if (intOf(ds.FindField(fn("HINMEICODE"))) == 1)
        Text += QStringLiteral(" (") + ds.FieldByName(fn("ZEIRITU")).DisplayText() + QStringLiteral("%)");
}

void TMeisaiDatMod::MeisaiCltHinmeiNameSetText(TField& Sender, const QString& Text)
{
    // One handler serves the item, shop and person names. Each ends in one of three states: a
    // known code with its name, code 0 with no name, or code -1 with a name that the save still
    // has to register.
    if (FNowSetNameField) return;
    const QString name = Sender.FieldName().toUpper();
    const char* codeName = name == QStringLiteral("HINMEINAME")   ? "HINMEICODE"
                           : name == QStringLiteral("SHOPNAME")   ? "SHOPCODE"
                           : name == QStringLiteral("PERSONNAME") ? "PERSONCODE"
                                                                  : nullptr;
    if (!codeName) return;
    // The first letter of the code field selects the master table: H gives 4, S gives 5 and P
    // gives 6.
    const TTableNo table = codeName[0] == 'H' ? 4 : codeName[0] == 'S' ? 5 : 6;
    TClientDataSet& ds = Sender.DataSet();
    TField& code = ds.FieldByName(fn(codeName));
    // Writing the code and the name below must not be taken for typed text, so the flag covers the
    // rest of the handler, including the early returns.
    FlagScope guard(FNowSetNameField, true);
    bool codeAllowed = FCodeMode;
    const QString text = stripApostrophe(Text, codeAllowed);
    auto clear = [&] {
        code.SetValue(0);
        Sender.Clear();
    };
    if (text.isEmpty()) {
        clear();
        return;
    }
    if (codeAllowed && IsNumberText(text)) {
        const int c = text.toInt();
        const QString found = GetMasterName(m_dm, table, c, true);
        // An unknown number is not kept as a name: both the code and the name are emptied.
        if (found.isEmpty()) {
            clear();
            return;
        }
        THinmeiRec rec;
        rec.Clear();
        // Only items have presets to load. For a shop or a person the record stays cleared apart
        // from its code and name.
        if (table == 4) GetHinmeiRec(m_dm, c, rec);
        rec.CODE = c;
        rec.Name = found;
        PostData(&code, kkChange, false, false, c, true, true, found, QVariant(), rec);
        return;
    }
    // A new or unresolved name: the save registers it and puts its code in place.
    Sender.SetValue(text);
    code.SetValue(-1);
}

// ---------------------------------------------------------------- header and payment line

void TMeisaiDatMod::copyToList(const QString& fieldName, const QVariant& value)
{
    // A list that is closed, empty or lacks the field is passed over silently, so the header
    // handlers can call this without checking.
    writeIfDifferent(ReceiptListClt, fieldName, value);
}

void TMeisaiDatMod::SiwakeHeaderCltRECDATEChange(TField& Sender)
{
    if (FDataStyle == dsReceipt) {
        // For receipts the voucher date also becomes the date of the page, which CheckNeedAppend
        // later tests against the lock.
        FNormalDate = Sender.IsNull() ? QDate() : Sender.AsDate();
        copyToList(Sender.FieldName(), Sender.Value());
    } else if (FDataStyle == dsPrePayed) {
        copyToList(Sender.FieldName(), Sender.Value());
    }
}

void TMeisaiDatMod::SiwakeHeaderCltHIMOKUCODEChange(TField& Sender)
{
    if (FDataStyle != dsBill && FDataStyle != dsPrePayed && FDataStyle != dsPrePayedPopup) return;
    // -1 stands for no account. The list is updated for an emptied code as well, but SetDenpyoInfo
    // runs only for a real one.
    FKouzaCODE = Sender.IsNull() ? -1 : Sender.AsInteger();
    copyToList(Sender.FieldName(), Sender.Value());
    if (FKouzaCODE > 0) SetDenpyoInfo(FKouzaCODE);
}

void TMeisaiDatMod::SiwakeHeaderCltSHOPCODEChange(TField& Sender)
{
    if (FDataStyle != dsReceipt) return;
    FShopCODE = Sender.IsNull() ? -1 : Sender.AsInteger();
    copyToList(Sender.FieldName(), Sender.Value());
}

void TMeisaiDatMod::SiwakeHeaderCltAutoPayChange(TField& Sender)
{
    const int autoPay = intOf(Sender);
    // This runs before the payment line is read below, so that the list receives the values as
    // they stand after it.
    if (autoPay == 1) SetPayKouzaDate(headerHimokuCode(), Getudo());
    copyToList(Sender.FieldName(), Sender.Value());
    if (FDataStyle != dsBill) return;
    // Unless automatic payment is on and a payment line exists, pay() yields NULL, and the date,
    // account and month of payment are emptied in the list.
    const bool paid = autoPay == 1 && MeisaiPayClt.Active() && (isEditing(MeisaiPayClt) || !MeisaiPayClt.IsEmpty());
    auto pay = [&](const char* name) { return paid ? MeisaiPayClt.FieldByName(fn(name)).Value() : QVariant(); };
    copyToList(QStringLiteral("PayDate"), pay("RECDATE"));
    copyToList(QStringLiteral("PayKouza"), pay("KASICODE"));
    copyToList(QStringLiteral("PayGetudo"), pay("PAYGETUDO"));
}

void TMeisaiDatMod::MeisaiPayCltRECDATEChange(TField& Sender)
{
    // The list row repeats the payment date, so a change in the payment line is carried over at
    // once; the handler below does the same for the account.
    if (FDataStyle == dsBill) copyToList(QStringLiteral("PayDate"), Sender.Value());
}

void TMeisaiDatMod::MeisaiPayCltKASICODEChange(TField& Sender)
{
    if (FDataStyle == dsBill) copyToList(QStringLiteral("PayKouza"), Sender.Value());
}

// The card of a bill's header, or the payment account of its payment line:
// an account of the book, a card for the header, not the card itself for
// the payment. Anything else leaves the field empty.
void TMeisaiDatMod::SiwakeHeaderCltHIMOKUCODESetText(TField& Sender, const QString& Text)
{
    // Clear and SetValue below change the field while its text is being handled; the flag stops
    // any call that comes back here.
    if (FSending) return;
    FlagScope sending(FSending, true);
    // Clearing first means that each refusal below can simply return and leave the field empty.
    Sender.Clear();
    if (Text.isEmpty()) return;
    bool isNumber = false;
    // Numbers are accepted here whether or not code entry is on, unlike in the handler for the
    // codes of a line.
    int code = Text.toInt(&isNumber);
    if (!isNumber) code = GetHimokuCodeByName(Text, VisibleHimokuList);
    // The list is checked first, so the database is asked for the kind of account only when the
    // code belongs to the book.
    if (code < 100 || GetHimokuPos(code, KouzaHimokuList) < 0) return;
    const bool header = &Sender.DataSet() == &SiwakeHeaderClt;
    if (header && GetHimokuBunruiDB(m_dm, code) != 59) return;
    if (!header && code == headerHimokuCode()) return;
    Sender.SetValue(code);
}

void TMeisaiDatMod::SiwakeHeaderCltShopNameSetText(TField& Sender, const QString& Text)
{
    TClientDataSet& ds = Sender.DataSet();
    TField& code = ds.FieldByName(fn("SHOPCODE"));
    bool codeAllowed = FCodeMode;
    const QString text = stripApostrophe(Text, codeAllowed);
    if (text.isEmpty() || (codeAllowed && IsNumberText(text))) {
        // Empty text and 0 skip the lookup. An unknown number ends the same way, with code 0 and
        // no name.
        const int c = text.isEmpty() ? 0 : text.toInt();
        const QString found = c ? GetMasterName(m_dm, 5, c, true) : QString();
        code.SetValue(found.isEmpty() ? 0 : c);
        Sender.SetValue(found);
        return;
    }
    Sender.SetValue(text);
    code.SetValue(-1);
}

// ---------------------------------------------------------------- edit rights and empty lines

bool TMeisaiDatMod::MeisaiIsOtherMode()
{
    // Having no line counts as not belonging to another mode. A line being inserted does count as
    // a line.
    if (!MeisaiClt.Active() || (MeisaiClt.IsEmpty() && !isEditing(MeisaiClt))) return false;
    return IsOtherModeData(FSyuSiIdo, FDataStyle, intOf(MeisaiClt.FieldByName(fn("ORIGIN"))),
                           intOf(MeisaiClt.FieldByName(fn("STYLE"))));
}

bool TMeisaiDatMod::IsCanEdit()
{
    return IsCanEdit(MeisaiClt);
}

bool TMeisaiDatMod::IsCanEdit(TClientDataSet& inDataSet)
{
    // The silent test, also used when a choice is written to all lines. No line means nothing
    // stands in the way, and a missing FIXED, ORIGIN or STYLE reads as false or 0. Dates are not
    // looked at here; AskCanEdit does that.
    if (!inDataSet.Active() || (inDataSet.IsEmpty() && !isEditing(inDataSet))) return true;
    if (boolOf(inDataSet.FindField(fn("FIXED")))) return false;
    return !IsOtherModeData(FSyuSiIdo, FDataStyle, intOf(inDataSet.FindField(fn("ORIGIN"))),
                            intOf(inDataSet.FindField(fn("STYLE"))));
}

bool TMeisaiDatMod::AskCanEdit(TClientDataSet& inDataSet)
{
    // A dataset without ORIGIN is let through unchecked and not yet in edit mode; AskAppendEdit
    // calls Edit itself afterwards.
    if (!inDataSet.FindField(fn("ORIGIN"))) return true;
    const bool hasLine = inDataSet.Active() && (!inDataSet.IsEmpty() || isEditing(inDataSet));
    if (hasLine) {
        if (IsOtherModeData(FSyuSiIdo, FDataStyle, intOf(inDataSet.FindField(fn("ORIGIN"))),
                            intOf(inDataSet.FindField(fn("STYLE"))))) {
            zk::showMessage(kOtherMode);
            return false;
        }
        // Where the dataset has FIXED, that mark alone decides about the lock. The date is
        // consulted only in datasets without it.
        if (const TField* fixed = inDataSet.FindField(fn("FIXED"))) {
            if (boolOf(fixed)) {
                zk::showMessage(kLockedData);
                return false;
            }
        } else {
            // A line that was added and not yet saved stays editable whatever its date.
            if (inDataSet.UpdateStatus() == TUpdateStatus::usInserted) return true;
            const TField* date = inDataSet.FindField(fn("RECDATE"));
            if (date && !date->IsNull() && IsLockedDate(date->AsDate())) {
                zk::showMessage(kLockedData);
                return false;
            }
        }
    } else if (IsFixNormalDate()) {
        zk::showMessage(kLockedDay);
        return false;
    }
    if (inDataSet.Active()) inDataSet.Edit();
    return true;
}

bool TMeisaiDatMod::AskAppendEdit(TClientDataSet& inDataSet, TKakiKata inKakikata, bool inAutoAppend)
{
    // kkAuto appends only when the caller allows it, and kkAppend does so regardless. Both skip
    // AskCanEdit, since they do not ask to change the line the cursor is on.
    if (inKakikata == kkAppend || (inKakikata == kkAuto && inAutoAppend)) {
        AppendDataSet(inDataSet, true);
    } else if (!AskCanEdit(inDataSet)) {
        return false;
    }
    // AppendDataSet may have stopped on an existing empty line instead of adding one, and that
    // line still has to be opened.
    inDataSet.Edit();
    return true;
}

void TMeisaiDatMod::AppendDataSet(TClientDataSet& inDataSet, bool inForceApend)
{
    // Moves to the end and reuses an empty last line, so repeated calls do not pile up blank
    // lines.
    inDataSet.Last();
    if (inDataSet.IsEmpty() || !IsEmptyRec(inDataSet, FSyuSiIdo, FDataStyle, inForceApend)) inDataSet.Append();
}

bool TMeisaiDatMod::IsEmptyRec(TClientDataSet& inDataSet, TSyuSiIdo inSyuSiIdo, TDataStyle inDataStyle,
                               bool inForceApend)
{
    auto f = [&inDataSet](const char* name) { return inDataSet.FindField(fn(name)); };
    // Fields the dataset lacks read as empty. For receipts the shop name does not count as input,
    // because there the shop is chosen in the voucher header.
    bool empty = gakuOf(f("KINGAKU")).isZero() && gakuOf(f("KariGaku")).isZero() && gakuOf(f("KasiGaku")).isZero() &&
                 textOf(f("HinmeiName")).isEmpty() && textOf(f("PersonName")).isEmpty() &&
                 textOf(f("BIKOU")).isEmpty() && (inDataStyle == dsReceipt || textOf(f("ShopName")).isEmpty());
    // In these styles a date on the line is input in itself, so a line holding nothing but a date
    // is not empty.
    if (inDataStyle == dsBill || inDataStyle == dsFree || inDataStyle == dsPrePayed) {
        const TField* date = f("RECDATE");
        empty = empty && (!date || date->IsNull());
    }
    // On income and expense pages a line with only a category counts as empty unless inForceApend
    // is set. With KARICODE 205 alone on an expense page, the result is true without the flag and
    // false with it, so AppendDataSet then adds a new line.
    if (inDataStyle == dsNormal && (inSyuSiIdo == ssIri || inSyuSiIdo == ssDeru) && !inForceApend) return empty;
    if (!empty) return false;
    switch (inSyuSiIdo) {
    // What counts here is the side the user fills in: the credit category for income, the debit
    // category for expenses and the partner on account pages. The remaining cases need both sides
    // to be empty.
    case ssIri: return intOf(f("KASICODE")) <= 0;
    case ssDeru: return intOf(f("KARICODE")) <= 0;
    case ssKouza:
        if (inDataStyle == dsNormal || inDataStyle == dsBill || inDataStyle == dsPrePayed)
            return intOf(f("AiteCode")) <= 0;
        [[fallthrough]];
    default: return intOf(f("KARICODE")) <= 0 && intOf(f("KASICODE")) <= 0;
    }
}

bool TMeisaiDatMod::IsFixNormalDate() const
{
    // Only the normal page has one date for the whole page that can block input; a page without a
    // valid date is not locked.
    return FDataStyle == dsNormal && FNormalDate.isValid() && IsLockedDate(FNormalDate);
}

void TMeisaiDatMod::CheckNeedAppend()
{
    const bool noLines = !MeisaiClt.Active() || MeisaiClt.IsEmpty();
    if ((FDataStyle == dsNormal || FDataStyle == dsReceipt) && FNormalDate.isValid())
        FNeedAppend = noLines && !IsLockedDate(FNormalDate);
    else
        FNeedAppend = noLines;
}
