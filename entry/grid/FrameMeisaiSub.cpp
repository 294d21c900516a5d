/*
 * Remembers the last value entered per column and writes it, or a choice of the input assistant,
 * back into the lines. Values come in through SaveOldValue, which fills the slot and the band
 * header; a header click sends them out again through SetOldOneData or SetAllData, which both end
 * in SendOldData. Choices of the assistant take their own path through SeleceterSendData and the
 * data module's PostData. Both single-line paths let DecideWriteMode choose between appending and
 * changing, and finish in advance, which moves the cursor. SetSlot must have tied an entry to a
 * band and a field before its value can be kept or sent.
 */
#include "FrameMeisaiSub.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "Field.h"
#include "FormSelecter.h"
#include "FrameInterfaces.h"
#include "FrameMeisai.h"
#include "MeisaiDatMod.h"
#include "MeisaiSubRules.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QApplication>
#include <QPointer>

using zk::ds::TClientDataSet;
using zk::ds::TDataSetState;

namespace meisaisub {

const QString kReadOnly = QStringLiteral("閲覧モードです。");
const QString kLockedDate = QStringLiteral("編集ロックされた日付です。");

bool isDateItem(TSelecterItem i)
{
    return i == siReceiptDate || i == siGetudoLimit || i == siGetudoWarnLimit || i == siGetudoNoLimit;
}
bool editing(TClientDataSet& ds)
{
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}
// An empty date, or a number of 0 or less: an empty line to fill.
bool emptyTarget(const TField& f)
{
    // With no rows and no edit under way there is no line that could be filled, so this is not an
    // empty target. A line being inserted does count.
    if (f.DataSet().IsEmpty() && !editing(f.DataSet())) return false;
    const zk::ds::TFieldType t = f.DataType();
    if (t == zk::ds::TFieldType::ftDate || t == zk::ds::TFieldType::ftDateTime) return f.IsNull();
    switch (t) {
    case zk::ds::TFieldType::ftSmallint:
    case zk::ds::TFieldType::ftInteger:
    case zk::ds::TFieldType::ftLargeint:
    case zk::ds::TFieldType::ftFloat:
    case zk::ds::TFieldType::ftCurrency:
        // An amount of 0 or -5 counts as empty just as null does, while 1 does not.
        return f.IsNull() || f.AsFloat() <= 0;
    // Text is not judged: a blank text field does not make the line one to fill.
    default: return false;
    }
}
bool textField(const TField& f)
{
    return f.DataType() == zk::ds::TFieldType::ftString || f.DataType() == zk::ds::TFieldType::ftMemo;
}

}  // namespace meisaisub

using namespace meisaisub;

// Each band goes back to -1, so EntryOfBand finds nothing until SetSlot is called again.
void TFrameMeisai_Sub::Clear()
{
    for (TMeisaiSubSlot& s : FSlots) {
        s = TMeisaiSubSlot();
        s.HinmeiRec.Clear();
    }
}

// Keeps the band numbers and item records. With DisplayField null, SaveOldValue no longer matches
// the slot and SendOldData returns at once.
void TFrameMeisai_Sub::ClearOldDataArray()
{
    for (TMeisaiSubSlot& s : FSlots) {
        s.DisplayField = nullptr;
        s.GridValue = QVariant();
        s.DispText.clear();
    }
}

// An entry outside the range is ignored. Setting a slot also drops the value it remembered.
void TFrameMeisai_Sub::SetSlot(int entry, int band, TField* displayField)
{
    if (entry < 0 || entry >= MeisaiBandCount) return;
    TMeisaiSubSlot& s = FSlots[size_t(entry)];
    s = TMeisaiSubSlot();
    s.HinmeiRec.Clear();
    s.Band = band;
    s.DisplayField = displayField;
}

int TFrameMeisai_Sub::EntryOfBand(int band) const
{
    // Unused slots hold band -1, so a negative band must be refused or it would match one of them.
    for (int i = 0; i < MeisaiBandCount; ++i)
        if (band >= 0 && FSlots[size_t(i)].Band == band) return i;
    return -1;
}

