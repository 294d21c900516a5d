/*
 * Works as a two-line pocket calculator whose result can be read from and written to a dataset
 * field. Mouse and keyboard both act through a button: one with a character feeds InputKey, one
 * with a handler calls it, and the dataset keys trigger actions. InputKey is a state machine over
 * FEnzan: '=' means register A holds a finished result, 'N' that a first number is being keyed
 * into A, and an operator that A waits for its second operand in B. The target field is kept by
 * name and looked up at each use.
 */
#include "FrameCalclater.h"

#include "BarHelpRoutines.h"
#include "CalcRegister.h"
#include "DataSetActions.h"
#include "Exceptions.h"
#include "HimokuListMaker.h"
#include "Prompt.h"
#include "Rounding.h"
#include "ShapeButtons.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <cmath>

using zk::Currency;
using zk::ds::TClientDataSet;
using zk::ds::TDataSetState;
using zk::ds::TFieldType;

namespace {

// The character of the paste key: InputKey pastes a finished result on it and otherwise treats it
// as '='.
constexpr QChar kEnter = u'\r';

const QColor kLime(0x00, 0xFF, 0x00);
const QColor kAqua(0x00, 0xFF, 0xFF);
const QColor kActiveMark = ToQColor(0x000080FF);
const QColor kInactiveLine = ToQColor(0x0027C730);
const QColor kInactiveMark = ToQColor(0x000070AA);

bool isOperator(QChar key)
{
    return key == u'+' || key == u'-' || key == u'*' || key == u'/';
}

bool editing(const TClientDataSet& ds)
{
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

void setPixelFont(QWidget* w, int pixels)
{
    QFont f = w->font();
    // scaleToSize truncates, so a very low frame can ask for 0 pixels, a size Qt refuses.
    f.setPixelSize(std::max(1, pixels));
    w->setFont(f);
}

void setTextColor(QLabel* label, const QColor& color)
{
    // A palette change repolishes the label: only when the colour changes.
    const QPalette& now = label->palette();
    if (now.isBrushSet(QPalette::Active, QPalette::WindowText) && now.color(QPalette::WindowText) == color) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

void setFace(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
}

// A rounded white key with the keypad's pressed, edge and hot colours.
TShapeBtn* shapeButton(QWidget* parent, const QString& name, QRect bounds)
{
    auto* b = new TShapeBtn(parent);
    b->setObjectName(name);
    b->setGeometry(bounds);
    b->SetUseXPStyle(false);
    b->SetShape(stRoundRect);
    b->SetColor(clWhite);
    b->SetDownColor(0xCEFFD1);
    b->SetUpEdgeColor(0xDBDBDB);
    b->SetHotColor(0xFF8000);
    setPixelFont(b, 16);
    return b;
}

QLabel* displayLabel(QWidget* parent, const QString& name, const QString& text, QRect bounds, Qt::Alignment align,
                     int pixels)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(bounds);
    l->setAlignment(align | Qt::AlignVCenter);
    setPixelFont(l, pixels);
    setTextColor(l, kLime);
    return l;
}

// The keypad's grid: four key columns and the right-hand column of the
// dataset keys, seven rows under the display.
constexpr int kTop = 62, kPitch = 21, kRowHeight = 20;
QRect cell(int col, int row, int rows = 1)
{
    // Rows lie 21 apart and a key is 1 less than its rows together, which leaves the gap. cell(1,
    // 4) gives x 26, y 62 + 84 = 146 and size 23 x 20; the "=" key, cell(3, 3, 4), gives x 74, y
    // 125 and height 84 - 1 = 83.
    const int y = kTop + row * kPitch, h = rows * kPitch - (kPitch - kRowHeight);
    if (col == 4) return {98, y, 34, h};
    return {2 + col * 24, y, 23, h};
}

}  // namespace

TFrameCalclater::TFrameCalclater(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrCalclater"));
    resize(DesignSize);
    setAutoFillBackground(true);
    // The registers below take the labels made here, and FormDeactivate at the end colours through
    // the registers, so this order has to stay.
    buildControls();
    SetColor(FColor);

    FAReg = std::make_unique<TCalcRegister>(LabelA, false);
    FBReg = std::make_unique<TCalcRegister>(LabelB, false);
    FAReg->SetMaxKetaSu(10);
    FBReg->SetMaxKetaSu(10);
    FAReg->SetValue(0);
    FBReg->SetValue(0);
    FBReg->DispClear();
    FPopupReg = FAReg.get();
    LbEqual->hide();
    LbEenZan->clear();
    LBMem->hide();
    FormDeactivate();

    SetControlHelpContext(this, 10097);
    SetControlHelpContext(SpBtnColor, 10098);
}

TFrameCalclater::~TFrameCalclater()
{
    FDestroying = true;
    // The source and the children go with the frame; nothing may answer them any more.
    if (TargetSrc) TargetSrc->disconnect(this);
    // The registers are members and go before the base class deletes the child widgets. A focus
    // change during that deletion would otherwise reach eventFilter and colour the lines through
    // registers that no longer exist.
    for (QObject* child : findChildren<QObject*>()) child->removeEventFilter(this);
}

void TFrameCalclater::buildControls()
{
    PnlTop = new QWidget(this);
    PnlTop->setObjectName(QStringLiteral("PnlTop"));
    PnlTop->setGeometry(0, 0, DesignSize.width(), 15);
    PnlTop->setCursor(Qt::SizeAllCursor);
    PnlTop->installEventFilter(this);
    SpBtnColor = new TMySpeedButton(PnlTop);
    SpBtnColor->setObjectName(QStringLiteral("SpBtnColor"));
    SpBtnColor->setGeometry(2, 1, 16, 13);
    SpBtnColor->SetCaption(QStringLiteral("色"));
    SpBtnColor->SetFlat(true);
    SpBtnColor->SetUseXPStyle(false);
    SpBtnColor->SetFontColor(clWhite);
    SpBtnColor->setCursor(Qt::ArrowCursor);
    setPixelFont(SpBtnColor, 10);
    SpBtnColor->setToolTip(QStringLiteral("色の変更"));
    FrBtnOff = new TFrameBtn(PnlTop);
    FrBtnOff->setObjectName(QStringLiteral("FrBtnOff"));
    FrBtnOff->setGeometry(104, 1, 28, 13);
    FrBtnOff->SetCaption(QStringLiteral("off"));
    FrBtnOff->SetUseXPStyle(false);
    FrBtnOff->SetFontColor(clWhite);
    FrBtnOff->setCursor(Qt::ArrowCursor);
    setPixelFont(FrBtnOff, 10);

    PnlDisp = new QFrame(this);
    PnlDisp->setObjectName(QStringLiteral("PnlDisp"));
    PnlDisp->setGeometry(2, 16, 130, 44);
    PnlDisp->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PnlDisp->setAutoFillBackground(true);
    setFace(PnlDisp, Qt::black);
    LBMem = displayLabel(PnlDisp, QStringLiteral("LBMem"), QStringLiteral("M"), {3, 2, 11, 19}, Qt::AlignLeft, 12);
    LbEqual = displayLabel(PnlDisp, QStringLiteral("LbEqual"), QStringLiteral("＝"), {13, 2, 14, 19}, Qt::AlignLeft, 14);
    LabelA = displayLabel(PnlDisp, QStringLiteral("A"), QString(), {27, 2, 99, 19}, Qt::AlignRight, 16);
    LbEenZan = displayLabel(PnlDisp, QStringLiteral("LbEenZan"), QString(), {13, 22, 14, 19}, Qt::AlignLeft, 14);
    LabelB = displayLabel(PnlDisp, QStringLiteral("B"), QString(), {27, 22, 99, 19}, Qt::AlignRight, 16);
    for (QLabel* l : {LabelA, LabelB}) l->installEventFilter(this);

    // The key edit lies outside the visible area and takes the keyboard.
    EdDummy = new QLineEdit(this);
    EdDummy->setObjectName(QStringLiteral("EdDummy"));
    EdDummy->setGeometry(-60, 0, 20, 20);
    // Without an input method a digit arrives as a plain key press instead of text being composed.
    EdDummy->setAttribute(Qt::WA_InputMethodEnabled, false);
    EdDummy->setContextMenuPolicy(Qt::NoContextMenu);
    EdDummy->installEventFilter(this);

    TargetSrc = new TDataSource(this);
    connect(TargetSrc, &TDataSource::dataSetReplaced, this, [this] {
        if (TargetSrc->DataSet()) return;
        // The bound dataset went away: forget the field.
        FTargetFieldName.clear();
        FCanEdit = nullptr;
        FIsReadOnly = false;
        if (DataSetCopy1) DataSetCopy1->OnExecute = nullptr;
        updatePaste();
    });
    DataSetCopy1 = new TDataSetCopy(this);
    DataSetCopy1->setObjectName(QStringLiteral("DataSetCopy1"));
    DataSetCopy1->setText(QStringLiteral("読込"));
    DataSetCopy1->SetDataSource(TargetSrc);
    DataSetPaste1 = new QAction(QStringLiteral("貼付"), this);
    DataSetPaste1->setObjectName(QStringLiteral("DataSetPaste1"));
    connect(DataSetPaste1, &QAction::triggered, this, [this] { guarded([this] { DataSetPaste1Execute(); }); });
    DataSetPost1 = new TDataSetPost(this);
    DataSetPost1->setObjectName(QStringLiteral("DataSetPost1"));
    DataSetPost1->setText(QStringLiteral("登録"));
    DataSetCancel1 = new TDataSetCancel(this);
    DataSetCancel1->setObjectName(QStringLiteral("DataSetCancel1"));
    DataSetCancel1->setText(QStringLiteral("取消"));
    DataSetPrior1 = new TDataSetPrior(this);
    DataSetPrior1->setObjectName(QStringLiteral("DataSetPrior1"));
    DataSetPrior1->setText(QStringLiteral("↑"));
    DataSetNext1 = new TDataSetNext(this);
    DataSetNext1->setObjectName(QStringLiteral("DataSetNext1"));
    DataSetNext1->setText(QStringLiteral("↓"));
    for (TDataSetAction* a : std::initializer_list<TDataSetAction*>{DataSetPost1, DataSetCancel1, DataSetPrior1,
                                                                     DataSetNext1})
        a->SetDataSource(TargetSrc);
    updatePaste();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    FActCopy = PopupMenu1->addAction(QStringLiteral("コピー"));
    FActCopy->setObjectName(QStringLiteral("ActCopy"));
    // The keypad answers Ctrl+C and Ctrl+V itself: eventFilter claims them from the shortcut
    // system and formKeyDown triggers the two actions.
    FActCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    FActPaste = PopupMenu1->addAction(QStringLiteral("貼り付け"));
    FActPaste->setObjectName(QStringLiteral("ActPaste"));
    FActPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    connect(FActCopy, &QAction::triggered, this, [this] { guarded([this] { ActCopyExecute(); }); });
    connect(FActPaste, &QAction::triggered, this, [this] { guarded([this] { ActPasteExecute(); }); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TFrameCalclater::UpdatePopupActions);

    using F = TFrameCalclater;
    const TColor navy = clNavy, red = clRed, black = clBlack;
    // The memory, clear, tax and rounding keys have a handler and no character; the operators,
    // single digits, point and "=" have a character and no handler. The mouse and the keyboard
    // path both look for the character first.
    keyButton(QStringLiteral("Bmc"), QStringLiteral("MC"), cell(0, 0), {}, navy, &F::BmcMouseDown);
    keyButton(QStringLiteral("Bmr"), QStringLiteral("MR"), cell(1, 0), {}, navy, &F::BmrMouseDown);
    keyButton(QStringLiteral("Bmm"), QStringLiteral("M-"), cell(2, 0), {}, navy, &F::BmmMouseDown);
    keyButton(QStringLiteral("Bmp"), QStringLiteral("M+"), cell(3, 0), {}, navy, &F::BmpMouseDown);
    keyButton(QStringLiteral("Bac"), QStringLiteral("AC"), cell(0, 1), {}, red, &F::BacMouseDown);
    keyButton(QStringLiteral("Bc"), QStringLiteral("C"), cell(1, 1), {}, red, &F::BcMouseDown);
    keyButton(QStringLiteral("Bzei"), QStringLiteral("税"), cell(2, 1), {}, black, &F::BzeiMouseDown);
    keyButton(QStringLiteral("Bmaru"), QStringLiteral("丸め"), cell(3, 1), {}, black, &F::BmaruMouseDown);
    keyButton(QStringLiteral("Bwaru"), QStringLiteral("÷"), cell(0, 2), u'/', black, nullptr);
    keyButton(QStringLiteral("Bkake"), QStringLiteral("×"), cell(1, 2), u'*', black, nullptr);
    keyButton(QStringLiteral("Bhiku"), QStringLiteral("－"), cell(2, 2), u'-', black, nullptr);
    keyButton(QStringLiteral("Btasu"), QStringLiteral("＋"), cell(3, 2), u'+', black, nullptr);
    const char16_t* digitRows[] = {u"789", u"456", u"123"};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const QChar d(digitRows[r][c]);
            keyButton(QStringLiteral("B") + d, QString(d), cell(c, 3 + r), d, black, nullptr);
        }
    keyButton(QStringLiteral("B0"), QStringLiteral("0"), cell(0, 6), u'0', black, nullptr);
    keyButton(QStringLiteral("B00"), QStringLiteral("00"), cell(1, 6), {}, black, &F::B00MouseDown);
    keyButton(QStringLiteral("Bten"), QStringLiteral("."), cell(2, 6), u'.', black, nullptr);
    Bequal = keyButton(QStringLiteral("Bequal"), QStringLiteral("="), cell(3, 3, 4), u'=', black, nullptr);
    Bequal->SetIsDefault(true);

    actionButton(QStringLiteral("Bcopy"), DataSetCopy1, cell(4, 0));
    // The one key with both an action and a character: a mouse click triggers the action, while
    // Enter on the keyboard finds the character first and goes through InputKey.
    Bpaste = actionButton(QStringLiteral("Bpaste"), DataSetPaste1, cell(4, 1, 2), kEnter);
    actionButton(QStringLiteral("ShpBtnPost"), DataSetPost1, cell(4, 3));
    actionButton(QStringLiteral("ShpBtnCancel"), DataSetCancel1, cell(4, 4));
    actionButton(QStringLiteral("ShpBtnPri"), DataSetPrior1, cell(4, 5));
    actionButton(QStringLiteral("ShpBtnNext"), DataSetNext1, cell(4, 6));
}

// Makes a calculator key. The event filter lets it act when pressed, and FAllButtons lets the
// keyboard find it by object name, so the names must stay in step with keyButtonName.
TShapeBtn* TFrameCalclater::keyButton(const QString& name, const QString& caption, QRect bounds, QChar key,
                                      TColor fontColor, void (TFrameCalclater::*handler)())
{
    TShapeBtn* b = shapeButton(this, name, bounds);
    b->SetCaption(caption);
    b->SetFontColor(fontColor);
    b->SetDownFontColor(fontColor);
    b->installEventFilter(this);
    if (!key.isNull()) FKeys.insert(b, key);
    if (handler) FHandlers.insert(b, handler);
    FAllButtons.push_back(b);
    return b;
}

// A dataset key gets no event filter, as its action already runs on the click. The optional
// character is used on the keyboard path only.
TShapeBtn* TFrameCalclater::actionButton(const QString& name, QAction* action, QRect bounds, QChar key)
{
    TShapeBtn* b = shapeButton(this, name, bounds);
    b->SetAction(action);
    if (!key.isNull()) FKeys.insert(b, key);
    FAllButtons.push_back(b);
    return b;
}

QAction* TFrameCalclater::DataSetCopy1Action() const
{
    return DataSetCopy1;
}

TMySpeedButton* TFrameCalclater::Button(const QString& name) const
{
    for (TMySpeedButton* b : FAllButtons)
        if (b->objectName() == name) return b;
    if (name == SpBtnColor->objectName()) return SpBtnColor;
    if (name == FrBtnOff->objectName()) return FrBtnOff;
    return nullptr;
}

// ---------------------------------------------------------------- target

void TFrameCalclater::SetTargetField(TField* Value, TEditCheck CanEdit)
{
    bind(Value, false, std::move(CanEdit));
}

void TFrameCalclater::SetReadOnlyTargetField(TField* Value)
{
    bind(Value, true, {});
}

// Replaces the whole binding: dataset, field name, edit check and read-only mark change together,
// so nothing of the former field stays behind. A null field unbinds, drops any check passed with
// it and takes the read action's handler away.
void TFrameCalclater::bind(TField* field, bool readOnly, TEditCheck canEdit)
{
    FIsReadOnly = false;
    TargetSrc->SetDataSet(field ? &field->DataSet() : nullptr);
    FTargetFieldName = field ? field->FieldName() : QString();
    FCanEdit = field ? std::move(canEdit) : TEditCheck();
    if (field) DataSetCopy1->OnExecute = [this](TDataSetAction&) { DataSetCopy1Execute(); };
    else DataSetCopy1->OnExecute = nullptr;
    FIsReadOnly = field && readOnly;
    updatePaste();
}

// Looks the field up by name at each call instead of keeping a pointer that could outlive it. With
// no dataset or no name bound it gives null, so callers have to test for that.
TField* TFrameCalclater::TargetField() const
{
    TClientDataSet* ds = TargetSrc->DataSet();
    if (!ds || FTargetFieldName.isEmpty()) return nullptr;
    return ds->FindField(FTargetFieldName);
}

void TFrameCalclater::SetOnSendValue(TSendValueEvent Value)
{
    FOnSendValue = std::move(Value);
    updatePaste();
}

void TFrameCalclater::updatePaste()
{
    DataSetPaste1->setEnabled(TargetField() != nullptr || bool(FOnSendValue));
}

// ---------------------------------------------------------------- the key engine

void TFrameCalclater::InputKey(QChar key)
{
    // Takes one key: a digit, the point, an operator, '=', kEnter, 'B' to drop the last character
    // or 'M' to recall the memory. Each one first takes the "=" sign away; the branch that works
    // out a result puts it back. 2 + 3 × 4 = runs strictly from left to right: × first works out 2
    // + 3 and leaves 5 in A, then = gives 20.
    equalOff();
    if (FEnzan == u'=') {
        if (key == kEnter) {
            // DataSetPaste1Execute calls back with '=', not kEnter, so this cannot run in a
            // circle.
            if (DataSetPaste1->isEnabled()) {
                DataSetPaste1Execute();
                return;
            }
            key = u'=';
        } else if (isOperator(key)) {
            // The result in A is the first operand.
            LbEenZan->setText(TCalcRegister::GetDispEnzanChar(key));
            FEnzan = key;
            return;
        } else if (key == u'B') {
            return;
        } else if (key != u'=') {
            // A digit, the point or a memory recall after a result starts a new first number.
            FAReg->SetValue(0);
            FEnzan = u'N';
        }
    }
    // Chosen only now, as the block above may just have moved the state to 'N'. In the '=' state
    // only '=' gets this far, and it does not use the register.
    TCalcRegister& reg = FEnzan == u'N' ? *FAReg : *FBReg;
    if (key == kEnter || key == u'=') {
        // Shown before calc, because a division by zero calls equalOff there and must be able to
        // take the sign back.
        LbEqual->show();
        FEqualActive = true;
        Bequal->SetIsDefault(false);
        Bpaste->SetIsDefault(true);
        calc();
        clearSecondOperand();
        LbEenZan->clear();
        FEnzan = u'=';
    } else if (isOperator(key)) {
        LbEenZan->setText(TCalcRegister::GetDispEnzanChar(key));
        // Only a keyed second operand is worked out. With none, the new operator replaces the
        // pending one: 8 + × 2 = gives 16.
        if (&reg == FBReg.get() && !FBReg->KeyinText().isEmpty()) {
            calc();
            clearSecondOperand();
        }
        FEnzan = key;
    } else if (key == u'.' || key.isDigit()) {
        reg.AddKey(key);
    } else if (key == u'B') {
        reg.BackSpace();
    } else if (key == u'M') {
        reg.SetValue(FMemValue);
    }
}

void TFrameCalclater::calc()
{
    // Works out A and B with the pending operator and leaves the result in A. With 'N' or '='
    // there is no operation and A stays: 5 = shows 5. A division by zero leaves A's value, shows
    // the error and sets FHasError, which stops a paste from storing the old value.
    FHasError = false;
    const double a = FAReg->Value(), b = FBReg->Value();
    switch (FEnzan.unicode()) {
    case u'+': FAReg->SetValue(a + b); break;
    case u'-': FAReg->SetValue(a - b); break;
    case u'*': FAReg->SetValue(a * b); break;
    case u'/':
        if (b == 0) {
            equalOff();
            FAReg->ShowError();
            FHasError = true;
        } else {
            FAReg->SetValue(a / b);
        }
        break;
    default: break;
    }
}

void TFrameCalclater::clearSecondOperand()
{
    // The operand is used up: an operation keyed next without a second
    // operand ("8 + =") works with 0, not with the last one.
    FBReg->SetValue(0);
    FBReg->DispClear();
}

// Besides hiding the sign, this decides where the keyboard's Enter goes: keyButtonName picks "="
// while FEqualActive is false and the paste key while it is true. The default mark of the two
// buttons follows the flag and has to be changed together with it.
void TFrameCalclater::equalOff()
{
    LbEqual->hide();
    FEqualActive = false;
    Bequal->SetIsDefault(true);
    Bpaste->SetIsDefault(false);
}

void TFrameCalclater::linesLime()
{
    FAReg->SetColor(kLime);
    FBReg->SetColor(kLime);
}

void TFrameCalclater::B00MouseDown()
{
    InputKey(u'0');
    InputKey(u'0');
    linesLime();
}

void TFrameCalclater::BacMouseDown()
{
    FAReg->ClearKeyinText();
    FBReg->ClearKeyinText();
    FAReg->SetValue(0);
    FBReg->SetValue(0);
    FBReg->DispClear();
    equalOff();
    LbEenZan->clear();
    FEnzan = u'=';
    linesLime();
}

void TFrameCalclater::BcMouseDown()
{
    InputKey(u'B');
}

void TFrameCalclater::BmpMouseDown()
{
    FMemValue += FAReg->Value();
    LBMem->setVisible(FMemValue != 0);
    // A now counts as a result, so the next digit starts a new number instead of extending it.
    FEnzan = u'=';
    linesLime();
}

void TFrameCalclater::BmmMouseDown()
{
    FMemValue -= FAReg->Value();
    LBMem->setVisible(FMemValue != 0);
    FEnzan = u'=';
    linesLime();
}

void TFrameCalclater::BmrMouseDown()
{
    InputKey(u'M');
    linesLime();
}

void TFrameCalclater::BmcMouseDown()
{
    FMemValue = 0;
    LBMem->hide();
    linesLime();
}

// Enters the tax as the second operand of a pending addition. With 1000 in A and a rate of 10 it
// puts 1000 × 10 / 100 = 100 in B, and = then gives 1100. It goes in as keyed text, so that an
// operator pressed next works the sum out too.
void TFrameCalclater::BzeiMouseDown()
{
    // The tax of A at the expense root's rate of today, rounded by the book's rule.
    const double rate = GetZeirituByCode(2, QDate::currentDate());
    const Currency tax =
        RoundGaku(Currency::fromDouble(FAReg->Value()) * Currency::fromDouble(rate) / Currency::fromInt(100));
    FEnzan = u'+';
    LbEenZan->setText(TCalcRegister::GetDispEnzanChar(u'+'));
    FBReg->SetKeyinText(tax.toString());
}

void TFrameCalclater::BmaruMouseDown()
{
    // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. Format 'f' with
    // no decimals keeps an exponent out of the keyed text.
    FAReg->SetKeyinText(QString::number(std::round(FAReg->Value()), 'f', 0));
}

// ---------------------------------------------------------------- reading and pasting

void TFrameCalclater::DataSetCopy1Execute()
{
    TField* field = TargetField();
    TClientDataSet* ds = TargetSrc->DataSet();
    if (!field || !ds || !ds->Active() || (ds->IsEmpty() && !editing(*ds))) return;
    FAReg->SetValue(field->IsNull() ? 0 : field->AsCurrency().toDouble());
}

void TFrameCalclater::DataSetPaste1Execute()
{
    // Finishes a pending operation first, so 2 + 3 and paste stores 5. On a finished result '='
    // changes nothing.
    InputKey(u'=');
    // The division failed and A still holds its old value, which must not be passed on.
    if (FHasError) {
        FHasError = false;
        return;
    }
    // A receiver takes the value in place of the field, and the read-only mark and edit check
    // below do not apply to it.
    if (FOnSendValue) {
        FOnSendValue(*this, FAReg->Value());
        return;
    }
    TField* field = TargetField();
    TClientDataSet* ds = TargetSrc->DataSet();
    // A field bound read-only is only read; the edit check may refuse a
    // line the page does not let the user change.
    if (!field || !ds || !ds->Active() || !ds->CanModify() || FIsReadOnly) return;
    const TFieldType type = field->DataType();
    if (type != TFieldType::ftCurrency && type != TFieldType::ftFloat && type != TFieldType::ftString) return;
    // A result beyond the money range is refused before the line goes into edit.
    const Currency money = type == TFieldType::ftCurrency ? Currency::fromDouble(FAReg->Value()) : Currency();
    // Asked before Append or Edit, so a refusal leaves the dataset in the state it was in.
    if (FCanEdit && !FCanEdit(*ds)) return;
    if (!editing(*ds)) {
        if (ds->IsEmpty()) ds->Append();
        else ds->Edit();
    }
    // The value is only set; the line stays in edit until it is posted or cancelled. A float field
    // gets the full double, a text field the rounded text of the display.
    switch (type) {
    case TFieldType::ftCurrency: field->SetAsCurrency(money); break;
    case TFieldType::ftFloat: field->SetAsFloat(FAReg->Value()); break;
    default: field->SetAsString(FAReg->DipText()); break;
    }
}

void TFrameCalclater::SelectPopupRegister(TCalcRegister& reg)
{
    // Copy and paste act on this register until the other line is pressed. The aqua colour marks
    // it; linesLime later removes the mark but not the choice.
    FPopupReg = &reg;
    (&reg == FAReg.get() ? FBReg : FAReg)->SetColor(kLime);
    reg.SetColor(kAqua);
}

void TFrameCalclater::UpdatePopupActions()
{
    // Copy and paste belong to the keypad only while it has the keyboard. Called before each menu
    // and each Ctrl key, since the focus may have changed in between.
    const bool active = window()->isActiveWindow() && EdDummy->hasFocus();
    FActCopy->setEnabled(active);
    FActPaste->setEnabled(active && !FIsReadOnly);
}

void TFrameCalclater::ActCopyExecute()
{
    QGuiApplication::clipboard()->setText(FPopupReg->GetFloatText());
}

void TFrameCalclater::ActPasteExecute()
{
    if (FIsReadOnly) return;
    FPopupReg->SetFloatText(QGuiApplication::clipboard()->text());
}

// ---------------------------------------------------------------- colours

void TFrameCalclater::setMarkColors(const QColor& lines, const QColor& marks)
{
    FAReg->SetColor(lines);
    FBReg->SetColor(lines);
    setTextColor(LbEqual, marks);
    setTextColor(LbEenZan, marks);
}

void TFrameCalclater::FormActivate()
{
    setMarkColors(kLime, kActiveMark);
}

void TFrameCalclater::FormDeactivate()
{
    if (FDestroying) return;
    setMarkColors(kInactiveLine, kInactiveMark);
}

bool TFrameCalclater::IsActive() const
{
    return EdDummy->hasFocus();
}

void TFrameCalclater::SetIsActive(bool Value)
{
    // A disabled edit cannot hold the focus, so false also takes the keyboard away. A hidden
    // keypad is only enabled and gets no focus.
    EdDummy->setEnabled(Value);
    if (Value && isVisible()) EdDummy->setFocus();
}

void TFrameCalclater::SetColor(TColor Value)
{
    FColor = Value;
    setFace(this, ToQColor(Value));
    // The display keeps its black face.
    setFace(PnlDisp, Qt::black);
}

// ---------------------------------------------------------------- keyboard

QString TFrameCalclater::keyButtonName(int key, Qt::KeyboardModifiers modifiers) const
{
    // Gives the object name of the button a key stands for, or an empty text for a key that is not
    // the keypad's. It changes nothing, because eventFilter also calls it just to test whether to
    // claim a key.
    const bool keypad = modifiers & Qt::KeypadModifier;
    QString name;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        name = QStringLiteral("B") + QChar(u'0' + (key - Qt::Key_0));
    } else {
        switch (key) {
        case Qt::Key_Return:
        // After a result Enter pastes; before that it works the result out. 2 + 3 Enter Enter
        // therefore puts 5 into the bound field.
        case Qt::Key_Enter: name = FEqualActive ? QStringLiteral("Bpaste") : QStringLiteral("Bequal"); break;
        // The number pad, and the main keys of a Japanese keyboard that
        // carry the same signs (each key with its shifted sign).
        case Qt::Key_Asterisk:
        case Qt::Key_Colon: name = QStringLiteral("Bkake"); break;
        case Qt::Key_Plus:
        case Qt::Key_Semicolon: name = QStringLiteral("Btasu"); break;
        case Qt::Key_Minus:
        case Qt::Key_Equal: name = QStringLiteral("Bhiku"); break;
        case Qt::Key_Period:
        case Qt::Key_Greater: name = QStringLiteral("Bten"); break;
        case Qt::Key_Comma:
            if (keypad) name = QStringLiteral("Bten");
            break;
        case Qt::Key_Slash:
        case Qt::Key_Question: name = QStringLiteral("Bwaru"); break;
        case Qt::Key_Backspace: name = QStringLiteral("Bc"); break;
        case Qt::Key_Escape: name = QStringLiteral("ShpBtnCancel"); break;
        case Qt::Key_Up: name = QStringLiteral("ShpBtnPri"); break;
        case Qt::Key_Right: name = QStringLiteral("ShpBtnPost"); break;
        case Qt::Key_Down: name = QStringLiteral("ShpBtnNext"); break;
        case Qt::Key_Delete: name = QStringLiteral("Bac"); break;
        case Qt::Key_M: name = QStringLiteral("Bmaru"); break;
        case Qt::Key_Z: name = QStringLiteral("Bzei"); break;
        case Qt::Key_F9: name = QStringLiteral("Bmp"); break;
        case Qt::Key_F10: name = QStringLiteral("Bmm"); break;
        case Qt::Key_F11: name = QStringLiteral("Bmr"); break;
        case Qt::Key_F12: name = QStringLiteral("Bmc"); break;
        default: break;
        }
    }
    return name;
}

