/*
 * Asks for one line of text in a modal dialog. The constructor builds the widgets and ties Enter,
 * OK and Cancel to accept and reject; the caller sets prompt and text before showing it and reads
 * the text afterwards. The newest dialog is also reachable through a global pointer.
 */
#include "InputStringDlg.h"

#include "FormBase.h"
#include "OkCancelButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TInputStringDlg* InputStringDlg = nullptr;

TInputStringDlg::TInputStringDlg(QWidget* parent) : QDialog(parent)
{
    InputStringDlg = this;
    setObjectName(QStringLiteral("InputStringDlg"));
    setWindowTitle(QStringLiteral("ダイアログ"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(AppliFont());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 10);
    FLabel = new QLabel(QStringLiteral("データに名前を付けてください。"), this);
    FLabel->setObjectName(QStringLiteral("LbMessage"));
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("EdResult"));
    FEdit->setMinimumWidth(300);
    FLabel->setBuddy(FEdit);
    root->addWidget(FLabel);
    root->addWidget(FEdit);

    connect(FEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
    const TOkCancelButtons buttons = MakeOkCancelButtons(this, [this] { accept(); }, [this] { reject(); });
    FBtnOk = buttons.Ok;
    FBtnCancel = buttons.Cancel;
    root->addSpacing(6);
    root->addLayout(buttons.Row);
    adjustSize();
}

TInputStringDlg::~TInputStringDlg()
{
    // A later dialog may have taken over the pointer, so an older one must not clear it.
    if (InputStringDlg == this) InputStringDlg = nullptr;
}

void TInputStringDlg::SetMessageStr(const QString& text)
{
    FLabel->setText(text);
}

QString TInputStringDlg::ResultStr() const
{
    return FEdit->text();
}

void TInputStringDlg::SetResultStr(const QString& text)
{
    FEdit->setText(text);
}

void TInputStringDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FEdit->setFocus();
    // Selecting on each show lets typing replace the initial text at once.
    FEdit->selectAll();
}
