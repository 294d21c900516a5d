/*
 * Lets the user edit a preview's margins, title and footer heights and orientation, keeping the
 * fields inside limits derived from one another. SetTarget must run before the dialog is shown;
 * showing then fills the fields through LoadFields, and later edits lead back to CalcLimits.
 * FLoading marks the time when code fills the fields: while it is set, CalcLimits and the
 * orientation handlers do nothing. Margins stay in the dialog until ApplyCommand passes them to
 * the preview and saves them, whereas a change of orientation reaches the printer at once.
 */
#include "PageSetDlg.h"

#include "FormPrintPreView.h"
#include "NumericEdits.h"
#include "Prompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
TFloatSpinEdit* makeEdit(QWidget* parent)
{
    auto* e = new TFloatSpinEdit(parent);
    e->SetIncrement(0.1);
    e->setMinimumWidth(80);
    e->setAlignment(Qt::AlignRight);
    return e;
}
QString mm1(double v) { return QString::number(v, 'f', 1); }
// A maximum below the minimum is raised to it, so limits of 5 to 3 become 5 to 5 and the field
// never gets an inverted range.
void setLimit(TFloatSpinEdit* e, const TFieldLimits& l)
{
    e->SetMinValue(l.Min);
    e->SetMaxValue(std::max(l.Min, l.Max));
}
}  // namespace

TPageSetDlg::TPageSetDlg(QWidget* parent) : TSimpleCommonForm(parent)
{
    setWindowTitle(QStringLiteral("ページ設定"));
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    root->addLayout(top);

    auto* gbMargin = new QGroupBox(QStringLiteral("余白 (mm)"), this);
    auto* g = new QGridLayout(gbMargin);
    FEdTop = makeEdit(gbMargin);
    FEdBottom = makeEdit(gbMargin);
    FEdLeft = makeEdit(gbMargin);
    FEdRight = makeEdit(gbMargin);
    g->addWidget(new QLabel(QStringLiteral("上"), gbMargin), 0, 2, Qt::AlignCenter);
    g->addWidget(FEdTop, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("左"), gbMargin), 2, 0);
    g->addWidget(FEdLeft, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("右"), gbMargin), 2, 4);
    g->addWidget(FEdRight, 2, 3);
    g->addWidget(FEdBottom, 3, 2);
    g->addWidget(new QLabel(QStringLiteral("下"), gbMargin), 4, 2, Qt::AlignCenter);
    top->addWidget(gbMargin);

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    FGbTitle = new QGroupBox(QStringLiteral("タイトル"), this);
    auto* ht = new QHBoxLayout(FGbTitle);
    FCbHead = new QCheckBox(QStringLiteral(" 高さ"), FGbTitle);
    FEdHead = makeEdit(FGbTitle);
    ht->addWidget(FCbHead);
    ht->addWidget(FEdHead);
    ht->addWidget(new QLabel(QStringLiteral("(mm)"), FGbTitle));
    right->addWidget(FGbTitle);
    FGbFoot = new QGroupBox(QStringLiteral("脚注"), this);
    auto* hf = new QHBoxLayout(FGbFoot);
    FCbFoot = new QCheckBox(QStringLiteral(" 高さ"), FGbFoot);
    FEdFoot = makeEdit(FGbFoot);
    hf->addWidget(FCbFoot);
    hf->addWidget(FEdFoot);
    hf->addWidget(new QLabel(QStringLiteral("(mm)"), FGbFoot));
    right->addWidget(FGbFoot);
    auto* gbOrient = new QGroupBox(QStringLiteral("印刷の向き"), this);
    auto* ho = new QHBoxLayout(gbOrient);
    FRbTate = new QRadioButton(QStringLiteral("たて"), gbOrient);
    FRbYoko = new QRadioButton(QStringLiteral("よこ"), gbOrient);
    ho->addWidget(FRbTate);
    ho->addWidget(FRbYoko);
    right->addWidget(gbOrient);
    right->addStretch();

    auto* sizes = new QGridLayout;
    sizes->addWidget(new QLabel(QStringLiteral("紙サイズ"), this), 0, 0);
    FLbPaper = new QLabel(this);
    sizes->addWidget(FLbPaper, 0, 1);
    sizes->addWidget(new QLabel(QStringLiteral("印刷サイズ"), this), 1, 0);
    FLbPrint = new QLabel(this);
    sizes->addWidget(FLbPrint, 1, 1);
    sizes->setColumnStretch(1, 1);
    root->addLayout(sizes);

    auto* buttons = new QHBoxLayout;
    FBtnOk = new QPushButton(QStringLiteral("OK"), this);
    FBtnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    FBtnDefault = new QPushButton(QStringLiteral("デフォルト"), this);
    FBtnApply = new QPushButton(QStringLiteral("適用"), this);
    buttons->addStretch();
    for (QPushButton* b : {FBtnOk, FBtnCancel, FBtnDefault, FBtnApply}) {
        // An auto-default button would take the Enter key whenever it has the focus; without that,
        // Enter stays with OK.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    FBtnOk->setDefault(true);
    root->addLayout(buttons);

    for (TFloatSpinEdit* e : {FEdTop, FEdBottom, FEdLeft, FEdRight, FEdHead, FEdFoot})
        connect(e, &QLineEdit::editingFinished, this, [this] { CalcLimits(); });
    connect(FCbHead, &QCheckBox::toggled, this, [this](bool on) {
        FEdHead->setEnabled(on);
        CalcLimits();
    });
    connect(FCbFoot, &QCheckBox::toggled, this, [this](bool on) {
        FEdFoot->setEnabled(on);
        CalcLimits();
    });
    // Both radio buttons emit toggled on a change, one going off and one coming on; testing `on`
    // turns the page once. FLoading keeps a button set by LoadFields from turning the printer.
    connect(FRbTate, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !FLoading) OrientationChanged(false);
    });
    connect(FRbYoko, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !FLoading) OrientationChanged(true);
    });
    connect(FBtnOk, &QPushButton::clicked, this, &TPageSetDlg::OkCommand);
    connect(FBtnCancel, &QPushButton::clicked, this, &TPageSetDlg::CancelCommand);
    connect(FBtnDefault, &QPushButton::clicked, this, &TPageSetDlg::DefaultCommand);
    connect(FBtnApply, &QPushButton::clicked, this, [this] { ApplyCommand(); });
}

