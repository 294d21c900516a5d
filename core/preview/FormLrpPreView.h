#pragma once
// TFormLrpPreView: the print preview of the reports. A screen creates it
// with a report kind; the preview builds the report from that screen (a
// grid report frame, or the balance sheet), shows one page of it on the
// paper image, moves between pages, prints a page range and keeps, per
// report kind, the print shift, the paper size and the orientation.
// TFormPrintShift is its "印刷調整" dialog: it shifts the printed image by
// millimetres and turns the paper.
#include "FormPrintPreView.h"
#include "LrpScreens.h"

#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QRadioButton;
class QPushButton;
class TFloatSpinEdit;
class TFormPrintShift;
class TFrameAutoLightRep;
class TFrameLrpMemoList;
class TFrameLrpSisanGaiyo;
class TFrameLrpYosan;

class TFormLrpPreView : public TFormPrintPreView {
    Q_OBJECT
public:
    // owner: the screen printed from (checked against the kind's interface;
    // a wrong one throws zk::Exception with the kind's message). The
    // report's frame is the preview's own.
    TFormLrpPreView(QObject* owner, TLrpRepKind kind, QWidget* parent = nullptr, TMyRegistryIniFile* settings = nullptr);
    ~TFormLrpPreView() override;

    TLrpRepKind LrpRepKind() const { return FLrpRepKind; }
    // Records per page; 0 without a frame.
    int GyouCount() const { return FGyouCount; }
    // The report shown and printed; null when nothing was built.
    TLightRep* TargetLrp() const { return FTargetLrp; }
    // The report frame; null for the balance sheet and when nothing was built.
    ILrpFrameInterface* LrpFrame() const { return FLrpFrameInterface; }
    // The grid report frame (the owner's screen fills its title texts).
    TFrameAutoLightRep* AutoFrame() const { return FAutoFrame; }
    TFrameLrpSisanGaiyo* SisanFrame() const { return FSisanFrame; }
    TFrameLrpYosan* YosanFrame() const { return FYosanFrame; }
    TFrameLrpMemoList* MemoFrame() const { return FMemoFrame; }

    void PaintPaperArea() override;
    void DrawPage(QPainter& canvas) override;
    void PaperChanged() override;
    void OrientationChanged(bool toLandscape) override;
    // "印刷調整": the shift dialog instead of the page setup.
    void PageSetupCommand() override;
    // Writes the shifts, paper size and orientation of the kind.
    void SaveReportSettei();
    TFormPrintShift* PrintShift() const { return FPrintShift; }

    // Test hook: answers the shift dialog in place of showing it modally.
    static std::function<int(TFormPrintShift&)>& ShiftDialogHook();

public slots:
    void done(int result) override;

private:
    void build(QObject* owner);
    void buildGridView(IGridTableView* view);
    TFrameAutoLightRep* newAutoFrame();
    // Positions the records at the first of `page`; false when the dataset is closed.
    bool positionForPage(int page);
    void drawReportPage(QPainter& canvas, int page, bool printMode);

    int FGyouCount = 0;
    TLightRep* FTargetLrp = nullptr;
    TLrpRepKind FLrpRepKind;
    ILrpFrameInterface* FLrpFrameInterface = nullptr;
    TFrameAutoLightRep* FAutoFrame = nullptr;
    TFrameLrpSisanGaiyo* FSisanFrame = nullptr;
    TFrameLrpYosan* FYosanFrame = nullptr;
    TFrameLrpMemoList* FMemoFrame = nullptr;
    QPointer<TFormPrintShift> FPrintShift;
    // The last fault painting met: told once, not again at every repaint.
    QString FPaintError;
};

class TFormPrintShift : public QDialog {
    Q_OBJECT
public:
    // owner: the preview; anything else throws "オーナーがTFormLrpPreViewではありません。".
    explicit TFormPrintShift(QObject* owner);

    QRadioButton* RbTate() const { return FRbTate; }
    QRadioButton* RbYoko() const { return FRbYoko; }
    TFloatSpinEdit* FsEditShiftX() const { return FEditShiftX; }
    TFloatSpinEdit* FsEditShiftY() const { return FEditShiftY; }
    QLabel* KamiTaka() const { return FKamiTaka; }
    QLabel* KamiHaba() const { return FKamiHaba; }
    QPushButton* BtnOK() const { return FBtnOK; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    QPushButton* BtnApply() const { return FBtnApply; }
    bool Tate() const { return FTate; }
    // "適用": the shifts and the orientation go to the report and printer at once.
    void ApplyClick();
    // A radio button was clicked: the size labels follow the orientation.
    void OrientationClick();
    // Runs what showing runs; for tests without a display.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFormLrpPreView* FTargetLrpPreView;
    bool FTate = true;
    QRadioButton *FRbTate, *FRbYoko;
    TFloatSpinEdit *FEditShiftX, *FEditShiftY;
    QLabel *FKamiTaka, *FKamiHaba;
    QPushButton *FBtnOK, *FBtnCancel, *FBtnApply;
};
