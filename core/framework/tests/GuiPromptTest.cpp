/*
 * Checks what the message box of TGuiPrompt shows: line breaks, markup and folded details. The box
 * is modal and blocks the caller, so each dialog test first queues a timer that runs inside the
 * box's own event loop, reads the box and presses a button.
 */
#include "GuiPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

// CR LF counts as one break: the second text has three breaks, not four.
TEST(GuiPrompt, EveryLineBreakFormBreaksTheBoxLine)
{
    EXPECT_EQ(TGuiPrompt::BoxText(QStringLiteral("新しいパスワードが間違っています。\rもう一度")),
              QStringLiteral("新しいパスワードが間違っています。\nもう一度"));
    EXPECT_EQ(TGuiPrompt::BoxText(QStringLiteral("a\r\nb\nc\r")), QStringLiteral("a\nb\nc\n"));
}

TEST(GuiPrompt, MarkupInAMessageIsShownAsItCame)
{
    // Starts with the wrong format, so that the test also fails if no box appeared.
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            format = box->textFormat();
            shown = box->text();
            // The click ends the modal loop; without it ask() would not return.
            box->buttons().value(0)->click();
        }
    });
    TGuiPrompt prompt;
    prompt.ask(QStringLiteral("<b>データがありません</b>"), zk::MsgType::Error, {zk::MsgButton::OK}, zk::MsgButton::OK);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, QStringLiteral("<b>データがありません</b>"));
}

TEST(GuiPrompt, TheDetailsAreFoldedUnderTheSentence)
{
    QString shown, details;
    // Starts true for the same reason: only a details field that was found hidden makes it false.
    // The field is looked up by its class name, because its exact type is internal to Qt.
    bool detailsVisible = true;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            details = box->detailedText();
            // Folded until the user asks for them.
            for (QWidget* w : box->findChildren<QWidget*>())
                if (w->inherits("QTextEdit")) detailsVisible = w->isVisible();
            box->button(QMessageBox::Ok)->click();
        }
    });
    TGuiPrompt prompt;
    prompt.showDetailed(QStringLiteral("サーバーがそのポートで応答しません。\r確認してください。"),
                        QStringLiteral("Unable to complete network request to host \"127.0.0.1\"."), zk::MsgType::Error);
    EXPECT_EQ(shown, QStringLiteral("サーバーがそのポートで応答しません。\n確認してください。"));
    EXPECT_EQ(details, QStringLiteral("Unable to complete network request to host \"127.0.0.1\"."));
    EXPECT_FALSE(detailsVisible);
}
