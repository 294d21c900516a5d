#pragma once
// The in-memory model of the journal lines one entry screen edits: the lines
// (MeisaiClt) with a working copy on the same rows (MeisaiCltClone), the open
// voucher's header, the voucher list of the shown month and the payment line
// of a card bill. It fills the display-only fields of the lines (display
// order, own and partner codes, debit and credit amounts, names, edit right),
// gives new lines and vouchers their defaults and temporary negative
// numbers, turns typed codes and names into codes, decides which lines this
// page may edit, keeps the totals and the day-and-category amounts, undoes
// the last change, and writes input-assistant choices into the lines.
//
// Two ways of entering: direct entry (dsNormal: the lines of one day and one
// category or category group, each line its own entry) and vouchers
// (receipt, card bill, free voucher, prepaid purchase: one header row and
// its lines). Every screen that edits journal lines owns one model.
// Every message goes through zk::prompt(); a refused edit ends with
// zk::ds::EAbort where a dataset event or field rule refuses it.
// Main thread only.
#include "ClientDataSet.h"
#include "DefineUnit.h"
#include "MeisaiTypes.h"
#include "Provider.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class TDatMod;
class TTree;
class TNode;
class IFrameSaveDBInterface;
class TMeisaiDatMod_Apply;
class TMeisaiDatMod_Selecter;

// The display-only fields of a dataset (those without provider flags) become
// internal calculated fields (on: kept with the rows, filled from a joined
// column of their name, never written) or plain data fields (off: for an
// empty in-memory dataset). Only while the dataset is closed.
void SetInternalCalcFields(zk::ds::TClientDataSet& DataSet, bool on);

// A line of another page or mode: in direct entry every line whose ORIGIN is
// not the page's and every voucher line (receipt, bill, free, prepaid); on
// the account page also every line whose ORIGIN is not the account page's.
bool IsOtherModeData(TSyuSiIdo inSyuSiIdo, TDataStyle inDataStyle, int inOrigin, int inStyle);

class TMeisaiDatMod {
public:
    explicit TMeisaiDatMod(TDatMod& dm);
    ~TMeisaiDatMod();
    TMeisaiDatMod(const TMeisaiDatMod&) = delete;
    TMeisaiDatMod& operator=(const TMeisaiDatMod&) = delete;

    TDatMod& DatMod() const { return m_dm; }

    // ---- datasets
    zk::ds::TClientDataSet MeisaiClt;        // the lines the grid shows
    zk::ds::TClientDataSet MeisaiCltClone;   // the same rows in display order, for loops that must not move the grid
    zk::ds::TClientDataSet SiwakeHeaderClt;  // the open voucher's header
    zk::ds::TClientDataSet ReceiptListClt;   // the vouchers of the shown month
    zk::ds::TClientDataSet ReceiptListCltClone;
    zk::ds::TClientDataSet MeisaiPayClt;     // a card bill's payment line
    zk::ds::TDataSetProvider& MeisaiPrv() { return *m_meisaiPrv; }
    zk::ds::TDataSetProvider& SiwakeHeaderPrv() { return *m_headerPrv; }
    zk::ds::TDataSetProvider& ReceiptListPrv() { return *m_listPrv; }
    zk::ds::TDataSetProvider& MeisaiPayPrv() { return *m_payPrv; }
    TMeisaiDatMod_Selecter& Selecter() { return *m_selecter; }

    // ---- page and style
    TSyuSiIdo SyuSiIdo() const { return FSyuSiIdo; }
    void SetSyuSiIdo(TSyuSiIdo v) { FSyuSiIdo = v; }
    TOrigin Origin() const { return FOrigin; }
    void SetOrigin(TOrigin v) { FOrigin = v; }
    TDataStyle DataStyle() const { return FDataStyle; }
    void SetDataStyle(TDataStyle v) { FDataStyle = v; }
    TDataStyle NextDataStyle() const { return FNextDataStyle; }
    void SetNextDataStyle(TDataStyle v) { FNextDataStyle = v; }
    TMeisaiMode MeisaiMode() const { return FMeisaiMode; }
    void SetMeisaiMode(TMeisaiMode v) { FMeisaiMode = v; }
    TMeisaiState State() const { return FState; }
    void SetState(TMeisaiState v) { FState = v; }
    bool CodeMode() const { return FCodeMode; }
    void SetCodeMode(bool v) { FCodeMode = v; }
    bool HasUpdateError() const { return FHasUpdateError; }

