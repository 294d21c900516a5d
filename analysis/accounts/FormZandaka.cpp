/*
 * Runs the dialog that sets an account's balance to a typed amount, keeping the controls and the
 * TZandakaTyousei model in step. The constructor builds the controls and fills the category tree;
 * the first showing copies the account's name, date and amount out of the model, so the caller
 * must set them before that. From then on a change of amount, category or date goes through
 * FltEditAfterxValueSet, which has the model recalculate and shows the difference. Execute
 * recalculates once more, lets the model book, and closes the dialog only if the model says so.
 */
#include "FormZandaka.h"

#include "DatMod.h"
#include "EditMod.h"
#include "FormatSettings.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "Tree.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
namespace Txt {
const QString Caption = QStringLiteral("口座残高調整");
const QString Now = QStringLiteral("現在の金額");
const QString After = QStringLiteral("調整後の金額");
const QString Aite = QStringLiteral("残高調整に使う費目・口座");
const QString Date = QStringLiteral("調整額記帳日");
const QString Tyousei = QStringLiteral("対象費目の調整額");
const QString Execute = QStringLiteral("実行");
const QString Cancel = QStringLiteral("キャンセル");
}  // namespace Txt
}  // namespace

TFormZandaka::TFormZandaka(TDatMod& dm, QWidget* parent) : TSimpleCommonForm(parent), FDatMod(dm), FModel(dm)
{
    setObjectName(QStringLiteral("FormZandaka"));
    setWindowTitle(Txt::Caption);
    const int decimals = FormatSettings().CurrencyDecimals;
    FLbName = new QLabel(this);
    FLbName->setObjectName(QStringLiteral("LbName"));
    FLbName->setStyleSheet(QStringLiteral("QLabel { border-bottom: 1px solid palette(mid); }"));
    FLbMotoDate = new QLabel(Txt::Now, this);
    FEditNow = new TEditGakuReadOnly(this);
    FEditNow->SetDecimals(decimals);
    FEditAfter = new TMyCalcEdit(this);
    FEditAfter->setObjectName(QStringLiteral("FltEditAfter"));
    FEditAfter->SetDecimals(decimals);
    FEditAfter->setAlignment(Qt::AlignRight);
    FCmbTyouSei = new THimokuTreePicker(this);
    FCmbTyouSei->setObjectName(QStringLiteral("CmbTyouSei"));
    FCmbTyouSei->Tree()->setMinimumSize(400, 200);
    FDate = new TDateEditHoliday(this);
    FDate->setObjectName(QStringLiteral("DTPDate"));
    FEditTyousei = new TEditGakuReadOnly(this);
    FEditTyousei->SetDecimals(decimals);
    FBtnExecute = new QPushButton(Txt::Execute, this);
    FBtnCancel = new QPushButton(Txt::Cancel, this);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    setMinimumWidth(340);
    int row = 0;
    grid->addWidget(FLbMotoDate, row, 0);
    grid->addWidget(FEditNow, row++, 1);
    grid->addWidget(new QLabel(Txt::After, this), row, 0);
    grid->addWidget(FEditAfter, row++, 1);
    grid->addWidget(new QLabel(Txt::Aite, this), row++, 0, 1, 2);
    grid->addWidget(FCmbTyouSei, row++, 0, 1, 2);
    grid->addWidget(new QLabel(Txt::Date, this), row, 0);
    grid->addWidget(FDate, row++, 1);
    grid->addWidget(new QLabel(Txt::Tyousei, this), row, 0);
    grid->addWidget(FEditTyousei, row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FBtnExecute);
    buttons->addWidget(FBtnCancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(FLbName);
    root->addLayout(grid);
    root->addLayout(buttons);

    fillCategories();
    connect(FEditAfter, &QLineEdit::editingFinished, this, [this] {
        FEditAfter->PostText();
        FltEditAfterxValueSet();
    });
    // Recalculates on each edit by the user, while editingFinished covers leaving the field. In
    // both handlers the text is posted first, because the recalculation reads the field through
    // Value().
    connect(FEditAfter, &QLineEdit::textEdited, this, [this] {
        FEditAfter->PostText();
        FltEditAfterxValueSet();
    });
    connect(FCmbTyouSei, &THimokuTreePicker::SelectionChanged, this, [this] {
        // Only a user's category other than the account can be chosen.
        QTreeWidgetItem* item = FCmbTyouSei->Selected();
        if (item && !FModel.CanSelect(selectedData())) {
            // With the picker's signals blocked, putting back the last accepted entry does not run
            // this handler again. The return then leaves the model and the shown difference
            // untouched.
            QSignalBlocker block(FCmbTyouSei);
            FCmbTyouSei->SetSelected(FLastGood);
            return;
        }
        // A cleared selection is remembered too, so FLastGood can become null; the recalculation
        // then returns early.
        FLastGood = item;
        FltEditAfterxValueSet();
    });
    connect(FDate, &QDateEdit::dateChanged, this, [this] { FltEditAfterxValueSet(); });
    connect(FBtnExecute, &QPushButton::clicked, this, &TFormZandaka::BtnExecuteClick);
    connect(FBtnCancel, &QPushButton::clicked, this, &TFormZandaka::FrBtnCancelClick);
    ApplyAppliFont();
}

TFormZandaka::~TFormZandaka() = default;

// The size is worked out from the form's own font and not from the label's, so repeated font
// changes do not make the name grow by two points each time.
void TFormZandaka::AfterFontChanged()
{
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() + 2);
    FLbName->setFont(f);
}

