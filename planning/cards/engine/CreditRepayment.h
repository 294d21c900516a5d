#pragma once
// The card screen's repayment rows: the next-month repayment of the payment
// month, instalment and bonus plans, the questions asked before either, and
// deletion by kind.
//
// A repayment row pays the card (KARICODE) from its paying account
// (KASICODE) with STYLE 9, item 6 and PAYKIND 2 (next month) or 3
// (instalment and bonus amounts); CREDITGETUDO is the repayment month it
// belongs to. Rows with FIXED set are locked: nothing here changes or
// deletes them. Everything happens in the repayment dataset as unsaved
// edits; the screen saves them through the card data module, or goes back
// to the datasets' save points when the user cancels.
#include "CreditTotals.h"

#include <QString>

#include <functional>

class TCreditSyukei : public TCredit_Syukei {
public:
    using TCredit_Syukei::TCredit_Syukei;

    // The screen's callback: keeps its argument as the choice to limit the
    // amount to the method's own kind, and recomputes the screen's totals.
    using TRefreshHyou = std::function<void(bool)>;

    // Creates, corrects or removes the next-month row of the payment month:
    // NextOnly limits the amount to the next-month purchases of that month,
    // otherwise the card's whole remaining balance is repaid. A locked row
    // in the way, or any failure, takes both datasets back to where they
    // were and says so.
    void MakeNextMonth(bool NextOnly);
    // Spreads inHensaiSaGaku over kind-3 rows from the month inStartGetudo:
    // bonus amounts in the bonus months first (inBounsHeiyou, or
    // btBunsOnly), then the monthly amount. Locked months keep their rows and
    // lose their share. An amount, a count or a fixed amount of 0 or less is
    // refused with a message (bonus rows already posted stay). A negative
    // bonus amount raises zk::EAssertionFailed before anything is posted.
    // The amount left to spread never grows. A plan that runs past 50 years raises
    // EKikanOverError; what was posted before stays.
    void MakeBunkatu(const QDate& inStartGetudo, zk::Currency inHensaiSaGaku, TBunkatuType inBunkatuType,
                     int inBunkatuKaisu, zk::Currency inTeiGaku, quint16 inBounsMonth1, zk::Currency inBounsGaku1,
                     quint16 inBounsMonth2, zk::Currency inBounsGaku2, quint16 inBounsMonth3,
                     zk::Currency inBounsGaku3, bool inBounsHeiyou);
    // The amount an instalment plan has to cover: the instalment and bonus
    // balance (inBunkatuOnly), or the card's whole balance. Rebuilds the
    // summary lines from copies of the datasets.
    zk::Currency GetBunkatuHensaiGaku(bool inBunkatuOnly);
    // What is left to adjust between usage and repayment under the current method.
    zk::Currency GetThisSageku() const;
    // The questions before a next-month generation: sets the months and
    // kinds of rows that wait for them, and asks which amount to repay
    // (unless IsSave). False when the user cancels.
    bool CheckSetGetudoNext(zk::ds::TClientDataSet& ASiyouCltClone, zk::ds::TClientDataSet& AHensaiCltClone,
                            const TRefreshHyou& inRefreshHyou, bool IsSave);
    // The same before an instalment plan, with the offer to delete the
    // loaded instalment and bonus rows first. False when the user cancels.
    bool CheckSetGetudoBunkatu(zk::ds::TClientDataSet& ASiyouCltClone, zk::ds::TClientDataSet& AHensaiCltClone,
                               const TRefreshHyou& inRefreshHyou);
    // Deletes the repayment rows the mode selects; false when a locked one
    // was among them (it stays).
    bool DeleteHensai(TDeleteMode inMode);

private:
    enum class TNextResult { Done, Retry, Locked, Overpaid };
    TNextResult nextMonthRun(bool NextOnly);
    // Posts the smaller of the amount and the rest into the kind's row of the
    // month and takes it from the rest.
    void postAmount(TPayKind kind, zk::Currency amount, const QDate& month, zk::Currency& rest);
    // Appends a repayment row with the generated rows' fields.
    void appendGenerated(TPayKind kind);
    void checkDataSets() const;

    bool FLockedMet = false;
    QString FHinmeiName;  // of item 6, read once
    bool FHinmeiNameRead = false;
};
