/*
 * Creates two buttons, each driven by an action that runs the caller's callback, and hands them
 * back in a row.
 */
#include "OkCancelButtons.h"

#include "ShapeButtons.h"

#include <QAction>
#include <QHBoxLayout>

TOkCancelButtons MakeOkCancelButtons(QWidget* dialog, std::function<void()> onOk, std::function<void()> onCancel)
{
    auto* actOk = new QAction(QStringLiteral("OK"), dialog);
    auto* actCancel = new QAction(QStringLiteral("キャンセル"), dialog);
    // With the dialog as context the connection ends when it is destroyed. The callbacks must not
    // be empty, since calling an empty std::function throws.
    QObject::connect(actOk, &QAction::triggered, dialog, [f = std::move(onOk)] { f(); });
    QObject::connect(actCancel, &QAction::triggered, dialog, [f = std::move(onCancel)] { f(); });
    TOkCancelButtons b;
    b.Ok = new TFrameBtn(dialog);
    b.Ok->setObjectName(QStringLiteral("BtnOk"));
    b.Ok->SetAction(actOk);
    b.Cancel = new TFrameBtn(dialog);
    b.Cancel->setObjectName(QStringLiteral("BtnCancel"));
    b.Cancel->SetAction(actCancel);
    // Has no parent until the caller adds it to a layout.
    b.Row = new QHBoxLayout;
    b.Row->addStretch(1);
    for (TFrameBtn* button : {b.Ok, b.Cancel}) {
        button->setMinimumSize(88, 28);
        b.Row->addWidget(button);
    }
    return b;
}
