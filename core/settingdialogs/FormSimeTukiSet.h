#pragma once
// "締め月の設定": the closing month of the fiscal year and the naming of
// fiscal years. OK stores both (common state and the book); the screens see
// them when the settings are reloaded and the screens refresh.
#include "FormBase.h"
#include "SimeTukiSetting.h"

class QComboBox;
class QGroupBox;
class QRadioButton;
class TFrameBtn;

class TFormSimeTukiSet : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TFormSimeTukiSet(TDatMod& dm, QWidget* parent = nullptr);

    // The choice as the controls show it now.
    TSimeTukiSetting Setting() const;
    void Ok();

private:
    void simeTukiChanged();

    TDatMod& FDatMod;
    QComboBox* FSimeTuki = nullptr;
    QGroupBox* FNendoGroup = nullptr;
    QRadioButton* FStartYear = nullptr;
    QRadioButton* FEndYear = nullptr;
    TFrameBtn* FBtnOk = nullptr;
    TFrameBtn* FBtnCancel = nullptr;
};
