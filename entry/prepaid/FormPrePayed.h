#pragma once
// "プリペイド購入": a prepaid card or voucher bought, entered in one dialog
// with the input assistant embedded beside its fields. "登録" fills the
// calling screen's entry model with one prepaid voucher (header and one or
// two lines); the screen saves it as any other.
#include "DefineUnit.h"
#include "PrePayedPurchase.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QDateEdit;
class QWidget;
class TDatMod;
#include "FormSelecter.h"
class TMeisaiDatMod;


class TFormPrePayed : public QDialog {
    Q_OBJECT
public:
    TFormPrePayed(TMeisaiDatMod& mod, QWidget* parent = nullptr);
    ~TFormPrePayed() override;

    // The assistant that serves the dialog; null detaches the one before.
    TFormSelecter* TargetSelecter() const { return FTargetSelecter; }
    void SetTargetSelecter(TFormSelecter* s);
    // Puts the assistant inside the dialog as its client area (and attaches it).
    void Embed(TFormSelecter& s);
    // Gives the focus back from the assistant to the field it serves.
    bool SetFocusSelecterTarget();

    // ---- the fields (tests and the screens reach them)
    QComboBox* CmbPrePayed() const { return FCmbPrePayed; }
    QDateEdit* DERecDate() const { return FDERecDate; }
    QComboBox* CmbHinmei() const { return FCmbHinmei; }
    QComboBox* CmbShop() const { return FCmbShop; }
    QComboBox* CmbPerson() const { return FCmbPerson; }
    QLineEdit* EditGakumen() const { return FEditGakumen; }
    QLineEdit* EditQuantity() const { return FEditQuantity; }
    QLineEdit* EditPayed() const { return FEditPayed; }
    QComboBox* CmbSyukkin() const { return FCmbSyukkin; }
    QLineEdit* EditMasiGaku() const { return FEditMasiGaku; }
    QComboBox* CmbInCome() const { return FCmbInCome; }
    QLineEdit* EdBikou() const { return FEdBikou; }
    QPushButton* BtnApply() const { return FBtnApply; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    TToolBtnList& ToolBtnList() { return FToolBtnList; }
    const TPrePayedPurchase& Purchase() const { return FPurchase; }
    int OyaHinmeiCode() const { return FOyaHinmeiCode; }
    int OyaShopCode() const { return FOyaShopCode; }

    void CmbBoxPrePayedChange();
    void AmountsChange();
    void BtnApplyClick();
    // The pending assistant work (the dialog's idle timer runs it).
    void IdleWork();
    // The assistant's choice for the dialog's current field.
    void SelecterSendData(TFormSelecter& sender, const TSelecterSendData& d);

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    // Tab, Shift+Tab and Enter walk the dialog's own fields; the embedded
    // assistant beside them is reached with the pointer.
    bool focusNextPrevChild(bool next) override;

private:
    void buildControls();
    void buildToolBtnList();
    TToolBtnRec* entryOf(QObject* control);
    void fieldEntered(QObject* control);
    void comboTyped(QComboBox* combo);
    // The combo's list: the assistant's candidates for its text.
    bool fillCombo(QComboBox* combo);
    void FormClose();
    void scheduleIdle();

    TMeisaiDatMod& FMod;
    TDatMod& FDatMod;
    TPrePayedPurchase FPurchase;
    QString FPrePayedName;
    int FOyaHinmeiCode = -1, FOyaShopCode = -1;
    TToolBtnList FToolBtnList;
    TToolBtnRec* FNextToolBtnRec = nullptr;
    bool FNeedSelecterSet = false;
    bool FNeedComboSet = false;
    bool FShown = false;
    bool FClosed = false;
    bool FIdleQueued = false;
    bool FComboFilling = false;
    QPointer<QComboBox> FTargetComb;
    QPointer<TFormSelecter> FTargetSelecter;
    QWidget* FClientArea = nullptr;
    QComboBox *FCmbPrePayed = nullptr, *FCmbHinmei = nullptr, *FCmbShop = nullptr, *FCmbPerson = nullptr,
              *FCmbSyukkin = nullptr, *FCmbInCome = nullptr;
    QDateEdit* FDERecDate = nullptr;
    QLineEdit *FEditGakumen = nullptr, *FEditQuantity = nullptr, *FEditPayed = nullptr, *FEditMasiGaku = nullptr,
              *FEdBikou = nullptr;
    QPushButton *FBtnApply = nullptr, *FBtnCancel = nullptr;
};

// The prepaid style's new voucher: the model is in the pop-up style while the
// dialog (with the assistant embedded, when there is one) is open; then the
// assistant goes back to its place, the style becomes the prepaid voucher's
// and true says a purchase was entered.
bool ShowPrePayed(TMeisaiDatMod& mod, TFormSelecter* selecter, QWidget* owner);
