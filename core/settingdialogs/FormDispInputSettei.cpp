/*
 * Builds a modal dialog in code, fills its controls from the settings store and writes them back
 * on OK. The controls themselves hold the edited state: SetOptions copies a struct into them and
 * Options reads one out, so nothing reaches the store before Ok runs. Ok saves first and then has
 * the data module load the common options, and a failure in either step keeps the dialog open. A
 * global pointer names the current instance from construction to destruction.
 */
#include "FormDispInputSettei.h"

#include "DatMod.h"
#include "FormRoutines.h"
#include "OkCancelButtons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TFormDispInputSettei* FormDispInputSettei = nullptr;

namespace {

QCheckBox* check(const QString& text, const char* name, QWidget* parent)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QRadioButton* radio(const QString& text, const char* name, QWidget* parent)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

// Makes a label in mid grey for side remarks. The palette is copied, changed and set back, since
// QWidget hands it out as a const reference; WindowText is the role a QLabel draws its text with.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    l->setPalette(p);
    return l;
}

}  // namespace

TFormDispInputSettei::TFormDispInputSettei(TDatMod& dm, TMyRegistryIniFile& settings, TDispInputOpener opener,
                                           QWidget* parent)
    : TSimpleCommonForm(parent), FDatMod(dm), FSettings(settings), FOpener(opener)
{
    // Published at once, so other code can find the dialog while it is open; the destructor takes
    // it back.
    FormDispInputSettei = this;
    setObjectName(QStringLiteral("FormDispInputSettei"));
    setWindowTitle(QStringLiteral("表示、入力設定"));
    setModal(true);
    // Qt deletes the dialog once it has closed, so it must be created with new, and a caller must
    // not use its pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 10);

    auto* meisai = new QGroupBox(QStringLiteral("明細の設定"), this);
    meisai->setObjectName(QStringLiteral("GbMeisai"));
    auto* ml = new QVBoxLayout(meisai);
    FCodeInput = check(QStringLiteral("コード入力を使用する"), "CbCodeInput", meisai);
    FYokoMove = check(QStringLiteral("Enterキーで右へ移動"), "CbYokoMove", meisai);
    FAppendLeft = check(QStringLiteral("最終行Enterキーで行追加して"), "CbAppendLeft", meisai);
    // The caption of the check box above runs on in this separate label, so the two must be
    // enabled and disabled together; yokoMoveClicked does that.
    FAppendLeftLabel = new QLabel(QStringLiteral("左端の列へ移動する"), meisai);
    FAppendLeftLabel->setObjectName(QStringLiteral("LbAppendLeft"));
    FAlwaysShowEditor = check(QStringLiteral("常に入力待ち状態"), "CbAlwaysShowEditor", meisai);
    FInupuFormula = check(QStringLiteral("金額入力欄で計算式を有効"), "CbInupuFormula", meisai);
    ml->addWidget(FCodeInput);
    ml->addWidget(FYokoMove);
    ml->addWidget(FAppendLeft);
    auto* indent = new QHBoxLayout;
    // Shifts the second half of the caption to the right, so that it sits under the check box text
    // and not under the box.
    indent->addSpacing(22);
    indent->addWidget(FAppendLeftLabel, 1);
    ml->addLayout(indent);
    auto* editorRow = new QHBoxLayout;
    editorRow->addWidget(FAlwaysShowEditor);
    editorRow->addWidget(note(QStringLiteral("(Windows10　Fall Creators Update対応)"), meisai), 1);
    ml->addLayout(editorRow);
    ml->addWidget(FInupuFormula);
    root->addWidget(meisai);

    auto* sentaku = new QGroupBox(QStringLiteral("選択肢の設定"), this);
    sentaku->setObjectName(QStringLiteral("GbSentaku"));
    auto* sl = new QVBoxLayout(sentaku);
    FSelecterShowTree = check(QStringLiteral("口座の選択肢はツリー表示"), "CbSelecterShowTree", sentaku);
    sl->addWidget(FSelecterShowTree);

    auto* kakikata = new QGroupBox(QStringLiteral("選択肢の初期モード"), sentaku);
    // Radio buttons with the same parent exclude each other. The two pairs therefore need a group
    // box each; under one parent, choosing a mode would clear the choice of direction.
    auto* kl = new QHBoxLayout(kakikata);
    FKakikataRead = radio(QStringLiteral("閲覧"), "RbKakikataRead", kakikata);
    FKakikataAuto = radio(QStringLiteral("自動"), "RbKakikataAuto", kakikata);
    kl->addWidget(FKakikataRead);
    kl->addWidget(FKakikataAuto);
    kl->addStretch(1);
    auto* moveBox = new QGroupBox(QStringLiteral("選択肢の動作"), sentaku);
    auto* vl = new QHBoxLayout(moveBox);
    FSelecterTate = radio(QStringLiteral("縦優先"), "RbSelecterTate", moveBox);
    FSelecterYoko = radio(QStringLiteral("横優先"), "RbSelecterYoko", moveBox);
    vl->addWidget(FSelecterTate);
    vl->addWidget(FSelecterYoko);
    vl->addStretch(1);
    auto* radios = new QHBoxLayout;
    radios->addWidget(kakikata, 1);
    radios->addWidget(moveBox, 1);
    sl->addLayout(radios);

    FAsist2Moji = check(QStringLiteral("アシストは２文字以上から"), "CbAsist2Moji", sentaku);
    auto* asistRow = new QHBoxLayout;
    asistRow->addWidget(FAsist2Moji);
    asistRow->addWidget(note(QStringLiteral("(入力アシストが重い場合に設定)"), sentaku), 1);
    sl->addLayout(asistRow);
    FAsistMent = check(QStringLiteral("終了時に入力候補辞書のメンテを行う"), "CbAsistMent", sentaku);
    FSelectorAutoPupup = check(QStringLiteral("選択肢画面を自動敵に表示する"), "CbSelectorAutoPupup", sentaku);
    sl->addWidget(FAsistMent);
    sl->addWidget(FSelectorAutoPupup);
    root->addWidget(sentaku);

    FAllBtnShow = check(QStringLiteral("保存など追加のボタンを表示"), "CbAllBtnShow", this);
    root->addWidget(FAllBtnShow);

    // The buttons call Ok and Cancel through lambdas that capture this, so both ways out run
    // through the methods of this class.
    const TOkCancelButtons buttons = MakeOkCancelButtons(this, [this] { Ok(); }, [this] { Cancel(); });
    FBtnOk = buttons.Ok;
    FBtnCancel = buttons.Cancel;
    root->addSpacing(6);
    root->addLayout(buttons.Row);

    // The clicked signal comes from the user only, not from setChecked. SetOptions therefore has
    // to call yokoMoveClicked itself.
    connect(FYokoMove, &QCheckBox::clicked, this, &TFormDispInputSettei::yokoMoveClicked);
    SetOptions(LoadDispInputOptions(FSettings));
    // The font comes before the measuring: the size is fixed to the hint just below, and a font
    // set later could cut off captions.
    ApplyAppliFont();
    adjustSize();
    setFixedSize(sizeHint());
    if (parent && parent->window())
        move(parent->window()->geometry().center() - rect().center());
}

