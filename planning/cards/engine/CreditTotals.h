#pragma once
// The card screen's totals: what was used with the card, what was repaid and
// what remains, by pay kind, and the summary lines grouped by bill and month.
//
// The rows of the shown month are loaded and edited in the datasets; rows
// outside them are known only by the database sums the card data module
// sets. The loaded rows are summed live after every edit and the sums of the
// rows not loaded are kept from the last load, so the totals follow each
// edit exactly.
#include "CreditBase.h"

class TCredit_Syukei : public TCredit_Base {
public:
    using TCredit_Base::TCredit_Base;

    // Takes the overview mode and recomputes the summary lines and totals.
    // With inSyukeiDBData (after a load) it also rebuilds the transfer
    // lines, the sums of the rows not loaded, the initial balance and the
    // transfer total; without it (after an edit) it keeps them.
    void DoSyukei(bool inSyukeiDBData, TGaiyoeMode inGaiyoeMode);
    // Refills the three summary datasets from the summary lines (their
    // fields are made when they have none). Each gets the index
    // "Getudo;PayKind;ReceiptNo;PayKind" and the filter PAYKIND = 0, off.
    void MakeGaiyouData(zk::ds::TClientDataSet& inSiyouGaiyouClt, zk::ds::TClientDataSet& inHensaiGaiyouClt,
                        zk::ds::TClientDataSet& inFurikomiGaiyouClt);

    TGaiyoeMode GaiyoeMode() const { return FGaiyoeMode; }
    // The sums of the rows that are not loaded, by age.
    const TSyukeiSumGakuSet& SiyouSumGaku() const { return FSiyouSumGaku; }
    const TSyukeiSumGakuSet& HensaiSumGaku() const { return FHensaiSumGaku; }
    // The live sums of the loaded rows, by age.
    const std::array<TSyukeiGaku, agFut + 1>& SiyouAgeSum() const { return FSiyouAgeSum; }
    const std::array<TSyukeiGaku, agFut + 1>& HensaiAgeSum() const { return FHensaiAgeSum; }

protected:
    enum class TSumRule { Siyou, Hensai };
    // Builds the summary lines of a dataset (null or closed: none) and the
    // per-age sums of its rows.
    void MakeSumList(zk::ds::TClientDataSet* ds, TSumRule rule, TCreditSumListSet& lists,
                     std::array<TSyukeiGaku, agFut + 1>& ageSums) const;
    void MakeSiyouSumList() { MakeSumList(FSiyouClt, TSumRule::Siyou, FSiyouSumList, FSiyouAgeSum); }
    void MakeHensaiSumList() { MakeSumList(FHensaiClt, TSumRule::Hensai, FHensaiSumList, FHensaiAgeSum); }
    // SiyouSum and HensaiSum from the live and the kept sums.
    void CalcSumData();

    std::array<TSyukeiGaku, agFut + 1> FSiyouAgeSum{}, FHensaiAgeSum{}, FFurikomiAgeSum{};
};

// The kind a stored PAYKIND counts under: NULL and values outside
// pkNon..pkManual count as pkNon.
TPayKind PayKindOf(const QVariant& value);