// Finds the button of a key, lights it and does the button's work. True means the key belongs to
// the keypad, even when its action is disabled at the moment.
bool TFrameCalclater::formKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    linesLime();
    if (modifiers & Qt::ControlModifier) {
        UpdatePopupActions();
        QAction* a = key == Qt::Key_C ? FActCopy : key == Qt::Key_V ? FActPaste : nullptr;
        if (a && a->isEnabled()) a->trigger();
        return a != nullptr;
    }
    const QString name = keyButtonName(key, modifiers);
    TMySpeedButton* b = name.isEmpty() ? nullptr : Button(name);
    if (!b) return false;
    if (auto* light = dynamic_cast<ILigthOnOff*>(b)) light->LightON();
    FOnButton = b;
    FLightOnBtnList.emplace_back(b);
    guarded([&] {
        // The character comes first, so the paste key goes through InputKey and not straight to
        // its action. The order matters for that key alone.
        if (FKeys.contains(b)) InputKey(FKeys.value(b));
        else if (auto h = FHandlers.value(b)) (this->*h)();
        else if (QAction* a = b->Action(); a && a->isEnabled()) a->trigger();
    });
    return true;
}

void TFrameCalclater::releaseLitButtons()
{
    for (const QPointer<TMySpeedButton>& b : FLightOnBtnList)
        if (auto* light = dynamic_cast<ILigthOnOff*>(b.data())) light->LightOFF();
    FLightOnBtnList.clear();
}

