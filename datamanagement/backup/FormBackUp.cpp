/*
 * Shows the dialog for backing up the open book or restoring a container, with one form serving
 * both through FSave. The user edits or browses for a file name, and Execute hands that text to
 * FRunner, which does the work. FRunner also supplies the first name shown. The form closes after
 * a run whatever its result, which stays in FSucceeded.
 */
#include "FormBackUp.h"

#include "DatMod.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The second entry also lists files with other extensions, such as the default "ZumiBackUp.fbk".
const QString Filter = QStringLiteral("バックアップファイル(*.zfk);;すべて(*.*)");
}

TFormBackUp::TFormBackUp(TDatMod& DatMod, bool Save, QWidget* parent)
    : TFormBackUp(DatMod, Save, StandardBackUpDialogs(parent), parent)
{
}

TFormBackUp::TFormBackUp(TDatMod& DatMod, bool Save, TBackUpDialogs Dialogs, QWidget* parent)
    : TSimpleCommonForm(parent), FRunner(DatMod, std::move(Dialogs)), FSave(Save)
{
    setObjectName(QStringLiteral("FormBackUp"));
    FRunner.SetOwnerForm(this);
    setWindowTitle(FSave ? QStringLiteral("バックアップ") : QStringLiteral("バックアップファイルの復元"));
    // Kept as a function object so that Browse does not depend on the real file dialog. An empty
    // result means cancelled.
    FFileDialog = [this](bool save, const QString& start) {
        if (save)
            return QFileDialog::getSaveFileName(this, windowTitle(), start, Filter);
        return QFileDialog::getOpenFileName(this, windowTitle(), start, Filter);
    };
    // Must come before setText, since it creates FEditFileName.
    build();
    FEditFileName->setText(FRunner.InitialFileName());
    ApplyAppliFont();
}

void TFormBackUp::build()
{
    auto* lbName = new QLabel(QStringLiteral("バックアップファイル名"), this);
    lbName->setObjectName(QStringLiteral("LbEditFileName"));
    FEditFileName = new QLineEdit(this);
    FEditFileName->setObjectName(QStringLiteral("EditFileName"));
    FEditFileName->setMinimumWidth(360);
    FBtnOpen = new QToolButton(this);
    FBtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    FBtnOpen->setText(QStringLiteral("参照"));
    auto* note = new QLabel(QStringLiteral("参照ボタン で バックアップファイル名を変更してください。"), this);
    FBtnAutoBackFolder = new QPushButton(QStringLiteral("自動バックアップフォルダ参照"), this);
    FBtnAutoBackFolder->setObjectName(QStringLiteral("BtnAutoBackFolder"));
    // Offered for restoring alone, where picking one of the automatic backups makes sense.
    FBtnAutoBackFolder->setVisible(!FSave);
    FBtnExecute = new QPushButton(QStringLiteral("実行"), this);
    FBtnExecute->setObjectName(QStringLiteral("ClrBtnExecute"));
    FBtnExecute->setDefault(true);
    FBtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto* grid = new QGridLayout;
    grid->addWidget(lbName, 0, 0, 1, 2);
    grid->addWidget(FEditFileName, 1, 0);
    grid->addWidget(FBtnOpen, 1, 1);
    grid->addWidget(note, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FBtnAutoBackFolder);
    buttons->addStretch(1);
    buttons->addWidget(FBtnExecute);
    buttons->addWidget(FBtnCancel);
    // Becomes the dialog's own layout and takes ownership of the grid and the button row added to
    // it.
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addSpacing(8);
    top->addLayout(buttons);

    connect(FBtnOpen, &QToolButton::clicked, this, [this] { Browse(false); });
    connect(FBtnAutoBackFolder, &QPushButton::clicked, this, [this] { Browse(true); });
    connect(FBtnExecute, &QPushButton::clicked, this, [this] { Execute(); });
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFormBackUp::FileName() const
{
    return FEditFileName->text();
}

void TFormBackUp::SetFileName(const QString& File)
{
    FEditFileName->setText(File);
}

// Saving starts from the full name, so "D:/bk/Book.zfk" is proposed again; restoring starts in
// "D:/bk" or in the automatic backup folder. A cancel keeps the name shown.
void TFormBackUp::Browse(bool AutoBackUpFolder)
{
    const QString shown = FileName();
    QString start;
    if (FSave)
        start = shown;
    else if (AutoBackUpFolder)
        start = GetAutoBackUpPlace();
    else
        start = QFileInfo(shown).absolutePath();
    const QString chosen = FFileDialog(FSave, start);
    if (!chosen.isEmpty()) SetFileName(chosen);
}

void TFormBackUp::Execute()
{
    // Disabled first, so a second click cannot start another run while the wait window handles
    // events.
    FBtnExecute->setEnabled(false);
    // A name typed without an extension will do for saving, where the runner adds ".zfk"; a
    // restore takes the text exactly as it stands.
    FSucceeded = FSave ? FRunner.SaveBackUpToFile(FileName()) : FRunner.RestoreFromBackUpFile(FileName());
    accept();
}

// Opens the form for saving and returns once it is closed. Without a connected book there is
// nothing to back up, so no form appears.
void ShowBackUpDialog(TDatMod& DatMod, QWidget* parent)
{
    if (!DatMod.DataBaseConnected()) return;
    TFormBackUp form(DatMod, true, parent);
    form.exec();
}