TKakiKata TFrameMeisai_Sub::selecterMode() const
{
    return FSelecter ? FSelecter->KakiKata() : CommonState().MainKakikata();
}

void TFrameMeisai_Sub::SaveOldValue(TField& inField)
{
    // Skips values that are not fresh input: those set while a record is new, and those that
    // SendOldData is writing back.
    if (!FMod || FMod->State() == msNewRecord || FMod->SendingOldValue()) return;
    THinmeiRec rec;
    rec.Clear();
    // The item record set aside by SeleceterSendData belongs to this one field and is used once. A
    // name that arrives any other way gets a cleared record, so it cannot carry the code of an
    // earlier item.
    if (FPendingField == &inField) {
        rec = FPendingHinmei;
        FPendingField = nullptr;
    }
    for (TMeisaiSubSlot& s : FSlots) {
        if (s.DisplayField != &inField) continue;
        s.GridValue = inField.Value();
        s.DispText = inField.DisplayText();
        s.HinmeiRec = rec;
        if (FFrameMeisai && s.Band >= 0) FFrameMeisai->BandHeader().SetBandText(s.Band, s.DispText);
        return;
    }
}

void TFrameMeisai_Sub::autoColumns(int gridColumn, bool& c1, bool& c2, bool& c3) const
{
    c1 = c2 = c3 = false;
    if (!FFrameMeisai || gridColumn < 0) return;
    const TMeisaiPlacement& p = FFrameMeisai->Placement();
    if (gridColumn >= int(p.Columns.size())) return;
    // Compares by column id, not by position in the grid. A negative id matches none of the three
    // auto-append columns.
    const int id = p.Columns[size_t(gridColumn)].ColumnId;
    c1 = id >= 0 && id == p.AutoAppendColumnID[0];
    c2 = id >= 0 && id == p.AutoAppendColumnID[1];
    c3 = id >= 0 && id == p.AutoAppendColumnID[2];
}

void TFrameMeisai_Sub::GRVMeisaiBands0HeaderClick(int band)
{
    if (!FMod || !FFrameMeisai) return;
    if (FSelecter && FSelecter->DatModSelecter().IsReadOnly()) {
        zk::showMessage(kReadOnly, zk::MsgType::Information);
        return;
    }
    if (FMod->IsFixNormalDate()) {
        zk::showMessage(kLockedDate, zk::MsgType::Information);
        return;
    }
    // Outside the normal style the lines may not be open yet. CheckNewReceipt gets the chance to
    // open them, and the click ends here if they stay closed.
    if (FMod->DataStyle() != dsNormal && !FMod->MeisaiClt.Active()) {
        FFrameMeisai->CheckNewReceipt();
        if (!FMod->MeisaiClt.Active()) return;
    }
    // The bulk switch counts only while the assistant is visible, and one run turns it off, so the
    // next click writes a single line again.
    if (FSelecter && FSelecter->isVisible() && FSelecter->Ikkatu()) {
        SetAllData(EntryOfBand(band));
        FSelecter->SetIkkatu(false);
        FSelecter->SetAsist(false);
        return;
    }
    SetOldOneData(band, selecterMode());
}

