/*
 * Puts a chosen value into the current line, a new line or all lines that may be edited, posting
 * each line as it goes. PostData picks the lines and opens them, writeValue fits the choice to the
 * kind of field and fills the fields that depend on it, and PostDataHinmei adds the presets of an
 * item. The target field serves only for its name, so the value lands in the dataset that was
 * passed in. NeedCalcSum gathers over the lines and is only raised here. A failure reaches the
 * caller as an exception.
 */
#include "MeisaiDatModSelecter.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "MeisaiDatMod.h"
#include "MeisaiDatModInternal.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QScopeGuard>

using namespace zk::ds;
using zk::entry::fn;
using zk::entry::gakuOf;
using zk::entry::isEditing;
using zk::entry::intOf;

namespace {

bool sameName(const QString& a, const char* b) { return a.compare(fn(b), Qt::CaseInsensitive) == 0; }

}  // namespace

void TMeisaiDatMod_Selecter::PostData(TField& inTargetFiled, TKakiKata inKakikata, bool inAutoAppend, bool inALL,
                                      int inCode, bool inSetQuantity, bool inSetKingaku, const QString& inName,
                                      const QVariant& inValue, const THinmeiRec& inHinmeiRec,
                                      TClientDataSet& TargetDataSet, bool& NeedCalcSum)
{
    const QString fieldName = inTargetFiled.FieldName();
    if (!inALL) {
        const bool wasEditing = isEditing(TargetDataSet);
        // AskAppendEdit either opens a new line or checks the right to change the current one. It
        // has already told the user why it refuses, so Abort ends the call without a second
        // message.
        if (!FMeisaiMod.AskAppendEdit(TargetDataSet, inKakikata, inAutoAppend)) Abort();
        try {
            writeValue(TargetDataSet, fieldName, inCode, inSetQuantity, inSetKingaku, inName, inValue, inHinmeiRec,
                       NeedCalcSum);
            TargetDataSet.Post();
        } catch (...) {
            // A refused value leaves the line as it was before the choice.
            if (!wasEditing) TargetDataSet.Cancel();
            throw;
        }
        return;
    }
    if (!TargetDataSet.Active() || TargetDataSet.IsEmpty()) return;
    TWaitCursor wait;
    FMeisaiMod.SetGyoSetting(true);
    // The guard switches the setting off even when a line throws halfway through the pass.
    const auto done = qScopeGuard([this] { FMeisaiMod.SetGyoSetting(false); });
    // A line still being edited has to be settled before the loop moves the cursor.
    TargetDataSet.CheckBrowseMode();
    for (TargetDataSet.First(); !TargetDataSet.Eof(); TargetDataSet.Next()) {
        // Lines that may not be edited are skipped silently, while the single-line path above
        // shows a message and stops.
        if (!FMeisaiMod.IsCanEdit(TargetDataSet)) continue;
        TargetDataSet.Edit();
        try {
            writeValue(TargetDataSet, fieldName, inCode, inSetQuantity, inSetKingaku, inName, inValue, inHinmeiRec,
                       NeedCalcSum);
            TargetDataSet.Post();
        } catch (...) {
            // Only the failing line is undone. If the third of five lines throws, the first two
            // stay posted and the last two are not reached.
            TargetDataSet.Cancel();
            throw;
        }
    }
}

