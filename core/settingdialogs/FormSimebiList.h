#pragma once
// "締め日履歴": the closing-day history of one account or of one page root.
// Start months are shown and typed as fiscal year and accounting month of
// the account. The dialog frees itself when it closes.
#include "HistoryEditor.h"

#include <QDialog>

class QLabel;
class TDataSource;
class TMyDBGrid;

class TFormSimebiList : public QDialog {
    Q_OBJECT
public:
    explicit TFormSimebiList(TDatMod& dm, QWidget* parent = nullptr);
    ~TFormSimebiList() override;

    int HimokuCODE() const { return FHistory.HimokuCODE(); }
    void SetHimokuCODE(int code);
    IHistoryDataModule* HimokuDatMod() const { return FHimokuDatMod; }
    void SetHimokuDatMod(IHistoryDataModule* dm) { FHimokuDatMod = dm; }
    // Starts a history: the old closing day (0 as 31) without start month,
    // then the new one from this month.
    void StartRirekiKanri(int inHimokuCode, int inOldSimebi, int inNewSimebi);

    THistoryEditor& History() { return FHistory; }
    TMyDBGrid& Grid() const { return *FGrid; }

    void Save();
    void CancelAll();
    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    THistoryEditor FHistory;
    IHistoryDataModule* FHimokuDatMod = nullptr;
    TDataSource* FSource = nullptr;
    TMyDBGrid* FGrid = nullptr;
    QLabel* FName = nullptr;
    QLabel* FNendoNote = nullptr;
};

// The one instance while it exists.
extern TFormSimebiList* FormSimebiList;
