#pragma once
// "税率設定": the tax-rate history of one category and the book-wide
// rounding of amounts. Closing writes the rounding and asks about unsaved
// history rows; when something was saved and no category data module is
// behind the dialog (the management screen opened it), every screen of
// every running copy is told to refresh.
#include "FormBase.h"
#include "HistoryEditor.h"

#include <QVariant>

class QButtonGroup;
class QLabel;
class TDataSource;
class TMyDBGrid;

// Writes the rounding choice (0 四捨五入, 1 切り捨て, 2 切り上げ) to SETTING
// "State" "TaxCalc" and TaxCalcMode in one save; true when the book's
// settings held changes.
bool WriteTaxCalc(TDatMod& dm, int index);
// SETTING "State" "TaxCalc", the current TaxCalcMode when missing.
int ReadTaxCalc(TDatMod& dm);

class TFormTaxSet : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TFormTaxSet(TDatMod& dm, QWidget* parent = nullptr);
    ~TFormTaxSet() override;

    int HimokuCODE() const { return FHistory.HimokuCODE(); }
    void SetHimokuCODE(int code);
    IHistoryDataModule* HimokuDatMod() const { return FHimokuDatMod; }
    void SetHimokuDatMod(IHistoryDataModule* dm) { FHimokuDatMod = dm; }
    // Starts a history for a category that had none: the old rate (unless
    // null) without start date, then the new rate from today.
    void StartRirekiKanri(int inHimokuCode, const QVariant& inOldZeiRitu, const QVariant& inNewZeiRitu);

    bool DataChanged() const { return FDataChanged; }
    THistoryEditor& History() { return FHistory; }
    TMyDBGrid& Grid() const { return *FGrid; }
    int TaxCalcIndex() const;
    void SetTaxCalcIndex(int index);

    // "保存": closes after a successful save; stays when there was nothing to save.
    void Save();
    // "全取消".
    void CancelAll();

    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool queryClose();

    TDatMod& FDatMod;
    THistoryEditor FHistory;
    IHistoryDataModule* FHimokuDatMod = nullptr;
    bool FDataChanged = false;
    TDataSource* FSource = nullptr;
    TMyDBGrid* FGrid = nullptr;
    QLabel* FName = nullptr;
    QButtonGroup* FTaxCalc = nullptr;
};