void TMeisaiDatMod_Selecter::writeValue(TClientDataSet& ds, const QString& fieldName, int inCode, bool inSetQuantity,
                                        bool inSetKingaku, const QString& inName, const QVariant& inValue,
                                        const THinmeiRec& inHinmeiRec, bool& NeedCalcSum)
{
    TField& target = ds.FieldByName(fieldName);
    if (sameName(fieldName, "HINMEICODE")) {
        PostDataHinmei(ds, inCode, inSetQuantity, inSetKingaku, inHinmeiRec, NeedCalcSum);
    } else if (sameName(fieldName, "ZEIATUKAI")) {
        // Tax lines carry no tax handling of their own.
        const int item = intOf(ds.FindField(fn("HINMEICODE")));
        // A code outside 1 to 3 becomes 0. Code 2 is kept for an ordinary item but becomes 0 on a
        // line of item 1 or 2.
        target.SetValue(inCode >= 1 && inCode <= 3 && item != 1 && item != 2 ? inCode : 0);
    } else if (sameName(fieldName, "RESERVED")) {
        target.SetValue(inCode == 1);
    } else if (target.DataType() == TFieldType::ftDate || target.DataType() == TFieldType::ftDateTime) {
        const QDate date = inValue.toDate();
        // An invalid or null date skips the lock test and empties the field.
        if (date.isValid() && IsLockedDate(date)) {
            zk::showMessage(QStringLiteral("ロックされた日付のデータは入力できません。"));
            Abort();
        }
        target.SetValue(date.isValid() ? QVariant(date) : QVariant());
    } else {
        target.SetValue(!inValue.isNull() ? inValue : QVariant(inCode));
    }
    // On an account page any choice calls for new totals, whichever field it went to.
    if (FMeisaiMod.SyuSiIdo() == ssKouza) NeedCalcSum = true;
    if (sameName(fieldName, "HINMEICODE")) {
        ds.FieldByName(fn("HinmeiName")).SetValue(inName);
    } else if (sameName(fieldName, "SHOPCODE")) {
        ds.FieldByName(fn("ShopName")).SetValue(inName);
    } else if (sameName(fieldName, "PERSONCODE")) {
        ds.FieldByName(fn("PersonName")).SetValue(inName);
    } else if (sameName(fieldName, "AiteCode") || sameName(fieldName, "SelfCode")) {
        FMeisaiMod.AiteHimokuCodeSet(target, inCode);
    }
    for (const char* name : {"KARICODE", "KASICODE", "AiteCode", "SelfCode", "RECDATE"})
        if (sameName(fieldName, name)) NeedCalcSum = true;
}

void TMeisaiDatMod_Selecter::PostDataHinmei(TClientDataSet& inDataSet, int inCode, bool inSetQuantity,
                                            bool inSetKingaku, const THinmeiRec& inHinmeiRec, bool& NeedCalcSum)
{
    inDataSet.FieldByName(fn("HINMEICODE")).SetValue(inCode);
    if (inCode == 1 || inCode == 2) {
        inDataSet.FieldByName(fn("ZEIATUKAI")).SetValue(int(zaNon));
    } else if (inHinmeiRec.Zeiatukai != zaDontCare) {
        // A preset of zaDontCare leaves both tax fields alone. A blank rate still changes the
        // handling but keeps the rate the line has.
        inDataSet.FieldByName(fn("ZEIATUKAI")).SetValue(int(inHinmeiRec.Zeiatukai));
        const QVariant& rate = inHinmeiRec.ZeiRitu;
        const bool noRate =
            rate.isNull() || (rate.typeId() == QMetaType::QString && rate.toString().trimmed().isEmpty());
        if (!noRate) inDataSet.FieldByName(fn("ZEIRITU")).SetValue(rate);
    }
    if (inSetKingaku && FMeisaiMod.CurrentKingakuField()) {
        // The item's preset amount only fills an amount not yet typed.
        if (TField* amount = inDataSet.FindField(FMeisaiMod.CurrentKingakuField()->FieldName());
            amount && gakuOf(amount).isZero()) {
            if (!inHinmeiRec.Gaku.isZero()) {
                amount->SetValue(QVariant::fromValue(inHinmeiRec.Gaku));
                NeedCalcSum = true;
            } else {
                // A preset of zero turns a typed 0 into NULL, which does not change the totals.
                amount->Clear();
            }
        }
    }
    if (inSetQuantity) {
        TField& quantity = inDataSet.FieldByName(fn("QUANTITY"));
        const double q = quantity.IsNull() ? 0.0 : quantity.AsFloat();
        // NULL, 0 and 1 count as untouched. A typed 3 stays, while 1 becomes 12 with a preset of
        // 12 and stays 1 with a preset of 0.
        if (q == 0.0 || q == 1.0) quantity.SetValue(inHinmeiRec.Quantity == 0.0 ? 1.0 : inHinmeiRec.Quantity);
    }
}