// Without a main tree the picker stays empty and FLastGood stays null, so nothing can be booked
// until a category is there to choose. FLastGood is set by hand here because the preselection is
// made with signals blocked.
void TFormZandaka::fillCategories()
{
    const int preselect = TZandakaTyousei::DefaultAiteCode(FDatMod);
    FCmbTyouSei->Tree()->clear();
    QTreeWidgetItem* select = nullptr;
    QTreeWidgetItem* canSelect = nullptr;
    if (MainHimokuTree && MainHimokuTree->TopNode())
        TEditMod::SetTreeViewComboAddNode(FCmbTyouSei, ssNon, nullptr, MainHimokuTree->TopNode(), preselect, select,
                                          canSelect, TBunrui1Set{bu1Iri, bu1Deru});
    FCmbTyouSei->Tree()->expandAll();
    FCmbTyouSei->Tree()->setRootIsDecorated(false);
    if (select) {
        QSignalBlocker block(FCmbTyouSei);
        FCmbTyouSei->SetSelected(select);
        FLastGood = select;
    }
}

// The tree items carry the category's code in column 0 under Qt::UserRole. Both no selection and a
// code unknown to HimokuDic give null.
const THimokuData* TFormZandaka::selectedData() const
{
    QTreeWidgetItem* item = FCmbTyouSei->Selected();
    if (!item) return nullptr;
    return HimokuDic.value(item->data(0, Qt::UserRole).toInt(), nullptr);
}

bool TFormZandaka::SelectAite(int code)
{
    QTreeWidgetItemIterator it(FCmbTyouSei->Tree());
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == code) {
            FCmbTyouSei->SetSelected(*it);
            // The SelectionChanged handler may have put the earlier entry back, so success is read
            // from the picker and not assumed.
            return FCmbTyouSei->Selected() == *it;
        }
    return false;
}

void TFormZandaka::showEvent(QShowEvent* e)
{
    TSimpleCommonForm::showEvent(e);
    // A window can get several show events; the flag keeps a later one from overwriting the amount
    // and date the user has entered.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFormZandaka::FormShow()
{
    FLbMotoDate->setText(TZandakaTyousei::MotoDateText(FModel.TyouSeiMotoDate()));
    FLbName->setText(FModel.TyouSeiMotoName());
    FEditNow->SetValue(FModel.TyouSeiMotoGaku());
    FEditAfter->SetValue(FModel.TyouSeiMotoGaku());
    {
        // Setting the date must not start a recalculation before FModel.Show() has run.
        QSignalBlocker block(FDate);
        FDate->setDate(FModel.TyouSeiMotoDate());
    }
    FModel.Show();
    // The preselected entry may be the account itself.
    if (FLastGood && !FModel.CanSelect(selectedData())) {
        QSignalBlocker block(FCmbTyouSei);
        FCmbTyouSei->SetSelected(nullptr);
        FLastGood = nullptr;
    }
    FltEditAfterxValueSet();
    adjustSize();
}

// Without a selectable category this returns early, and the model and the shown difference keep
// their last values.
void TFormZandaka::FltEditAfterxValueSet()
{
    const THimokuData* aite = selectedData();
    if (!aite || !FModel.CanSelect(aite)) return;
    FModel.Recalc(FEditAfter->Value(), aite, FDate->date());
    FEditTyousei->SetValue(FModel.CalcMasiGaku());
}

void TFormZandaka::BtnExecuteClick()
{
    FEditAfter->PostText();
    // Brings the model up to the field's present content before booking, in case the text was not
    // yet posted.
    FltEditAfterxValueSet();
    if (!selectedData()) return;
    if (FModel.Execute() == TZandakaTyousei::erClose) accept();
}

void TFormZandaka::FrBtnCancelClick()
{
    reject();
}
