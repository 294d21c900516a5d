#pragma once
// The keypad of the pocket calculator: two display lines (A, the first
// operand and the result; B, the second operand), the keys, a memory, a tax
// key (adds the consumption tax of the expense root category valid today)
// and a rounding key. It can read the value of a bound dataset field ("読込")
// and paste the result into it ("貼付", also Enter after a result), or hand
// the result to its host instead (OnSendValue). The keyboard works through a
// hidden edit that holds the focus; each key lights its button while it is
// down.
//
// It lives in the stand-alone window "電卓" and inside the input assistant,
// which embeds it at any size (SetSelectoerMode: every control scaled from
// its design bounds).
#include "ColorUtils.h"
#include "DataSource.h"
#include "MySpeedButton.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class TCalcRegister;
class TDataSetCopy;
class TDataSetPost;
class TDataSetCancel;
class TDataSetPrior;
class TDataSetNext;
class TFrameBtn;
class TShapeBtn;

class TFrameCalclater : public QFrame {
    Q_OBJECT
public:
    // The design size of the keypad.
    static constexpr QSize DesignSize{134, 208};
    // Asked before a paste writes into the bound dataset: false refuses it
    // (the check shows its own message). The entry screens pass the entry
    // model's edit-right check, which also puts the dataset into edit.
    using TEditCheck = std::function<bool(zk::ds::TClientDataSet& dataSet)>;
    using TSendValueEvent = std::function<void(TFrameCalclater& sender, double value)>;
    using TDragEvent = std::function<void(TFrameCalclater& sender, Qt::MouseButton button)>;

    explicit TFrameCalclater(QWidget* parent = nullptr);
    ~TFrameCalclater() override;

    // Binds the field that "読込" reads and "貼付" writes (null: none). A
    // field whose dataset goes away is forgotten.
    void SetTargetField(TField* Value, TEditCheck CanEdit = {});
    // Binds a field that is only read: nothing is pasted into it, nor into
    // the display from the clipboard.
    void SetReadOnlyTargetField(TField* Value);
    TField* TargetField() const;
    bool IsReadOnlyTarget() const { return FIsReadOnly; }

    // Embedded in the input assistant: no "off" and colour buttons, every
    // control scaled with the frame.
    bool SelectoerMode() const { return FSelecterMode; }
    void SetSelectoerMode(bool Value);

    // The colours of an active or inactive keypad.
    void FormActivate();
    void FormDeactivate();
    // The key edit has the focus; setting it enables (and focuses) the
    // edit, or disables it.
    bool IsActive() const;
    void SetIsActive(bool Value);

    void SetOnSendValue(TSendValueEvent Value);
    TDragEvent OnDrag;

    // The face of the keypad and of its display frame.
    void SetColor(TColor Value);
    TColor Color() const { return FColor; }

    // ---- the parts, for the host and the tests
    TCalcRegister& AReg() { return *FAReg; }
    TCalcRegister& BReg() { return *FBReg; }
    QLabel* EnzanLabel() const { return LbEenZan; }
    QLabel* EqualLabel() const { return LbEqual; }
    QLabel* MemLabel() const { return LBMem; }
    QLineEdit* KeyEdit() const { return EdDummy; }
    QWidget* DragStrip() const { return PnlTop; }
    TMySpeedButton* ColorButton() const { return SpBtnColor; }
    TFrameBtn* OffButton() const { return FrBtnOff; }
    TMySpeedButton* Button(const QString& name) const;
    // The button the last key lit.
    TMySpeedButton* OnButton() const { return FOnButton; }
    QAction* PasteAction() const { return DataSetPaste1; }
    QAction* CopyAction() const { return DataSetCopy1Action(); }
    QAction* ActCopy() const { return FActCopy; }
    QAction* ActPaste() const { return FActPaste; }
    // The display line the pop-up works on.
    TCalcRegister& PopupRegister() { return *FPopupReg; }
    // Sets the enabled state of the pop-up's actions.
    void UpdatePopupActions();
    // Chooses the display line of the pop-up, as a click on it does.
    void SelectPopupRegister(TCalcRegister& reg);

