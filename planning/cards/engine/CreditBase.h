#pragma once
// The state of one credit card and one shown calendar month: which closing
// period the month stands for, when and from which account the card is
// repaid, and which period the repayment month covers; plus the datasets,
// database sums and summary lists the totals and the repayment generation
// work on (CreditTotals.h, CreditRepayment.h).
//
// The categories and calendar days come from the open book's model; nothing
// here reads or writes the book. Main thread only.
#include "CreditTypes.h"

#include <QDate>

#include <functional>

class TDatMod;
struct THimokuData;
namespace zk::ds {
class TClientDataSet;
}

class TCredit_Base {
public:
    // Today's date; the system clock when none is given.
    using TToday = std::function<QDate()>;

    // No card; the shown month is today's.
    explicit TCredit_Base(TDatMod& dm, TToday today = {});
    virtual ~TCredit_Base();
    TCredit_Base(const TCredit_Base&) = delete;
    TCredit_Base& operator=(const TCredit_Base&) = delete;

    // Takes the card and the shown month and works out every date below.
    // False for card -1 (no card chosen): the earlier dates stay. A card
    // without a paying account or payment day raises zk::Exception with the
    // message the screen shows. A month outside 1..12 raises
    // zk::EAssertionFailed before anything changes.
    bool CreaditInfo(int inHimokuCode, int inYear, int inMonth);

    TPayMethod PayMethod() const { return FPayMethod; }
    void SetPayMethod(TPayMethod value) { FPayMethod = value; }
    bool ShowOtherMonth() const { return FShowOtherMonth; }
    void SetShowOtherMonth(bool value) { FShowOtherMonth = value; }

    int HimokuCode() const { return FHimokuCode; }
    int CurrentYear() const { return FCurrentYear; }
    int CurrentMonth() const { return FCurrentMonth; }
    // The card's record among the visible categories; null when not visible.
    const THimokuData* HimokuData() const { return FCreditHimokuData; }
    int AiteCode() const { return FAiteCode; }
    QDate CurrentGetudo() const { return FCurrentGetudo; }
    // The shown month as the accounting month bills are filed under.
    QDate SeikyuGetudo() const { return FSeikyuGetudo; }
    // The holiday-moved payment date of the shown month's use; null when none.
    QDate PayDate() const { return FPayDate; }
    // The first day of the month of the unmoved payment date; null when none.
    QDate PayGetudo() const { return FPayGetudo; }
    QDate SimeStartDay() const { return FSimeStartDay; }
    QDate SimeEndDay() const { return FSimeEndDay; }
    QDate PayStartDate() const { return FPayStartDate; }
    QDate PayEndDate() const { return FPayEndDate; }
    int Simebi() const { return FSimebi; }
    int SimebiSihft() const { return FSimebiSihft; }
    zk::Currency SyokiZan() const { return FSyokiZan; }

    // The usage, repayment and transfer rows (not owned; null: none).
    zk::ds::TClientDataSet* SiyouClt() const { return FSiyouClt; }
    void SetSiyouClt(zk::ds::TClientDataSet* value) { FSiyouClt = value; }
    zk::ds::TClientDataSet* HensaiClt() const { return FHensaiClt; }
    void SetHensaiClt(zk::ds::TClientDataSet* value) { FHensaiClt = value; }
    zk::ds::TClientDataSet* FurikomiClt() const { return FFurikomiClt; }
    void SetFurikomiClt(zk::ds::TClientDataSet* value) { FFurikomiClt = value; }

    const TCreditSumListSet& SiyouSumList() const { return FSiyouSumList; }
    const TCreditSumListSet& HensaiSumList() const { return FHensaiSumList; }
    const TCreditSumListSet& FurikomiSumList() const { return FFurikomiSumList; }

    // The database sums by pay kind that the card data module reads.
    void SetSiyouWithThisSumGaku(const TSyukeiGaku& value) { FSiyouWithThisSumGaku = value; }
    void SetSiyouAllSumGaku(const TSyukeiGaku& value) { FSiyouAllSumGaku = value; }
    void SetHensaiWithThisSumGaku(const TSyukeiGaku& value) { FHensaiWithThisSumGaku = value; }
    void SetHensaiAllSumGaku(const TSyukeiGaku& value) { FHensaiAllSumGaku = value; }

protected:
    QDate Today() const;
    TDatMod& DatMod() const { return FDatMod; }

    int FHimokuCode = -1;
    int FAiteCode = 0;
    QDate FPayDate;
    QDate FPayGetudo;
    const THimokuData* FCreditHimokuData = nullptr;
    QDate FCurrentGetudo;
    QDate FSeikyuGetudo;
    int FCurrentYear = 0;
    int FCurrentMonth = 0;
    QDate FSimeStartDay, FSimeEndDay;
    QDate FPayStartDate, FPayEndDate;
    int FSimebi = 0;
    int FSimebiSihft = 0;
    TGaiyoeMode FGaiyoeMode = gmThisOnly;
    zk::Currency FSyokiZan;
    TSyukeiGaku FSiyouWithThisSumGaku{}, FSiyouAllSumGaku{}, FHensaiWithThisSumGaku{}, FHensaiAllSumGaku{};
    TSyukeiSumGakuSet FSiyouSumGaku{}, FHensaiSumGaku{};
    zk::ds::TClientDataSet* FSiyouClt = nullptr;
    zk::ds::TClientDataSet* FHensaiClt = nullptr;
    zk::ds::TClientDataSet* FFurikomiClt = nullptr;
    TCreditSumListSet FSiyouSumList, FHensaiSumList, FFurikomiSumList;
    int FDataNo = 0;  // the last temporary key given; they count down from -1
    TPayMethod FPayMethod = pmNextMonth;
    bool FShowOtherMonth = false;

public:
    zk::Currency FurikomiSyukeiSum;
    TSyukeiGakuData SiyouSum, HensaiSum;

private:
    TDatMod& FDatMod;
    TToday FToday;
};
