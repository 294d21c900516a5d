#include "InputStringDlg.h"

#include "FormBase.h"
#include "ShapeButtons.h"

#include <QAction>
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

    auto* actOk = new QAction(QStringLiteral("OK"), this);
    auto* actCancel = new QAction(QStringLiteral("キャンセル"), this);
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);
    connect(FEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
    FBtnOk = new TFrameBtn(this);
    FBtnOk->setObjectName(QStringLiteral("BtnOk"));
    FBtnOk->SetAction(actOk);
    FBtnCancel = new TFrameBtn(this);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    FBtnCancel->SetAction(actCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (TFrameBtn* b : {FBtnOk, FBtnCancel}) {
        b->setMinimumSize(88, 28);
        buttons->addWidget(b);
    }
    root->addSpacing(6);
    root->addLayout(buttons);
    adjustSize();
}

TInputStringDlg::~TInputStringDlg()
{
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
    FEdit->selectAll();
}
