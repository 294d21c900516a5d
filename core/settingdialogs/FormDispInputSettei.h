#pragma once
// "表示、入力設定": the per-user entry and input-assistant options. OK writes
// them, lets the data module load them into the common state and, unless a
// window that refreshes the screens itself opened the dialog, asks for all
// screens to refresh. The dialog frees itself when it closes.
#include "DispInputOptions.h"
#include "FormBase.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class TDatMod;
class TFrameBtn;

// Who opened the dialog: the category settings window and the input
// assistant refresh the screens themselves.
enum class TDispInputOpener { Other, HimokuSettei, InputAssist };

class TFormDispInputSettei : public TSimpleCommonForm {
    Q_OBJECT
public:
    TFormDispInputSettei(TDatMod& dm, TMyRegistryIniFile& settings, TDispInputOpener opener,
                         QWidget* parent = nullptr);
    ~TFormDispInputSettei() override;

    // The options as the controls show them now.
    TDispInputOptions Options() const;
    void SetOptions(const TDispInputOptions& options);

    void Ok();
    void Cancel();

private:
    void yokoMoveClicked();

    TDatMod& FDatMod;
    TMyRegistryIniFile& FSettings;
    TDispInputOpener FOpener;
    QCheckBox* FCodeInput = nullptr;
    QCheckBox* FYokoMove = nullptr;
    QCheckBox* FAppendLeft = nullptr;
    QLabel* FAppendLeftLabel = nullptr;
    QCheckBox* FAlwaysShowEditor = nullptr;
    QCheckBox* FInupuFormula = nullptr;
    QCheckBox* FSelecterShowTree = nullptr;
    QRadioButton* FKakikataRead = nullptr;
    QRadioButton* FKakikataAuto = nullptr;
    QRadioButton* FSelecterTate = nullptr;
    QRadioButton* FSelecterYoko = nullptr;
    QCheckBox* FAsist2Moji = nullptr;
    QCheckBox* FAsistMent = nullptr;
    QCheckBox* FSelectorAutoPupup = nullptr;
    QCheckBox* FAllBtnShow = nullptr;
    TFrameBtn* FBtnOk = nullptr;
    TFrameBtn* FBtnCancel = nullptr;
};

// The open dialog, if any.
extern TFormDispInputSettei* FormDispInputSettei;
