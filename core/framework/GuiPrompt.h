#pragma once
// The program's prompt: every question and message of the suite as a modal
// message box over the active window, titled with the application's name.
// Passwords are asked in a masked entry.
#include "Prompt.h"

class TGuiPrompt : public zk::IPrompt {
public:
    zk::MsgButton ask(const QString& text, zk::MsgType type, const QList<zk::MsgButton>& buttons,
                      zk::MsgButton defaultButton) override;
    std::optional<QString> askPassword(const QString& message) override;
    void showDetailed(const QString& text, const QString& details, zk::MsgType type) override;

    // Messages break their lines with "\r", "\r\n" or "\n"; a message box
    // breaks only at "\n".
    static QString BoxText(const QString& text);
};