    // ---- the shown month and the voucher's ranges
    int CurrentNendo() const { return FCurrentNendo; }
    void SetCurrentNendo(int v) { FCurrentNendo = v; }
    int CurrentGetudo() const { return FCurrentGetudo; }
    void SetCurrentGetudo(int v) { FCurrentGetudo = v; }
    // The first day of the calendar month of CurrentNendo / CurrentGetudo.
    QDate Getudo() const;
    QDate StartDate() const { return FStartDate; }
    void SetStartDate(const QDate& v) { FStartDate = v; }
    QDate EndDate() const { return FEndDate; }
    void SetEndDate(const QDate& v) { FEndDate = v; }
    QDate PayStartDate() const { return FPayStartDate; }
    void SetPayStartDate(const QDate& v) { FPayStartDate = v; }
    QDate PayEndDate() const { return FPayEndDate; }
    void SetPayEndDate(const QDate& v) { FPayEndDate = v; }
    int SimeBiCODE() const { return FSimeBiCODE; }
    void SetSimeBiCODE(int v) { FSimeBiCODE = v; }
    int SimeBi() const { return FSimeBi; }
    void SetSimeBi(int v) { FSimeBi = v; }
    int SimebiShift() const { return FSimebiShift; }
    void SetSimebiShift(int v) { FSimebiShift = v; }

    // ---- the open voucher
    int ReceiptNo() const { return FReceiptNo; }
    void SetReceiptNo(int v) { FReceiptNo = v; }
    int KouzaCODE() const { return FKouzaCODE; }
    void SetKouzaCODE(int v) { FKouzaCODE = v; }
    int ShopCODE() const { return FShopCODE; }
    int RecAiteCODE() const { return FRecAiteCODE; }
    // Set by the loaders from the opened voucher or the direct-entry category.
    void SetShopCODE(int v) { FShopCODE = v; }
    void SetRecAiteCODE(int v) { FRecAiteCODE = v; }
    int DefaultReceiptAiteCODE() const { return FDefaultReceiptAiteCODE; }
    void SetDefaultReceiptAiteCODE(int v) { FDefaultReceiptAiteCODE = v; }
    TZeiAtukai Zeiatukai() const { return FZeiatukai; }

    // ---- direct entry: the day and the category (or group) shown
    QDate NormalDate() const { return FNormalDate; }
    void SetNormalDate(const QDate& v);
    int NormalHimokuCODE() const { return FNormalHimokuCODE; }
    // The first node of the page's tree with that code becomes NormalNode.
    void SetNormalHimokuCODE(int v);
    TNode* NormalNode() const { return FNormalNode; }
    // nil: the first category of the page's tree. Expands the node's
    // collapsed ancestors in the main tree (ExpandChanged tells).
    void SetNormalNode(TNode* v);
    int NormalNodeType() const { return FNormalNodeType; }  // 50 group, 60 category
    const TCodeList& NormalCodeList() const { return FNormalCodeList; }
    const QString& NormalCodeListStr() const { return FNormalCodeListStr; }
    // The fiscal year and month holding the date become the next ones shown.
    void SetNextDate(const QDate& v);

