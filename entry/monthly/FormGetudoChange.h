#pragma once
// "月度変更": picks the accounting month a shown voucher moves to. It only
// shows the voucher and returns the chosen month; the caller moves it.
#include "FormBase.h"

#include <QDate>

class QComboBox;
class QLabel;
class QPushButton;

class TFormGetudoChange : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TFormGetudoChange(QWidget* parent = nullptr);
    ~TFormGetudoChange() override;

    // inNendo and inGetudo are the calendar year and month of the voucher's
    // month; inShowAlart shows the note that the transfer day stays.
    void SetDenpyoInfo(int inReceiptNo, int inNendo, int inGetudo, bool inShowAlart);
    // The first day of the chosen calendar month, after an accepted dialog.
    QDate NewGetudo() const { return FNewGetudo; }

    void FrBtnExecuteClick();

    QComboBox* CmbBoxYear() const { return FCmbBoxYear; }
    QComboBox* CmbBoxMonth() const { return FCmbBoxMonth; }
    QLabel* LbCredit() const { return FLbCredit; }
    QLabel* LbReceiptNo() const { return FLbReceiptNo; }
    QPushButton* FrBtnExecute() const { return FFrBtnExecute; }
    QPushButton* FrBtnCancel() const { return FFrBtnCancel; }

    // The characters the combos take: digits, backspace and the control
    // characters 25 to 29.
    static bool KeyCharAllowed(QChar c);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    quint16 FNendo = 0;
    quint16 FGetudo = 0;
    int FReceiptNo = 0;
    QDate FNewGetudo;
    QLabel* FLbCredit = nullptr;
    QLabel* FLbReceiptNo = nullptr;
    QComboBox* FCmbBoxYear = nullptr;
    QComboBox* FCmbBoxMonth = nullptr;
    QPushButton* FFrBtnExecute = nullptr;
    QPushButton* FFrBtnCancel = nullptr;
};

// The open dialog, null when none is open.
extern TFormGetudoChange* FormGetudoChange;
