#pragma once
// The line grid's companion that keeps one remembered value per band. Here
// only its slots: the column set-up records, for every shown entry, the
// band that shows it and its display field; the remembered values and their
// band-header texts come with the input assistant.
#include "MeisaiGridRules.h"

#include <array>

namespace zk::ds { class TField; }

struct TMeisaiSubSlot {
    int Band = -1;
    zk::ds::TField* DisplayField = nullptr;
};

class TFrameMeisai_Sub {
public:
    // Forgets every remembered value and slot.
    void Clear() { FSlots.fill(TMeisaiSubSlot()); }
    void SetSlot(int entry, int band, zk::ds::TField* displayField)
    {
        if (entry >= 0 && entry < MeisaiBandCount) FSlots[size_t(entry)] = {band, displayField};
    }
    const TMeisaiSubSlot& Slot(int entry) const { return FSlots.at(size_t(entry)); }
    // The entry whose band is `band`; -1 for none.
    int EntryOfBand(int band) const
    {
        for (int i = 0; i < MeisaiBandCount; ++i)
            if (FSlots[size_t(i)].Band == band && band >= 0) return i;
        return -1;
    }

private:
    std::array<TMeisaiSubSlot, MeisaiBandCount> FSlots{};
};