    // ---- pending navigation and idle work of the screen
    QDate NormalNextDate() const { return FNormalNextDate; }
    void SetNormalNextDate(const QDate& v) { FNormalNextDate = v; }
    TNode* NormalNextNode() const { return FNormalNextNode; }
    void SetNormalNextNode(TNode* v) { FNormalNextNode = v; }
    int NormalNextDataNo() const { return FNormalNextDataNo; }
    void SetNormalNextDataNo(int v) { FNormalNextDataNo = v; }
    bool NormalNextRefresh() const { return FNormalNextRefresh; }
    void SetNormalNextRefresh(bool v) { FNormalNextRefresh = v; }
    int ReceiptNextNendo() const { return FReceiptNextNendo; }
    void SetReceiptNextNendo(int v) { FReceiptNextNendo = v; }
    int ReceiptNextGetudo() const { return FReceiptNextGetudo; }
    void SetReceiptNextGetudo(int v) { FReceiptNextGetudo = v; }
    int ReceiptNextReceiptNo() const { return FReceiptNextReceiptNo; }
    void SetReceiptNextReceiptNo(int v) { FReceiptNextReceiptNo = v; }
    int ReceiptNextDataNo() const { return FReceiptNextDataNo; }
    void SetReceiptNextDataNo(int v) { FReceiptNextDataNo = v; }
    bool ReceiptNextRefresh() const { return FReceiptNextRefresh; }
    void SetReceiptNextRefresh(bool v) { FReceiptNextRefresh = v; }
    bool NeedRefresh() const { return FNeedRefresh; }
    void SetNeedRefresh(bool v) { FNeedRefresh = v; }
    bool NeedSiwakeRefresh() const { return FNeedSiwakeRefresh; }
    void SetNeedSiwakeRefresh(bool v) { FNeedSiwakeRefresh = v; }
    bool NeedSelecterSet() const { return FNeedSelecterSet; }
    void SetNeedSelecterSet(bool v) { FNeedSelecterSet = v; }
    bool NeedNormalSet() const { return FNeedNormalSet; }
    void SetNeedNormalSet(bool v) { FNeedNormalSet = v; }
    bool NeedReceiptSet() const { return FNeedReceiptSet; }
    void SetNeedReceiptSet(bool v) { FNeedReceiptSet = v; }
    bool NeedAppend() const { return FNeedAppend; }
    void SetNeedAppend(bool v) { FNeedAppend = v; }
    bool NeedSumRefresh() const { return FNeedSumRefresh; }
    void SetNeedSumRefresh(bool v) { FNeedSumRefresh = v; }
    bool NeedCalcSelectedRows() const { return FNeedCalcSelectedRows; }
    void SetNeedCalcSelectedRows(bool v) { FNeedCalcSelectedRows = v; }
    bool ExpandChanged() const { return FExpandChanged; }
    void SetExpandChanged(bool v) { FExpandChanged = v; }
    bool ReceiptScrolled() const { return FReceiptScrolled; }
    void SetReceiptScrolled(bool v) { FReceiptScrolled = v; }

    // ---- guards against reacting to the model's own writes
    bool GyoSetting() const { return FGyoSetting; }
    void SetGyoSetting(bool v) { FGyoSetting = v; }
    bool NowSetMeisaiData() const { return FNowSetMeisaiData; }
    void SetNowSetMeisaiData(bool v) { FNowSetMeisaiData = v; }
    bool IsInsert() const { return FIsInsert; }
    void SetIsInsert(bool v) { FIsInsert = v; }
    bool SendingOldValue() const { return FSendingOldValue; }
    void SetSendingOldValue(bool v) { FSendingOldValue = v; }

    // ---- screen options and the optional columns of the page
    bool MoveMode() const { return FMoveMode; }
    void SetMoveMode(bool v) { FMoveMode = v; }
    bool ShowKouzaOnly() const { return FShowKouzaOnly; }
    void SetShowKouzaOnly(bool v) { FShowKouzaOnly = v; }
    bool UseQuantity() const { return FUseQuantity; }
    void SetUseQuantity(bool v) { FUseQuantity = v; }
    bool UseBikou() const { return FUseBikou; }
    void SetUseBikou(bool v) { FUseBikou = v; }
    bool UseShop() const { return FUseShop; }
    void SetUseShop(bool v) { FUseShop = v; }
    bool UsePerson() const { return FUsePerson; }
    void SetUsePerson(bool v) { FUsePerson = v; }
    bool UseTax() const { return FUseTax; }
    void SetUseTax(bool v) { FUseTax = v; }
    bool UseZeiatukai() const { return FUseZeiatukai; }
    void SetUseZeiatukai(bool v) { FUseZeiatukai = v; }
    bool UseAiteKouza() const { return FUseAiteKouza; }
    void SetUseAiteKouza(bool v) { FUseAiteKouza = v; }

    // ---- links (not owned; none attached means the feature is left out)
    IMeisaiSelecterLink* LinkSelecter() const { return FLinkSelecter; }
    void SetLinkSelecter(IMeisaiSelecterLink* v) { FLinkSelecter = v; }
    IFrameSaveDBInterface* FrDeru() const { return FFrDeru; }
    void SetFrDeru(IFrameSaveDBInterface* v) { FFrDeru = v; }
    // The amount field of MeisaiClt that the screen edits (amounts of chosen items go there).
    TField* CurrentKingakuField() const { return FCurrentKingakuField; }
    void SetCurrentKingakuField(TField* v) { FCurrentKingakuField = v; }