// One filter serves four kinds of widget: the key edit, the strip, the two display lines and the
// calculator keys. True swallows the event; false lets the widget have it as well.
bool TFrameCalclater::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EdDummy) {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // The keypad's keys are not shortcuts of other windows.
            auto* k = static_cast<QKeyEvent*>(event);
            const bool control = k->modifiers() & Qt::ControlModifier;
            const bool handled = control ? k->key() == Qt::Key_C || k->key() == Qt::Key_V
                                         : !keyButtonName(k->key(), k->modifiers()).isEmpty();
            if (!handled) return false;
            // An accepted override comes back as an ordinary key press, which the case below
            // handles.
            k->accept();
            return true;
        }
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) return false;
            formKeyDown(k->key(), k->modifiers());
            return true;
        }
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) return false;
            // A held key sends releases between its repeats; only the real one puts the light out.
            if (!k->isAutoRepeat()) releaseLitButtons();
            return true;
        }
        case QEvent::FocusIn: FormActivate(); break;
        case QEvent::FocusOut:
            // The release of a held key goes to the widget that has the focus next, so the lights
            // go out now.
            releaseLitButtons();
            setMarkColors(kInactiveLine, kInactiveLine);
            break;
        default: break;
        }
        return false;
    }
    if (watched == PnlTop && event->type() == QEvent::MouseButtonPress) {
        // A press on the strip itself, not one that its buttons passed on.
        auto* m = static_cast<QMouseEvent*>(event);
        if (!FSelecterMode && OnDrag && !PnlTop->childAt(m->position().toPoint())) OnDrag(*this, m->button());
        return false;
    }
    if (watched == LabelA || watched == LabelB) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The right button comes through here before its context menu, so the menu acts on the
            // line under the mouse.
            SelectPopupRegister(watched == LabelA ? *FAReg : *FBReg);
        } else if (event->type() == QEvent::ContextMenu) {
            UpdatePopupActions();
            PopupMenu1->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return false;
    }
    // A quick second press of a key comes as a double click: it is a press too.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The keys act when pressed; the dataset keys are actions, which act on the click.
        auto* b = qobject_cast<TMySpeedButton*>(watched);
        if (b && b->isEnabled() && b->Action() == nullptr) {
            guarded([&] {
                if (FKeys.contains(b)) {
                    InputKey(FKeys.value(b));
                    linesLime();
                } else if (auto h = FHandlers.value(b)) {
                    (this->*h)();
                }
            });
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Wraps the work of keys and menu commands, since Qt does not support an exception leaving an
// event handler. EAbort ends the work silently, other zk exceptions show their message, and an
// exception of another type passes through.
void TFrameCalclater::guarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const zk::ds::EAbort&) {
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
}

