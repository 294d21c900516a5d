/*
 * Checks the helpers for making windows once, finding and opening help topics, and measuring tool
 * bars. The tests build small widget trees and call the free functions on them. The help test also
 * installs a global opener and a scripted prompt, which record what a click leads to, and it has
 * to take the opener away again at the end.
 */
#include "BarHelpRoutines.h"
#include "Exceptions.h"
#include "FormRoutines.h"
#include "Prompt.h"

#include <QFile>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(FormRoutines, AWindowIsMadeOnlyOnceAndAFailedMakingLeavesNone)
{
    // A QPointer turns null when its widget is destroyed, which is how a freed window is told from
    // a living one.
    QPointer<QWidget> form;
    int made = 0;
    auto make = [&]() -> QWidget* {
        ++made;
        return new QWidget;
    };
    EXPECT_TRUE(CreateFormOnce<QWidget>(form, make));
    EXPECT_TRUE(CreateFormOnce<QWidget>(form, make));
    EXPECT_EQ(made, 1);
    ASSERT_FALSE(form.isNull());
    // deleteLater only posts the deletion and the test runs no events itself, so the pointer is
    // still set when the next call begins; that call must nevertheless make a second widget.
    form->deleteLater();  // closed and freed meanwhile: the next call makes a new one
    EXPECT_TRUE(CreateFormOnce<QWidget>(form, make));
    EXPECT_EQ(made, 2);
    delete form.data();

    QPointer<QWidget> failed;
    // The exception must not leave CreateFormOnce: it is turned into false, and the pointer stays
    // null.
    EXPECT_FALSE(CreateFormOnce<QWidget>(failed, []() -> QWidget* { throw zk::Exception(QStringLiteral("x")); }));
    EXPECT_TRUE(failed.isNull());
}

TEST(HelpRoutines, TheTopicComesFromTheControlOrItsNearestParent)
{
    // The point (20, 15) lies on the label inside the panel, and (20, 155) on the second label,
    // which sits directly on the form.
    QWidget form;
    form.resize(300, 200);
    auto* panel = new QWidget(&form);
    panel->setGeometry(0, 0, 300, 100);
    auto* label = new QLabel(QStringLiteral("金額"), panel);
    label->setGeometry(10, 10, 80, 20);
    auto* other = new QLabel(QStringLiteral("メモ"), &form);
    other->setGeometry(10, 150, 80, 20);
    SetControlHelpContext(panel, 120);
    form.show();

    EXPECT_EQ(HelpContextAtPoint(&form, QPoint(20, 15)), 120);  // the label has none: its parent's
    SetControlHelpContext(label, 7);
    EXPECT_EQ(HelpContextAtPoint(&form, QPoint(20, 15)), 7);
    EXPECT_EQ(HelpContextAtPoint(&form, QPoint(20, 155)), 0);  // nothing up to the form: the contents

    // Only in help-cursor mode does a click open a topic.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    // Starts at a value that none of the topics used here has.
    int topic = -1;
    SetHelpOpener([&](const QString&, int t) {
        topic = t;
        return true;
    });
    QFile help(HelpFilePath());
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    EXPECT_FALSE(ShowHelpAtPoint(&form, QPoint(20, 15)));
    BeginHelpCursorMode(&form);
    EXPECT_TRUE(InHelpCursorMode(&form));
    EXPECT_TRUE(ShowHelpAtPoint(&form, QPoint(20, 15)));
    // The mode lasts for one click; showing the topic ends it.
    EXPECT_FALSE(InHelpCursorMode(&form));
    EXPECT_EQ(topic, 7);
    QFile::remove(HelpFilePath());
    // The opener holds a reference to the local topic, so it must be removed before the test
    // returns.
    SetHelpOpener({});
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST(BarRoutines, FontsAndVisibleWidthsOfToolBars)
{
    QWidget manager;
    auto* layout = new QVBoxLayout(&manager);
    auto* bar = new QToolBar(&manager);
    layout->addWidget(bar);
    QAction* a = bar->addAction(QStringLiteral("一覧"));
    QAction* b = bar->addAction(QStringLiteral("収入"));
    manager.show();
    QFont f = manager.font();
    f.setPointSize(15);
    SetBarManagerFont(&manager, f);
    EXPECT_EQ(bar->font().pointSize(), 15);
    const int both = GetBarVisibleItemsWidth(bar);
    b->setVisible(false);
    const int one = GetBarVisibleItemsWidth(bar);
    EXPECT_GT(both, one);
    // With one action left, the width is exactly that of its button: hidden items, margins and
    // spacing add nothing.
    EXPECT_EQ(one, bar->widgetForAction(a)->sizeHint().width());
}

}  // namespace