    // ---- events
    TDataSetNotifyDoneEvent OnAfterCancelUpdates;
    TYearMonthEvent OnNenGetudoChange;
    zk::ds::TDataSetNotifyEvent OnMeisaiBeforeOpen, OnMeisaiAfterOpend, OnMeisaiAfterApplied, OnMeisaiAfterClosed,
        OnMeisaiBeforeEdit;
    TMeisaiGoukeiEvent OnAfterMeisaiCalcSum;
    zk::ds::TFieldNotifyEvent OnMeisaiFieldChange;
    TMeisaiNotifyEvent OnNewReceipt, OnMeisaiCancelUpdates;
    // The user moved to another voucher of the list: the screen's idle work
    // opens it (ReceiptScrolled).
    std::function<void()> OnReceiptScrolled;

    // ---- set-up
    // The optional columns of the page kind from the global state.
    void LoadUseIni(TSyuSiIdo inSyuSiIdo);
    // The shown date, fiscal year and month into the global state.
    void CommonValueSet();
    // The shared captions on the lines, the header and the voucher list.
    void SetDisplyaLabel();
    // The category tree of the page kind; null without a book.
    TTree* SyuSiIdoHimokuTree() const;

    // ---- edit rights and empty lines
    bool MeisaiIsOtherMode();
    bool IsCanEdit();
    bool IsCanEdit(zk::ds::TClientDataSet& inDataSet);
    // Shows why a line may not be edited and answers False; otherwise puts
    // the dataset into edit state (unless it needs none) and answers True.
    bool AskCanEdit(zk::ds::TClientDataSet& inDataSet);
    bool AskAppendEdit(zk::ds::TClientDataSet& inDataSet, TKakiKata inKakikata, bool inAutoAppend);
    // Moves to the last line and appends one, unless that line is empty.
    void AppendDataSet(zk::ds::TClientDataSet& inDataSet, bool inForceApend);
    static bool IsEmptyRec(zk::ds::TClientDataSet& inDataSet, TSyuSiIdo inSyuSiIdo, TDataStyle inDataStyle,
                           bool inForceApend);
    // Direct entry on a locked day.
    bool IsFixNormalDate() const;
    void CheckNeedAppend();

    // ---- filling, totals and amounts
    // The display-only fields of every line and the amount snapshot, after every load.
    void SetMeisaiCltData();
    PMeisaiGoukei MeisaiCalcSum();
    const TMeisaiGoukei& MeisaiGoukei() const { return FMeisaiGoukei; }
    // Computes the totals and hands them to OnAfterMeisaiCalcSum, when it is assigned.
    void DoAfterMeisaiCalcSum();
    void MakeHyouGakuArray(const QDate& inRecDate, int inKariCode, int inKasiCode, zk::Currency inGaku,
                           zk::Currency inKariGaku, zk::Currency inKasiGaku, THyouGakuArray& outHyouGakuArray) const;
    // Per day and category: the new amounts minus the snapshot, then the new
    // entries; entries without difference are left out.
    THyouGakuArray GetSagakuArray(const PHyouGakuArray inHyouGakuArray) const;
    void CalcMeisaiSumGaku(zk::Currency& outKariGaku, zk::Currency& outKasigaku) const;
    void CalcMeisaiSumGaku(int inHimokuCode, zk::Currency& outKariGaku, zk::Currency& outKasigaku) const;
    // The snapshot again from the working copy.
    void MakeOldHyouGakuList();
    const THyouGakuArray& OldHyouGakuList() const { return FOldHyouGakuList; }

    // ---- editing
    void CheckBrowseMode();
    bool IsModified();
    void UndoExecute();
    // Drops every pending edit and reloads.
    void CancelUpdates();
    void DoMeisaiCltKariGakuChange(TField& Sender);
    void AiteHimokuCodeSet(TField& inTargetFiled, const QVariant& inCode);
    void PostData(TField* inTargetFiled, TKakiKata inKakikata, bool inAutoAppend, bool inALL, int inCode,
                  bool inSetQuantity, bool inSetKingaku, const QString& inName, const QVariant& inValue,
                  const THinmeiRec& inHinmeiRec);
    void PostDataHinmei(zk::ds::TClientDataSet& inDataSet, int inCode, bool inSetQuantity, bool inSetKingaku,
                        const THinmeiRec& inHinmeiRec, bool& NeedCalcSum);
    void MeisaiCltHinmeiNameSetText(TField& Sender, const QString& Text);

    // ---- voucher account and payment ranges
    void SetDenpyoInfo(int inKouzaCode);
    // The card's payment month for the current month; null without one.
    QVariant SimpleCalcPayGetudo(int inCode);
    void SetPayKouzaDate(int inCode, const QDate& inGetudo);
    void CalcCurrentGetudoStartEnd();