TFormDispInputSettei::~TFormDispInputSettei()
{
    // Cleared only if it still points here, so that a dialog created later keeps its own entry.
    if (FormDispInputSettei == this) FormDispInputSettei = nullptr;
}

// Reads the controls without looking at whether they are enabled: a tick in the disabled
// FAppendLeft is still returned and saved, and it is there again when the box is enabled.
TDispInputOptions TFormDispInputSettei::Options() const
{
    TDispInputOptions o;
    o.CodeInput = FCodeInput->isChecked();
    o.YokoMove = FYokoMove->isChecked();
    o.AppendLeft = FAppendLeft->isChecked();
    o.AlwaysShowEditor = FAlwaysShowEditor->isChecked();
    o.InupuFormula = FInupuFormula->isChecked();
    o.SelecterShowTree = FSelecterShowTree->isChecked();
    // Of the pair only the first button is asked; with neither checked the result would be 1, the
    // same as the struct's default.
    o.Kakikata = FKakikataRead->isChecked() ? 0 : 1;
    o.SelecterYokoMove = FSelecterYoko->isChecked();
    o.Asist2Moji = FAsist2Moji->isChecked();
    o.AsistMent = FAsistMent->isChecked();
    o.SelectorAutoPupup = FSelectorAutoPupup->isChecked();
    o.AllBtnShow = FAllBtnShow->isChecked();
    return o;
}

// Checking one button of a pair unchecks the other, so only the chosen one is set. With Kakikata 0
// that is FKakikataRead, with another value FKakikataAuto.
void TFormDispInputSettei::SetOptions(const TDispInputOptions& o)
{
    FCodeInput->setChecked(o.CodeInput);
    FYokoMove->setChecked(o.YokoMove);
    FAppendLeft->setChecked(o.AppendLeft);
    FAlwaysShowEditor->setChecked(o.AlwaysShowEditor);
    FInupuFormula->setChecked(o.InupuFormula);
    FSelecterShowTree->setChecked(o.SelecterShowTree);
    (o.Kakikata == 0 ? FKakikataRead : FKakikataAuto)->setChecked(true);
    (o.SelecterYokoMove ? FSelecterYoko : FSelecterTate)->setChecked(true);
    FAsist2Moji->setChecked(o.Asist2Moji);
    FAsistMent->setChecked(o.AsistMent);
    FSelectorAutoPupup->setChecked(o.SelectorAutoPupup);
    FAllBtnShow->setChecked(o.AllBtnShow);
    // Brings the enabled state in line with the FYokoMove value just set.
    yokoMoveClicked();
}

void TFormDispInputSettei::yokoMoveClicked()
{
    // With FYokoMove ticked, AppendLeftEnabled gives false and both halves of the caption turn
    // grey; the tick itself is left alone.
    const bool on = AppendLeftEnabled(FYokoMove->isChecked());
    FAppendLeft->setEnabled(on);
    FAppendLeftLabel->setEnabled(on);
}

void TFormDispInputSettei::Ok()
{
    try {
        SaveDispInputOptions(FSettings, Options());
        // Must follow the save, so that the data module loads the new values and not the old ones.
        FDatMod.LoadCommonOption();
    } catch (const std::exception& e) {
        // The settings file could not be written: the dialog stays open.
        ShowExceptionDlg(e);
        // Leaves before the refresh flag and accept, so the entries stay on screen and OK can be
        // pressed again.
        return;
    }
    // The other two openers refresh by themselves, so the flag would only make the screens refresh
    // twice.
    if (FOpener == TDispInputOpener::Other) RefreshScreensFlag = true;
    accept();
}

void TFormDispInputSettei::Cancel()
{
    reject();
}
