#pragma once
// Bringing an account's balance to the amount actually held: the difference
// between the two is booked as one journal line on an income or expense
// category and the account, marked with the system item 5 "残高調整".
// Several adjustments on one day with the same category and account add up
// in one line. The balance adjustment dialog shows and forwards; this does
// the arithmetic and the save.
#include "Currency.h"
#include "DefineUnit.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

class TDatMod;
namespace zk::ds {
class TClientDataSet;
class TDataSetProvider;
}  // namespace zk::ds

// The system item of an adjustment line.
inline constexpr int kZandakaTyouseiHinmei = 5;

class TZandakaTyousei {
public:
    explicit TZandakaTyousei(TDatMod& dm);
    ~TZandakaTyousei();
    TZandakaTyousei(const TZandakaTyousei&) = delete;
    TZandakaTyousei& operator=(const TZandakaTyousei&) = delete;

    // The account and its balance on the date, as the account summary gives them.
    int TyouSeiMotoCode() const { return FTyouSeiMotoCode; }
    void SetTyouSeiMotoCode(int v) { FTyouSeiMotoCode = v; }
    const QString& TyouSeiMotoName() const { return FTyouSeiMotoName; }
    void SetTyouSeiMotoName(const QString& v) { FTyouSeiMotoName = v; }
    const QDate& TyouSeiMotoDate() const { return FTyouSeiMotoDate; }
    void SetTyouSeiMotoDate(const QDate& v) { FTyouSeiMotoDate = v; }
    zk::Currency TyouSeiMotoGaku() const { return FTyouSeiMotoGaku; }
    void SetTyouSeiMotoGaku(zk::Currency v) { FTyouSeiMotoGaku = v; }

    // When the dialog is shown: the account's side among the visible
    // categories (debit when it is not found).
    void Show();
    bool TyouseiMotoKari() const { return FTyouseiMotoKari; }
    // "24/1/31 時点の残高".
    static QString MotoDateText(const QDate& date);

    // The category preselected: "Kouza" "ZandakaTyouseiCODE" of the book,
    // written with its default (the first expense category) when missing.
    static int DefaultAiteCode(TDatMod& dm);
    // A category can be chosen when it is a user's category other than the account.
    bool CanSelect(const THimokuData* node) const;

    // The amount to book for the target balance, the category (null: none
    // chosen, nothing changes) and the booking date.
    void Recalc(std::optional<zk::Currency> target, const THimokuData* aite, const QDate& date);
    zk::Currency CalcMasiGaku() const { return FCalcMasiGaku; }
    int AiteCode() const { return FAiteCode; }
    TSyuSiIdo AiteSyuSiIdo() const { return FAiteSyuSiIdo; }
    const QDate& SaveDate() const { return FSaveDate; }

    // Books the amount. Stay: refused with a message (nothing to adjust, no
    // category, a locked date or line), the dialog stays open. Close: saved,
    // or the save failed, was rolled back and shown (HasUpdateError).
    enum TExecuteResult { erStay, erClose };
    TExecuteResult Execute();
    bool HasUpdateError() const { return FHasUpdateError; }

    // The scratch dataset the line is read into and written from.
    zk::ds::TClientDataSet& SimpleCDS() { return *FCds; }
    zk::ds::TDataSetProvider& SimplePrv() { return *FPrv; }

private:
    TDatMod& FDatMod;
    std::unique_ptr<zk::ds::TDataSetProvider> FPrv;
    std::unique_ptr<zk::ds::TClientDataSet> FCds;
    zk::Currency FTyouSeiMotoGaku;
    int FTyouSeiMotoCode = 0;
    QString FTyouSeiMotoName;
    QDate FTyouSeiMotoDate = QDate::currentDate();
    bool FTyouseiMotoKari = true;
    int FAiteCode = 0;
    bool FAiteKari = false;
    TSyuSiIdo FAiteSyuSiIdo = ssNon;
    zk::Currency FCalcMasiGaku;
    QDate FSaveDate;
    bool FHasUpdateError = false;
};