// Takes a snapshot of the paper extents for the limits, and of the orientation for CancelCommand
// to restore. A null target leaves both as they were.
void TPageSetDlg::SetTarget(TFormPrintPreView* target)
{
    FTarget = target;
    if (!target) return;
    FExt = target->Extents();
    FOpenLandscape = target->Landscape();
}

void TPageSetDlg::SetTitleGroupVisible(bool visible) { FGbTitle->setVisible(visible); }
void TPageSetDlg::SetFooterGroupVisible(bool visible) { FGbFoot->setVisible(visible); }

// isHidden tells whether the group itself was hidden, so the answer also holds before the dialog
// is on screen, when isVisible would be false.
bool TPageSetDlg::TitleGroupVisible() const { return !FGbTitle->isHidden(); }
bool TPageSetDlg::FooterGroupVisible() const { return !FGbFoot->isHidden(); }

void TPageSetDlg::showEvent(QShowEvent* event)
{
    TSimpleCommonForm::showEvent(event);
    if (!FTarget) {
        // Deferred to the event loop so that the show event finishes before the dialog closes.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    LoadFields();
}

void TPageSetDlg::LoadFields()
{
    if (!FTarget) return;
    FLoading = true;
    // Wide limits first so the stored values are shown as they are.
    for (TFloatSpinEdit* e : {FEdTop, FEdBottom, FEdLeft, FEdRight, FEdHead, FEdFoot}) {
        e->SetMinValue(0);
        e->SetMaxValue(10000);
    }
    SetFields(FTarget->GetMMSize());
    FCbHead->setChecked(FTarget->HeaderOn());
    FCbFoot->setChecked(FTarget->FooterOn());
    // Set here as well because toggled is emitted only on a change: a box already in the wanted
    // state would leave its edit as it was.
    FEdHead->setEnabled(FCbHead->isChecked());
    FEdFoot->setEnabled(FCbFoot->isChecked());
    (FTarget->Landscape() ? FRbYoko : FRbTate)->setChecked(true);
    // Must be cleared before CalcLimits, which returns at once while it is set; the wide limits
    // would otherwise stay.
    FLoading = false;
    CalcLimits();
}

TMarginsMM TPageSetDlg::Fields() const
{
    // Filled by position, so the order here has to follow the members of TMarginsMM.
    return TMarginsMM{FEdLeft->Value(), FEdTop->Value(), FEdRight->Value(), FEdBottom->Value(), FEdHead->Value(),
                      FEdFoot->Value()};
}

void TPageSetDlg::SetFields(const TMarginsMM& m)
{
    FEdLeft->SetValue(m.Left);
    FEdTop->SetValue(m.Top);
    FEdRight->SetValue(m.Right);
    FEdBottom->SetValue(m.Bottom);
    FEdHead->SetValue(m.Head);
    FEdFoot->SetValue(m.Foot);
}

bool TPageSetDlg::HeaderChecked() const { return FCbHead->isChecked(); }
bool TPageSetDlg::FooterChecked() const { return FCbFoot->isChecked(); }
bool TPageSetDlg::Tate() const { return FRbTate->isChecked(); }

// Works out all six limits from one reading of the fields, then narrows the edits and refreshes
// the size labels. FLimits keeps the computed values, before setLimit raises a maximum that is too
// low.
void TPageSetDlg::CalcLimits()
{
    if (FLoading) return;
    FLimits = CalcPageSetLimits(FExt, Fields(), HeaderChecked(), FooterChecked());
    setLimit(FEdTop, FLimits.Top);
    setLimit(FEdBottom, FLimits.Bottom);
    setLimit(FEdLeft, FLimits.Left);
    setLimit(FEdRight, FLimits.Right);
    setLimit(FEdHead, FLimits.Head);
    setLimit(FEdFoot, FLimits.Foot);
    showSizes();
}

void TPageSetDlg::showSizes()
{
    // The extents are in tenths of a millimetre: 2970 shows as 297.0. With margins of 10 above and
    // 15 below, the printed height is 272.0; title and footer heights are not taken off.
    const double h = FExt.PaperHeightTenthMM / 10.0, w = FExt.PaperWidthTenthMM / 10.0;
    const TMarginsMM m = Fields();
    FLbPaper->setText(QStringLiteral("高さ %1 × 幅 %2 (mm)").arg(mm1(h), mm1(w)));
    FLbPrint->setText(QStringLiteral("高さ %1 × 幅 %2 (mm)").arg(mm1(h - m.Top - m.Bottom), mm1(w - m.Left - m.Right)));
}

// Turns the printer straight away, while the preview keeps its own orientation until ApplyCommand.
// Does nothing when the printer already lies that way, so the margins are not turned twice.
void TPageSetDlg::OrientationChanged(bool landscape)
{
    if (!FTarget) return;
    TPrinterKit& printer = FTarget->PrinterKit();
    if (printer.Landscape() == landscape) return;
    printer.SetLandscape(landscape);
    printer.Apply();
    // Read again after the turn, since CalcLimits and the size labels below work from the paper as
    // it now lies.
    FExt = printer.Extents();
    const TMarginsMM turned = TurnMargins(Fields(), landscape);
    FLoading = true;
    // The limits still belong to the old orientation, so they are opened before the turned margins
    // go in; CalcLimits narrows them afterwards.
    for (TFloatSpinEdit* e : {FEdTop, FEdBottom, FEdLeft, FEdRight, FEdHead, FEdFoot}) {
        e->SetMinValue(0);
        e->SetMaxValue(10000);
    }
    SetFields(turned);
    FLoading = false;
    CalcLimits();
}

// Only refills the dialog, with margins that suit the current paper; the orientation stays, and
// the preview changes first on ApplyCommand. The check box handlers still enable their edits here,
// as FLoading stops only their CalcLimits.
void TPageSetDlg::DefaultCommand()
{
    FLoading = true;
    for (TFloatSpinEdit* e : {FEdTop, FEdBottom, FEdLeft, FEdRight, FEdHead, FEdFoot}) {
        e->SetMinValue(0);
        e->SetMaxValue(10000);
    }
    SetFields(DefaultDialogMargins(FExt));
    FCbHead->setChecked(true);
    FCbFoot->setChecked(true);
    FLoading = false;
    CalcLimits();
}

void TPageSetDlg::commitAll()
{
    // Each field is clamped against the limits the others leave, in turn.
    for (TFloatSpinEdit* e : {FEdTop, FEdBottom, FEdLeft, FEdRight, FEdHead, FEdFoot}) {
        CalcLimits();
        e->SetValue(e->LimitedValue(e->Value()));
    }
    // The last field may have changed after the limits were computed, so limits and size labels
    // are brought up to date once more.
    CalcLimits();
}

bool TPageSetDlg::ApplyCommand()
{
    if (!FTarget) return false;
    commitAll();
    // Read after commitAll, so the preview and the stored settings get the same limited values.
    const TMarginsMM m = Fields();
    FTarget->SetViewSize(m, HeaderChecked(), FooterChecked(), Tate());
    FTarget->SetPreViewPaperSize();
    FTarget->PaperImegeSizeSet();
    FTarget->DrawNewPaper();
    FTarget->SaveSettei(FTarget->PaperSize(), m, HeaderChecked(), FooterChecked(), Tate());
    // A null page image means the page could not be drawn. The values have been handed over and
    // saved by then, and a false result does not take them back.
    if (FTarget->PageImage().isNull()) {
        zk::showError(QStringLiteral("画像が大きすぎます。 もっと小さくして！"));
        return false;
    }
    return true;
}

// Closes as accepted whatever ApplyCommand returns; a failed drawing has already been reported
// there.
void TPageSetDlg::OkCommand()
{
    hide();
    ApplyCommand();
    accept();
}

void TPageSetDlg::CancelCommand()
{
    // FTarget is a QPointer, so it is null when no preview was set and also once the preview has
    // been destroyed.
    if (FTarget) {
        // The printer may have turned with the buttons; the preview's own turn is undone too.
        FTarget->PrinterKit().SetLandscape(FTarget->Landscape());
        FTarget->SetLandscape(FOpenLandscape);
    }
    reject();
}
