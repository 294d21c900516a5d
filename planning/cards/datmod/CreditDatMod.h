#pragma once
// The data module of the card screen: the usage, repayment and transfer rows
// of one card and month as client datasets, the headers of their vouchers,
// the database sums the card totals need, the checks of pay-kind and month
// edits, and the save of every change in one transaction together with the
// card's automatic repayment lines.
//
// One instance per screen. The rows stay in the datasets as unsaved edits
// until DoSave; main thread only.
#include "ClientDataSet.h"
#include "CreditRepayment.h"
#include "DatMod.h"

#include <QDate>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TDatMod;
namespace zk::ds {
class TDataSetProvider;
}

class TCreditDatMod {
public:
    explicit TCreditDatMod(TDatMod& dm);
    ~TCreditDatMod();
    TCreditDatMod(const TCreditDatMod&) = delete;
    TCreditDatMod& operator=(const TCreditDatMod&) = delete;

    // The screen's card engine (not owned); the card and month loaded are its.
    TCreditSyukei* CreditSyukei() const { return FCreditSyukei; }
    void SetCreditSyukei(TCreditSyukei* value) { FCreditSyukei = value; }
    // Totals must be recomputed: a row was posted or deleted.
    bool NeedSyukei() const { return FNeedSyukei; }
    void SetNeedSyukei(bool value) { FNeedSyukei = value; }
    // The last save failed; saves are refused until the next load.
    bool HasUpdateError() const { return FHasUpdateError; }

    // Loads the rows and sums of the engine's card and month under the
    // method, in one snapshot; outHasWarn: a row moves money between two cards.
    void GetDataFromDB(TPayMethod inPayMethod, bool inActShowOtherMonth, bool& outHasWarn);
    // Asks what the save needs asked and writes all changes in one
    // transaction. False when the user cancels, the save fails, or an
    // earlier failure still stands (nothing is written then).
    bool DoSave(bool thisMonthOk, const std::function<void(bool)>& inRefreshHyou);
    bool IsModified() const;
    void CheckBrowseMode();
    void CloseData();
    void DoSetDisplyaLabel();

    // The statements a load runs under a method, and the values of their
    // parameters for the engine's card and month (a statement uses some).
    struct TLoadStatements {
        QString Siyou, Hensai, Furikomi, Header;
        QString SiyouWithThis, SiyouAll, HensaiWithThis, HensaiAll;
    };
    static TLoadStatements LoadStatements(TPayMethod method);
    static std::vector<std::pair<QString, QVariant>> LoadParams(const TCreditSyukei& e, bool other);

    // The payment months of the question before a save, one per line: up to
    // ten months as they are, more as the first nine, a dash line and the last.
    static QStringList PayMonthLines(std::vector<QDate> months);
    // The filter the screen switches on for unaggregated rows.
    static QString UnaggregatedFilterText() { return QStringLiteral("PAYKIND=0"); }
    QString FilterText() const { return FFilterText; }
    // The four sums by pay kind the last load read (pkSum: their total).
    const TSyukeiGaku& SiyouWithThisSum() const { return FSums[0]; }
    const TSyukeiGaku& SiyouAllSum() const { return FSums[1]; }
    const TSyukeiGaku& HensaiWithThisSum() const { return FSums[2]; }
    const TSyukeiGaku& HensaiAllSum() const { return FSums[3]; }

    // Asked to post a row's pending edit once the edit in progress has
    // finished (the screen queues it); none: the edit stays pending.
    std::function<void(zk::ds::TClientDataSet&)> OnPostRequest;

    zk::ds::TClientDataSet SiyouClt, HensaiClt, FurikomiClt, HeaderClt;
    zk::ds::TClientDataSet SiyouCltClone, HensaiCltClone, FurikomiCltClone;
    zk::ds::TClientDataSet SiyouGaiyouClt, HensaiGaiyouClt, FurikomiGaiyouClt;

private:
    void defineRowFields(zk::ds::TClientDataSet& ds);
    void defineHeaderFields();
    void defineGaiyouFields(zk::ds::TClientDataSet& ds);
    void bindFieldEvents(zk::ds::TClientDataSet& ds, bool usage);
    void checkPayKind(TField& field, bool usage);
    void checkCreditGetudo(TField& field);
    void setParams(zk::ds::TClientDataSet& ds, bool other) const;
    std::vector<std::pair<QString, QVariant>> paramValues(bool other) const;
    void readSums(const QString& sql, bool other, TSyukeiGaku& out);
    void markHeaders();
    bool apply(const TCreditAutoPayList& list, bool runAutoPay);

    TDatMod& FDatMod;
    std::unique_ptr<zk::ds::TDataSetProvider> FSiyouPrv, FHensaiPrv, FFurikomiPrv, FHeaderPrv;
    TCreditSyukei* FCreditSyukei = nullptr;
    TPayMethod FPayMethod = pmNextMonth;
    bool FNeedSyukei = false;
    bool FHasUpdateError = false;
    QString FFilterText;
    std::array<TSyukeiGaku, 4> FSums{};
};
