/*
 * Assembles the command bar from nested layouts: a tab page holds a row of framed groups, and a
 * group holds a button row over its caption. Calls go from the outside in: AddTab gives the index
 * for AddGroup, whose returned row is passed to AddButton or AddWidget.
 */
#include "TabbedToolBar.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TTabbedToolBar::TTabbedToolBar(QWidget* parent) : QTabWidget(parent)
{
    setDocumentMode(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int TTabbedToolBar::AddTab(const QString& caption)
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    // This stretch stays the last item of the row and pushes the groups to the left.
    row->addStretch();
    return addTab(page, caption);
}

QHBoxLayout* TTabbedToolBar::AddGroup(int tab, const QString& caption)
{
    QWidget* page = widget(tab);
    // The cast is unchecked, so tab must be an index that AddTab returned.
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    auto* group = new QFrame(page);
    group->setFrameShape(QFrame::StyledPanel);
    group->setFrameShadow(QFrame::Plain);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(3, 2, 3, 1);
    column->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    column->addLayout(buttons);
    auto* label = new QLabel(caption, group);
    label->setAlignment(Qt::AlignHCenter);
    label->setEnabled(false);  // drawn in the quieter text colour
    column->addWidget(label);
    // Inserts before the closing stretch: the first group goes to index 0, the second to 1.
    row->insertWidget(row->count() - 1, group);
    return buttons;
}

void TTabbedToolBar::AddButton(QHBoxLayout* group, QAction* action)
{
    auto* b = new QToolButton(group->parentWidget());
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setMinimumHeight(30);
    // A hidden command leaves no button behind.
    b->setVisible(action->isVisible());
    // Visibility follows later changes of the action too; with b as context, the connection ends
    // when the button is destroyed.
    connect(action, &QAction::changed, b, [b, action] { b->setVisible(action->isVisible()); });
    group->addWidget(b);
}

void TTabbedToolBar::AddWidget(QHBoxLayout* group, QWidget* widget)
{
    group->addWidget(widget);
}

QSize TTabbedToolBar::sizeHint() const
{
    QSize s = QTabWidget::sizeHint();
    return s;
}
