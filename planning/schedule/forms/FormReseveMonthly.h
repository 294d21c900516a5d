#pragma once
// "月額設定": the twelve monthly amounts of a scheduled-entry card. Enter
// moves to the next amount; closing writes them into the card row.
#include "FormBase.h"

#include <array>

class QLineEdit;
class QPushButton;
namespace zk::ds {
class TClientDataSet;
}

class TFormReseveMonthly : public TSimpleCommonForm {
    Q_OBJECT
public:
    TFormReseveMonthly(zk::ds::TClientDataSet& card, QWidget* parent = nullptr);
    ~TFormReseveMonthly() override;

    std::array<QLineEdit*, 12> Amounts{};
    QPushButton* BtnClose = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    void postCard();
    zk::ds::TClientDataSet& m_card;
    bool m_posted = false;
};