    // ---- opening and closing
    void CloseMeisai();
    void CloseReceipt();
    // Back to a closed model without statements, filters or indexes.
    void OffConnect();
    // The owning screen saves; True without a screen.
    bool CheckPostApplyAndFrush();

    // ---- loading and saving (the book's rows)
    void MakeNormalMeisai(int inDataNo);
    void MakeReceiptList();
    void ReceiptListSet(bool inSameQuery, int inYear, int inMonth, bool inRefresh, int inReceiptNo, int inDataNo);
    void OpenDenpyou(bool NewDenpyou, int inReceiptNo);
    void NewReceipt(QObject* Sender);
    void SetReceiptAiteKoza();
    // Saves everything pending; inProc runs inside the saving transaction.
    bool ApplyUpdatesExecute(const std::function<void()>& inProc);
    // Moves the open voucher to the calendar month of inNewGetudo (its
    // first day is stored); false when the move is refused or fails.
    bool DoChangeGetudo(const QDate& inNewGetudo);

    // ---- dataset and field handlers (bound in the constructor)
    void MeisaiCltAfterOpen(zk::ds::TClientDataSet& DataSet);
    void MeisaiCltBeforeClose(zk::ds::TClientDataSet& DataSet);
    void MeisaiCltAfterClose(zk::ds::TClientDataSet& DataSet);
    void MeisaiCltBeforeInsert(zk::ds::TClientDataSet& DataSet);
    void MeisaiCltCBeforeEdit(zk::ds::TClientDataSet& DataSet);
    void MeisaiCltAfterPost(zk::ds::TClientDataSet& DataSet);
    void MeisaiCltAfterScroll(zk::ds::TClientDataSet& DataSet);
    void MeisaiCltNewRecord(zk::ds::TClientDataSet& DataSet);
    void MeisaiCltRECDATEChange(TField& Sender);
    void MeisaiCltRECDATEValidate(TField& Sender);
    void MeisaiCltKINGAKUSetText(TField& Sender, const QString& Text);
    void MeisaiCltKariGakuChange(TField& Sender);
    void MeisaiCltKARICODEChange(TField& Sender);
    void MeisaiCltKARICODESetText(TField& Sender, const QString& Text);
    void MeisaiCltRESERVEDGetText(TField& Sender, QString& Text);
    void MeisaiCltRESERVEDSetText(TField& Sender, const QString& Text);
    void MeisaiCltZEIATUKAISetText(TField& Sender, const QString& Text);
    void MeisaiCltPAYGETUDOGetText(TField& Sender, QString& Text);
    void MeisaiCltPAYGETUDOSetText(TField& Sender, const QString& Text);
    void MeisaiCltHinmeiNameGetText(TField& Sender, QString& Text);
    void SiwakeHeaderCltAfterOpen(zk::ds::TClientDataSet& DataSet);
    void SiwakeHeaderCltAfterClose(zk::ds::TClientDataSet& DataSet);
    void SiwakeHeaderCltBeforeDelete(zk::ds::TClientDataSet& DataSet);
    void SiwakeHeaderCltNewRecord(zk::ds::TClientDataSet& DataSet);
    void SiwakeHeaderCltHIMOKUCODEChange(TField& Sender);
    void SiwakeHeaderCltHIMOKUCODESetText(TField& Sender, const QString& Text);
    void SiwakeHeaderCltSHOPCODEChange(TField& Sender);
    void SiwakeHeaderCltRECDATEChange(TField& Sender);
    void SiwakeHeaderCltShopNameSetText(TField& Sender, const QString& Text);
    void SiwakeHeaderCltAutoPayChange(TField& Sender);
    void ReceiptListCltAfterOpen(zk::ds::TClientDataSet& DataSet);
    void ReceiptListCltBeforeClose(zk::ds::TClientDataSet& DataSet);
    void ReceiptListCltAfterClose(zk::ds::TClientDataSet& DataSet);
    void ReceiptListCltBeforeScroll(zk::ds::TClientDataSet& DataSet);
    void ReceiptListCltAfterScroll(zk::ds::TClientDataSet& DataSet);
    void ReceiptListCltDATANOGetText(TField& Sender, QString& Text);
    void MeisaiPayCltNewRecord(zk::ds::TClientDataSet& DataSet);
    void MeisaiPayCltRECDATEChange(TField& Sender);
    void MeisaiPayCltKASICODEChange(TField& Sender);

private:
    void defineLineFields(zk::ds::TClientDataSet& ds, bool withDisplayFields);
    void defineHeaderFields(zk::ds::TClientDataSet& ds, bool asList);
    void bindLineEvents();
    void bindHeaderEvents();
    void bindListEvents();
    void bindPayEvents();
    void clearReceiptKeys();
    // The default partner account: the code when it is a usable asset or
    // liability account, else the first such account, else cash (100).
    int GetValidReceiptAiteCode(int inCode) const;
    // Reads one voucher (header, lines, a bill's payment line), or makes a
    // new empty one for -1.
    void LoadDenpyou(int inNumber);
    // Date, account, number and shop of the opened voucher from its list or header row.
    void takeReceiptKeys(zk::ds::TClientDataSet& row);
    void setNewLineCodes(zk::ds::TClientDataSet& ds);
    void shiftRecPos(zk::ds::TClientDataSet& ds);
    void partnerAndTaxDefaults(TField& Sender);
    void calcMeisaiGoukei(TMeisaiGoukei& g);
    void writeTotalsToHeader(const TMeisaiGoukei& g);
    void copyToList(const QString& fieldName, const QVariant& value);
    const TPHimokuArray& codeListFor(const TField& field) const;
    int headerHimokuCode() const;