    // One key of the engine: a digit, ".", "+", "-", "*", "/", "=", Enter
    // ("\r"), "B" (backspace) or "M" (memory recall).
    void InputKey(QChar key);
    QChar Enzan() const { return FEnzan; }
    double MemValue() const { return FMemValue; }
    bool EqualActive() const { return FEqualActive; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    TShapeBtn* keyButton(const QString& name, const QString& caption, QRect bounds, QChar key, TColor fontColor,
                         void (TFrameCalclater::*handler)());
    TShapeBtn* actionButton(const QString& name, QAction* action, QRect bounds, QChar key = QChar());
    QAction* DataSetCopy1Action() const;

    void B00MouseDown();
    void BacMouseDown();
    void BcMouseDown();
    void BmpMouseDown();
    void BmmMouseDown();
    void BmrMouseDown();
    void BmcMouseDown();
    void BzeiMouseDown();
    void BmaruMouseDown();
    void DataSetCopy1Execute();
    void DataSetPaste1Execute();
    void ActCopyExecute();
    void ActPasteExecute();
    void updatePaste();
    void calc();
    void clearSecondOperand();
    void equalOff();
    void linesLime();
    void setMarkColors(const QColor& lines, const QColor& marks);
    // The button a key lights; empty for a key the keypad does not use.
    QString keyButtonName(int key, Qt::KeyboardModifiers modifiers) const;
    bool formKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void releaseLitButtons();
    void bind(TField* field, bool readOnly, TEditCheck canEdit);
    void recordDesign(QWidget* parent);
    void scaleToSize();
    // Runs a user's action; a failure is shown, the keypad stays usable.
    void guarded(const std::function<void()>& work);

    std::unique_ptr<TCalcRegister> FAReg, FBReg;
    TCalcRegister* FPopupReg = nullptr;
    QChar FEnzan = u'=';
    double FMemValue = 0;
    bool FEqualActive = false;
    bool FHasError = false;
    bool FIsReadOnly = false;
    bool FSelecterMode = false;
    bool FDestroying = false;
    TColor FColor = 0x008000FF;
    QString FTargetFieldName;
    TEditCheck FCanEdit;
    TSendValueEvent FOnSendValue;
    QPointer<TMySpeedButton> FOnButton;
    std::vector<QPointer<TMySpeedButton>> FLightOnBtnList;
    QHash<QString, QRect> FOriginalSize;
    QHash<QString, int> FOriginalFont;
    int FOldWidth = DesignSize.width();
    int FOldHeight = DesignSize.height();
    bool FDesignRecorded = false;
    // The key value of every key button and the handler its key runs.
    QHash<TMySpeedButton*, QChar> FKeys;
    QHash<TMySpeedButton*, void (TFrameCalclater::*)()> FHandlers;

    QWidget* PnlTop = nullptr;
    TMySpeedButton* SpBtnColor = nullptr;
    TFrameBtn* FrBtnOff = nullptr;
    QFrame* PnlDisp = nullptr;
    QLabel* LabelA = nullptr;
    QLabel* LabelB = nullptr;
    QLabel* LbEqual = nullptr;
    QLabel* LbEenZan = nullptr;
    QLabel* LBMem = nullptr;
    QLineEdit* EdDummy = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* FActCopy = nullptr;
    QAction* FActPaste = nullptr;
    TDataSource* TargetSrc = nullptr;
    TDataSetCopy* DataSetCopy1 = nullptr;
    QAction* DataSetPaste1 = nullptr;
    TDataSetPost* DataSetPost1 = nullptr;
    TDataSetCancel* DataSetCancel1 = nullptr;
    TDataSetPrior* DataSetPrior1 = nullptr;
    TDataSetNext* DataSetNext1 = nullptr;
    TShapeBtn* Bequal = nullptr;
    TShapeBtn* Bpaste = nullptr;
    std::vector<TMySpeedButton*> FAllButtons;
};
