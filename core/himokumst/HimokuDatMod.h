#pragma once
// The data module behind the category and account settings window: loads the
// HIMOKU rows of one page kind (income categories, expense categories or
// accounts) into client datasets that share one change log, turns the coded
// columns into the texts of the window's combo boxes and back, checks each
// edit against the rules of the category model, gives new rows their
// defaults and temporary negative codes, refuses to delete rows in use, and
// saves every change of a page in one transaction through the delta
// applier. Main thread only.
#include "ClientDataSet.h"
#include "DefineUnit.h"
#include "HimokuSetteiWindow.h"
#include "HistoryEditor.h"
#include "Provider.h"

#include <QString>
#include <QVariant>

#include <memory>

class TDatMod;

// The defaults of a new HIMOKU row of the kind (CODE, IDENTKEY and the
// stamps are left alone).
void HimokuNewRecordSet(zk::ds::TClientDataSet& DataSet, TSyuSiIdo inSyuSiIdo);

// The captions of the payment cycle combo: "なし" (-1), "当月" (0) … "一年後" (12).
const QStringList& HimokuCycleNames();

class THimokuDatMod : public IHistoryDataModule {
public:
    THimokuDatMod(TDatMod& dm, IHimokuSetteiWindow* window);
    ~THimokuDatMod() override;
    THimokuDatMod(const THimokuDatMod&) = delete;
    THimokuDatMod& operator=(const THimokuDatMod&) = delete;

    // ---- datasets (one store and one change log)
    zk::ds::TClientDataSet HimokuCommonClt;
    zk::ds::TClientDataSet HimokuClt;       // the row the window edits
    zk::ds::TClientDataSet HimokuCltClone;  // validations, the save, the tree frame
    zk::ds::TClientDataSet HimokuCltList;   // the list grid
    zk::ds::TClientDataSet PageSimebiClt;   // the root row of the page
    zk::ds::TDataSetProvider& HimokuPrv() { return *m_prv; }

    // ---- properties
    TSyuSiIdo SyuSiIdo() const { return FSyuSiIdo; }
    void SetSyuSiIdo(TSyuSiIdo v) { FSyuSiIdo = v; }
    bool DoTreeNameChange() const { return FDoTreeNameChange; }
    void SetDoTreeNameChange(bool v) { FDoTreeNameChange = v; }
    int PageHimokuCode() const { return FPageHimokuCode; }
    bool DataChanged() const { return FDataChanged; }
    IHimokuSetteiWindow* FormHimokuSettei() const { return FFormHimokuSettei; }
    bool Appending() const { return FAppending; }
    bool PosChanging() const { return FPosChanging; }

    // ---- services
    // Loads the rows of the current page kind (the argument is not used).
    void ViewDataSet(int Value = 0);
    // Validates and saves the page; True when nothing was left unsaved.
    bool TryApplyUpdates();
    void CloseData();
    // The code is used by a journal line, voucher, other row, budget or scheduled entry.
    bool UsingCheck(int inCode);
    // No live HIMOKU row other than inCurrCode carries the name.
    bool CheckNewName(int inCurrCode, const QString& inName);
    // The current page holds another visible, not special category or account
    // (rows marked deleted do not count).
    bool HasOtherVisibleItem(int code);
    int DefaultAiteCode() const;
    static QString BunruiPageName(int code);

    // ---- IHistoryDataModule: what a saved history tells the rows
    void SetDataChanged() override { FDataChanged = true; }
    void SetHimokuZeiHistory(bool hasHistory) override;
    void SetHimokuSimeHistory(bool hasHistory) override;
    void SetPageSimeHistory(bool hasHistory) override;

private:
    void defineFields(zk::ds::TClientDataSet& ds);
    void hookTextHandlers(zk::ds::TClientDataSet& ds);
    void hookCommonHandlers(bool on);
    void hookCltHandlers();
    void afterOpen();
    void calcFields(zk::ds::TClientDataSet& ds);
    void newRecord(zk::ds::TClientDataSet& ds);
    void beforePost(zk::ds::TClientDataSet& ds);
    void afterScroll();
    void beforeDelete();
    void nameValidate(TField& f);
    void bunruiChange(TField& f);
    void tokubetuValidate(TField& f);
    void visibleValidate(TField& f);
    void zeirituChange(TField& f);
    // The stored (posted) value of a field of the row with the load number.
    QVariant postedValue(int himokuIndex, const QString& field);
    bool rowHasChildren(int code);
    bool validateRows();
    // The editable list may change CODE: a row keeps its code while anything
    // names it, system rows and codes below 100 stay, and no two rows share one.
    bool validateCodes();
    void hookListHandlers();
    void openPageSimebi();
    void setHistoryMark(zk::ds::TClientDataSet& ds, const char* field, bool on);
    void assignNewCodes();
    void checkDeletionsUnused();
    bool applyPage();

    TDatMod& m_dm;
    std::unique_ptr<zk::ds::TDataSetProvider> m_prv;

    TSyuSiIdo FSyuSiIdo = ssNon;
    bool FAppending = false;
    bool FDoTreeNameChange = false;
    bool FDoTreeBunruiChange = false;
    int FHimokuMaxIndex = -1;
    int FHimokuCode = -1;
    int FPageHimokuCode = 2;
    bool FPosChanging = false;
    IHimokuSetteiWindow* FFormHimokuSettei;
    bool FDataChanged = false;
    bool m_clearingZeiritu = false;
};