// Writes one remembered value into the current line, or a new one, then posts and moves on. A band
// without columns gives column -1: no auto-append flags are set and the selected cell stays.
void TFrameMeisai_Sub::SetOldOneData(int band, TKakiKata inKakikata)
{
    if (!FMod || !FFrameMeisai || FMod->IsFixNormalDate()) return;
    const int entry = EntryOfBand(band);
    if (entry < 0) return;
    const TMeisaiBand& b = FFrameMeisai->BandHeader().Band(band);
    const int column = b.Columns.empty() ? -1 : b.Columns.front();
    bool c1, c2, c3;
    autoColumns(column, c1, c2, c3);
    TClientDataSet& lines = FMod->MeisaiClt;
    const TMeisaiSubSlot& slot = FSlots[size_t(entry)];
    TWriteModeInput in;
    // There is no separate sender here, so the same mode serves as the one sent and as the
    // assistant's own.
    in.Sent = inKakikata;
    in.SelecterMode = inKakikata;
    in.LinesTarget = true;
    in.C1 = c1;
    in.C2 = c2;
    in.LineEditing = editing(lines);
    in.Style = FMod->DataStyle();
    in.NodeType = FMod->NormalNodeType();
    in.CanEditRow = FMod->IsCanEdit(lines);
    in.TargetEmpty = slot.DisplayField && lines.Active() && emptyTarget(*slot.DisplayField);
    const TWriteMode wm = DecideWriteMode(in);
    // The data module may refuse to append or edit; nothing has been written by then.
    if (!FMod->AskAppendEdit(lines, wm.Mode, wm.Append)) return;
    if (column >= 0) FFrameMeisai->Grid().SetSelectedIndex(column);
    SendOldData(slot);
    if (editing(lines)) lines.Post();
    advance(lines, wm.Mode, inKakikata, c2 || c3, c1);
}

// Writes one remembered value into every line that can be edited and skips the others. The cursor
// ends on the line where it started.
void TFrameMeisai_Sub::SetAllData(int entry)
{
    if (!FMod || entry < 0) return;
    TClientDataSet& lines = FMod->MeisaiClt;
    if (!lines.Active() || lines.IsEmpty()) return;
    TWaitCursor wait;
    lines.DisableControls();
    const bool wasSetting = FMod->GyoSetting();
    FMod->SetGyoSetting(true);
    // Puts back the earlier row-setting flag, which may already have been on, and then the
    // controls, also when a post throws.
    struct Restore {
        TClientDataSet& l;
        TMeisaiDatMod& m;
        bool was;
        ~Restore()
        {
            m.SetGyoSetting(was);
            l.EnableControls();
        }
    } restore{lines, *FMod, wasSetting};
    // Pending input is posted first, before the position is read and the loop moves away from the
    // line.
    if (editing(lines)) lines.Post();
    const int pos = lines.RecNo();
    const TMeisaiSubSlot& slot = FSlots[size_t(entry)];
    for (lines.First(); !lines.Eof(); lines.Next()) {
        if (!FMod->IsCanEdit(lines)) continue;
        SendOldData(slot);
        if (editing(lines)) lines.Post();
    }
    // Guards against a position that does not exist, such as 0 for no current record.
    if (pos >= 1 && pos <= lines.RecordCount()) lines.SetRecNo(pos);
}

// Leaves the dataset in edit state; the callers post, which lets them decide when the line is
// complete.
void TFrameMeisai_Sub::SendOldData(const TMeisaiSubSlot& slot)
{
    if (!FMod || FMod->IsFixNormalDate() || !slot.DisplayField) return;
    TField& f = *slot.DisplayField;
    TClientDataSet& ds = f.DataSet();
    if (!ds.Active()) return;
    // Without this flag, setting the field could reach SaveOldValue and clear the item record of
    // the very slot being read, before the item step below uses it.
    FMod->SetSendingOldValue(true);
    struct Reset {
        TMeisaiDatMod& m;
        ~Reset() { m.SetSendingOldValue(false); }
    } reset{*FMod};
    if (!editing(ds)) ds.Edit();
    if (textField(f)) f.SetText(slot.GridValue.toString());
    else f.SetValue(slot.GridValue);
    const QString name = f.FieldName();
    // These code fields need more than the plain value, so the data module is also told of the
    // change.
    if (name.compare(QStringLiteral("AiteCode"), Qt::CaseInsensitive) == 0 ||
        name.compare(QStringLiteral("SelfCode"), Qt::CaseInsensitive) == 0)
        FMod->AiteHimokuCodeSet(f, slot.GridValue);
    // A remembered name with an item code is posted as that item, with its amount only for ssIri
    // and ssDeru. A typed name has no code and stays plain text.
    if (name.compare(QStringLiteral("HinmeiName"), Qt::CaseInsensitive) == 0 && slot.HinmeiRec.CODE > 0) {
        bool needSum = false;
        const bool setKingaku = FMod->SyuSiIdo() == ssIri || FMod->SyuSiIdo() == ssDeru;
        FMod->PostDataHinmei(ds, slot.HinmeiRec.CODE, FMod->UseQuantity(), setKingaku, slot.HinmeiRec, needSum);
    }
}

