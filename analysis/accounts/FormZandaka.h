#pragma once
// "口座残高調整": the user types the balance actually held, picks the income
// or expense category the difference goes to and the booking date; Execute
// books it (TZandakaTyousei). The account summary opens it modally and
// recalculates unless it was cancelled.
#include "FormBase.h"
#include "ZandakaTyousei.h"

#include <QDate>

class QLabel;
class QPushButton;
class TDatMod;
class TDateEditHoliday;
class TEditGakuReadOnly;
class THimokuTreePicker;
class TMyCalcEdit;
class QTreeWidgetItem;

class TFormZandaka : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TFormZandaka(TDatMod& dm, QWidget* parent = nullptr);
    ~TFormZandaka() override;

    int TyouSeiMotoCode() const { return FModel.TyouSeiMotoCode(); }
    void SetTyouSeiMotoCode(int v) { FModel.SetTyouSeiMotoCode(v); }
    const QString& TyouSeiMotoName() const { return FModel.TyouSeiMotoName(); }
    void SetTyouSeiMotoName(const QString& v) { FModel.SetTyouSeiMotoName(v); }
    const QDate& TyouSeiMotoDate() const { return FModel.TyouSeiMotoDate(); }
    void SetTyouSeiMotoDate(const QDate& v) { FModel.SetTyouSeiMotoDate(v); }
    zk::Currency TyouSeiMotoGaku() const { return FModel.TyouSeiMotoGaku(); }
    void SetTyouSeiMotoGaku(zk::Currency v) { FModel.SetTyouSeiMotoGaku(v); }

    TZandakaTyousei& Model() { return FModel; }
    // The controls, for the account summary's tests and for these.
    TMyCalcEdit* FltEditAfter() const { return FEditAfter; }
    TEditGakuReadOnly* FltEditNow() const { return FEditNow; }
    TEditGakuReadOnly* FltEditTyousei() const { return FEditTyousei; }
    THimokuTreePicker* CmbTyouSei() const { return FCmbTyouSei; }
    TDateEditHoliday* DTPDate() const { return FDate; }
    QLabel* LbName() const { return FLbName; }
    QLabel* LbMotoDate() const { return FLbMotoDate; }
    QPushButton* BtnExecute() const { return FBtnExecute; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    // Chooses the category entry with the code; false when it cannot be chosen.
    bool SelectAite(int code);

    void FltEditAfterxValueSet();
    void BtnExecuteClick();
    void FrBtnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void AfterFontChanged() override;

private:
    void FormShow();
    void fillCategories();
    const THimokuData* selectedData() const;

    TDatMod& FDatMod;
    TZandakaTyousei FModel;
    QLabel* FLbName;
    QLabel* FLbMotoDate;
    TEditGakuReadOnly* FEditNow;
    TMyCalcEdit* FEditAfter;
    THimokuTreePicker* FCmbTyouSei;
    TDateEditHoliday* FDate;
    TEditGakuReadOnly* FEditTyousei;
    QPushButton* FBtnExecute;
    QPushButton* FBtnCancel;
    QTreeWidgetItem* FLastGood = nullptr;
    bool FShown = false;
};
