/*
 * Lets the user choose an old backup file and runs its restore from a small dialog. The
 * constructor lays out the widgets, installs the two replaceable hooks (file window and text
 * query) and then fills in the first file name. Browsing changes just the text of the line edit,
 * and the execute button hands that text to FRestorer. The result stays in FRestored for the
 * caller to read after the dialog has closed.
 */
#include "FormOldBackUp.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zk::conv {

TFormBackUp::TFormBackUp(TBDEDatMod& dm, QWidget* parent) : QDialog(parent), FRestorer(dm)
{
    setObjectName(QStringLiteral("TFormBackUp"));
    setWindowTitle(QStringLiteral("バックアップファイルの復元"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("バックアップファイル名"), this), 0, 0, 1, 2);
    LbEditFileName = new QLineEdit(this);
    LbEditFileName->setObjectName(QStringLiteral("LbEditFileName"));
    LbEditFileName->setMinimumWidth(420);
    layout->addWidget(LbEditFileName, 1, 0);
    BtnBrowse = new QPushButton(QStringLiteral("参照"), this);
    BtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
    layout->addWidget(BtnBrowse, 1, 1);
    auto* note = new QLabel(QStringLiteral("参照ボタン で バックアップファイル の保存場所を変更してください。"), this);
    layout->addWidget(note, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnExecute = new QPushButton(QStringLiteral("実行"), this);
    BtnExecute->setObjectName(QStringLiteral("BtnExecute"));
    BtnExecute->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnExecute);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons, 3, 0, 1, 2);
    connect(BtnBrowse, &QPushButton::clicked, this, &TFormBackUp::BtnBrowseClick);
    connect(BtnExecute, &QPushButton::clicked, this, &TFormBackUp::BtnExecuteClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    OnBrowseFile = [this](const QString& start) -> std::optional<QString> {
        QFileDialog dlg(this, QString(), QFileInfo(start).absolutePath());
        dlg.setNameFilters({QStringLiteral("バックアップファイル(*.Zbk *.zbk)"), QStringLiteral("すべて(*.*)")});
        dlg.setDefaultSuffix(QStringLiteral("Zbk"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.selectFile(QFileInfo(start).fileName());
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return dlg.selectedFiles().first();
    };
    // AskNewName treats a missing hook like a cancelled query, so without this a backup could not
    // be restored under a new name.
    FRestorer.OnInputQuery = [this](const QString& caption, const QString& prompt,
                                    const QString& text) -> std::optional<QString> {
        bool ok = false;
        const QString typed = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, text, &ok);
        if (!ok) return std::nullopt;
        return typed;
    };
    // Must come after LbEditFileName has been created, since FormShow writes into it.
    FormShow();
}

void TFormBackUp::FormShow()
{
    LbEditFileName->setText(FRestorer.InitialFileName());
    // Keeps the name offered at the start; later typing or browsing does not change it.
    FOldBackUpFileName = LbEditFileName->text();
}

void TFormBackUp::BtnBrowseClick()
{
    if (!OnBrowseFile) return;
    if (const std::optional<QString> chosen = OnBrowseFile(LbEditFileName->text())) LbEditFileName->setText(*chosen);
}

void TFormBackUp::BtnExecuteClick()
{
    // Stays disabled, because the dialog closes after the restore whatever its result.
    BtnExecute->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor gives the cursor back on every way out of the method, an exception included.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } cursor;
    FRestored = FRestorer.Restore(LbEditFileName->text());
    // Also reached after a failed or cancelled restore, so the dialog's result code says nothing
    // about success; FRestored does.
    accept();
}

}  // namespace zk::conv
