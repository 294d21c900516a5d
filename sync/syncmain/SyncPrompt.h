#pragma once
// The sync program's prompt: the desktop prompt, with a book's password
// asked in the password dialog the program makes at start and keeps for
// the whole run.
#include "GuiPrompt.h"
#include <memory>

class TPasswordDlg;

class TSyncPrompt : public TGuiPrompt {
public:
    TSyncPrompt();
    ~TSyncPrompt() override;
    std::optional<QString> askPassword(const QString& message) override;
    TPasswordDlg& PasswordDlg() { return *FPasswordDlg; }

private:
    std::unique_ptr<TPasswordDlg> FPasswordDlg;
};
