#pragma once
// The line grid's companion. It remembers, per shown entry, the last value
// entered into its column and shows it as the band header; a click on the
// header (or Ctrl+Enter) writes it again into the current line, or into
// every editable line with the assistant's "一括". And it writes a choice
// of the input assistant into the lines or the voucher header, deciding
// whether that appends, replaces or feeds a line, and moves the cursor.
#include "DefineUnit.h"
#include "MeisaiGridRules.h"

#include <QVariant>

#include <array>
#include <functional>

class TFrameMeisai;
class TFormSelecter;
class TMeisaiDatMod;
struct TSelecterSendData;

struct TMeisaiSubSlot {
    int Band = -1;
    TField* DisplayField = nullptr;  // the lines field of the column
    QVariant GridValue;
    QString DispText;
    THinmeiRec HinmeiRec;
};

class TFrameMeisai_Sub {
public:
    TFrameMeisai_Sub() { Clear(); }
    // The grid and its model; set by the grid.
    void SetFrame(TFrameMeisai* frame, TMeisaiDatMod* mod)
    {
        FFrameMeisai = frame;
        FMod = mod;
    }
    // The assistant whose choices and switches it uses (none: the grid alone).
    void SetSelecter(TFormSelecter* s) { FSelecter = s; }
    TFormSelecter* Selecter() const { return FSelecter; }

    // Forgets every remembered value and slot.
    void Clear();
    void ClearOldDataArray();
    void SetSlot(int entry, int band, TField* displayField);
    const TMeisaiSubSlot& Slot(int entry) const { return FSlots.at(size_t(entry)); }
    // The entry whose band is `band`; -1 for none.
    int EntryOfBand(int band) const;

    // Remembers a field's new value (the grid's field-change notice).
    void SaveOldValue(TField& inField);
    // A band header was clicked.
    void GRVMeisaiBands0HeaderClick(int band);
    void SetOldOneData(int band, TKakiKata inKakikata);
    void SetAllData(int entry);
    void SendOldData(const TMeisaiSubSlot& slot);
    // A choice of the assistant.
    void SeleceterSendData(TFormSelecter& sender, const TSelecterSendData& data);

    // After a choice confirmed with Enter: the screen focuses the
    // assistant's input target (queued). Unless set, the grid's nearest
    // screen that works with the assistant is asked.
    std::function<void()> OnFocusTarget;

private:
    void autoColumns(int gridColumn, bool& c1, bool& c2, bool& c3) const;
    void advance(zk::ds::TClientDataSet& ds, TKakiKata mode, TKakiKata selecterMode, bool later, bool first);
    void focusTargetLater();
    TKakiKata selecterMode() const;

    TFrameMeisai* FFrameMeisai = nullptr;
    TMeisaiDatMod* FMod = nullptr;
    TFormSelecter* FSelecter = nullptr;
    std::array<TMeisaiSubSlot, MeisaiBandCount> FSlots{};
    // The item record that comes with the name being written.
    TField* FPendingField = nullptr;
    THinmeiRec FPendingHinmei;
};
