/*
 * Checks on a real, active window which widgets accept keyboard focus and when a caption's Alt key
 * clicks a button.
 */
#include "MySpeedButton.h"
#include "WidgetUtils.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(WidgetUtils, SafeSetFocus)
{
    EXPECT_FALSE(SafeSetFocus(nullptr));
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* hidden = new QLineEdit(&form);
    hidden->hide();
    auto* disabled = new QLineEdit(&form);
    disabled->move(0, 30);
    disabled->setEnabled(false);
    form.show();
    form.activateWindow();
    // hasFocus() is only true in the active window, so the focus checks wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(SafeSetFocus(edit));
    EXPECT_FALSE(SafeSetFocus(hidden));
    EXPECT_FALSE(SafeSetFocus(disabled));
    // The two refused calls must not have taken the focus from the first field.
    EXPECT_TRUE(edit->hasFocus());
}

TEST(WidgetUtils, CaptionAcceleratorClicksAnEnabledButton)
{
    QWidget form;
    auto* b = new TMySpeedButton(&form);
    b->SetCaption(QStringLiteral("取消(&C)"));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QSignalSpy clicks(b, &TMySpeedButton::clicked);
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);
    b->setEnabled(false);
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    // The spy still holds the first click, so an unchanged count of 1 means the disabled button
    // ignored the key.
    EXPECT_EQ(clicks.count(), 1);
}

}  // namespace