// Finds the target column, decides how to write, posts through the data module, then moves the
// cursor and focus. Nothing is written if the target cannot be opened or the line may not be
// changed.
void TFrameMeisai_Sub::SeleceterSendData(TFormSelecter& sender, const TSelecterSendData& data)
{
    if (!FMod || !FFrameMeisai) return;
    TField* target = sender.TargetField();
    if (!target) return;
    const TSelecterItem item = sender.SelecterItem();
    if (!target->DataSet().Active()) {
        FMod->NewReceipt(nullptr);
        if (!target->DataSet().Active()) return;
    }
    TClientDataSet& lines = FMod->MeisaiClt;
    const bool isLines = &target->DataSet() == &lines;
    bool c1 = false, c2 = false, c3 = false;
    TMyDBGrid& grid = FFrameMeisai->Grid();
    int column = -1;
    if (isLines && sender.DisplayField()) {
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (grid.Columns(i).Visible() &&
                grid.Columns(i).FieldName().compare(sender.DisplayField()->FieldName(), Qt::CaseInsensitive) == 0)
                column = i;
    }
    if (column >= 0) {
        grid.SetSelectedIndex(column);
        autoColumns(column, c1, c2, c3);
    } else if (item == siCredit) {
        if (QWidget* w = FFrameMeisai->HeaderEditor(THeaderEditor::Kouza); w && w->isVisible()) w->setFocus();
    } else if (isDateItem(item)) {
        if (QWidget* w = FFrameMeisai->HeaderEditor(THeaderEditor::Date); w && w->isVisible()) w->setFocus();
    }
    TKakiKata sent = data.Kakikata;
    const TKakiKata selMode = sender.KakiKata();
    // In move mode an automatic send may not append, so it is turned into a change.
    if (FMod->MoveMode() && sent == kkAuto) sent = kkChange;
    const bool allowed = data.All || (sent == kkAuto && (c1 || c2 || c3)) || sent == kkAppend || !isLines ||
                         FMod->IsCanEdit(lines);
    // AskCanEdit is called here just for its effect; its answer does not let the write go on.
    if (!allowed) {
        FMod->AskCanEdit(lines);
        return;
    }
    if (isDateItem(item) && data.Value.isValid()) FMod->SetNormalDate(data.Value.toDate());
    TWriteModeInput in;
    in.Sent = sent;
    in.SelecterMode = selMode;
    in.LinesTarget = isLines;
    in.C1 = c1;
    in.C2 = c2;
    in.Shift = data.Shift & Qt::ShiftModifier;
    in.LineEditing = isLines && editing(lines);
    in.Style = FMod->DataStyle();
    in.NodeType = FMod->NormalNodeType();
    in.CanEditRow = isLines && FMod->IsCanEdit(lines);
    in.TargetEmpty = isLines && emptyTarget(*target);
    const TWriteMode wm = DecideWriteMode(in);
    const TDataStyle style = FMod->DataStyle();
    // Some choices belong to the whole voucher, so they go to all lines even if one was aimed at.
    // A shop chosen in a dsReceipt voucher is an example; an item is not.
    bool toAll = data.All;
    if (isLines && !toAll) {
        if (style == dsReceipt) toAll = item == siShop || item == siAllShop || isDateItem(item);
        else if (style == dsBill)
            toAll = FMod->SyuSiIdo() == ssKouza ? item == siCredit : (item == siKouza || item == siCredit);
        else if (style == dsPrePayed) toAll = item == siPrePayed;
    }
    // PostData triggers the field notice that calls SaveOldValue, which has no access to the
    // choice. The record is left here for it to pick up.
    if (item == siHinmei) {
        FPendingField = lines.FindField(QStringLiteral("HinmeiName"));
        FPendingHinmei = data.HinmeiRec;
    }
    const bool setKingaku = FMod->SyuSiIdo() == ssIri || FMod->SyuSiIdo() == ssDeru;
    try {
        FMod->PostData(target, wm.Mode, wm.Append, toAll, data.Code, FMod->UseQuantity(), setKingaku, data.Name,
                       data.Value, data.HinmeiRec);
    } catch (const zk::ds::EAbort&) {
        // After an abort the record must not wait for the next, unrelated change of the name.
        FPendingField = nullptr;
        return;
    }
    FPendingField = nullptr;
    if (!toAll) {
        // With sideways movement the mode as it was sent decides the step; otherwise the decided
        // one does, which may differ from it.
        const TKakiKata m = CommonState().SelecterYokoMove() ? data.Kakikata : wm.Mode;
        advance(target->DataSet(), m, selMode, c2 || c3, c1);
    }
    if (target->FieldName().compare(QStringLiteral("HIMOKUCODE"), Qt::CaseInsensitive) == 0 &&
        FMod->SyuSiIdo() == ssDeru && style == dsBill)
        FMod->SetPayKouzaDate(data.Code, FMod->Getudo());
    // Enter hands the focus back to the input target; with Ctrl held it stays where it is.
    if ((data.Key == Qt::Key_Return || data.Key == Qt::Key_Enter) && !(data.Shift & Qt::ControlModifier))
        focusTargetLater();
}

