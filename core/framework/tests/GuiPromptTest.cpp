#include "GuiPrompt.h"

#include <gtest/gtest.h>

TEST(GuiPrompt, EveryLineBreakFormBreaksTheBoxLine)
{
    EXPECT_EQ(TGuiPrompt::BoxText(QStringLiteral("新しいパスワードが間違っています。\rもう一度")),
              QStringLiteral("新しいパスワードが間違っています。\nもう一度"));
    EXPECT_EQ(TGuiPrompt::BoxText(QStringLiteral("a\r\nb\nc\r")), QStringLiteral("a\nb\nc\n"));
}
