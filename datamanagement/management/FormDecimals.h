#pragma once
// "小数点以下の表示": whether the open book keeps amounts with 0 or 2
// decimals (2 for foreign currencies). OK stores "State"/"CurrencyDecimals"
// in the book, makes it the program's decimals and renews the format of the
// amount editors.
#include "FormBase.h"

class QRadioButton;
class TDatMod;

class TFormDecimals : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TFormDecimals(TDatMod& dm, QWidget* parent = nullptr);

    QRadioButton* RbZero() const { return FRbZero; }
    QRadioButton* RbTwo() const { return FRbTwo; }
    void Ok();

private:
    TDatMod& FDatMod;
    QRadioButton* FRbZero = nullptr;
    QRadioButton* FRbTwo = nullptr;
};

// The book's stored decimals as the dialog reads them: any non-zero value
// is the 2-decimals choice.
int StoredDecimalsChoice(int stored);