void TFrameMeisai_Sub::advance(TClientDataSet& ds, TKakiKata mode, TKakiKata selecterMode, bool later, bool first)
{
    TAdvanceInput in;
    in.YokoMove = CommonState().SelecterYokoMove();
    in.GridDataSet = &ds == &FMod->MeisaiClt;
    in.Mode = mode;
    in.SelecterMode = selecterMode;
    in.Style = FMod->DataStyle();
    in.NodeType = FMod->NormalNodeType();
    in.LaterAutoColumn = later;
    in.FirstAutoColumn = first;
    const TAdvance a = AdvanceAfterSend(in);
    if (a.Move == TAdvanceMove::Stay || !ds.Active()) return;
    // The line is posted before the cursor leaves it.
    if (editing(ds)) ds.Post();
    TMyDBGrid& grid = FFrameMeisai->Grid();
    if (a.Move == TAdvanceMove::NextCell) {
        // Past the last column it wraps to the first one of the next line: with 11 columns, index
        // 10 gives 11, which is out of range, so column 0 is selected.
        const int next = grid.SelectedIndex() + 1;
        if (next < grid.ColumnCount()) {
            grid.SetSelectedIndex(next);
            return;
        }
        grid.SetSelectedIndex(0);
    }
    ds.Next();
    // Stepping past the last line adds a new one, if the rules ask for it or the step was a
    // sideways one.
    if (ds.Eof() && (a.AppendAtEnd || a.Move == TAdvanceMove::NextCell)) FMod->AppendDataSet(ds, false);
}

// The call is queued, so it runs after the current key event has been handled. It holds a copy of
// the callback and a guarded pointer to the grid instead of this object, since the grid may be
// gone by then.
void TFrameMeisai_Sub::focusTargetLater()
{
    QPointer<QWidget> grid(FFrameMeisai);
    auto focus = OnFocusTarget;
    QMetaObject::invokeMethod(
        qApp, [grid, focus] {
            if (focus) {
                focus();
                return;
            }
            if (!grid) return;
            if (QWidget* w = grid->window()) w->activateWindow();
            // Walks up from the grid and stops at the nearest parent that works with the
            // assistant, so an outer screen is not asked as well.
            for (QWidget* p = grid->parentWidget(); p; p = p->parentWidget())
                if (auto* s = dynamic_cast<ISelecterInterface*>(p)) {
                    s->FocusSelecterTarget();
                    return;
                }
        },
        Qt::QueuedConnection);
}
