#include "NotBuiltFrame.h"

#include "MainForm.h"
#include "MainFormRules.h"
#include "Prompt.h"

#include <QLabel>
#include <QVBoxLayout>

TFrameNotBuilt::TFrameNotBuilt(int kind, QWidget* owner, bool mdiChild) : TCommonFrameForm(owner, mdiChild), FKind(kind)
{
}

QString TFrameNotBuilt::MessageFor(int kind)
{
    // FrameTitle is empty for 0 and unknown kinds, so the sentence then shows empty brackets.
    return QStringLiteral("「%1」の画面はまだできていません。").arg(FrameTitle(kind));
}

void TFrameNotBuilt::DoCreateForm()
{
    TCommonFrameForm::DoCreateForm();
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(MessageFor(FKind), page);
    label->setObjectName(QStringLiteral("LbNotBuilt"));
    label->setAlignment(Qt::AlignCenter);
    // Equal stretches above and below hold the label at mid-height.
    layout->addStretch();
    layout->addWidget(label);
    layout->addStretch();
    setCentralWidget(page);
}

void TFrameNotBuilt::Print(int, int)
{
    zk::showMessage(NotAvailableMessage);
}

void TFrameNotBuilt::AfterFirstShow()
{
    // The expense screen shows the switches at the top right once it is up.
    if (FKind == fkDeru)
        if (TMainForm* m = TMainForm::Instance()) m->ShowTopMenuPanel();
}