    TDatMod& m_dm;
    std::unique_ptr<zk::ds::TDataSetProvider> m_meisaiPrv, m_headerPrv, m_listPrv, m_payPrv;
    std::unique_ptr<TMeisaiDatMod_Apply> m_apply;
    std::unique_ptr<TMeisaiDatMod_Selecter> m_selecter;

    TDataStyle FDataStyle = dsNon;
    TDataStyle FNextDataStyle = dsNon;
    TOrigin FOrigin = ogNon;
    TSyuSiIdo FSyuSiIdo = ssNon;
    TMeisaiMode FMeisaiMode = msKingaku;
    TMeisaiState FState = msNormal;
    bool FCodeMode = false;
    bool FHasUpdateError = false;
    int FCurrentNendo = 0;
    int FCurrentGetudo = 0;
    QDate FStartDate, FEndDate, FPayStartDate, FPayEndDate;
    int FSimeBiCODE = 0;
    int FSimeBi = 0;
    int FSimebiShift = 0;
    int FReceiptNo = -1;
    int FKouzaCODE = -1;
    int FShopCODE = -1;
    int FRecAiteCODE = -1;
    int FDefaultReceiptAiteCODE = -1;
    TZeiAtukai FZeiatukai = zaNon;
    int FDataNo = 0;
    int FNewRecPos = 0;
    QDate FNormalDate;
    int FNormalHimokuCODE = 0;
    TNode* FNormalNode = nullptr;
    int FNormalNodeType = 60;
    TCodeList FNormalCodeList;
    QString FNormalCodeListStr;
    QDate FNormalNextDate;
    TNode* FNormalNextNode = nullptr;
    int FNormalNextDataNo = -1;
    bool FNormalNextRefresh = false;
    int FReceiptNextNendo = 0;
    int FReceiptNextGetudo = 0;
    int FReceiptNextReceiptNo = -1;
    int FReceiptNextDataNo = -1;
    bool FReceiptNextRefresh = false;
    bool FNeedRefresh = true;
    bool FNeedSiwakeRefresh = true;
    bool FNeedSelecterSet = false;
    bool FNeedNormalSet = false;
    bool FNeedReceiptSet = false;
    bool FNeedAppend = false;
    bool FNeedSumRefresh = false;
    bool FNeedCalcSelectedRows = false;
    bool FExpandChanged = false;
    bool FReceiptScrolled = false;
    bool FGyoSetting = false;
    bool FNowSetMeisaiData = false;
    bool FNowSetNameField = false;
    bool FSending = false;
    bool FSendingOldValue = false;
    bool FIsInsert = false;
    bool FMoveMode = false;
    bool FShowKouzaOnly = false;
    bool FUseQuantity = false;
    bool FUseBikou = false;
    bool FUseShop = true;
    bool FUsePerson = true;
    bool FUseTax = true;
    bool FUseZeiatukai = true;
    bool FUseAiteKouza = true;
    THyouGakuArray FOldHyouGakuList;
    TMeisaiGoukei FMeisaiGoukei;
    IMeisaiSelecterLink* FLinkSelecter = nullptr;
    IFrameSaveDBInterface* FFrDeru = nullptr;
    TField* FCurrentKingakuField = nullptr;
};
