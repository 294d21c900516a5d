#pragma once
// TPageSetDlg: the page setup dialog of a print preview ("ページ設定"):
// margins, header and footer heights in mm, orientation, with the paper and
// printed sizes shown and every field kept inside the limits the others
// leave. "適用" and "OK" hand the values to the preview and store them in
// its settings section.
#include "FormBase.h"
#include "PrintGeometry.h"

#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TFloatSpinEdit;
class TFormPrintPreView;

class TPageSetDlg : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TPageSetDlg(QWidget* parent = nullptr);

    // The preview set up here; required (without one the dialog closes on showing).
    void SetTarget(TFormPrintPreView* target);
    TFormPrintPreView* Target() const { return FTarget; }
    void SetTitleGroupVisible(bool visible);
    void SetFooterGroupVisible(bool visible);
    bool TitleGroupVisible() const;
    bool FooterGroupVisible() const;

    // What showing runs: the fields from the target, then the limits.
    void LoadFields();
    TMarginsMM Fields() const;
    void SetFields(const TMarginsMM& m);
    bool HeaderChecked() const;
    bool FooterChecked() const;
    bool Tate() const;
    // Recomputes the limits of every field from the others.
    void CalcLimits();
    const TPageSetLimits& Limits() const { return FLimits; }
    // The orientation buttons' effect.
    void OrientationChanged(bool landscape);
    void DefaultCommand();  // "デフォルト"
    bool ApplyCommand();    // "適用": false when the preview could not draw the values
    void OkCommand();       // "OK"
    void CancelCommand();   // "ｷｬﾝｾﾙ"

    TFloatSpinEdit* EdTop() const { return FEdTop; }
    TFloatSpinEdit* EdBottom() const { return FEdBottom; }
    TFloatSpinEdit* EdLeft() const { return FEdLeft; }
    TFloatSpinEdit* EdRight() const { return FEdRight; }
    TFloatSpinEdit* EdHead() const { return FEdHead; }
    TFloatSpinEdit* EdFoot() const { return FEdFoot; }
    QCheckBox* CbHead() const { return FCbHead; }
    QCheckBox* CbFoot() const { return FCbFoot; }
    QRadioButton* RbTate() const { return FRbTate; }
    QRadioButton* RbYoko() const { return FRbYoko; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void commitAll();
    void showSizes();

    QPointer<TFormPrintPreView> FTarget;
    TPrinterExtents FExt;
    bool FOpenLandscape = true;
    bool FLoading = false;
    TPageSetLimits FLimits;
    TFloatSpinEdit *FEdTop, *FEdBottom, *FEdLeft, *FEdRight, *FEdHead, *FEdFoot;
    QCheckBox *FCbHead, *FCbFoot;
    QGroupBox *FGbTitle, *FGbFoot;
    QRadioButton *FRbTate, *FRbYoko;
    QLabel *FLbPaper, *FLbPrint;
    QPushButton *FBtnOk, *FBtnCancel, *FBtnDefault, *FBtnApply;
};
