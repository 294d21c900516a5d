#pragma once
// The two small dialogs of the card screen: how an amount is spread over
// instalments and bonus months ("分割払い設定"), and the month or pay kind
// written into the selected purchases ("月度選択"). The screen makes each
// on first use and shows it again and again; the inputs keep their values.
#include "CreditTypes.h"
#include "FormBase.h"

#include <QDate>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QSpinBox;
class TCmbNenGetu;
class TMyCalcEdit;

// What the OK button of the instalment dialog checks.
struct TBunatuInput {
    zk::Currency Amount;
    QDate StartMonth;  // null: none chosen
    zk::Currency FixedAmount;
    std::array<quint16, 3> BonusMonths{};  // 0: none
    std::array<zk::Currency, 3> BonusAmounts{};
};
// The message of the first failing check, empty when OK may close.
QString BunatuOkError(const TBunatuInput& in);

class TFormBunatuSettei : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TFormBunatuSettei(QWidget* parent = nullptr);

    QDate StartGetudo() const;
    // The shown month, which the start month list begins from; a new one
    // offers the month after it as the start.
    void SetStartGetudoTag(const QDate& month);
    zk::Currency HensaiGaku() const;
    void SetHensaiGaku(zk::Currency value);
    zk::Currency TeiGaku() const;
    quint16 BonusMonth(int index) const;        // 0..2
    zk::Currency BonusGaku(int index) const;    // 0..2
    int BunkatuKaisu() const;
    TBunkatuType BunkatuType() const;
    bool BounsHeiyou() const;
    TBunatuInput Input() const;

    // Runs the checks; closes with OK when they pass.
    void OkClick();

    TMyCalcEdit* EdHensaiGaku = nullptr;
    TCmbNenGetu* CmbStartGetudo = nullptr;
    QButtonGroup* RgBunkatuType = nullptr;
    QSpinBox* EdKaisu = nullptr;
    TMyCalcEdit* EdTeiGaku = nullptr;
    QCheckBox* ChkBoxBouns = nullptr;
    QGroupBox* GrbBouns = nullptr;
    std::array<QComboBox*, 3> CmbBonusMonth{};
    std::array<TMyCalcEdit*, 3> EdBonusGaku{};
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void updateEnabled();
    QDate FTag;
};

class TFormGetudo : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TFormGetudo(QWidget* parent = nullptr);

    // Pay-kind mode: the combo lists the pay kinds; month mode: months.
    void SetPayKindMode(bool on);
    bool PayKindMode() const { return FPayKindMode; }
    // The month's first day, or null when none is chosen (month mode).
    QDate Getudo() const;
    // The kind chosen, or -1 when none (pay-kind mode).
    int PayKind() const;
    bool TaisyouOnly() const;
    bool WithSeikyu() const;

    QComboBox* CmbNenGetudo = nullptr;
    QLabel* LbMessage = nullptr;
    QCheckBox* ChbTaisyouOnly = nullptr;
    QCheckBox* ChbWithSeikyu = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    bool FPayKindMode = false;
    bool FComboIsPayKind = false;
};