// ---------------------------------------------------------------- embedded mode

void TFrameCalclater::SetSelectoerMode(bool Value)
{
    if (FSelecterMode == Value) return;
    FSelecterMode = Value;
    SpBtnColor->setVisible(!Value);
    FrBtnOff->setVisible(!Value);
    PnlTop->setCursor(Value ? Qt::ArrowCursor : Qt::SizeAllCursor);
    if (!Value) return;
    // Once only: a second round would shift the controls up by another 5 and take scaled geometry
    // for the design.
    if (!FDesignRecorded) {
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w != EdDummy && !w->isWindow()) w->move(w->x(), w->y() - 5);
        recordDesign(this);
        FDesignRecorded = true;
    }
    scaleToSize();
}

// Stores geometry and label fonts by object name, relative to the parent, and goes down into named
// children. The names therefore have to be unique in the frame; a nameless widget is skipped with
// its children and is not scaled.
void TFrameCalclater::recordDesign(QWidget* parent)
{
    for (QWidget* w : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->objectName().isEmpty() || w->isWindow() || w == EdDummy) continue;
        FOriginalSize.insert(w->objectName(), w->geometry());
        if (qobject_cast<QLabel*>(w)) FOriginalFont.insert(w->objectName(), w->font().pixelSize());
        recordDesign(w);
    }
}

// Each size comes from the recorded design, not from the present geometry, so repeated resizing
// adds up no rounding loss. With ry 1.5 a key 20 high becomes 30 and its font of 12 becomes 18;
// with rx 1.1 a key 23 wide becomes 25, cut from 25.3.
void TFrameCalclater::scaleToSize()
{
    const double rx = double(width()) / FOldWidth, ry = double(height()) / FOldHeight;
    auto scaled = [](int v, double r) { return int(std::trunc(v * r)); };
    for (QWidget* w : findChildren<QWidget*>()) {
        const auto it = FOriginalSize.constFind(w->objectName());
        if (it == FOriginalSize.constEnd()) continue;
        const QRect& r = *it;
        w->setGeometry(scaled(r.x(), rx), scaled(r.y(), ry), scaled(r.width(), rx), scaled(r.height(), ry));
        if (qobject_cast<QLabel*>(w)) setPixelFont(w, scaled(FOriginalFont.value(w->objectName()), ry));
        else if (qobject_cast<TMySpeedButton*>(w)) setPixelFont(w, scaled(12, ry));
    }
    setPixelFont(EdDummy, scaled(12, ry));
}

void TFrameCalclater::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A resize that comes before embedded mode is set is caught up by SetSelectoerMode, which
    // scales to the size it finds.
    if (FSelecterMode) scaleToSize();
}
